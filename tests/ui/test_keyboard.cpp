// The main window from the keyboard: Tab and Shift+Tab through the three
// lists and the page area, Enter that never closes the window, Esc that does,
// the menus opened with Alt and a letter or with F10, the row editors opened
// with Return, F2 or the context menu, one Tab stop per date, time and IP
// address, the focus mark, and the file dialog's columns.
#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <iostream>
#include <set>

#include "operations/network_target.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/focus_mark.h"
#include "ui/main/ip_address_edit.h"
#include "ui/main/menu_keys.h"
#include "ui/main/netcheckdialog.h"
#include "ui/main/qt_prompts.h"
#include "ui/pages/controlpage.h"
#include "ui/pages/listappointment.h"
#include "ui/pages/row_editing.h"
#include "ui/pages/sensor_lists.h"
#include "ui/pages/settingspage.h"
#include "ui/service/loadpage.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

constexpr int kListIds[] = {IDC_LIST_DI, IDC_LIST_AIN, IDC_LIST_AOUT};

// Runs `act` on each menu or modal dialog that opens while it lives, from
// inside that window's own event loop; `act` must close it.
class WindowWatcher {
public:
    explicit WindowWatcher(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* shown = QApplication::activePopupWidget();
            if (shown == nullptr) shown = QApplication::activeModalWidget();
            // Windows on the stack may reuse an address: each is marked.
            if (shown == nullptr || shown->property("rkvSeen").toBool()) return;
            shown->setProperty("rkvSeen", true);
            seen_.push_back(shown->windowTitle());
            act_(shown);
        });
        timer_.start(5);
    }
    // The titles of the windows seen, in order (a menu has none).
    const QStringList& seen() const { return seen_; }

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
    QStringList seen_;
};

class KeyboardTest : public DialogFixture {
protected:
    KeyboardTest() {
        InstallFocusMarks();
        makeDialog();
        // Two edits stand for the controls of the active page, whatever the
        // page itself holds; one on a page that is not shown must never get
        // the focus.
        CRKV210Sheet& sheet = dialog->sheet();
        pageEdits[0] = new QLineEdit(sheet.currentWidget());
        pageEdits[1] = new QLineEdit(sheet.currentWidget());
        pageEdits[0]->setGeometry(DluRect(10, 10, 60, 12));
        pageEdits[1]->setGeometry(DluRect(10, 30, 60, 12));
        hiddenPageEdit = new QLineEdit(sheet.widget(1));
        hiddenPageEdit->setGeometry(DluRect(10, 10, 60, 12));
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Where the focus goes from the tab bar, one key press at a time, until
    // it is back on the tab bar (at most `limit` presses).
    std::vector<QWidget*> walkFromTabBar(bool forward, int limit = 200) {
        QTabBar* bar = dialog->sheet().tabBar();
        bar->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), bar);
        std::vector<QWidget*> visited;
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* now = QApplication::focusWidget();
            visited.push_back(now);
            if (now == bar) break;
        }
        return visited;
    }

    // Tab (or Shift+Tab) from the tab bar until `target` has the focus or
    // the focus is back on the tab bar.
    std::vector<QWidget*> walkUntil(QWidget* target, bool forward) {
        QTabBar* bar = dialog->sheet().tabBar();
        bar->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> visited;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* now = QApplication::focusWidget();
            visited.push_back(now);
            if (now == target || now == bar) break;
        }
        return visited;
    }

    QLineEdit* pageEdits[2] = {};
    QLineEdit* hiddenPageEdit = nullptr;
};

