#include "ui/main/trend_view.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace rkv::ui {

namespace {

// Seven colours that stay apart for most kinds of colour vision (Okabe and
// Ito, the yellow darkened for a white background), times three dashes; the
// marker follows the colour, so in grey dash and marker tell every channel apart.
constexpr QRgb kColours[7] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9, 0x8C7A00};
constexpr Qt::PenStyle kDashes[3] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};

constexpr int kPanelGap = 8;
constexpr int kMarkerEvery = 140;  // pixels between markers on a line

const char* AxisTitle(ChannelAxis axis) {
    switch (axis) {
    case ChannelAxis::Celsius: return "°C";
    case ChannelAxis::AiScaled: return "AI";
    case ChannelAxis::Volts: return "V";
    case ChannelAxis::Discrete: return "DI";
    }
    return "";
}

void DrawMarker(QPainter& p, int marker, QPointF at) {
    const double r = 3.5;
    switch (marker) {
    case 0: p.drawEllipse(at, r, r); break;
    case 1: p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r)); break;
    case 2: {
        const QPointF tri[3] = {{at.x(), at.y() - r}, {at.x() - r, at.y() + r}, {at.x() + r, at.y() + r}};
        p.drawPolygon(tri, 3);
        break;
    }
    case 3: {
        const QPointF dia[4] = {{at.x(), at.y() - r}, {at.x() + r, at.y()}, {at.x(), at.y() + r}, {at.x() - r, at.y()}};
        p.drawPolygon(dia, 4);
        break;
    }
    case 4:
        p.drawLine(QPointF(at.x() - r, at.y() - r), QPointF(at.x() + r, at.y() + r));
        p.drawLine(QPointF(at.x() - r, at.y() + r), QPointF(at.x() + r, at.y() - r));
        break;
    case 5:
        p.drawLine(QPointF(at.x() - r, at.y()), QPointF(at.x() + r, at.y()));
        p.drawLine(QPointF(at.x(), at.y() - r), QPointF(at.x(), at.y() + r));
        break;
    default: p.drawLine(QPointF(at.x(), at.y() - r), QPointF(at.x(), at.y() + r)); break;
    }
}

// Steps of the time axis, milliseconds.
constexpr int64_t kTimeSteps[] = {1000,    2000,    5000,     10000,    15000,    30000,     60000,
                                  120000,  300000,  600000,   900000,   1800000,  3600000,   7200000,
                                  10800000, 21600000, 43200000};

QString ValueLabel(double v, double range) {
    const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(std::max(range, 1e-9)))), 0, 4);
    return QString::number(v, 'f', decimals);  // always with a point, whatever the locale
}

}  // namespace

TrendStyle ChannelStyle(int channel) {
    const int shade = (channel / 7) % 3;
    QColor colour = QColor::fromRgb(kColours[channel % 7]);
    // The second and third use of a colour are darker, the third also of a
    // neighbouring hue, so that no two channels share a colour.
    if (shade == 1) colour = colour.darker(165);
    if (shade == 2)
        colour = QColor::fromHsv((colour.hue() + 24) % 360, colour.saturation(), std::max(0, colour.value() - 50));
    return {colour, kDashes[shade], channel % 7};
}

TrendView::TrendView(const StatusRing& ring, QWidget* parent) : QWidget(parent), ring_(ring) {
    pendingRepaint_.setSingleShot(true);
    pendingRepaint_.setTimerType(Qt::CoarseTimer);
    connect(&pendingRepaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
    // A Tab stop: the cursor moves from the keyboard too.
    setFocusPolicy(Qt::StrongFocus);
    for (int c = 0; c < 4; ++c) visible_[static_cast<size_t>(c)] = true;  // T1-T4 at first
}

void TrendView::setChannelVisible(int channel, bool visible) {
    if (channel < 0 || channel >= kStatusChannelCount || visible_[static_cast<size_t>(channel)] == visible) return;
    visible_[static_cast<size_t>(channel)] = visible;
    update();
    emit cursorChanged();
}

void TrendView::setSpan(int64_t spanMs) {
    spanMs = std::clamp(spanMs, kMinSpanMs, kMaxSpanMs);
    if (spanMs == span_) return;
    if (!following_) end_ = end_ - span_ / 2 + spanMs / 2;  // keep the middle in view
    span_ = spanMs;
    update();
    emit spanChanged(span_);
    keepCursorInView();
}

void TrendView::setFollowing(bool following) {
    if (following == following_) return;
    if (!following) end_ = endTime();
    following_ = following;
    update();
    emit followingChanged(following_);
    keepCursorInView();
}

void TrendView::setEndTime(int64_t timeMs) {
    end_ = timeMs;
    if (following_) {
        following_ = false;
        emit followingChanged(false);
    }
    update();
    keepCursorInView();
}

void TrendView::keepCursorInView() { setCursorTime(CursorInView(cursor_, startTime(), endTime())); }

void TrendView::moveCursor(CursorMove move) {
    setCursorTime(MovedCursor(cursor_, move, startTime(), endTime(), plotRect().width()));
}

void TrendView::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    CursorMove move;
    switch (event->key()) {
    case Qt::Key_Left: move = CursorMove::ColumnBack; break;
    case Qt::Key_Right: move = CursorMove::ColumnForward; break;
    case Qt::Key_PageUp: move = CursorMove::TenthForward; break;
    case Qt::Key_PageDown: move = CursorMove::TenthBack; break;
    case Qt::Key_Home: move = CursorMove::Start; break;
    case Qt::Key_End: move = CursorMove::End; break;
    default: QWidget::keyPressEvent(event); return;
    }
    moveCursor(move);
    event->accept();
}

