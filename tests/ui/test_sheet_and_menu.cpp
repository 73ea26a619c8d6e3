// The page host inside the main window, the menu bar and simulation mode.
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "app/command_line.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/aboutdlg.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// Pairs the argument string given to StendModeFromArguments with the number of tabs the sheet must
// then show. In the cases below, only "/C", "/c" and "/Cal" give the fourth tab; "-C", "/x /C" and
// no arguments give three.
struct TabsCase {
    const char* arguments;
    int tabs;
};

class SheetTest : public ::testing::TestWithParam<TabsCase> {};

// Builds the whole window, as the program does, from a model with defaults for the parsed switch.
// It checks the tab titles in order, which page sits behind each of the first three tabs, and that
// tab 0 is current.
TEST_P(SheetTest, TabsDependOnTheServiceSwitchAndTabZeroIsActive) {
    TestApplication();
    DeviceModel model;
    ApplyDefaults(model, StendModeFromArguments(QString::fromLatin1(GetParam().arguments)));
    ModuleEmulator emulator;
    FakePrompts prompts;
    CRKV210Dlg dialog(model, emulator, prompts);
    CRKV210Sheet& sheet = dialog.sheet();  // built with the window, worker not started

    // The titles are in tab order. The fourth is read only when the sheet has four tabs, because
    // the loop runs to sheet.count().
    const char* titles[] = {"Параметры VELTRO-208", "Описание и значение входов/выходов", "Обновление ПО",
                            "Калибровка / Стенд"};
    // Asserted rather than expected, so that the loop below never reads more titles than the case
    // allows.
    ASSERT_EQ(sheet.count(), GetParam().tabs);
    for (int i = 0; i < sheet.count(); ++i) EXPECT_EQ(sheet.tabText(i), QString::fromUtf8(titles[i]));
    EXPECT_EQ(sheet.widget(0), &sheet.settingsPage);
    EXPECT_EQ(sheet.widget(1), &sheet.controlPage);
    EXPECT_EQ(sheet.widget(2), &sheet.loadPage);
    EXPECT_EQ(sheet.currentIndex(), 0);
    // Every page with a tab has been initialised; the calibration page only with the switch.
    EXPECT_TRUE(sheet.settingsPage.initialised());
    EXPECT_TRUE(sheet.controlPage.initialised());
    EXPECT_TRUE(sheet.loadPage.initialised());
    // The calibration page is a member of the sheet either way. Without the switch it is neither
    // initialised nor added, and QTabWidget::indexOf then returns -1.
    EXPECT_EQ(sheet.stendPage.initialised(), GetParam().tabs == 4);
    EXPECT_EQ(sheet.indexOf(&sheet.stendPage), GetParam().tabs == 4 ? 3 : -1);
    // One row of tabs that scrolls.
    EXPECT_TRUE(sheet.usesScrollButtons());
    EXPECT_EQ(sheet.elideMode(), Qt::ElideNone);
}

// Builds the sheet alone, without the window, so that OnInitDialog is the only source of tab
// changes.
TEST_P(SheetTest, PagesAreActivatedLastToFirst) {
    TestApplication();
    DeviceModel model;
    ApplyDefaults(model, StendModeFromArguments(QString::fromLatin1(GetParam().arguments)));
    FakePrompts prompts;
    std::vector<int> activated;  // outlives the sheet, whose tabs go when it is destroyed
    CRKV210Sheet sheet(model, prompts);
    // Connected before OnInitDialog, so every change of the current tab during initialisation is
    // recorded. QTabWidget emits currentChanged only when the index actually changes.
    QObject::connect(&sheet, &QTabWidget::currentChanged, [&](int index) { activated.push_back(index); });
    sheet.OnInitDialog();
    // For four tabs, the record must be 3, 2, 1, 0: each page is made current once, from the last,
    // and the first tab ends up active.
    const std::vector<int> expected =
        GetParam().tabs == 4 ? std::vector<int>{3, 2, 1, 0} : std::vector<int>{2, 1, 0};
    EXPECT_EQ(activated, expected);
}

// Six switch cases, three with three tabs and three with four. Both tests above run once for each
// case.
INSTANTIATE_TEST_SUITE_P(Switch, SheetTest,
                         ::testing::Values(TabsCase{"", 3}, TabsCase{"-C", 3}, TabsCase{"/x /C", 3},
                                           TabsCase{"/C", 4}, TabsCase{"/c", 4}, TabsCase{"/Cal", 4}));

