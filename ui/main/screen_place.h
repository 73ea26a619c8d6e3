// Windows kept inside the screen's available area (without the task bar and
// panels): a window that would reach past an edge is moved in, one larger
// than the area is made smaller.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace rkv::ui {

// The window's outer rectangle `frame` moved (and, when larger than
// `available`, shrunk) so that it lies inside `available`.
QRect PlacedInside(QRect frame, QRect available);

// Where a window of outer size `size` opens beside the window `owner`: to
// its right when there is room, else to its left, else at the right edge of
// the area; level with its top; inside `available` in every case.
QRect PlacedBeside(QSize size, QRect owner, QRect available);

// Places `window` inside its screen's available area now, and again each
// time it is shown (its frame is then known).
void KeepInsideScreen(QWidget* window);
// Moves `window` beside `owner` (see PlacedBeside) before it is first shown.
void PlaceBeside(QWidget* window, const QWidget* owner);

}  // namespace rkv::ui
