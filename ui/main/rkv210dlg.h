// The main window (dialog 102): three status lists, the addresses and the
// identity of the module on the left, the page host on the right, the worker's
// status and the module clock at the bottom right. It starts and stops the
// exchange worker, counts its pauses down with timer 1 and turns the worker's
// notifications into what the user sees.
#pragma once

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMargins>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "operations/config_history.h"
#include "operations/status_trend.h"
#include "model/device_model.h"
#include "model/pause_timer.h"
#include "model/ports.h"
#include "ui/main/client_arrangement.h"
#include "ui/main/file_commands.h"
#include "ui/main/main_dialog_ids.h"
#include "ui/main/notification_sink.h"
#include "ui/main/status_lists.h"
#include "ui/main/status_row.h"
#include "ui/pages/rkv210sheet.h"
#include "usb/hid_transport.h"
#include "usb/usb_worker.h"

class QAction;
class QLabel;
class QMenuBar;
class QScreen;
class QScrollArea;
class QTableWidget;

namespace rkv::ui {

class TrendWindow;

// Menu commands of menu 129.
enum MainMenuCommand : int {
    ID_APP_ABOUT = 32779,
    ID_LOAD_CONFIG = 32783,
    ID_SAVE_CONFIG = 32784,
    ID_READ_ALL = 32787,
    ID_WRITE_CONFIG = 32789,
    ID_REBOOT = 32791,
    ID_SIMULATION_ON = kCmdSimulationOn,
    ID_SIMULATION_OFF = kCmdSimulationOff,
    ID_PARAMETER_MAP = 32797,
    ID_COMPARE_FILE = 32800,
    ID_COMPARE_FILES = 32801,
    ID_CONFIG_HISTORY = 32802,
    ID_TRENDS = 32850,  // "Графики...": the trend window (not in menu 129)
    ID_NETWORK_CHECK = 32851,  // "Проверить связь по сети...": the network check (not in menu 129)
};

inline constexpr const char* kMainCaption = "Конфигуратор модуля расширения VELTRO-208";
inline constexpr const char* kSimulationCaption =
    "Конфигуратор модуля расширения VELTRO-208. (РЕЖИМ ИМИТАЦИИ ОПРОСА КОНТРОЛЛЕРА!)";
inline constexpr const char* kAfterSimulationCaption = "Конфигуратор модуля расширения VELTRO-208.";

inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(0, 255, 0);
inline const QColor kPaleYellow(255, 255, 128);

class CRKV210Dlg final : public QDialog, private FileCommandViews {
    Q_OBJECT
public:
    // Builds the window with its page host and pages; the worker starts with
    // OnInitDialog (exec runs it).
    CRKV210Dlg(DeviceModel& model, HidTransport& transport, UserPrompts& prompts, QWidget* parent = nullptr);
    ~CRKV210Dlg() override;

    // Registers this window as the receiver of the worker's notifications
    // and starts the worker. Once.
    bool OnInitDialog();
    int exec() override;
    // Closing stops the worker before the window goes; while a firmware
    // update runs the user is asked first, and Cancel keeps the window open.
    void done(int result) override;
    // True when the window may close: no update runs, or the user said OK.
    bool ConfirmCloseDuringUpdate();

    bool StartUsbWorker();
    bool StopUsbWorker();
    void OnTimer(int timerId);
    void OnUsbNotify(int code, int lParam);
    // A menu command; false for an id that is not one of them.
    bool OnCommand(int commandId);
    // Colours of a static control; nothing for the controls that keep the default.
    std::optional<CtlColours> OnCtlColor(int controlId) const;

    int ShownUsbCommand() const { return shownUsbCommand_; }
    int GoodAnswerCount() const { return goodAnswerCount_; }
    int ErrorCount() const { return errorCount_; }
    QString modelText() const { return modelText_; }