// Every test in this group starts from the fixture's window, built by makeDialog. It uses the
// fixture's model and scripted prompts.
class WindowTest : public DialogFixture {
protected:
    WindowTest() { makeDialog(); }
};

TEST_F(WindowTest, SheetSitsTopRightBesideTheListsAboveTheStatusLabels) {
    CRKV210Sheet& sheet = dialog->sheet();
    QWidget* client = sheet.parentWidget();
    // The sheet's right edge meets the client area's right edge and its top is 0, which puts it in
    // the top-right corner.
    EXPECT_EQ(sheet.geometry().right(), client->rect().right());
    EXPECT_EQ(sheet.geometry().top(), 0);
    // Its largest page (661 x 376 units) fits whole.
    EXPECT_GE(sheet.currentWidget()->width(), DluX(661) - 1);
    EXPECT_GE(sheet.currentWidget()->height(), DluY(376) - 1);
    // In the window's coordinates: the bottom row lies below the client area.
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(dialog.get(), QPoint(0, 0)), w->size()); };
    // Each list and bottom-row control is mapped into window coordinates, as is the sheet. The
    // controls do not share one parent, so comparing their own geometries would mean nothing.
    for (int id : {IDC_LIST_DI, IDC_LIST_AIN, IDC_LIST_AOUT, IDC_SERIAL, IDC_USB_COMMAND, IDC_MODULE_TIME})
        EXPECT_FALSE(inWindow(&sheet).intersects(inWindow(ControlById(dialog.get(), id)))) << id;
    // 879 DLU wide and as high as the status row's top. Adding the status row's height must then
    // come to the template's 427 DLU.
    EXPECT_EQ(client->size(), DluSize(879, kStatusRowTopDlu));
    EXPECT_EQ(client->height() + dialog->statusRow()->height(), DluY(427));
}

// Shows the window and squeezes the sheet to 150 DLU. processEvents lets the tab bar lay itself
// out again before it is measured.
TEST_F(WindowTest, NarrowSheetKeepsOneRowOfTabsWithScrollArrows) {
    dialog->show();
    CRKV210Sheet& sheet = dialog->sheet();
    sheet.resize(DluX(150), sheet.height());
    QCoreApplication::processEvents();
    QTabBar* bar = sheet.tabBar();
    // Every tab shares tab 0's top, which means a single row.
    for (int i = 1; i < bar->count(); ++i) EXPECT_EQ(bar->tabRect(i).top(), bar->tabRect(0).top()) << i;
    int arrows = 0;
    for (QToolButton* button : bar->findChildren<QToolButton*>()) arrows += button->isVisible() ? 1 : 0;
    // The only visible tool buttons of the bar are its two scroll arrows.
    EXPECT_EQ(arrows, 2);
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << "no tab text is cut";
}

