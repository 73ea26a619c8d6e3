// Where the trend chart puts things, from tables: the plot, the panels and
// their ranges, where a value lies, the grids and their labels, the time
// axis and its zoom, without a widget.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "model/trend_geometry.h"
#include "tests/support/locale_guard.h"

// Google Test finds a PrintTo overload through argument-dependent lookup, so the overloads for
// QRect and QString must sit in Qt's own namespace for failed expectations to print those values
// readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
// toStdString converts to UTF-8, so the Cyrillic readings compared in these tests print as text
// rather than bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace rkv {

// Declared in rkv beside TrendPanel so lookup finds it; a failed panel comparison then prints the
// axis as its number, the rectangle and the low..high range.
inline void PrintTo(const TrendPanel& p, std::ostream* os) {
    *os << "{axis " << static_cast<int>(p.axis) << ", ";
    PrintTo(p.rect, os);
    *os << ", " << p.low << ".." << p.high << "}";
}
// Prints a tick as its column index and its time in milliseconds.
inline void PrintTo(const TrendTick& t, std::ostream* os) { *os << "{column " << t.column << ", " << t.timeMs << "}"; }

namespace {

// An infinite low and minus-infinite high stand for a range that saw no value at all.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int64_t kStart = 1'797'400'020'000;  // a whole minute

// Builds the channel mask bit that TrendColumns, TrendPanels and ValueScaleOf take.
constexpr uint32_t Bit(int channel) { return 1u << channel; }
constexpr int kT1 = 0, kAi1 = 4, kAo1 = 10, kDi1 = kFirstDiChannel;
// Six consecutive bits starting at the first DI channel, one for each DI.
constexpr uint32_t kAllDi = ((1u << 6) - 1) << kFirstDiChannel;

// Shared font metrics for the plot and label tests; the 12 and 16 reappear in the label test below
// as the space taken above the top label.
constexpr TrendFontSizes kFont{16, 12, 60, 84};

// With kFont the margins come to 72 on the left, 10 on the right, 6 on top and 26 at the bottom
// (800 − 72 − 718 and 420 − 6 − 388); the larger font widens the left to 87 and the bottom to 30.
TEST(TrendGeometry, PlotLeavesRoomForTheScalesAndTheTimeLabels) {
    const struct {
        QSize size;
        TrendFontSizes font;
        QRect plot;
    } cases[] = {
        {{800, 420}, kFont, {72, 6, 718, 388}},
        {{800, 420}, {20, 15, 75, 100}, {87, 6, 703, 384}},
        {{320, 200}, kFont, {72, 6, 238, 168}},
        // Too small for anything: one pixel, never an empty or negative plot.
        {{50, 20}, kFont, {72, 6, 1, 1}},
        {{0, 0}, kFont, {72, 6, 1, 1}},
    };
    // The size is streamed on failure because the font column alone would not tell the cases
    // apart.
    for (const auto& c : cases)
        EXPECT_EQ(TrendPlotRect(c.size, c.font), c.plot) << c.size.width() << " x " << c.size.height();
}

// The margin is 5 % of the span on each side (0..100 gives −5..105, −10..−2 gives −10.4..−1.6); a
// flat line gets 5 % of its value but never less than 0.5 (20 gives ±1, 3 gives ±0.5); an
// inverted, infinite or NaN input falls back to 0..1.
TEST(TrendGeometry, PaddedRangeGivesAMarginAndABandAroundAFlatLine) {
    const struct {
        double lo, hi, low, high;
    } cases[] = {
        {0, 100, -5, 105},
        {-10, -2, -10.4, -1.6},     // all negative
        {-50, 50, -55, 55},
        {20, 20, 19, 21},           // all equal: 5 % of the value
        {-100, -100, -105, -95},
        {0, 0, -0.5, 0.5},          // at least 0.5
        {3, 3, 2.5, 3.5},
        {kInf, -kInf, 0, 1},        // no data
        {5, 1, 0, 1},
        {std::nan(""), 1, 0, 1},
    };
    for (const auto& c : cases) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place, which cases like −10.4 need.
        const TrendRange r = PaddedRange(c.lo, c.hi);
        EXPECT_DOUBLE_EQ(r.first, c.low) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(r.second, c.high) << c.lo << ".." << c.hi;
    }
}

