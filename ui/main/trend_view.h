// A strip chart of the status channels: one column per pixel, min and max in
// each, drawn by TrendRenderer (which keeps the picture between frames); this
// widget holds what the user chose and takes the input. While following,
// the newest data sits at the right edge; dragging
// back or setFollowing(false) pauses; the wheel zooms the time axis; the
// mouse or the keyboard places a cursor whose time and values
// cursorReading() gives; it stays within the view when the span changes.
//
// The rest of the program knows only this interface, so the chart can move
// to another plotting module without touching the window around it.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "model/status_channels.h"
#include "model/status_ring.h"
#include "model/trend_cursor.h"
#include "model/trend_geometry.h"
#include "ui/main/trend_renderer.h"

namespace rkv::ui {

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
    int columnsRedrawn() const { return renderer_.columnsRedrawn(); }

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
    uint32_t visibleMask() const;
    TrendFontSizes fontSizes() const;
    TrendTimeAxis timeAxis() const { return {plotRect(), startTime(), span_}; }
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
    // The right edge of the last frame: a new sample repaints only once the
    // chart has moved by a pixel (a day's span moves a pixel in 45 s).
    int64_t paintedEnd_ = 0;
    // A live chart repaints once a second: at the status rate it would cost a
    // laptop twice the wake-ups for no more to read.
    int repaintInterval_ = 1000;
    QElapsedTimer sincePaint_;
    QTimer pendingRepaint_;
    TrendRenderer renderer_;
};

}  // namespace rkv::ui
