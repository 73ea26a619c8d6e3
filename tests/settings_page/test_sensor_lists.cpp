// The sensor lists and their editors, driven as a user would: double click a
// row, type into the editor, OK or Cancel, then the group's write button.
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>

#include "model/commands.h"
#include "tests/settings_page/page_fixture.h"
#include "tests/support/locale_guard.h"
#include "ui/main/dialog_template.h"
#include "rules/sensor_rules.h"
#include "ui/pages/sensor_lists.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// The confirmation that each write button shows before it sends anything. The scripted answer, Ok
// or Cancel, decides whether the page's array reaches the model.
const QString kSave = QStringLiteral("Сохранить параметры в памяти контроллера?");
// The warning for a sensor-type change that crosses from analog to digital. The text, newlines
// included, must match exactly what the fake prompts record.
const QString kToDigital =
    QStringLiteral("При смене типа датчика\nс аналогового на цифровой\nнеобходима перезагрузка контроллера");
const QString kToAnalog =
    QStringLiteral("При смене типа датчика\nс цифрового на аналоговый\nнеобходима перезагрузка контроллера");

// Gives every temperature and analog input of the model known values, then refreshes both lists so
// that their rows mirror the model. The page keeps its own working copy: it is read back with
// page.tIns() and page.aIns(), and it reaches the model only through a write button.
class SensorListTest : public SettingsPageTest {
protected:
    SensorListTest() {
        for (int n = 0; n < 4; ++n) {
            TInParams& t = model.tIns().t[n];
            t.sensorType = 0;
            // A different calCode for each input lets a later check confirm that editing a row
            // leaves this field alone, as with 0x103 for T4.
            t.calCode = static_cast<uint16_t>(0x100 + n);
            t.min = -70.0f;
            t.max = 150.0f;
            // Each input's reserved bytes get their own fill, 0xE0 + n. After a write, the check
            // that T2 still holds 0xE1 shows that bytes the page never shows survive.
            std::memset(t.reserved, 0xE0 + n, sizeof t.reserved);
        }
        for (int n = 0; n < 6; ++n) {
            AInParams& a = model.aIns().a[n];
            a.mode = 2;
            a.lowValue = 0.0f;
            a.highValue = 10.0f;
            a.min = -1.0f;
            a.max = 14.0f;
            std::memset(a.reserved, 0xA0 + n, sizeof a.reserved);
        }
        // The lists show only what a refresh copied in, so the values set above appear only after
        // these two calls.
        page.RefreshTIns();
        page.RefreshAIns();
    }

    // Edits T(row+1): chooses `type`, types MIN and MAX, OK.
    void editTIn(int row, int type, const char* min, const char* max) {
        // The callback runs inside the editor's modal loop. It closes the dialog with OK, so
        // control comes back to doubleClick afterwards.
        ModalWatcher watcher([&](QDialog* dialog) {
            ControlById<QComboBox>(dialog, 1143)->setCurrentIndex(type);
            TypeIn(dialog, 1073, QString::fromUtf8(min));
            TypeIn(dialog, 1074, QString::fromUtf8(max));
            Ok(dialog);
        });
        doubleClick(1142, row);
        // Exactly one editor opening shows that the double click reached the row.
        EXPECT_EQ(watcher.opened(), 1);
    }
};

TEST_F(SensorListTest, RefreshShowsTheModuleInputs) {
    model.tIns().t[2].sensorType = 20;
    model.tIns().t[2].correction = -1.5f;
    model.aIns().a[5].mode = 1;
    model.aIns().a[5].highValue = 20.0f;
    page.RefreshTIns();
    page.RefreshAIns();
    EXPECT_EQ(row(1142, 0), (QStringList{"T1", "Pt1000 (1,385)", "-70.00", "150.00", "0.00"}));
    EXPECT_EQ(row(1142, 2), (QStringList{"T3", "???", "-70.00", "150.00", "-1.50"}));
    EXPECT_EQ(row(1143, 0), (QStringList{"AI1", "4-20mA", "0.00", "10.00", "-1.00", "14.00", "0.00"}));
    EXPECT_EQ(row(1143, 5), (QStringList{"AI6", "0-20mA", "0.00", "20.00", "-1.00", "14.00", "0.00"}));
}