// A plot 700 x 380 at (80, 6); a font 16 pixels high makes DI lanes of 20.
class TrendPanelLayout : public ::testing::Test {
protected:
    const QRect plot{80, 6, 700, 380};
    // One range for each axis in the order Celsius, AiScaled, Volts, Discrete; the Discrete panels
    // below get 0..lane count instead of this entry.
    TrendAxisRanges data{TrendRange{10, 30}, TrendRange{-1, 1}, TrendRange{0, 10}, TrendRange{0, 1}};
    // Value-initialized, so the first test lays out its panels from the data ranges alone.
    TrendManualRanges manual{};
};

// DI lanes take 20 pixels each and the value panels split what remains less an 8-pixel gap before
// each following panel, rounded down: every channel leaves 380 − 120 − 3 × 8 = 236, or 78 a panel
// with 2 pixels unused, and two units give (380 − 8) / 2 = 186.
TEST_F(TrendPanelLayout, TheAxesInUseShareThePlotAndTheDiGetTheirLanes) {
    using A = ChannelAxis;
    const struct {
        const char* what;
        uint32_t mask;
        QRect plot;
        std::vector<TrendPanel> panels;
    } cases[] = {
        {"nothing shown", 0, plot, {}},
        {"one channel", Bit(kT1), plot, {{A::Celsius, {80, 6, 700, 380}, 10, 30}}},
        {"two of one unit", Bit(kT1) | Bit(kT1 + 3), plot, {{A::Celsius, {80, 6, 700, 380}, 10, 30}}},
        {"two units", Bit(kT1) | Bit(kAi1), plot,
         {{A::Celsius, {80, 6, 700, 186}, 10, 30}, {A::AiScaled, {80, 200, 700, 186}, -1, 1}}},
        {"a value panel and two DI lanes", Bit(kT1) | Bit(kDi1) | Bit(kDi1 + 1), plot,
         {{A::Celsius, {80, 6, 700, 332}, 10, 30}, {A::Discrete, {80, 346, 700, 40}, 0, 2}}},
        {"every channel", (1u << kStatusChannelCount) - 1, plot,
         {{A::Celsius, {80, 6, 700, 78}, 10, 30},
          {A::AiScaled, {80, 92, 700, 78}, -1, 1},
          {A::Volts, {80, 178, 700, 78}, 0, 10},
          {A::Discrete, {80, 264, 700, 120}, 0, 6}}},
        // The battery is drawn against the volts.
        {"the battery", Bit(kBatteryChannel), plot, {{A::Volts, {80, 6, 700, 380}, 0, 10}}},
        {"the DI alone, more lanes than room", kAllDi, QRect(80, 6, 700, 100), {{A::Discrete, {80, 6, 700, 100}, 0, 6}}},
        // Value panels never get less than 20 pixels, even past the plot.
        {"a plot too low", Bit(kT1) | Bit(kAi1) | Bit(kAo1), QRect(80, 6, 700, 50),
         {{A::Celsius, {80, 6, 700, 20}, 10, 30},
          {A::AiScaled, {80, 34, 700, 20}, -1, 1},
          {A::Volts, {80, 62, 700, 20}, 0, 10}}},
    };
    // The 16 passed here is the font height that sets the 20-pixel DI lanes.
    for (const auto& c : cases) EXPECT_EQ(TrendPanels(c.plot, 16, c.mask, manual, data), c.panels) << c.what;
}