int64_t TrendView::endTime() const {
    if (!following_) return end_;
    return now_ ? now_() : QDateTime::currentMSecsSinceEpoch();
}

void TrendView::setManualRange(ChannelAxis axis, std::optional<std::pair<double, double>> range) {
    if (range && !(range->first < range->second)) range.reset();
    manual_[static_cast<size_t>(axis)] = range;
    update();
}

std::optional<std::pair<double, double>> TrendView::manualRange(ChannelAxis axis) const {
    return manual_[static_cast<size_t>(axis)];
}

namespace {

// The data's range with a margin; a flat line gets a band around it.
std::pair<double, double> Padded(double lo, double hi) {
    if (!(lo <= hi)) return {0.0, 1.0};
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 0.5);
    return {lo - pad, hi + pad};
}

}  // namespace

std::pair<double, double> TrendView::dataRange(ChannelAxis axis) const {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const int64_t t1 = endTime(), t0 = t1 - span_;
    std::vector<SpanBucket> one(1);
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!visible_[static_cast<size_t>(c)] || StatusChannels()[static_cast<size_t>(c)].axis != axis) continue;
        ring_.query(c, t0, t1, one);
        if (one[0].count == 0) continue;
        lo = std::min(lo, static_cast<double>(one[0].min));
        hi = std::max(hi, static_cast<double>(one[0].max));
    }
    return Padded(lo, hi);
}

std::pair<double, double> TrendView::axisRange(ChannelAxis axis) const {
    if (axis == ChannelAxis::Discrete) return {0.0, 1.0};
    if (const auto m = manual_[static_cast<size_t>(axis)]) return *m;
    return dataRange(axis);
}

QRect TrendView::plotRect() const {
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("-0000.00")) + 12;
    return QRect(left, 6, std::max(1, width() - left - 10), std::max(1, height() - 6 - fm.height() - 10));
}

int64_t TrendView::timeAtX(double x) const {
    const QRect plot = plotRect();
    const double fraction = (x - plot.left()) / plot.width();
    return startTime() + static_cast<int64_t>(std::llround(fraction * static_cast<double>(span_)));
}

double TrendView::xAtTime(int64_t timeMs) const {
    const QRect plot = plotRect();
    return plot.left() + static_cast<double>(timeMs - startTime()) * plot.width() / static_cast<double>(span_);
}

std::vector<TrendView::Panel> TrendView::panels(const std::array<std::pair<double, double>, 4>* fromData) const {
    std::vector<Panel> out;
    const QRect plot = plotRect();
    const QFontMetrics fm(font());
    int lanes = 0;
    bool used[4] = {};
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!visible_[static_cast<size_t>(c)]) continue;
        const ChannelAxis axis = StatusChannels()[static_cast<size_t>(c)].axis;
        used[static_cast<int>(axis)] = true;
        if (axis == ChannelAxis::Discrete) ++lanes;
    }
    const int laneHeight = std::max(16, fm.height() + 4);
    int analogPanels = 0;
    for (int a = 0; a < 3; ++a) analogPanels += used[a] ? 1 : 0;
    int diHeight = lanes * laneHeight;
    if (analogPanels == 0) diHeight = std::min(diHeight, plot.height());
    const int panelCount = analogPanels + (lanes > 0 ? 1 : 0);
    const int free = plot.height() - (lanes > 0 ? diHeight : 0) - kPanelGap * std::max(0, panelCount - 1);
    const int each = analogPanels > 0 ? std::max(20, free / analogPanels) : 0;
    int y = plot.top();
    for (int a = 0; a < 4; ++a) {
        if (!used[a]) continue;
        const auto axis = static_cast<ChannelAxis>(a);
        const int h = axis == ChannelAxis::Discrete ? diHeight : each;
        const auto manual = manual_[static_cast<size_t>(a)];
        const auto range = axis == ChannelAxis::Discrete ? std::pair<double, double>{0.0, double(lanes)}
                           : manual                     ? *manual
                           : fromData                   ? (*fromData)[static_cast<size_t>(a)]
                                                        : dataRange(axis);
        out.push_back({axis, QRect(plot.left(), y, plot.width(), h), range.first, range.second});
        y += h + kPanelGap;
    }
    return out;
}

