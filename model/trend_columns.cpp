/*
 * Keeps each channel's pixel columns between frames and recomputes only the columns that changed.
 * update() calls placeGrid, markRingChanges and then updateChannel for each channel, in that
 * order. It first saves the old j0_, because the difference between the old and new first column
 * gives the shift by which kept columns move. A reused column must agree with the line-break state
 * left by the column before it, so the pending flags form a chain across the view. bounds_ stores
 * the ring positions of the boundaries, and all channels in one update share it.
 */
#include "model/trend_columns.h"

#include <algorithm>
#include <limits>
#include <span>

namespace rkv {

namespace {

// Rounds toward minus infinity, where C++ division rounds toward zero: FloorDiv(-7, 2) gets q =
// -3, the remainder is nonzero and the signs differ, so the result is -4.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Ceiling from floor by negation: CeilDiv(7, 2) = -FloorDiv(-7, 2) = 4.
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Marks a bounds_ entry that has not been looked up in this update.
constexpr size_t kUnknown = std::numeric_limits<size_t>::max();

}  // namespace

// With span 1000 and n 4: boundary(3) = floor(3000 / 4) = 750 and boundary(-1) = floor(-250) =
// -250.
int64_t TrendColumns::boundary(int64_t j) const { return FloorDiv(j * span_, static_cast<int64_t>(n_)); }

// The column holding `timeMs`: the largest j with b(j) <= timeMs.
int64_t TrendColumns::columnOf(int64_t timeMs) const {
    // floor(j*span/n) <= t holds exactly when j*span < (t+1)*n, so j is the ceiling of
    // (t+1)*n/span minus one. With span 1000 and n 4: t = 250 gives ceil(1.004) - 1 = 1, and t =
    // 249 gives ceil(1.0) - 1 = 0.
    return CeilDiv((timeMs + 1) * static_cast<int64_t>(n_), span_) - 1;
}

void TrendColumns::reset() {
    for (Channel& ch : channels_) ch.valid = false;
    // With no ring noted, the next placeGrid cannot report the same grid, so old push counts and
    // times are never compared.
    ring_ = nullptr;
}

void TrendColumns::update(const StatusRing& ring, int64_t spanMs, size_t n, int64_t endMs, uint32_t channelMask) {
    recomputed_ = 0;
    const int64_t oldJ0 = j0_;
    const bool sameGrid = placeGrid(ring, spanMs, n, endMs);
    markRingChanges(ring, sameGrid);
    bounds_.assign(n + 1, kUnknown);
    // bounds_ is emptied on each update because the grid or the ring may have moved since the last
    // one.
    for (int c = 0; c < kStatusChannelCount; ++c) updateChannel(ring, c, (channelMask & (1u << c)) != 0, oldJ0);
}

bool TrendColumns::placeGrid(const StatusRing& ring, int64_t spanMs, size_t n, int64_t endMs) {
    // Prevents division by a zero span in every grid calculation.
    spanMs = std::max<int64_t>(spanMs, 1);
    // endMs is not part of the test: a view that moved by whole columns keeps the grid and its
    // columns.
    const bool sameGrid = ring_ == &ring && generation_ == ring.generation() && span_ == spanMs && n_ == n;
    if (!sameGrid)
        for (Channel& ch : channels_) ch.valid = false;
    span_ = spanMs;
    n_ = n;
    const auto count = static_cast<int64_t>(n);
    // The right edge is grid index ceil(endMs*n/span), and column 0 lies n columns before it. With
    // span 1000, n 4 and endMs 2100: ceil(8.4) = 9, so j0 = 5 and b(9) = 2250.
    j0_ = n == 0 ? 0 : CeilDiv(endMs * count, spanMs) - count;
    return sameGrid;
}

void TrendColumns::markDirty(int64_t from, int64_t to) {
    // Clamped to the view, so a range that lies wholly outside it marks nothing.
    from = std::max(from, j0_);
    to = std::min(to, j0_ + static_cast<int64_t>(n_) - 1);
    for (int64_t j = from; j <= to; ++j) dirty_[static_cast<size_t>(j - j0_)] = 1;
}

void TrendColumns::markRingChanges(const StatusRing& ring, bool sameGrid) {
    // Columns the ring changed since the last update: the one that held the
    // newest sample and all later ones (new samples), and those that held the
    // samples the ring dropped.
    const int64_t last = j0_ + static_cast<int64_t>(n_) - 1;
    dirty_.assign(n_, 0);
    const bool hasData = !ring.empty();
    // Marks are made only when the grid is kept and the ring has had pushes since the last update.
    // A new grid already makes every channel invalid.
    if (sameGrid && ring.pushes() != pushes_) {
        if (!hadData_ || !hasData) {
            markDirty(j0_, last);
        } else {
            markDirty(columnOf(newest_), last);
            // A full ring drops its oldest samples on push, so the columns from the old oldest
            // time to the new one are marked.
            if (ring.size() == ring.capacity())  // the oldest samples may be gone
                markDirty(columnOf(oldest_), columnOf(ring.oldestTime()));
        }
    }
    ring_ = &ring;
    generation_ = ring.generation();
    pushes_ = ring.pushes();
    hadData_ = hasData;
    // With the ring empty, oldest_ and newest_ keep the times from the last update that had data.
    if (hasData) {
        oldest_ = ring.oldestTime();
        newest_ = ring.newestTime();
    }
}

std::span<const size_t> TrendColumns::boundsFor(const StatusRing& ring, size_t a, size_t b) {
    for (size_t k = a; k <= b; ++k)
        if (bounds_[k] == kUnknown) bounds_[k] = ring.lowerBound(boundary(j0_ + static_cast<int64_t>(k)));
    return std::span<const size_t>(bounds_.data() + a, b - a + 1);
}

void TrendColumns::updateChannel(const StatusRing& ring, int c, bool shown, int64_t oldJ0) {
    Channel& ch = channels_[static_cast<size_t>(c)];
    if (!shown) {
        ch.valid = false;
        ch.cols.clear();
        return;
    }
    // Kept results exist only if the channel was shown in the last update and the grid did not
    // change.
    const bool keep = ch.valid;
    // Positive when the view moved forward: with a shift of 2, new column 0 is old column 2.
    const int64_t shift = j0_ - oldJ0;
    moveKept(ch, keep, shift);
    computeColumns(ring, c, ch, keep, shift);
    ch.valid = true;
}

void TrendColumns::moveKept(Channel& ch, bool keep, int64_t shift) {
    // Keep what the view still shows, moved to its new place.
    if (keep && shift != 0) {
        // Swapping into the scratch buffers lets the old columns be read while the new ones are
        // written, with no allocation.
        oldCols_.swap(ch.cols);
        oldIn_.swap(ch.pendingIn);
        oldOut_.swap(ch.pendingOut);
    }
    ch.cols.resize(n_);
    ch.pendingIn.resize(n_);
    ch.pendingOut.resize(n_);
    if (!keep || shift == 0) return;
    for (size_t k = 0; k < n_; ++k) {
        const int64_t from = static_cast<int64_t>(k) + shift;
        // A column with no old source keeps stale contents; kept() reports it as not kept, so it
        // is computed.
        if (from < 0 || from >= static_cast<int64_t>(oldCols_.size())) continue;
        const auto f = static_cast<size_t>(from);
        ch.cols[k] = oldCols_[f];
        ch.pendingIn[k] = oldIn_[f];
        ch.pendingOut[k] = oldOut_[f];
    }
}

bool TrendColumns::kept(size_t k, bool keep, int64_t shift) const {
    if (!keep) return false;
    if (dirty_[k]) return false;
    if (shift == 0) return true;
    const int64_t from = static_cast<int64_t>(k) + shift;
    return from >= 0 && from < static_cast<int64_t>(oldCols_.size());
}

void TrendColumns::computeColumns(const StatusRing& ring, int c, Channel& ch, bool keep, int64_t shift) {
    const size_t n = n_;
    size_t k = 0;
    bool pending = true;  // the view's first column begins the lines
    while (k < n) {
        // A kept column is valid only for the pending state it was computed with. If the state
        // coming in differs, its bucket and break flags would differ from a fresh query, so it is
        // recomputed.
        if (kept(k, keep, shift) && (ch.pendingIn[k] != 0) == pending) {
            pending = ch.pendingOut[k] != 0;
            ++k;
            continue;
        }
        // A run of columns to compute: this one and the unknown ones after it.
        size_t end = k + 1;
        while (end < n && !kept(end, keep, shift)) ++end;
        // A run of end-k columns needs end-k+1 boundaries, so the end index is included.
        const std::span<const size_t> bounds = boundsFor(ring, k, end);
        for (size_t i = k; i < end; ++i) ch.pendingIn[i] = 0;
        ch.pendingIn[k] = pending ? 1 : 0;
        ring.query(c, bounds, std::span<SpanBucket>(ch.cols.data() + k, end - k), pending,
                   std::span<uint8_t>(ch.pendingOut.data() + k, end - k));
        // Only the run's first column gets the incoming state; each later one begins with the
        // state the query left at the end of the column before it.
        for (size_t i = k + 1; i < end; ++i) ch.pendingIn[i] = ch.pendingOut[i - 1];
        recomputed_ += end - k;
        k = end;
    }
}

}  // namespace rkv