// A manual AiScaled range replaces its data range, while the Discrete panel keeps 0..1 for its
// single shown DI lane whatever manual range is set; Celsius, with no manual range, keeps its
// data.
TEST_F(TrendPanelLayout, AManualRangeStandsForTheDataButNeverForTheDi) {
    manual[static_cast<size_t>(ChannelAxis::AiScaled)] = TrendRange{-20, -5};
    manual[static_cast<size_t>(ChannelAxis::Discrete)] = TrendRange{3, 4};
    const std::vector<TrendPanel> panels = TrendPanels(plot, 16, Bit(kT1) | Bit(kAi1) | Bit(kDi1), manual, data);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(std::pair(panels[0].low, panels[0].high), std::pair(10.0, 30.0));
    EXPECT_EQ(std::pair(panels[1].low, panels[1].high), std::pair(-20.0, -5.0));
    EXPECT_EQ(std::pair(panels[2].low, panels[2].high), std::pair(0.0, 1.0));
}

// y is bottom() minus the value's share of the range times the height: on the 101-pixel panel 50
// gives 100 − 0.5 × 101 = 49.5, and values past the range stop at top − 1 and bottom + 1, as 200
// and −50 show.
TEST(TrendGeometry, AValueLiesInItsPanelAndNeverFarOutsideIt) {
    const TrendPanel celsius{ChannelAxis::Celsius, {0, 0, 100, 101}, 0, 100};
    const TrendPanel negative{ChannelAxis::Volts, {0, 50, 100, 51}, -20, -10};
    const struct {
        const TrendPanel* panel;
        float value;
        double y;
    } cases[] = {
        {&celsius, 0, 100},   {&celsius, 100, -1},  {&celsius, 50, 49.5},
        {&celsius, 200, -1},  {&celsius, -50, 101},  // a pixel beyond the frame at most
        {&negative, -20, 100}, {&negative, -10, 49}, {&negative, -15, 74.5}, {&negative, 0, 49},
    };
    // The mask is passed even for analog channels because DI scales depend on which DI are shown.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ValueScaleOf(kT1, *c.panel, Bit(kT1)).y(c.value), c.y) << c.value;
}

// Lanes are counted among the shown DI from the bottom, so DI6 gets lane 2, not lane 5; in each
// 20-pixel lane the low level sits 3 pixels above its bottom (59 − 3 = 56), the high level 14
// above that, and LaneMiddleY halfway, 49.
TEST(TrendGeometry, EachShownDiHasALaneFromTheBottom) {
    // DI1, DI3 and DI6 shown: three lanes of 20 pixels.
    const uint32_t mask = Bit(kDi1) | Bit(kDi1 + 2) | Bit(kDi1 + 5);
    const TrendPanel panel{ChannelAxis::Discrete, {0, 0, 100, 60}, 0, 3};
    const struct {
        int channel;
        double y0, y1;
        int middle;
    } cases[] = {{kDi1, 56, 42, 49}, {kDi1 + 2, 36, 22, 29}, {kDi1 + 5, 16, 2, 9}};
    // The cases are listed in shown order, so the loop index is also the lane index.
    for (int lane = 0; lane < 3; ++lane) {
        const auto& c = cases[lane];
        const TrendValueScale scale = ValueScaleOf(c.channel, panel, mask);
        EXPECT_DOUBLE_EQ(scale.y(0), c.y0) << "DI" << c.channel - kDi1 + 1;
        EXPECT_DOUBLE_EQ(scale.y(1), c.y1) << "DI" << c.channel - kDi1 + 1;
        EXPECT_EQ(LaneMiddleY(panel, lane), c.middle) << "lane " << lane;
    }
}