TEST_F(KeyboardTest, TabFromTheTabBarGoesThroughThePageAreaAndEachListOnceAndBack) {
    QWidget* page = dialog->sheet().currentWidget();
    QTabBar* bar = dialog->sheet().tabBar();
    const std::vector<QWidget*> visited = walkFromTabBar(true);
    ASSERT_FALSE(visited.empty());
    ASSERT_EQ(visited.back(), bar) << "Tab comes back to the tab bar";

    // Tab bar, the active page's controls, list 1007, 1008, 1013, tab bar.
    std::vector<QWidget*> lists;
    std::vector<QWidget*> inPage;
    for (size_t i = 0; i + 1 < visited.size(); ++i) {
        QWidget* w = visited[i];
        if (page->isAncestorOf(w)) {
            EXPECT_TRUE(lists.empty()) << "the page area comes right after the tab bar";
            inPage.push_back(w);
        } else {
            lists.push_back(w);
        }
    }
    ASSERT_EQ(lists.size(), 3u) << "nothing but the page area and the three lists";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lists[i], list(kListIds[i])) << i;
    EXPECT_NE(std::find(inPage.begin(), inPage.end(), pageEdits[0]), inPage.end());
    EXPECT_LT(std::find(inPage.begin(), inPage.end(), pageEdits[0]),
              std::find(inPage.begin(), inPage.end(), pageEdits[1]));
    EXPECT_EQ(std::find(visited.begin(), visited.end(), hiddenPageEdit), visited.end());

    // Shift+Tab walks the same way back.
    std::vector<QWidget*> back = walkFromTabBar(false);
    ASSERT_EQ(back.size(), visited.size());
    back.pop_back();
    std::reverse(back.begin(), back.end());
    back.push_back(bar);
    EXPECT_EQ(back, visited);
}

TEST_F(KeyboardTest, ArrowsMoveInsideAListTabLeavesIt) {
    QTableWidget* ain = list(IDC_LIST_AIN);
    ain->setFocus(Qt::TabFocusReason);
    ain->setCurrentCell(0, 0);
    QTest::keyClick(ain, Qt::Key_Down);
    QTest::keyClick(ain, Qt::Key_Down);
    EXPECT_EQ(ain->currentRow(), 2);
    EXPECT_EQ(QApplication::focusWidget(), ain);
    QTest::keyClick(ain, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list(IDC_LIST_AOUT));
    QTest::keyClick(list(IDC_LIST_AOUT), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(ain, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list(IDC_LIST_DI));
}

TEST_F(KeyboardTest, TheFirstListHasTheFocusWhenTheWindowOpens) {
    EXPECT_EQ(QApplication::focusWidget(), list(IDC_LIST_DI));
}

TEST_F(KeyboardTest, EnterKeepsTheWindowWhereverTheFocusIsEscClosesIt) {
    struct Case {
        const char* where;
        QWidget* focus;
    };
    const Case places[] = {{"list 1007", list(IDC_LIST_DI)},
                           {"list 1008", list(IDC_LIST_AIN)},
                           {"list 1013", list(IDC_LIST_AOUT)},
                           {"tab bar", dialog->sheet().tabBar()},
                           {"an edit in the page area", pageEdits[0]}};
    for (const Case& c : places) {
        SCOPED_TRACE(c.where);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            dialog->setResult(-1);
            c.focus->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), c.focus);
            QTest::keyClick(c.focus, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_TRUE(dialog->isVisible()) << key;
            EXPECT_EQ(dialog->result(), -1) << key;
        }
    }
    for (const Case& c : places) {
        SCOPED_TRACE(c.where);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        c.focus->setFocus(Qt::TabFocusReason);
        dialog->setResult(-1);
        QTest::keyClick(c.focus, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
    }
    EXPECT_TRUE(prompts.messageTexts().empty());
}

