#include "ui/main/rkv210dlg.h"

#include <QAction>
#include <QDateTime>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>
#include <QShortcut>
#include <QTableWidget>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

#include "app/config_file.h"
#include "app/parameter_map.h"
#include "model/commands.h"
#include "model/module_identity.h"
#include "model/numbers.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/netcheckdialog.h"
#include "ui/main/comparedialog.h"
#include "ui/main/dialog_template.h"
#include "ui/main/historydialog.h"
#include "ui/main/dialog_units.h"
#include "ui/main/screen_place.h"
#include "ui/main/image_list.h"
#include "ui/main/list_item_delegate.h"
#include "ui/main/menu_keys.h"
#include "ui/main/trend_window.h"

namespace rkv::ui {

namespace {

using K = ControlKind;

// Dialog 102, 879 x 427 dialog units, without the status lists (StatusLists)
// and the bottom row (StatusRow): the addresses and the separator below the
// lists. The page host is placed after these, so Tab goes through the three
// lists first.
const ControlSpec kTemplate102[] = {
    {K::Label, -1, "IP адрес:", 7, 331, 67, 11},
    {K::Label, IDC_IP, "0.0.0.0", 79, 331, 116, 11},
    {K::Label, -1, "Маска:", 7, 344, 67, 11},
    {K::Label, IDC_MASK, "0.0.0.0", 79, 344, 116, 11},
    {K::Label, -1, "IP адрес шлюза:", 7, 357, 67, 11},
    {K::Label, IDC_GATEWAY, "0.0.0.0", 79, 357, 116, 11},
    {K::Label, -1, "DNS сервер:", 7, 370, 67, 11},
    {K::Label, IDC_DNS, "0.0.0.0", 79, 370, 116, 11},
    {K::Label, -1, "MAC:", 7, 383, 67, 11},
    {K::Label, IDC_MAC, "0:0:0:0:0:0", 79, 383, 116, 11},
    {K::Line, -1, nullptr, 5, 395, 200, 1},
};

}  // namespace

CRKV210Dlg::CRKV210Dlg(DeviceModel& model, HidTransport& transport, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent),
      model_(model),
      prompts_(prompts),
      sheet_(model, prompts),
      worker_(model, transport, prompts),
      sink_(this) {
    setObjectName(ControlName(102));
    setFont(DialogFont());
    setWindowTitle(QString::fromUtf8(kMainCaption));
    setWindowIcon(ApplicationIcon());

    // The menu bar sits above the client area, as a dialog's menu does; the
    // controls are placed in the client area by their dialog-unit rectangles.
    // The client area keeps its size and scrolls when the screen is too small
    // for the whole window; the bottom row stays below it, whole in view.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The row is made first, so a control id of the row is found there
    // before the pages' controls that share it.
    statusRow_ = new StatusRow([this](int id) { return OnCtlColor(id); }, this);
    client_ = new QWidget(this);
    client_->setFixedSize(DluSize(kTemplateWidthDlu, kStatusRowTopDlu));
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);  // a frame around the controls, not a control
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setWidget(client_);
    layout->addWidget(scrollArea_);
    layout->addWidget(statusRow_);
    buildMenu();
    buildClientArea();
    // Every page with a tab builds its controls now, long before the worker
    // can deliver anything to them.
    sheet_.OnInitDialog();
    connect(&sheet_.settingsPage, &CSettingsPage::networkCheckRequested, this, [this] { OnCommand(ID_NETWORK_CHECK); });
    buildNotifyRoutes();
    buildCommands();
    setControlText(IDC_GOOD_ANSWERS, QString::asprintf("%d", goodAnswerCount_));
    setControlText(IDC_ERRORS, QString::asprintf("%d", errorCount_));
    modelText_ = QStringLiteral("Модель:");
    setControlText(IDC_MODEL, modelText_);
    addToolTips();