// Walks the three popups against one table, separators included, and checks each item's text,
// command id, enabled state and lookup by id.
TEST_F(WindowTest, MenuBarHasItsPopupsItemsAndStates) {
    QMenuBar* bar = dialog->menuBar();
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> popups = bar->actions();
    ASSERT_EQ(popups.size(), 3);
    // The '&' marks the letter that opens the popup with Alt.
    EXPECT_EQ(popups[0]->text(), QStringLiteral("&Файл"));
    EXPECT_EQ(popups[1]->text(), QStringLiteral("&Команды"));
    EXPECT_EQ(popups[2]->text(), QStringLiteral("&Справка"));

    const struct {
        int popup;
        int id;  // 0: separator
        const char* text;
        bool enabled;
    } items[] = {
        {0, ID_LOAD_CONFIG, "Загрузить конфигурацию", true},
        {0, ID_SAVE_CONFIG, "Сохранить конфигурацию", true},
        {0, 0, "", true},
        {0, ID_COMPARE_FILE, "Сравнить с файлом...", true},
        {0, ID_COMPARE_FILES, "Сравнить файлы...", true},
        {0, ID_CONFIG_HISTORY, "История конфигураций...", true},
        {0, 0, "", true},
        {0, ID_PARAMETER_MAP, "Карта параметров настройки", true},
        {1, ID_READ_ALL, "Прочитать все параметры из контроллера", true},
        {1, ID_WRITE_CONFIG, "Записать загруженную из файла конфигурацию в контроллер", true},
        {1, 0, "", true},
        {1, ID_REBOOT, "Перезагрузка контроллера", true},
        {1, 0, "", true},
        {1, ID_SIMULATION_ON, "Включить режим имитации опроса контроллера.", true},
        {1, ID_SIMULATION_OFF, "Отключить режим имитации опроса контроллера.", false},
        {1, 0, "", true},
        {1, ID_TRENDS, "Графики...", true},  // beyond menu 129: the trend window
        {1, ID_NETWORK_CHECK, "Проверить связь по сети...", true},  // beyond menu 129: the network check
        {2, ID_APP_ABOUT, "О программе VELTRO-208", true},
    };
    // Holds, for each popup, the position of the next action to compare. The table must therefore
    // list each popup's items in menu order.
    int index[3] = {0, 0, 0};
    for (const auto& item : items) {
        const QList<QAction*> actions = popups[item.popup]->menu()->actions();
        ASSERT_LT(index[item.popup], actions.size());
        QAction* action = actions[index[item.popup]++];
        if (item.id == 0) {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
        // The command id is stored in the action's object name as a decimal string. menuAction(id)
        // must return that same action.
        EXPECT_EQ(action->objectName(), QString::number(item.id));
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.text;
        EXPECT_EQ(dialog->menuAction(item.id), action);
    }
    // Each counter must end at its popup's action count, so a popup holds no items beyond the
    // table.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(index[p], popups[p]->menu()->actions().size());
}

// Both switches reset the link state and rename the window, but only when the mode actually
// changes.
TEST_F(WindowTest, SimulationOnAndOffFlipTheItemsResetTheLinkAndChangeTheCaption) {
    // Sets all seven validity flags and firmware 0x0300, so that a reset is visible afterwards.
    const auto setAllValid = [&] {
        for (auto* flag : {&model.TInsValid, &model.AInsValid, &model.EthernetValid, &model.AvsncValid,
                           &model.SntpValid, &model.WdrValid, &model.AppointmentsValid})
            flag->store(true);
        model.FirmwareVersion.store(0x0300);
    };
    // A reset clears six flags and sets firmware 0x0100. AppointmentsValid is left set.
    const auto expectReset = [&] {
        EXPECT_FALSE(model.TInsValid.load());
        EXPECT_FALSE(model.AInsValid.load());
        EXPECT_FALSE(model.EthernetValid.load());
        EXPECT_FALSE(model.AvsncValid.load());
        EXPECT_FALSE(model.SntpValid.load());
        EXPECT_FALSE(model.WdrValid.load());
        EXPECT_TRUE(model.AppointmentsValid.load()) << "descriptions keep their flag";
        EXPECT_EQ(model.FirmwareVersion.load(), 0x0100);
    };

    setAllValid();
    // OnCommand returns true for a command the window takes, even when the command changes
    // nothing.
    EXPECT_TRUE(dialog->OnCommand(ID_SIMULATION_ON));
    EXPECT_EQ(model.SimulationMode.load(), 1);
    EXPECT_FALSE(dialog->menuAction(ID_SIMULATION_ON)->isEnabled());
    EXPECT_TRUE(dialog->menuAction(ID_SIMULATION_OFF)->isEnabled());
    expectReset();
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Конфигуратор модуля расширения VELTRO-208. (РЕЖИМ ИМИТАЦИИ ОПРОСА КОНТРОЛЛЕРА!)"));

    // Already on: nothing happens, the flags stay as they are.
    setAllValid();
    EXPECT_TRUE(dialog->OnCommand(ID_SIMULATION_ON));
    // EthernetValid still set proves that the second switch-on did not reset anything.
    EXPECT_TRUE(model.EthernetValid.load());

    // Switching off resets the same flags and drops the simulation suffix from the title.
    EXPECT_TRUE(dialog->OnCommand(ID_SIMULATION_OFF));
    EXPECT_EQ(model.SimulationMode.load(), 0);
    EXPECT_TRUE(dialog->menuAction(ID_SIMULATION_ON)->isEnabled());
    EXPECT_FALSE(dialog->menuAction(ID_SIMULATION_OFF)->isEnabled());
    expectReset();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Конфигуратор модуля расширения VELTRO-208."));

    setAllValid();
    EXPECT_TRUE(dialog->OnCommand(ID_SIMULATION_OFF));
    EXPECT_TRUE(model.EthernetValid.load()) << "already off: nothing happens";
}

// A command posted through the sink is queued and has no effect until the dialog's posted events
// are delivered.
TEST_F(WindowTest, PostedSimulationCommandIsHandledLikeTheMenuItem) {
    PostedNotificationSink sink(dialog.get());
    sink.postCommand(kCmdSimulationOn);
    EXPECT_EQ(model.SimulationMode.load(), 0) << "posted, not sent";
    QCoreApplication::sendPostedEvents(dialog.get());
    EXPECT_EQ(model.SimulationMode.load(), 1);
    EXPECT_FALSE(dialog->menuAction(ID_SIMULATION_ON)->isEnabled());
}

// Unlike the simulation switches, reading everything clears AppointmentsValid too. It leaves
// UsbRequestedCommand at 0 and shows no prompt.
TEST_F(WindowTest, ReadAllClearsEveryValidityFlagWithoutARequest) {
    for (auto* flag : {&model.TInsValid, &model.AInsValid, &model.EthernetValid, &model.AvsncValid,
                       &model.SntpValid, &model.WdrValid, &model.AppointmentsValid})
        flag->store(true);
    EXPECT_TRUE(dialog->OnCommand(ID_READ_ALL));
    for (auto* flag : {&model.TInsValid, &model.AInsValid, &model.EthernetValid, &model.AvsncValid,
                       &model.SntpValid, &model.WdrValid, &model.AppointmentsValid})
        EXPECT_FALSE(flag->load());
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_TRUE(prompts.recorded().empty());
}

// The expected question, the scripted answer, and the USB command that must be requested
// afterwards: 0 after Cancel.
struct ConfirmCase {
    int command;
    const char* question;
    PromptAnswer answer;
    int32_t requested;
};

TEST_F(WindowTest, ConfirmedCommandsRequestOnlyOnOk) {
    const ConfirmCase cases[] = {
        {ID_REBOOT, "Перезагрузить контроллер?", PromptAnswer::Cancel, 0},
        {ID_REBOOT, "Перезагрузить контроллер?", PromptAnswer::Ok, USB_Reboot},
        {ID_WRITE_CONFIG, "Записать все параметры в память контроллера?", PromptAnswer::Cancel, 0},
        {ID_WRITE_CONFIG, "Записать все параметры в память контроллера?", PromptAnswer::Ok, USB_WriteAll},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(c.question);
        // The request and the prompt record are reset for each case, so nothing left over from the
        // previous case can satisfy this one.
        model.UsbRequestedCommand.store(0);
        prompts.clear();
        prompts.expectMessage(QString::fromUtf8(c.question), c.answer);
        EXPECT_TRUE(dialog->OnCommand(c.command));
        EXPECT_EQ(model.UsbRequestedCommand.load(), c.requested);
        // Exactly one prompt was shown, a question with OK and Cancel.
        ASSERT_EQ(prompts.recorded().size(), 1u);
        EXPECT_EQ(prompts.recorded()[0].icon, PromptIcon::Question);
        EXPECT_EQ(prompts.recorded()[0].buttons, PromptButtons::OkCancel);
    }
}

// expectChooseFile(std::nullopt) scripts a cancelled dialog. The recorded request is still
// checked: its title, save or open mode, two filters with the catch-all second, default extension
// and initial name.
TEST_F(WindowTest, CancelledFileDialogsDoNothing) {
    const struct {
        int command;
        const char* title;
        bool save;
        const char* firstFilter;
        const char* extension;
        const char* initialName;
    } cases[] = {
        {ID_LOAD_CONFIG, "Открыть Файл...", false, "RKV save (*.cfg)", "*.cfg", ""},
        {ID_SAVE_CONFIG, "Сохранить как...", true, "RKV save (*.cfg)", "*.cfg", "RKV210.cfg"},
        {ID_PARAMETER_MAP, "Сохранить в текстовом виде как...", true, "CFG text (*.txt)", "*.txt", "RKV210.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        prompts.clear();
        prompts.expectChooseFile(std::nullopt);
        EXPECT_TRUE(dialog->OnCommand(c.command));
        const std::vector<RecordedPrompt> shown = prompts.recorded();
        ASSERT_EQ(shown.size(), 1u) << "nothing but the dialog";
        const FileDialogRequest& r = shown[0].request;
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
        EXPECT_EQ(r.save, c.save);
        ASSERT_EQ(r.filters.size(), 2);
        EXPECT_EQ(r.filters[0].name, QString::fromUtf8(c.firstFilter));
        EXPECT_EQ(r.filters[1].name, QStringLiteral("Все файлы (*.*)"));
        EXPECT_EQ(r.filters[1].pattern, QStringLiteral("*.*"));
        EXPECT_EQ(r.defaultExtension, QString::fromUtf8(c.extension));
        EXPECT_EQ(r.initialName, QString::fromUtf8(c.initialName));
    }
    // After three cancels the configuration path is still "RKV210.cfg".
    EXPECT_EQ(model.ConfigPath, QStringLiteral("RKV210.cfg"));
}

// Save, parameter map and load through the menu, in a folder of their own
// (the parameter map passes through "tmp.txt" in the current folder).
TEST_F(WindowTest, FileCommandsSaveWriteTheMapAndLoadBack) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString config = folder.filePath(QStringLiteral("mod.old.cfg"));
    const QString map = folder.filePath(QStringLiteral("map.txt"));

    // A marker value is saved. The saved file is 528 bytes long, and its path becomes the model's
    // configuration path.
    model.wdr.linkLossTime = 30;
    prompts.expectChooseFile(config);
    EXPECT_TRUE(dialog->OnCommand(ID_SAVE_CONFIG));
    EXPECT_EQ(QFileInfo(config).size(), 528);
    EXPECT_EQ(model.ConfigPath, config);

    prompts.expectChooseFile(map);
    EXPECT_TRUE(dialog->OnCommand(ID_PARAMETER_MAP));
    // The map's initial name comes from the configuration path: "mod.old.cfg" becomes
    // "mod.old.txt", changed from the last dot on.
    EXPECT_EQ(prompts.recorded().back().request.initialName, folder.filePath(QStringLiteral("mod.old.txt")));
    EXPECT_GT(QFileInfo(map).size(), 0);

    // The marker is overwritten before loading, so the 30 read back can only come from the file.
    model.wdr.linkLossTime = 99;
    prompts.expectChooseFile(config);
    EXPECT_TRUE(dialog->OnCommand(ID_LOAD_CONFIG));
    EXPECT_EQ(model.wdr.linkLossTime, 30) << "the file's WdrBlock replaces the current one";
    // Every scripted file choice was used up, and no message box was shown along the way.
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(prompts.messageTexts().empty());
    QDir::setCurrent(previous);
}

// Worked cases: "/home/my.dir/config" has its last dot inside a folder name, so it becomes
// "/home/my.txt". A path with no dot gets ".txt" appended, and an empty path gives ".txt".
TEST(ParameterMapNameTest, ReplacesFromTheLastDotOfTheWholePath) {
    const struct {
        const char* configPath;
        const char* name;
    } cases[] = {{"RKV210.cfg", "RKV210.txt"},
                 {"C:\\data\\mod.old.cfg", "C:\\data\\mod.old.txt"},
                 {"/home/user/config", "/home/user/config.txt"},
                 {"/home/my.dir/config", "/home/my.txt"},
                 {"", ".txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(ParameterMapName(QString::fromUtf8(c.configPath)), QString::fromUtf8(c.name));
}

// Timer 1 counts the pause by the ticks that have passed since the worker
// stored it: at once nothing, later at least as many ticks as have passed,
// never below zero; another timer id counts nothing.
TEST_F(WindowTest, TimerOneLowersThePauseByTheTicksPassedDownToZeroOnly) {
    using namespace std::chrono_literals;
    dialog->StartUsbWorker();
    dialog->worker().stop();  // timer 1 alone, no worker storing pauses
    // After 35 ms, a pause of 50 must drop to 47 or below. A pause of 2 or 0 ends at 0. Timer id 2
    // leaves 50 as it is. Called at once, a pause may lose at most 5 ticks.
    const struct {
        int timerId;
        int32_t before;
        std::chrono::milliseconds wait;
        int32_t atMost;
        int32_t atLeast;
    } cases[] = {{1, 50, 0ms, 50, 45}, {1, 50, 35ms, 47, 0}, {1, 2, 35ms, 0, 0}, {1, 0, 35ms, 0, 0},
                 {2, 50, 35ms, 50, 50}};
    for (const auto& c : cases) {
        // The pause is counted from this store, so the wait that follows is time that has passed
        // against it.
        model.storePause(c.before);
        std::this_thread::sleep_for(c.wait);
        dialog->OnTimer(c.timerId);
        EXPECT_LE(model.UsbPauseTicks.load(), c.atMost) << c.timerId << " " << c.before;
        EXPECT_GE(model.UsbPauseTicks.load(), c.atLeast) << c.timerId << " " << c.before;
    }
    dialog->StopUsbWorker();
}

// Timer 1 sleeps while no pause runs; a pause the worker stores (from its
// own thread) wakes it once to set a wake-up for the pause's end, and the
// pause ends then, not before.
TEST_F(WindowTest, TimerOneWakesOnlyToEndEachStoredPause) {
    using namespace std::chrono_literals;
    dialog->StartUsbWorker();
    dialog->worker().stop();
    const PauseTimer& timer = dialog->timer1();
    // The worker's start-up pause ends first.
    ASSERT_TRUE(PumpUntil([&] { return model.UsbPauseTicks.load() == 0; }, 5s));
    // Pumps events for 30 ms with nothing to wait for, giving the timer time to set a wake-up if
    // it were going to.
    PumpUntil([] { return false; }, 30ms);
    EXPECT_FALSE(timer.armed()) << "no pause: no wake-up set";
    const int before = timer.wakeUps();
    for (int round = 0; round < 3; ++round) {
        const auto stored = std::chrono::steady_clock::now();
        // Stored from another thread and joined, as the worker would store it, so the timer must
        // learn of it across threads.
        std::thread([&] { model.storePause(10); }).join();
        ASSERT_TRUE(PumpUntil([&] { return model.UsbPauseTicks.load() == 0; }, 5s)) << round;
        // A stored pause of 10 must keep UsbPauseTicks above zero for at least 100 ms.
        EXPECT_GE(std::chrono::steady_clock::now() - stored, 100ms) << "the pause ended early";
        EXPECT_FALSE(timer.armed()) << round;
    }
    // One wake-up to arm each pause and one at its end (a third only if a
    // wake-up came a little early); a 10 ms tick would have woken 30 times.
    EXPECT_LE(timer.wakeUps() - before, 3 * 3);
    EXPECT_GE(timer.wakeUps() - before, 3 * 2);
    dialog->StopUsbWorker();
}

// Return and keypad Enter leave the window open with its result untouched. Escape closes it as
// rejected.
TEST_F(WindowTest, EnterKeepsTheWindowEscClosesIt) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } cases[] = {{Qt::Key_Return, Qt::NoModifier, false},
                 {Qt::Key_Enter, Qt::KeypadModifier, false},
                 {Qt::Key_Escape, Qt::NoModifier, true}};
    for (const auto& c : cases) {
        // Shown again for each case, because the Escape case hides the window.
        dialog->show();
        // -1 marks an untouched result, so a close by either route shows up as a changed value.
        dialog->setResult(-1);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(dialog.get(), &press);
        EXPECT_EQ(dialog->isVisible(), !c.closes) << c.key;
        EXPECT_EQ(dialog->result(), c.closes ? int(QDialog::Rejected) : -1) << c.key;
    }
}

// OnCommand returns false for ids 1 and 32780, which belong to no command.
TEST_F(WindowTest, UnknownCommandIsNotTaken) {
    EXPECT_FALSE(dialog->OnCommand(1));
    EXPECT_FALSE(dialog->OnCommand(32780));
}

// Checks the about box's title, its non-empty label texts, its OK button with id 1, and that every
// label is wide enough for its text. Clicking OK must accept the dialog.
TEST(AboutTest, TextsVersionAndButton) {
    TestApplication();
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе VELTRO-208"));
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Конфигуратор")));
    EXPECT_TRUE(texts.contains(QStringLiteral("\"Модуль расширения VELTRO-208 \"")));
    EXPECT_TRUE(texts.contains(QStringLiteral("(V2.0.1)")));
    auto* ok = ControlById<QPushButton>(&about, 1);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("ОК"));
    for (QLabel* label : about.findChildren<QLabel*>())
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    about.show();
    ok->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace rkv::test
