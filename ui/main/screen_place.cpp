/*
 * Keeps windows inside their screen's available area and places secondary windows beside an owner
 * window. PlacedInside and PlacedBeside work only on outer rectangles, meaning the window with its
 * frame. Place and PlaceBeside add the frame widths from FrameOf to a widget's geometry, compute
 * the outer rectangle, then remove the frame again to resize and move the widget. KeepInsideScreen
 * places the window at once, and its ScreenKeeper filter places it again on each Show and once
 * more after the event loop turns, when the real frame exists.
 */
#include "ui/main/screen_place.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace rkv::ui {

QRect PlacedInside(QRect frame, QRect available) {
    // An invalid area, such as a screen with no geometry, leaves the frame as it is.
    if (!available.isValid()) return frame;
    // The frame is shrunk first, so the moves below always succeed: 1200x900 in a 1024x768 area at
    // 0,0 becomes 1024x768. A frame at x=900 that is 300 wide, in an area spanning x 0 to 1023,
    // has its right edge 1199 pulled in to 1023, so its left edge becomes 724.
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
    if (frame.right() > available.right()) frame.moveRight(available.right());
    if (frame.bottom() > available.bottom()) frame.moveBottom(available.bottom());
    if (frame.left() < available.left()) frame.moveLeft(available.left());
    if (frame.top() < available.top()) frame.moveTop(available.top());
    return frame;
}

QRect PlacedBeside(QSize size, QRect owner, QRect available) {
    // The first try is to start one pixel right of the owner, with its top level with the owner's
    // top.
    QRect frame(QPoint(owner.right() + 1, owner.top()), size);
    if (frame.right() > available.right()) {
        // If the window does not fit on the right, it goes left of the owner. If that also crosses
        // the area's left edge, it goes flush with the area's right edge, and PlacedInside then
        // clamps whatever still sticks out.
        frame.moveRight(owner.left() - 1);
        if (frame.left() < available.left()) frame.moveRight(available.right());
    }
    return PlacedInside(frame, available);
}

namespace {

// The frame the window system will draw: the real one once the window is
// shown, before that a title bar and a thin border as most window managers
// draw them.
QMargins FrameOf(const QWidget* w) {
    // Once the window is shown, the frame widths are the gaps between frameGeometry and geometry
    // on each side.
    if (w->isVisible()) {
        const QRect outer = w->frameGeometry(), inner = w->geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }
    // Before the window is shown, this estimates a border on every side plus a title bar on top,
    // from the widget's style.
    const int border = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    return {border, title + border, border, border};
}

void Place(QWidget* w) {
    const QScreen* screen = w->screen();
    if (screen == nullptr) return;
    const QMargins frame = FrameOf(w);
    const QRect outer = w->geometry().marginsAdded(frame);
    const QRect placed = PlacedInside(outer, screen->availableGeometry());
    // A window that already lies inside the area is neither resized nor moved.
    if (placed == outer) return;
    const QRect inner = placed.marginsRemoved(frame);
    // The new size is never below the minimum size, so a window with a large minimum may still
    // reach past the area.
    if (inner.size() != w->size()) w->resize(inner.size().expandedTo(w->minimumSize()));
    if (placed.topLeft() != w->pos()) w->move(placed.topLeft());  // a window's pos() is its frame's
}

class ScreenKeeper final : public QObject {
public:
    // The filter is a child of the window, so it is destroyed with the window.
    explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            Place(window_);
            // Once the window system has framed the window, with its real frame.
            QTimer::singleShot(0, window_, [w = window_] { Place(w); });
        }
        // The filter never consumes the event, so Show still reaches the window.
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

void PlaceBeside(QWidget* window, const QWidget* owner) {
    const QScreen* screen = owner->screen();
    if (screen == nullptr) return;
    const QMargins frame = FrameOf(window);
    const QRect placed =
        PlacedBeside(window->size().grownBy(frame), owner->frameGeometry(), screen->availableGeometry());
    // The minimum size wins over the computed size here too. The move goes to the frame's top-left
    // corner.
    window->resize(placed.marginsRemoved(frame).size().expandedTo(window->minimumSize()));
    window->move(placed.topLeft());
}

void KeepInsideScreen(QWidget* window) {
    // Placing now covers a window that is already visible. The filter covers every later Show.
    window->installEventFilter(new ScreenKeeper(window));
    Place(window);
}

}  // namespace rkv::ui
