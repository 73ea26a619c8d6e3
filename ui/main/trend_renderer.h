// Draws the trend's frames: the chart from the ring's pixel columns, with
// QPainter, then the labels and what lies over the chart (the cursor,
// "пауза"). The chart (background, grid and lines) is kept in an image
// between frames: a frame with nothing new only copies it, and following the
// newest data moves it by whole pixel columns and draws only the columns that
// changed (a short span, whose lines go through single samples, is drawn
// straight). The channels of one unit share a panel with its own y scale
// (°C, the AI's scaled value, volts, the DI as steps in lanes); the panels
// share the time axis.
//
// It knows nothing of input or focus: the widget says in a TrendFrame what
// to show, and the renderer draws it with the painter it is given.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QStaticText>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/status_channels.h"
#include "model/status_ring.h"
#include "model/trend_columns.h"
#include "model/trend_geometry.h"

namespace rkv::ui {

// Colour, dash and marker of a channel: apart for all 21, and apart in a
// greyscale print by dash and marker alone.
struct TrendStyle {
    QColor colour;
    Qt::PenStyle dash;
    int marker;  // 0..6: circle, square, triangle, diamond, cross, plus, bar
};
TrendStyle ChannelStyle(int channel);

// What one frame shows.
struct TrendFrame {
    QSize size;         // logical pixels
    qreal ratio = 1;    // device pixels a logical one
    QFont font;         // of the labels; the sizes measured from it
    TrendFontSizes sizes;
    QColor base, text;  // the background and the text
    uint32_t visible = 0;  // bit c: channel c shown
    TrendManualRanges manual;
    int64_t span = 1;
    int64_t end = 0;  // the right edge's time
    std::optional<int64_t> cursor;
    bool following = true;
};

class TrendRenderer {
public:
    explicit TrendRenderer(const StatusRing& ring) : ring_(ring) {}

    // Draws `frame` with `p`, from (0, 0).
    void draw(QPainter& p, const TrendFrame& frame);

    // Pixel columns of the kept chart image the last frame drew anew: all
    // of them when the view changed, a few when it moved, none when nothing
    // changed.
    int columnsRedrawn() const { return columnsRedrawn_; }

private:
    // What the kept chart image was drawn for; any change redraws all of it.
    struct LayerKey {
        QSize size;
        qreal ratio = 0;
        QRect plot;
        uint32_t visible = 0, dense = 0;
        int64_t span = 0;
        std::vector<TrendPanel> panels;
        QRgb base = 0;
        QFont font;
        bool operator==(const LayerKey&) const = default;
    };
    bool shown(int channel) const { return (frame_.visible & (1u << channel)) != 0; }
    void drawTimeLabels(QPainter& p, const QRect& plot);
    // A label with its baseline starting at `baseline`.
    void drawLabel(QPainter& p, QPoint baseline, const QString& text);
    void drawPanelLabels(QPainter& p, const TrendPanel& panel);
    // What the frame shows over the chart: the hint of an empty chart, the
    // cursor, "пауза".
    void drawOverlay(QPainter& p, const TrendTimeAxis& axis, bool noPanels);
    // The grid lines of the time axis and their labels, for this frame's columns.
    void layOutTimeAxis(int width, const TrendFontSizes& sizes);
    // Brings the kept chart image up to date with the columns.
    void updateLayer(const QRect& plot, const std::vector<TrendPanel>& panels, uint32_t visible);
    // Marks in changed_ the columns whose drawing changed since the image
    // was drawn `shift` columns back; true when a change needs all of it anew.
    bool markChangedColumns(int n, int64_t shift, uint32_t visible, uint32_t dense, bool wholePixels);
    // Moves the plot's pixels of the kept image by `shift` columns.
    void moveLayer(const QRect& plot, int64_t shift, qreal ratio);
    // Draws the changed columns and whatever reaches them; returns how many.
    int drawChangedColumns(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels);
    // Draws plot columns [from, to) of the chart image (all of the image
    // when they are all the columns).
    void drawLayer(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels, int from, int to);
    // Draws the band of the chart image a panel's drawing covers.
    void drawPanelAnew(QPainter& p, const QRect& plot, const TrendPanel& panel);
    // Columns [from, to) of `panels` within `strip`.
    void drawPart(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels, int from, int to,
                  const QRect& strip);
    // The panels whose range alone differs between `now` and `was`, when
    // nothing else of them differs; none otherwise.
    static std::vector<size_t> RescaledPanels(const LayerKey& now, const LayerKey& was);
    void drawChannel(QPainter& p, int channel, const TrendPanel& panel, const QRect& plot, int from, int to);
    // A dense channel: its columns joined where they do not overlap.
    void drawJoins(QPainter& p, int channel, const TrendStyle& style, const TrendValueScale& scale, const QRect& plot,
                   int from, int to);
    // A sparse channel: a line through its samples, in its dash.
    void drawLine(QPainter& p, int channel, const TrendStyle& style, const TrendValueScale& scale, bool step,
                  const QRect& plot);
    // markers_ of a channel, each a copy of its marker's image.
    void drawMarkers(QPainter& p, int channel, const TrendStyle& style);
    // The vertical strokes of the dense channels of a panel in columns
    // [from, to), written straight into the chart image within `clip`.
    void drawStrokes(const TrendPanel& panel, const QRect& plot, int from, int to, const QRect& clip);

    const StatusRing& ring_;
    // The frame being drawn.
    TrendFrame frame_;
    // The columns of the visible channels, kept from frame to frame: a frame
    // recomputes only the columns new samples fell into.
    TrendColumns columns_;
    // Scratch of drawChannel, kept so that a frame allocates nothing.
    std::vector<QLineF> lines_;
    std::vector<QPointF> points_, markers_;
    std::vector<TrendTick> ticks_;
    // This frame's dense channels (bit c: more samples than pixels, drawn as
    // a stroke per column).
    uint32_t denseChannels_ = 0;
    LocalOffset localOffset_;
    // The time labels of the last frame.
    TickLabels labels_;
    // The labels laid out, for the font they were laid out with.
    QHash<QString, QStaticText> staticTexts_;
    QFont labelFont_;
    // The kept chart image, what it was drawn for, its first grid column and
    // the columns drawn in it.
    QImage layer_;
    LayerKey layerKey_;
    int64_t layerFirstColumn_ = 0;
    std::array<std::vector<SpanBucket>, kStatusChannelCount> drawn_;
    std::vector<uint8_t> changed_, reach_;
    // The chart image's pixels while it is drawn, and a column's owners
    // (which channel's stroke covers each pixel row) for drawStrokes.
    uchar* layerBits_ = nullptr;
    std::vector<uint8_t> owners_;
    // Each channel's marker, drawn once.
    std::array<QImage, kStatusChannelCount> markerSprites_;
    int columnsRedrawn_ = 0;
};

}  // namespace rkv::ui