    CRKV210Sheet& sheet() { return sheet_; }
    UsbWorker& worker() { return worker_; }
    const PauseTimer& timer1() const { return timer1_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* menuAction(int commandId) const { return actions_.value(commandId); }
    QTableWidget* list(int controlId) const;
    // The client area with the template's controls, and the scroll area
    // around it.
    QWidget* clientArea() const { return client_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    // The bottom row, below the scroll area: always whole in view.
    StatusRow* statusRow() const { return statusRow_; }
    StatusLists* statusLists() const { return statusLists_; }
    // The window with the whole client area, the bottom row and the menu bar.
    QSize fullSize() const;
    // Makes the window fit the available area of its screen: the whole window
    // when there is room, else as much as fits, with the client area scrolling.
    // On a screen too narrow for the client area side by side, the page host
    // goes under the status column, so the client area scrolls only down.
    void fitToScreen();
    ClientArrangement arrangement() const { return arrangement_; }
    QString controlText(int controlId) const;
    // Keeps the module's configuration under `root` before every
    // configuration write (empty: no history, as in tests).
    void setHistoryRoot(const QString& root) { fileCommands_.setHistoryRoot(root); }
    FileCommands& fileCommands() { return fileCommands_; }
    // The trend of every status read, and its window once opened.
    StatusTrend& trend() { return trend_; }
    TrendWindow* trendWindow() const { return trendWindow_; }

signals:
    // Every notification of the worker, after the window has handled it.
    void usbNotified(int code, int lParam);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    // Opens the first popup of the menu bar; the arrow keys go on from there.
    void openMenuBar();
    void buildClientArea();
    void placeSheet(QWidget* client);
    // The sizes the client area is arranged from (ChooseClientArrangement).
    ClientSizes clientSizes() const;
    // Sizes the client area and moves the page host for `arrangement`.
    void arrangeClientArea(ClientArrangement arrangement);
    void addToolTips();
    // Which refreshes each read's notification runs, in order.
    void buildNotifyRoutes();
    // What each menu command does (OnCommand).
    void buildCommands();
    // The window frame's widths; estimated before the window system has drawn one.
    QMargins windowFrame() const;
    void watchScreen(QScreen* screen);

    void handleUsbNotify(int code, int lParam);
    void setControlText(int controlId, const QString& text);
    void showUsbCommand(int code);
    void countGoodAnswer();
    void copyExchangeBuffer(int code);
    void RefreshStatus();
    void RefreshIdentity();
    void RefreshModel();
    void RefreshDescriptions();

    void setSimulation(bool on);
    void ShowAbout();
    void ReadAllParameters();
    void RebootModule();
    void ShowTrends();
    void FeedTrend();

    // FileCommandViews: what the file commands need of the window.
    void showLoadedConfiguration() override;
    void collectForWriteAll() override;
    void compareWithModule(const Configuration& file, const CompareSetup& setup, const QString& title) override;
    void compareFiles(const Configuration& first, const QString& firstPath, const Configuration& second,
                      const QString& secondPath) override;
    std::optional<HistoryChoice> chooseHistoryEntry(const QString& root, const QString& serial,
                                                    bool connected) override;

    DeviceModel& model_;
    UserPrompts& prompts_;
    CRKV210Sheet sheet_;
    UsbWorker worker_;
    PostedNotificationSink sink_;
    // Timer 1: counts the worker's pauses, waking only when one ends.
    PauseTimer timer1_{model_};

    QMenuBar* menuBar_ = nullptr;
    QWidget* client_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    StatusLists* statusLists_ = nullptr;
    StatusRow* statusRow_ = nullptr;
    ClientArrangement arrangement_ = ClientArrangement::SideBySide;
    QSize pageHostSize_;  // the page host's size, taken once when it is placed
    QMetaObject::Connection focusWatch_;
    QMetaObject::Connection screenWatch_;
    QMetaObject::Connection screenChangeWatch_;
    bool screenWatched_ = false;
    QHash<int, QAction*> actions_;
    QHash<int, QLabel*> labels_;  // the statics with an id
    // The refreshes of each read, by command code (buildNotifyRoutes).
    QHash<int, QList<std::function<void()>>> notifyRoutes_;
    // The menu commands, by command id (buildCommands).
    QHash<int, std::function<void()>> commands_;
    FileCommands fileCommands_{model_, prompts_, *this};
    QString modelText_;
    int shownUsbCommand_ = 0;
    int goodAnswerCount_ = 0;
    int errorCount_ = 0;
    bool initialised_ = false;
    bool workerStarted_ = false;
    StatusTrend trend_;
    TrendWindow* trendWindow_ = nullptr;
};

}  // namespace rkv::ui