void TrendView::samplesAdded() {
    if (!following_ || !isVisible()) return;
    const int64_t perPixel = span_ / std::max(1, plotRect().width());
    if (endTime() - paintedEnd_ < perPixel) return;
    // A little early is on time: status reads come at a steady rate, and one
    // just short of the interval would otherwise wait for the next.
    if (!sincePaint_.isValid() || sincePaint_.elapsed() >= repaintInterval_ * 9 / 10) {
        update();
        return;
    }
    // Drawn by the next status read normally; by this timer if none comes.
    if (!pendingRepaint_.isActive()) pendingRepaint_.start(repaintInterval_);
}

void TrendView::setCursorTime(std::optional<int64_t> timeMs) {
    if (cursor_ == timeMs) return;
    cursor_ = timeMs;
    update();
    emit cursorChanged();
}

TrendView::Reading TrendView::cursorReading() const {
    Reading r;
    if (!cursor_) return r;
    r.timeMs = *cursor_;
    const std::optional<size_t> at = ring_.indexAtOrBefore(*cursor_);
    if (!at || *cursor_ - ring_.timeAt(*at) > ring_.maxGapMs()) return r;
    // A lost link after that sample: nothing was known at the cursor.
    if (*at + 1 < ring_.size() && ring_.breakBefore(*at + 1) && *cursor_ - ring_.timeAt(*at) > 1000) return r;
    for (int c = 0; c < kStatusChannelCount; ++c)
        if (visible_[static_cast<size_t>(c)]) r.values[static_cast<size_t>(c)] = ring_.valueAt(*at, c);
    return r;
}

void TrendView::findTicks(const QRect& plot) const {
    ticks_.clear();
    const QFontMetrics fm(font());
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("00.00 00:00:00")) + 16;
    int64_t step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (const int64_t s : kTimeSteps) {
        if (static_cast<double>(s) * plot.width() / static_cast<double>(span_) >= labelWidth) {
            step = s;
            break;
        }
    }
    tickStep_ = step;
    // Each line sits in the pixel column holding its time, so the lines move
    // with the columns when the kept image moves.
    const int64_t j0 = columns_.firstColumn();
    const int64_t t0 = columns_.boundary(j0), t1 = columns_.boundary(j0 + plot.width());
    // Ticks on local time. The offset is looked up once a quarter of an hour
    // (every change of offset in use falls on one): each look-up reads the
    // time zone.
    const int64_t quarter = t0 / 900'000 - (t0 % 900'000 < 0 ? 1 : 0);
    if (quarter != offsetQuarter_) {
        offsetQuarter_ = quarter;
        tickOffset_ = static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(quarter * 900'000).offsetFromUtc()) * 1000;
    }
    const int64_t offset = tickOffset_;
    for (int64_t t = ((t0 + offset) / step + 1) * step - offset; t < t1; t += step) {
        const int64_t column = columns_.columnOf(t) - j0;
        if (column >= 0 && column < plot.width()) ticks_.push_back({static_cast<int>(column), t});
    }
}

void TrendView::drawLabel(QPainter& p, QPoint baseline, const QString& text) const {
    // Laid out once and kept: shaping the same few labels on every repaint
    // is most of what a live chart costs once a second.
    if (labelFont_ != font() || staticTexts_.size() > 256) {
        staticTexts_.clear();
        labelFont_ = font();
    }
    auto it = staticTexts_.find(text);
    if (it == staticTexts_.end()) {
        QStaticText label(text);
        label.setTextFormat(Qt::PlainText);
        label.setPerformanceHint(QStaticText::AggressiveCaching);
        label.prepare(QTransform(), font());
        it = staticTexts_.insert(text, label);
    }
    p.drawStaticText(QPointF(baseline.x(), baseline.y() - QFontMetricsF(font()).ascent()), *it);
}

void TrendView::drawTimeLabels(QPainter& p, const QRect& plot) const {
    const QFontMetrics fm(font());
    const bool seconds = tickStep_ < 60000;
    const bool withDate = span_ > 12 * 3600'000LL;
    const int format = withDate ? 2 : seconds ? 1 : 0;
    // The labels of the last frame are kept: most lines stay from frame to
    // frame, and each local time costs a look at the time zone.
    if (format != labelFormat_ || tickOffset_ != labelOffset_) labels_.clear();
    labelFormat_ = format;
    labelOffset_ = tickOffset_;
    labelsNow_.clear();
    p.setPen(palette().color(QPalette::WindowText));
    for (const Tick& tick : ticks_) {
        const auto known = std::find_if(labels_.begin(), labels_.end(),
                                        [&](const auto& label) { return label.first == tick.timeMs; });
        const QString text =
            known != labels_.end()
                ? known->second
                : QDateTime::fromMSecsSinceEpoch(tick.timeMs)
                      .toString(format == 2   ? QStringLiteral("dd.MM HH:mm")
                                : format == 1 ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("HH:mm"));
        labelsNow_.emplace_back(tick.timeMs, text);
        const int w = fm.horizontalAdvance(text);
        const int x = plot.left() + tick.column;
        drawLabel(p, QPoint(std::clamp(x - w / 2, 0, width() - w), plot.bottom() + fm.ascent() + 4), text);
    }
    labels_.swap(labelsNow_);
}

