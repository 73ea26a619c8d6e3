#include "ui/main/trend_renderer.h"

#include <QFontMetrics>
#include <QPainterPath>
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

void TrendRenderer::drawLabel(QPainter& p, QPoint baseline, const QString& text) {
    // Laid out once and kept: shaping the same few labels on every repaint
    // is most of what a live chart costs once a second.
    if (labelFont_ != frame_.font || staticTexts_.size() > 256) {
        staticTexts_.clear();
        labelFont_ = frame_.font;
    }
    auto it = staticTexts_.find(text);
    if (it == staticTexts_.end()) {
        QStaticText label(text);
        label.setTextFormat(Qt::PlainText);
        label.setPerformanceHint(QStaticText::AggressiveCaching);
        label.prepare(QTransform(), frame_.font);
        it = staticTexts_.insert(text, label);
    }
    p.drawStaticText(QPointF(baseline.x(), baseline.y() - QFontMetricsF(frame_.font).ascent()), *it);
}

void TrendRenderer::drawTimeLabels(QPainter& p, const QRect& plot) {
    const QFontMetrics fm(frame_.font);
    p.setPen(frame_.text);
    for (size_t i = 0; i < ticks_.size(); ++i) {
        const QString& text = labels_.text(i);
        const int w = fm.horizontalAdvance(text);
        const int x = plot.left() + ticks_[i].column;
        drawLabel(p, QPoint(std::clamp(x - w / 2, 0, frame_.size.width() - w), plot.bottom() + fm.ascent() + 4), text);
    }
}