TEST_F(KeyboardTest, AltWithTheFirstLetterOpensEachPopupEscClosesOnlyThePopup) {
    const struct {
        QChar letter;
        int popup;
    } cases[] = {{QChar(0x0424), 0}, {QChar(0x041A), 1}, {QChar(0x0421), 2}};  // Ф, К, С
    QMenuBar* bar = dialog->menuBar();
    const QList<QAction*> popups = bar->actions();
    ASSERT_EQ(popups.size(), 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.popup);
        for (QWidget* focus : {static_cast<QWidget*>(list(IDC_LIST_AIN)), static_cast<QWidget*>(pageEdits[0])}) {
            focus->setFocus(Qt::TabFocusReason);
            // A Cyrillic key, as a Russian keyboard layout delivers it.
            QTest::sendKeyEvent(QTest::Click, focus, static_cast<Qt::Key>(c.letter.unicode()),
                                QString(c.letter.toLower()), Qt::AltModifier);
            QMenu* menu = popups[c.popup]->menu();
            ASSERT_TRUE(menu->isVisible()) << focus->objectName().toStdString();
            EXPECT_EQ(bar->activeAction(), popups[c.popup]);
            QTest::keyClick(menu, Qt::Key_Escape);
            EXPECT_FALSE(menu->isVisible());
            EXPECT_TRUE(dialog->isVisible()) << "Esc in a menu leaves the window open";
            bar->setActiveAction(nullptr);
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        }
    }
}

TEST_F(KeyboardTest, F10OpensTheFirstPopupAndTheArrowsGoOnToTheNext) {
    QMenuBar* bar = dialog->menuBar();
    const QList<QAction*> popups = bar->actions();
    list(IDC_LIST_DI)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(IDC_LIST_DI), Qt::Key_F10);
    QMenu* first = popups[0]->menu();
    ASSERT_TRUE(first->isVisible());
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(bar->activeAction(), popups[1]);
    EXPECT_TRUE(popups[1]->menu()->isVisible());
    EXPECT_FALSE(first->isVisible());
    // Home and Enter choose the first item of "Команды": read everything again.
    model.AvsncValid.store(true);
    QTest::keyClick(popups[1]->menu(), Qt::Key_Home);
    EXPECT_EQ(popups[1]->menu()->activeAction(), dialog->menuAction(ID_READ_ALL));
    QTest::keyClick(popups[1]->menu(), Qt::Key_Return);
    EXPECT_FALSE(model.AvsncValid.load()) << "\"Прочитать все параметры из контроллера\" ran";
    EXPECT_TRUE(dialog->isVisible());
}

// A page's push buttons answer Enter as they answer Space, plain and picture
// buttons alike; Enter in an edit stays with the edit and presses no button.
TEST_F(KeyboardTest, EnterPressesTheFocusedPageButtonButNotFromAnEdit) {
    CRKV210Sheet& sheet = dialog->sheet();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

        sheet.setCurrentWidget(&sheet.loadPage);
        QWidget* browse = ControlById(&sheet.loadPage, IDC_BROWSE);
        browse->setFocus(Qt::TabFocusReason);
        prompts.expectChooseFile(std::nullopt);
        QTest::keyClick(browse, key, modifiers);
        EXPECT_TRUE(prompts.scriptDone()) << "Enter on \"Обзор...\" opens the file dialog";

        sheet.setCurrentWidget(&sheet.settingsPage);
        model.UsbRequestedCommand.store(0);
        QWidget* comment = ControlById(&sheet.settingsPage, IDC_COMMENT);
        comment->setFocus(Qt::TabFocusReason);
        QTest::keyClick(comment, key, modifiers);
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "Enter in the comment writes nothing";

        QWidget* sync = ControlById(&sheet.settingsPage, IDC_SYNC_CLOCK);  // a picture button
        sync->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sync, key, modifiers);
        EXPECT_EQ(model.UsbRequestedCommand.load(), USB_SetClock);
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(prompts.messageTexts().empty());
}

// --- row editors from the keyboard ------------------------------------------

struct EditorList {
    const char* name;
    std::function<QTableWidget*(CRKV210Sheet&)> list;
    QWidget* (*page)(CRKV210Sheet&);
    int row;
    const char* caption;  // the editor of that row
};

const EditorList kEditorLists[] = {
    {"temperature inputs", [](CRKV210Sheet& s) { return ControlById<QTableWidget>(&s.settingsPage, IDC_LIST_TINS); },
     [](CRKV210Sheet& s) -> QWidget* { return &s.settingsPage; }, 1, "Аналоговый вход T2"},
    {"analog inputs", [](CRKV210Sheet& s) { return ControlById<QTableWidget>(&s.settingsPage, IDC_LIST_AINS); },
     [](CRKV210Sheet& s) -> QWidget* { return &s.settingsPage; }, 2, "Аналоговый вход AI3"},
    {"descriptions of the outputs",
     [](CRKV210Sheet& s) -> QTableWidget* { return s.controlPage.list(DescriptionKind::AnalogOutputs); },
     [](CRKV210Sheet& s) -> QWidget* { return &s.controlPage; }, 3, "Аналоговый выход AO4"},
};

