/*
 * Checks the status channel table and StatusRing, which keeps timed samples and answers span
 * queries. A query splits [t0, t1) into equal buckets and gives each one its count, min, max,
 * first and last value, and whether the drawn line breaks before or inside it. Small hand-built
 * rings pin down wrap-around, a clock set back, bucket boundaries and the three causes of a break:
 * a NaN value, markLinkLost, and a gap longer than the ring's limit. The Reference replays the
 * same rules over a plain deque. Two tests compare the ring with it bucket by bucket, once on
 * random data and once on a wrapped ring, so summarised runs must match a walk over every sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "model/status_channels.h"
#include "model/status_ring.h"

namespace rkv {
namespace {

// A fault is pushed as a quiet NaN, and both the ring and the Reference treat any NaN as a missing
// value rather than a number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Analog channel c gets base + c, so channel 4 of a sample with base 3 reads 7, which lets the
// checks tell channels apart.
StatusSample Sample(int64_t t, float base, uint8_t di = 0) {
    StatusSample s;
    s.timeMs = t;
    for (int c = 0; c < kAnalogChannelCount; ++c) s.analog[c] = base + static_cast<float>(c);
    s.di = di;
    return s;
}

// query is given no bucket count of its own, so the size n of the vector passed in sets how many
// buckets the span is cut into.
std::vector<SpanBucket> Query(const StatusRing& ring, int channel, int64_t t0, int64_t t1, size_t n) {
    std::vector<SpanBucket> out(n);
    ring.query(channel, t0, t1, out);
    return out;
}

// Fault bit n blanks channel n, so bits 1 and 7 turn T2 and AI4 into NaN. Channels 10 to 13 read
// aoVolts, so channel 13 gives 1.5 * 4 = 6. DI n reads bit n - 1 of diStates, and 0b100101 gives
// 1, 0, 1, 0, 0, 1.
TEST(StatusChannelTable, NamesUnitsAndValuesFromTheStatusRecord) {
    StatusBlock s{};
    for (int i = 0; i < 10; ++i) s.values[i] = 10.0f + static_cast<float>(i);
    for (int i = 0; i < 4; ++i) s.aoVolts[i] = 1.5f * static_cast<float>(i + 1);
    s.batteryVolts = 3.05f;
    s.diStates = 0b100101;
    s.faultBits = (1u << 1) | (1u << 7);  // T2 and AI4

    const auto& channels = StatusChannels();
    EXPECT_STREQ(channels[0].name, "T1");
    EXPECT_STREQ(channels[4].name, "AI1");
    EXPECT_STREQ(channels[10].name, "AO1");
    EXPECT_STREQ(channels[kBatteryChannel].name, "Батарейка");
    EXPECT_STREQ(channels[kFirstDiChannel + 5].name, "DI6");
    EXPECT_EQ(ChannelUnit(0), QStringLiteral("°C"));
    EXPECT_EQ(ChannelUnit(12), QStringLiteral("V"));

    EXPECT_FLOAT_EQ(ChannelValue(s, 0), 10.0f);
    EXPECT_TRUE(std::isnan(ChannelValue(s, 1)));
    EXPECT_FLOAT_EQ(ChannelValue(s, 6), 16.0f);
    EXPECT_TRUE(std::isnan(ChannelValue(s, 7)));
    EXPECT_FLOAT_EQ(ChannelValue(s, 9), 19.0f);
    EXPECT_FLOAT_EQ(ChannelValue(s, 13), 6.0f);
    EXPECT_FLOAT_EQ(ChannelValue(s, kBatteryChannel), 3.05f);
    const float di[6] = {1, 0, 1, 0, 0, 1};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(ChannelValue(s, kFirstDiChannel + n), di[n]) << n;
}

// Entries 0 to 13 describe channels 0 to 13. DI n takes entry 13 + n (DI6 reads text[19]), and the
// battery has no entry, so it gets an empty string.
TEST(StatusChannelTable, DescriptionsFromTheirEntries) {
    AppointmentsBlock a{};
    std::strcpy(a.text[0], "\xCF\xEE\xE4\xE0\xF7\xE0");  // "Подача" in Windows-1251
    std::strcpy(a.text[10], "Valve");
    std::strcpy(a.text[19], "Door");
    EXPECT_EQ(ChannelDescription(a, 0), QStringLiteral("Подача"));
    EXPECT_EQ(ChannelDescription(a, 10), QStringLiteral("Valve"));
    EXPECT_EQ(ChannelDescription(a, kFirstDiChannel + 5), QStringLiteral("Door"));
    EXPECT_EQ(ChannelDescription(a, kBatteryChannel), QString());
}

// Eight pushes into a ring of five leave samples 3 to 7. Index 0 is the oldest sample still held,
// wherever it sits in the storage.
TEST(StatusRing, WrapsAroundKeepingTheNewest) {
    StatusRing ring(5);
    for (int i = 0; i < 8; ++i) ring.push(Sample(1000 * i, static_cast<float>(i)));
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.oldestTime(), 3000);
    EXPECT_EQ(ring.newestTime(), 7000);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ring.timeAt(i), static_cast<int64_t>(1000 * (i + 3)));
        EXPECT_FLOAT_EQ(ring.valueAt(i, 0), static_cast<float>(i + 3));
        EXPECT_FLOAT_EQ(ring.valueAt(i, 4), static_cast<float>(i + 3 + 4));
    }
    // The span over the whole ring sees only what is still held.
    const auto b = Query(ring, 0, 0, 10000, 1);
    // Samples 0 to 2 were overwritten, so a span that covers their times still counts only the
    // five held.
    EXPECT_EQ(b[0].count, 5u);
    EXPECT_FLOAT_EQ(b[0].min, 3.0f);
    EXPECT_FLOAT_EQ(b[0].max, 7.0f);
    EXPECT_FLOAT_EQ(b[0].first, 3.0f);
    EXPECT_FLOAT_EQ(b[0].last, 7.0f);
}

// A sample older than the newest is stored at the newest time, so 4000 becomes 5000 as in
// Reference::push. Times therefore never decrease, and of the two samples at 5000 the later one,
// index 1, is found.
TEST(StatusRing, ClockSetBackKeepsTheOrder) {
    StatusRing ring(10);
    ring.push(Sample(5000, 1));
    ring.push(Sample(4000, 2));
    EXPECT_EQ(ring.timeAt(1), 5000);
    EXPECT_EQ(ring.indexAtOrBefore(5000), std::optional<size_t>(1));
}

TEST(StatusRing, SpanQueryBucketsAndBoundaries) {
    StatusRing ring(100);
    // Values 0..9 at 0, 500, ..., 4500 ms on T1; DI1 on from 2000 ms.
    for (int i = 0; i < 10; ++i) ring.push(Sample(500 * i, static_cast<float>(i), i >= 4 ? 1 : 0));
    // [1000, 4000) in three buckets: [1000,2000) [2000,3000) [3000,4000).
    const auto b = Query(ring, 0, 1000, 4000, 3);
    // Bucket k covers [1000 + 1000k, 2000 + 1000k), so each holds two samples. Bucket 0 holds 2
    // and 3, bucket 1 holds 4 and 5, bucket 2 holds 6 and 7.
    const float expect[3][4] = {{2, 3, 2, 3}, {4, 5, 4, 5}, {6, 7, 6, 7}};  // min max first last
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b[k].count, 2u) << k;
        EXPECT_FLOAT_EQ(b[k].min, expect[k][0]);
        EXPECT_FLOAT_EQ(b[k].max, expect[k][1]);
        EXPECT_FLOAT_EQ(b[k].first, expect[k][2]);
        EXPECT_FLOAT_EQ(b[k].last, expect[k][3]);
        // The first value a query meets always starts a new line; later buckets continue from the
        // one before them.
        EXPECT_EQ(b[k].breakBefore, k == 0) << k;
    }
    // The first bucket holds samples 0 to 4, and DI1 turns on at sample 4, so its min is 0 and its
    // max is 1. The second bucket holds samples 5 to 9, all of them on.
    const auto di = Query(ring, kFirstDiChannel, 0, 5000, 2);  // [0,2500) [2500,5000)
    EXPECT_FLOAT_EQ(di[0].min, 0.0f);
    EXPECT_FLOAT_EQ(di[0].max, 1.0f);
    EXPECT_FLOAT_EQ(di[1].min, 1.0f);
    EXPECT_EQ(di[1].count, 5u);
    // A span without samples, and one before them all.
    EXPECT_EQ(Query(ring, 0, 10000, 20000, 4)[0].count, 0u);
    // The span ends at 0, and the half-open bound excludes the sample at 0, so every bucket is
    // empty.
    EXPECT_EQ(Query(ring, 0, -5000, 0, 4)[3].count, 0u);
    EXPECT_EQ(ring.indexAtOrBefore(-1), std::nullopt);
    // indexAtOrBefore gives the newest index whose time is not after the one asked for. 1499 finds
    // the sample at 1000 (index 2), while 1500 finds index 3 exactly.
    EXPECT_EQ(ring.indexAtOrBefore(1499), std::optional<size_t>(2));
    EXPECT_EQ(ring.indexAtOrBefore(1500), std::optional<size_t>(3));
}

TEST(StatusRing, FaultsLinkLossAndLongSilencesBreakTheLine) {
    // The second argument is the longest gap in ms allowed between neighbours. Only a longer gap
    // breaks the line, so exactly 2000 would not.
    StatusRing ring(100, 2000);
    ring.push(Sample(0, 1));
    ring.push(Sample(500, 2));
    StatusSample faulty = Sample(1000, 3);
    faulty.analog[0] = kNaN;  // T1 in fault, T2 fine
    ring.push(faulty);
    ring.push(Sample(1500, 4));
    // The loss breaks the line before the next sample pushed (2000 ms), not after the one already
    // held.
    ring.markLinkLost();
    ring.push(Sample(2000, 5));
    ring.push(Sample(2500, 6));
    ring.push(Sample(9000, 7));  // silence longer than 2 s
    ring.push(Sample(9500, 8));

    // One bucket per sample slot of 500 ms.
    const auto t1 = Query(ring, 0, 0, 10000, 20);
    // Twenty buckets of 500 ms put the sample at 500k into bucket k, so the silence from 2500 to
    // 9000 shows as a break on bucket 18.
    EXPECT_TRUE(t1[0].breakBefore);
    EXPECT_FALSE(t1[1].breakBefore);
    EXPECT_EQ(t1[2].count, 0u);  // the fault is no value, not a zero
    EXPECT_TRUE(t1[3].breakBefore);
    EXPECT_TRUE(t1[4].breakBefore);  // link lost before it
    EXPECT_FALSE(t1[5].breakBefore);
    EXPECT_TRUE(t1[18].breakBefore);  // after the silence
    EXPECT_FALSE(t1[19].breakBefore);

    // The faulty sample is NaN only on T1; T2 still reads 3 + 1 = 4 there.
    const auto t2 = Query(ring, 1, 0, 10000, 20);
    EXPECT_EQ(t2[2].count, 1u);
    EXPECT_FLOAT_EQ(t2[2].first, 4.0f);
    EXPECT_FALSE(t2[3].breakBefore);  // T2 had no fault
    EXPECT_TRUE(t2[4].breakBefore);   // but the link loss breaks every line

    // All in one bucket: the breaks are inside it.
    const auto whole = Query(ring, 0, 0, 10000, 1);
    // Eight samples but seven values, because the NaN is not counted; the fault, the loss and the
    // silence all fall after the bucket's first value, so they count as inside breaks.
    EXPECT_EQ(whole[0].count, 7u);
    EXPECT_TRUE(whole[0].breakInside);
    EXPECT_FLOAT_EQ(whole[0].min, 1.0f);
    EXPECT_FLOAT_EQ(whole[0].max, 8.0f);
}

// The reference: every sample kept in a plain list, every bucket found by
// walking the boundaries.
struct Reference {
    // brk marks a break in the line just before this sample.
    struct Row {
        StatusSample s;
        bool brk;
    };
    std::deque<Row> rows;
    size_t capacity;
    int64_t maxGap;
    bool lost = false;
    // The minimum stands for nothing pushed yet, so the first sample has no gap to measure.
    int64_t last = std::numeric_limits<int64_t>::min();

    // Clamps an earlier time to the last one, and breaks if the gap exceeds maxGap or a loss is
    // pending. Clearing lost makes one markLinkLost break exactly one sample, and dropping the
    // front beyond capacity mirrors the ring overwriting its oldest sample.
    void push(StatusSample s) {
        bool brk = lost;
        if (last != std::numeric_limits<int64_t>::min()) {
            if (s.timeMs < last) s.timeMs = last;
            if (s.timeMs - last > maxGap) brk = true;
        }
        last = s.timeMs;
        lost = false;
        rows.push_back({s, brk});
        if (rows.size() > capacity) rows.pop_front();
    }

    // Rows outside [t0, t1) are skipped, so breaks on them never reach a bucket.
    std::vector<SpanBucket> query(int channel, int64_t t0, int64_t t1, int64_t n) const {
        std::vector<SpanBucket> out(static_cast<size_t>(n));
        // pending starts true, so the first value in the span breaks before it. A brk flag or a
        // NaN sets it again, and it carries forward to the next real value even across empty
        // buckets.
        bool pending = true;
        for (const Row& r : rows) {
            if (r.s.timeMs < t0 || r.s.timeMs >= t1) continue;
            // Boundary k is t0 + k * (t1 - t0) / n in integer division. With t0 = 1000, t1 = 4000
            // and n = 3 the boundaries are 2000 and 3000, so a sample at 2500 walks to k = 1.
            int64_t k = 0;
            while (k + 1 < n && t0 + (k + 1) * (t1 - t0) / n <= r.s.timeMs) ++k;
            if (r.brk) pending = true;
            // A DI channel reads bit (channel - kFirstDiChannel) of di as 0 or 1.
            const float v = channel < kAnalogChannelCount
                                ? r.s.analog[channel]
                                : static_cast<float>((r.s.di >> (channel - kFirstDiChannel)) & 1);
            // A NaN adds nothing to any bucket but breaks the line before the next value.
            if (std::isnan(v)) {
                pending = true;
                continue;
            }
            SpanBucket& b = out[static_cast<size_t>(k)];
            // A pending break on a bucket's first value becomes breakBefore; on any later value it
            // becomes breakInside.
            if (b.count == 0) {
                b.first = b.min = b.max = v;
                b.breakBefore = pending;
            } else {
                b.breakInside = b.breakInside || pending;
                b.min = std::min(b.min, v);
                b.max = std::max(b.max, v);
            }
            b.last = v;
            ++b.count;
            pending = false;
        }
        return out;
    }
};

// Floats are compared exactly, since both sides keep stored values unchanged. Empty buckets
// compare only their count, and a count mismatch stops the comparison there.
void ExpectSameBuckets(const std::vector<SpanBucket>& got, const std::vector<SpanBucket>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "bucket " << k << " of " << got.size());
        ASSERT_EQ(got[k].count, want[k].count);
        if (want[k].count == 0) continue;
        EXPECT_EQ(got[k].min, want[k].min);
        EXPECT_EQ(got[k].max, want[k].max);
        EXPECT_EQ(got[k].first, want[k].first);
        EXPECT_EQ(got[k].last, want[k].last);
        EXPECT_EQ(got[k].breakBefore, want[k].breakBefore);
        EXPECT_EQ(got[k].breakInside, want[k].breakInside);
    }
}

TEST(StatusRing, DecimationMatchesABruteForceReferenceOnRandomData) {
    // A fixed seed makes every failure repeat with the same data.
    std::mt19937 random(20261216);
    // Each capacity is below the 3500 pushes, so every ring has wrapped before it is queried.
    for (const size_t capacity : {size_t{1000}, size_t{4096}, size_t{37}}) {
        StatusRing ring(capacity, 3000);
        Reference ref{{}, capacity, 3000};
        int64_t t = 1'700'000'000'000;
        float walk[kAnalogChannelCount] = {};
        uint8_t di = 0;
        std::uniform_real_distribution<float> step(-1.0f, 1.0f);
        std::uniform_int_distribution<int> percent(0, 999);
        for (int i = 0; i < 3500; ++i) {
            const int roll = percent(random);
            // Out of 1000, rolls 0 to 4 jump 5000 ms, past the 3000 ms limit; rolls 5 to 7 step
            // back 300 ms, to be clamped; the rest advance 500 to 506 ms.
            t += roll < 5 ? 5000 : roll < 8 ? -300 : 500 + roll % 7;  // silences, a clock set back
            // A link loss must be marked on both the ring and the reference, before the same push,
            // for their breaks to agree.
            if (percent(random) < 4) {
                ring.markLinkLost();
                ref.lost = true;
            }
            StatusSample s;
            s.timeMs = t;
            for (int c = 0; c < kAnalogChannelCount; ++c) {
                walk[c] += step(random);
                // Faults come in runs on a few channels, rarely on the others.
                const bool fault = c == 2 ? (i / 200) % 3 == 1 : percent(random) < 3;
                s.analog[c] = fault ? kNaN : walk[c];
            }
            // About one sample in fifty flips one of the six DI bits.
            if (percent(random) < 20) di ^= static_cast<uint8_t>(1u << (percent(random) % 6));
            s.di = di;
            ring.push(s);
            ref.push(s);
        }
        ASSERT_EQ(ring.size(), ref.rows.size());
        const int64_t oldest = ref.rows.front().s.timeMs;
        const int64_t newest = ref.rows.back().s.timeMs;
        // Query ends reach 10 s beyond the held samples, so spans empty at one side or cut by the
        // oldest are drawn too.
        std::uniform_int_distribution<int64_t> when(oldest - 10000, newest + 10000);
        std::uniform_int_distribution<int64_t> buckets(1, 400);
        for (int q = 0; q < 60; ++q) {
            int64_t t0 = when(random), t1 = when(random);
            if (t0 > t1) std::swap(t0, t1);
            // t1 is one past the newest because the span excludes its upper bound.
            if (q == 0) t0 = oldest, t1 = newest + 1;  // everything
            const int64_t n = q == 1 ? 1 : buckets(random);
            // Every channel is checked, DI included, for each span.
            for (int c = 0; c < kStatusChannelCount; ++c) {
                const auto got = Query(ring, c, t0, t1, static_cast<size_t>(n));
                const auto want = ref.query(c, t0, t1, n);
                SCOPED_TRACE(testing::Message() << "capacity " << capacity << " query " << q << " channel " << c);
                ASSERT_NO_FATAL_FAILURE(ExpectSameBuckets(got, want));
            }
        }
    }
}

// Sample i of the summaries' ring: a silence before sample 7500.
int64_t SummaryTime(int64_t i) { return 1'700'000'000'000 + 500 * i + (i >= 7500 ? 10'000 : 0); }

// The runs of 8 to 2048 samples the ring keeps stand for their samples only
// where a walk over every sample gives the same: each span below, over a
// ring that has wrapped (its oldest sample 3001 lies in the middle of its
// arrays, sample 6000 at their start), is checked bucket by bucket against
// the reference, on every channel.
TEST(StatusRing, SummariesGiveWhatAWalkOverEverySampleGives) {
    constexpr size_t kCapacity = 6000;
    // 9001 pushes into 6000 slots leave samples 3001 to 9000.
    constexpr int kPushed = 9001;
    StatusRing ring(kCapacity, 3000);
    Reference ref{{}, kCapacity, 3000};
    for (int i = 0; i < kPushed; ++i) {
        StatusSample s;
        s.timeMs = SummaryTime(i);
        for (int c = 0; c < kAnalogChannelCount; ++c)
            s.analog[c] = static_cast<float>((i * (c + 3)) % 97 - 48) / 4.0f;
        // T1 in fault from just after a value to just before one, in runs of
        // nothing else: the line breaks there though no sample says so.
        if (i >= 4000 && i < 7000) s.analog[0] = kNaN;
        // T2 is NaN at samples 7, 307, 607 and so on.
        if (i % 300 == 7) s.analog[1] = kNaN;           // T2 now and then
        // The DI byte counts up once every 37 samples, masked to six bits.
        s.di = static_cast<uint8_t>((i / 37) & 0x3F);
        // The loss lands on sample 5000, inside T1's fault, so on T1 it becomes visible only at
        // the next real value, 7000.
        if (i == 5000) {
            ring.markLinkLost();
            ref.lost = true;
        }
        ring.push(s);
        ref.push(s);
    }
    // Oldest held is sample 9001 - 6000 = 3001.
    ASSERT_EQ(ring.size(), kCapacity);
    ASSERT_EQ(ring.oldestTime(), SummaryTime(kPushed - static_cast<int>(kCapacity)));

    struct Case {
        const char* what;
        int64_t from, to;  // sample numbers, [from, to)
        int64_t buckets;
    };
    const Case cases[] = {
        {"the whole ring in one bucket", 3001, kPushed, 1},
        {"the whole ring, a few buckets", 3001, kPushed, 7},
        {"the whole ring, a column a pixel", 3001, kPushed, 640},
        {"across the arrays' end", 5990, 6013, 3},
        {"across the arrays' end, whole runs of 2048 inside", 4091, 8195, 2},
        {"parts of runs at both ends", 3003, 5125, 1},
        {"parts of runs at both ends, many buckets", 3011, 8999, 333},
        {"inside a fault of T1", 4100, 6900, 5},
        {"into and out of the fault, the lost link inside", 3990, 7010, 3},
        {"the whole fault inside a bucket", 3990, 7010, 1},
        {"the fault's edges at a bucket's ends", 3999, 7001, 1},
        {"the silence inside a bucket", 7450, 7550, 1},
        {"the end of the fault inside a bucket", 6950, 7050, 1},
        {"a single sample", 7777, 7778, 1},
        {"a bucket a sample", 6140, 6180, 40},
        {"more buckets than samples", 6140, 6150, 37},
        {"the newest sample", kPushed - 1, kPushed, 1},
        {"the oldest sample", 3001, 3002, 1},
    };
    for (const Case& tc : cases) {
        // SummaryTime(to) is excluded, so a case covers samples from to to - 1.
        const int64_t t0 = SummaryTime(tc.from), t1 = SummaryTime(tc.to);
        for (int c = 0; c < kStatusChannelCount; ++c) {
            SCOPED_TRACE(testing::Message() << tc.what << ", channel " << c);
            const auto got = Query(ring, c, t0, t1, static_cast<size_t>(tc.buckets));
            ASSERT_NO_FATAL_FAILURE(ExpectSameBuckets(got, ref.query(c, t0, t1, tc.buckets)));
            uint32_t count = 0;
            for (const SpanBucket& b : got) count += b.count;
            // Every channel but T1 and T2 has a value at each sample, so the counts across all
            // buckets must add up to the case's sample count, with nothing lost or counted twice.
            if (c != 0 && c != 1) EXPECT_EQ(count, static_cast<uint32_t>(tc.to - tc.from));
        }
    }
    // Spans with no sample: empty, between two samples, before the oldest.
    const int64_t empty[][2] = {{SummaryTime(5000), SummaryTime(5000)},
                                {SummaryTime(7499) + 1, SummaryTime(7500)},
                                {SummaryTime(0), SummaryTime(3001)}};
    // The first span has t0 = t1, the second lies inside the silence before sample 7500, and the
    // third ends at the oldest held sample, where everything before it has been overwritten.
    for (const auto& span : empty) {
        for (int c = 0; c < kStatusChannelCount; ++c) {
            for (const SpanBucket& b : Query(ring, c, span[0], span[1], 4)) EXPECT_EQ(b.count, 0u) << c;
        }
    }
}

}  // namespace
}  // namespace rkv