    resize(fullSize());
    // The client area and the bottom row in their places before the window
    // is first shown.
    layout->activate();
    statusRow_->placeLabels();
    // On a small screen the control that gets the focus, by Tab or because a
    // check sent the user to it, is scrolled into view.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == nullptr || !client_->isAncestorOf(now)) return;
        // The whole control, not only its text cursor.
        const QRect area(now->mapTo(client_, QPoint(0, 0)), now->size());
        // In one column the page host lies below the status lists: a tab or
        // a page control with the focus brings the page host in from its
        // tab bar down, as far as the view holds, so the page shows with
        // its tabs; then the control itself.
        if (arrangement_ == ClientArrangement::OneColumn && (now == &sheet_ || sheet_.isAncestorOf(now))) {
            const int top = sheet_.mapTo(client_, QPoint(0, 0)).y() - DluY(4);
            const int high = std::min(sheet_.height() + DluY(4), scrollArea_->viewport()->height());
            scrollArea_->ensureVisible(area.center().x(), top + high / 2, area.width() / 2 + DluX(4), (high + 1) / 2);
        }
        scrollArea_->ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + DluX(4),
                                   area.height() / 2 + DluY(4));
    });

}

CRKV210Dlg::~CRKV210Dlg() {
    // The trend window draws from trend_, a member that goes before the children.
    delete trendWindow_;
    trendWindow_ = nullptr;
    // The focus moves while the child widgets are destroyed; none of that is
    // to be scrolled to.
    disconnect(focusWatch_);
    disconnect(screenWatch_);
    disconnect(screenChangeWatch_);
    StopUsbWorker();
    NotificationSink* self = &sink_;
    model_.MainWindow.compare_exchange_strong(self, nullptr);
}

void CRKV210Dlg::buildMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setFont(DialogFont());
    static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar_);

    struct Item {
        int id;  // 0: separator
        const char* text;
    };
    const auto addPopup = [this](const char* title, std::initializer_list<Item> items) {
        QMenu* popup = menuBar_->addMenu(QString::fromUtf8(title));
        for (const Item& item : items) {
            if (item.id == 0) {
                popup->addSeparator();
                continue;
            }
            QAction* action = popup->addAction(QString::fromUtf8(item.text));
            action->setObjectName(ControlName(item.id));
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            actions_.insert(item.id, action);
        }
    };
    // Alt with the first letter of a popup opens it (the '&' marks that letter).
    addPopup("&Файл", {{ID_LOAD_CONFIG, "Загрузить конфигурацию"},
                      {ID_SAVE_CONFIG, "Сохранить конфигурацию"},
                      {0, nullptr},
                      {ID_COMPARE_FILE, "Сравнить с файлом..."},
                      {ID_COMPARE_FILES, "Сравнить файлы..."},
                      {ID_CONFIG_HISTORY, "История конфигураций..."},
                      {0, nullptr},
                      {ID_PARAMETER_MAP, "Карта параметров настройки"}});
    addPopup("&Команды", {{ID_READ_ALL, "Прочитать все параметры из контроллера"},
                         {ID_WRITE_CONFIG, "Записать загруженную из файла конфигурацию в контроллер"},
                         {0, nullptr},
                         {ID_REBOOT, "Перезагрузка контроллера"},
                         {0, nullptr},
                         {ID_SIMULATION_ON, "Включить режим имитации опроса контроллера."},
                         {ID_SIMULATION_OFF, "Отключить режим имитации опроса контроллера."},
                         {0, nullptr},
                         {ID_TRENDS, "Графики..."},
                         {ID_NETWORK_CHECK, "Проверить связь по сети..."}});
    addPopup("&Справка", {{ID_APP_ABOUT, "О программе VELTRO-208"}});
    actions_.value(ID_SIMULATION_OFF)->setEnabled(false);

    // F10 takes the keyboard to the menu bar, as on the program's home platform.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, &CRKV210Dlg::openMenuBar);
    // Alt+Ф, К, С with a Latin keyboard layout too.
    new LatinMenuKeys(this, menuBar_);
}

void CRKV210Dlg::openMenuBar() {
    // With the first item highlighted, so Return runs it.
    OpenMenuPopup(menuBar_, 0);
}

void CRKV210Dlg::placeSheet(QWidget* client) {
    sheet_.setParent(client);
    sheet_.setFocusPolicy(Qt::TabFocus);
    // The sheet keeps the size of its largest page and sits in the top-right
    // corner of the client area until the screen asks for one column.
    pageHostSize_ = sheet_.sizeHint();
    arrangeClientArea(ClientArrangement::SideBySide);
    sheet_.show();
}

ClientSizes CRKV210Dlg::clientSizes() const {
    ClientSizes sizes;
    sizes.sideBySide = DluSize(kTemplateWidthDlu, kStatusRowTopDlu);
    sizes.pageHost = pageHostSize_;
    sizes.outsideHeight = statusRow_->height() + menuBar_->sizeHint().height();
    sizes.scrollBar = scrollArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
    return sizes;
}

