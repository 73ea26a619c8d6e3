#include "model/status_ring.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rkv {

StatusSample SampleFromStatus(const StatusBlock& status, int64_t timeMs) {
    StatusSample s;
    s.timeMs = timeMs;
    for (int c = 0; c < kAnalogChannelCount; ++c) s.analog[c] = ChannelValue(status, c);
    s.di = static_cast<uint8_t>(status.diStates & 0x3F);
    return s;
}

StatusRing::StatusRing(size_t capacity, int64_t maxGapMs)
    : capacity_(std::max<size_t>(capacity, 1)), maxGapMs_(maxGapMs) {
    times_.reset(new int64_t[capacity_]);
    for (std::unique_ptr<float[]>& v : values_) v.reset(new float[capacity_]);
    di_.reset(new uint8_t[capacity_]);
    breaks_.reset(new uint8_t[capacity_]);
    blockCount_ = (capacity_ + kBlock - 1) / kBlock;
    blocks_.reset(new BlockSummary[blockCount_]);
}

void StatusRing::clear() {
    head_ = 0;
    size_ = 0;
    linkLost_ = false;
    ++generation_;
}

void StatusRing::markLinkLost() { linkLost_ = true; }

void StatusRing::resetBlock(BlockSummary& b) const {
    std::fill(std::begin(b.min), std::end(b.min), std::numeric_limits<float>::infinity());
    std::fill(std::begin(b.max), std::end(b.max), -std::numeric_limits<float>::infinity());
    b.faulty = 0;
    b.diAnd = 0xFF;
    b.diOr = 0;
    b.hasBreak = false;
}

void StatusRing::addToBlock(BlockSummary& b, size_t p) const {
    for (int c = 0; c < kAnalogChannelCount; ++c) {
        const float v = values_[c][p];
        if (std::isnan(v)) {
            b.faulty |= 1u << c;
            continue;
        }
        b.min[c] = std::min(b.min[c], v);
        b.max[c] = std::max(b.max[c], v);
    }
    b.diAnd &= di_[p];
    b.diOr |= di_[p];
    b.hasBreak = b.hasBreak || breaks_[p] != 0;
}

void StatusRing::push(const StatusSample& sample) {
    int64_t t = sample.timeMs;
    bool lineBreak = linkLost_;
    if (size_ > 0) {
        const int64_t newest = newestTime();
        if (t < newest) t = newest;
        if (t - newest > maxGapMs_) lineBreak = true;
    }
    size_t p;
    if (size_ < capacity_) {
        p = physical(size_);
        ++size_;
    } else {
        p = head_;
        head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    }
    times_[p] = t;
    for (int c = 0; c < kAnalogChannelCount; ++c) values_[c][p] = sample.analog[c];
    di_[p] = sample.di;
    breaks_[p] = lineBreak ? 1 : 0;
    BlockSummary& block = blocks_[p / kBlock];
    if (p % kBlock == 0) resetBlock(block);
    addToBlock(block, p);
    linkLost_ = false;
    ++pushes_;
}

float StatusRing::rawValue(size_t p, int channel) const {
    if (channel < kAnalogChannelCount) return values_[channel][p];
    return static_cast<float>((di_[p] >> (channel - kFirstDiChannel)) & 1);
}

float StatusRing::valueAt(size_t i, int channel) const { return rawValue(physical(i), channel); }