namespace {

// The horizontal grid of a value panel: lines + 1 values from low to high.
int GridLines(const QRect& r, int fontHeight) { return std::max(1, std::min(4, r.height() / (fontHeight * 2))); }

int GridY(const QRect& r, double low, double high, int i, int lines) {
    const double range = high - low;
    const double v = low + range * i / lines;
    return r.bottom() - static_cast<int>(std::lround((v - low) / range * r.height()));
}

}  // namespace

void TrendView::drawPanelLabels(QPainter& p, const Panel& panel) const {
    const QFontMetrics fm(font());
    const QRect& r = panel.rect;
    p.setPen(palette().color(QPalette::WindowText));
    drawLabel(p, QPoint(4, r.top() + fm.ascent()), QString::fromUtf8(AxisTitle(panel.axis)));
    if (panel.axis == ChannelAxis::Discrete) {
        int lane = 0;
        for (int c = kFirstDiChannel; c < kStatusChannelCount; ++c) {
            if (!visible_[static_cast<size_t>(c)]) continue;
            const int y = r.bottom() - static_cast<int>((lane + 0.5) * r.height() / std::max(1.0, panel.high));
            drawLabel(p, QPoint(r.left() - fm.horizontalAdvance(ChannelName(c)) - 4, y + fm.ascent() / 2), ChannelName(c));
            ++lane;
        }
        return;
    }
    const double range = panel.high - panel.low;
    const int lines = GridLines(r, fm.height());
    for (int i = 0; i <= lines; ++i) {
        const double v = panel.low + range * i / lines;
        const int y = GridY(r, panel.low, panel.high, i, lines);
        const QString text = ValueLabel(v, range);
        const int ty = std::clamp(y + fm.ascent() / 2, r.top() + fm.ascent() + fm.height(), r.bottom());
        drawLabel(p, QPoint(r.left() - fm.horizontalAdvance(text) - 4, i == 0 ? r.bottom() : ty), text);
    }
}

bool TrendView::dense(int channel) const {
    const std::vector<SpanBucket>& cols = columns_.columns(channel);
    size_t filled = 0;
    for (const SpanBucket& b : cols) filled += b.count > 0 ? 1 : 0;
    return filled * 2 > cols.size();
}

namespace {

// Pixels a channel's drawing reaches beside its column: the markers.
constexpr int kReach = 6;
// The side of a marker's image, logical pixels (odd: the marker's centre is
// the middle of a pixel, as the lines' are).
constexpr int kSprite = 11;

// The marker columns follow the grid, so that they move with the lines.
bool MarkerAt(int64_t gridColumn, int phase) {
    return ((gridColumn + phase) % kMarkerEvery + kMarkerEvery) % kMarkerEvery == 0;
}

}  // namespace

TrendView::ValueScale TrendView::valueScale(int channel, const Panel& panel) const {
    const QRect& r = panel.rect;
    ValueScale v;
    v.base = r.bottom();
    v.top = r.top() - 1.0;
    v.bottom = r.bottom() + 1.0;
    if (panel.axis == ChannelAxis::Discrete) {
        int lane = 0;
        for (int c = kFirstDiChannel; c < channel; ++c) lane += visible_[static_cast<size_t>(c)] ? 1 : 0;
        const double laneHeight = r.height() / std::max(1.0, panel.high);
        v.base = r.bottom() - lane * laneHeight - 3;
        v.scale = laneHeight - 6;
        v.low = 0.0;
    } else {
        v.scale = r.height() / (panel.high - panel.low);
        v.low = panel.low;
    }
    return v;
}

