// A strip chart of the status channels, drawn with QPainter from what the
// ring's span query returns: one column per pixel, min and max in each. The
// chart (background, grid and lines) is kept in an image between frames: a
// frame with nothing new only copies it, and following the newest data moves
// it by whole pixel columns and draws only the columns that changed (a short
// span, whose lines go through single samples, is drawn straight). The
// channels of one unit share a panel with its own y scale (°C, the AI's
// scaled value, volts, the DI as steps in lanes); the panels share the time
// axis. While following, the newest data sits at the right edge; dragging
// back or setFollowing(false) pauses; the wheel zooms the time axis; the
// mouse or the keyboard places a cursor whose time and values
// cursorReading() gives; it stays within the view when the span changes.
//
// The rest of the program knows only this interface, so the chart can move
// to another plotting module without touching the window around it.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>

#include "model/status_channels.h"
#include "model/status_ring.h"
#include "model/trend_columns.h"
#include "model/trend_cursor.h"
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

class TrendView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t kMinuteMs = 60'000;
    static constexpr int64_t kMinSpanMs = kTrendMinSpanMs;
    static constexpr int64_t kMaxSpanMs = kTrendMaxSpanMs;

    explicit TrendView(const StatusRing& ring, QWidget* parent = nullptr);

    void setChannelVisible(int channel, bool visible);
    bool channelVisible(int channel) const { return visible_[static_cast<size_t>(channel)]; }

    // Width of the time axis, milliseconds.
    void setSpan(int64_t spanMs);
    int64_t span() const { return span_; }
    // Following: the right edge is now. Paused: it stays at endTime().
    void setFollowing(bool following);
    bool following() const { return following_; }
    void setEndTime(int64_t timeMs);
    int64_t endTime() const;
    int64_t startTime() const { return endTime() - span_; }

    // A fixed y range for an axis; nothing: scaled to the data in view.
    void setManualRange(ChannelAxis axis, std::optional<std::pair<double, double>> range);
    std::optional<std::pair<double, double>> manualRange(ChannelAxis axis) const;
    // The y range drawn for an axis now (manual or from the data).
    std::pair<double, double> axisRange(ChannelAxis axis) const;

    // The clock of "now" (tests fix it).
    void setClock(std::function<int64_t()> now) { now_ = std::move(now); }

    // The cursor at a time; nothing hides it.
    void setCursorTime(std::optional<int64_t> timeMs);
    // Moves the cursor as a key does (see keyPressEvent).
    void moveCursor(CursorMove move);
    std::optional<int64_t> cursorTime() const { return cursor_; }
    struct Reading {
        int64_t timeMs = 0;
        // Per channel: the value of the newest sample at or before the time
        // (NaN in fault); nothing for a hidden channel or where there is no data.
        std::array<std::optional<float>, kStatusChannelCount> values;
    };
    Reading cursorReading() const;

    // The plot's time at a widget x, and back.
    int64_t timeAtX(double x) const;
    double xAtTime(int64_t timeMs) const;
    QRect plotRect() const;

    // New samples are in the ring: repaint while following and visible, once
    // the chart has moved by a pixel, and at most once a repaint interval (a
    // sample that comes sooner is drawn by the next repaint, at the latest
    // one interval later).
    void samplesAdded();
    void setRepaintInterval(int ms) { repaintInterval_ = ms; }

    // Pixel columns of the kept chart image the last frame drew anew: all
    // of them when the view changed, a few when it moved, none when nothing
    // changed.
    int columnsRedrawn() const { return columnsRedrawn_; }