class RowEditorKeyTest : public KeyboardTest {
protected:
    QTableWidget* showList(const EditorList& c) {
        CRKV210Sheet& sheet = dialog->sheet();
        sheet.setCurrentWidget(c.page(sheet));
        QTableWidget* list = c.list(sheet);
        list->setFocus(Qt::TabFocusReason);
        list->clearSelection();
        list->setCurrentCell(c.row, 0);
        list->selectRow(c.row);
        return list;
    }
};

// Return, keypad Enter and F2 on the selected row open its editor, as the
// double click does; the key does nothing else in the window, and the focus
// comes back to the list.
TEST_F(RowEditorKeyTest, ReturnEnterAndF2OpenTheSelectedRowsEditor) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_F2, Qt::NoModifier}};
    for (const EditorList& c : kEditorLists) {
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(k.key));
            QTableWidget* list = showList(c);
            model.UsbRequestedCommand.store(0);
            WindowWatcher watcher([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
            QTest::keyClick(list, k.key, k.modifiers);
            EXPECT_EQ(watcher.seen(), QStringList{QString::fromUtf8(c.caption)});
            // (The window becomes active again once the window system says so.)
            EXPECT_EQ(dialog->focusWidget(), list) << "the focus comes back to the list";
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "the key pressed nothing else";
        }
    }
    EXPECT_TRUE(prompts.messageTexts().empty());
}

// Reached by Tab or Shift+Tab from the tab bar, with nothing selected before,
// a list selects its current row: Return and F2 open the first row's editor
// at once, and a row the user had made current stays the one opened.
TEST_F(RowEditorKeyTest, ReachedByTabAListOpensItsRowAtOnce) {
    const char* firstRow[] = {"Аналоговый вход T1", "Аналоговый вход AI1", "Аналоговый выход AO1"};
    for (size_t n = 0; n < std::size(kEditorLists); ++n) {
        const EditorList& c = kEditorLists[n];
        CRKV210Sheet& sheet = dialog->sheet();
        sheet.setCurrentWidget(c.page(sheet));
        QTableWidget* list = c.list(sheet);
        for (const bool forward : {true, false}) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_F2}) {
                SCOPED_TRACE(std::string(c.name) + (forward ? " Tab " : " Shift+Tab ") + std::to_string(key));
                list->clearSelection();
                list->setCurrentCell(-1, -1);
                walkUntil(list, forward);
                ASSERT_EQ(QApplication::focusWidget(), list) << "Tab reaches the list";
                EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
                EXPECT_EQ(SelectedRowToEdit(list), 0);
                WindowWatcher watcher([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
                QTest::keyClick(list, key);
                EXPECT_EQ(watcher.seen(), QStringList{QString::fromUtf8(firstRow[n])});
                dialog->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            }
        }
        // A current row without a selection (the selection cleared by the
        // program) is the row selected when the list takes the focus again.
        list->setCurrentCell(c.row, 0, QItemSelectionModel::NoUpdate);
        list->clearSelection();
        walkUntil(list, true);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(SelectedRowToEdit(list), c.row);
        WindowWatcher watcher([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(watcher.seen(), QStringList{QString::fromUtf8(c.caption)});
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
}

// Without a selected row the keys open nothing (the double click's rule),
// and Return still reaches nothing else.
TEST_F(RowEditorKeyTest, KeysOpenNothingWithoutASelectedRow) {
    for (const EditorList& c : kEditorLists) {
        SCOPED_TRACE(c.name);
        QTableWidget* list = showList(c);
        list->clearSelection();
        WindowWatcher watcher([](QWidget* w) { w->close(); });
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_F2}) QTest::keyClick(list, key);
        QTest::qWait(30);
        EXPECT_TRUE(watcher.seen().isEmpty());
        EXPECT_TRUE(dialog->isVisible());
    }
}

