// Shared set-up of the control page tests: the page on its own, driven
// through its control ids, with scripted prompts; helpers that type into an
// edit, click a button and answer the descriptions editor.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/modal_watcher.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "model/device_model.h"
#include "tests/support/fake_prompts.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/dialog_units.h"
#include "ui/pages/controlpage.h"
#include "ui/pages/listappointment.h"
#include "ui/pages/setappointment.h"

namespace rkv::test {

// Types `text` into `widget` key by key, as a user would. QTest::keyClicks
// knows only ASCII keys; a Cyrillic letter arrives as a key event carrying
// its text, as a Russian keyboard layout sends it.
inline void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, static_cast<char>(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline QString AskSave() { return QString::fromUtf8(ui::kAskSaveInModule); }

// What a double click on a description list brought up.
struct EditorSeen {
    bool opened = false;
    QString caption;
    QString text;    // the edit's text when the editor opened
    int maxLength = 0;
};

// Double-clicks `list` at `point` (viewport coordinates). When the
// descriptions editor opens, `act` runs on it from inside its modal loop and
// must close it.
inline EditorSeen DoubleClickList(QTableWidget* list, QPoint point, const std::function<void(ui::CSetAppointment&)>& act) {
    EditorSeen seen;
    ModalWatcher watcher([&](QDialog* shown) {
        auto* editor = qobject_cast<ui::CSetAppointment*>(shown);
        if (editor == nullptr) {
            shown->reject();
            return;
        }
        seen.opened = true;
        seen.caption = editor->windowTitle();
        auto* edit = ui::ControlById<QLineEdit>(editor, ui::IDC_APPOINTMENT_TEXT);
        seen.text = edit->text();
        seen.maxLength = edit->maxLength();
        act(*editor);
        if (editor->isVisible()) editor->reject();  // never leave a test hanging
    });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QCoreApplication::processEvents();
    return seen;
}

inline QPoint RowPoint(QTableWidget* list, int row) { return list->visualItemRect(list->item(row, 1)).center(); }

// Types `text` into the editor and presses its OK button.
inline std::function<void(ui::CSetAppointment&)> TypeAndOk(const QString& text) {
    return [text](ui::CSetAppointment& editor) {
        auto* edit = ui::ControlById<QLineEdit>(&editor, ui::IDC_APPOINTMENT_TEXT);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        TypeText(edit, text);
        ui::ControlById<QAbstractButton>(&editor, ui::IDC_APPOINTMENT_OK)->click();
    };
}

class ControlPageFixture : public ::testing::Test {
protected:
    ControlPageFixture() {
        TestApplication();
        page = std::make_unique<ui::CControlPage>(model, prompts);
        page->ensureInitialised();
        page->show();
    }

    template <class T = QWidget>
    T* control(int id) const {
        T* found = ui::ControlById<T>(page.get(), id);
        EXPECT_NE(found, nullptr) << "control " << id;
        return found;
    }
    QString editText(int id) const { return control<QLineEdit>(id)->text(); }
    // Replaces an edit's text by typing, as a user would.
    void type(int id, const QString& text) {
        QLineEdit* edit = control<QLineEdit>(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        TypeText(edit, text);
    }
    void click(int id) { control<QAbstractButton>(id)->click(); }
    bool checked(int id) const { return control<QAbstractButton>(id)->isChecked(); }
    ui::CListAppointment* list(DescriptionKind kind) const { return page->list(kind); }
    // The module's record after a read, as the main dialog hands it over.
    void moduleWdrRead(const WdrBlock& wdr) {
        model.wdr = wdr;
        page->RefreshWdr();
    }
    int32_t requested() const { return model.UsbRequestedCommand.load(); }

    DeviceModel model;
    FakePrompts prompts;
    std::unique_ptr<ui::CControlPage> page;
};

}  // namespace rkv::test
