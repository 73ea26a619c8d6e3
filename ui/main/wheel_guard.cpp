#include "ui/main/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace rkv::ui {

namespace {

// A control whose value the wheel steps (a scroll bar only scrolls).
QWidget* ValueControl(QObject* object) {
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) return spin;
    if (auto* slider = qobject_cast<QAbstractSlider*>(object); slider && !qobject_cast<QScrollBar*>(object))
        return slider;
    return nullptr;
}

class WheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            // The application hands the focus to a control under the wheel
            // that asks for it (Qt's own default for these) before anyone
            // sees the wheel event: the click and Tab suffice.
            if (QWidget* control = ValueControl(watched); control && control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
        } else if (event->type() == QEvent::Wheel) {
            if (QWidget* control = ValueControl(watched); control && !control->hasFocus()) {
                // Ignored and filtered out: the application offers it to the
                // parents, up to the scroll area that scrolls the page.
                event->ignore();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

void InstallWheelGuard() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    qApp->installEventFilter(new WheelGuard(qApp));
}

}  // namespace rkv::ui
