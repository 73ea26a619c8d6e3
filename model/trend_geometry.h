// Where the trend chart puts things, without a widget: the plot rectangle,
// the panels of the axes in use and their value ranges, where a value lies in
// its panel, the time axis's grid lines and labels, and the mapping between
// time, pixel column and x. The chart widget measures its font and its size,
// asks here, and paints what it is told; the tests give sizes and values.
//
// Sizes are logical pixels. Channel masks have bit c set for channel c.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "model/status_channels.h"
#include "model/status_ring.h"
#include "model/trend_columns.h"

namespace rkv {

inline constexpr int64_t kTrendMinSpanMs = 10'000;
inline constexpr int64_t kTrendMaxSpanMs = 24 * 3600'000LL;
// Pixels between two panels.
inline constexpr int kTrendPanelGap = 8;

// What the chart takes from its font, measured by the widget.
struct TrendFontSizes {
    int height = 0;
    int ascent = 0;
    int valueLabelWidth = 0;  // the advance of "-0000.00": the room for the scales
    int timeLabelWidth = 0;   // the advance of "00.00 00:00:00": the widest time label
};

using TrendRange = std::pair<double, double>;
// One range per axis, indexed by ChannelAxis.
using TrendAxisRanges = std::array<TrendRange, 4>;
using TrendManualRanges = std::array<std::optional<TrendRange>, 4>;

// The plot inside a chart of `size`: the value labels on the left, the time
// labels below. Never empty.
QRect TrendPlotRect(QSize size, const TrendFontSizes& font);

// A data range [lo, hi] with a margin of 5 %; a flat line gets a band of 5 %
// of its value (at least 0.5) either side; no data (lo > hi, NaN) is [0, 1].
TrendRange PaddedRange(double lo, double hi);

// Each axis's padded range over the channels of `mask` in the kept columns.
TrendAxisRanges ColumnRanges(const TrendColumns& columns, uint32_t mask);

// The padded range of the channels of `mask` drawn against `axis` over
// [t0, t1] in the ring; the DI's is always [0, 1].
TrendRange RingRange(const StatusRing& ring, ChannelAxis axis, uint32_t mask, int64_t t0, int64_t t1);

// A panel: the channels of one axis, with their range; the DI's range is
// [0, lanes], one lane a shown DI.
struct TrendPanel {
    ChannelAxis axis;
    QRect rect;
    double low, high;
    bool operator==(const TrendPanel&) const = default;
};

// The panels of the axes the channels of `mask` use, top to bottom in the
// axes' order, kTrendPanelGap apart: the DI lanes get what their lanes need
// (at most the plot when alone), the value panels share the rest (at least
// 20 pixels each). A manual range stands for the data's.
std::vector<TrendPanel> TrendPanels(const QRect& plot, int fontHeight, uint32_t mask,
                                    const TrendManualRanges& manual, const TrendAxisRanges& data);

// Where `channel`'s values lie in `panel`: y(v), kept within a pixel of the
// panel. A DI's 0 and 1 lie 3 pixels inside its lane (the lanes of the
// shown DI counted from the bottom).
struct TrendValueScale {
    double base = 0, scale = 0, low = 0, top = 0, bottom = 0;
    double y(float v) const { return std::clamp(base - (v - low) * scale, top, bottom); }
};
TrendValueScale ValueScaleOf(int channel, const TrendPanel& panel, uint32_t mask);

// The horizontal grid of a value panel: lines + 1 values from low to high,
// line i at GridY; a line every two text lines, one to four.
int GridLines(const QRect& panel, int fontHeight);
double GridValue(double low, double high, int i, int lines);
int GridY(const QRect& panel, double low, double high, int i, int lines);

// A value of the scale with the decimals its range needs (two for a range
// of 1 to 10, none from 100 on, at most four); always the decimal point.
QString ValueLabel(double value, double range);

// A label of the value scale: its text and the y of its baseline.
struct ScaleLabel {
    QString text;
    int baseline;
};
// The labels of a value panel's grid, bottom first: the lowest on the
// panel's bottom, the others centred on their line but never above the
// title line (the axis's name) nor below the panel; in a panel too short for
// both, on the panel's bottom.
std::vector<ScaleLabel> ScaleLabels(const TrendPanel& panel, const TrendFontSizes& font);
// The y of the middle of a DI lane (0: the bottom one).
int LaneMiddleY(const TrendPanel& panel, int lane);

// The time axis of the plot: x and time, and time per pixel.
struct TrendTimeAxis {
    QRect plot;
    int64_t start = 0;
    int64_t span = 1;

    int64_t timeAt(double x) const;
    double xAt(int64_t timeMs) const;
    // The time `pixels` columns stand for, truncated.
    int64_t timeOfPixels(int pixels) const { return static_cast<int64_t>(pixels) * span / std::max(1, plot.width()); }
};

// The wheel's zoom: the span a notch gives (in: 0.8 times, out: 1.25 times,
// within the spans allowed), and the right edge that keeps the time under
// the pointer (`anchor`) where it is.
int64_t ZoomedSpan(int64_t span, int wheelDelta);
int64_t ZoomedEnd(int64_t end, int64_t anchor, int64_t span, int64_t newSpan);

// The grid's step in time: the shortest of 1 s ... 12 h whose lines lie a
// label's width (plus 16 pixels) apart in a plot `width` pixels wide.
int64_t TickStep(int64_t span, int width, int labelWidth);

// A vertical grid line: the time and the plot column it falls in.
struct TrendTick {
    int column;
    int64_t timeMs;
    bool operator==(const TrendTick&) const = default;
};
// The grid lines `step` apart on local time (offsetMs: local time's offset
// from UTC) in the `width` columns of the view, each in the column holding
// its time, so that they move with the columns.
void FindTicks(const TrendColumns& columns, int width, int64_t step, int64_t offsetMs, std::vector<TrendTick>& out);

// Local time's offset from UTC at a time, looked up once a quarter of an
// hour (every change of offset in use falls on one): each look-up reads the
// time zone.
class LocalOffset {
public:
    int64_t at(int64_t timeMs);

private:
    int64_t quarter_ = std::numeric_limits<int64_t>::min();
    int64_t offset_ = 0;
};

// How the time labels read: "HH:mm", "HH:mm:ss" with a step under a minute,
// "dd.MM HH:mm" for a span over 12 h.
enum class TimeLabelFormat { Minutes, Seconds, DayAndMinutes };
TimeLabelFormat TimeLabelFormatFor(int64_t step, int64_t span);
QString TimeLabelText(int64_t timeMs, TimeLabelFormat format);

// The time labels of the grid lines, one a tick. Those of the last update's
// ticks at the same times, format and offset are kept: most lines stay from
// frame to frame, and each local time costs a look at the time zone.
class TickLabels {
public:
    void update(const std::vector<TrendTick>& ticks, TimeLabelFormat format, int64_t offsetMs);
    const QString& text(size_t tick) const { return labels_[tick].second; }
    size_t size() const { return labels_.size(); }

private:
    std::vector<std::pair<int64_t, QString>> labels_, labelsNow_;
    std::optional<TimeLabelFormat> format_;
    int64_t offset_ = 0;
};

// A channel with more filled columns than empty ones: drawn as a stroke per
// column rather than a line through its samples.
bool DenseColumns(const std::vector<SpanBucket>& columns);

}  // namespace rkv
