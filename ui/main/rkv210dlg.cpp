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

// A static control whose colours its dialog decides each time it is drawn.
class ColouredLabel final : public QLabel {
public:
    ColouredLabel(const QString& text, QWidget* parent, std::function<std::optional<CtlColours>()> colours)
        : QLabel(text, parent), colours_(std::move(colours)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        const std::optional<CtlColours> colours = colours_();
        if (!colours) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), colours->background);
        painter.setPen(colours->text);
        painter.setFont(font());
        painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
    }

private:
    std::function<std::optional<CtlColours>()> colours_;
};

using K = ControlKind;

// Dialog 102, 879 x 427 dialog units: the status lists with their captions,
// the addresses and identity of the module, the worker's status and the
// module clock. The page host is placed after these, so Tab goes through the
// three lists first.
const ControlSpec kTemplate102[] = {
    {K::Label, -1, "Состояние дискретных входов", 5, 3, 123, 9},
    {K::List, IDC_LIST_DI, nullptr, 5, 14, 198, 83},
    {K::Label, -1, "Состояние аналоговых входов", 5, 102, 123, 10},
    {K::List, IDC_LIST_AIN, nullptr, 5, 113, 198, 135},
    {K::Label, -1, "Состояние аналоговых выходов", 5, 253, 123, 10},
    {K::List, IDC_LIST_AOUT, nullptr, 5, 264, 198, 61},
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
    {K::Label, IDC_MODEL, "Модель:", 5, 407, 127, 11},
    {K::Label, IDC_FW_VERSION, "Версия ПО:", 138, 407, 68, 11},
    {K::Label, IDC_SERIAL, "Серийный номер:", 211, 407, 96, 11},
    // The coloured labels (OnCtlColor).
    {K::Label, IDC_USB_COMMAND, "Статический", 583, 402, 106, 20, Flag::Multiline},
    {K::Label, IDC_GOOD_ANSWERS, "Статический", 693, 402, 37, 20, Flag::Multiline},
    {K::Label, IDC_ERRORS, "Статический", 733, 402, 37, 20, Flag::Multiline},
    {K::Label, IDC_MODULE_TIME, "current time", 778, 401, 95, 20, Flag::Multiline | Flag::AlignCenter},
};

bool IsColouredLabel(int id) {
    return id == IDC_USB_COMMAND || id == IDC_GOOD_ANSWERS || id == IDC_ERRORS || id == IDC_MODULE_TIME;
}

// Columns of the status lists (widths in pixels at the tuned font).
constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kRight = Qt::AlignRight;
const ListColumn kDiColumns[] = {{"Статус", kLeft, 65}, {"Описание", kLeft, 220}};
const ListColumn kAinColumns[] = {
    {"№ (Тип)", kLeft, 80}, {"Значение", kRight, 60}, {"ADC", kRight, 50}, {"Описание", kLeft, 100}};
const ListColumn kAoutColumns[] = {
    {"№(Тип)", kLeft, 60}, {"Значение V", kRight, 70}, {"DAC", kRight, 40}, {"Описание", kLeft, 120}};

constexpr int kDiRows = 6;
constexpr int kChannelRows = 10;  // T1-T4, AI1-AI6
constexpr int kBatteryRow = 10;
constexpr int kAoRows = 4;

QString ChannelRowText(int row) {
    return row < 4 ? QString::asprintf("%2d ( T%d )", row + 1, row + 1)
                   : QString::asprintf("%2d ( AI%d )", row + 1, row - 3);
}

QTableWidgetItem* NewItem(const QString& text, bool right) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(right ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
    return item;
}

FileFilter AllFiles() { return {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}; }

}  // namespace