// The counts in this table fit height divided by twice the font height, kept between 1 and 4: 100
// / 32 gives 3, 400 gives 4, 63 gives 1.
TEST(TrendGeometry, TheValueGridHasALineEveryTwoTextLines) {
    const struct {
        int height, fontHeight, lines;
    } cases[] = {{100, 16, 3}, {20, 16, 1}, {400, 16, 4}, {64, 16, 2}, {63, 16, 1}, {1, 20, 1}};
    for (const auto& c : cases) EXPECT_EQ(GridLines(QRect(0, 0, 50, c.height), c.fontHeight), c.lines) << c.height;
    // Lines 0..3 over 100 pixels from -30 to 0.
    const QRect r(0, 0, 50, 100);
    const int ys[] = {99, 66, 32, -1};
    const double values[] = {-30, -20, -10, 0};
    // GridY steps up from bottom() by height / count and rounds: 99 − 100/3 = 65.7 gives 66 and 99
    // − 200/3 = 32.3 gives 32, with GridValue stepping evenly from −30 to 0.
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(GridY(r, -30, 0, i, 3), ys[i]) << i;
        EXPECT_DOUBLE_EQ(GridValue(-30, 0, i, 3), values[i]) << i;
    }
}

// The decimals follow the range, not the value: a range of 500 rounds 1234.4 to 1234, 10 keeps one
// decimal, 5 two, and 0.05 or a zero range four.
TEST(TrendGeometry, ScaleValuesHaveTheDecimalsTheirRangeNeedsAndAPointInEachLocale) {
    const struct {
        double value, range;
        const char* text;
    } cases[] = {
        {12.5, 5, "12.50"},   {1234.4, 500, "1234"},   {0.1, 0.05, "0.1000"}, {-3.3, 10, "-3.3"},
        {5, 0, "5.0000"},     {-0.25, 1, "-0.25"},     {100, 1000, "100"},    {21.5, 20, "21.5"},
    };
    // Each locale is tried so that a comma decimal separator would show up as a mismatch.
    test::InEachLocale([&] {
        for (const auto& c : cases)
            EXPECT_EQ(ValueLabel(c.value, c.range), QString::fromLatin1(c.text)) << c.value << " over " << c.range;
    });
}

// A 100-pixel panel gets four lines, and each label's baseline lies six pixels below its line (66
// + 6 = 72, 32 + 6 = 38), except that 0.0 is pulled up to bottom() 99 and 30.0 down to top + 12 +
// 16 = 28 beneath the title.
TEST(TrendGeometry, ScaleLabelsSitOnTheirLinesBelowTheTitleAndInsideThePanel) {
    const TrendPanel panel{ChannelAxis::Celsius, {100, 0, 500, 100}, 0, 30};
    const struct {
        const char* text;
        int baseline;
    } expected[] = {{"0.0", 99}, {"10.0", 72}, {"20.0", 38}, {"30.0", 28}};
    test::InEachLocale([&] {
        const std::vector<ScaleLabel> labels = ScaleLabels(panel, kFont);
        ASSERT_EQ(labels.size(), std::size(expected));
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].text, QString::fromLatin1(expected[i].text)) << i;
            EXPECT_EQ(labels[i].baseline, expected[i].baseline) << i;
        }
    });
}

// A panel shorter than the title line and one label: the labels stay inside
// it, on its bottom, however short it is.
TEST(TrendGeometry, ScaleLabelsOfAPanelShorterThanATextLineSitOnItsBottom) {
    // 27 pixels is one short of the 28 the title and a label take, so both labels of the single
    // grid interval drop to the bottom; 20 and 1 pixels behave the same.
    for (const int height : {27, 20, 1}) {
        const TrendPanel panel{ChannelAxis::Celsius, {100, 40, 500, height}, 0, 30};
        const std::vector<ScaleLabel> labels = ScaleLabels(panel, kFont);
        ASSERT_EQ(labels.size(), 2u) << height;
        for (const ScaleLabel& label : labels) EXPECT_EQ(label.baseline, panel.rect.bottom()) << height;
        EXPECT_EQ(labels.back().text, QStringLiteral("30.0")) << height;
    }
    // Just tall enough for the title line and a label: the top one sits under the title.
    const TrendPanel fits{ChannelAxis::Celsius, {100, 40, 500, 40}, 0, 30};
    // At 40 pixels the top label sits at the 28-pixel floor below the title, 68.
    EXPECT_EQ(ScaleLabels(fits, kFont).back().baseline, 40 + 12 + 16);
}

