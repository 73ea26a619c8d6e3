// The pixel columns of a trend, kept between frames. Columns lie on a fixed
// time grid: column j holds the samples with b(j) <= time < b(j+1), where
// b(j) = floor(j * span / n) milliseconds since the epoch, so moving the view
// by whole columns (following the newest data) keeps the columns it already
// has. update() recomputes only the columns the ring or the view changed:
// while following, the newest one or two and the oldest one the ring
// dropped; with nothing new, none.
//
// Every column equals what the ring's span query gives for the same
// boundaries with the view's first column as the start of the span (its
// first valid value begins a line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/status_channels.h"
#include "model/status_ring.h"

namespace rkv {

class TrendColumns {
public:
    // Brings the columns of the channels in `channelMask` (bit c: channel c)
    // up to date for a view of `n` columns over `spanMs` whose right edge is
    // the first grid boundary at or after `endMs`.
    void update(const StatusRing& ring, int64_t spanMs, size_t n, int64_t endMs, uint32_t channelMask);
    // Forgets everything (the next update recomputes every column).
    void reset();

    const std::vector<SpanBucket>& columns(int channel) const { return channels_[static_cast<size_t>(channel)].cols; }
    size_t size() const { return n_; }
    // Grid index of column 0, and the boundary b(j).
    int64_t firstColumn() const { return j0_; }
    int64_t boundary(int64_t j) const;
    // Columns recomputed by the last update, summed over the channels.
    size_t recomputed() const { return recomputed_; }
    // The grid index of the column holding `timeMs`: the largest j with b(j) <= timeMs.
    int64_t columnOf(int64_t timeMs) const;

private:
    struct Channel {
        std::vector<SpanBucket> cols;
        std::vector<uint8_t> pendingIn;   // a line break pending when the column begins
        std::vector<uint8_t> pendingOut;  // ... and when it ends
        bool valid = false;
    };
    // The steps of update(), in order.
    // Sets the grid for the view; whether it is the grid of the last update
    // (else every channel is recomputed).
    bool placeGrid(const StatusRing& ring, int64_t spanMs, size_t n, int64_t endMs);
    // Marks the columns the ring changed since the last update and notes its state.
    void markRingChanges(const StatusRing& ring, bool sameGrid);
    void markDirty(int64_t from, int64_t to);  // grid indices, inclusive
    // One channel: cleared when not shown, else its kept columns moved and
    // the others computed.
    void updateChannel(const StatusRing& ring, int c, bool shown, int64_t oldJ0);
    void moveKept(Channel& ch, bool keep, int64_t shift);
    // Whether column k holds a kept result.
    bool kept(size_t k, bool keep, int64_t shift) const;
    void computeColumns(const StatusRing& ring, int c, Channel& ch, bool keep, int64_t shift);
    // The ring's positions of the boundaries a..b of the view (looked up once a frame).
    std::span<const size_t> boundsFor(const StatusRing& ring, size_t a, size_t b);

    Channel channels_[kStatusChannelCount];
    const StatusRing* ring_ = nullptr;
    uint64_t generation_ = 0;
    uint64_t pushes_ = 0;
    int64_t oldest_ = 0, newest_ = 0;
    bool hadData_ = false;
    int64_t span_ = 0;
    size_t n_ = 0;
    int64_t j0_ = 0;
    size_t recomputed_ = 0;
    // Scratch kept between frames (no allocation per frame).
    std::vector<uint8_t> dirty_;
    std::vector<size_t> bounds_;
    std::vector<SpanBucket> oldCols_;
    std::vector<uint8_t> oldIn_, oldOut_;
};

}  // namespace rkv