// The context-menu key offers "Изменить..." already highlighted, so Return
// opens the editor; a right click on a row offers it too.
TEST_F(RowEditorKeyTest, ContextMenuOffersEditForTheSelectedRow) {
    for (const EditorList& c : kEditorLists) {
        for (const bool keyboard : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (keyboard ? " menu key" : " right click"));
            QTableWidget* list = showList(c);
            QStringList items;
            QString active;
            WindowWatcher watcher([&](QWidget* w) {
                if (auto* menu = qobject_cast<QMenu*>(w)) {
                    for (QAction* a : menu->actions()) items << a->text() + (a->isEnabled() ? "" : " (off)");
                    if (!keyboard) QTest::keyClick(menu, Qt::Key_Down);
                    // The highlight is set once the menu is up.
                    QTimer::singleShot(20, menu, [menu, &active] {
                        if (menu->activeAction()) active = menu->activeAction()->text();
                        QTest::keyClick(menu, Qt::Key_Return);
                    });
                    return;
                }
                static_cast<QDialog*>(w)->reject();
            });
            if (keyboard) {
                // The window system turns the menu key into this event for
                // the focused control.
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                        list->mapToGlobal(QPoint(0, 0)));
                QCoreApplication::sendEvent(list, &event);
            } else {
                const QPoint at = list->visualItemRect(list->item(c.row, 1)).center();
                QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
                QCoreApplication::sendEvent(list->viewport(), &event);
                QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
            }
            EXPECT_EQ(items, QStringList{QString::fromUtf8(kEditRowAction)});
            EXPECT_EQ(active, QString::fromUtf8(kEditRowAction));
            ASSERT_EQ(watcher.seen().size(), 2);
            EXPECT_EQ(watcher.seen().at(1), QString::fromUtf8(c.caption));
        }
    }
}

// --- one Tab stop per control ------------------------------------------------

// The settings page from its tab: every control is one Tab stop, each IP
// address, the date and the time included, the same way back.
TEST_F(KeyboardTest, EachDateTimeAndIpAddressIsOneTabStop) {
    CRKV210Sheet& sheet = dialog->sheet();
    sheet.setCurrentWidget(&sheet.settingsPage);
    QWidget* page = &sheet.settingsPage;
    const std::vector<QWidget*> visited = walkFromTabBar(true);
    std::vector<QWidget*> controls;
    for (QWidget* w : visited)
        if (page->isAncestorOf(w)) controls.push_back(MarkedControl(w));
    const std::set<QWidget*> distinct(controls.begin(), controls.end());
    EXPECT_EQ(distinct.size(), controls.size()) << "a control took more than one Tab stop";
    for (int id : {IDC_IP_ADDRESS, IDC_IP_MASK, IDC_IP_GATEWAY, IDC_IP_DNS, IDC_DATE, IDC_TIME}) {
        QWidget* control = ControlById(page, id);
        EXPECT_EQ(std::count(controls.begin(), controls.end(), control), 1) << id;
    }
    // From the tab bar to the comment: one stop per control before it.
    QWidget* comment = ControlById(page, IDC_COMMENT);
    const auto toComment = std::find(visited.begin(), visited.end(), comment) - visited.begin() + 1;
    std::cout << "[ stops    ] settings page: " << controls.size() << " Tab stops, the comment "
              << toComment << " Tabs from the tab bar\n";
    const std::vector<QWidget*> back = walkFromTabBar(false);
    EXPECT_EQ(back.size(), visited.size());
}

