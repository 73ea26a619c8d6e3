#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/status_channels.h"
#include "model/status_ring.h"
#include "model/trend_columns.h"

namespace rkv {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kAll = (1u << kStatusChannelCount) - 1;

// Feeds a ring with random walks, fault runs on T3 and a few single faults,
// DI toggling: enough to put breaks at and across column boundaries.
struct Feed {
    StatusRing ring{500, 3000};
    std::mt19937 random{20261216};
    int64_t t = 1'797'400'000'000;
    float walk[kAnalogChannelCount] = {};
    uint8_t di = 0;
    int i = 0;

    void push(int count, int64_t stepMs = 500) {
        std::uniform_real_distribution<float> step(-1.0f, 1.0f);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int n = 0; n < count; ++n, ++i) {
            t += stepMs + percent(random) % 5;
            StatusSample s;
            s.timeMs = t;
            for (int c = 0; c < kAnalogChannelCount; ++c) {
                walk[c] += step(random);
                const bool fault = c == 2 ? (i / 9) % 4 == 1 : percent(random) < 2;
                s.analog[c] = fault ? kNaN : walk[c];
            }
            if (percent(random) < 10) di ^= static_cast<uint8_t>(1u << (percent(random) % 6));
            s.di = di;
            ring.push(s);
        }
    }
};

// The kept columns against a fresh span query over the same boundaries.
void ExpectFresh(const TrendColumns& cols, const StatusRing& ring, int64_t endMs, uint32_t mask) {
    const size_t n = cols.size();
    const int64_t j0 = cols.firstColumn();
    // The view ends at the first boundary at or after its end time.
    ASSERT_GE(cols.boundary(j0 + static_cast<int64_t>(n)), endMs);
    ASSERT_LT(cols.boundary(j0 + static_cast<int64_t>(n) - 1), endMs);
    std::vector<size_t> bounds(n + 1);
    for (size_t k = 0; k <= n; ++k) bounds[k] = ring.lowerBound(cols.boundary(j0 + static_cast<int64_t>(k)));
    std::vector<SpanBucket> want(n);
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if ((mask & (1u << c)) == 0) {
            EXPECT_TRUE(cols.columns(c).empty()) << c;
            continue;
        }
        ring.query(c, bounds, want);
        const std::vector<SpanBucket>& got = cols.columns(c);
        ASSERT_EQ(got.size(), n);
        for (size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << "channel " << c << " column " << k);
            ASSERT_EQ(got[k].count, want[k].count);
            EXPECT_EQ(got[k].breakBefore, want[k].breakBefore);
            EXPECT_EQ(got[k].breakInside, want[k].breakInside);
            if (want[k].count == 0) continue;
            EXPECT_EQ(got[k].min, want[k].min);
            EXPECT_EQ(got[k].max, want[k].max);
            EXPECT_EQ(got[k].first, want[k].first);
            EXPECT_EQ(got[k].last, want[k].last);
        }
    }
}

TEST(TrendColumns, FollowingRecomputesOnlyTheNewestColumnsAndNothingWhenUnchanged) {
    Feed feed;
    feed.push(300);
    TrendColumns cols;
    const int64_t span = 60'000;
    const size_t n = 97;  // a span that is no whole number of milliseconds a column
    cols.update(feed.ring, span, n, feed.ring.newestTime(), kAll);
    ExpectFresh(cols, feed.ring, feed.ring.newestTime(), kAll);
    EXPECT_EQ(cols.recomputed(), n * kStatusChannelCount);

    cols.update(feed.ring, span, n, feed.ring.newestTime(), kAll);
    EXPECT_EQ(cols.recomputed(), 0u);

    for (int step = 0; step < 40; ++step) {
        feed.push(1 + step % 3);
        cols.update(feed.ring, span, n, feed.ring.newestTime(), kAll);
        SCOPED_TRACE(step);
        ExpectFresh(cols, feed.ring, feed.ring.newestTime(), kAll);
        // Up to three samples of 0.5 s in columns of 0.62 s: the column that
        // held the newest sample, up to three new ones and the new first
        // column (a line begins there), never the whole view.
        EXPECT_LE(cols.recomputed(), 6u * kStatusChannelCount);
    }
}

