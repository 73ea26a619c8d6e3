/*
 * Keeps status samples in column arrays indexed by physical slot; head_ marks the oldest slot and
 * physical() maps an age-ordered index to its slot. Each push writes one slot, then summarise
 * folds that sample into the run holding the slot at every level. A query first turns a time span
 * into sample-index bounds by binary search over the times, which works because push never lets
 * time go backwards. sumPiece then walks each bucket's one or two contiguous pieces, taking whole
 * aligned runs where their flags allow and single samples elsewhere, while BucketFill carries the
 * pending line break across pieces and buckets.
 */
#include "model/status_ring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace rkv {

StatusSample SampleFromStatus(const StatusBlock& status, int64_t timeMs) {
    StatusSample s;
    s.timeMs = timeMs;
    for (int c = 0; c < kAnalogChannelCount; ++c) s.analog[c] = ChannelValue(status, c);
    // Only six DI bits exist (DI1-DI6); higher bits of diStates are dropped.
    s.di = static_cast<uint8_t>(status.diStates & 0x3F);
    return s;
}

StatusRing::StatusRing(size_t capacity, int64_t maxGapMs)
    : capacity_(std::max<size_t>(capacity, 1)), maxGapMs_(maxGapMs) {
    times_.reset(new int64_t[capacity_]);
    for (std::unique_ptr<float[]>& v : values_) v.reset(new float[capacity_]);
    di_.reset(new uint8_t[capacity_]);
    breaks_.reset(new uint8_t[capacity_]);
    for (int l = 0; l < kLevels; ++l) {
        Level& level = levels_[l];
        // Example: a day's 172800 slots give 21600 + 1 level-0 runs of 8. With capacity 10, 10 >>
        // 3 = 1, plus 1 gives two runs: slots 0-7 and a short 8-9.
        level.count = (capacity_ >> kLevelShift[l]) + 1;  // the last one may be cut short
        level.flags.reset(new RunFlags[level.count]);
        level.range.reset(new float[level.count * 2 * kAnalogChannelCount]);
    }
}

void StatusRing::clear() {
    head_ = 0;
    size_ = 0;
    linkLost_ = false;
    // The level summaries are left as they are. Pushing restarts at slot 0, and each run is reset
    // when its first slot is written again.
    ++generation_;
}

void StatusRing::markLinkLost() { linkLost_ = true; }

void StatusRing::summarise(size_t p) {
    uint16_t faulty = 0;
    for (int c = 0; c < kAnalogChannelCount; ++c)
        if (std::isnan(values_[c][p])) faulty |= static_cast<uint16_t>(1u << c);
    const uint8_t di = di_[p];
    const bool lineBreak = breaks_[p] != 0;
    for (Level& level : levels_) {
        const int shift = kLevelShift[&level - levels_];
        const size_t r = p >> shift;
        RunFlags& f = level.flags[r];
        float* range = level.range.get();
        // The sample is at the first slot of its run, so the run starts over. allFaulty starts
        // with all 15 bits set and diAnd with all bits set, so the &= below can only clear them.
        // min/max start at ±infinity, so the first valid value replaces both.
        if ((p & ((size_t{1} << shift) - 1)) == 0) {
            f = {0, static_cast<uint16_t>((1u << kAnalogChannelCount) - 1), 0xFF, 0, false};
            for (int c = 0; c < kAnalogChannelCount; ++c) {
                float* mm = range + (static_cast<size_t>(c) * level.count + r) * 2;
                mm[0] = std::numeric_limits<float>::infinity();
                mm[1] = -std::numeric_limits<float>::infinity();
            }
        }
        f.faulty |= faulty;
        // A channel's bit survives only while every sample of the run so far is NaN.
        f.allFaulty &= faulty;
        f.diAnd &= di;
        f.diOr |= di;
        f.hasBreak = f.hasBreak || lineBreak;
        for (int c = 0; c < kAnalogChannelCount; ++c) {
            const float v = values_[c][p];
            if (std::isnan(v)) continue;
            float* mm = range + (static_cast<size_t>(c) * level.count + r) * 2;
            mm[0] = std::min(mm[0], v);
            mm[1] = std::max(mm[1], v);
        }
    }
}