QString ParameterMapName(const QString& configPath) {
    QString name = configPath;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    return name + QStringLiteral(".txt");
}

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
    // for the whole window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    client_ = new QWidget(this);
    client_->setFixedSize(DluSize(879, 427));
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);  // a frame around the controls, not a control
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setWidget(client_);
    layout->addWidget(scrollArea_);
    buildMenu(client_);

    diPictures_ = LoadImageList(QString::fromLatin1(kDiStatesBitmap), Qt::white);
    channelPictures_ = LoadImageList(QString::fromLatin1(kChannelStatesBitmap), QColor(0, 255, 0));

    // The template's controls come first and the page host after them, so
    // Tab goes through the three lists, then into the page host (its tab bar,
    // then the active page's controls) and back to the first list; controls a
    // page creates later join the chain at its end, inside the page area.
    buildTemplate(client_);
    buildLists();
    placeSheet(client_);
    // Every page with a tab builds its controls now, long before the worker
    // can deliver anything to them.
    sheet_.OnInitDialog();
    connect(&sheet_.settingsPage, &CSettingsPage::networkCheckRequested, this, [this] { OnCommand(ID_NETWORK_CHECK); });
    setControlText(IDC_GOOD_ANSWERS, QString::asprintf("%d", goodAnswerCount_));
    setControlText(IDC_ERRORS, QString::asprintf("%d", errorCount_));
    modelText_ = QStringLiteral("Модель:");
    setControlText(IDC_MODEL, modelText_);
    addToolTips();

    resize(fullSize());
    // On a small screen the control that gets the focus, by Tab or because a
    // check sent the user to it, is scrolled into view.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == nullptr || !client_->isAncestorOf(now)) return;
        // The whole control, not only its text cursor.
        const QRect area(now->mapTo(client_, QPoint(0, 0)), now->size());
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

void CRKV210Dlg::buildMenu(QWidget* client) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setFont(DialogFont());
    static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar_);
    Q_UNUSED(client);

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
    // corner of the client area.
    const QSize size = sheet_.sizeHint();
    sheet_.setGeometry(client->width() - size.width(), 0, size.width(), size.height());
    sheet_.show();
}

