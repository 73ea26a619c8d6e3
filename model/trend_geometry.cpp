/*
 * Computes the trend chart's layout and mappings. It finds the plot rectangle, the value range of
 * each axis (from columns or from the ring) and the panels stacked in that rectangle, with
 * discrete channels sharing one panel in lanes. It also gives each channel's value-to-pixel scale,
 * grid lines with their labels, the time-to-x mapping, wheel zoom and tick placement on the column
 * grid. LocalOffset and TickLabels cache the UTC offset and label texts between frames.
 */
#include "model/trend_geometry.h"

#include <QDateTime>
#include <cmath>

namespace rkv {

namespace {

// Steps of the time axis, milliseconds.
constexpr int64_t kTimeSteps[] = {1000,    2000,    5000,     10000,    15000,    30000,     60000,
                                  120000,  300000,  600000,   900000,   1800000,  3600000,   7200000,
                                  10800000, 21600000, 43200000};

constexpr int64_t kQuarterMs = 900'000;

bool InMask(uint32_t mask, int channel) { return (mask & (1u << channel)) != 0; }

ChannelAxis AxisOf(int channel) { return StatusChannels()[static_cast<size_t>(channel)].axis; }

}  // namespace

QRect TrendPlotRect(QSize size, const TrendFontSizes& font) {
    // Leaves the value-label width plus 12 px on the left, 6 px on top, and the time-label line
    // plus 10 px at the bottom. Both sizes are at least 1, so later divisions by plot width or
    // height never see zero.
    const int left = font.valueLabelWidth + 12;
    return QRect(left, 6, std::max(1, size.width() - left - 10), std::max(1, size.height() - 6 - font.height - 10));
}

TrendRange PaddedRange(double lo, double hi) {
    // Catches NaN and the inverted infinities that ColumnRanges and RingRange leave when no
    // samples were found.
    if (!(lo <= hi)) return {0.0, 1.0};
    // A flat range is padded by 5% of its magnitude, at least 0.5: 20..20 becomes 19..21, and
    // 0..10 becomes -0.5..10.5.
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 0.5);
    return {lo - pad, hi + pad};
}

TrendAxisRanges ColumnRanges(const TrendColumns& columns, uint32_t mask) {
    double lo[4], hi[4];
    std::fill(std::begin(lo), std::end(lo), std::numeric_limits<double>::infinity());
    std::fill(std::begin(hi), std::end(hi), -std::numeric_limits<double>::infinity());
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!InMask(mask, c)) continue;
        const auto a = static_cast<size_t>(AxisOf(c));
        for (const SpanBucket& b : columns.columns(c)) {
            // Empty columns are skipped, so they do not pull the range.
            if (b.count == 0) continue;
            lo[a] = std::min(lo[a], static_cast<double>(b.min));
            hi[a] = std::max(hi[a], static_cast<double>(b.max));
        }
    }
    TrendAxisRanges ranges;
    for (size_t a = 0; a < 4; ++a) ranges[a] = PaddedRange(lo[a], hi[a]);
    return ranges;
}

TrendRange RingRange(const StatusRing& ring, ChannelAxis axis, uint32_t mask, int64_t t0, int64_t t1) {
    if (axis == ChannelAxis::Discrete) return {0.0, 1.0};
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::vector<SpanBucket> one(1);
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!InMask(mask, c) || AxisOf(c) != axis) continue;
        // A single bucket over t0..t1 gives the minimum and maximum for the whole interval.
        ring.query(c, t0, t1, one);
        if (one[0].count == 0) continue;
        lo = std::min(lo, static_cast<double>(one[0].min));
        hi = std::max(hi, static_cast<double>(one[0].max));
    }
    return PaddedRange(lo, hi);
}