// 600 pixels over 60 s make 100 ms a pixel; x maps to time linearly and carries on outside the
// rectangle, so x 0 is 10 s before the start and 800 is 10 s past the end.
TEST(TrendGeometry, TimeAndXMapBothWays) {
    const TrendTimeAxis axis{QRect(100, 0, 600, 300), kStart, 60'000};
    const struct {
        double x;
        int64_t time;
    } cases[] = {{100, kStart}, {700, kStart + 60'000}, {400, kStart + 30'000}, {0, kStart - 10'000},
                 {100.5, kStart + 50}, {800, kStart + 70'000}};
    for (const auto& c : cases) {
        EXPECT_EQ(axis.timeAt(c.x), c.time) << c.x;
        EXPECT_DOUBLE_EQ(axis.xAt(c.time), c.x) << c.x;
    }
    EXPECT_EQ(axis.timeOfPixels(1), 100);
    EXPECT_EQ(axis.timeOfPixels(-3), -300);
    // A day over 1920 columns: 45 s a pixel.
    EXPECT_EQ((TrendTimeAxis{QRect(0, 0, 1920, 10), 0, kTrendMaxSpanMs}.timeOfPixels(1)), 45'000);
}

TEST(TrendGeometry, TheWheelZoomsAboutThePointerWithinTheSpansAllowed) {
    const struct {
        int64_t span;
        int delta;
        int64_t zoomed;
    } spans[] = {{60'000, 120, 48'000},   {60'000, -120, 75'000},        {60'000, 0, 60'000},
                 {12'000, 120, 10'000},   {kTrendMinSpanMs, 120, kTrendMinSpanMs},
                 {kTrendMaxSpanMs, -120, kTrendMaxSpanMs}, {80'000'000, -1, kTrendMaxSpanMs}};
    for (const auto& c : spans) EXPECT_EQ(ZoomedSpan(c.span, c.delta), c.zoomed) << c.span << " by " << c.delta;
    // The time under the pointer stays where it is: 60 s before the edge
    // over 100 s, 48 s before it over 80 s.
    EXPECT_EQ(ZoomedEnd(kStart, kStart - 60'000, 100'000, 80'000), kStart - 12'000);
    EXPECT_EQ(ZoomedEnd(kStart, kStart - 60'000, 80'000, 100'000), kStart + 15'000);
    EXPECT_EQ(ZoomedEnd(kStart, kStart, 60'000, 48'000), kStart);
}

// Roughly width / labelWidth labels fit, and the step is the next one on the ladder at or above
// span divided by that: 700 / 84 ≈ 8.3 labels over 60 s asks for 7.2 s and gets 10 s, and
// 200-pixel labels ask for about 17 s and get 30 s.
TEST(TrendGeometry, TheTimeStepIsTheShortestWhoseLabelsDoNotTouch) {
    const struct {
        int64_t span;
        int width, labelWidth;
        int64_t step;
    } cases[] = {
        {60'000, 700, 84, 10'000},       {kTrendMinSpanMs, 2000, 84, 1'000},
        {kTrendMaxSpanMs, 1920, 84, 7'200'000}, {kTrendMaxSpanMs, 100, 84, 43'200'000},  // the longest at most
        {600'000, 700, 84, 120'000},     {3'600'000, 700, 84, 600'000},
        {60'000, 700, 200, 30'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TickStep(c.span, c.width, c.labelWidth), c.step) << c.span << " in " << c.width;
}

// The columns of a view of 60 s in 600 columns (100 ms each) whose right
// edge is `end`; the ticks need only their grid.
TrendColumns ColumnsEndingAt(const StatusRing& ring, int64_t end, int64_t span = 60'000, size_t n = 600) {
    TrendColumns columns;
    columns.update(ring, span, n, end, Bit(kT1));
    return columns;
}

// A tick's column is its offset from the view start in 100 ms columns; ticks land on whole steps
// of local time, and those on the view's first and last boundaries are not listed.
TEST(TrendGeometry, TicksFallOnLocalTimeInTheColumnsHoldingThem) {
    const StatusRing empty(100);
    const struct {
        const char* what;
        int64_t end, step, offset;
        std::vector<TrendTick> ticks;
    } cases[] = {
        {"on whole ten seconds", kStart, 10'000, 0,
         {{100, kStart - 50'000}, {200, kStart - 40'000}, {300, kStart - 30'000}, {400, kStart - 20'000},
          {500, kStart - 10'000}}},
        {"local time 5 s off UTC", kStart, 10'000, 5'000,
         {{50, kStart - 55'000}, {150, kStart - 45'000}, {250, kStart - 35'000}, {350, kStart - 25'000},
          {450, kStart - 15'000}, {550, kStart - 5'000}}},
        {"three hours ahead", kStart, 30'000, 3 * 3600'000, {{300, kStart - 30'000}}},
        {"the view between two columns", kStart + 250, 30'000, 0, {{297, kStart - 30'000}, {597, kStart}}},
        {"a step longer than the view", kStart, 3'600'000, 0, {}},
    };
    // Prefilled to show that FindTicks replaces the vector's contents rather than appending.
    std::vector<TrendTick> ticks{{1, 2}};  // whatever was there goes
    for (const auto& c : cases) {
        // With end kStart + 250 the view ends on the next 100 ms boundary, kStart + 300, so kStart
        // − 30 s falls in column 297.
        FindTicks(ColumnsEndingAt(empty, c.end), 600, c.step, c.offset, ticks);
        EXPECT_EQ(ticks, c.ticks) << c.what;
    }
}

// The offset in milliseconds is the one Qt reports at the start of each quarter hour, so times at
// 899 999 and 900 000 ms past kStart fall in different quarters.
TEST(TrendGeometry, TheLocalOffsetIsTheTimeZonesAtTheQuarterHour) {
    LocalOffset offset;
    for (const int64_t t : {kStart, kStart + 899'999, kStart + 900'000, int64_t{0}, int64_t{-1}, int64_t{-900'001}}) {
        // Floor division through double keeps negative times in the quarter before them: −1
        // belongs to the quarter starting at −900 000.
        const int64_t quarter = static_cast<int64_t>(std::floor(static_cast<double>(t) / 900'000.0)) * 900'000;
        EXPECT_EQ(offset.at(t), QDateTime::fromMSecsSinceEpoch(quarter).offsetFromUtc() * int64_t{1000}) << t;
    }
}

// Spans up to 12 h show minutes, or seconds with a step under a minute; one millisecond beyond 12
// h switches to day and minutes even for a 1 s step.
TEST(TrendGeometry, TimeLabelsReadAsTheStepAndSpanNeed) {
    const struct {
        int64_t step, span;
        TimeLabelFormat format;
        const char* text;
    } cases[] = {
        {10'000, 60'000, TimeLabelFormat::Seconds, "02:14:10"},
        {60'000, 600'000, TimeLabelFormat::Minutes, "02:14"},
        {3'600'000, 12 * 3600'000LL, TimeLabelFormat::Minutes, "02:14"},
        {7'200'000, 12 * 3600'000LL + 1, TimeLabelFormat::DayAndMinutes, "17.12 02:14"},
        {1'000, kTrendMaxSpanMs, TimeLabelFormat::DayAndMinutes, "17.12 02:14"},
    };
    // Built in local time, so the expected texts read 02:14 whatever the time zone.
    const int64_t at = QDateTime(QDate(2026, 12, 17), QTime(2, 14, 10)).toMSecsSinceEpoch();
    test::InEachLocale([&] {
        for (const auto& c : cases) {
            EXPECT_EQ(TimeLabelFormatFor(c.step, c.span), c.format) << c.step << " over " << c.span;
            EXPECT_EQ(TimeLabelText(at, c.format), QString::fromLatin1(c.text)) << c.step << " over " << c.span;
        }
    });
}

TEST(TrendGeometry, TickLabelsKeptFromTheLastFrameAreRemadeForANewFormatOrOffset) {
    const int64_t t = QDateTime(QDate(2026, 12, 17), QTime(2, 14, 0)).toMSecsSinceEpoch();
    TickLabels labels;
    // Joins the kept labels with spaces so one comparison checks every text in order.
    auto texts = [&] {
        QStringList out;
        for (size_t i = 0; i < labels.size(); ++i) out << labels.text(i);
        return out.join(QLatin1Char(' '));
    };
    labels.update({{0, t}, {100, t + 60'000}}, TimeLabelFormat::Minutes, 0);
    EXPECT_EQ(texts(), QStringLiteral("02:14 02:15"));
    // Moved by a step: one kept, one new, one gone.
    labels.update({{0, t + 60'000}, {100, t + 120'000}}, TimeLabelFormat::Minutes, 0);
    EXPECT_EQ(texts(), QStringLiteral("02:15 02:16"));
    labels.update({{0, t + 60'000}, {100, t + 120'000}}, TimeLabelFormat::Seconds, 0);
    EXPECT_EQ(texts(), QStringLiteral("02:15:00 02:16:00"));
    labels.update({{0, t + 60'000}}, TimeLabelFormat::DayAndMinutes, 0);
    EXPECT_EQ(texts(), QStringLiteral("17.12 02:15"));
    // No ticks leave no labels.
    labels.update({}, TimeLabelFormat::DayAndMinutes, 0);
    EXPECT_EQ(labels.size(), 0u);
}

// Only each column's count matters: 2 of 4 filled columns is exactly half and not dense, 3 of 4
// is, and an empty list never is.
TEST(TrendGeometry, AChannelIsDenseWhenMoreThanHalfItsColumnsHoldValues) {
    auto columns = [](std::initializer_list<uint32_t> counts) {
        std::vector<SpanBucket> out;
        // The fifth member is the count; the values stay zero.
        for (const uint32_t n : counts) out.push_back(SpanBucket{0, 0, 0, 0, n});
        return out;
    };
    EXPECT_FALSE(DenseColumns({}));
    EXPECT_TRUE(DenseColumns(columns({1})));
    EXPECT_FALSE(DenseColumns(columns({0})));
    EXPECT_FALSE(DenseColumns(columns({3, 0, 5, 0})));
    EXPECT_TRUE(DenseColumns(columns({3, 0, 5, 1})));
    EXPECT_FALSE(DenseColumns(columns({0, 0, 0, 9, 9})));
}

// A ring of samples every 500 ms from kStart: T1 and AI1 as given (NaN a
// fault), the battery at 3 V, DI1 toggling.
struct RingFixture {
    StatusRing ring{1000};
    int64_t next = kStart;

    void push(float t1, float ai1) {
        StatusSample s;
        s.timeMs = next;
        s.analog[kT1] = t1;
        s.analog[kAi1] = ai1;
        s.analog[kBatteryChannel] = 3.0f;
        // Bit 0 of the DI alternates each sample and starts at 0, because kStart / 500 is even.
        s.di = static_cast<uint8_t>((next / 500) % 2);
        ring.push(s);
        next += 500;
    }
};

// T1 sees 20, 22, 30, 25 and 10 around its fault, giving 10..30 padded by 1; AI1 sees −20..−30,
// padded by 0.5; the battery bit is not in the mask, so Volts has no data.
TEST(TrendGeometry, RangesComeFromTheShownChannelsOfTheirAxisAndSkipFaultsAndGaps) {
    RingFixture f;
    for (const float v : {20.0f, 22.0f, kNaN, 30.0f}) f.push(v, -v);
    // Marks the link as lost before the minute of silence so the ring records the gap.
    f.ring.markLinkLost();
    f.next += 60'000;  // a minute without the module
    for (const float v : {25.0f, 10.0f}) f.push(v, kNaN);
    const int64_t end = f.next;
    const uint32_t mask = Bit(kT1) | Bit(kAi1) | Bit(kDi1);
    TrendColumns columns;
    columns.update(f.ring, 120'000, 240, end, mask);
    const TrendAxisRanges ranges = ColumnRanges(columns, mask);
    const struct {
        ChannelAxis axis;
        double low, high;
    } cases[] = {
        {ChannelAxis::Celsius, 9, 31},      // 10..30 and 5 %
        {ChannelAxis::AiScaled, -30.5, -19.5},
        {ChannelAxis::Volts, 0, 1},         // the battery is not shown
    };
    for (const auto& c : cases) {
        // RingRange reads the raw samples over the same two minutes and must agree with the ranges
        // built from the columns.
        const TrendRange fromRing = RingRange(f.ring, c.axis, mask, end - 120'000, end);
        EXPECT_DOUBLE_EQ(ranges[static_cast<size_t>(c.axis)].first, c.low) << static_cast<int>(c.axis);
        EXPECT_DOUBLE_EQ(ranges[static_cast<size_t>(c.axis)].second, c.high) << static_cast<int>(c.axis);
        EXPECT_DOUBLE_EQ(fromRing.first, c.low) << static_cast<int>(c.axis);
        EXPECT_DOUBLE_EQ(fromRing.second, c.high) << static_cast<int>(c.axis);
    }
    EXPECT_EQ(RingRange(f.ring, ChannelAxis::Discrete, mask, end - 120'000, end), TrendRange(0.0, 1.0));
    // Only the samples after the gap in view.
    const TrendRange after = RingRange(f.ring, ChannelAxis::Celsius, mask, end - 2'000, end);
    EXPECT_DOUBLE_EQ(after.first, 9.25);
    EXPECT_DOUBLE_EQ(after.second, 25.75);
    // The gap's columns hold nothing: T1 is not dense over these two minutes.
    EXPECT_FALSE(DenseColumns(columns.columns(kT1)));
}

TEST(TrendGeometry, AnEmptyRingOrOneSampleStillGivesRangesToDraw) {
    RingFixture f;
    TrendColumns columns;
    const uint32_t mask = Bit(kT1) | Bit(kAi1);
    // An empty ring gives no value on any axis, and each falls back to 0..1.
    columns.update(f.ring, 60'000, 600, kStart, mask);
    const TrendAxisRanges empty = ColumnRanges(columns, mask);
    for (const TrendRange& r : empty) EXPECT_EQ(r, TrendRange(0.0, 1.0));
    EXPECT_EQ(RingRange(f.ring, ChannelAxis::Celsius, mask, kStart - 60'000, kStart), TrendRange(0.0, 1.0));

    f.push(-40.0f, 0.0f);
    columns.update(f.ring, 60'000, 600, f.next, mask);
    const TrendAxisRanges one = ColumnRanges(columns, mask);
    // One sample of −40 makes a flat line padded by 5 % of 40, and AI1 at 0 gets the 0.5 minimum.
    EXPECT_EQ(one[static_cast<size_t>(ChannelAxis::Celsius)], TrendRange(-42.0, -38.0));
    EXPECT_EQ(one[static_cast<size_t>(ChannelAxis::AiScaled)], TrendRange(-0.5, 0.5));
    EXPECT_FALSE(DenseColumns(columns.columns(kT1)));  // one sample in 600 columns: a dot
}

}  // namespace
}  // namespace rkv