TEST_F(SensorListTest, EditorOpensWithTheRowsValues) {
    model.tIns().t[1].sensorType = 7;
    model.tIns().t[1].correction = 2.5f;
    page.RefreshTIns();
    QStringList seen;
    {
        ModalWatcher watcher([&](QDialog* dialog) {
            // The editor's fields are read before it is rejected, so this look leaves the row
            // unchanged.
            seen << dialog->windowTitle() << ControlById<QComboBox>(dialog, 1143)->currentText()
                 << ControlById<QLineEdit>(dialog, 1073)->text() << ControlById<QLineEdit>(dialog, 1074)->text()
                 << ControlById<QLineEdit>(dialog, 1081)->text();
            EXPECT_EQ(ControlById<QComboBox>(dialog, 1143)->count(), 16);
            EXPECT_EQ(ControlById<QPushButton>(dialog, 1)->text(), QStringLiteral("ОК"));
            EXPECT_EQ(ControlById<QPushButton>(dialog, 2)->text(), QStringLiteral("Отмена"));
            // The editor's size is given in dialog units, the same units as the page's control
            // templates.
            EXPECT_EQ(dialog->size(), DluSize(211, 134));
            dialog->reject();
        });
        doubleClick(1142, 1);
    }
    // Type 7 opens with "NTC 10k_A" selected in the combo box.
    EXPECT_EQ(seen, (QStringList{"Аналоговый вход T2", "NTC 10k_A", "-70.00", "150.00", "2.50"}));

    seen.clear();
    ModalWatcher aWatcher([&](QDialog* dialog) {
        seen << dialog->windowTitle() << ControlById<QComboBox>(dialog, 1143)->currentText();
        // The analog editor's edits are read in the list's column order after the mode: low value,
        // high value, MIN, MAX, correction.
        for (int id : {1075, 1076, 1073, 1074, 1081}) seen << ControlById<QLineEdit>(dialog, id)->text();
        EXPECT_EQ(ControlById<QComboBox>(dialog, 1143)->count(), 3);
        EXPECT_EQ(dialog->size(), DluSize(278, 166));
        dialog->reject();
    });
    doubleClick(1143, 2);
    EXPECT_EQ(seen, (QStringList{"Аналоговый вход AI3", "4-20mA", "0.00", "10.00", "-1.00", "14.00", "0.00"}));
}

// Only a change that crosses between the analog and digital families warns. Type 13 counts as
// analog here, since 13 to 11 gives the to-digital warning. Types 11 and 12 are both digital, so a
// change between them stays silent.
TEST_F(SensorListTest, TypeChangesWarnOnlyBetweenAnalogAndDigital) {
    const struct {
        uint16_t from;
        int to;
        std::optional<QString> warning;
    } cases[] = {
        {7, 11, kToDigital},     // NTC 10k_A to DS18B20
        {11, 12, std::nullopt},  // DS18B20 to DS18S20
        {13, 11, kToDigital},    // Дискр. вход DIN to DS18B20
        {12, 15, kToAnalog},     // DS18S20 to Pt100 (1,385)
    };
    for (const auto& c : cases) {
        prompts.clear();
        model.tIns().t[1].sensorType = c.from;
        // A stored MAX of 100 lets the typed range 0..100 pass for digital targets too, whose MAX
        // stops at 125.
        model.tIns().t[1].max = 100.0f;
        page.RefreshTIns();
        if (c.warning) prompts.expectMessage(*c.warning, PromptAnswer::Cancel);  // the answer does not matter
        editTIn(1, c.to, "0", "100");
        EXPECT_TRUE(prompts.scriptDone()) << c.from << "->" << c.to;
        EXPECT_EQ(prompts.recorded().size(), c.warning ? 1u : 0u) << c.from << "->" << c.to;
        if (c.warning) {
            // The type warning has no icon and offers OK and Cancel. A refused range value, by
            // contrast, shows the exclamation icon.
            EXPECT_EQ(prompts.recorded().at(0).icon, PromptIcon::None);
            EXPECT_EQ(prompts.recorded().at(0).buttons, PromptButtons::OkCancel);
        }
        EXPECT_EQ(page.tIns().t[1].sensorType, c.to) << "the change stays";
        EXPECT_EQ(cell(1142, 1, 1), SensorTypeText(static_cast<uint32_t>(c.to)));
    }
}