signals:
    void followingChanged(bool following);
    void spanChanged(qint64 spanMs);
    void cursorChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Left/Right one column, Page Up/Down a tenth of the span, Home/End the
    // ends of the view: the cursor from the keyboard.
    void keyPressEvent(QKeyEvent* event) override;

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
    uint32_t visibleMask() const;
    TrendFontSizes fontSizes() const;
    TrendTimeAxis timeAxis() const { return {plotRect(), startTime(), span_}; }
    void drawTimeLabels(QPainter& p, const QRect& plot) const;
    // A label with its baseline starting at `baseline`.
    void drawLabel(QPainter& p, QPoint baseline, const QString& text) const;
    void drawPanelLabels(QPainter& p, const TrendPanel& panel) const;
    // What the frame shows over the chart: the hint of an empty chart, the
    // cursor, "пауза".
    void drawOverlay(QPainter& p, const TrendTimeAxis& axis, bool noPanels) const;
    // The grid lines of the time axis and their labels, for this frame's columns.
    void layOutTimeAxis(int width, const TrendFontSizes& sizes) const;
    // Brings the kept chart image up to date with the columns.
    void updateLayer(const QRect& plot, const std::vector<TrendPanel>& panels, uint32_t visible) const;
    // Marks in changed_ the columns whose drawing changed since the image
    // was drawn `shift` columns back; true when a change needs all of it anew.
    bool markChangedColumns(int n, int64_t shift, uint32_t visible, uint32_t dense, bool wholePixels) const;
    // Moves the plot's pixels of the kept image by `shift` columns.
    void moveLayer(const QRect& plot, int64_t shift, qreal ratio) const;
    // Draws the changed columns and whatever reaches them; returns how many.
    int drawChangedColumns(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels) const;
    // Draws plot columns [from, to) of the chart image (all of the image
    // when they are all the columns).
    void drawLayer(QPainter& p, const QRect& plot, const std::vector<TrendPanel>& panels, int from, int to) const;
    void drawChannel(QPainter& p, int channel, const TrendPanel& panel, const QRect& plot, int from, int to) const;
    // A dense channel: its columns joined where they do not overlap.
    void drawJoins(QPainter& p, int channel, const TrendStyle& style, const TrendValueScale& scale, const QRect& plot,
                   int from, int to) const;
    // A sparse channel: a line through its samples, in its dash.
    void drawLine(QPainter& p, int channel, const TrendStyle& style, const TrendValueScale& scale, bool step,
                  const QRect& plot) const;
    // markers_ of a channel, each a copy of its marker's image.
    void drawMarkers(QPainter& p, int channel, const TrendStyle& style) const;
    // The vertical strokes of the dense channels of a panel in columns
    // [from, to), written straight into the chart image within `clip`.
    void drawStrokes(const TrendPanel& panel, const QRect& plot, int from, int to, const QRect& clip) const;
    // After the view moved or changed its span: the cursor back into view.
    void keepCursorInView();

    const StatusRing& ring_;
    std::array<bool, kStatusChannelCount> visible_{};
    std::array<std::optional<std::pair<double, double>>, 4> manual_{};
    int64_t span_ = kMinuteMs;
    bool following_ = true;
    int64_t end_ = 0;
    std::optional<int64_t> cursor_;
    std::function<int64_t()> now_;
    // Dragging back.
    std::optional<int> dragX_;
    int64_t dragEnd_ = 0;
    // The columns of the visible channels, kept from frame to frame: a frame
    // recomputes only the columns new samples fell into.
    mutable TrendColumns columns_;
    // Scratch of drawChannel, kept so that a frame allocates nothing.
    mutable std::vector<QLineF> lines_;
    mutable std::vector<QPointF> points_, markers_;
    // The right edge of the last frame: a new sample repaints only once the
    // chart has moved by a pixel (a day's span moves a pixel in 45 s).
    mutable int64_t paintedEnd_ = 0;
    // A live chart repaints once a second: at the status rate it would cost a
    // laptop twice the wake-ups for no more to read.
    int repaintInterval_ = 1000;
    QElapsedTimer sincePaint_;
    QTimer pendingRepaint_;
    mutable std::vector<TrendTick> ticks_;
    // This frame's dense channels (bit c: more samples than pixels, drawn as
    // a stroke per column).
    mutable uint32_t denseChannels_ = 0;
    mutable LocalOffset localOffset_;
    // The time labels of the last frame.
    mutable TickLabels labels_;
    // The labels laid out, for the font they were laid out with.
    mutable QHash<QString, QStaticText> staticTexts_;
    mutable QFont labelFont_;
    // The kept chart image, what it was drawn for, its first grid column and
    // the columns drawn in it.
    mutable QImage layer_;
    mutable LayerKey layerKey_;
    mutable int64_t layerFirstColumn_ = 0;
    mutable std::array<std::vector<SpanBucket>, kStatusChannelCount> drawn_;
    mutable std::vector<uint8_t> changed_, reach_;
    // The chart image's pixels while it is drawn, and a column's owners
    // (which channel's stroke covers each pixel row) for drawStrokes.
    mutable uchar* layerBits_ = nullptr;
    mutable std::vector<uint8_t> owners_;
    // Each channel's marker, drawn once.
    mutable std::array<QImage, kStatusChannelCount> markerSprites_;
    mutable int columnsRedrawn_ = 0;
};

}  // namespace rkv::ui
