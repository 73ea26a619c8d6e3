// The trend cursor from the keyboard and its readout, without a window.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "model/trend_cursor.h"
#include "tests/support/locale_guard.h"

namespace rkv {
namespace {

using M = CursorMove;

// A view of 60 s drawn in 600 columns: a column is 100 ms, a tenth 6 s.
TEST(TrendCursor, KeysMoveItWithinTheView) {
    constexpr int64_t kStart = 1'000'000, kEnd = 1'060'000;
    const struct {
        std::optional<int64_t> from;
        CursorMove move;
        int64_t to;
    } cases[] = {
        {std::nullopt, M::ColumnBack, kEnd},  // the first key: the newest time
        {std::nullopt, M::ColumnForward, kEnd},
        {std::nullopt, M::TenthBack, kEnd},
        {std::nullopt, M::Start, kStart},
        {kStart + 30'000, M::ColumnBack, kStart + 29'900},
        {kStart + 30'000, M::ColumnForward, kStart + 30'100},
        {kStart + 30'000, M::TenthBack, kStart + 24'000},
        {kStart + 30'000, M::TenthForward, kStart + 36'000},
        {kStart + 30'000, M::Start, kStart},
        {kStart + 30'000, M::End, kEnd},
        {kStart + 50, M::ColumnBack, kStart},  // never before the start
        {kEnd - 50, M::ColumnForward, kEnd},   // nor past the end
        {kStart + 3'000, M::TenthBack, kStart},
        {kEnd - 3'000, M::TenthForward, kEnd},
        {kStart - 90'000, M::ColumnForward, kStart + 100},  // a cursor out of view comes in first
        {kEnd + 90'000, M::ColumnBack, kEnd - 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovedCursor(c.from, c.move, kStart, kEnd, 600), c.to)
            << (c.from ? *c.from - kStart : -1) << " move " << static_cast<int>(c.move);
    // A column never shorter than a millisecond, whatever the width.
    EXPECT_EQ(MovedCursor(kStart + 5, M::ColumnForward, kStart, kStart + 10, 1000), kStart + 6);
    // A view not laid out yet (no columns) is one column wide.
    EXPECT_EQ(MovedCursor(kStart + 5, M::ColumnForward, kStart, kEnd, 0), kEnd);
}

TEST(TrendCursor, AChangedViewBringsItBackIntoView) {
    const struct {
        std::optional<int64_t> cursor;
        int64_t start, end;
        std::optional<int64_t> kept;
    } cases[] = {
        {std::nullopt, 0, 100, std::nullopt},
        {50, 0, 100, 50},
        {0, 0, 100, 0},
        {100, 0, 100, 100},
        {-1, 0, 100, 0},
        {101, 0, 100, 100},
        {-500'000, 10'000, 20'000, 10'000},
    };
    for (const auto& c : cases) EXPECT_EQ(CursorInView(c.cursor, c.start, c.end), c.kept);
}

// The readout's values as the status lists show them, under every locale.
TEST(TrendCursor, ReadingsAsTheListsShowThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int channel;
        std::optional<float> value;
        const char* text;
    } cases[] = {
        {0, 21.0f, "21.00 °C"},          {1, nan, "обрыв"},
        {4, 0.36424088f, "0.36"},        {10, 10.0f, "10.00 V"},
        {kBatteryChannel, 3.05f, "3.05 V"}, {2, std::nullopt, "нет данных"},
        {kFirstDiChannel, 1.0f, "замкнут"}, {kFirstDiChannel + 1, 0.0f, "разомкнут"},
        {kFirstDiChannel, std::nullopt, "нет данных"}, {3, -1234.567f, "-1234.57 °C"},
    };
    test::InEachLocale([&] {
        for (const auto& c : cases) EXPECT_EQ(ChannelReadingText(c.channel, c.value), QString::fromUtf8(c.text));
        std::array<bool, kStatusChannelCount> shown{};
        std::array<std::optional<float>, kStatusChannelCount> values{};
        shown[0] = shown[1] = shown[kFirstDiChannel] = true;
        values[0] = 20.5f;
        values[1] = nan;
        values[kFirstDiChannel] = 1.0f;
        values[4] = 99.0f;  // hidden: not read out
        const int64_t at = QDateTime(QDate(2026, 12, 17), QTime(2, 14, 19)).toMSecsSinceEpoch();
        EXPECT_EQ(CursorReadoutText(at, shown, values, QStringLiteral(", ")),
                  QStringLiteral("17.12.2026 02:14:19, T1 = 20.50 °C, T2 = обрыв, DI1 = замкнут"));
    });
}

}  // namespace
}  // namespace rkv