TEST(TrendColumns, EqualAFreshQueryAfterEachChange) {
    struct Case {
        const char* what;
        void (*change)(Feed&, int64_t& span, size_t& n, int64_t& end, uint32_t& mask);
    };
    const Case cases[] = {
        {"wrap-around", [](Feed& f, int64_t&, size_t&, int64_t& end, uint32_t&) {
             f.push(450);
             end = f.ring.newestTime();
         }},
        {"many wrap-arounds at once", [](Feed& f, int64_t&, size_t&, int64_t& end, uint32_t&) {
             f.push(1700);
             end = f.ring.newestTime();
         }},
        {"zoom in", [](Feed&, int64_t& span, size_t&, int64_t&, uint32_t&) { span = 25'000; }},
        {"zoom out past the ring", [](Feed&, int64_t& span, size_t&, int64_t&, uint32_t&) { span = 3'600'000; }},
        {"wider view", [](Feed&, int64_t&, size_t& n, int64_t&, uint32_t&) { n = 240; }},
        {"link lost and a silence", [](Feed& f, int64_t&, size_t&, int64_t& end, uint32_t&) {
             f.ring.markLinkLost();
             f.push(1, 20'000);
             f.push(5);
             end = f.ring.newestTime();
         }},
        {"a silence without loss", [](Feed& f, int64_t&, size_t&, int64_t& end, uint32_t&) {
             f.push(1, 9'000);
             f.push(3);
             end = f.ring.newestTime();
         }},
        {"paused, dragged back", [](Feed&, int64_t&, size_t&, int64_t& end, uint32_t&) { end -= 17'345; }},
        {"paused, dragged back then new samples", [](Feed& f, int64_t&, size_t&, int64_t& end, uint32_t&) {
             end -= 40'000;
             f.push(20);
         }},
        {"channels off and on", [](Feed&, int64_t&, size_t&, int64_t&, uint32_t& mask) {
             mask = 0b101010101010101010101u;
         }},
        {"ring cleared and refilled", [](Feed& f, int64_t&, size_t&, int64_t& end, uint32_t&) {
             f.ring.clear();
             f.push(120);
             end = f.ring.newestTime();
         }},
        {"ring cleared", [](Feed& f, int64_t&, size_t&, int64_t&, uint32_t&) { f.ring.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed feed;
        feed.push(400);
        int64_t span = 60'000, end = feed.ring.newestTime();
        size_t n = 150;
        uint32_t mask = kAll;
        TrendColumns cols;
        cols.update(feed.ring, span, n, end, mask);
        c.change(feed, span, n, end, mask);
        cols.update(feed.ring, span, n, end, mask);
        ExpectFresh(cols, feed.ring, end, mask);
        // And following on from there.
        feed.push(3);
        end = feed.ring.newestTime();
        cols.update(feed.ring, span, n, end, mask);
        ExpectFresh(cols, feed.ring, end, mask);
    }
}

TEST(TrendColumns, TheOldestColumnsFollowTheRingDroppingSamples) {
    // The whole ring in view: each push past the capacity drops the oldest
    // sample from the view's first columns.
    Feed feed;
    feed.push(480);
    TrendColumns cols;
    const int64_t span = 400'000;  // the ring holds about 250 s
    const size_t n = 150;
    for (int step = 0; step < 60; ++step) {
        feed.push(1 + step % 7);
        cols.update(feed.ring, span, n, feed.ring.newestTime(), kAll);
        SCOPED_TRACE(step);
        ExpectFresh(cols, feed.ring, feed.ring.newestTime(), kAll);
    }
}

TEST(TrendColumns, ABreakCarriedOverEmptyColumnsIntoKeptOnes) {
    // A channel in fault over several columns: when the fault's start becomes
    // the view's first column the line begins anew there, and the kept
    // columns after it must not still join to a value no longer in view.
    StatusRing ring(1000, 3000);
    int64_t t = 1'000'000;
    for (int i = 0; i < 300; ++i, t += 500) {
        StatusSample s;
        s.timeMs = t;
        for (float& v : s.analog) v = static_cast<float>(i % 13);
        if (i >= 100 && i < 140) s.analog[0] = kNaN;
        ring.push(s);
    }
    TrendColumns cols;
    const int64_t span = 100'000;
    const size_t n = 50;  // 2 s a column, four samples
    for (int64_t end = ring.newestTime() - 80'000; end >= ring.oldestTime(); end -= 1'000) {
        cols.update(ring, span, n, end, kAll);
        ExpectFresh(cols, ring, end, kAll);
    }
}

}  // namespace
}  // namespace rkv