void TrendView::drawStrokes(const Panel& panel, const QRect& plot, int from, int to, const QRect& clip) const {
    // One vertical stroke per column from its min to its max. Drawn through
    // QPainter these are tens of thousands of one-pixel-wide lines, each
    // pixel its own span; here each column of the panel is settled first
    // (the last channel over a row owns it, as if drawn in channel order)
    // and every pixel is written once.
    if (layerBits_ == nullptr) return;
    const qreal ratio = layer_.devicePixelRatio();
    const int x0 = std::max(0, static_cast<int>(std::lround(clip.left() * ratio)));
    const int x1 = std::min(layer_.width(), static_cast<int>(std::lround((clip.right() + 1) * ratio)));
    const int y0 = std::max(0, static_cast<int>(std::lround(clip.top() * ratio)));
    const int y1 = std::min(layer_.height(), static_cast<int>(std::lround((clip.bottom() + 1) * ratio)));
    if (x0 >= x1 || y0 >= y1) return;
    int channels[kStatusChannelCount];
    ValueScale scales[kStatusChannelCount];
    QRgb colours[kStatusChannelCount];
    int count = 0;
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!visible_[static_cast<size_t>(c)] || StatusChannels()[static_cast<size_t>(c)].axis != panel.axis ||
            (denseChannels_ & (1u << c)) == 0)
            continue;
        channels[count] = c;
        scales[count] = valueScale(c, panel);
        colours[count] = ChannelStyle(c).colour.rgb() | 0xFF000000u;
        ++count;
    }
    if (count == 0) return;
    const int rows = y1 - y0;
    owners_.assign(static_cast<size_t>(rows), 0);
    const qsizetype stride = layer_.bytesPerLine();
    for (int k = std::max(0, from); k < to; ++k) {
        const int x = static_cast<int>(std::floor((plot.left() + k + 0.5) * ratio));
        if (x < x0 || x >= x1) continue;
        int lo = rows, hi = -1;
        for (int i = 0; i < count; ++i) {
            const SpanBucket& b = columns_.columns(channels[i])[static_cast<size_t>(k)];
            if (b.count == 0) continue;
            const int top = std::max(0, static_cast<int>(std::floor(scales[i].y(b.max) * ratio)) - y0);
            const int bottom = std::min(rows - 1, static_cast<int>(std::floor(scales[i].y(b.min) * ratio)) - y0);
            if (top > bottom) continue;
            std::memset(owners_.data() + top, i + 1, static_cast<size_t>(bottom - top + 1));
            lo = std::min(lo, top);
            hi = std::max(hi, bottom);
        }
        uchar* column = layerBits_ + static_cast<qsizetype>(x) * static_cast<qsizetype>(sizeof(QRgb));
        // Runs of one owner: a tight loop of stores each.
        const uint8_t* owners = owners_.data();
        for (int y = lo; y <= hi;) {
            const uint8_t owner = owners[y];
            int end = y + 1;
            while (end <= hi && owners[end] == owner) ++end;
            if (owner != 0) {
                const QRgb pixel = colours[owner - 1];
                uchar* at = column + static_cast<qsizetype>(y0 + y) * stride;
                for (int i = y; i < end; ++i, at += stride) std::memcpy(at, &pixel, sizeof pixel);
            }
            y = end;
        }
        if (hi >= lo) std::memset(owners_.data() + lo, 0, static_cast<size_t>(hi - lo + 1));
    }
}