TEST_F(SensorListTest, RefusedValueKeepsTheEditorOpenWithTheFieldSelected) {
    int attempts = 0;
    ModalWatcher watcher([&](QDialog* dialog) {
        TypeIn(dialog, 1073, QStringLiteral("-80"));
        // The range runs from the fixed low bound -70 up to the row's stored MAX of 150, so -80 is
        // refused.
        prompts.expectMessage(QStringLiteral("Значение <MIN допустимое> должно быть в диапазоне:\n от -70  до  150"));
        Ok(dialog);
        ++attempts;
        EXPECT_TRUE(dialog->isVisible()) << "the editor stays open";
        EXPECT_EQ(dialog->focusWidget(), ControlById<QLineEdit>(dialog, 1073));
        EXPECT_EQ(ControlById<QLineEdit>(dialog, 1073)->selectedText(), QStringLiteral("-80"));
        EXPECT_EQ(prompts.recorded().back().icon, PromptIcon::Exclamation);
        // The comma is taken as a decimal mark in any locale: "-20,5" is stored as -20.5.
        TypeIn(dialog, 1073, QStringLiteral("-20,5"));
        // Enter in an edit is the editor's OK.
        QTest::keyClick(ControlById<QLineEdit>(dialog, 1073), Qt::Key_Return);
        ++attempts;
    });
    doubleClick(1142, 3);
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_FLOAT_EQ(page.tIns().t[3].min, -20.5f);
    EXPECT_EQ(cell(1142, 3, 2), QStringLiteral("-20.50"));
    EXPECT_EQ(page.tIns().t[3].calCode, 0x103);
    // Only the page's copy changed. The model keeps -70 until a write button sends the array.
    EXPECT_EQ(model.tIns().t[3].min, -70.0f) << "nothing reaches the model before the write button";
}

