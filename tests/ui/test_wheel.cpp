// The mouse wheel over every page and window: over a drop-down, a spin box, a
// date or time field (found by their type) without the keyboard focus it
// changes no value, gives no focus and scrolls the page around it; with the
// focus it steps the value, as a user who clicked the control expects.
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "tests/ui/opened_windows.h"
#include "tests/ui/ui_fixture.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// The controls whose value a wheel may step (a scroll bar only scrolls).
bool TakesWheelSteps(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

QString ValueOf(const QWidget* w) {
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return QString::number(combo->currentIndex());
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return spin->text();
    if (auto* slider = qobject_cast<const QAbstractSlider*>(w)) return QString::number(slider->value());
    return {};
}

// The scroll area that scrolls `w`, if any.
QScrollArea* ScrollAreaOf(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
}

// One notch of the wheel (down: towards the user, as to scroll down) with
// the pointer over `control` (over the first part of a date or time),
// delivered as the window system delivers it: to the widget under the
// pointer, which may be a part of the control, as an event from outside,
// which the application offers to the parents when that widget ignores it
// (and hands the focus to a widget that takes it by the wheel).
void WheelOver(QWidget* control, bool down) {
    QWidget* window = control->window();
    const QPoint at = control->mapTo(window, QPoint(control->width() / 4, control->height() / 2));
    QWidget* target = window->childAt(at);
    ASSERT_TRUE(target == control || control->isAncestorOf(target))
        << "something else lies over " << control->metaObject()->className();
    const QPointF local = target->mapFrom(window, at);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As QTest sends its keys: sendEvent() would mark it as the program's own.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

// The module's records as the window holds them.
QByteArray Records(const DeviceModel& m) {
    QByteArray bytes;
    const auto add = [&](const auto& record) { bytes.append(reinterpret_cast<const char*>(&record), sizeof record); };
    add(m.ethernet);
    add(m.calibrate);
    add(m.avsnc);
    add(m.sntp);
    add(m.wdr);
    add(m.appointments);
    return bytes;
}

class WheelTest : public DialogFixture {
protected:
    WheelTest() : DialogFixture(QStringLiteral("/C")) {
        makeDialog();
        dialog->show();
        // Small, so that every page scrolls.
        dialog->resize(DluX(300), DluY(180));
    }

    // A place the controls are found in: a page of the main window (made
    // current) or a window of its own.
    struct Place {
        QString name;
        QWidget* root;
        std::function<void()> show;
    };

    std::vector<Place> places() {
        std::vector<Place> all;
        CRKV210Sheet& sheet = dialog->sheet();
        for (int n = 0; n < sheet.count(); ++n) {
            QWidget* page = sheet.widget(n);
            all.push_back({sheet.tabText(n), page, [this, page] {
                               dialog->sheet().setCurrentWidget(page);
                               activate(dialog.get());
                           }});
        }
        owned = windows.make(model, prompts, *dialog);
        for (const auto& w : owned) {
            QWidget* window = w.get();
            all.push_back({QString::fromLatin1(window->metaObject()->className()), window, [this, window] {
                               window->show();
                               activate(window);
                           }});
        }
        return all;
    }

    void activate(QWidget* window) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    static std::vector<QWidget*> controls(QWidget* root) {
        std::vector<QWidget*> found;
        for (QWidget* w : root->findChildren<QWidget*>())
            if (TakesWheelSteps(w) && w->isVisible()) found.push_back(w);
        return found;
    }

    OpenedWindows windows;
    std::vector<std::unique_ptr<QWidget>> owned;
};

TEST_F(WheelTest, WithoutTheFocusTheWheelChangesNothingAndScrollsThePage) {
    const QByteArray records = Records(model);
    int wheeled = 0, scrolled = 0;
    for (const Place& place : places()) {
        place.show();
        for (QWidget* control : controls(place.root)) {
            SCOPED_TRACE(place.name.toStdString() + ": " + control->metaObject()->className() + " " +
                         control->objectName().toStdString());
            if (control->hasFocus()) control->clearFocus();
            QWidget* focus = QApplication::focusWidget();
            QScrollArea* area = ScrollAreaOf(control);
            QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
            if (area) area->ensureWidgetVisible(control);
            const bool down = bar == nullptr || bar->value() < bar->maximum();
            const int barBefore = bar ? bar->value() : 0;
            const QString value = ValueOf(control);
            WheelOver(control, down);
            ++wheeled;
            EXPECT_EQ(ValueOf(control), value) << "the value the user did not choose";
            EXPECT_EQ(QApplication::focusWidget(), focus) << "the wheel gave the focus";
            if (bar && bar->maximum() > 0) {
                ++scrolled;
                if (down)
                    EXPECT_GT(bar->value(), barBefore) << "the page scrolls down";
                else
                    EXPECT_LT(bar->value(), barBefore) << "the page scrolls up";
            }
        }
    }
    EXPECT_EQ(Records(model), records) << "nothing reached the module's records";
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    std::cout << "[ wheel    ] " << wheeled << " controls, " << scrolled << " in a page that scrolled\n";
    EXPECT_GE(wheeled, 7) << "the settings page's drop-downs, date and time, the sensor editors' and the trend window's";
    EXPECT_GE(scrolled, 5) << "the settings page scrolled under the wheel";
}

TEST_F(WheelTest, WithTheFocusTheWheelStepsTheValue) {
    int stepped = 0;
    for (const Place& place : places()) {
        place.show();
        for (QWidget* control : controls(place.root)) {
            SCOPED_TRACE(place.name.toStdString() + ": " + control->metaObject()->className() + " " +
                         control->objectName().toStdString());
            auto* combo = qobject_cast<QComboBox*>(control);
            if (!control->isEnabled() || (combo && combo->count() < 2)) continue;
            control->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const QString value = ValueOf(control);
            WheelOver(control, true);
            if (ValueOf(control) == value) WheelOver(control, false);  // at the end of its range
            EXPECT_NE(ValueOf(control), value);
            ++stepped;
        }
    }
    EXPECT_GE(stepped, 5);
}

}  // namespace
}  // namespace rkv::test
