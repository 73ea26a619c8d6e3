#include "model/trend_columns.h"

#include <algorithm>
#include <limits>
#include <span>

namespace rkv {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

constexpr size_t kUnknown = std::numeric_limits<size_t>::max();

}  // namespace

int64_t TrendColumns::boundary(int64_t j) const { return FloorDiv(j * span_, static_cast<int64_t>(n_)); }

// The column holding `timeMs`: the largest j with b(j) <= timeMs.
int64_t TrendColumns::columnOf(int64_t timeMs) const {
    return CeilDiv((timeMs + 1) * static_cast<int64_t>(n_), span_) - 1;
}

void TrendColumns::reset() {
    for (Channel& ch : channels_) ch.valid = false;
    ring_ = nullptr;
}

void TrendColumns::update(const StatusRing& ring, int64_t spanMs, size_t n, int64_t endMs, uint32_t channelMask) {
    recomputed_ = 0;
    spanMs = std::max<int64_t>(spanMs, 1);
    const auto count = static_cast<int64_t>(n);
    const bool sameGrid = ring_ == &ring && generation_ == ring.generation() && span_ == spanMs && n_ == n;
    if (!sameGrid)
        for (Channel& ch : channels_) ch.valid = false;
    const int64_t oldJ0 = j0_;
    span_ = spanMs;
    n_ = n;
    j0_ = n == 0 ? 0 : CeilDiv(endMs * count, spanMs) - count;

    // Columns the ring changed since the last update: the one that held the
    // newest sample and all later ones (new samples), and those that held the
    // samples the ring dropped.
    dirty_.assign(n, 0);
    auto markDirty = [&](int64_t from, int64_t to) {  // grid indices, inclusive
        from = std::max(from, j0_);
        to = std::min(to, j0_ + count - 1);
        for (int64_t j = from; j <= to; ++j) dirty_[static_cast<size_t>(j - j0_)] = 1;
    };
    const bool hasData = !ring.empty();
    if (sameGrid && ring.pushes() != pushes_) {
        if (!hadData_ || !hasData) {
            markDirty(j0_, j0_ + count - 1);
        } else {
            markDirty(columnOf(newest_), j0_ + count - 1);
            if (ring.size() == ring.capacity())  // the oldest samples may be gone
                markDirty(columnOf(oldest_), columnOf(ring.oldestTime()));
        }
    }
    ring_ = &ring;
    generation_ = ring.generation();
    pushes_ = ring.pushes();
    hadData_ = hasData;
    if (hasData) {
        oldest_ = ring.oldestTime();
        newest_ = ring.newestTime();
    }

    bounds_.assign(n + 1, kUnknown);
    auto boundsFor = [&](size_t a, size_t b) {  // bounds_[a..b] known
        for (size_t k = a; k <= b; ++k)
            if (bounds_[k] == kUnknown) bounds_[k] = ring.lowerBound(boundary(j0_ + static_cast<int64_t>(k)));
        return std::span<const size_t>(bounds_.data() + a, b - a + 1);
    };

    for (int c = 0; c < kStatusChannelCount; ++c) {
        Channel& ch = channels_[static_cast<size_t>(c)];
        if ((channelMask & (1u << c)) == 0) {
            ch.valid = false;
            ch.cols.clear();
            continue;
        }
        // Keep what the view still shows, moved to its new place.
        const bool keep = ch.valid;
        if (keep && oldJ0 != j0_) {
            oldCols_.swap(ch.cols);
            oldIn_.swap(ch.pendingIn);
            oldOut_.swap(ch.pendingOut);
        }
        ch.cols.resize(n);
        ch.pendingIn.resize(n);
        ch.pendingOut.resize(n);
        const int64_t shift = j0_ - oldJ0;
        auto known = [&](size_t k) {  // column k holds a kept result
            if (!keep) return false;
            if (dirty_[k]) return false;
            if (shift == 0) return true;
            const int64_t from = static_cast<int64_t>(k) + shift;
            return from >= 0 && from < static_cast<int64_t>(oldCols_.size());
        };
        if (keep && shift != 0) {
            for (size_t k = 0; k < n; ++k) {
                const int64_t from = static_cast<int64_t>(k) + shift;
                if (from < 0 || from >= static_cast<int64_t>(oldCols_.size())) continue;
                const auto f = static_cast<size_t>(from);
                ch.cols[k] = oldCols_[f];
                ch.pendingIn[k] = oldIn_[f];
                ch.pendingOut[k] = oldOut_[f];
            }
        }
        size_t k = 0;
        bool pending = true;  // the view's first column begins the lines
        while (k < n) {
            if (known(k) && (ch.pendingIn[k] != 0) == pending) {
                pending = ch.pendingOut[k] != 0;
                ++k;
                continue;
            }
            // A run of columns to compute: this one and the unknown ones after it.
            size_t end = k + 1;
            while (end < n && !known(end)) ++end;
            const std::span<const size_t> bounds = boundsFor(k, end);
            for (size_t i = k; i < end; ++i) ch.pendingIn[i] = 0;
            ch.pendingIn[k] = pending ? 1 : 0;
            ring.query(c, bounds, std::span<SpanBucket>(ch.cols.data() + k, end - k), pending,
                       std::span<uint8_t>(ch.pendingOut.data() + k, end - k));
            for (size_t i = k + 1; i < end; ++i) ch.pendingIn[i] = ch.pendingOut[i - 1];
            recomputed_ += end - k;
            k = end;
        }
        ch.valid = true;
    }
}

}  // namespace rkv