std::vector<TrendPanel> TrendPanels(const QRect& plot, int fontHeight, uint32_t mask,
                                    const TrendManualRanges& manual, const TrendAxisRanges& data) {
    int lanes = 0;
    bool used[4] = {};
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!InMask(mask, c)) continue;
        const ChannelAxis axis = AxisOf(c);
        used[static_cast<int>(axis)] = true;
        if (axis == ChannelAxis::Discrete) ++lanes;
    }
    // Example: with font height 12 a lane is 16 px. With two analog panels and 2 lanes on a plot
    // 300 px high, the DI panel gets 32 px and the analog panels share the rest after two gaps,
    // each at least 20 px.
    const int laneHeight = std::max(16, fontHeight + 4);
    int analogPanels = 0;
    for (int a = 0; a < 3; ++a) analogPanels += used[a] ? 1 : 0;
    int diHeight = lanes * laneHeight;
    // The lane height is capped at the plot height only when the DI panel stands alone. Minimum
    // panel heights can push panels past the plot's bottom.
    if (analogPanels == 0) diHeight = std::min(diHeight, plot.height());
    const int panelCount = analogPanels + (lanes > 0 ? 1 : 0);
    const int free = plot.height() - (lanes > 0 ? diHeight : 0) - kTrendPanelGap * std::max(0, panelCount - 1);
    const int each = analogPanels > 0 ? std::max(20, free / analogPanels) : 0;
    std::vector<TrendPanel> out;
    int y = plot.top();
    // Panels are stacked from the top in order of axis index, each followed by a gap.
    for (int a = 0; a < 4; ++a) {
        if (!used[a]) continue;
        const auto axis = static_cast<ChannelAxis>(a);
        const bool discrete = axis == ChannelAxis::Discrete;
        const int h = discrete ? diHeight : each;
        const auto& fixed = manual[static_cast<size_t>(a)];
        // A discrete panel spans one unit per lane. An analog panel uses its manual range when one
        // is set, else the range from the data.
        const TrendRange range = discrete ? TrendRange{0.0, double(lanes)}
                                 : fixed  ? *fixed
                                          : data[static_cast<size_t>(a)];
        out.push_back({axis, QRect(plot.left(), y, plot.width(), h), range.first, range.second});
        y += h + kTrendPanelGap;
    }
    return out;
}

TrendValueScale ValueScaleOf(int channel, const TrendPanel& panel, uint32_t mask) {
    const QRect& r = panel.rect;
    TrendValueScale v;
    v.base = r.bottom();
    v.top = r.top() - 1.0;
    v.bottom = r.bottom() + 1.0;
    if (panel.axis == ChannelAxis::Discrete) {
        int lane = 0;
        // The lane is the count of shown DI channels before this one, so hidden channels leave no
        // empty lane.
        for (int c = kFirstDiChannel; c < channel; ++c) lane += InMask(mask, c) ? 1 : 0;
        const double laneHeight = r.height() / std::max(1.0, panel.high);
        v.base = r.bottom() - lane * laneHeight - 3;
        // Leaves 3 px above and below the trace within each lane.
        v.scale = laneHeight - 6;
        v.low = 0.0;
    } else {
        v.scale = r.height() / (panel.high - panel.low);
        v.low = panel.low;
    }
    return v;
}

int GridLines(const QRect& panel, int fontHeight) {
    // One grid interval per two font heights, clamped to between 1 and 4.
    return std::max(1, std::min(4, panel.height() / (fontHeight * 2)));
}

double GridValue(double low, double high, int i, int lines) { return low + (high - low) * i / lines; }

int GridY(const QRect& panel, double low, double high, int i, int lines) {
    const double range = high - low;
    const double v = low + range * i / lines;
    // Interval i of `lines` is placed at i/lines of the panel height above the bottom, rounded to
    // the nearest pixel.
    return panel.bottom() - static_cast<int>(std::lround((v - low) / range * panel.height()));
}

QString ValueLabel(double value, double range) {
    // Shows more decimals for narrower ranges: a range of 100 gives 2 - 2 = 0 decimals, and 0.5
    // gives 2 - (-1) = 3, clamped to 0..4.
    const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(std::max(range, 1e-9)))), 0, 4);
    return QString::number(value, 'f', decimals);  // always with a point, whatever the locale
}

std::vector<ScaleLabel> ScaleLabels(const TrendPanel& panel, const TrendFontSizes& font) {
    const QRect& r = panel.rect;
    const double range = panel.high - panel.low;
    const int lines = GridLines(r, font.height);
    std::vector<ScaleLabel> out;
    out.reserve(static_cast<size_t>(lines) + 1);
    for (int i = 0; i <= lines; ++i) {
        const int y = GridY(r, panel.low, panel.high, i, lines);
        // Below the title line, but inside the panel first: a panel shorter
        // than the title line and a label puts every label on its bottom.
        const int belowTitle = std::max(y + font.ascent / 2, r.top() + font.ascent + font.height);
        const int baseline = std::min(belowTitle, r.bottom());
        // The lowest label is always set on the panel's bottom.
        out.push_back({ValueLabel(GridValue(panel.low, panel.high, i, lines), range), i == 0 ? r.bottom() : baseline});
    }
    return out;
}

int LaneMiddleY(const TrendPanel& panel, int lane) {
    const QRect& r = panel.rect;
    return r.bottom() - static_cast<int>((lane + 0.5) * r.height() / std::max(1.0, panel.high));
}

int64_t TrendTimeAxis::timeAt(double x) const {
    const double fraction = (x - plot.left()) / plot.width();
    // The inverse of xAt up to rounding; span must not be zero.
    return start + static_cast<int64_t>(std::llround(fraction * static_cast<double>(span)));
}