void TrendView::drawChannel(QPainter& p, int channel, const Panel& panel, const QRect& plot, int from,
                            int to) const {
    const bool step = panel.axis == ChannelAxis::Discrete;
    const ValueScale scale = valueScale(channel, panel);
    auto yOf = [&](float v) { return scale.y(v); };

    const std::vector<SpanBucket>& buckets_ = columns_.columns(channel);
    const int n = static_cast<int>(buckets_.size());
    const int64_t j0 = columns_.firstColumn();
    const TrendStyle style = ChannelStyle(channel);
    const int phase = channel * 37 % kMarkerEvery;
    std::vector<QPointF>& markers = markers_;
    markers.clear();

    if ((denseChannels_ & (1u << channel)) != 0) {
        // Dense: more samples than pixels. drawStrokes has drawn a vertical
        // stroke per column from its min to its max; here each column is
        // joined to the next where the two do not overlap, all in one call
        // with a cosmetic pen (the raster engine's fast line path), and the
        // markers go on top. Only the columns whose drawing reaches [from, to) are visited:
        // from the last drawn column before the markers' reach to the first
        // drawn one after it, so that the joins into the range are there.
        int first = std::max(0, from - kReach);
        while (first > 0 && buckets_[static_cast<size_t>(first)].count == 0) --first;
        int last = std::min(n, to + kReach);
        while (last < n && buckets_[static_cast<size_t>(last)].count == 0) ++last;
        last = std::min(n, last + 1);
        QPen pen(style.colour, 0, Qt::SolidLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        std::vector<QLineF>& lines = lines_;
        lines.clear();
        lines.reserve(static_cast<size_t>(last - first) * 2);
        bool have = false;
        double prevTop = 0, prevBottom = 0, prevX = 0;
        for (int k = first; k < last; ++k) {
            const SpanBucket& b = buckets_[static_cast<size_t>(k)];
            if (b.count == 0) continue;
            const double x = plot.left() + static_cast<double>(k) + 0.5;
            const double top = yOf(b.max), bottom = yOf(b.min);
            if (have && !b.breakBefore) {
                // Join to the previous column where the ranges leave a gap.
                if (top > prevBottom) lines.emplace_back(prevX, prevBottom, x, top);
                else if (bottom < prevTop) lines.emplace_back(prevX, prevTop, x, bottom);
            }
            prevTop = top;
            prevBottom = bottom;
            prevX = x;
            have = true;
            if (MarkerAt(j0 + k, phase)) markers.emplace_back(x, yOf(b.last));
        }
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    } else {
        // Sparse: a line through the samples, in the channel's dash. A dash
        // pattern runs along the whole line, so this is always drawn whole.
        QPen pen(style.colour, 2, style.dash);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        std::vector<QPointF>& line = points_;
        line.clear();
        line.reserve(buckets_.size() * 4 + 2);
        bool have = false;
        float prevLast = 0;
        auto flush = [&] {
            if (line.size() > 1) p.drawPolyline(line.data(), static_cast<int>(line.size()));
            line.clear();
        };
        for (int k = 0; k < n; ++k) {
            const SpanBucket& b = buckets_[static_cast<size_t>(k)];
            if (b.count == 0) continue;
            const double x = plot.left() + static_cast<double>(k) + 0.5;
            if (b.breakBefore || !have) {
                flush();
                line.emplace_back(x, yOf(b.first));
            } else {
                if (step) line.emplace_back(x, yOf(prevLast));
                line.emplace_back(x, yOf(b.first));
            }
            if (b.min != b.max) {
                line.emplace_back(x, yOf(b.min));
                line.emplace_back(x, yOf(b.max));
            }
            line.emplace_back(x, yOf(b.last));
            if (line.size() == 1) line.emplace_back(x + 1, yOf(b.last));  // a lone value is a dot
            if (MarkerAt(j0 + k, phase)) markers.emplace_back(x, yOf(b.last));
            prevLast = b.last;
            have = true;
        }
        flush();
    }
    if (!markers.empty()) {
        // Each channel's marker is drawn once into a small image, which is
        // then copied to each place: stroking the shape every time costs
        // more than all the lines of the chart.
        const qreal ratio = p.device()->devicePixelRatio();
        QImage& sprite = markerSprites_[static_cast<size_t>(channel)];
        if (sprite.isNull() || sprite.devicePixelRatio() != ratio) {
            sprite = QImage(QSize(kSprite, kSprite) * ratio, QImage::Format_ARGB32_Premultiplied);
            sprite.setDevicePixelRatio(ratio);
            sprite.fill(Qt::transparent);
            QPainter sp(&sprite);
            sp.setPen(QPen(style.colour, 1.5));
            sp.setBrush(Qt::NoBrush);
            DrawMarker(sp, style.marker, QPointF(kSprite / 2.0, kSprite / 2.0));
        }
        for (const QPointF& m : markers)
            p.drawImage(QPoint(static_cast<int>(std::floor(m.x())) - kSprite / 2,
                               static_cast<int>(std::lround(m.y())) - kSprite / 2),
                        sprite);
    }
}

void TrendView::drawLayer(QPainter& p, const QRect& plot, const std::vector<Panel>& panels, int from,
                          int to) const {
    const QRect strip =
        from == 0 && to == plot.width() ? rect() : QRect(plot.left() + from, 0, to - from, height());
    p.setClipRect(strip);
    p.fillRect(strip, palette().color(QPalette::Base));
    const QColor grid(225, 225, 225);
    p.setPen(grid);
    for (const Tick& tick : ticks_) {
        // At 200 % a line at x also covers half of the column before it.
        if (tick.column < from || tick.column > to) continue;
        const int x = plot.left() + tick.column;
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    const QFontMetrics fm(font());
    for (const Panel& panel : panels) {
        const QRect& r = panel.rect;
        p.setPen(QColor(160, 160, 160));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (panel.axis != ChannelAxis::Discrete) {
            p.setPen(grid);
            const int lines = GridLines(r, fm.height());
            for (int i = 1; i < lines; ++i) {
                const int y = GridY(r, panel.low, panel.high, i, lines);
                p.drawLine(r.left(), y, r.right(), y);
            }
        }
        const QRect clip = panel.rect.adjusted(0, -2, 0, 2) & strip;
        p.setClipRect(clip);
        drawStrokes(panel, plot, from, to, clip);
        for (int c = 0; c < kStatusChannelCount; ++c)
            if (visible_[static_cast<size_t>(c)] && StatusChannels()[static_cast<size_t>(c)].axis == panel.axis)
                drawChannel(p, c, panel, plot, from, to);
        p.setClipRect(strip);
    }
}

namespace {

bool SameColumn(const SpanBucket& a, const SpanBucket& b) {
    // Bit for bit: a NaN drawn is the same NaN again.
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    return bits(a.min) == bits(b.min) && bits(a.max) == bits(b.max) && bits(a.first) == bits(b.first) &&
           bits(a.last) == bits(b.last) && a.count == b.count && a.breakBefore == b.breakBefore &&
           a.breakInside == b.breakInside;
}

}  // namespace

void TrendView::updateLayer(const QRect& plot, const std::vector<Panel>& panels, uint32_t visible) const {
    const int n = plot.width();
    const qreal ratio = devicePixelRatioF();
    LayerKey key{size(), ratio, plot, visible, denseChannels_, span_, panels, palette().color(QPalette::Base).rgb(),
                 font()};
    const int64_t j0 = columns_.firstColumn();
    const int64_t shift = j0 - layerFirstColumn_;
    // The image moves by whole device pixels only, and a dashed line cannot
    // be drawn in pieces.
    const bool wholePixels = std::abs(ratio - std::round(ratio)) < 1e-9;
    bool full = layer_.isNull() || !(key == layerKey_) ||
                (shift != 0 && (!wholePixels || key.dense != visible || std::llabs(shift) >= n));

    // The columns whose drawing changed: those whose min, max, ends or breaks
    // changed (or that are new), and the joins into and out of them.
    changed_.assign(static_cast<size_t>(n), 0);
    auto mark = [&](int a, int b) {
        for (int k = std::max(0, a); k <= std::min(n - 1, b); ++k) changed_[static_cast<size_t>(k)] = 1;
    };
    if (!full) {
        for (int c = 0; c < kStatusChannelCount && !full; ++c) {
            if ((visible & (1u << c)) == 0) continue;
            const std::vector<SpanBucket>& now = columns_.columns(c);
            const std::vector<SpanBucket>& was = drawn_[static_cast<size_t>(c)];
            int lastDrawn = -1;
            bool joinOut = false;
            bool any = false;
            for (int k = 0; k < n; ++k) {
                const int64_t from = k + shift;
                const bool same = from >= 0 && from < static_cast<int64_t>(was.size()) &&
                                  SameColumn(now[static_cast<size_t>(k)], was[static_cast<size_t>(from)]);
                const bool drawnHere = now[static_cast<size_t>(k)].count > 0;
                if (!same) {
                    mark(lastDrawn >= 0 ? lastDrawn : k, k);
                    joinOut = true;
                    any = true;
                } else if (joinOut && drawnHere) {
                    mark(k, k);
                    joinOut = false;
                }
                if (drawnHere) lastDrawn = k;
            }
            // A sparse line is drawn whole; where a column is not whole device
            // pixels (150 %), a strip would not end on a pixel: all anew.
            if (any && ((key.dense & (1u << c)) == 0 || !wholePixels)) full = true;
        }
    }

    QImage::Format format = QImage::Format_RGB32;
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (layer_.size() != pixels || layer_.format() != format) {
        layer_ = QImage(pixels, format);
        full = true;
    }
    layer_.setDevicePixelRatio(ratio);
    layerBits_ = layer_.bits();
    QPainter p(&layer_);
    if (full) {
        drawLayer(p, plot, panels, 0, n);
        columnsRedrawn_ = n;
    } else {
        if (shift != 0) {
            // Move the plot's pixels by the columns the view moved.
            const int step = static_cast<int>(std::lround(ratio));
            const int left = plot.left() * step, w = n * step;
            const int by = static_cast<int>(shift) * step;
            const size_t bytes = sizeof(QRgb);
            for (int y = 0; y < layer_.height(); ++y) {
                uchar* row = layer_.scanLine(y) + static_cast<size_t>(left) * bytes;
                if (by > 0) std::memmove(row, row + static_cast<size_t>(by) * bytes, static_cast<size_t>(w - by) * bytes);
                else std::memmove(row - static_cast<ptrdiff_t>(by) * static_cast<ptrdiff_t>(bytes), row,
                                  static_cast<size_t>(w + by) * bytes);
            }
            // The frame's edges moved with the pixels: draw both ends again.
            mark(0, kReach);
            mark(n - 1 - kReach, n - 1);
        }
        // Whatever reaches a changed column: the markers beside it.
        int redrawn = 0;
        std::vector<uint8_t>& wide = reach_;
        wide.assign(static_cast<size_t>(n), 0);
        for (int k = 0; k < n; ++k)
            if (changed_[static_cast<size_t>(k)])
                for (int i = std::max(0, k - kReach); i <= std::min(n - 1, k + kReach); ++i)
                    wide[static_cast<size_t>(i)] = 1;
        for (int k = 0; k < n;) {
            if (!wide[static_cast<size_t>(k)]) {
                ++k;
                continue;
            }
            int end = k;
            while (end < n && wide[static_cast<size_t>(end)]) ++end;
            drawLayer(p, plot, panels, k, end);
            redrawn += end - k;
            k = end;
        }
        columnsRedrawn_ = redrawn;
    }
    p.end();
    layerBits_ = nullptr;
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if ((visible & (1u << c)) != 0) drawn_[static_cast<size_t>(c)] = columns_.columns(c);
        else drawn_[static_cast<size_t>(c)].clear();
    }
    layerKey_ = std::move(key);
    layerFirstColumn_ = j0;
}

void TrendView::paintEvent(QPaintEvent*) {
    const QRect plot = plotRect();
    const int64_t t1 = endTime(), t0 = t1 - span_;
    paintedEnd_ = t1;
    sincePaint_.start();
    pendingRepaint_.stop();
    // Every visible channel's columns first: the scales come from them.
    uint32_t mask = 0;
    for (int c = 0; c < kStatusChannelCount; ++c)
        if (visible_[static_cast<size_t>(c)]) mask |= 1u << c;
    columns_.update(ring_, span_, static_cast<size_t>(plot.width()), t1, mask);
    double lo[4], hi[4];
    std::fill(std::begin(lo), std::end(lo), std::numeric_limits<double>::infinity());
    std::fill(std::begin(hi), std::end(hi), -std::numeric_limits<double>::infinity());
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!visible_[static_cast<size_t>(c)]) continue;
        const auto a = static_cast<size_t>(StatusChannels()[static_cast<size_t>(c)].axis);
        for (const SpanBucket& b : columns_.columns(c)) {
            if (b.count == 0) continue;
            lo[a] = std::min(lo[a], static_cast<double>(b.min));
            hi[a] = std::max(hi[a], static_cast<double>(b.max));
        }
    }
    std::array<std::pair<double, double>, 4> ranges;
    for (size_t a = 0; a < 4; ++a) ranges[a] = Padded(lo[a], hi[a]);
    const std::vector<Panel> all = panels(&ranges);
    findTicks(plot);
    denseChannels_ = 0;
    for (int c = 0; c < kStatusChannelCount; ++c)
        if ((mask & (1u << c)) != 0 && dense(c)) denseChannels_ |= 1u << c;

    QPainter p(this);
    if (denseChannels_ == 0) {
        // Only lines through single samples (a short span): the picture
        // changes with every sample and is drawn anew anyway, so it is drawn
        // straight on the widget; keeping it would only add a copy.
        layer_ = QImage();  // the next kept picture is drawn whole
        drawLayer(p, plot, all, 0, plot.width());
        p.setClipping(false);
        columnsRedrawn_ = plot.width();
    } else {
        updateLayer(plot, all, mask);
        p.drawImage(QPoint(0, 0), layer_);
    }
    drawTimeLabels(p, plot);
    for (const Panel& panel : all) drawPanelLabels(p, panel);
    if (all.empty() || ring_.empty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(plot, Qt::AlignCenter,
                   all.empty() ? QStringLiteral("Отметьте каналы для графика") : QStringLiteral("Нет данных"));
    }
    if (cursor_ && *cursor_ >= t0 && *cursor_ <= t1) {
        const int x = static_cast<int>(std::lround(xAtTime(*cursor_)));
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DashDotLine));
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    if (!following_) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(plot.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("пауза"));
    }
}