void TrendRenderer::drawPanelLabels(QPainter& p, const TrendPanel& panel) {
    const QFontMetrics fm(frame_.font);
    const QRect& r = panel.rect;
    p.setPen(frame_.text);
    drawLabel(p, QPoint(4, r.top() + fm.ascent()), QString::fromUtf8(AxisTitle(panel.axis)));
    if (panel.axis == ChannelAxis::Discrete) {
        int lane = 0;
        for (int c = kFirstDiChannel; c < kStatusChannelCount; ++c) {
            if (!shown(c)) continue;
            const int y = LaneMiddleY(panel, lane++);
            drawLabel(p, QPoint(r.left() - fm.horizontalAdvance(ChannelName(c)) - 4, y + fm.ascent() / 2),
                      ChannelName(c));
        }
        return;
    }
    for (const ScaleLabel& label : ScaleLabels(panel, {fm.height(), fm.ascent(), 0, 0}))
        drawLabel(p, QPoint(r.left() - fm.horizontalAdvance(label.text) - 4, label.baseline), label.text);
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

void TrendRenderer::drawStrokes(const TrendPanel& panel, const QRect& plot, int from, int to, const QRect& clip) {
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
    TrendValueScale scales[kStatusChannelCount];
    QRgb colours[kStatusChannelCount];
    int count = 0;
    const uint32_t mask = frame_.visible;
    for (int c = 0; c < kStatusChannelCount; ++c) {
        if (!shown(c) || StatusChannels()[static_cast<size_t>(c)].axis != panel.axis ||
            (denseChannels_ & (1u << c)) == 0)
            continue;
        channels[count] = c;
        scales[count] = ValueScaleOf(c, panel, mask);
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

void TrendRenderer::drawChannel(QPainter& p, int channel, const TrendPanel& panel, const QRect& plot, int from,
                                int to) {
    const TrendValueScale scale = ValueScaleOf(channel, panel, frame_.visible);
    const TrendStyle style = ChannelStyle(channel);
    markers_.clear();
    if ((denseChannels_ & (1u << channel)) != 0) drawJoins(p, channel, style, scale, plot, from, to);
    else drawLine(p, channel, style, scale, panel.axis == ChannelAxis::Discrete, plot);
    if (!markers_.empty()) drawMarkers(p, channel, style);
}

void TrendRenderer::drawJoins(QPainter& p, int channel, const TrendStyle& style, const TrendValueScale& scale,
                              const QRect& plot, int from, int to) {
    // Dense: more samples than pixels. drawStrokes has drawn a vertical
    // stroke per column from its min to its max; here each column is
    // joined to the next where the two do not overlap, all in one call
    // with a cosmetic pen (the raster engine's fast line path), and the
    // markers go on top. Only the columns whose drawing reaches [from, to) are visited:
    // from the last drawn column before the markers' reach to the first
    // drawn one after it, so that the joins into the range are there.
    const std::vector<SpanBucket>& buckets = columns_.columns(channel);
    const int n = static_cast<int>(buckets.size());
    const int64_t j0 = columns_.firstColumn();
    const int phase = channel * 37 % kMarkerEvery;
    int first = std::max(0, from - kReach);
    while (first > 0 && buckets[static_cast<size_t>(first)].count == 0) --first;
    int last = std::min(n, to + kReach);
    while (last < n && buckets[static_cast<size_t>(last)].count == 0) ++last;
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
        const SpanBucket& b = buckets[static_cast<size_t>(k)];
        if (b.count == 0) continue;
        const double x = plot.left() + static_cast<double>(k) + 0.5;
        const double top = scale.y(b.max), bottom = scale.y(b.min);
        if (have && !b.breakBefore) {
            // Join to the previous column where the ranges leave a gap.
            if (top > prevBottom) lines.emplace_back(prevX, prevBottom, x, top);
            else if (bottom < prevTop) lines.emplace_back(prevX, prevTop, x, bottom);
        }
        prevTop = top;
        prevBottom = bottom;
        prevX = x;
        have = true;
        if (MarkerAt(j0 + k, phase)) markers_.emplace_back(x, scale.y(b.last));
    }
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
}

void TrendRenderer::drawLine(QPainter& p, int channel, const TrendStyle& style, const TrendValueScale& scale,
                             bool step, const QRect& plot) {
    // Sparse: a line through the samples, in the channel's dash. A dash
    // pattern runs along the whole line, so this is always drawn whole.
    const std::vector<SpanBucket>& buckets = columns_.columns(channel);
    const int n = static_cast<int>(buckets.size());
    const int64_t j0 = columns_.firstColumn();
    const int phase = channel * 37 % kMarkerEvery;
    QPen pen(style.colour, 2, style.dash);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    std::vector<QPointF>& line = points_;
    line.clear();
    line.reserve(buckets.size() * 4 + 2);
    bool have = false;
    float prevLast = 0;
    auto flush = [&] {
        if (line.size() > 1) p.drawPolyline(line.data(), static_cast<int>(line.size()));
        line.clear();
    };
    for (int k = 0; k < n; ++k) {
        const SpanBucket& b = buckets[static_cast<size_t>(k)];
        if (b.count == 0) continue;
        const double x = plot.left() + static_cast<double>(k) + 0.5;
        if (b.breakBefore || !have) {
            flush();
            line.emplace_back(x, scale.y(b.first));
        } else {
            if (step) line.emplace_back(x, scale.y(prevLast));
            line.emplace_back(x, scale.y(b.first));
        }
        if (b.min != b.max) {
            line.emplace_back(x, scale.y(b.min));
            line.emplace_back(x, scale.y(b.max));
        }
        line.emplace_back(x, scale.y(b.last));
        if (line.size() == 1) line.emplace_back(x + 1, scale.y(b.last));  // a lone value is a dot
        if (MarkerAt(j0 + k, phase)) markers_.emplace_back(x, scale.y(b.last));
        prevLast = b.last;
        have = true;
    }
    flush();
}

void TrendRenderer::drawMarkers(QPainter& p, int channel, const TrendStyle& style) {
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
    for (const QPointF& m : markers_)
        p.drawImage(QPoint(static_cast<int>(std::floor(m.x())) - kSprite / 2,
                           static_cast<int>(std::lround(m.y())) - kSprite / 2),
                    sprite);
}

void TrendRenderer::drawLayer(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels, int from,
                              int to) {
    const QRect strip = from == 0 && to == plot.width() ? QRect(QPoint(0, 0), frame_.size)
                                                        : QRect(plot.left() + from, 0, to - from, frame_.size.height());
    drawPart(p, plot, panels, from, to, strip);
}

void TrendRenderer::drawPanelAnew(QPainter& p, const QRect& plot, const TrendPanel& panel) {
    // Its rows and the two beside each edge that its lines may reach, across
    // the image: no other panel's drawing comes within the gap between them.
    const QRect band(0, panel.rect.top() - 2, frame_.size.width(), panel.rect.height() + 4);
    drawPart(p, plot, {panel}, 0, plot.width(), band);
}

void TrendRenderer::drawPart(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels, int from, int to,
                             const QRect& strip) {
    p.setClipRect(strip);
    p.fillRect(strip, frame_.base);
    const QColor grid(225, 225, 225);
    p.setPen(grid);
    for (const TrendTick& tick : ticks_) {
        // At 200 % a line at x also covers half of the column before it.
        if (tick.column < from || tick.column > to) continue;
        const int x = plot.left() + tick.column;
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    const QFontMetrics fm(frame_.font);
    for (const TrendPanel& panel : panels) {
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
            if (shown(c) && StatusChannels()[static_cast<size_t>(c)].axis == panel.axis)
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

// Sets flags [a, b] of `flags`, as far as it reaches.
void Mark(std::vector<uint8_t>& flags, int a, int b) {
    const int n = static_cast<int>(flags.size());
    for (int k = std::max(0, a); k <= std::min(n - 1, b); ++k) flags[static_cast<size_t>(k)] = 1;
}

}  // namespace

bool TrendRenderer::markChangedColumns(int n, int64_t shift, uint32_t visible, uint32_t dense, bool wholePixels) {
    // The columns whose drawing changed: those whose min, max, ends or breaks
    // changed (or that are new), and the joins into and out of them.
    for (int c = 0; c < kStatusChannelCount; ++c) {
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
                Mark(changed_, lastDrawn >= 0 ? lastDrawn : k, k);
                joinOut = true;
                any = true;
            } else if (joinOut && drawnHere) {
                Mark(changed_, k, k);
                joinOut = false;
            }
            if (drawnHere) lastDrawn = k;
        }
        // A sparse line is drawn whole; where a column is not whole device
        // pixels (150 %), a strip would not end on a pixel: all anew.
        if (any && ((dense & (1u << c)) == 0 || !wholePixels)) return true;
    }
    return false;
}

void TrendRenderer::moveLayer(const QRect& plot, int64_t shift, qreal ratio) {
    const int step = static_cast<int>(std::lround(ratio));
    const int left = plot.left() * step, w = plot.width() * step;
    const int by = static_cast<int>(shift) * step;
    const size_t bytes = sizeof(QRgb);
    for (int y = 0; y < layer_.height(); ++y) {
        uchar* row = layer_.scanLine(y) + static_cast<size_t>(left) * bytes;
        if (by > 0) std::memmove(row, row + static_cast<size_t>(by) * bytes, static_cast<size_t>(w - by) * bytes);
        else std::memmove(row - static_cast<ptrdiff_t>(by) * static_cast<ptrdiff_t>(bytes), row,
                          static_cast<size_t>(w + by) * bytes);
    }
}

int TrendRenderer::drawChangedColumns(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels) {
    // Whatever reaches a changed column: the markers beside it.
    const int n = plot.width();
    reach_.assign(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k)
        if (changed_[static_cast<size_t>(k)]) Mark(reach_, k - kReach, k + kReach);
    int redrawn = 0;
    for (int k = 0; k < n;) {
        if (!reach_[static_cast<size_t>(k)]) {
            ++k;
            continue;
        }
        int end = k;
        while (end < n && reach_[static_cast<size_t>(end)]) ++end;
        drawLayer(p, plot, panels, k, end);
        redrawn += end - k;
        k = end;
    }
    return redrawn;
}

std::vector<size_t> TrendRenderer::RescaledPanels(const LayerKey& now, const LayerKey& was) {
    // Only the ranges of some panels changed (a scale set by hand, or the
    // data's range): those panels alone are drawn anew.
    if (now.panels.size() != was.panels.size()) return {};
    std::vector<size_t> rescaled;
    LayerKey same = now;
    for (size_t i = 0; i < now.panels.size(); ++i) {
        const TrendPanel &a = now.panels[i], &b = was.panels[i];
        if (a.axis != b.axis || a.rect != b.rect || (a.low == b.low && a.high == b.high)) continue;
        same.panels[i] = b;
        rescaled.push_back(i);
    }
    if (!(same == was)) rescaled.clear();
    return rescaled;
}

void TrendRenderer::updateLayer(const QRect& plot, const std::vector<TrendPanel>& panels, uint32_t visible) {
    const int n = plot.width();
    const qreal ratio = frame_.ratio;
    LayerKey key{frame_.size, ratio, plot, visible, denseChannels_, frame_.span, panels, frame_.base.rgb(),
                 frame_.font};
    const int64_t j0 = columns_.firstColumn();
    const int64_t shift = j0 - layerFirstColumn_;
    // The image moves by whole device pixels only, and a dashed line cannot
    // be drawn in pieces.
    const bool wholePixels = std::abs(ratio - std::round(ratio)) < 1e-9;
    const std::vector<size_t> rescaled = layer_.isNull() ? std::vector<size_t>() : RescaledPanels(key, layerKey_);
    bool full = layer_.isNull() || (!(key == layerKey_) && rescaled.empty()) ||
                (shift != 0 && (!wholePixels || key.dense != visible || std::llabs(shift) >= n));
    changed_.assign(static_cast<size_t>(n), 0);
    if (!full) full = markChangedColumns(n, shift, visible, key.dense, wholePixels);

    const QImage::Format format = QImage::Format_RGB32;
    const QSize pixels = (QSizeF(frame_.size) * ratio).toSize();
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
            moveLayer(plot, shift, ratio);
            // The frame's edges moved with the pixels: draw both ends again.
            Mark(changed_, 0, kReach);
            Mark(changed_, n - 1 - kReach, n - 1);
        }
        columnsRedrawn_ = drawChangedColumns(p, plot, panels);
        for (const size_t i : rescaled) drawPanelAnew(p, plot, panels[i]);
        if (!rescaled.empty()) columnsRedrawn_ = n;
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

void TrendRenderer::layOutTimeAxis(int width, const TrendFontSizes& sizes) {
    const int64_t step = TickStep(frame_.span, width, sizes.timeLabelWidth);
    const int64_t offset = localOffset_.at(columns_.boundary(columns_.firstColumn()));
    FindTicks(columns_, width, step, offset, ticks_);
    labels_.update(ticks_, TimeLabelFormatFor(step, frame_.span), offset);
}

void TrendRenderer::draw(QPainter& p, const TrendFrame& frame) {
    frame_ = frame;
    const TrendFontSizes& sizes = frame_.sizes;
    const QRect plot = TrendPlotRect(frame_.size, sizes);
    const int64_t t1 = frame_.end;
    // Every visible channel's columns first: the scales come from them.
    const uint32_t mask = frame_.visible;
    columns_.update(ring_, frame_.span, static_cast<size_t>(plot.width()), t1, mask);
    const std::vector<TrendPanel> all =
        TrendPanels(plot, sizes.height, mask, frame_.manual, ColumnRanges(columns_, mask));
    layOutTimeAxis(plot.width(), sizes);
    denseChannels_ = 0;
    for (int c = 0; c < kStatusChannelCount; ++c)
        if ((mask & (1u << c)) != 0 && DenseColumns(columns_.columns(c))) denseChannels_ |= 1u << c;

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
    for (const TrendPanel& panel : all) drawPanelLabels(p, panel);
    drawOverlay(p, TrendTimeAxis{plot, t1 - frame_.span, frame_.span}, all.empty());
}

void TrendRenderer::drawOverlay(QPainter& p, const TrendTimeAxis& axis, bool noPanels) {
    const QRect& plot = axis.plot;
    if (noPanels || ring_.empty()) {
        p.setPen(frame_.text);
        p.drawText(plot, Qt::AlignCenter,
                   noPanels ? QStringLiteral("Отметьте каналы для графика") : QStringLiteral("Нет данных"));
    }
    const int64_t t0 = axis.start, t1 = axis.start + axis.span;
    if (frame_.cursor && *frame_.cursor >= t0 && *frame_.cursor <= t1) {
        const int x = static_cast<int>(std::lround(axis.xAt(*frame_.cursor)));
        p.setPen(QPen(frame_.text, 1, Qt::DashDotLine));
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    if (!frame_.following) {
        p.setPen(frame_.text);
        p.drawText(plot.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("пауза"));
    }
}

}  // namespace rkv::ui
