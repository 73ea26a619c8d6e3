// A bounded ring of status samples for the trends: a day at two reads a
// second by default, the oldest sample overwritten by the newest. Times are
// milliseconds since the epoch and never go backwards inside the ring.
//
// A sample holds the 15 measured values (NaN while the channel's fault bit is
// set) and the six DI bits. A line of a channel breaks at a faulty sample, at
// a sample the link was lost before (markLinkLost) and where two samples lie
// further apart than the largest gap the ring bridges.
//
// query() summarises a time span in buckets, with min, max, first and last of
// the valid values in each, so a chart draws one column per pixel whatever
// the span holds. Aligned runs of 8, 32, 128, 512 and 2048 samples keep
// their min and max per channel as the samples arrive, so a bucket is summed
// up from a few of them and a handful of samples at its ends: a day's span
// costs in proportion to its buckets, not its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/records.h"
#include "model/status_channels.h"

namespace rkv {

struct StatusSample {
    int64_t timeMs = 0;
    float analog[kAnalogChannelCount] = {};  // T1-T4, AI1-AI6, AO1-AO4, battery; NaN = fault
    uint8_t di = 0;                          // bit n = DI(n+1)
};

StatusSample SampleFromStatus(const StatusBlock& status, int64_t timeMs);

// One bucket of a span: the valid values of a channel that fell into it.
struct SpanBucket {
    float min = 0;
    float max = 0;
    float first = 0;
    float last = 0;
    uint32_t count = 0;        // valid values; 0 = nothing to draw here
    bool breakBefore = false;  // the line does not join the previous valid value
    bool breakInside = false;  // a break between two valid values inside the bucket
};

class StatusRing {
public:
    static constexpr size_t kDayCapacity = 24u * 3600u * 2u;
    static constexpr int64_t kDefaultMaxGapMs = 5000;
    // The summaries' levels: runs of 2^kLevelShift[l] samples.
    static constexpr int kLevels = 5;
    static constexpr int kLevelShift[kLevels] = {3, 5, 7, 9, 11};

    explicit StatusRing(size_t capacity = kDayCapacity, int64_t maxGapMs = kDefaultMaxGapMs);

    // Appends the newest sample; a time before the newest one is taken as the
    // newest time (a clock set back does not reorder the ring).
    void push(const StatusSample& sample);
    // The link is lost: the next sample begins new lines.
    void markLinkLost();
    void clear();

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    int64_t maxGapMs() const { return maxGapMs_; }

    // Sample i from the oldest (0) to the newest (size()-1).
    int64_t timeAt(size_t i) const { return times_[physical(i)]; }
    float valueAt(size_t i, int channel) const;
    bool breakBefore(size_t i) const { return breaks_[physical(i)] != 0; }
    int64_t oldestTime() const { return timeAt(0); }
    int64_t newestTime() const { return timeAt(size_ - 1); }

    // The newest sample at or before `timeMs`, if any.
    std::optional<size_t> indexAtOrBefore(int64_t timeMs) const;
    // The first sample at or after `timeMs` (size() when none).
    size_t lowerBound(int64_t timeMs) const;

    // Summarises channel `channel` over [t0, t1) in out.size() equal buckets:
    // bucket k holds the samples with b(k) <= time < b(k+1), where
    // b(k) = t0 + k * (t1 - t0) / n in integer arithmetic. The first valid
    // value of the span always has breakBefore set.
    void query(int channel, int64_t t0, int64_t t1, std::span<SpanBucket> out) const;
    // The same in two steps, for many channels over one span: the sample
    // index where each bucket begins (bounds[n] is where the last one ends),
    // then the summary of a channel over those buckets.
    void bucketBounds(int64_t t0, int64_t t1, size_t n, std::vector<size_t>& bounds) const;
    void query(int channel, const std::vector<size_t>& bounds, std::span<SpanBucket> out) const;
    // The same for a part of a span: `pending` says whether a line break is
    // pending where bucket 0 begins (true at the start of a span) and is left
    // as it is after the last bucket; pendingAfter (empty, or one per bucket)
    // receives it after each bucket.
    void query(int channel, std::span<const size_t> bounds, std::span<SpanBucket> out, bool& pending,
               std::span<uint8_t> pendingAfter = {}) const;

    // Bumped by clear(): samples seen before are gone.
    uint64_t generation() const { return generation_; }
    // Samples pushed since the ring was made.
    uint64_t pushes() const { return pushes_; }

    // Bytes held by the ring's arrays.
    size_t memoryBytes() const;

private:
    // A run of samples at one level: which channels have a fault in it (bit
    // c of an analog channel), which have nothing else, the DI bits set in
    // all its samples and in any, and whether a sample of it begins new lines.
    struct RunFlags {
        uint16_t faulty;
        uint16_t allFaulty;
        uint8_t diAnd;
        uint8_t diOr;
        bool hasBreak;
    };
    // One level's runs: flags, and min and max of each analog channel
    // (channel c's run r at range[(c * count + r) * 2], max beside it).
    struct Level {
        std::unique_ptr<RunFlags[]> flags;
        std::unique_ptr<float[]> range;
        size_t count = 0;
    };

    size_t physical(size_t i) const {
        const size_t p = head_ + i;
        return p >= capacity_ ? p - capacity_ : p;
    }
    float rawValue(size_t p, int channel) const;
    // Adds the sample at p to the run of each level holding it (a run
    // begins anew with the sample at its first place).
    void summarise(size_t p);
    // Adds values and runs of them to a bucket.
    struct BucketFill;
    // Sums samples [p, end) of one contiguous piece of the arrays into `fill`.
    void sumPiece(int channel, size_t p, size_t end, BucketFill& fill) const;

    size_t capacity_;
    int64_t maxGapMs_;
    size_t head_ = 0;  // physical index of the oldest sample
    size_t size_ = 0;
    bool linkLost_ = false;
    uint64_t generation_ = 0;
    uint64_t pushes_ = 0;
    // Left uninitialised: the pages of a day's arrays are taken from the
    // system only as samples arrive.
    std::unique_ptr<int64_t[]> times_;
    std::unique_ptr<float[]> values_[kAnalogChannelCount];
    std::unique_ptr<uint8_t[]> di_;
    std::unique_ptr<uint8_t[]> breaks_;
    Level levels_[kLevels];
};

}  // namespace rkv
