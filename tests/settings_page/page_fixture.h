// Shared set-up of the settings-page tests: the page built on its own over a
// device model, scripted prompts, and a watcher that acts inside a modal
// editor while its event loop runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "model/device_model.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/modal_watcher.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/dialog_units.h"
#include "ui/main/ip_address_edit.h"
#include "ui/pages/settingspage.h"

namespace rkv::test {

// Types `text` key by key; characters outside ASCII (Cyrillic) arrive as
// key events that carry only their text, as from a Russian keyboard layout.
inline void TypeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces the whole text of an edit as a user would.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeKeys(edit, text);
}

inline void TypeIp(ui::IpAddressEdit* edit, const QString& dotted) {
    const QStringList octets = dotted.split(QLatin1Char('.'));
    for (int n = 0; n < 4; ++n) TypeInto(edit->field(n), octets.at(n));
}

// A user's double click on a row: the first click (QTest's double click
// alone sends no press) and then the double click.
inline void DoubleClickRow(QTableWidget* list, int row) {
    const QPoint where = list->visualItemRect(list->item(row, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
}

class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest() {
        ApplyDefaults(model);
        page.setClockSource([] { return QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)); });
        page.ensureInitialised();
        page.show();
    }

    template <typename T = QWidget>
    T* control(int id) const {
        T* found = ui::ControlById<T>(&page, id);
        EXPECT_NE(found, nullptr) << "control " << id;
        return found;
    }
    QLineEdit* edit(int id) const { return control<QLineEdit>(id); }
    QTableWidget* list(int id) const { return control<QTableWidget>(id); }
    void click(int id) const { control<QAbstractButton>(id)->click(); }
    QString cell(int listId, int row, int column) const { return list(listId)->item(row, column)->text(); }
    QStringList row(int listId, int r) const {
        QStringList cells;
        for (int c = 0; c < list(listId)->columnCount(); ++c) cells << cell(listId, r, c);
        return cells;
    }

    // The text typed into edit `id` of an open editor.
    static void TypeIn(QDialog* dialog, int id, const QString& text) {
        TypeInto(ui::ControlById<QLineEdit>(dialog, id), text);
    }
    static void Ok(QDialog* dialog) { ui::ControlById<QPushButton>(dialog, 1)->click(); }

    // Double-clicks a cell of a list as a user would: the first click selects
    // the row, the double click opens its editor.
    void doubleClick(int listId, int r) const { DoubleClickRow(list(listId), r); }

    bool appReady_ = (TestApplication(), true);
    DeviceModel model;
    FakePrompts prompts;
    ui::CSettingsPage page{model, prompts};
};

}  // namespace rkv::test