void CRKV210Dlg::arrangeClientArea(ClientArrangement arrangement) {
    arrangement_ = arrangement;
    const ClientPlaces places = PlaceClientArea(arrangement, clientSizes());
    if (client_->size() != places.client) client_->setFixedSize(places.client);
    if (sheet_.geometry() != places.pageHost) sheet_.setGeometry(places.pageHost);
}

void CRKV210Dlg::buildClientArea() {
    // The lists come first and the page host after them, so Tab goes through
    // the three lists, then into the page host (its tab bar, then the active
    // page's controls) and back to the first list; controls a page creates
    // later join the chain at its end, inside the page area.
    statusLists_ = new StatusLists(model_.status, client_);
    BuildTemplate(client_, kTemplate102);
    placeSheet(client_);
    for (const ControlSpec& entry : kTemplate102)
        if (entry.kind == K::Label && entry.id > 0) labels_.insert(entry.id, ControlById<QLabel>(client_, entry.id));
    for (QLabel* label : statusRow_->findChildren<QLabel*>())
        if (const int id = label->objectName().toInt(); id > 0) labels_.insert(id, label);
}

void CRKV210Dlg::addToolTips() {
    const struct {
        int id;
        const char* tip;
    } tips[] = {
        {IDC_USB_COMMAND, "Команда опроса контроллера."},
        {IDC_GOOD_ANSWERS, "Число удачных ответов при опросе контроллера."},
        {IDC_ERRORS, "Число ошибок при опросе контроллера."},
        {IDC_MODULE_TIME, "Текущее время контроллера."},
    };
    for (const auto& tip : tips)
        ControlById(this, tip.id)->setToolTip(QString::fromUtf8(tip.tip));
}

QTableWidget* CRKV210Dlg::list(int controlId) const { return statusLists_->list(controlId); }

QString CRKV210Dlg::controlText(int controlId) const {
    if (QLabel* label = labels_.value(controlId)) return label->text();
    return QString();
}

void CRKV210Dlg::setControlText(int controlId, const QString& text) {
    // Only a changed text is drawn again (QLabel repaints it itself); most
    // refreshes of an idle module change little.
    QLabel* label = labels_.value(controlId);
    if (label != nullptr && label->text() != text) label->setText(text);
}

// --- size on the screen ----------------------------------------------------

QSize CRKV210Dlg::fullSize() const {
    return QSize(client_->width(), client_->height() + statusRow_->height() + menuBar_->sizeHint().height());
}

QMargins CRKV210Dlg::windowFrame() const {
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
    if (!known.isNull()) return known;
    // Before the window system has framed the window: a title bar and a thin
    // border, as most window managers draw them.
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(border, title + border, border, border);
}

void CRKV210Dlg::fitToScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = windowFrame();
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    arrangeClientArea(ChooseClientArrangement(room, clientSizes()));
    // A scroll bar in one direction takes room from the other.
    const int bar = clientSizes().scrollBar;
    QSize wanted = fullSize();
    bool across = wanted.width() > room.width();
    if (across) wanted.rheight() += bar;
    if (wanted.height() > room.height()) {
        wanted.rwidth() += bar;
        if (!across && wanted.width() > room.width()) wanted.rheight() += bar;
    }
    // At a fractional scale the window system may make the window a device
    // pixel narrower than asked, and one logical pixel short the client area
    // would scroll sideways by that pixel. In one column the window is
    // narrower than the room, so it takes that pixel more.
    const qreal scale = devicePixelRatioF();
    if (arrangement_ == ClientArrangement::OneColumn && scale != std::floor(scale) && wanted.width() < room.width())
        wanted.rwidth() += 1;
    // Never larger than the whole window with the scroll bars it needs.
    setMaximumSize(wanted);
    resize(wanted.boundedTo(room));
    if (!isVisible()) return;
    // Keep the whole frame inside the available area.
    QRect outer = frameGeometry();
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    if (outer.topLeft() != frameGeometry().topLeft()) move(outer.topLeft());
}

void CRKV210Dlg::watchScreen(QScreen* screen) {
    disconnect(screenWatch_);
    if (screen)
        screenWatch_ = connect(screen, &QScreen::availableGeometryChanged, this, &CRKV210Dlg::fitToScreen);
}

