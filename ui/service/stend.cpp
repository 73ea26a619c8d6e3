/*
 * Service page for calibrating the module's analog channels on the test stand and writing its
 * serial number. OnInitDialog builds the template, registers the page in model_.StendPage so the
 * two Refresh methods can be called, and wires each button; the destructor unregisters it. Module
 * records are copied in and out of model_ under ExchangeLock, and the widgets are touched outside
 * the lock. The serial number lives in identity_; writeSerialTexts formats it into members_ and
 * showValues puts it in the three edits. Every module action is a command request through model_.
 */
#include "ui/service/stend.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <mutex>

#include "model/commands.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/pages/range_check.h"
#include "rules/stend_rules.h"

namespace rkv::ui {

namespace {

using K = ControlKind;

// Template 161, "Калибровка / Стенд", 660 x 336.
const ControlSpec kStendTemplate[] = {
    {K::Group, -1, "Калибровка аналоговых входов / выходов", 9, 3, 452, 174},
    {K::Group, -1, "Калибровка входов AI1 - AI6", 21, 15, 130, 152},
    {K::Button, 1054, "Калибровка AI1", 29, 29, 114, 17},
    {K::Button, 1055, "Калибровка AI2", 29, 51, 114, 17},
    {K::Button, 1056, "Калибровка AI3", 29, 73, 114, 17},
    {K::Button, 1057, "Калибровка AI4", 29, 95, 114, 17},
    {K::Button, 1058, "Калибровка AI5", 29, 118, 114, 17},
    {K::Button, 1059, "Калибровка AI6", 29, 141, 114, 17},
    {K::Group, -1, "Калибровка входов T1 - T4", 159, 15, 131, 106},
    {K::Button, 1050, "Калибровка T1", 168, 29, 114, 17},
    {K::Button, 1051, "Калибровка T2", 168, 51, 114, 17},
    {K::Button, 1052, "Калибровка T3", 168, 73, 114, 17},
    {K::Button, 1053, "Калибровка T4", 168, 95, 114, 17},
    {K::PictureButton, kDefaultAdcButton, "    Установить значения\n    Tx/AIx по умолчанию", 174, 141, 116, 26,
     Flag::Multiline, 0, kWriteToModuleBitmap},
    {K::Line, -1, nullptr, 304, 14, 1, 153, Flag::Vertical},
    {K::Group, -1, "Калибровка выходов AO1 - AO4", 318, 15, 130, 106},
    {K::Button, 1060, "Калибровка AO1", 326, 29, 114, 17},
    {K::Button, 1061, "Калибровка AO2", 326, 51, 114, 17},
    {K::Button, 1062, "Калибровка AO3", 326, 73, 114, 17},
    {K::Button, 1063, "Калибровка AO4", 326, 95, 114, 17},
    {K::PictureButton, kDefaultDacButton, "    Установить значения\nAOx по умолчанию", 332, 141, 116, 26,
     Flag::Multiline, 0, kWriteToModuleBitmap},
    {K::Group, -1, "Таблица калибровочных значений", 469, 3, 181, 193},
    {K::List, IDC_CALIBRATION_TABLE, nullptr, 481, 17, 158, 168},
    {K::Group, -1, "Серийный номер:", 8, 189, 204, 79},
    {K::Label, -1, "Серийный номер:", 19, 211, 62, 14},
    {K::Label, -1, "Год", 86, 198, 34, 9, Flag::AlignCenter},
    {K::Label, -1, "Месяц", 127, 198, 34, 9, Flag::AlignCenter},
    {K::Label, -1, "Номер", 168, 198, 34, 9, Flag::AlignCenter},
    {K::Edit, IDC_SERIAL_YEAR, nullptr, 86, 210, 34, 14, Flag::None, 0, nullptr, "Серийный номер: год"},
    {K::Edit, IDC_SERIAL_MONTH, nullptr, 127, 210, 34, 14, Flag::None, 0, nullptr, "Серийный номер: месяц"},
    {K::Edit, IDC_SERIAL_NUMBER, nullptr, 168, 210, 34, 14, Flag::None, 0, nullptr, "Серийный номер: номер"},
    {K::PictureButton, IDC_WRITE_SERIAL, "  Записать в контроллер", 86, 233, 116, 26, Flag::None, 0,
     kWriteToModuleBitmap},
    {K::PictureButton, IDC_STAND_CALIBRATE, "    Калибровать на стенде     ", 529, 210, 124, 27, Flag::None, 0,
     kStandBitmap},
};

// One column of the calibration table; the width is in unscaled pixels and is scaled when applied.
struct TableColumn {
    const char* title;
    Qt::Alignment alignment;
    int width;  // pixels
};
const TableColumn kTableColumns[] = {
    {"Канал", Qt::AlignLeft, 50},
    {"Номинал", Qt::AlignHCenter, 60},
    {"Значение ADC/DAC", Qt::AlignRight, 120},
};

// Text is also centred vertically, and the returned item is handed to the table, which takes
// ownership through setItem or setHorizontalHeaderItem.
QTableWidgetItem* NewCell(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

}  // namespace

CStend::CStend(DeviceModel& model, UserPrompts& prompts)
    : CPropertyPage(161, QStringLiteral("Калибровка / Стенд"), 660, 336), model_(model), prompts_(prompts) {
    // These serial parts are shown until RefreshSerialNumber copies the module's record.
    identity_.serialYear = 22;
    identity_.serialMonth = 1;
    identity_.serialNumber = 1;
}

CStend::~CStend() {
    // The main window asks the page only while it is registered.
    CalibrationView* self = this;
    model_.StendPage.compare_exchange_strong(self, nullptr);
}

void CStend::OnInitDialog() {
    BuildTemplate(this, kStendTemplate);
    // Registered only after the template is built, since the Refresh methods address its controls
    // and return early until the page is initialised.
    model_.StendPage.store(this);
    for (const CalibrationButton& button : kCalibrationButtons) {
        const int id = button.id;
        // Each lambda captures its own button id, so one handler serves every calibration button.
        connect(ControlById<QPushButton>(this, id), &QPushButton::clicked, this, [this, id] { OnCalibrate(id); });
    }
    for (int id : {kDefaultAdcButton, kDefaultDacButton})
        connect(ControlById<QPushButton>(this, id), &QPushButton::clicked, this, [this, id] { OnDefault(id); });
    connect(ControlById<QPushButton>(this, IDC_WRITE_SERIAL), &QPushButton::clicked, this,
            &CStend::OnWriteSerialNumber);
    // Button 1225 is shown but starts nothing yet.
    writeSerialTexts();
    // The table is built with every item before any refresh, because RefreshCalibrationTable only
    // rewrites existing items in column 2.
    buildCalibrationTable();
    showValues();
}

void CStend::readControls() {
    members_.yearText = ControlById<QLineEdit>(this, IDC_SERIAL_YEAR)->text();
    members_.monthText = ControlById<QLineEdit>(this, IDC_SERIAL_MONTH)->text();
    members_.numberText = ControlById<QLineEdit>(this, IDC_SERIAL_NUMBER)->text();
}

void CStend::showValues() {
    ControlById<QLineEdit>(this, IDC_SERIAL_YEAR)->setText(members_.yearText);
    ControlById<QLineEdit>(this, IDC_SERIAL_MONTH)->setText(members_.monthText);
    ControlById<QLineEdit>(this, IDC_SERIAL_NUMBER)->setText(members_.numberText);
}

void CStend::writeSerialTexts() {
    // Index 0 is the year, 1 the month and 2 the number, matching the three edits.
    const std::array<QString, 3> texts = SerialNumberTexts(identity_);
    members_.yearText = texts[0];
    members_.monthText = texts[1];
    members_.numberText = texts[2];
}

void CStend::buildCalibrationTable() {
    auto* table = ControlById<QTableWidget>(this, IDC_CALIBRATION_TABLE);
    table->setColumnCount(3);
    for (int column = 0; column < 3; ++column) {
        const TableColumn& c = kTableColumns[column];
        table->setHorizontalHeaderItem(column, NewCell(QString::fromUtf8(c.title), c.alignment));
        table->setColumnWidth(column, ScaledPixels(c.width));
    }
    table->setRowCount(kCalibrationRows);
    for (int row = 0; row < kCalibrationRows; ++row) {
        table->setItem(row, 0, NewCell(CalibrationChannelText(row), kTableColumns[0].alignment));
        table->setItem(row, 1, NewCell(CalibrationNominalText(row), kTableColumns[1].alignment));
        // The value column starts at 0 for every row until calibration data arrive.
        table->setItem(row, 2, NewCell(QStringLiteral("0"), kTableColumns[2].alignment));
    }
}

void CStend::RefreshSerialNumber() {
    // Calls that come before the controls exist are ignored.
    if (!initialised()) return;
    {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        // The whole record is copied under the lock, and the widgets are updated after it is
        // released, keeping the time the lock is held short.
        identity_ = model_.avsnc;
    }
    writeSerialTexts();
    showValues();
}

void CStend::RefreshCalibrationTable() {
    if (!initialised()) return;
    CalibrateBlock calibrate;
    {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        // Same pattern: a local copy of the block is taken, then the table is filled outside the
        // lock.
        calibrate = model_.calibrate;
    }
    auto* table = ControlById<QTableWidget>(this, IDC_CALIBRATION_TABLE);
    for (int row = 0; row < kCalibrationRows; ++row) table->item(row, 2)->setText(CalibrationValueText(calibrate, row));
}

void CStend::OnCalibrate(int buttonId) {
    const CalibrationButton* button = FindCalibrationButton(buttonId);
    // An id without a calibration entry does nothing.
    if (button == nullptr) return;
    if (prompts_.message(QString::fromUtf8(button->confirmation), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    // The channel mask is stored before the command is requested, so it is in place when
    // USB_CalibrateChannel is carried out.
    model_.CalibrationChannelMask.store(button->mask);
    model_.requestCommand(USB_CalibrateChannel);
}

void CStend::OnDefault(int buttonId) {
    // Any id other than the ADC default button is treated as the DAC one.
    const bool inputs = buttonId == kDefaultAdcButton;
    const char* question = inputs ? kDefaultAdcQuestion : kDefaultDacQuestion;
    if (prompts_.message(QString::fromUtf8(question), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    model_.requestCommand(inputs ? USB_DefaultADC : USB_DefaultDAC);
}

void CStend::OnWriteSerialNumber() {
    readControls();
    const std::array<QString, 3> texts = {members_.yearText, members_.monthText, members_.numberText};
    // StoreSerialNumber parses the three texts into identity_. On failure its message is shown,
    // the offending edit gets focus and selection, and nothing is sent to the module.
    if (const std::optional<SerialPartFailure> failure = StoreSerialNumber(texts, identity_)) {
        prompts_.message(failure->message, PromptIcon::Exclamation, PromptButtons::Ok);
        FocusAndSelect(this, kSerialParts[static_cast<size_t>(failure->part)].editId);
        return;
    }
    // After success the edits are rewritten from identity_, so they show the stored values in
    // their formatted form.
    writeSerialTexts();
    showValues();
    {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        // Only the three serial fields of model_.avsnc are replaced, and the rest of the record,
        // such as its comment, is kept.
        model_.avsnc.serialYear = identity_.serialYear;
        model_.avsnc.serialMonth = identity_.serialMonth;
        model_.avsnc.serialNumber = identity_.serialNumber;
    }
    model_.requestCommand(USB_WriteSerialNumber);
}

}  // namespace rkv::ui
