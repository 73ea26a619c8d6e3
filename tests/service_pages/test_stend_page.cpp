// The calibration page in the main window, offscreen: its confirmations and
// requests, the serial number typed into its edits, and its calibration table
// refreshed by the main window's notifications.
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/ui/ui_fixture.h"
#include "ui/service/stend.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// Builds the main dialog with the "/C" argument and creates the page's controls at once, so tests
// can look controls up by id without showing the window. NoServiceModeTest, built without that
// argument, gets no calibration tab.
class StendPageTest : public DialogFixture {
protected:
    StendPageTest() : DialogFixture(QStringLiteral("/C")) {
        makeDialog();
        // Without this the page has no controls yet, and control() would return null.
        // NoServiceModeTest shows that a page never initialised has no table.
        page().ensureInitialised();
    }
    CStend& page() { return dialog->sheet().stendPage; }
    template <typename T = QWidget>
    T* control(int id) {
        // A missing control is reported with its id but does not stop the test. The null pointer
        // is still returned, so a caller that must not go on without it asserts, as the
        // confirmation test does.
        T* widget = ControlById<T>(&page(), id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    // Shows the window with the page's tab active, so focus can be checked.
    void showPage() {
        // hasFocus() is only reported inside the active window, so the window is shown and
        // activated before waiting. The focus checks of the serial-number test depend on this.
        dialog->show();
        dialog->sheet().setCurrentWidget(&page());
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    void typeInto(int id, const QString& text) {
        QLineEdit* edit = control<QLineEdit>(id);
        // Selecting and clearing first makes the typed text replace what the edit held, such as
        // the default "22".
        edit->selectAll();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QTableWidget* table() { return control<QTableWidget>(IDC_CALIBRATION_TABLE); }
};

// One confirmation button: its control id, the exact question it must show, the channel bit it
// stores in CalibrationChannelMask, and the command it requests on Ok.
struct ConfirmCase {
    int button;
    const char* text;
    uint32_t mask;  // 0: the mask is not the button's payload
    int command;
};

// The first and last buttons of each channel group, plus the two default buttons. The mask is 1 <<
// (id - 1050), so 1053 gives 0x0008 and 1063 gives 0x2000.
const ConfirmCase kConfirmCases[] = {
    {1050, "Установите резистор 1000 Om (0.1%) на входе T1.\nВыполнить калибровку канала T1?", 0x0001,
     USB_CalibrateChannel},
    {1053, "Установите резистор 1000 Om (0.1%) на входе T4.\nВыполнить калибровку канала T4?", 0x0008,
     USB_CalibrateChannel},
    {1054, "Подайте напряжение 10 V (0.1%) на входе AI1.\nВыполнить калибровку канала AI1?", 0x0010,
     USB_CalibrateChannel},
    {1059, "Подайте напряжение 10 V (0.1%) на входе AI6.\nВыполнить калибровку канала AI6?", 0x0200,
     USB_CalibrateChannel},
    {1060, "Подключите выход AO1 к входу AI1.\nВыполнить калибровку канала AO1?", 0x0400, USB_CalibrateChannel},
    {1062, "Подключите выход AO3 к входу AI3.\nВыполнить калибровку канала AO3?", 0x1000, USB_CalibrateChannel},
    {1063, "Подключите выход AO4 к входу AI4.\nВыполнить калибровку канала AO4?", 0x2000, USB_CalibrateChannel},
    {1229, "Установить калибровочные параметры для входов Tx/ AIx по умолчанию?", 0, USB_DefaultADC},
    {1231, "Установить калибровочные параметры для выходов AOx по умолчанию?", 0, USB_DefaultDAC},
};

// Each button is pressed twice, answering Cancel and then Ok. This shows that the request and the
// mask are written only after the confirmation.
TEST_F(StendPageTest, ConfirmationsRequestOnlyOnOk) {
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    for (const ConfirmCase& c : kConfirmCases) {
        SCOPED_TRACE(c.button);
        auto* button = control<QPushButton>(c.button);
        ASSERT_NE(button, nullptr);

        prompts.clear();
        // Seeding the mask with kUntouched makes any write to it visible, including one by a
        // default button that has no mask of its own.
        model.CalibrationChannelMask = kUntouched;
        model.UsbRequestedCommand = 0;
        prompts.expectMessage(QString::fromUtf8(c.text), PromptAnswer::Cancel);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "Cancel requests nothing";
        EXPECT_EQ(model.CalibrationChannelMask.load(), kUntouched) << "Cancel leaves the mask as it was";

        prompts.clear();
        prompts.expectMessage(QString::fromUtf8(c.text), PromptAnswer::Ok);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(prompts.recorded().size(), 1u);
        EXPECT_EQ(prompts.recorded()[0].icon, PromptIcon::Question);
        EXPECT_EQ(prompts.recorded()[0].buttons, PromptButtons::OkCancel);
        EXPECT_EQ(model.UsbRequestedCommand.load(), c.command);
        // The default buttons leave the mask as the Cancel half left it, which is still
        // kUntouched.
        EXPECT_EQ(model.CalibrationChannelMask.load(), c.mask != 0 ? c.mask : kUntouched);
    }
}

// Covers all fourteen ids from 1050 to 1063, not only the sample in kConfirmCases, and accepts
// every question whatever its text.
TEST_F(StendPageTest, EveryCalibrationButtonSetsItsOwnSingleBit) {
    prompts.allowAnyMessage(PromptAnswer::Ok);
    for (int id = 1050; id <= 1063; ++id) {
        SCOPED_TRACE(id);
        model.UsbRequestedCommand = 0;
        control<QPushButton>(id)->click();
        // The mask is not reset between presses, so the exact match shows that each press replaces
        // the mask. If presses or-ed bits together, 1051 after 1050 would give 0x3 instead of 0x2.
        EXPECT_EQ(model.CalibrationChannelMask.load(), 1u << (id - 1050));
        EXPECT_EQ(model.UsbRequestedCommand.load(), USB_CalibrateChannel);
    }
}

TEST_F(StendPageTest, StandButtonIsShownAndDoesNothing) {
    auto* stand = control<QPushButton>(IDC_STAND_CALIBRATE);
    EXPECT_EQ(stand->text(), QStringLiteral("    Калибровать на стенде     "));
    EXPECT_FALSE(stand->isHidden());
    EXPECT_TRUE(stand->isEnabled());
    stand->click();  // an unexpected prompt fails the test
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_TRUE(prompts.recorded().empty());
}

// One attempt to write the serial number: the three typed texts, the range message as
// "part|min|max" (nullptr when accepted), the edit that gets the focus on failure, and the edit
// texts expected afterwards.
struct SerialEditCase {
    const char* year;
    const char* month;
    const char* number;
    const char* message;  // nullptr: accepted
    int focus;            // the edit that gets the focus on failure
    const char* shown[3];  // edit texts afterwards
};

const QString kRange = QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3");

// Accepted values are shown back from what was stored, so "007" becomes "7". After a failure, all
// three edits keep exactly what was typed, even an empty month.
const SerialEditCase kSerialEditCases[] = {
    {"99", "12", "999", nullptr, 0, {"99", "12", "999"}},
    {"5", "3", "007", nullptr, 0, {"5", "3", "7"}},
    {"100", "12", "999", "Год|0|99", IDC_SERIAL_YEAR, {"100", "12", "999"}},
    {"-5", "1", "1", "Год|0|99", IDC_SERIAL_YEAR, {"-5", "1", "1"}},
    {"23", "", "5", "Месяц|1|12", IDC_SERIAL_MONTH, {"23", "", "5"}},
    {"23", "4", "1000", "Номер|1|999", IDC_SERIAL_NUMBER, {"23", "4", "1000"}},
};

TEST_F(StendPageTest, SerialNumberIsCheckedStoredAndRequested) {
    showPage();
    const int edits[3] = {IDC_SERIAL_YEAR, IDC_SERIAL_MONTH, IDC_SERIAL_NUMBER};
    for (const SerialEditCase& c : kSerialEditCases) {
        SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.number);
        prompts.clear();
        model.UsbRequestedCommand = 0;
        // Seeding the model's record with 1, 2 and 3 makes visible any rejected write that reached
        // the model.
        model.avsnc.serialYear = 1;
        model.avsnc.serialMonth = 2;
        model.avsnc.serialNumber = 3;
        typeInto(IDC_SERIAL_YEAR, QString::fromUtf8(c.year));
        typeInto(IDC_SERIAL_MONTH, QString::fromUtf8(c.month));
        typeInto(IDC_SERIAL_NUMBER, QString::fromUtf8(c.number));
        if (c.message) {
            const QStringList p = QString::fromUtf8(c.message).split(QLatin1Char('|'));
            prompts.expectMessage(kRange.arg(p[0], p[1], p[2]));
        }
        // A real mouse click moves the focus to the button. The focus check below therefore passes
        // only if the page puts the focus back on the failing edit.
        QTest::mouseClick(control<QPushButton>(IDC_WRITE_SERIAL), Qt::LeftButton);
        EXPECT_TRUE(prompts.scriptDone());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(control<QLineEdit>(edits[i])->text(), QString::fromUtf8(c.shown[i])) << "edit " << i;
        if (c.message) {
            ASSERT_EQ(prompts.recorded().size(), 1u);
            EXPECT_EQ(prompts.recorded()[0].icon, PromptIcon::Exclamation);
            EXPECT_EQ(prompts.recorded()[0].buttons, PromptButtons::Ok);
            QLineEdit* failed = control<QLineEdit>(c.focus);
            EXPECT_TRUE(failed->hasFocus());
            // The whole text is selected, so the corrected value is typed over it.
            EXPECT_EQ(failed->selectedText(), failed->text());
            EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
            EXPECT_EQ(model.avsnc.serialYear, 1) << "nothing reaches the device model";
            EXPECT_EQ(model.avsnc.serialMonth, 2);
            EXPECT_EQ(model.avsnc.serialNumber, 3);
        } else {
            EXPECT_TRUE(prompts.recorded().empty());
            EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteSerialNumber);
            // An accepted write stores the numbers the edits show, e.g. 7 for the typed "007".
            EXPECT_EQ(model.avsnc.serialYear, QString::fromUtf8(c.shown[0]).toInt());
            EXPECT_EQ(model.avsnc.serialMonth, QString::fromUtf8(c.shown[1]).toInt());
            EXPECT_EQ(model.avsnc.serialNumber, QString::fromUtf8(c.shown[2]).toInt());
        }
    }
}

// The year 31 passes and is stored before the month 0 fails. The number edit still holds its
// default "1".
TEST_F(StendPageTest, PartsBeforeAFailingOneAreKeptInThePageOnly) {
    typeInto(IDC_SERIAL_YEAR, QStringLiteral("31"));
    typeInto(IDC_SERIAL_MONTH, QStringLiteral("0"));
    prompts.expectMessage(kRange.arg(QStringLiteral("Месяц"), QStringLiteral("1"), QStringLiteral("12")));
    control<QPushButton>(IDC_WRITE_SERIAL)->click();
    // Only the page's own identity copy takes the year that passed; its month stays at the earlier
    // 1.
    EXPECT_EQ(page().identity().serialYear, 31);
    EXPECT_EQ(page().identity().serialMonth, 1);
    EXPECT_EQ(model.avsnc.serialYear, 0);
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
}

TEST_F(StendPageTest, EditsShowTheDefaultsThenTheModulesSerialNumber) {
    EXPECT_EQ(control<QLineEdit>(IDC_SERIAL_YEAR)->text(), QStringLiteral("22"));
    EXPECT_EQ(control<QLineEdit>(IDC_SERIAL_MONTH)->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QLineEdit>(IDC_SERIAL_NUMBER)->text(), QStringLiteral("1"));

    model.exchange.avsnc.serialYear = 24;
    model.exchange.avsnc.serialMonth = 11;
    model.exchange.avsnc.serialNumber = 512;
    // A successful identity read (lParam 1) makes the page show what the worker put in
    // model.exchange.avsnc.
    dialog->OnUsbNotify(USB_ReadAVSNC, 1);
    EXPECT_EQ(control<QLineEdit>(IDC_SERIAL_YEAR)->text(), QStringLiteral("24"));
    EXPECT_EQ(control<QLineEdit>(IDC_SERIAL_MONTH)->text(), QStringLiteral("11"));
    EXPECT_EQ(control<QLineEdit>(IDC_SERIAL_NUMBER)->text(), QStringLiteral("512"));
}

TEST_F(StendPageTest, TableReadsZeroUntilTheFirstCalibrationRead) {
    QTableWidget* t = table();
    // Rows 0-3 are T1-T4, rows 4-9 AI1-AI6 and rows 10-13 AO1-AO4.
    ASSERT_EQ(t->rowCount(), 14);
    ASSERT_EQ(t->columnCount(), 3);
    const char* titles[3] = {"Канал", "Номинал", "Значение ADC/DAC"};
    const int widths[3] = {50, 60, 120};
    const Qt::Alignment aligns[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(t->horizontalHeaderItem(column)->text(), QString::fromUtf8(titles[column]));
        // The pixel widths of the font the layouts are tuned to, widened
        // with a wider dialog font as the dialog unit is.
        EXPECT_EQ(t->columnWidth(column), ScaledPixels(widths[column]));
        for (int row = 0; row < 14; ++row)
            EXPECT_EQ(Qt::Alignment(t->item(row, column)->textAlignment()) & Qt::AlignHorizontal_Mask,
                      aligns[column]);
    }
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(t->showGrid());
    for (int row = 0; row < 14; ++row) EXPECT_EQ(cell(t, row, 2), QStringLiteral("0")) << row;

    // Other reads leave the table alone.
    std::memset(&model.exchange.calibrate, 0x11, sizeof model.exchange.calibrate);
    dialog->OnUsbNotify(USB_ReadStatus, 1);
    // lParam 0 reports a failed read, which must not refresh the table.
    dialog->OnUsbNotify(USB_ReadCalibrate, 0);
    EXPECT_EQ(cell(t, 0, 2), QStringLiteral("0"));

    CalibrateBlock& c = model.exchange.calibrate;
    // Row 1 is t[1], row 6 is a[2] (4 + 2), row 10 is aoCal[0] and row 13 is aoCal[3]. Input codes
    // show unsigned, so 0xFFFF is 65535, while DAC values show signed, so -1 stays -1.
    c.tIns.t[1].calCode = 0xFFFF;
    c.aIns.a[2].calCode = 2048;
    c.aoCal[0].dacCal = -1;
    c.aoCal[3].dacCal = 3000;
    dialog->OnUsbNotify(USB_ReadCalibrate, 1);
    EXPECT_EQ(cell(t, 1, 2), QStringLiteral("65535"));
    EXPECT_EQ(cell(t, 6, 2), QStringLiteral("2048"));
    EXPECT_EQ(cell(t, 10, 2), QStringLiteral("-1"));
    EXPECT_EQ(cell(t, 13, 2), QStringLiteral("3000"));
    // Row 0 was not set here and still holds the 0x11 bytes. This shows that the refresh rewrites
    // rows the test did not touch.
    EXPECT_EQ(cell(t, 0, 2), QString::number(0x1111)) << "every row is rewritten";
    EXPECT_EQ(cell(t, 0, 0), QStringLiteral("T1"));
    EXPECT_EQ(cell(t, 4, 0), QStringLiteral("AI1"));
    EXPECT_EQ(cell(t, 13, 0), QStringLiteral("AO4"));
    EXPECT_EQ(cell(t, 3, 1), QStringLiteral("1000 Om"));
    EXPECT_EQ(cell(t, 12, 1), QStringLiteral("10 V"));
}

TEST_F(StendPageTest, PageIsRegisteredWhileItExists) {
    EXPECT_EQ(model.StendPage.load(), &page());
    // Destroying the dialog destroys the page, and the model must then not be left pointing at it.
    dialog.reset();
    EXPECT_EQ(model.StendPage.load(), nullptr);
}

class NoServiceModeTest : public DialogFixture {};

TEST_F(NoServiceModeTest, NoTabNoRegistrationNoRefresh) {
    makeDialog();
    CRKV210Sheet& sheet = dialog->sheet();
    for (int i = 0; i < sheet.count(); ++i)
        EXPECT_NE(sheet.tabText(i), QStringLiteral("Калибровка / Стенд"));
    EXPECT_EQ(sheet.indexOf(&sheet.stendPage), -1);
    EXPECT_EQ(model.StendPage.load(), nullptr);
    // Both notifications carry data the page would show, yet the page stays without controls.
    model.exchange.avsnc.serialYear = 24;
    model.exchange.calibrate.tIns.t[0].calCode = 77;
    dialog->OnUsbNotify(USB_ReadAVSNC, 1);
    dialog->OnUsbNotify(USB_ReadCalibrate, 1);
    EXPECT_FALSE(sheet.stendPage.initialised()) << "the page never gets a window of its own";
    EXPECT_EQ(ControlById(&sheet.stendPage, IDC_CALIBRATION_TABLE), nullptr);
    // The main window stores the identity record whether or not the page exists.
    EXPECT_EQ(model.avsnc.serialYear, 24) << "the main window still takes the record";
}

}  // namespace
}  // namespace rkv::test
