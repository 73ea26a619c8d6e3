// The range checks of the pages and editors, with their message box: on
// failure the message is shown (exclamation icon, OK), the offending control
// gets the focus with its whole text selected, and the caller stores nothing.
#pragma once

#include <QString>

#include "model/parameter_catalogue.h"
#include "model/ports.h"

class QWidget;

namespace rkv::ui {

// Gives control `controlId` of `window` the focus and selects its whole text.
void FocusAndSelect(QWidget* window, int controlId);

bool CheckByteRange(UserPrompts& prompts, QWidget* window, const QString& name, int controlId, long long value,
                    int low, int high);
bool CheckFloatRange(UserPrompts& prompts, QWidget* window, const QString& name, int controlId, float value,
                     float low, float high);
// The check against a limit of the parameter catalogue; `channel` (from 1)
// names the output of the output limits.
bool CheckLimit(UserPrompts& prompts, QWidget* window, ParamLimit limit, int controlId, double value,
                int channel = 0);

}  // namespace rkv::ui