TEST_F(KeyboardTest, ArrowsAndSeparatorsMoveInsideTheDateAndTime) {
    CRKV210Sheet& sheet = dialog->sheet();
    sheet.setCurrentWidget(&sheet.settingsPage);
    auto* date = ControlById<QDateEdit>(&sheet.settingsPage, IDC_DATE);
    auto* time = ControlById<QTimeEdit>(&sheet.settingsPage, IDC_TIME);
    date->setDate(QDate(2024, 5, 17));
    time->setTime(QTime(9, 30, 15));
    const struct {
        QDateTimeEdit* edit;
        Qt::Key key;
        int section;  // after the key
    } steps[] = {{date, Qt::Key_Right, 1}, {date, Qt::Key_Period, 2}, {date, Qt::Key_Right, 2},
                 {date, Qt::Key_Left, 1},  {date, Qt::Key_Left, 0},   {date, Qt::Key_Left, 0},
                 {time, Qt::Key_Colon, 1}, {time, Qt::Key_Right, 2},  {time, Qt::Key_Left, 1}};
    for (QDateTimeEdit* edit : {static_cast<QDateTimeEdit*>(date), static_cast<QDateTimeEdit*>(time)}) {
        edit->setFocus(Qt::TabFocusReason);
        edit->setCurrentSectionIndex(0);
    }
    date->setFocus(Qt::TabFocusReason);
    for (const auto& step : steps) {
        step.edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(step.edit, step.key);
        EXPECT_EQ(step.edit->currentSectionIndex(), step.section) << step.key;
        EXPECT_EQ(QApplication::focusWidget(), step.edit);
    }
    // Up changes the part the cursor is in: the minutes of the time.
    QTest::keyClick(time, Qt::Key_Up);
    EXPECT_EQ(time->time(), QTime(9, 31, 15));
    // Tab leaves the date from its middle part for the next control.
    date->setFocus(Qt::TabFocusReason);
    date->setCurrentSectionIndex(1);
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), date);
    EXPECT_EQ(date->date(), QDate(2024, 5, 17));
}

TEST_F(KeyboardTest, ArrowsMoveBetweenTheFieldsOfAnIpAddressTabLeavesIt) {
    CRKV210Sheet& sheet = dialog->sheet();
    sheet.setCurrentWidget(&sheet.settingsPage);
    auto* ip = ControlById<IpAddressEdit>(&sheet.settingsPage, IDC_IP_ADDRESS);
    ip->setAddress(0xC0A8010A);  // 192.168.1.10
    // The controls before and after it in the Tab order.
    ip->field(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ip->field(0), Qt::Key_Tab);
    QWidget* after = QApplication::focusWidget();
    ip->field(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ip->field(0), Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* before = QApplication::focusWidget();
    ASSERT_FALSE(ip->isAncestorOf(after));
    ASSERT_FALSE(ip->isAncestorOf(before));

    QLineEdit* first = ip->field(0);
    first->setFocus(Qt::TabFocusReason);
    first->setCursorPosition(static_cast<int>(first->text().size()));
    first->deselect();
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), ip->field(1)) << "Right at the end goes to the next field";
    EXPECT_EQ(ip->field(1)->cursorPosition(), 0);
    QTest::keyClick(ip->field(1), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Left at the start goes back";
    QTest::keyClick(first, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), first) << "inside a field Left moves the cursor";
    QTest::keyClick(first, Qt::Key_Period);
    EXPECT_EQ(QApplication::focusWidget(), ip->field(1));
    QTest::keyClick(ip->field(1), Qt::Key_Period);
    ASSERT_EQ(QApplication::focusWidget(), ip->field(2));
    // From a middle field Tab and Shift+Tab leave the control.
    QTest::keyClick(ip->field(2), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    ip->field(2)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(ip->field(2), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(ip->address(), 0xC0A8010Au) << "moving about changed nothing";
}

// --- the focus mark ----------------------------------------------------------

// The control with the focus shows it: the first list at start-up, the
// drop-down that first has the focus in a sensor editor, an IP address.
TEST_F(KeyboardTest, TheFocusedControlIsMarkedFromTheStart) {
    const auto marked = [](QWidget* control) {
        FocusMark* mark = FocusMarkOf(control);
        if (mark == nullptr || mark->widget() != control || !mark->isVisible()) return false;
        // The ring lies around the control.
        const QRect ring(mark->mapTo(control->window(), QPoint(0, 0)), mark->size());
        const QRect inner(control->mapTo(control->window(), QPoint(0, 0)), control->size());
        return ring.contains(inner) && ring != inner;
    };
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked(list(IDC_LIST_DI))) << "at start-up";

    CRKV210Sheet& sheet = dialog->sheet();
    sheet.setCurrentWidget(&sheet.settingsPage);
    auto* ip = ControlById<IpAddressEdit>(&sheet.settingsPage, IDC_IP_GATEWAY);
    ip->field(2)->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked(ip)) << "the whole IP address";

    auto* tins = ControlById<QTableWidget>(&sheet.settingsPage, IDC_LIST_TINS);
    tins->setFocus(Qt::TabFocusReason);
    tins->setCurrentCell(1, 0);
    tins->selectRow(1);
    bool comboMarked = false;
    QString focusedKind;
    WindowWatcher watcher([&](QWidget* w) {
        QTimer::singleShot(30, w, [&, w] {
            QWidget* focus = QApplication::focusWidget();
            focusedKind = focus ? QString::fromLatin1(focus->metaObject()->className()) : QString();
            comboMarked = qobject_cast<QComboBox*>(focus) != nullptr && marked(focus);
            static_cast<QDialog*>(w)->reject();
        });
    });
    QTest::keyClick(tins, Qt::Key_Return);
    EXPECT_TRUE(comboMarked) << focusedKind.toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked(tins)) << "back on the list";
}

