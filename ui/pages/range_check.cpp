#include "ui/pages/range_check.h"

#include <QLineEdit>
#include <QWidget>

#include "ui/main/dialog_units.h"
#include "rules/value_rules.h"

namespace rkv::ui {

void FocusAndSelect(QWidget* window, int controlId) {
    QWidget* control = ControlById(window, controlId);
    if (control == nullptr) return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

namespace {

bool Reject(UserPrompts& prompts, QWidget* window, int controlId, const QString& message) {
    prompts.message(message, PromptIcon::Exclamation, PromptButtons::Ok);
    FocusAndSelect(window, controlId);
    return false;
}

}  // namespace

bool CheckByteRange(UserPrompts& prompts, QWidget* window, const QString& name, int controlId, long long value,
                    int low, int high) {
    const std::optional<QString> message = ByteRangeMessage(name, value, low, high);
    return message ? Reject(prompts, window, controlId, *message) : true;
}

bool CheckFloatRange(UserPrompts& prompts, QWidget* window, const QString& name, int controlId, float value,
                     float low, float high) {
    const std::optional<QString> message = FloatRangeMessage(name, value, low, high);
    return message ? Reject(prompts, window, controlId, *message) : true;
}

bool CheckLimit(UserPrompts& prompts, QWidget* window, ParamLimit limit, int controlId, double value, int channel) {
    const LimitRange range = ResolveLimit(limit);
    const QString name = LimitRangeName(limit, channel);
    if (Limit(limit).kind == LimitKind::Whole)
        return CheckByteRange(prompts, window, name, controlId, static_cast<long long>(value),
                              static_cast<int>(range.low), static_cast<int>(range.high));
    return CheckFloatRange(prompts, window, name, controlId, static_cast<float>(value), range.low, range.high);
}

}  // namespace rkv::ui