void CRKV210Dlg::buildTemplate(QWidget* client) {
    BuildTemplate(client, kTemplate102, [this](QWidget* parent, const ControlSpec& entry) -> QWidget* {
        if (!IsColouredLabel(entry.id)) return nullptr;
        const int id = entry.id;
        auto* label =
            new ColouredLabel(QString::fromUtf8(entry.text), parent, [this, id] { return OnCtlColor(id); });
        label->setAlignment(((entry.flags & Flag::AlignCenter) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        label->setWordWrap(true);
        return label;
    });
    for (const ControlSpec& entry : kTemplate102)
        if (entry.kind == K::Label && entry.id > 0) labels_.insert(entry.id, ControlById<QLabel>(client, entry.id));
}

void CRKV210Dlg::buildLists() {
    const QFontMetrics metrics(DialogFont());
    const int rowHeight = std::max(kPictureSize + 1, metrics.height() + 3);
    const struct {
        int id;
        std::span<const ListColumn> columns;
    } lists[] = {{IDC_LIST_DI, kDiColumns}, {IDC_LIST_AIN, kAinColumns}, {IDC_LIST_AOUT, kAoutColumns}};
    for (const auto& layout : lists) {
        QTableWidget* list = this->list(layout.id);
        list->verticalHeader()->setMinimumSectionSize(rowHeight);
        list->verticalHeader()->setDefaultSectionSize(rowHeight);
        list->setIconSize(QSize(kPictureSize, kPictureSize));
        if (layout.id != IDC_LIST_AOUT)  // the lists with pictures
            list->setItemDelegateForColumn(0, new PictureColumnDelegate(list));
        SetListColumns(list, layout.columns);
        // The code columns hold the largest code whole (a 24-bit ADC code,
        // 16777215, in a sensor fault; a 12-bit DAC code); the description
        // column after them gives up the room.
        if (layout.id != IDC_LIST_DI) {
            const int code = 2, description = 3;
            const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 2;
            const QFontMetrics cells(list->font());
            const int need = std::max(cells.horizontalAdvance(layout.id == IDC_LIST_AIN ? QStringLiteral("16777215")
                                                                                        : QStringLiteral("4095")),
                                      list->horizontalHeader()->fontMetrics().horizontalAdvance(
                                          list->horizontalHeaderItem(code)->text())) +
                             margin;
            const int grow = need - list->columnWidth(code);
            if (grow > 0) {
                list->setColumnWidth(code, need);
                list->setColumnWidth(description, std::max(list->columnWidth(description) - grow, 20));
            }
        }
        // A screen reader hears the row the user is on, and again when its
        // values change (announceCurrentRow).
        connect(list, &QTableWidget::currentCellChanged, this, [this, list] { announceCurrentRow(list); });
    }

    // Discrete inputs.
    QTableWidget* di = list(IDC_LIST_DI);
    di->setRowCount(kDiRows);
    for (int n = 0; n < kDiRows; ++n) {
        di->setItem(n, 0, NewItem(QString::asprintf("DI%d", n + 1), false));
        di->setItem(n, 1, NewItem(QStringLiteral("---"), false));
        setPicture(di, n, diPictures_, PictureOpen);
    }

    // Temperature and analog inputs, then the battery.
    const StatusBlock& status = model_.status;
    QTableWidget* ain = list(IDC_LIST_AIN);
    ain->setRowCount(kChannelRows + 1);
    for (int n = 0; n < kChannelRows; ++n) {
        ain->setItem(n, 0, NewItem(ChannelRowText(n), false));
        ain->setItem(n, 1, NewItem(FixedText(static_cast<double>(status.values[n]), 2), true));
        ain->setItem(n, 2, NewItem(QString::asprintf("%u", status.adcCodes[n]), true));
        ain->setItem(n, 3, NewItem(QStringLiteral("---"), false));
        setPicture(ain, n, channelPictures_, PictureBlank);
    }
    ain->setItem(kBatteryRow, 0, NewItem(QStringLiteral("Батарейка"), false));
    ain->setItem(kBatteryRow, 1,
                 NewItem(FixedText(static_cast<double>(status.batteryVolts), 2) + QStringLiteral(" V"), true));
    ain->setItem(kBatteryRow, 2, NewItem(QString(), true));
    ain->setItem(kBatteryRow, 3, NewItem(QString(), false));
    setPicture(ain, kBatteryRow, channelPictures_, PictureBlank);

    // Analog outputs: no pictures.
    QTableWidget* aout = list(IDC_LIST_AOUT);
    aout->setRowCount(kAoRows);
    for (int n = 0; n < kAoRows; ++n) {
        aout->setItem(n, 0, NewItem(QString::asprintf("%d (AO%d)", n + 1, n + 1), false));
        aout->setItem(n, 1, NewItem(FixedText(static_cast<double>(status.aoVolts[n]), 2), true));
        aout->setItem(n, 2, NewItem(QString::asprintf("%u", static_cast<unsigned>(status.dacCodes[n])), true));
        aout->setItem(n, 3, NewItem(QStringLiteral("---"), false));
    }
    for (QTableWidget* l : {di, ain, aout}) announceCurrentRow(l);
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

QTableWidget* CRKV210Dlg::list(int controlId) const { return ControlById<QTableWidget>(this, controlId); }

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

void CRKV210Dlg::setPicture(QTableWidget* list, int row, const QList<QIcon>& pictures, int picture) {
    QTableWidgetItem* item = list->item(row, 0);
    if (!item) return;
    // The same picture again is not drawn again.
    const QVariant shown = item->data(kPictureRole);
    if (shown.isValid() && shown.toInt() == picture) return;
    item->setData(kPictureRole, picture);
    item->setIcon(picture < pictures.size() ? pictures.at(picture) : QIcon());
    // What the picture shows, in words, for a screen reader.
    QString spoken = item->text().trimmed();
    if (list->objectName() == ControlName(IDC_LIST_DI))
        spoken += picture == PictureClosed ? QStringLiteral(", замкнут") : QStringLiteral(", разомкнут");
    else if (picture == PictureError)
        spoken += QStringLiteral(", ошибка");
    item->setData(Qt::AccessibleTextRole, spoken);
}

QString StatusRowSummary(const QTableWidget* list, int row) {
    if (row < 0 || row >= list->rowCount()) return QString();
    QStringList parts;
    for (int column = 0; column < list->columnCount(); ++column) {
        const QTableWidgetItem* item = list->item(row, column);
        if (item == nullptr) continue;
        const QVariant spoken = item->data(Qt::AccessibleTextRole);
        const QString text = (spoken.isValid() ? spoken.toString() : item->text()).trimmed();
        if (text.isEmpty()) continue;
        const QTableWidgetItem* header = list->horizontalHeaderItem(column);
        parts << (column == 0 || header == nullptr ? text : header->text() + QStringLiteral(": ") + text);
    }
    return parts.join(QStringLiteral(", "));
}

void CRKV210Dlg::announceCurrentRow(QTableWidget* list) {
    // The list's description is the row the user is on (the first before
    // any is chosen); Qt tells screen readers when a description changes.
    const QString summary = StatusRowSummary(list, std::max(list->currentRow(), 0));
    if (summary != list->accessibleDescription()) list->setAccessibleDescription(summary);
}

// --- size on the screen ----------------------------------------------------

QSize CRKV210Dlg::fullSize() const {
    return QSize(client_->width(), client_->height() + menuBar_->sizeHint().height());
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
    // A scroll bar in one direction takes room from the other.
    const int bar = scrollArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
    QSize wanted = fullSize();
    bool across = wanted.width() > room.width();
    if (across) wanted.rheight() += bar;
    if (wanted.height() > room.height()) {
        wanted.rwidth() += bar;
        if (!across && wanted.width() > room.width()) wanted.rheight() += bar;
    }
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
    switch (code) {
    case USB_ReadStatus:
        RefreshStatus();
        FeedTrend();
        break;
    case USB_ReadEthernet:
        sheet_.settingsPage.RefreshEthernet();
        break;
    case USB_ReadAVSNC:
        RefreshIdentity();
        sheet_.settingsPage.RefreshComment();
        if (CalibrationView* stend = model_.StendPage.load()) stend->RefreshSerialNumber();
        break;
    case USB_ReadSNTP:
        sheet_.settingsPage.RefreshSntp();
        break;
    case USB_ReadCalibrate:
        sheet_.settingsPage.RefreshTIns();
        sheet_.settingsPage.RefreshAIns();
        if (CalibrationView* stend = model_.StendPage.load()) stend->RefreshCalibrationTable();
        break;
    case USB_ReadSoftwareCode:
        RefreshModel();
        break;
    case USB_ReadWDR:
        sheet_.controlPage.RefreshWdr();
        break;
    case USB_ReadAppointments:
        sheet_.controlPage.RefreshAppointments();
        RefreshDescriptions();
        if (trendWindow_ != nullptr) trendWindow_->refreshDescriptions();
        break;
    default:
        break;
    }
    countGoodAnswer();
}

void CRKV210Dlg::countGoodAnswer() {
    ++goodAnswerCount_;
    setControlText(IDC_GOOD_ANSWERS, QString::asprintf("%d", goodAnswerCount_));
}

void CRKV210Dlg::copyExchangeBuffer(int code) {
    const ReadRecordSlot slot = ReadRecordSlotFor(model_, code);
    if (slot.exchange == nullptr) return;
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    std::memcpy(slot.current, slot.exchange, slot.size);
}

void CRKV210Dlg::RefreshStatus() {
    const StatusBlock& status = model_.status;
    QTableWidget* di = list(IDC_LIST_DI);
    for (int n = 0; n < kDiRows; ++n)
        setPicture(di, n, diPictures_, (status.diStates >> n) & 1 ? PictureClosed : PictureOpen);

    QTableWidget* ain = list(IDC_LIST_AIN);
    for (int n = 0; n < kChannelRows; ++n) {
        ain->item(n, 0)->setText(ChannelRowText(n));
        setPicture(ain, n, channelPictures_, (status.faultBits >> n) & 1 ? PictureError : PictureBlank);
        ain->item(n, 1)->setText(FixedText(static_cast<double>(status.values[n]), 2));
        ain->item(n, 2)->setText(QString::asprintf("%u", status.adcCodes[n]));
    }
    // A value that is not a number compares false and keeps the blank picture.
    const double battery = static_cast<double>(status.batteryVolts);
    setPicture(ain, kBatteryRow, channelPictures_, battery < 2.6 ? PictureError : PictureBlank);
    ain->item(kBatteryRow, 1)->setText(FixedText(battery, 2) + QStringLiteral(" V"));

    QTableWidget* aout = list(IDC_LIST_AOUT);
    for (int n = 0; n < kAoRows; ++n) {
        aout->item(n, 1)->setText(FixedText(static_cast<double>(status.aoVolts[n]), 2));
        aout->item(n, 2)->setText(QString::asprintf("%u", static_cast<unsigned>(status.dacCodes[n])));
    }

    const uint32_t date = status.date;
    const uint32_t time = status.time;
    setControlText(IDC_MODULE_TIME,
                   QString::asprintf("%4d.%02d.%02d %02d:%02d:%02d", static_cast<int>(date >> 16),
                                     static_cast<int>((date >> 8) & 0xFF), static_cast<int>(date & 0xFF),
                                     static_cast<int>(time >> 16), static_cast<int>((time >> 8) & 0xFF),
                                     static_cast<int>(time & 0xFF)));
    setControlText(IDC_IP, Ipv4Text(status.ip));
    setControlText(IDC_MASK, Ipv4Text(status.mask));
    setControlText(IDC_GATEWAY, Ipv4Text(status.gateway));
    setControlText(IDC_DNS, Ipv4Text(status.dns));
    const uint8_t* mac = status.mac;
    setControlText(IDC_MAC, QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                                              mac[4], mac[5]));
    for (QTableWidget* l : {di, ain, aout}) announceCurrentRow(l);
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
    QTableWidget* di = list(IDC_LIST_DI);
    for (uint16_t n = 0; n < kDiRows; ++n)
        di->item(n, 1)->setText(GetDiDescription(model_, n));
    QTableWidget* ain = list(IDC_LIST_AIN);
    for (uint16_t n = 0; n < 4; ++n)
        ain->item(n, 3)->setText(GetTDescription(model_, n));
    for (uint16_t n = 0; n < 6; ++n)
        ain->item(n + 4, 3)->setText(GetAiDescription(model_, n));
    QTableWidget* aout = list(IDC_LIST_AOUT);
    for (uint16_t n = 0; n < kAoRows; ++n)
        aout->item(n, 3)->setText(GetAoDescription(model_, n));
    for (QTableWidget* l : {di, ain, aout}) announceCurrentRow(l);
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
    switch (commandId) {
    case ID_APP_ABOUT:
        ShowAbout();
        return true;
    case ID_LOAD_CONFIG:
        LoadConfigurationFile();
        return true;
    case ID_SAVE_CONFIG:
        SaveConfigurationFile();
        return true;
    case ID_READ_ALL:
        ReadAllParameters();
        return true;
    case ID_WRITE_CONFIG:
        WriteLoadedConfiguration();
        return true;
    case ID_REBOOT:
        RebootModule();
        return true;
    case ID_SIMULATION_ON:
        SimulationOn();
        return true;
    case ID_SIMULATION_OFF:
        SimulationOff();
        return true;
    case ID_PARAMETER_MAP:
        WriteParameterMapFile();
        return true;
    case ID_COMPARE_FILE:
        CompareWithFile();
        return true;
    case ID_COMPARE_FILES:
        CompareFiles();
        return true;
    case ID_CONFIG_HISTORY:
        ShowConfigurationHistory();
        return true;
    case ID_TRENDS:
        ShowTrends();
        return true;
    case ID_NETWORK_CHECK:
        OpenNetworkCheck(this, model_, prompts_);
        return true;
    default:
        return false;
    }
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

void CRKV210Dlg::SimulationOn() {
    if (model_.SimulationMode.load() != 0) return;
    model_.SimulationMode.store(1);
    actions_.value(ID_SIMULATION_ON)->setEnabled(false);
    actions_.value(ID_SIMULATION_OFF)->setEnabled(true);
    ResetLinkState(model_);
    trend_.linkLost();
    setWindowTitle(QString::fromUtf8(kSimulationCaption));
    ControlById(this, IDC_USB_COMMAND)->update();
}

void CRKV210Dlg::SimulationOff() {
    if (model_.SimulationMode.load() == 0) return;
    model_.SimulationMode.store(0);
    actions_.value(ID_SIMULATION_ON)->setEnabled(true);
    actions_.value(ID_SIMULATION_OFF)->setEnabled(false);
    ResetLinkState(model_);
    trend_.linkLost();
    setWindowTitle(QString::fromUtf8(kAfterSimulationCaption));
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

void CRKV210Dlg::WriteLoadedConfiguration() {
    if (prompts_.message(QStringLiteral("Записать все параметры в память контроллера?"), PromptIcon::Question,
                         PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    sheet_.settingsPage.CollectForWriteAll();
    model_.requestCommand(USB_WriteAll);
}

void CRKV210Dlg::RebootModule() {
    if (prompts_.message(QStringLiteral("Перезагрузить контроллер?"), PromptIcon::Question,
                         PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    model_.requestCommand(USB_Reboot);
}

void CRKV210Dlg::LoadConfigurationFile() {
    FileDialogRequest request;
    request.save = false;
    request.title = QStringLiteral("Открыть Файл...");
    request.filters = {{QStringLiteral("RKV save (*.cfg)"), QStringLiteral("*.cfg")}, AllFiles()};
    request.defaultExtension = QStringLiteral("*.cfg");
    const std::optional<QString> path = prompts_.chooseFile(request);
    if (!path) return;
    if (!LoadConfiguration(model_, prompts_, *path)) return;
    CSettingsPage& settings = sheet_.settingsPage;
    settings.RefreshComment();
    settings.RefreshTIns();
    settings.RefreshAIns();
    settings.RefreshEthernet();
}

void CRKV210Dlg::SaveConfigurationFile() {
    FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Сохранить как...");
    request.filters = {{QStringLiteral("RKV save (*.cfg)"), QStringLiteral("*.cfg")}, AllFiles()};
    request.defaultExtension = QStringLiteral("*.cfg");
    request.initialName = model_.ConfigPath;
    const std::optional<QString> path = prompts_.chooseFile(request);
    if (!path) return;
    SaveConfiguration(model_, prompts_, *path);
}

void CRKV210Dlg::WriteParameterMapFile() {
    FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Сохранить в текстовом виде как...");
    request.filters = {{QStringLiteral("CFG text (*.txt)"), QStringLiteral("*.txt")}, AllFiles()};
    request.defaultExtension = QStringLiteral("*.txt");
    request.initialName = ParameterMapName(model_.ConfigPath);
    const std::optional<QString> path = prompts_.chooseFile(request);
    if (!path) return;
    WriteParameterMap(model_, prompts_, *path);
}

// --- comparison and history ----------------------------------------------------

namespace {

FileDialogRequest OpenConfigurationRequest(const QString& title) {
    FileDialogRequest request;
    request.save = false;
    request.title = title;
    request.filters = {{QStringLiteral("RKV save (*.cfg)"), QStringLiteral("*.cfg")},
                       {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};
    request.defaultExtension = QStringLiteral("*.cfg");
    return request;
}

}  // namespace

void CRKV210Dlg::setHistoryRoot(const QString& root) {
    historyRoot_ = root;
    history_.reset();
    if (root.isEmpty()) return;
    // The report waits until the write has been requested: a history that
    // cannot be kept never holds a write up.
    history_ = std::make_unique<HistoryRecorder>(model_, root, [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { prompts_.message(text, PromptIcon::Warning, PromptButtons::Ok); },
            Qt::QueuedConnection);
    });
}

void CRKV210Dlg::runComparison(const Configuration& file, const CompareSetup& setup, const QString& title) {
    CCompareDialog dialog(
        model_, prompts_, file, setup, title, [this] { return sheet_.loadPage.update().running(); }, {}, this);
    const QMetaObject::Connection follow = connect(this, &CRKV210Dlg::usbNotified, &dialog,
                                                   &CCompareDialog::onMainNotify);
    dialog.exec();
    disconnect(follow);
}

void CRKV210Dlg::CompareWithFile() {
    const std::optional<QString> path = prompts_.chooseFile(OpenConfigurationRequest(QStringLiteral("Открыть Файл...")));
    if (!path) return;
    const std::optional<Configuration> file = ReadConfigurationFile(prompts_, *path);
    if (!file) return;
    CompareSetup setup;
    setup.mode = CompareMode::ModuleWithFile;
    setup.serviceMode = model_.StendMode != 0;
    setup.nameA = QStringLiteral("В модуле");
    setup.nameB = QFileInfo(*path).fileName();
    runComparison(*file, setup, QStringLiteral("Сравнение с файлом: %1").arg(setup.nameB));
}

void CRKV210Dlg::CompareFiles() {
    const std::optional<QString> first =
        prompts_.chooseFile(OpenConfigurationRequest(QStringLiteral("Первый файл для сравнения...")));
    if (!first) return;
    const std::optional<Configuration> a = ReadConfigurationFile(prompts_, *first);
    if (!a) return;
    const std::optional<QString> second =
        prompts_.chooseFile(OpenConfigurationRequest(QStringLiteral("Второй файл для сравнения...")));
    if (!second) return;
    const std::optional<Configuration> b = ReadConfigurationFile(prompts_, *second);
    if (!b) return;
    CCompareDialog dialog(model_, prompts_, *a, *first, *b, *second, this);
    dialog.exec();
}

void CRKV210Dlg::ShowConfigurationHistory() {
    if (historyRoot_.isEmpty()) {
        prompts_.message(QStringLiteral("История конфигураций не ведётся."), PromptIcon::Information,
                         PromptButtons::Ok);
        return;
    }
    // The connected module's entries; every module's in simulation mode or
    // before a module has told its serial number.
    const bool simulation = model_.SimulationMode.load() != 0;
    const bool connected = model_.AvsncValid.load();
    QString serial;
    if (connected && !simulation) {
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        serial = SerialText(model_.exchange.avsnc);
    }
    CHistoryDialog history(prompts_, historyRoot_, serial, connected, this);
    if (history.exec() != QDialog::Accepted) return;
    const std::optional<Configuration> entry = ReadConfigurationFile(prompts_, history.chosenPath());
    if (!entry) return;
    CompareSetup setup;
    setup.mode = history.chosenAction() == CHistoryDialog::Action::Restore ? CompareMode::RestoreHistory
                                                                            : CompareMode::ModuleWithHistory;
    setup.serviceMode = model_.StendMode != 0;
    if (model_.AvsncValid.load()) {
        // Going back to an entry of this very module restores its network too.
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        setup.ownHistory = history.chosenEntry().serial == SerialText(model_.exchange.avsnc);
    }
    setup.nameA = QStringLiteral("В модуле");
    setup.nameB = HistoryEntryName(history.chosenEntry().when);
    runComparison(*entry, setup, setup.nameB);
}

}  // namespace rkv::ui
