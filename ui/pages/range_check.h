// The range checks of the pages and editors, with their message box: on
// failure the rule's message is shown (exclamation icon, OK), the offending
// control gets the focus with its whole text selected, and the caller stores
// nothing. The rules themselves (limits, messages) live in rules/.
#pragma once

#include <QString>
#include <optional>

#include "model/parameter_catalogue.h"
#include "model/ports.h"

class QWidget;

namespace rkv::ui {

// Gives control `controlId` of `window` the focus and selects its whole text.
void FocusAndSelect(QWidget* window, int controlId);

// Shows a rule's range message, if there is one, for control `controlId`.
// Whether the value passed (no message).
bool ShowRangeMessage(UserPrompts& prompts, QWidget* window, int controlId, const std::optional<QString>& message);
// The check against a limit of the parameter catalogue (LimitMessage);
// `channel` (from 1) names the output of the output limits.
bool CheckLimit(UserPrompts& prompts, QWidget* window, ParamLimit limit, int controlId, double value,
                int channel = 0);

}  // namespace rkv::ui