void CRKV210Dlg::showEvent(QShowEvent* e) {
    if (!e->spontaneous()) {
        if (QWindow* window = windowHandle(); window && !screenWatched_) {
            screenWatched_ = true;
            screenChangeWatch_ = connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
                watchScreen(screen);
                fitToScreen();
            });
            watchScreen(window->screen());
        }
        // Sized before the dialog centres itself on the screen.
        fitToScreen();
    }
    QDialog::showEvent(e);
}

// --- start, stop, timer ----------------------------------------------------

bool CRKV210Dlg::OnInitDialog() {
    if (initialised_) return workerStarted_;
    initialised_ = true;
    model_.MainWindow.store(&sink_);
    workerStarted_ = StartUsbWorker();
    return workerStarted_;
}

int CRKV210Dlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CRKV210Dlg::done(int result) {
    // Esc, the close box, the window manager and close() all end here.
    if (!ConfirmCloseDuringUpdate()) return;
    StopUsbWorker();
    QDialog::done(result);
}

bool CRKV210Dlg::ConfirmCloseDuringUpdate() {
    // Closing stops the worker: an update broken off leaves the module
    // half-written, a restore not done leaves it without its configuration.
    const std::optional<QString> question = sheet_.loadPage.closeQuestion();
    if (!question) return true;
    return prompts_.message(*question, PromptIcon::Question, PromptButtons::OkCancel) == PromptAnswer::Ok;
}

bool CRKV210Dlg::StartUsbWorker() {
    // Timer 1 counts the worker's pauses in 10 ms ticks; it sleeps until the
    // running pause would end instead of ticking every 10 ms.
    timer1_.start();
    return worker_.start();
}

bool CRKV210Dlg::StopUsbWorker() {
    // The worker's stop waits only for a thread that exists, and ends a box
    // the worker may be waiting on; every exchange it can be in is bounded.
    worker_.stop();
    timer1_.stop();
    return true;
}

void CRKV210Dlg::OnTimer(int timerId) {
    if (timerId != 1) return;
    timer1_.count();
}

// --- notifications -------------------------------------------------------

bool CRKV210Dlg::event(QEvent* e) {
    if (e->type() == UsbNotifyEvent::kType) {
        const auto* notify = static_cast<UsbNotifyEvent*>(e);
        OnUsbNotify(notify->code(), notify->lParam());
        return true;
    }
    if (e->type() == CommandEvent::kType) {
        OnCommand(static_cast<CommandEvent*>(e)->commandId());
        return true;
    }
    return QDialog::event(e);
}

void CRKV210Dlg::showUsbCommand(int code) {
    shownUsbCommand_ = code;
    setControlText(IDC_USB_COMMAND, QString::fromLatin1(UsbCommandName(code)));
}

void CRKV210Dlg::OnUsbNotify(int code, int lParam) {
    handleUsbNotify(code, lParam);
    // Windows that follow the worker (the comparison) see the records in place.
    emit usbNotified(code, lParam);
}

void CRKV210Dlg::buildNotifyRoutes() {
    // Phase 1 of a read: after its record has been copied, these refreshes
    // run in this order. The calibration page is reached through StendPage
    // only while it exists (service mode).
    CSettingsPage& settings = sheet_.settingsPage;
    CControlPage& control = sheet_.controlPage;
    notifyRoutes_ = {
        {USB_ReadStatus, {[this] { RefreshStatus(); }, [this] { FeedTrend(); }}},
        {USB_ReadEthernet, {[&settings] { settings.RefreshEthernet(); }}},
        {USB_ReadAVSNC,
         {[this] { RefreshIdentity(); }, [&settings] { settings.RefreshComment(); },
          [this] {
              if (CalibrationView* stend = model_.StendPage.load()) stend->RefreshSerialNumber();
          }}},
        {USB_ReadSNTP, {[&settings] { settings.RefreshSntp(); }}},
        {USB_ReadCalibrate,
         {[&settings] { settings.RefreshTIns(); }, [&settings] { settings.RefreshAIns(); },
          [this] {
              if (CalibrationView* stend = model_.StendPage.load()) stend->RefreshCalibrationTable();
          }}},
        {USB_ReadSoftwareCode, {[this] { RefreshModel(); }}},
        {USB_ReadWDR, {[&control] { control.RefreshWdr(); }}},
        {USB_ReadAppointments, {[&control] { control.RefreshAppointments(); }, [this] { RefreshDescriptions(); }}},
    };
}

