/*
 * Runs the settings tab. The controls built from template 107 are bound to a SettingsValues
 * record, and the page also keeps its own copies of the module's SNTP, Ethernet, comment and input
 * records. Each Refresh method copies one record from the model into the page's copy, converts it
 * into values_ and shows it. Each write button works the other way: it reads the controls into
 * values_, checks and encodes them into the copy, and stores the copy into the model under its
 * exchange lock. Only after the store does it request the matching USB command. The two input
 * lists edit the page's tIns_ and aIns_ copies directly.
 */
#include "ui/pages/settingspage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <algorithm>
#include <cstring>
#include <mutex>

#include <QFile>

#include "model/commands.h"
#include "model/module_identity.h"
#include "operations/units_table.h"
#include "model/text.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/main/ip_address_edit.h"
#include "rules/settings_rules.h"
#include "rules/value_rules.h"
#include "ui/pages/range_check.h"
#include "ui/pages/sensor_lists.h"

namespace rkv::ui {

namespace {

// Dialog template 107, 661 x 376 dialog units: the clock and time server, the
// two sensor lists and the comment on the left, the network settings on the
// right. Table order is the Tab order.
const ControlSpec kSettingsTemplate[] = {
    {ControlKind::Group, -1, "Дата и время", 5, 4, 350, 93},
    {ControlKind::Date, IDC_DATE, nullptr, 13, 17, 62, 14, Flag::None, 0, nullptr, "Дата"},
    {ControlKind::Time, IDC_TIME, nullptr, 80, 17, 50, 14, Flag::None, 0, nullptr, "Время"},
    {ControlKind::Button, IDC_SET_CLOCK, "Установить", 135, 16, 62, 16},
    {ControlKind::PictureButton, IDC_SYNC_CLOCK, "    Синхронизировать с ПК    ", 205, 15, 143, 18, Flag::None, 0,
     kSyncClockBitmap},
    {ControlKind::CheckBox, IDC_AUTO_TIME, " Получить автоматически", 13, 38, 150, 10},
    {ControlKind::Label, -1, "NTP сервер:", 13, 53, 58, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_NTP_SERVER, nullptr, 75, 53, 125, 13, Flag::None, kNtpServerTypingLimit},
    {ControlKind::Label, -1, "Часовой пояс:", 13, 71, 58, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_TIME_ZONE, nullptr, 75, 71, 50, 13},
    {ControlKind::PictureButton, IDC_WRITE_SNTP, "  Записать в контроллер", 205, 69, 143, 18, Flag::None, 0,
     kWriteToModuleBitmap},

    {ControlKind::Group, -1, "Датчики температуры (Tx)", 5, 100, 350, 93},
    {ControlKind::List, IDC_LIST_TINS, nullptr, 11, 112, 338, 56},
    {ControlKind::PictureButton, IDC_WRITE_TINS, "  Записать в контроллер", 205, 171, 143, 18, Flag::None, 0,
     kWriteToModuleBitmap},

    {ControlKind::Group, -1, "Аналоговые входы (AIx)", 5, 196, 350, 113},
    {ControlKind::List, IDC_LIST_AINS, nullptr, 11, 208, 338, 76},
    {ControlKind::PictureButton, IDC_WRITE_AINS, "  Записать в контроллер", 205, 287, 143, 18, Flag::None, 0,
     kWriteToModuleBitmap},

    {ControlKind::Label, -1, "Комментарий пользователя:", 7, 315, 150, 10},
    {ControlKind::Edit, IDC_COMMENT, nullptr, 7, 326, 270, 13, Flag::None, 47},
    {ControlKind::Button, IDC_WRITE_COMMENT, "Записать", 284, 325, 70, 15},

    {ControlKind::Group, -1, "Ethernet,   Modbus TCP / RTU,   BACnet / IP", 362, 4, 294, 300},
    {ControlKind::Group, -1, "Ethernet", 369, 16, 280, 93},
    {ControlKind::Label, IDC_LABEL_IP, "IP адрес:", 377, 29, 80, 13, Flag::VCenter},
    {ControlKind::IpAddress, IDC_IP_ADDRESS, nullptr, 460, 29, 120, 13},
    {ControlKind::Label, IDC_LABEL_MASK, "Маска:", 377, 45, 80, 13, Flag::VCenter},
    {ControlKind::IpAddress, IDC_IP_MASK, nullptr, 460, 45, 120, 13},
    {ControlKind::Label, IDC_LABEL_GATEWAY, "IP адрес шлюза", 377, 61, 80, 13, Flag::VCenter},
    {ControlKind::IpAddress, IDC_IP_GATEWAY, nullptr, 460, 61, 120, 13},
    {ControlKind::Label, IDC_LABEL_DNS, "DNS сервер:", 377, 77, 80, 13, Flag::VCenter},
    {ControlKind::IpAddress, IDC_IP_DNS, nullptr, 460, 77, 120, 13},
    {ControlKind::CheckBox, IDC_DHCP, " DHCP: автоматическое определение", 377, 94, 200, 10},

    {ControlKind::Group, -1, "Modbus  RTU", 369, 113, 280, 99},
    {ControlKind::Label, -1, "Адрес:", 377, 126, 80, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_MODBUS_ADDRESS, nullptr, 460, 126, 40, 13},
    {ControlKind::Label, -1, "Скорость обмена:", 377, 142, 80, 14, Flag::VCenter},
    {ControlKind::ComboBox, IDC_BAUD, nullptr, 460, 142, 70, 14},
    {ControlKind::Label, -1, "Контроль четности:", 377, 158, 80, 14, Flag::VCenter},
    {ControlKind::ComboBox, IDC_PARITY, nullptr, 460, 158, 70, 14},
    {ControlKind::Label, -1, "Стоп-биты:", 377, 174, 80, 14, Flag::VCenter},
    {ControlKind::ComboBox, IDC_STOP_BITS, nullptr, 460, 174, 70, 14},
    {ControlKind::Label, -1, "Задержка ответа:", 377, 191, 80, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_RESPONSE_DELAY, nullptr, 460, 191, 40, 13},
    {ControlKind::Label, -1, "мсек", 504, 191, 30, 13, Flag::VCenter},

    {ControlKind::Group, -1, "BACnet / IP", 369, 216, 280, 51},
    {ControlKind::Label, -1, "Порт:", 377, 229, 80, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_BACNET_PORT, nullptr, 460, 229, 50, 13},
    {ControlKind::Label, -1, "Пароль:", 377, 246, 80, 13, Flag::VCenter},
    {ControlKind::Password, IDC_BACNET_PASSWORD, nullptr, 460, 246, 120, 13, Flag::None, 19},
    {ControlKind::PictureButton, IDC_WRITE_ETHERNET, "  Записать в контроллер", 506, 277, 143, 18, Flag::None, 0,
     kWriteToModuleBitmap},
    {ControlKind::Button, IDC_NETWORK_CHECK, "Проверить связь по сети...", 369, 277, 130, 18},
    {ControlKind::Button, IDC_FILL_FROM_UNITS, "Заполнить из таблицы...", 369, 310, 130, 18},
};

// Pairs a control id with the UTF-8 text of its tooltip.
struct ToolTip {
    int id;
    const char* text;
};
constexpr ToolTip kToolTips[] = {
    {IDC_SET_CLOCK, "Установить дату и время контроллера"},
    {IDC_WRITE_COMMENT, "Записать комментарий пользователя"},
    {IDC_SYNC_CLOCK, "Синхронизировать с ПК дату и время контроллера"},
    {IDC_WRITE_SNTP, "Сохранить параметры получения времени"},
    {IDC_WRITE_TINS, "Сохранить параметры датчиков температуры Tx"},
    {IDC_WRITE_AINS, "Сохранить параметры аналоговых входов AIx"},
    {IDC_WRITE_ETHERNET, "Сохранить параметры Ethernet и Modbus"},
    {IDC_FILL_FROM_UNITS, "Заполнить поля строкой этого модуля из таблицы CSV (по серийному номеру)"},
};

// The four labels of the address fields, greyed out together by enableAddressLabels.
constexpr int kAddressLabels[] = {IDC_LABEL_IP, IDC_LABEL_MASK, IDC_LABEL_GATEWAY, IDC_LABEL_DNS};

}  // namespace

// The default clock source reads the PC's local time at each call; setClockSource can replace it.
CSettingsPage::CSettingsPage(DeviceModel& model, UserPrompts& prompts)
    : CPropertyPage(107, QStringLiteral("Параметры VELTRO-208"), 661, 376),
      model_(model),
      prompts_(prompts),
      now_([] { return QDateTime::currentDateTime(); }) {}

CSettingsPage::~CSettingsPage() = default;

void CSettingsPage::OnInitDialog() {
    setFont(DialogFont());
    // The factory builds the two input lists, each bound to the page's own copy of its block, and
    // keeps pointers to them. For any other template entry it returns nullptr.
    BuildTemplate(this, kSettingsTemplate, [this](QWidget* parent, const ControlSpec& entry) -> QWidget* {
        if (entry.id == IDC_LIST_TINS) return tInsList_ = new CListTIns(tIns_, prompts_, parent);
        if (entry.id == IDC_LIST_AINS) return aInsList_ = new CListAIns(aIns_, prompts_, parent);
        return nullptr;
    });
    // Every id in kToolTips has an entry in the template, so each lookup finds a control.
    for (const ToolTip& tip : kToolTips) ControlById(this, tip.id)->setToolTip(QString::fromUtf8(tip.text));

    // Connects a button's clicked signal to a member handler, so each row below names only the id
    // and the handler.
    const auto clicked = [this](int id, void (CSettingsPage::*handler)()) {
        connect(ControlById<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    };
    clicked(IDC_SET_CLOCK, &CSettingsPage::OnSetClock);
    clicked(IDC_SYNC_CLOCK, &CSettingsPage::OnSyncClock);
    clicked(IDC_WRITE_SNTP, &CSettingsPage::OnWriteSntp);
    clicked(IDC_WRITE_ETHERNET, &CSettingsPage::OnWriteEthernet);
    clicked(IDC_WRITE_COMMENT, &CSettingsPage::OnWriteComment);
    clicked(IDC_DHCP, &CSettingsPage::OnDhcp);
    clicked(IDC_WRITE_TINS, &CSettingsPage::OnWriteTIns);
    clicked(IDC_WRITE_AINS, &CSettingsPage::OnWriteAIns);
    clicked(IDC_FILL_FROM_UNITS, &CSettingsPage::OnFillFromUnits);
    // The network check button only forwards its click as a signal; the page itself does nothing
    // with it.
    connect(ControlById<QAbstractButton>(this, IDC_NETWORK_CHECK), &QAbstractButton::clicked, this,
            &CSettingsPage::networkCheckRequested);

    // The combo boxes are filled before any index is shown, so the indices in values_ count from
    // the first item. For example, baud index 2 selects "9600".
    values_.modbusAddress = QStringLiteral("1");
    ControlById<QComboBox>(this, IDC_BAUD)->addItems(
        {"2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    ControlById<QComboBox>(this, IDC_PARITY)->addItems({"NONE", "ODD", "EVEN"});
    ControlById<QComboBox>(this, IDC_STOP_BITS)->addItems({"1", "2"});
    values_.baud = values_.parity = values_.stopBits = 0;
    values_.responseDelay = QStringLiteral("0");
    values_.dhcp = 0;
    values_.bacnetPort = QStringLiteral("47808");
    values_.bacnetPassword.clear();

    // The time control starts at the PC's current time.
    ControlById<QTimeEdit>(this, IDC_TIME)->setTime(now_().time());
    values_.comment.clear();
    // The lists are set up before the first showValues, once the factory has created them.
    setUpLists();
    // These are the start values that the showValues call below puts into the controls.
    values_.ip = 0xC0A801EC;
    values_.mask = 0xFFFFFFFF;
    values_.gateway = 0xC0A80101;
    values_.dns = 0xC0A80101;
    showValues();
}

void CSettingsPage::setUpLists() {
    tInsList_->setUp();
    aInsList_->setUp();
}

// --- data exchange ----------------------------------------------------------

void CSettingsPage::readControls() {
    // Before the controls exist there is nothing to read, and values_ keeps what it holds.
    if (!initialised()) return;
    // Check boxes are stored as 1 or 0. The combos are stored as indices in the order their items
    // were added.
    values_.autoTime = ControlById<QCheckBox>(this, IDC_AUTO_TIME)->isChecked() ? 1 : 0;
    values_.ntpServer = ControlById<QLineEdit>(this, IDC_NTP_SERVER)->text();
    values_.timeZone = ControlById<QLineEdit>(this, IDC_TIME_ZONE)->text();
    values_.ip = ControlById<IpAddressEdit>(this, IDC_IP_ADDRESS)->address();
    values_.mask = ControlById<IpAddressEdit>(this, IDC_IP_MASK)->address();
    values_.gateway = ControlById<IpAddressEdit>(this, IDC_IP_GATEWAY)->address();
    values_.dns = ControlById<IpAddressEdit>(this, IDC_IP_DNS)->address();
    values_.dhcp = ControlById<QCheckBox>(this, IDC_DHCP)->isChecked() ? 1 : 0;
    values_.modbusAddress = ControlById<QLineEdit>(this, IDC_MODBUS_ADDRESS)->text();
    values_.baud = ControlById<QComboBox>(this, IDC_BAUD)->currentIndex();
    values_.parity = ControlById<QComboBox>(this, IDC_PARITY)->currentIndex();
    values_.stopBits = ControlById<QComboBox>(this, IDC_STOP_BITS)->currentIndex();
    values_.responseDelay = ControlById<QLineEdit>(this, IDC_RESPONSE_DELAY)->text();
    values_.bacnetPort = ControlById<QLineEdit>(this, IDC_BACNET_PORT)->text();
    values_.bacnetPassword = ControlById<QLineEdit>(this, IDC_BACNET_PASSWORD)->text();
    values_.comment = ControlById<QLineEdit>(this, IDC_COMMENT)->text();
}

void CSettingsPage::showValues() {
    // Before its window exists the page only keeps the values.
    if (!initialised()) return;
    ControlById<QCheckBox>(this, IDC_AUTO_TIME)->setChecked(values_.autoTime != 0);
    // The server field holds 24 bytes, and a module may fill all of them
    // without a NUL: such a name is shown whole (a write then sends it back
    // whole), while typing stops at 23 characters for any shorter one.
    auto* ntpServer = ControlById<QLineEdit>(this, IDC_NTP_SERVER);
    // The limit is the larger of the typing limit and the shown name's length. If the typing limit
    // is 23 as described above, a 24-character name gives max(23, 24) = 24.
    ntpServer->setMaxLength(std::max(kNtpServerTypingLimit, static_cast<int>(values_.ntpServer.size())));
    ntpServer->setText(values_.ntpServer);
    ControlById<QLineEdit>(this, IDC_TIME_ZONE)->setText(values_.timeZone);
    ControlById<IpAddressEdit>(this, IDC_IP_ADDRESS)->setAddress(values_.ip);
    ControlById<IpAddressEdit>(this, IDC_IP_MASK)->setAddress(values_.mask);
    ControlById<IpAddressEdit>(this, IDC_IP_GATEWAY)->setAddress(values_.gateway);
    ControlById<IpAddressEdit>(this, IDC_IP_DNS)->setAddress(values_.dns);
    ControlById<QCheckBox>(this, IDC_DHCP)->setChecked(values_.dhcp != 0);
    ControlById<QLineEdit>(this, IDC_MODBUS_ADDRESS)->setText(values_.modbusAddress);
    ControlById<QComboBox>(this, IDC_BAUD)->setCurrentIndex(values_.baud);
    ControlById<QComboBox>(this, IDC_PARITY)->setCurrentIndex(values_.parity);
    ControlById<QComboBox>(this, IDC_STOP_BITS)->setCurrentIndex(values_.stopBits);
    ControlById<QLineEdit>(this, IDC_RESPONSE_DELAY)->setText(values_.responseDelay);
    ControlById<QLineEdit>(this, IDC_BACNET_PORT)->setText(values_.bacnetPort);
    ControlById<QLineEdit>(this, IDC_BACNET_PASSWORD)->setText(values_.bacnetPassword);
    ControlById<QLineEdit>(this, IDC_COMMENT)->setText(values_.comment);
}

// Copies the page's record over the model's byte for byte. When Record is an array, as with the
// comment, the whole array is copied.
template <typename Record>
void CSettingsPage::storeRecord(Record& current, const Record& copy) {
    // The worker copies write payloads under the same lock.
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    std::memcpy(&current, &copy, sizeof(Record));
}

// --- refreshes ----------------------------------------------------------------

void CSettingsPage::RefreshSntp() {
    // The model's record is copied whole into the page's copy, so a later write sends back every
    // field the page does not edit unchanged.
    std::memcpy(&sntp_, &model_.sntp, sizeof sntp_);
    values_.ntpServer = FieldText(sntp_.ntpServer);
    values_.autoTime = sntp_.autoTime;
    // The offset in seconds becomes the text form shown in the time zone field.
    values_.timeZone = TimeZoneText(sntp_.tzOffset);
    showValues();
}

void CSettingsPage::RefreshComment() {
    std::memcpy(&avsnc_, &model_.avsnc, sizeof avsnc_);
    // Forcing the last byte to NUL makes the comment end within its array before it is converted
    // to text.
    avsnc_.comment[sizeof avsnc_.comment - 1] = '\0';
    values_.comment = FieldText(avsnc_.comment);
    showValues();
}

void CSettingsPage::RefreshEthernet() {
    // The page's Ethernet copy is overwritten, including any edits encoded into it by a write that
    // was cancelled.
    std::memcpy(&ethernet_, &model_.ethernet, sizeof ethernet_);
    values_.ip = IpFromOctets(ethernet_.ip);
    values_.mask = IpFromOctets(ethernet_.mask);
    values_.gateway = IpFromOctets(ethernet_.gateway);
    values_.dns = IpFromOctets(ethernet_.dns);
    values_.dhcp = ethernet_.dhcp;
    // The labels are updated before showValues because values_.dhcp has already changed.
    enableAddressLabels();
    values_.modbusAddress = QString::number(ethernet_.rtuAddress);
    // One packed field holds the speed, parity, stop bits and response delay; decoding it gives
    // the three combo indices and the delay in milliseconds.
    const RtuSettings rtu = DecodeRtuSettings(ethernet_.rtuSettings);
    values_.baud = rtu.baud;
    values_.parity = rtu.parity;
    values_.stopBits = rtu.stop;
    values_.responseDelay = QString::number(rtu.delay);
    values_.bacnetPort = BacnetPortText(ethernet_.bacnetPort);
    // As with the comment, the password is cut at its last byte so that the text ends within the
    // array.
    ethernet_.bacnetPassword[sizeof ethernet_.bacnetPassword - 1] = '\0';
    values_.bacnetPassword = FieldText(ethernet_.bacnetPassword);
    showValues();
}

void CSettingsPage::RefreshTIns() {
    // The list controls read the page's copy; they are refreshed only once OnInitDialog has
    // created them.
    std::memcpy(&tIns_, &model_.tIns(), sizeof tIns_);
    if (tInsList_) tInsList_->refreshRows();
}

void CSettingsPage::RefreshAIns() {
    std::memcpy(&aIns_, &model_.aIns(), sizeof aIns_);
    if (aInsList_) aInsList_->refreshRows();
}

void CSettingsPage::enableAddressLabels() {
    // The addresses stay editable; only their labels grey out under DHCP.
    if (!initialised()) return;
    for (const int id : kAddressLabels) {
        QWidget* label = ControlById(this, id);
        // The labels are enabled only when DHCP is off.
        label->setEnabled(values_.dhcp == 0);
        // update() asks for a repaint so the label's new enabled state is drawn.
        label->update();
    }
}

// --- clock ----------------------------------------------------------------------

void CSettingsPage::storeClock(const QDate& date, const QTime& time) {
    // The record is zero-initialised, so any field not set here goes to the model as zero.
    ClockSettingData clock{};
    clock.day = static_cast<uint8_t>(date.day());
    clock.month = static_cast<uint8_t>(date.month());
    clock.year = static_cast<uint16_t>(date.year());
    clock.second = static_cast<uint8_t>(time.second());
    clock.minute = static_cast<uint8_t>(time.minute());
    clock.hour = static_cast<uint16_t>(time.hour());
    // The record is stored before the command is requested, so the clock data is already in the
    // model when the command is taken up.
    storeRecord(model_.ClockSetting, clock);
    model_.requestCommand(USB_SetClock);
}

void CSettingsPage::OnSetClock() {
    storeClock(ControlById<QDateEdit>(this, IDC_DATE)->date(), ControlById<QTimeEdit>(this, IDC_TIME)->time());
}

void CSettingsPage::OnSyncClock() {
    // Date and time are taken from a single reading. Two separate readings around midnight could
    // pair the new time with the old date.
    const QDateTime now = now_();
    storeClock(now.date(), now.time());
}

// --- write buttons ------------------------------------------------------------

void CSettingsPage::OnWriteSntp() {
    // All controls are read, but only the SNTP fields are used here.
    readControls();
    // Each refusal shows its message, then focuses and selects the field at fault; nothing is
    // stored or requested.
    if (const std::optional<QString> refused = CheckNtpServer(values_.ntpServer)) {
        prompts_.message(*refused, PromptIcon::Exclamation, PromptButtons::Ok);
        FocusAndSelect(this, IDC_NTP_SERVER);
        return;
    }
    const std::optional<TimeZone> zone = ParseTimeZone(values_.timeZone);
    if (!zone) {
        prompts_.message(TimeZoneMessage(), PromptIcon::Exclamation, PromptButtons::Ok);
        FocusAndSelect(this, IDC_TIME_ZONE);
        return;
    }
    // The offset is kept even when the question below is cancelled.
    sntp_.tzOffset = zone->offsetSeconds;
    // The parsed zone's text replaces what was typed, so the field shows the accepted form before
    // the question is asked.
    values_.timeZone = zone->text;
    showValues();
    if (prompts_.message(QString::fromUtf8(kSaveToModuleQuestion), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    // The server name and automatic flag go into the copy only after the question is answered with
    // OK.
    EncodeDeviceField(values_.ntpServer, sntp_.ntpServer);
    sntp_.autoTime = values_.autoTime != 0 ? 1 : 0;
    storeRecord(model_.sntp, sntp_);
    model_.requestCommand(USB_WriteSNTP);
}

void CSettingsPage::OnWriteEthernet() {
    readControls();
    // These fields go into the Ethernet copy before any check. If a later check refuses, the copy
    // keeps them and no question is asked.
    IpToOctets(values_.ip, ethernet_.ip);
    IpToOctets(values_.mask, ethernet_.mask);
    IpToOctets(values_.gateway, ethernet_.gateway);
    IpToOctets(values_.dns, ethernet_.dns);
    ethernet_.dhcp = values_.dhcp != 0 ? 1 : 0;

    // The address must pass the ModbusAddress limit before it is narrowed to a single byte.
    const int address = ReadDecimalInt(values_.modbusAddress);
    if (!CheckLimit(prompts_, this, ParamLimit::ModbusAddress, IDC_MODBUS_ADDRESS, address)) return;
    ethernet_.rtuAddress = static_cast<uint8_t>(address);

    RtuSettings rtu;
    rtu.baud = values_.baud;
    rtu.parity = values_.parity;
    rtu.stop = values_.stopBits;
    // Only the address and the response delay are checked with CheckLimit here.
    rtu.delay = ReadDecimalInt(values_.responseDelay);
    if (!CheckLimit(prompts_, this, ParamLimit::ResponseDelay, IDC_RESPONSE_DELAY, rtu.delay)) return;
    ethernet_.rtuSettings = EncodeRtuSettings(rtu);
    // The port text is parsed as a decimal number and converted to the block's port field by
    // BacnetPortFromNumber.
    ethernet_.bacnetPort = BacnetPortFromNumber(ReadDecimalInt(values_.bacnetPort));
    EncodeDeviceField(values_.bacnetPassword, ethernet_.bacnetPassword);

    // A cancelled question leaves the new values in the page's copy; a later
    // write of all parameters sends them.
    if (prompts_.message(QString::fromUtf8(kSaveToModuleQuestion), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    storeRecord(model_.ethernet, ethernet_);
    model_.requestCommand(USB_WriteEthernet);
}

void CSettingsPage::OnWriteComment() {
    // This write asks no question: the comment is encoded and requested at once.
    readControls();
    EncodeDeviceField(values_.comment, avsnc_.comment);
    // Only the comment array of the model's record is replaced; the rest of that record is left as
    // the model holds it.
    storeRecord(model_.avsnc.comment, avsnc_.comment);
    model_.requestCommand(USB_WriteComment);
}

void CSettingsPage::OnDhcp() {
    // All controls are read, so values_.dhcp reflects the box just clicked before the labels are
    // updated.
    readControls();
    enableAddressLabels();
}

void CSettingsPage::OnWriteTIns() {
    // The list controls already wrote their edits into tIns_, so no controls are read before
    // storing.
    if (prompts_.message(QString::fromUtf8(kSaveToModuleQuestion), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    storeRecord(model_.tIns(), tIns_);
    model_.requestCommand(USB_WriteTIns);
}

void CSettingsPage::OnWriteAIns() {
    if (prompts_.message(QString::fromUtf8(kSaveToModuleQuestion), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    // As with the temperature inputs, aIns_ already holds the list's edits.
    storeRecord(model_.aIns(), aIns_);
    model_.requestCommand(USB_WriteAIns);
}

// --- units table ----------------------------------------------------------------

void CSettingsPage::OnFillFromUnits() {
    FileDialogRequest request;
    request.title = QStringLiteral("Заполнить из таблицы...");
    request.filters = {{QStringLiteral("Таблица модулей (*.csv)"), QStringLiteral("*.csv")}};
    request.defaultExtension = QStringLiteral("*.csv");
    const std::optional<QString> path = prompts_.chooseFile(request);
    if (!path) return;
    QFile file(*path);
    // When the file cannot be opened, a message names the path and nothing is filled.
    if (!file.open(QIODevice::ReadOnly)) {
        prompts_.message(QStringLiteral("Ошибка при открытии файла: %1").arg(*path), PromptIcon::Exclamation,
                         PromptButtons::Ok);
        return;
    }
    QString serial;
    {
        // The serial number is read under the exchange lock because the model's record is shared
        // with the worker.
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        serial = SerialText(model_.avsnc);
    }
    // At most 16 << 20 = 16,777,216 bytes of the table are read. The row is then looked up by this
    // module's serial number.
    const UnitRowLookup found = LookUpUnitRow(*path, file.read(16 << 20), serial);
    // A refusal from the lookup is shown as it is, and fillFromRow runs only when the lookup found
    // a row. Its own message, if any, is shown the same way.
    const std::optional<QString> refused = found.refusal ? found.refusal : fillFromRow(found.values);
    if (refused) prompts_.message(*refused, PromptIcon::Exclamation, PromptButtons::Ok);
}

std::optional<QString> CSettingsPage::fillFromRow(const std::vector<TypedValue>& values) {
    // The controls are read first, so fields the row does not name keep the user's unsaved edits
    // when showValues runs.
    readControls();
    // The values go over the page's copies first, with the pages' rules;
    // then only the fields the row names take them.
    Configuration scratch;
    scratch.ethernet = ethernet_;
    scratch.sntp = sntp_;
    scratch.tIns = tIns_;
    scratch.aIns = aIns_;
    std::memcpy(scratch.comment, avsnc_.comment, sizeof scratch.comment);
    // If any value is refused, the refusal is returned before values_ or any list block is
    // changed.
    if (std::optional<QString> refused = PutTypedValues(scratch, values)) return refused;
    const EthernetBlock& e = scratch.ethernet;
    const RtuSettings rtu = DecodeRtuSettings(e.rtuSettings);
    QStringList elsewhere;
    // For an Ethernet, SNTP or comment row, only values_ changes; the page's block copies take it
    // on the next write. Because the whole list block is copied, any temperature or analog input
    // row brings in every change the row made to that block.
    for (const TypedValue& v : values) {
        const ParameterRow& row = ParameterCatalogue()[static_cast<size_t>(v.row)];
        const QString& id = row.id;
        if (id == QLatin1String("ip")) values_.ip = IpFromOctets(e.ip);
        else if (id == QLatin1String("mask")) values_.mask = IpFromOctets(e.mask);
        else if (id == QLatin1String("gateway")) values_.gateway = IpFromOctets(e.gateway);
        else if (id == QLatin1String("dns")) values_.dns = IpFromOctets(e.dns);
        else if (id == QLatin1String("dhcp")) values_.dhcp = e.dhcp != 0 ? 1 : 0;
        else if (id == QLatin1String("modbus-address")) values_.modbusAddress = QString::number(e.rtuAddress);
        else if (id == QLatin1String("modbus-speed")) values_.baud = rtu.baud;
        else if (id == QLatin1String("modbus-parity")) values_.parity = rtu.parity;
        else if (id == QLatin1String("modbus-stop-bits")) values_.stopBits = rtu.stop;
        else if (id == QLatin1String("modbus-delay")) values_.responseDelay = QString::number(rtu.delay);
        else if (id == QLatin1String("bacnet-port")) values_.bacnetPort = BacnetPortText(e.bacnetPort);
        else if (id == QLatin1String("bacnet-password")) values_.bacnetPassword = v.text;
        else if (id == QLatin1String("ntp-auto")) values_.autoTime = scratch.sntp.autoTime != 0 ? 1 : 0;
        else if (id == QLatin1String("ntp-server")) values_.ntpServer = FieldText(scratch.sntp.ntpServer);
        else if (id == QLatin1String("time-zone")) values_.timeZone = TimeZoneText(scratch.sntp.tzOffset);
        else if (id == QLatin1String("comment")) values_.comment = FieldText(scratch.comment);
        else if (row.group == ParamGroup::TIns) tIns_ = scratch.tIns;
        else if (row.group == ParamGroup::AIns) aIns_ = scratch.aIns;
        else elsewhere << id;
    }
    showValues();
    enableAddressLabels();
    if (tInsList_) tInsList_->refreshRows();
    if (aInsList_) aInsList_->refreshRows();
    if (elsewhere.isEmpty()) return std::nullopt;
    return QStringLiteral("Эти параметры не на этой странице и не заполнены: %1").arg(elsewhere.join(QStringLiteral(", ")));
}

// The comment is encoded from values_, which the page last read or showed, not from the control.
// Every other record is stored as the page's copy holds it.
void CSettingsPage::CollectForWriteAll() {
    storeRecord(model_.aIns(), aIns_);
    storeRecord(model_.tIns(), tIns_);
    storeRecord(model_.ethernet, ethernet_);
    EncodeDeviceField(values_.comment, avsnc_.comment);
    storeRecord(model_.avsnc.comment, avsnc_.comment);
    storeRecord(model_.sntp, sntp_);
}

}  // namespace rkv::ui
