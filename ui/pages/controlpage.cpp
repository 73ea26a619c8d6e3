/*
 * Builds tab 1 from template 159 and keeps three things: values_, the text and tick state copied
 * to and from the controls, and wdr_ and appointments_, the page's copies of the module's blocks.
 * RefreshWdr and RefreshAppointments take the blocks from the model under its ExchangeLock and
 * show them, but they do nothing until OnInitDialog has built the controls. Each button handler
 * first pulls the controls into values_ with readControls, then converts and checks the values. It
 * writes them into the model under the same lock and only then asks for the matching USB command.
 */
#include "ui/pages/controlpage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <mutex>

#include "model/commands.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/pages/listappointment.h"
#include "ui/pages/range_check.h"

namespace rkv::ui {

namespace {

using K = ControlKind;

// Dialog template 159, 660 x 364 dialog units. Group boxes come before what
// they frame; the order of the rest is the Tab order.
const ControlSpec kTemplate159[] = {
    // Descriptions, left.
    {K::Group, -1, "Описание (Modbus)", 7, 4, 216, 353},
    {K::Label, -1, "Дискретных входов DIx", 14, 17, 200, 9},
    {K::List, IDC_DESCRIPTIONS_DI, nullptr, 14, 27, 202, 76},
    {K::Label, -1, "Аналоговых входов Tx, AIx", 14, 110, 200, 9},
    {K::List, IDC_DESCRIPTIONS_TAI, nullptr, 14, 120, 202, 115},
    {K::Label, -1, "Аналоговых выходов AOx", 14, 242, 200, 9},
    {K::List, IDC_DESCRIPTIONS_AO, nullptr, 14, 252, 202, 56},
    {K::PictureButton, IDC_WRITE_DESCRIPTIONS, "  Записать в контроллер", 14, 322, 202, 26, Flag::None, 0,
     kWriteToModuleBitmap},

    // Manual values, top right.
    {K::Group, -1, "Управление аналоговыми выходами AOx", 230, 4, 423, 112},
    {K::Label, -1, "AO1:", 240, 24, 18, 9},
    {K::Edit, IDC_AO_MANUAL1 + 0, nullptr, 260, 22, 50, 13},
    {K::Label, -1, "V", 314, 24, 8, 9},
    {K::Button, IDC_AO_SET1 + 0, "Установить", 328, 21, 62, 15},
    {K::Label, -1, "AO2:", 240, 46, 18, 9},
    {K::Edit, IDC_AO_MANUAL1 + 1, nullptr, 260, 44, 50, 13},
    {K::Label, -1, "V", 314, 46, 8, 9},
    {K::Button, IDC_AO_SET1 + 1, "Установить", 328, 43, 62, 15},
    {K::Label, -1, "AO3:", 240, 68, 18, 9},
    {K::Edit, IDC_AO_MANUAL1 + 2, nullptr, 260, 66, 50, 13},
    {K::Label, -1, "V", 314, 68, 8, 9},
    {K::Button, IDC_AO_SET1 + 2, "Установить", 328, 65, 62, 15},
    {K::Label, -1, "AO4:", 240, 90, 18, 9},
    {K::Edit, IDC_AO_MANUAL1 + 3, nullptr, 260, 88, 50, 13},
    {K::Label, -1, "V", 314, 90, 8, 9},
    {K::Button, IDC_AO_SET1 + 3, "Установить", 328, 87, 62, 15},
    {K::Label, -1, "BAСnet priority level 8 (Manual Operator).\nResets 10 seconds after exiting", 404, 24, 245,
     20},

    // Stored analog-output behaviour, bottom right.
    {K::Group, -1, "Значение аналоговых выходов AOx", 230, 122, 423, 235},
    {K::Group, -1, "При старте", 240, 136, 92, 104},
    {K::Label, -1, "AO1:", 249, 156, 18, 9},
    {K::Edit, IDC_AO_START1 + 0, nullptr, 269, 154, 44, 13},
    {K::Label, -1, "V", 317, 156, 8, 9},
    {K::Label, -1, "AO2:", 249, 178, 18, 9},
    {K::Edit, IDC_AO_START1 + 1, nullptr, 269, 176, 44, 13},
    {K::Label, -1, "V", 317, 178, 8, 9},
    {K::Label, -1, "AO3:", 249, 200, 18, 9},
    {K::Edit, IDC_AO_START1 + 2, nullptr, 269, 198, 44, 13},
    {K::Label, -1, "V", 317, 200, 8, 9},
    {K::Label, -1, "AO4:", 249, 222, 18, 9},
    {K::Edit, IDC_AO_START1 + 3, nullptr, 269, 220, 44, 13},
    {K::Label, -1, "V", 317, 222, 8, 9},

    {K::Group, -1, "При отсутствии связи", 340, 136, 110, 104},
    {K::CheckBox, IDC_LINK_LOSS_ENABLE1 + 0, nullptr, 349, 155, 10, 10, Flag::None, 0, nullptr,
     "Включить значение AO1 при отсутствии связи"},
    {K::Label, IDC_LINK_LOSS_AO_LABEL1 + 0, "AO1:", 361, 156, 18, 9},
    {K::Edit, IDC_AO_LINK_LOSS1 + 0, nullptr, 381, 154, 44, 13},
    {K::Label, -1, "V", 429, 156, 8, 9},
    {K::CheckBox, IDC_LINK_LOSS_ENABLE1 + 1, nullptr, 349, 177, 10, 10, Flag::None, 0, nullptr,
     "Включить значение AO2 при отсутствии связи"},
    {K::Label, IDC_LINK_LOSS_AO_LABEL1 + 1, "AO2:", 361, 178, 18, 9},
    {K::Edit, IDC_AO_LINK_LOSS1 + 1, nullptr, 381, 176, 44, 13},
    {K::Label, -1, "V", 429, 178, 8, 9},
    {K::CheckBox, IDC_LINK_LOSS_ENABLE1 + 2, nullptr, 349, 199, 10, 10, Flag::None, 0, nullptr,
     "Включить значение AO3 при отсутствии связи"},
    {K::Label, IDC_LINK_LOSS_AO_LABEL1 + 2, "AO3:", 361, 200, 18, 9},
    {K::Edit, IDC_AO_LINK_LOSS1 + 2, nullptr, 381, 198, 44, 13},
    {K::Label, -1, "V", 429, 200, 8, 9},
    {K::CheckBox, IDC_LINK_LOSS_ENABLE1 + 3, nullptr, 349, 221, 10, 10, Flag::None, 0, nullptr,
     "Включить значение AO4 при отсутствии связи"},
    {K::Label, IDC_LINK_LOSS_AO_LABEL1 + 3, "AO4:", 361, 222, 18, 9},
    {K::Edit, IDC_AO_LINK_LOSS1 + 3, nullptr, 381, 220, 44, 13},
    {K::Label, -1, "V", 429, 222, 8, 9},

    {K::Group, -1, "Проверка связи Modbus TCP/RTU", 458, 136, 186, 62},
    {K::Radio, IDC_CHECK_RS485, "RS485", 468, 152, 120, 10, Flag::GroupStart},
    {K::Radio, IDC_CHECK_ETHERNET, "Ethernet", 468, 166, 120, 10},
    {K::Radio, IDC_CHECK_RS485_ETHERNET, "RS485 и Ethernet", 468, 180, 120, 10},

    {K::Label, IDC_LINK_LOSS_TIME_LABEL, "Время отсутствия связи:", 460, 212, 122, 9},
    {K::Edit, IDC_LINK_LOSS_TIME, nullptr, 584, 210, 40, 13},
    {K::Label, -1, "сек", 628, 212, 16, 9},
    {K::Label, IDC_BACNET_TIME_LABEL, "Время отсутствия связи\nBACnet IP:", 460, 230, 122, 18},
    {K::Edit, IDC_BACNET_LINK_LOSS_TIME, nullptr, 584, 233, 40, 13},
    {K::Label, -1, "сек", 628, 235, 16, 9},
    {K::Label, IDC_CHECK_OFF_NOTE, "0 - отключить проверку", 460, 256, 180, 9},

    // Level with the descriptions' write button.
    {K::PictureButton, IDC_WRITE_WDR, "  Записать в контроллер", 240, 322, 210, 26, Flag::None, 0,
     kWriteToModuleBitmap},
};

// Factory handed to BuildTemplate. A list entry becomes a CListAppointment, so the three
// description lists can later be fetched by id as that type; any other kind gets nullptr.
QWidget* MakeDescriptionList(QWidget* parent, const ControlSpec& entry) {
    if (entry.kind != ControlKind::List) return nullptr;
    return new CListAppointment(parent);
}

// The id must name a QLineEdit in the template, because callers use the result without a null
// check.
QLineEdit* Edit(const QWidget* page, int id) { return ControlById<QLineEdit>(page, id); }

}  // namespace

// The base gets the template number, the tab title and the 660 x 364 dialog-unit size that
// kTemplate159 is laid out in.
CControlPage::CControlPage(DeviceModel& model, UserPrompts& prompts)
    : CPropertyPage(159, QStringLiteral("Описание и значение входов/выходов"), 660, 364),
      model_(model),
      prompts_(prompts) {
    // The copy starts with link-check mode 1. It keeps it until RefreshWdr takes the module's
    // block or OnWriteWdr stores the radio buttons' choice.
    wdr_.linkCheckMode = 1;
}

// DiscreteInputs and AnalogInputs have their own lists; AnalogOutputs, and any other value, falls
// through to aoList_. All three are null until OnInitDialog has run.
CListAppointment* CControlPage::list(DescriptionKind kind) const {
    switch (kind) {
    case DescriptionKind::DiscreteInputs: return diList_;
    case DescriptionKind::AnalogInputs: return analogInputsList_;
    case DescriptionKind::AnalogOutputs: break;
    }
    return aoList_;
}

void CControlPage::OnInitDialog() {
    // The property page runs this once per window: its initialised flag is
    // the set-up flag.
    BuildTemplate(this, kTemplate159, MakeDescriptionList);

    // Only the WDR write button gets a tooltip.
    ControlById(this, IDC_WRITE_WDR)->setToolTip(QString::fromUtf8("Сохранить параметры в памяти контроллера"));

    // The lists exist only once BuildTemplate has run MakeDescriptionList, so they are looked up
    // by id now. Each is then told which kind of description it holds.
    diList_ = ControlById<CListAppointment>(this, IDC_DESCRIPTIONS_DI);
    analogInputsList_ = ControlById<CListAppointment>(this, IDC_DESCRIPTIONS_TAI);
    aoList_ = ControlById<CListAppointment>(this, IDC_DESCRIPTIONS_AO);
    diList_->SetUp(DescriptionKind::DiscreteInputs);
    analogInputsList_->SetUp(DescriptionKind::AnalogInputs);
    aoList_->SetUp(DescriptionKind::AnalogOutputs);

    // The three texts of each output start as VoltsText(0), replacing the struct's defaults. The
    // lambda captures n by value, so button n always sets output n.
    for (int n = 0; n < kAoCount; ++n) {
        values_.manualText[n] = VoltsText(0.0f);
        values_.startText[n] = VoltsText(0.0f);
        values_.linkLossText[n] = VoltsText(0.0f);
        connect(ControlById<QPushButton>(this, IDC_AO_SET1 + n), &QPushButton::clicked, this, [this, n] { OnSetAo(n); });
    }
    connect(ControlById<QPushButton>(this, IDC_WRITE_DESCRIPTIONS), &QPushButton::clicked, this,
            &CControlPage::OnWriteDescriptions);
    connect(ControlById<QPushButton>(this, IDC_WRITE_WDR), &QPushButton::clicked, this, &CControlPage::OnWriteWdr);

    // RefreshWdr returns early before initialisation, so wdr_ here still holds the constructor's
    // values.
    values_.linkLossTimeText = LinkLossTimeText(wdr_.linkLossTime);
    values_.bacnetLinkLossTimeText = LinkLossTimeText(wdr_.bacnetLinkLossTime);
    // The labels are set before the values are written; both steps read only wdr_ and values_.
    showLinkLossLabels();
    showValues();
}

// Pulls every control into values_: texts as typed, and tick boxes and radio buttons as 1 or 0.
// Both value handlers call this first, so whatever they check or write reflects the current edits
// on the whole page.
void CControlPage::readControls() {
    for (int n = 0; n < kAoCount; ++n) {
        values_.manualText[n] = Edit(this, IDC_AO_MANUAL1 + n)->text();
        values_.startText[n] = Edit(this, IDC_AO_START1 + n)->text();
        values_.linkLossText[n] = Edit(this, IDC_AO_LINK_LOSS1 + n)->text();
        values_.linkLossEnabled[n] = ControlById<QCheckBox>(this, IDC_LINK_LOSS_ENABLE1 + n)->isChecked() ? 1 : 0;
    }
    // The radio ids run on from IDC_CHECK_RS485, so linkCheck[i] belongs to IDC_CHECK_RS485 + i.
    for (int i = 0; i < kLinkCheckChoices; ++i)
        values_.linkCheck[i] = ControlById<QRadioButton>(this, IDC_CHECK_RS485 + i)->isChecked() ? 1 : 0;
    values_.linkLossTimeText = Edit(this, IDC_LINK_LOSS_TIME)->text();
    values_.bacnetLinkLossTimeText = Edit(this, IDC_BACNET_LINK_LOSS_TIME)->text();
}

// The inverse of readControls: puts every value of values_ back into its control.
void CControlPage::showValues() {
    for (int n = 0; n < kAoCount; ++n) {
        Edit(this, IDC_AO_MANUAL1 + n)->setText(values_.manualText[n]);
        Edit(this, IDC_AO_START1 + n)->setText(values_.startText[n]);
        Edit(this, IDC_AO_LINK_LOSS1 + n)->setText(values_.linkLossText[n]);
        ControlById<QCheckBox>(this, IDC_LINK_LOSS_ENABLE1 + n)->setChecked(values_.linkLossEnabled[n] != 0);
    }
    // The buttons show the bound states as they are, so the group's
    // exclusiveness is lifted while they are set.
    QButtonGroup* group = ControlById<QRadioButton>(this, IDC_CHECK_RS485)->group();
    group->setExclusive(false);
    for (int i = 0; i < kLinkCheckChoices; ++i)
        ControlById<QRadioButton>(this, IDC_CHECK_RS485 + i)->setChecked(values_.linkCheck[i] != 0);
    // Exclusiveness is restored so that a click picks only one button again.
    group->setExclusive(true);
    Edit(this, IDC_LINK_LOSS_TIME)->setText(values_.linkLossTimeText);
    Edit(this, IDC_BACNET_LINK_LOSS_TIME)->setText(values_.bacnetLinkLossTimeText);
}

// The labels' enabled state comes from the times held in wdr_, not from what is typed in the edits
// beside them.
void CControlPage::showLinkLossLabels() {
    QWidget* labels[] = {ControlById(this, IDC_LINK_LOSS_TIME_LABEL), ControlById(this, IDC_BACNET_TIME_LABEL)};
    labels[0]->setEnabled(LinkLossLabelEnabled(wdr_.linkLossTime));
    labels[1]->setEnabled(LinkLossLabelEnabled(wdr_.bacnetLinkLossTime));
    // Each label is repainted so that its new enabled state shows at once.
    for (QWidget* label : labels) label->update();
}

// Copies the module's WDR block and rebuilds every value except the manual texts, which the block
// does not carry.
void CControlPage::RefreshWdr() {
    if (!initialised()) return;  // no controls yet; OnInitDialog shows the copy
    {
        // The lock covers only the copy; the conversions and widget updates below run without it.
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        wdr_ = model_.wdr;
    }
    // The radio choice comes from the block's mode, and the tick boxes come from the bits of its
    // link-loss mask.
    values_.linkCheck = LinkCheckChoices(LinkCheckForMode(wdr_.linkCheckMode));
    values_.linkLossTimeText = LinkLossTimeText(wdr_.linkLossTime);
    values_.bacnetLinkLossTimeText = LinkLossTimeText(wdr_.bacnetLinkLossTime);
    showLinkLossLabels();
    values_.linkLossEnabled = LinkLossEnabled(wdr_.linkLossMask);
    for (int n = 0; n < kAoCount; ++n) {
        values_.startText[n] = VoltsText(wdr_.aoStart[n]);
        values_.linkLossText[n] = VoltsText(wdr_.aoLinkLoss[n]);
    }
    showValues();
}

// Each list's current slots are collected and SplitAppointments fills them from the copied block.
// Each list then gets its slots back and shows their texts.
void CControlPage::RefreshAppointments() {
    if (!initialised()) return;  // the lists and their slots come with the window
    {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        appointments_ = model_.appointments;
    }
    DescriptionLists lists;
    for (DescriptionKind kind :
         {DescriptionKind::DiscreteInputs, DescriptionKind::AnalogInputs, DescriptionKind::AnalogOutputs})
        lists.of(kind) = list(kind)->descriptionSlots();
    SplitAppointments(appointments_, lists);
    for (DescriptionKind kind :
         {DescriptionKind::DiscreteInputs, DescriptionKind::AnalogInputs, DescriptionKind::AnalogOutputs}) {
        list(kind)->descriptionSlots() = lists.of(kind);
        list(kind)->ShowSlotTexts();
    }
}

// Sets one output by hand. readControls runs first, so the showValues call at the end writes every
// other edit back unchanged.
void CControlPage::OnSetAo(int n) {
    readControls();
    const float volts = ReadAoVolts(values_.manualText[n]);
    // The check gets the output's edit id and its 1-based number, e.g. 2 for AO2 when n is 1. If
    // the check fails, nothing is stored or sent.
    if (!CheckLimit(prompts_, this, ParamLimit::AoManual, IDC_AO_MANUAL1 + n, volts, n + 1)) return;
    {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        // The value is stored under ExchangeLock before the command is requested, so the command
        // is queued only after the new value is in place.
        model_.AoSetValue[n].store(volts);
    }
    // The edit is rewritten from the number that was read, so it shows exactly the value that was
    // stored.
    values_.manualText[n] = VoltsText(volts);
    showValues();
    // Command ids follow AO order: output n uses USB_SetAOut1 + n.
    model_.requestCommand(USB_SetAOut1 + n);
}

// Cancel leaves the lists, the copy and the model as they were.
void CControlPage::OnWriteDescriptions() {
    if (prompts_.message(QString::fromUtf8(kAskSaveInModule), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    DescriptionLists lists;
    for (DescriptionKind kind :
         {DescriptionKind::DiscreteInputs, DescriptionKind::AnalogInputs, DescriptionKind::AnalogOutputs})
        lists.of(kind) = list(kind)->descriptionSlots();
    // The block is rebuilt from the three lists' slots and kept as the page's copy before it goes
    // to the model.
    appointments_ = AssembleAppointments(lists);
    {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        model_.appointments = appointments_;
    }
    model_.requestCommand(USB_WriteAppointments);
}

// Every start and link-loss value is checked before the other fields are converted, and the
// confirmation is asked only after all checks pass.
void CControlPage::OnWriteWdr() {
    readControls();
    for (int n = 0; n < kAoCount; ++n) {
        // A failed check stops here; the outputs before it stay in the copy.
        const float start = ReadAoVolts(values_.startText[n]);
        if (!CheckLimit(prompts_, this, ParamLimit::AoStart, IDC_AO_START1 + n, start, n + 1)) return;
        wdr_.aoStart[n] = start;
        const float linkLoss = ReadAoVolts(values_.linkLossText[n]);
        if (!CheckLimit(prompts_, this, ParamLimit::AoLinkLoss, IDC_AO_LINK_LOSS1 + n, linkLoss, n + 1)) return;
        wdr_.aoLinkLoss[n] = linkLoss;
    }
    // The mask, times and mode come from values_, which readControls filled above.
    wdr_.linkLossMask = LinkLossMask(values_.linkLossEnabled);
    wdr_.linkLossTime = LinkLossTime(values_.linkLossTimeText);
    wdr_.bacnetLinkLossTime = LinkLossTime(values_.bacnetLinkLossTimeText);
    wdr_.linkCheckMode = LinkCheckMode(values_.linkCheck);
    if (prompts_.message(QString::fromUtf8(kAskSaveInModule), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;  // the copy keeps the new values; nothing is sent
    {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        model_.wdr = wdr_;
    }
    // The command is requested only after the model holds the new block.
    model_.requestCommand(USB_WriteWDR);
}

}  // namespace rkv::ui