void CRKV210Dlg::buildCommands() {
    FileCommands& files = fileCommands_;
    commands_ = {
        {ID_APP_ABOUT, [this] { ShowAbout(); }},
        {ID_LOAD_CONFIG, [&files] { files.loadConfiguration(); }},
        {ID_SAVE_CONFIG, [&files] { files.saveConfiguration(); }},
        {ID_READ_ALL, [this] { ReadAllParameters(); }},
        {ID_WRITE_CONFIG, [&files] { files.writeLoadedConfiguration(); }},
        {ID_REBOOT, [this] { RebootModule(); }},
        {ID_SIMULATION_ON, [this] { setSimulation(true); }},
        {ID_SIMULATION_OFF, [this] { setSimulation(false); }},
        {ID_PARAMETER_MAP, [&files] { files.writeParameterMap(); }},
        {ID_COMPARE_FILE, [&files] { files.compareWithFile(); }},
        {ID_COMPARE_FILES, [&files] { files.compareFiles(); }},
        {ID_CONFIG_HISTORY, [&files] { files.showHistory(); }},
        {ID_TRENDS, [this] { ShowTrends(); }},
        {ID_NETWORK_CHECK, [this] { OpenNetworkCheck(this, model_, prompts_); }},
    };
}

void CRKV210Dlg::handleUsbNotify(int code, int lParam) {
    // The firmware page learns of link errors during an update from here.
    sheet_.loadPage.OnMainNotify(code, lParam);
    if (code == USB_Error) {
        showUsbCommand(USB_Error);
        ++errorCount_;
        setControlText(IDC_ERRORS, QString::asprintf("%d", errorCount_));
        trend_.linkLost();
        return;
    }
    if (!IsShownCommand(code)) return;
    if (lParam == 0) {
        showUsbCommand(code);
        return;
    }
    copyExchangeBuffer(code);
    for (const std::function<void()>& refresh : notifyRoutes_.value(code)) refresh();
    countGoodAnswer();
}

void CRKV210Dlg::countGoodAnswer() {
    ++goodAnswerCount_;
    setControlText(IDC_GOOD_ANSWERS, QString::asprintf("%d", goodAnswerCount_));
}

void CRKV210Dlg::copyExchangeBuffer(int code) {
    const ReadRecordSlot slot = ReadRecordSlotFor(model_, code);
    if (slot.exchange.empty()) return;
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    std::ranges::copy(slot.exchange, slot.current.begin());
}

void CRKV210Dlg::RefreshStatus() {
    const StatusBlock& status = model_.status;
    statusLists_->showStatus(status);
    const ModuleClock clock = UnpackModuleClock(status.date, status.time);
    setControlText(IDC_MODULE_TIME, QString::asprintf("%4u.%02u.%02u %02u:%02u:%02u", clock.year, clock.month,
                                                      clock.day, clock.hour, clock.minute, clock.second));
    setControlText(IDC_IP, Ipv4Text(status.ip));
    setControlText(IDC_MASK, Ipv4Text(status.mask));
    setControlText(IDC_GATEWAY, Ipv4Text(status.gateway));
    setControlText(IDC_DNS, Ipv4Text(status.dns));
    setControlText(IDC_MAC, MacText(status.mac));
}

void CRKV210Dlg::RefreshIdentity() {
    const AvsncBlock& avsnc = model_.avsnc;
    setControlText(IDC_FW_VERSION, QStringLiteral("Версия ПО: ") + FirmwareText(avsnc));
    setControlText(IDC_SERIAL, QStringLiteral("Серийный №: ") + SerialText(avsnc));
}

void CRKV210Dlg::RefreshModel() {
    modelText_ = QStringLiteral("Модель: ") + ModelName(model_.SoftwareCode.load(), QStringLiteral("???"));
    setControlText(IDC_MODEL, modelText_);
}

void CRKV210Dlg::RefreshDescriptions() {
    statusLists_->showDescriptions(model_);
    if (trendWindow_ != nullptr) trendWindow_->refreshDescriptions();
}

// --- colours ---------------------------------------------------------------

std::optional<CtlColours> CRKV210Dlg::OnCtlColor(int controlId) const {
    switch (controlId) {
    case IDC_USB_COMMAND:
        if (model_.SimulationMode.load() != 0) return CtlColours{Qt::black, kPaleYellow};
        if (shownUsbCommand_ == USB_Error) return CtlColours{Qt::white, kRed};
        return CtlColours{Qt::black, kGreen};
    case IDC_GOOD_ANSWERS:
        return CtlColours{Qt::black, kGreen};
    case IDC_ERRORS:
        return CtlColours{Qt::white, kRed};
    default:
        return std::nullopt;
    }
}

