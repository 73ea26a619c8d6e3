/*
 * Shows a failed range check to the user and puts the focus back on the control that failed.
 * ShowRangeMessage returns true when there is no message; otherwise it shows the box, focuses the
 * control and returns false. CheckLimit builds that message from a catalogue limit.
 */
#include "ui/pages/range_check.h"

#include <QLineEdit>
#include <QWidget>

#include "ui/main/dialog_units.h"
#include "rules/value_rules.h"

namespace rkv::ui {

void FocusAndSelect(QWidget* window, int controlId) {
    QWidget* control = ControlById(window, controlId);
    // A control id the window does not have shows the message but moves no focus.
    if (control == nullptr) return;
    control->setFocus(Qt::OtherFocusReason);
    // Only line edits get their text selected; other controls just take the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

bool ShowRangeMessage(UserPrompts& prompts, QWidget* window, int controlId, const std::optional<QString>& message) {
    if (!message) return true;
    prompts.message(*message, PromptIcon::Exclamation, PromptButtons::Ok);
    FocusAndSelect(window, controlId);
    return false;
}

bool CheckLimit(UserPrompts& prompts, QWidget* window, ParamLimit limit, int controlId, double value, int channel) {
    return ShowRangeMessage(prompts, window, controlId, LimitMessage(limit, value, channel));
}

}  // namespace rkv::ui