// --- menus -------------------------------------------------------------------

TEST_F(KeyboardTest, F10HighlightsTheFirstItemSoReturnRunsIt) {
    QMenuBar* bar = dialog->menuBar();
    QMenu* file = bar->actions().first()->menu();
    list(IDC_LIST_DI)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(IDC_LIST_DI), Qt::Key_F10);
    ASSERT_TRUE(file->isVisible());
    EXPECT_EQ(file->activeAction(), dialog->menuAction(ID_LOAD_CONFIG));
    prompts.expectChooseFile(std::nullopt);
    QTest::keyClick(file, Qt::Key_Return);
    EXPECT_TRUE(prompts.scriptDone()) << "\"Загрузить конфигурацию\" asked for a file";
    EXPECT_TRUE(dialog->isVisible());
}

// With a Latin layout the keys of Ф, К and С arrive as A, R and C: Alt with
// them opens the same popups, from a list and from an edit alike, and the
// edit gets no letter.
TEST_F(KeyboardTest, AltWithTheLatinKeysOfTheLettersOpensTheSamePopups) {
    const struct {
        Qt::Key key;
        const char* text;
        int popup;
    } cases[] = {{Qt::Key_A, "a", 0}, {Qt::Key_R, "r", 1}, {Qt::Key_C, "c", 2}};
    QMenuBar* bar = dialog->menuBar();
    const QList<QAction*> popups = bar->actions();
    for (const auto& c : cases) {
        for (QWidget* focus : {static_cast<QWidget*>(list(IDC_LIST_AIN)), static_cast<QWidget*>(pageEdits[0])}) {
            SCOPED_TRACE(std::string(c.text) + " " + focus->metaObject()->className());
            pageEdits[0]->clear();
            focus->setFocus(Qt::TabFocusReason);
            QTest::sendKeyEvent(QTest::Click, focus, c.key, QString::fromLatin1(c.text), Qt::AltModifier);
            QMenu* menu = popups[c.popup]->menu();
            ASSERT_TRUE(menu->isVisible());
            EXPECT_EQ(bar->activeAction(), popups[c.popup]);
            EXPECT_NE(menu->activeAction(), nullptr) << "the first item is highlighted";
            EXPECT_TRUE(pageEdits[0]->text().isEmpty());
            QTest::keyClick(menu, Qt::Key_Escape);
            EXPECT_FALSE(menu->isVisible());
            bar->setActiveAction(nullptr);
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        }
    }
    // Alt with another letter opens nothing.
    list(IDC_LIST_AIN)->setFocus(Qt::TabFocusReason);
    QTest::sendKeyEvent(QTest::Click, list(IDC_LIST_AIN), Qt::Key_Q, QStringLiteral("q"), Qt::AltModifier);
    for (QAction* popup : popups) EXPECT_FALSE(popup->menu()->isVisible());
}