// --- keyboard --------------------------------------------------------------

void CRKV210Dlg::keyPressEvent(QKeyEvent* e) {
    // Enter never closes the main window: it belongs to the control or page
    // that has the focus, and values typed into a page would be lost with the
    // window. Esc is the dialog's own and closes it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// --- menu commands ---------------------------------------------------------

bool CRKV210Dlg::OnCommand(int commandId) {
    const auto command = commands_.constFind(commandId);
    if (command == commands_.constEnd()) return false;
    command.value()();
    return true;
}

// The trend window: made on first use, hidden rather than destroyed when
// closed, so its channels, span and a running recording stay.
void CRKV210Dlg::ShowTrends() {
    if (trendWindow_ == nullptr) {
        trendWindow_ = new TrendWindow(trend_, model_, prompts_, this);
        PlaceBeside(trendWindow_, this);
        KeepInsideScreen(trendWindow_);
    }
    trendWindow_->show();
    trendWindow_->raise();
    trendWindow_->activateWindow();
}

void CRKV210Dlg::FeedTrend() {
    QString error;
    // In UTC: the local time would look up the time zone (a file read) on
    // every status read; the recording converts its rows to local time.
    const bool recorded = trend_.addStatus(model_.status, QDateTime::currentDateTimeUtc(), error);
    if (trendWindow_ != nullptr) trendWindow_->sampleAdded(recorded ? QString() : error);
}

void CRKV210Dlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CRKV210Dlg::setSimulation(bool on) {
    if ((model_.SimulationMode.load() != 0) == on) return;
    model_.SimulationMode.store(on ? 1 : 0);
    actions_.value(ID_SIMULATION_ON)->setEnabled(!on);
    actions_.value(ID_SIMULATION_OFF)->setEnabled(on);
    ResetLinkState(model_);
    trend_.linkLost();
    setWindowTitle(QString::fromUtf8(on ? kSimulationCaption : kAfterSimulationCaption));
    ControlById(this, IDC_USB_COMMAND)->update();
}

void CRKV210Dlg::ReadAllParameters() {
    model_.AvsncValid.store(false);
    model_.EthernetValid.store(false);
    model_.TInsValid.store(false);
    model_.AInsValid.store(false);
    model_.SntpValid.store(false);
    model_.WdrValid.store(false);
    model_.AppointmentsValid.store(false);
}

void CRKV210Dlg::RebootModule() {
    if (prompts_.message(QStringLiteral("Перезагрузить контроллер?"), PromptIcon::Question,
                         PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    model_.requestCommand(USB_Reboot);
}

// --- what the file commands need of the window -------------------------------

void CRKV210Dlg::showLoadedConfiguration() {
    CSettingsPage& settings = sheet_.settingsPage;
    settings.RefreshComment();
    settings.RefreshTIns();
    settings.RefreshAIns();
    settings.RefreshEthernet();
}

void CRKV210Dlg::collectForWriteAll() { sheet_.settingsPage.CollectForWriteAll(); }

void CRKV210Dlg::compareWithModule(const Configuration& file, const CompareSetup& setup, const QString& title) {
    CompareDialog dialog(
        model_, prompts_, file, setup, title, [this] { return sheet_.loadPage.update().running(); }, {}, this);
    // The comparison follows the worker's reads of the module.
    const QMetaObject::Connection follow = connect(this, &CRKV210Dlg::usbNotified, &dialog,
                                                   &CompareDialog::onMainNotify);
    dialog.exec();
    disconnect(follow);
}

void CRKV210Dlg::compareFiles(const Configuration& first, const QString& firstPath, const Configuration& second,
                              const QString& secondPath) {
    CompareDialog dialog(model_, prompts_, first, firstPath, second, secondPath, this);
    dialog.exec();
}

std::optional<FileCommandViews::HistoryChoice> CRKV210Dlg::chooseHistoryEntry(const QString& root,
                                                                              const QString& serial, bool connected) {
    HistoryDialog history(prompts_, root, serial, connected, this);
    if (history.exec() != QDialog::Accepted || history.chosenAction() == HistoryDialog::Action::None)
        return std::nullopt;
    HistoryChoice choice;
    choice.entry = history.chosenEntry();
    choice.entry.path = history.chosenPath();
    choice.restore = history.chosenAction() == HistoryDialog::Action::Restore;
    return choice;
}

}  // namespace rkv::ui