void TrendView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    const double factor = delta > 0 ? 0.8 : 1.25;
    const int64_t anchor = timeAtX(event->position().x());
    const int64_t end = endTime();
    const int64_t newSpan = std::clamp(static_cast<int64_t>(std::llround(static_cast<double>(span_) * factor)),
                                       kMinSpanMs, kMaxSpanMs);
    if (newSpan == span_) return;
    if (!following_)
        end_ = anchor + static_cast<int64_t>(std::llround(static_cast<double>(end - anchor) * static_cast<double>(newSpan) /
                                                           static_cast<double>(span_)));
    span_ = newSpan;
    update();
    emit spanChanged(span_);
    keepCursorInView();
    event->accept();
}

void TrendView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragX_ = static_cast<int>(event->position().x());
    dragEnd_ = endTime();
    setCursorTime(timeAtX(event->position().x()));
}

void TrendView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (dragX_ && (event->buttons() & Qt::LeftButton)) {
        const int dx = static_cast<int>(x) - *dragX_;
        if (std::abs(dx) >= 3 || !following_) {
            const int64_t shift = static_cast<int64_t>(dx) * span_ / std::max(1, plotRect().width());
            int64_t end = dragEnd_ - shift;
            // Dragging forward past now follows again.
            const int64_t now = now_ ? now_() : QDateTime::currentMSecsSinceEpoch();
            if (end >= now) {
                setFollowing(true);
            } else {
                end_ = end;
                if (following_) {
                    following_ = false;
                    emit followingChanged(false);
                }
                update();
            }
        }
    }
    setCursorTime(timeAtX(x));
}

void TrendView::mouseReleaseEvent(QMouseEvent*) { dragX_.reset(); }

void TrendView::leaveEvent(QEvent*) {}

}  // namespace rkv::ui