// --- the network check window -------------------------------------------------

// From the address, Tab goes once through each control, the steps table
// included, and back to the address; Shift+Tab the same way back. Inside
// the table the arrow keys move; Tab, Shift+Tab and Ctrl+Tab never walk
// its cells.
TEST_F(KeyboardTest, NetworkCheckWindowIsOneTabStopPerControlTheStepsTableToo) {
    SystemPcInterfaces pcs;
    NetworkCheckDialog d(model, prompts, pcs);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QWidget* address = d.addressEdit()->field(0);
    QTableWidget* steps = d.stepList();
    const std::vector<QWidget*> order = {d.modbusPortEdit(), d.bacnetPortEdit(), steps, d.startButton(),
                                         d.findChild<QPushButton*>(QStringLiteral("close")), address};
    for (const bool forward : {true, false}) {
        address->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> visited;
        for (size_t i = 0; i < 2 * order.size() && (visited.empty() || visited.back() != address); ++i) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            visited.push_back(QApplication::focusWidget());
        }
        std::vector<QWidget*> expected = order;
        if (!forward) {
            std::reverse(expected.begin(), expected.end() - 1);
        }
        EXPECT_EQ(visited, expected) << (forward ? "Tab" : "Shift+Tab");
    }

    steps->setFocus(Qt::TabFocusReason);
    steps->setCurrentCell(0, 0);
    QTest::keyClick(steps, Qt::Key_Down);
    QTest::keyClick(steps, Qt::Key_Right);
    EXPECT_EQ(steps->currentRow(), 1);
    EXPECT_EQ(steps->currentColumn(), 1);
    QTest::keyClick(steps, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(steps, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), steps);
    EXPECT_EQ(steps->currentRow(), 1) << "Ctrl+Tab walks no cell";
    EXPECT_EQ(steps->currentColumn(), 1);
    steps->setCurrentCell(2, 3);
    QTest::keyClick(steps, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(d.startButton())) << "Tab leaves the last cell, no wrap";
    steps->setFocus(Qt::TabFocusReason);
    steps->setCurrentCell(0, 0);
    QTest::keyClick(steps, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), d.bacnetPortEdit()) << "Shift+Tab leaves the first cell";
}

// --- file dialog columns -------------------------------------------------------

// The type column is as wide as the longest type it shows, and the columns
// fill the list's width without an empty strip.
TEST(FileDialogColumnsTest, TypeColumnFitsItsTextsAndTheColumnsFillTheList) {
    TestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"mod.cfg", "map.txt", "firmware.rkv", "noext"}) {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Открыть Файл...");
    request.filters = {{QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};
    QFileDialog dialog;
    QtPrompts::setUpFileDialog(dialog, request);
    auto* files = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(files, nullptr);
    ASSERT_NE(view, nullptr);
    QEventLoop loop;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard only
    dialog.setDirectory(dir.path());
    dialog.show();
    loop.exec();
    // Qt switches to the detail view on its own only when asked.
    if (auto* detail = dialog.findChild<QAbstractButton*>(QStringLiteral("detailModeButton"))) detail->click();
    QTest::qWait(50);
    QHeaderView* header = view->header();
    const QAbstractItemModel* shown = view->model();
    const QModelIndex root = view->rootIndex();
    ASSERT_GE(shown->rowCount(root), 4);
    const QFontMetrics metrics(view->font());
    for (int row = 0; row < shown->rowCount(root); ++row) {
        const QString type = shown->index(row, 2, root).data().toString();
        EXPECT_GT(header->sectionSize(2), metrics.horizontalAdvance(type)) << type.toStdString();
    }
    EXPECT_EQ(header->length(), header->viewport()->width()) << "the columns fill the list";
}

}  // namespace
}  // namespace rkv::test