void StatusRing::push(const StatusSample& sample) {
    int64_t t = sample.timeMs;
    bool lineBreak = linkLost_;
    // Clamping comes before the gap test, so a time set back never causes a break. Example: newest
    // 1000, sample 500 is stored as 1000. A sample at 7001 with the 5000 ms gap lies 6001 ms on
    // and begins new lines.
    if (size_ > 0) {
        const int64_t newest = newestTime();
        if (t < newest) t = newest;
        if (t - newest > maxGapMs_) lineBreak = true;
    }
    size_t p;
    // While the ring is not full, the sample is appended after the newest. Once full, it
    // overwrites the oldest slot at head_ and head_ moves on, so the new sample becomes index
    // size_-1.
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
    summarise(p);
    // Only the first sample after markLinkLost carries the break.
    linkLost_ = false;
    ++pushes_;
}

float StatusRing::rawValue(size_t p, int channel) const {
    if (channel < kAnalogChannelCount) return values_[channel][p];
    // Channels from kFirstDiChannel read one DI bit; channel 14 (battery) is analog, so the bit
    // index is never negative.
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
    // Example: times 10, 20, 20, 30 and timeMs 20 give lowerBound(21) = 3, hence index 2, the last
    // of the equal times.
    const size_t after = lowerBound(timeMs + 1);  // first sample later than timeMs
    if (after == 0) return std::nullopt;
    return after - 1;
}

// Adds one valid value (or a run of them summarised) to a bucket.
struct StatusRing::BucketFill {
    SpanBucket* b = nullptr;
    bool pending = true;  // a break since the last valid value