size_t StatusRing::lowerBound(int64_t timeMs) const {
    size_t lo = 0, hi = size_;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (timeAt(mid) < timeMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::optional<size_t> StatusRing::indexAtOrBefore(int64_t timeMs) const {
    const size_t after = lowerBound(timeMs + 1);  // first sample later than timeMs
    if (after == 0) return std::nullopt;
    return after - 1;
}

namespace {

// Adds one valid value (or a run of them summarised) to a bucket.
struct BucketFill {
    SpanBucket* b = nullptr;
    bool pending = true;  // a break since the last valid value

    void value(float v) { run(v, v, v, v, 1); }
    void run(float first, float last, float lo, float hi, uint32_t count) {
        if (b->count == 0) {
            b->first = first;
            b->min = lo;
            b->max = hi;
            b->breakBefore = pending;
        } else {
            if (pending) b->breakInside = true;
            b->min = std::min(b->min, lo);
            b->max = std::max(b->max, hi);
        }
        b->last = last;
        b->count += count;
        pending = false;
    }
};

}  // namespace

void StatusRing::bucketBounds(int64_t t0, int64_t t1, size_t n, std::vector<size_t>& bounds) const {
    bounds.assign(n + 1, 0);
    if (n == 0) return;
    if (t1 <= t0) {
        const size_t at = lowerBound(t0);
        std::fill(bounds.begin(), bounds.end(), at);
        return;
    }
    const int64_t span = t1 - t0;
    const auto count = static_cast<int64_t>(n);
    size_t i = lowerBound(t0);
    const size_t end = lowerBound(t1);
    bounds[0] = i;
    for (int64_t k = 1; k < count; ++k) {
        const int64_t boundary = t0 + k * span / count;
        size_t lo = i, hi = end;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (timeAt(mid) < boundary)
                lo = mid + 1;
            else
                hi = mid;
        }
        bounds[static_cast<size_t>(k)] = i = lo;
    }
    bounds[n] = end;
}

void StatusRing::query(int channel, int64_t t0, int64_t t1, std::span<SpanBucket> out) const {
    std::vector<size_t> bounds;
    bucketBounds(t0, t1, out.size(), bounds);
    query(channel, bounds, out);
}

void StatusRing::query(int channel, const std::vector<size_t>& bounds, std::span<SpanBucket> out) const {
    bool pending = true;
    query(channel, std::span<const size_t>(bounds), out, pending);
}

void StatusRing::query(int channel, std::span<const size_t> bounds, std::span<SpanBucket> out, bool& pending,
                       std::span<uint8_t> pendingAfter) const {
    std::fill(out.begin(), out.end(), SpanBucket{});
    const bool after = pendingAfter.size() >= out.size();
    if (size_ == 0 || channel < 0 || channel >= kStatusChannelCount || bounds.size() < out.size() + 1) {
        if (after) std::fill_n(pendingAfter.begin(), out.size(), pending ? 1 : 0);
        return;
    }
    const bool analog = channel < kAnalogChannelCount;
    const uint32_t faultBit = analog ? 1u << channel : 0u;
    const int diShift = analog ? 0 : channel - kFirstDiChannel;
    const float* values = analog ? values_[channel].get() : nullptr;

    BucketFill fill;
    fill.pending = pending;
    for (size_t k = 0; k < out.size(); ++k) {
        const size_t i = bounds[k];
        const size_t bucketEnd = bounds[k + 1];
        if (bucketEnd <= i) {
            if (after) pendingAfter[k] = fill.pending ? 1 : 0;
            continue;
        }
        // Summed in a local copy, which the compiler keeps in registers.
        SpanBucket bucket;
        fill.b = &bucket;
        // The samples in physical order: one or two contiguous pieces.
        size_t remaining = bucketEnd - i;
        size_t p = physical(i);
        while (remaining > 0) {
            const size_t pieceEnd = std::min(capacity_, p + remaining);
            remaining -= pieceEnd - p;
            while (p < pieceEnd) {
                if (p % kBlock == 0) {
                    const size_t blockEnd = std::min(p + kBlock, capacity_);
                    const BlockSummary& block = blocks_[p / kBlock];
                    if (blockEnd <= pieceEnd && !block.hasBreak && (block.faulty & faultBit) == 0) {
                        const auto len = static_cast<uint32_t>(blockEnd - p);
                        if (analog)
                            fill.run(values_[channel][p], values_[channel][blockEnd - 1], block.min[channel],
                                     block.max[channel], len);
                        else
                            fill.run(rawValue(p, channel), rawValue(blockEnd - 1, channel),
                                     static_cast<float>((block.diAnd >> diShift) & 1),
                                     static_cast<float>((block.diOr >> diShift) & 1), len);
                        p = blockEnd;
                        continue;
                    }
                }
                if (breaks_[p] != 0) fill.pending = true;
                const float v = analog ? values[p] : static_cast<float>((di_[p] >> diShift) & 1);
                if (std::isnan(v))
                    fill.pending = true;
                else
                    fill.value(v);
                ++p;
            }
            if (p == capacity_) p = 0;
        }
        out[k] = bucket;
        if (after) pendingAfter[k] = fill.pending ? 1 : 0;
    }
    pending = fill.pending;
}

size_t StatusRing::memoryBytes() const {
    return capacity_ * (sizeof(int64_t) + kAnalogChannelCount * sizeof(float) + 2) +
           blockCount_ * sizeof(BlockSummary);
}

}  // namespace rkv
