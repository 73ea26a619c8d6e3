// A mark around the control that has the keyboard focus, in every window of
// the program. The style draws its own focus marks only on some controls and
// only after the focus has once moved by the keyboard (a drop-down shows none,
// nor does the first control at start-up); this ring shows it on all of them
// from the start.
#pragma once

#include <QFocusFrame>

namespace rkv::ui {

class FocusMark final : public QFocusFrame {
public:
    explicit FocusMark(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// From now on the focused control of each window carries a FocusMark (one per
// window). Once per process; later calls do nothing.
void InstallFocusMarks();

// The mark of the window `widget` belongs to, or null while it has none.
FocusMark* FocusMarkOf(const QWidget* widget);

// The control the mark goes around when `focus` has the focus: the IP-address
// control for one of its fields, else `focus` itself.
QWidget* MarkedControl(QWidget* focus);

}  // namespace rkv::ui
