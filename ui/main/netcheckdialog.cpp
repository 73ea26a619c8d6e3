/*
 * Builds the network check window and drives a NetworkCheck from it. startCheck validates the
 * typed ports, derives the mask and hands the target to NetworkCheck. Its stepChanged and finished
 * signals then fill the three table rows and the bold result line. checkModule first fills the
 * fields from the model, and OpenNetworkCheck reuses one window per parent. Esc during a check and
 * closing the window both cancel it.
 */
#include "ui/main/netcheckdialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/numbers.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/main/ip_address_edit.h"
#include "ui/main/plain_text.h"

namespace rkv::ui {

namespace {

enum Column { ColumnStep, ColumnResult, ColumnTime, ColumnText, ColumnCount };

// A port typed by the user, or nothing.
std::optional<uint16_t> TypedPort(const QString& text) {
    const QString t = text.trimmed();
    // Characters other than digits are refused by the loop below: "+80" or "8 0" gives nothing. A
    // five-digit value such as 99999 passes here and is left to IsPortNumber.
    if (t.isEmpty() || t.size() > 5) return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int value = ReadDecimalInt(t);
    if (!IsPortNumber(value)) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

NetworkCheckDialog::NetworkCheckDialog(DeviceModel& model, UserPrompts& prompts, const PcInterfaces& interfaces,
                                       QWidget* parent, NetCheckTimeouts timeouts)
    : QDialog(parent), model_(model), prompts_(prompts),
      check_(std::make_unique<NetworkCheck>(interfaces, timeouts)) {
    setWindowTitle(QString::fromUtf8(kNetworkCheckCaption));
    setFont(DialogFont());
    // Not modal, so the main window keeps working during a check.
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    auto* addressLabel = new QLabel(QStringLiteral("IP адрес модуля:"), this);
    fields->addWidget(addressLabel, 0, 0);
    address_ = new IpAddressEdit(this);
    address_->setObjectName(QStringLiteral("address"));
    fields->addWidget(address_, 0, 1);
    auto* modbusLabel = new QLabel(QStringLiteral("Порт Modbus TCP:"), this);
    fields->addWidget(modbusLabel, 1, 0);
    modbusPort_ = new QLineEdit(this);
    modbusPort_->setObjectName(QStringLiteral("modbusPort"));
    // Five characters, the same limit TypedPort applies.
    modbusPort_->setMaxLength(5);
    fields->addWidget(modbusPort_, 1, 1);
    auto* bacnetLabel = new QLabel(QStringLiteral("Порт BACnet/IP:"), this);
    fields->addWidget(bacnetLabel, 2, 0);
    bacnetPort_ = new QLineEdit(this);
    bacnetPort_->setObjectName(QStringLiteral("bacnetPort"));
    bacnetPort_->setMaxLength(5);
    fields->addWidget(bacnetPort_, 2, 1);
    fields->setColumnStretch(2, 1);
    // Each field speaks its label's text (the four parts of the address too).
    NameControl(address_, QStringLiteral("IP адрес модуля"), addressLabel);
    NameControl(modbusPort_, QStringLiteral("Порт Modbus TCP"), modbusLabel);
    NameControl(bacnetPort_, QStringLiteral("Порт BACnet/IP"), bacnetLabel);
    layout->addLayout(fields);

    // Items are created in every cell below, so showStep and startCheck call item() without a null
    // check.
    steps_ = new QTableWidget(3, ColumnCount, this);
    steps_->setObjectName(QStringLiteral("steps"));
    steps_->setHorizontalHeaderLabels({QStringLiteral("Шаг"), QStringLiteral("Результат"), QStringLiteral("Время, мс"),
                                       QStringLiteral("Подробности")});
    steps_->verticalHeader()->hide();
    steps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    steps_->setSelectionBehavior(QAbstractItemView::SelectRows);
    steps_->setWordWrap(true);
    // One Tab stop: Tab leaves the table, the arrow keys move inside it.
    steps_->setTabKeyNavigation(false);
    steps_->horizontalHeader()->setStretchLastSection(true);
    steps_->setAccessibleName(QStringLiteral("Шаги проверки"));
    const char* titles[] = {"ПК и подсеть модуля", "Modbus TCP", "BACnet/IP"};
    for (int row = 0; row < 3; ++row) {
        steps_->setItem(row, ColumnStep, new QTableWidgetItem(QString::fromUtf8(titles[row])));
        for (int column = ColumnResult; column < ColumnCount; ++column)
            steps_->setItem(row, column, new QTableWidgetItem);
    }
    steps_->setMinimumSize(DluSize(420, 80));
    layout->addWidget(steps_, 1);

    result_ = NewPlainLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    result_->setWordWrap(true);
    // Selectable so the result can be copied.
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = result_->font();
    bold.setBold(true);
    result_->setFont(bold);
    layout->addWidget(result_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    start_ = new QPushButton(QStringLiteral("Проверить"), this);
    start_->setObjectName(QStringLiteral("start"));
    close_ = new QPushButton(QStringLiteral("Закрыть"), this);
    close_->setObjectName(QStringLiteral("close"));
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, [this] { startCheck(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    connect(check_.get(), &NetworkCheck::stepChanged, this, &NetworkCheckDialog::showStep);
    connect(check_.get(), &NetworkCheck::finished, this, &NetworkCheckDialog::showFinished);
    resize(DluSize(480, 170));
}

NetworkCheckDialog::~NetworkCheckDialog() = default;

bool NetworkCheckDialog::simulation() const { return model_.SimulationMode.load() != 0; }

bool NetworkCheckDialog::running() const { return check_->running(); }

void NetworkCheckDialog::checkModule() {
    if (running()) return;
    const NetCheckTarget target = ModuleNetTarget(model_.ethernet, model_.status);
    // Kept so that startCheck can tell whether a typed address lies in the module's own subnet.
    moduleAddress_ = target.address;
    moduleMask_ = target.mask;
    address_->setAddress(target.address);
    modbusPort_->setText(QString::number(target.modbusPort));
    bacnetPort_->setText(QString::number(target.bacnetPort));
    // An address of 0 means none has been read yet. The fields are still filled so the user can
    // type one. In simulation mode the call goes on to startCheck, which reports the mode.
    if (target.address == 0 && !simulation()) {
        result_->setText(QString::fromUtf8(kNoModuleAddressYet));
        return;
    }
    startCheck();
}

bool NetworkCheckDialog::startCheck() {
    if (running()) return false;
    // Clears the result, time and detail columns but keeps the step titles.
    if (simulation()) {
        for (int row = 0; row < 3; ++row)
            for (int column = ColumnResult; column < ColumnCount; ++column) steps_->item(row, column)->setText({});
        result_->setText(QString::fromUtf8(kNoNetworkSideInSimulation));
        start_->setEnabled(false);
        return false;
    }
    // Enabled again because an earlier call in simulation mode may have disabled it.
    start_->setEnabled(true);
    const std::optional<uint16_t> modbus = TypedPort(modbusPort_->text());
    const std::optional<uint16_t> bacnet = TypedPort(bacnetPort_->text());
    // The Modbus port is checked first; when both ports are bad, it is the one that takes the
    // focus.
    QLineEdit* bad = !modbus ? modbusPort_ : !bacnet ? bacnetPort_ : nullptr;
    if (bad) {
        prompts_.message(PortRangeMessage(bad == modbusPort_ ? QStringLiteral("Порт Modbus TCP")
                                                             : QStringLiteral("Порт BACnet/IP")),
                         PromptIcon::Exclamation, PromptButtons::Ok);
        bad->setFocus();
        bad->selectAll();
        return false;
    }
    NetCheckTarget target;
    target.address = address_->address();
    // The module's own mask goes with its own address; a typed address of
    // another subnet is taken as /24.
    target.maskKnown = (target.address & moduleMask_) == (moduleAddress_ & moduleMask_) && moduleAddress_ != 0;
    target.mask = target.maskKnown ? moduleMask_ : 0xFFFFFF00u;
    target.modbusPort = *modbus;
    target.bacnetPort = *bacnet;
    QString error;
    // The check itself can refuse the target; its error text is shown as it is.
    if (!check_->start(target, error)) {
        prompts_.message(error, PromptIcon::Exclamation, PromptButtons::Ok);
        return false;
    }
    result_->setText(QStringLiteral("Проверка идёт… (Esc - отменить)"));
    start_->setEnabled(false);
    // Fills the rows from check_->result() as it stands after start. showStep leaves alone any row
    // the result has no step for.
    for (int row = 0; row < 3; ++row) showStep(row);
    return true;
}

void NetworkCheckDialog::cancelCheck() { check_->cancel(); }

void NetworkCheckDialog::showStep(int index) {
    const std::vector<NetStep>& steps = check_->result().steps;
    if (index < 0 || static_cast<size_t>(index) >= steps.size()) return;
    const NetStep& s = steps[static_cast<size_t>(index)];
    steps_->item(index, ColumnStep)->setText(s.title);
    steps_->item(index, ColumnResult)->setText(OutcomeText(s.outcome));
    // A negative time leaves the cell empty.
    steps_->item(index, ColumnTime)->setText(s.ms >= 0 ? QString::number(s.ms) : QString());
    steps_->item(index, ColumnText)->setText(s.text);
    // The text quotes what the peer sent (its vendor, product and revision).
    steps_->item(index, ColumnText)->setToolTip(PlainToolTip(s.text));
    // Wrapped detail text may need a taller row.
    steps_->resizeRowToContents(index);
}

void NetworkCheckDialog::showFinished() {
    result_->setText(check_->result().line);
    start_->setEnabled(true);
    // A result line of several lines needs its wrapped height, which the
    // window's minimum size leaves out: the window grows to keep it below
    // the steps instead of over them.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) resize(width(), needed);
}

void NetworkCheckDialog::keyPressEvent(QKeyEvent* event) {
    // Esc cancels a running check and keeps the window; otherwise it closes.
    if (event->key() == Qt::Key_Escape && running()) {
        cancelCheck();
        // Accepted so QDialog's own Esc handling does not close the window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NetworkCheckDialog::closeEvent(QCloseEvent* event) {
    // Closing the window always stops a running check.
    cancelCheck();
    QDialog::closeEvent(event);
}

NetworkCheckDialog* OpenNetworkCheck(QWidget* parent, DeviceModel& model, UserPrompts& prompts) {
    // One set of PC interfaces for the whole program, so it outlives every window made here, as
    // the constructor requires.
    static SystemPcInterfaces system;
    // Only a direct child counts, so each parent reuses its own window, with its typed fields,
    // instead of making a second one.
    auto* dialog = parent->findChild<NetworkCheckDialog*>(QString(), Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) dialog = new NetworkCheckDialog(model, prompts, system, parent);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Restarts the check each time the window is opened, unless one is already running.
    dialog->checkModule();
    return dialog;
}

}  // namespace rkv::ui