TEST_F(SensorListTest, CancelAndEscChangeNothingAndWarnNothing) {
    // A byte copy taken before the edits. The memcmp below then covers every field, reserved bytes
    // included.
    const TInsBlock before = page.tIns();
    {
        ModalWatcher watcher([&](QDialog* dialog) {
            ControlById<QComboBox>(dialog, 1143)->setCurrentIndex(11);
            TypeIn(dialog, 1073, QStringLiteral("5"));
            ControlById<QPushButton>(dialog, 2)->click();
        });
        doubleClick(1142, 0);
        EXPECT_EQ(watcher.opened(), 1);
    }
    {
        ModalWatcher watcher([&](QDialog* dialog) {
            ControlById<QComboBox>(dialog, 1143)->setCurrentIndex(12);
            TypeIn(dialog, 1073, QStringLiteral("5"));
            QTest::keyClick(ControlById<QLineEdit>(dialog, 1073), Qt::Key_Escape);
        });
        doubleClick(1142, 2);
        EXPECT_EQ(watcher.opened(), 1);
    }
    // Neither Cancel (button id 2) nor Escape in an edit may leave a trace in any byte of the
    // array, in a list cell, or in a warning prompt.
    EXPECT_EQ(0, std::memcmp(&page.tIns(), &before, sizeof before));
    EXPECT_EQ(cell(1142, 0, 1), QStringLiteral("Pt1000 (1,385)"));
    EXPECT_EQ(cell(1142, 2, 2), QStringLiteral("-70.00"));
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(SensorListTest, UnknownTypeOpensWithoutSelectionAndOkStores65535) {
    model.tIns().t[0].sensorType = 20;
    page.RefreshTIns();
    EXPECT_EQ(cell(1142, 0, 1), QStringLiteral("???"));
    int selected = 0;
    ModalWatcher watcher([&](QDialog* dialog) {
        selected = ControlById<QComboBox>(dialog, 1143)->currentIndex();
        Ok(dialog);
    });
    doubleClick(1142, 0);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(page.tIns().t[0].sensorType, 65535);
    EXPECT_EQ(cell(1142, 0, 1), QStringLiteral("???"));
    EXPECT_TRUE(prompts.recorded().empty()) << "65535 is no digital type, nor is 20";
}

TEST_F(SensorListTest, DoubleClickOpensOnlyTheSelectedRowUnderThePointer) {
    ModalWatcher watcher([](QDialog* dialog) { dialog->reject(); });
    QTableWidget* l = list(1142);
    // Below the last row: nothing.
    const QRect last = l->visualItemRect(l->item(3, 1));
    const QPoint below(last.center().x(), last.bottom() + 3);
    // Without this guard, the point could land on a row and the "nothing opens" check would prove
    // nothing.
    ASSERT_LT(l->rowAt(below.y()), 0) << "the list leaves room below its last row";
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(watcher.opened(), 0);
    // A double click that arrives on a row other than the selected one: nothing.
    l->selectRow(0);
    const QPoint onRow2 = l->visualItemRect(l->item(2, 1)).center();
    // A raw double-click event with no press before it. It therefore cannot select row 2, which
    // stays unselected while row 0 is selected.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, onRow2, l->viewport()->mapToGlobal(onRow2), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(l->viewport(), &dbl);
    EXPECT_EQ(watcher.opened(), 0);
    // The selected row under the pointer: its editor.
    doubleClick(1142, 2);
    EXPECT_EQ(watcher.opened(), 1);
}

TEST_F(SensorListTest, WriteButtonsAskThenSendTheWholeArray) {
    prompts.expectMessage(kToDigital);
    // Type 0 to 11 crosses to digital, so the warning is scripted. The range -10..100 fits the
    // digital MAX range of -10..125.
    editTIn(1, 11, "-10", "100");  // T2 to DS18B20
    prompts.clear();
    ModalWatcher watcher([&](QDialog* dialog) {
        ControlById<QComboBox>(dialog, 1143)->setCurrentIndex(0);
        TypeIn(dialog, 1075, QStringLiteral("-5"));
        // 250.5 passes: the high value's range runs from the typed low value, -5, up to 999.
        TypeIn(dialog, 1076, QStringLiteral("250,5"));
        Ok(dialog);
    });
    doubleClick(1143, 2);  // AI3 to 0-10V, -5..250.5
    EXPECT_EQ(row(1143, 2), (QStringList{"AI3", "0-10V", "-5.00", "250.50", "-1.00", "14.00", "0.00"}));

    // A snapshot of the module block. After two Cancels it must be byte-identical, and no USB
    // command may have been requested.
    const CalibrateBlock module = model.calibrate;
    prompts.expectMessage(kSave, PromptAnswer::Cancel);
    click(1152);
    prompts.expectMessage(kSave, PromptAnswer::Cancel);
    click(1150);
    EXPECT_EQ(0, std::memcmp(&model.calibrate, &module, sizeof module)) << "Cancel sends nothing";
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);

    prompts.expectMessage(kSave, PromptAnswer::Ok);
    click(1152);
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteTIns);
    // OK copies the page's whole temperature array into the model and requests USB_WriteTIns for
    // it.
    EXPECT_EQ(0, std::memcmp(&model.tIns(), &page.tIns(), sizeof(TInsBlock)));
    EXPECT_EQ(model.tIns().t[1].sensorType, 11);
    EXPECT_FLOAT_EQ(model.tIns().t[1].min, -10.0f);
    EXPECT_EQ(model.tIns().t[1].reserved[0], 0xE1) << "bytes the page does not show stay";
    // The analog inputs keep their old mode until their own button (1150) is pressed.
    EXPECT_EQ(model.aIns().a[2].mode, 2) << "the analog inputs wait for their own button";

    prompts.expectMessage(kSave, PromptAnswer::Ok);
    click(1150);
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteAIns);
    EXPECT_EQ(model.aIns().a[2].mode, 0);
    EXPECT_FLOAT_EQ(model.aIns().a[2].lowValue, -5.0f);
    EXPECT_FLOAT_EQ(model.aIns().a[2].highValue, 250.5f);
    EXPECT_EQ(model.aIns().a[2].reserved[15], 0xA2);
    // Writing the analog inputs leaves the output calibration in the same block untouched.
    EXPECT_EQ(0, std::memcmp(model.calibrate.aoCal, module.aoCal, sizeof module.aoCal));
    EXPECT_TRUE(prompts.scriptDone());
}

