// Whether a window's texts fit their controls: each control's text measured
// with its font against the room its style leaves it (frames, margins, the
// indicator of a check box, the arrow of a drop-down, the picture of a
// button), and each control's place among its neighbours (inside the group
// box it stands in, below the group's title, over no other control).
#pragma once

#include <QStringList>

class QWidget;

namespace rkv::test {

// Every problem found among the descendants of `window`, one line each,
// naming the control (its id, else its class) and its text; empty when all
// fits. The parts of a composite control (the field of a drop-down, a
// list's scroll bars) are judged with their control.
QStringList TextFitProblems(const QWidget* window);

}  // namespace rkv::test
