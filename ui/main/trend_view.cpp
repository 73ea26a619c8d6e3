/*
 * Holds what the chart shows (span, following or a fixed right edge, visible channels, manual
 * ranges, cursor) and turns keys, the wheel and the mouse into changes of it. Each change calls
 * update() and emits the matching signal. paintEvent then packs the state into a TrendFrame for
 * the renderer. While following, endTime() reads the clock, so the view moves on its own, and
 * samplesAdded() limits how often that repaints. Every change that moves the edges or the span
 * calls keepCursorInView() last, so the cursor is clamped to the new edges.
 */
#include "ui/main/trend_view.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace rkv::ui {

TrendView::TrendView(const StatusRing& ring, QWidget* parent) : QWidget(parent), ring_(ring), renderer_(ring) {
    // A one-shot timer that only calls update(); qOverload picks the no-argument overload of
    // update().
    pendingRepaint_.setSingleShot(true);
    pendingRepaint_.setTimerType(Qt::CoarseTimer);
    connect(&pendingRepaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setMouseTracking(true);
    // Qt does not erase the widget before paintEvent, so each frame paints over what the last one
    // left.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
    // A Tab stop: the cursor moves from the keyboard too.
    setFocusPolicy(Qt::StrongFocus);
    for (int c = 0; c < 4; ++c) visible_[static_cast<size_t>(c)] = true;  // T1-T4 at first
}

void TrendView::setChannelVisible(int channel, bool visible) {
    // Out-of-range channels and unchanged visibility return early, so no repaint or signal
    // follows. cursorChanged is emitted because cursorReading() fills values only for visible
    // channels.
    if (channel < 0 || channel >= kStatusChannelCount || visible_[static_cast<size_t>(channel)] == visible) return;
    visible_[static_cast<size_t>(channel)] = visible;
    update();
    emit cursorChanged();
}

void TrendView::setSpan(int64_t spanMs) {
    spanMs = std::clamp(spanMs, kMinSpanMs, kMaxSpanMs);
    if (spanMs == span_) return;
    // Example: end 100000 and span 60000 put the middle at 70000. A new span of 600000 gives end
    // 100000 - 30000 + 300000 = 370000, and the middle is still 70000.
    if (!following_) end_ = end_ - span_ / 2 + spanMs / 2;  // keep the middle in view
    span_ = spanMs;
    update();
    emit spanChanged(span_);
    keepCursorInView();
}

void TrendView::setFollowing(bool following) {
    if (following == following_) return;
    // Pausing freezes the clock's current time as end_, so the chart stops where it was.
    if (!following) end_ = endTime();
    following_ = following;
    update();
    emit followingChanged(following_);
    keepCursorInView();
}

void TrendView::setEndTime(int64_t timeMs) {
    end_ = timeMs;
    // Any explicit end time pauses the view.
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
    // Keys with any modifier other than the keypad flag go to the base class, so shortcuts like
    // Shift+Left still work.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    CursorMove move;
    switch (event->key()) {
    case Qt::Key_Left: move = CursorMove::ColumnBack; break;
    case Qt::Key_Right: move = CursorMove::ColumnForward; break;
    // Page Up moves the cursor forward in time and Page Down moves it back.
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
    // A range that is not strictly increasing, including one with NaN, is cleared, and the axis
    // goes back to scaling to the data.
    if (range && !(range->first < range->second)) range.reset();
    manual_[static_cast<size_t>(axis)] = range;
    update();
}

std::optional<std::pair<double, double>> TrendView::manualRange(ChannelAxis axis) const {
    return manual_[static_cast<size_t>(axis)];
}

std::pair<double, double> TrendView::axisRange(ChannelAxis axis) const {
    // The discrete axis always scales to the data; a manual range stored for it is ignored.
    if (axis != ChannelAxis::Discrete)
        if (const auto m = manual_[static_cast<size_t>(axis)]) return *m;
    const int64_t t1 = endTime();
    return RingRange(ring_, axis, visibleMask(), t1 - span_, t1);
}

uint32_t TrendView::visibleMask() const {
    uint32_t mask = 0;
    for (int c = 0; c < kStatusChannelCount; ++c)
        if (visible_[static_cast<size_t>(c)]) mask |= 1u << c;
    return mask;
}

TrendFontSizes TrendView::fontSizes() const {
    const QFontMetrics fm(font());
    // The widths are measured from sample strings: the widest value label and the widest date-time
    // label.
    return {fm.height(), fm.ascent(), fm.horizontalAdvance(QStringLiteral("-0000.00")),
            fm.horizontalAdvance(QStringLiteral("00.00 00:00:00"))};
}

QRect TrendView::plotRect() const {
    const QFontMetrics fm(font());
    return TrendPlotRect(size(), {fm.height(), fm.ascent(), fm.horizontalAdvance(QStringLiteral("-0000.00")), 0});
}

int64_t TrendView::timeAtX(double x) const { return timeAxis().timeAt(x); }

double TrendView::xAtTime(int64_t timeMs) const { return timeAxis().xAt(timeMs); }

void TrendView::samplesAdded() {
    if (!following_ || !isVisible()) return;
    // This is the time one pixel column covers. If the right edge has moved less than that since
    // the last paint, nothing is drawn.
    const int64_t perPixel = timeAxis().timeOfPixels(1);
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
    // Setting the same time again neither repaints nor signals.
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
    // If there is no sample at or before the cursor, or the newest one is more than maxGapMs old,
    // the reading keeps only the time.
    if (!at || *cursor_ - ring_.timeAt(*at) > ring_.maxGapMs()) return r;
    // A lost link after that sample: nothing was known at the cursor.
    if (*at + 1 < ring_.size() && ring_.breakBefore(*at + 1) && *cursor_ - ring_.timeAt(*at) > 1000) return r;
    for (int c = 0; c < kStatusChannelCount; ++c)
        if (visible_[static_cast<size_t>(c)]) r.values[static_cast<size_t>(c)] = ring_.valueAt(*at, c);
    return r;
}

void TrendView::paintEvent(QPaintEvent*) {
    TrendFrame frame;
    frame.size = size();
    frame.ratio = devicePixelRatioF();
    frame.font = font();
    frame.sizes = fontSizes();
    frame.base = palette().color(QPalette::Base);
    frame.text = palette().color(QPalette::WindowText);
    frame.visible = visibleMask();
    frame.manual = manual_;
    frame.span = span_;
    frame.end = endTime();
    frame.cursor = cursor_;
    frame.following = following_;
    // samplesAdded() compares against these. The pending timer is stopped because this paint
    // already shows the newest data.
    paintedEnd_ = frame.end;
    sincePaint_.start();
    pendingRepaint_.stop();
    QPainter p(this);
    renderer_.draw(p, frame);
}

void TrendView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // The time under the pointer is taken with the old span, before it changes. While following,
    // only the span changes and the right edge stays at now.
    const int64_t anchor = timeAtX(event->position().x());
    const int64_t end = endTime();
    const int64_t newSpan = ZoomedSpan(span_, delta);
    if (newSpan == span_) return;
    if (!following_) end_ = ZoomedEnd(end, anchor, span_, newSpan);
    span_ = newSpan;
    update();
    emit spanChanged(span_);
    keepCursorInView();
    event->accept();
}

void TrendView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The start x and end time are kept, so each move computes the offset from the press rather
    // than adding up small steps.
    dragX_ = static_cast<int>(event->position().x());
    dragEnd_ = endTime();
    setCursorTime(timeAtX(event->position().x()));
}

void TrendView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (dragX_ && (event->buttons() & Qt::LeftButton)) {
        const int dx = static_cast<int>(x) - *dragX_;
        // While following, a drag starts only after 3 pixels, so a slightly shaky click does not
        // pause. Once paused, any movement pans.
        if (std::abs(dx) >= 3 || !following_) {
            const int64_t shift = timeAxis().timeOfPixels(dx);
            // Dragging right (dx > 0) moves the end earlier, so the data moves with the pointer.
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
    // The cursor follows the pointer whether or not a drag is panning.
    setCursorTime(timeAtX(x));
}

// After release, moves no longer pan until the next left press.
void TrendView::mouseReleaseEvent(QMouseEvent*) { dragX_.reset(); }

// Leaving the widget does not hide the cursor; it stays at the last pointer time.
void TrendView::leaveEvent(QEvent*) {}

}  // namespace rkv::ui