// On a Russian desktop the C library reads "-10.5" as -10 and prints "-10,50":
// the editors and lists must do neither, with a point or a comma typed.
TEST_F(SensorListTest, EditorsKeepFractionsUnderARussianLocale) {
    RussianLocale russian;
    // Each pass types every value first with a point and then with a comma. Both must give the
    // same stored floats.
    for (const char* point : {".", ","}) {
        const auto typed = [&](const char* text) {
            return QString::fromUtf8(text).replace(u'.', QString::fromUtf8(point));
        };
        {
            ModalWatcher tWatcher([&](QDialog* dialog) {
                TypeIn(dialog, 1073, typed("-10.5"));
                TypeIn(dialog, 1074, typed("99.75"));
                TypeIn(dialog, 1081, typed("0.25"));
                Ok(dialog);
            });
            doubleClick(1142, 3);
        }
        EXPECT_EQ(row(1142, 3), (QStringList{"T4", "Pt1000 (1,385)", "-10.50", "99.75", "0.25"})) << point;
        // Exact float equality holds because -10.5, 99.75 and 0.25 are exactly representable
        // binary fractions.
        EXPECT_EQ(page.tIns().t[3].min, -10.5f) << point;
        EXPECT_EQ(page.tIns().t[3].max, 99.75f) << point;
        EXPECT_EQ(page.tIns().t[3].correction, 0.25f) << point;

        {
            ModalWatcher aWatcher([&](QDialog* dialog) {
                TypeIn(dialog, 1075, typed("0.5"));
                TypeIn(dialog, 1076, typed("9.75"));
                TypeIn(dialog, 1073, typed("-10.5"));
                TypeIn(dialog, 1074, typed("13.25"));
                TypeIn(dialog, 1081, typed("-0.25"));
                Ok(dialog);
            });
            doubleClick(1143, 4);
        }
        EXPECT_EQ(row(1143, 4), (QStringList{"AI5", "4-20mA", "0.50", "9.75", "-10.50", "13.25", "-0.25"})) << point;
        const AInParams& a = page.aIns().a[4];
        EXPECT_EQ(a.lowValue, 0.5f) << point;
        EXPECT_EQ(a.highValue, 9.75f) << point;
        EXPECT_EQ(a.min, -10.5f) << point;
        EXPECT_EQ(a.max, 13.25f) << point;
        EXPECT_EQ(a.correction, -0.25f) << point;
    }
    // The editor opens with the stored values printed with a point.
    QStringList seen;
    // Even under the Russian locale, the editor prints the stored values with a point.
    ModalWatcher watcher([&](QDialog* dialog) {
        for (int id : {1073, 1074, 1081}) seen << ControlById<QLineEdit>(dialog, id)->text();
        dialog->reject();
    });
    doubleClick(1142, 3);
    EXPECT_EQ(seen, (QStringList{"-10.50", "99.75", "0.25"}));
}

// A C library that read "-70.5" as -70 would let it pass. The refusal shows that the fraction is
// kept and compared against the bound -70.
TEST_F(SensorListTest, AFractionPastABoundIsRefusedUnderARussianLocale) {
    RussianLocale russian;
    prompts.expectMessage(
        QStringLiteral("Значение <MIN допустимое> должно быть в диапазоне:\n от -70  до  150"));
    bool stillOpen = false;
    ModalWatcher watcher([&](QDialog* dialog) {
        TypeIn(dialog, 1073, QStringLiteral("-70.5"));
        Ok(dialog);
        stillOpen = dialog->isVisible();
        // After the refusal, the watcher rejects the editor itself so that the modal loop ends.
        dialog->reject();
    });
    doubleClick(1142, 0);
    EXPECT_TRUE(stillOpen) << "a refused value keeps the editor open";
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(page.tIns().t[0].min, -70.0f);
}

TEST(DialogTemplateFactoryTest, WindowsOwnListIsNamedPlacedAndStyled) {
    TestApplication();
    QWidget parent;
    TInsBlock array{};
    FakePrompts prompts;
    const ControlSpec table[] = {
        {ControlKind::List, 1142, nullptr, 10, 20, 100, 50},
        {ControlKind::List, 1143, nullptr, 10, 80, 100, 50},
    };
    // BuildTemplate calls the factory for each entry. Where the factory returns a widget, that
    // widget fills the id; where it returns nullptr, a plain list is made instead, as the checks
    // on 1143 show.
    BuildTemplate(&parent, table, [&](QWidget* p, const ControlSpec& entry) -> QWidget* {
        return entry.id == 1142 ? new CListTIns(array, prompts, p) : nullptr;
    });
    auto* own = ControlById<CListTIns>(&parent, 1142);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->geometry(), DluRect(10, 20, 100, 50));
    EXPECT_EQ(own->selectionBehavior(), QAbstractItemView::SelectRows);
    // isVisibleTo(&parent) is used because the parent is never shown, and isVisible() would be
    // false for every child.
    EXPECT_FALSE(own->verticalHeader()->isVisibleTo(&parent));
    auto* plain = ControlById<QTableWidget>(&parent, 1143);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(qobject_cast<CListTIns*>(plain), nullptr);
    EXPECT_EQ(plain->geometry(), DluRect(10, 80, 100, 50));
}

}  // namespace
}  // namespace rkv::test