double TrendTimeAxis::xAt(int64_t timeMs) const {
    return plot.left() + static_cast<double>(timeMs - start) * plot.width() / static_cast<double>(span);
}

int64_t ZoomedSpan(int64_t span, int wheelDelta) {
    if (wheelDelta == 0) return span;
    // Each wheel step in shrinks the span to 0.8 and each step out grows it by 1.25, within the
    // allowed limits.
    const double factor = wheelDelta > 0 ? 0.8 : 1.25;
    return std::clamp(static_cast<int64_t>(std::llround(static_cast<double>(span) * factor)), kTrendMinSpanMs,
                      kTrendMaxSpanMs);
}

int64_t ZoomedEnd(int64_t end, int64_t anchor, int64_t span, int64_t newSpan) {
    // Scales the distance from the anchor to the end, so the anchor's time stays under the
    // pointer: 10000 ms past the anchor, with the span going from 60000 to 48000, becomes 8000.
    return anchor + static_cast<int64_t>(std::llround(static_cast<double>(end - anchor) *
                                                      static_cast<double>(newSpan) / static_cast<double>(span)));
}

int64_t TickStep(int64_t span, int width, int labelWidth) {
    for (const int64_t s : kTimeSteps)
        if (static_cast<double>(s) * width / static_cast<double>(span) >= labelWidth + 16) return s;
    return kTimeSteps[std::size(kTimeSteps) - 1];
}

void FindTicks(const TrendColumns& columns, int width, int64_t step, int64_t offsetMs, std::vector<TrendTick>& out) {
    out.clear();
    const int64_t j0 = columns.firstColumn();
    const int64_t t0 = columns.boundary(j0), t1 = columns.boundary(j0 + width);
    // Starts from the first multiple of step in local time after t0, so ticks land on round local
    // times.
    for (int64_t t = ((t0 + offsetMs) / step + 1) * step - offsetMs; t < t1; t += step) {
        const int64_t column = columns.columnOf(t) - j0;
        // A tick is kept only if its grid column falls in the view.
        if (column >= 0 && column < width) out.push_back({static_cast<int>(column), t});
    }
}

int64_t LocalOffset::at(int64_t timeMs) {
    // Floor division, so times before the epoch fall into the quarter before.
    const int64_t quarter = timeMs / kQuarterMs - (timeMs % kQuarterMs < 0 ? 1 : 0);
    // QDateTime is asked only when the time enters another quarter hour.
    if (quarter != quarter_) {
        quarter_ = quarter;
        offset_ = static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(quarter * kQuarterMs).offsetFromUtc()) * 1000;
    }
    return offset_;
}

TimeLabelFormat TimeLabelFormatFor(int64_t step, int64_t span) {
    // Spans over 12 hours include the date in each label.
    if (span > 12 * 3600'000LL) return TimeLabelFormat::DayAndMinutes;
    return step < 60000 ? TimeLabelFormat::Seconds : TimeLabelFormat::Minutes;
}

QString TimeLabelText(int64_t timeMs, TimeLabelFormat format) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    switch (format) {
    case TimeLabelFormat::DayAndMinutes: return local.toString(QStringLiteral("dd.MM HH:mm"));
    case TimeLabelFormat::Seconds: return local.toString(QStringLiteral("HH:mm:ss"));
    case TimeLabelFormat::Minutes: break;
    }
    return local.toString(QStringLiteral("HH:mm"));
}

void TickLabels::update(const std::vector<TrendTick>& ticks, TimeLabelFormat format, int64_t offsetMs) {
    // A new format or offset clears the cached texts.
    if (format != format_ || offsetMs != offset_) labels_.clear();
    format_ = format;
    offset_ = offsetMs;
    labelsNow_.clear();
    for (const TrendTick& tick : ticks) {
        const auto known = std::find_if(labels_.begin(), labels_.end(),
                                        [&](const auto& label) { return label.first == tick.timeMs; });
        // Reuses a text made in the last update for the same tick time. After the swap the cache
        // holds only this update's ticks.
        labelsNow_.emplace_back(tick.timeMs, known != labels_.end() ? known->second : TimeLabelText(tick.timeMs, format));
    }
    labels_.swap(labelsNow_);
}

bool DenseColumns(const std::vector<SpanBucket>& columns) {
    size_t filled = 0;
    for (const SpanBucket& b : columns) filled += b.count > 0 ? 1 : 0;
    // Dense when more than half of the columns have samples; an empty view is not dense.
    return filled * 2 > columns.size();
}

}  // namespace rkv