    void value(float v) { run(v, v, v, v, 1); }
    void run(float first, float last, float lo, float hi, uint32_t count) {
        // The bucket's first valid value sets first, min and max, and takes breakBefore from
        // pending. A later value after a break marks breakInside instead.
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

// sumPiece finds a level from the alignment of a place: four times longer a level.
static_assert(StatusRing::kLevelShift[1] == StatusRing::kLevelShift[0] + 2 &&
              StatusRing::kLevelShift[4] == StatusRing::kLevelShift[0] + 8);

void StatusRing::sumPiece(int channel, size_t p, size_t end, BucketFill& fill) const {
    // From the start of the piece: the longest run that begins here and ends
    // within the piece, if it can stand for its samples (no line break in
    // it, no fault of the channel; one where the channel has nothing but
    // faults only breaks the line); else a shorter one, down to the samples.
    // A run's first place is where the ring began it anew, so a run that
    // lies whole in the piece holds exactly the samples there now.
    const bool analog = channel < kAnalogChannelCount;
    // DI channels get faultBit 0, so the fault tests below never hold for them; only hasBreak
    // decides whether their runs can be used.
    const uint32_t faultBit = analog ? 1u << channel : 0u;
    const int diShift = analog ? 0 : channel - kFirstDiChannel;
    const float* values = analog ? values_[channel].get() : nullptr;
    // Summed in local copies, which the compiler keeps in registers.
    SpanBucket bucket = *fill.b;
    BucketFill local{&bucket, fill.pending};
    constexpr size_t kShortest = size_t{1} << kLevelShift[0];
    while (p < end) {
        // Runs exist only at 8-aligned places. A level-l run begins where p is a multiple of
        // 2^(3+2l), and every level begins at slot 0. Example: p = 640 has 7 trailing zeros, and
        // (7 - 3) / 2 = 2 picks the 128-sample run. If end is p + 100, the while loop steps down
        // to level 1 and takes the 32 samples 640..671.
        if ((p & (kShortest - 1)) == 0 && p + kShortest <= end) {
            // The longest level whose runs begin at p, then the longest that ends in the piece.
            int l = p == 0 ? kLevels - 1
                           : std::min(kLevels - 1, (std::countr_zero(p) - kLevelShift[0]) / 2);
            while (p + (size_t{1} << kLevelShift[l]) > end) --l;
            for (; l >= 0; --l) {
                const Level& level = levels_[l];
                const size_t r = p >> kLevelShift[l];
                const size_t len = size_t{1} << kLevelShift[l];
                const RunFlags& f = level.flags[r];
                // The channel has only faults in this run, so the whole run is skipped and only a
                // break is recorded.
                if ((f.allFaulty & faultBit) != 0) {
                    local.pending = true;
                } else if (!f.hasBreak && (f.faulty & faultBit) == 0) {
                    if (analog) {
                        const float* mm = level.range.get() + (static_cast<size_t>(channel) * level.count + r) * 2;
                        local.run(values[p], values[p + len - 1], mm[0], mm[1], static_cast<uint32_t>(len));
                    } else {
                        local.run(rawValue(p, channel), rawValue(p + len - 1, channel),
                                  static_cast<float>((f.diAnd >> diShift) & 1),
                                  static_cast<float>((f.diOr >> diShift) & 1), static_cast<uint32_t>(len));
                    }
                } else {
                    // A break or a partial fault inside the run means the next shorter level at
                    // the same p is tried. Past level 0, l is -1 and the sample is taken alone.
                    continue;
                }
                p += len;
                break;
            }
            if (l >= 0) continue;
        }
        if (breaks_[p] != 0) local.pending = true;
        const float v = analog ? values[p] : static_cast<float>((di_[p] >> diShift) & 1);
        if (std::isnan(v))
            local.pending = true;
        else
            local.value(v);
        ++p;
    }
    *fill.b = bucket;
    fill.pending = local.pending;
}

void StatusRing::bucketBounds(int64_t t0, int64_t t1, size_t n, std::vector<size_t>& bounds) const {
    // There are always n + 1 bounds. With n = 0 the single bound stays 0.
    bounds.assign(n + 1, 0);
    if (n == 0) return;
    // An empty or reversed span puts every bound at the same index, so every bucket is empty.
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
        // Example: t0 = 0, t1 = 1000, n = 3 give boundaries 333 and 666. Boundaries only grow, so
        // each search starts at the previous bound.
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
    // pendingAfter is written only when it has a place for every bucket.
    const bool after = pendingAfter.size() >= out.size();
    // In these cases every bucket stays zeroed (count 0) and pending is left unchanged.
    if (size_ == 0 || channel < 0 || channel >= kStatusChannelCount || bounds.size() < out.size() + 1) {
        if (after) std::fill_n(pendingAfter.begin(), out.size(), pending ? 1 : 0);
        return;
    }
    BucketFill fill;
    fill.pending = pending;
    for (size_t k = 0; k < out.size(); ++k) {
        const size_t i = bounds[k];
        const size_t bucketEnd = bounds[k + 1];
        // An empty bucket passes the pending state through to the next bucket unchanged.
        if (bucketEnd <= i) {
            if (after) pendingAfter[k] = fill.pending ? 1 : 0;
            continue;
        }
        // Summed in a local copy, which the compiler keeps in registers.
        SpanBucket bucket;
        fill.b = &bucket;
        // The samples in physical order: one or two contiguous pieces.
        const size_t p = physical(i);
        const size_t count = bucketEnd - i;
        // Example: capacity 10, bucket starting at slot 8 with 5 samples: the pieces are slots 8-9
        // and 0-2.
        if (p + count <= capacity_) {
            sumPiece(channel, p, p + count, fill);
        } else {
            sumPiece(channel, p, capacity_, fill);
            sumPiece(channel, 0, p + count - capacity_, fill);
        }
        out[k] = bucket;
        if (after) pendingAfter[k] = fill.pending ? 1 : 0;
    }
    pending = fill.pending;
}

size_t StatusRing::memoryBytes() const {
    // The 2 covers the one byte each of di_ and breaks_ per slot.
    size_t bytes = capacity_ * (sizeof(int64_t) + kAnalogChannelCount * sizeof(float) + 2);
    for (const Level& level : levels_)
        bytes += level.count * (sizeof(RunFlags) + 2 * kAnalogChannelCount * sizeof(float));
    return bytes;
}

}  // namespace rkv
