// The main window from the keyboard: Tab and Shift+Tab through the three
// lists and the page area, Enter that never closes the window, Esc that does,
// and the menus opened with Alt and a letter or with F10.
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

#include "tests/ui/ui_fixture.h"
#include "ui/pages/settingspage.h"
#include "ui/service/loadpage.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

constexpr int kListIds[] = {IDC_LIST_DI, IDC_LIST_AIN, IDC_LIST_AOUT};

class KeyboardTest : public DialogFixture {
protected:
    KeyboardTest() {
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
        EXPECT_TRUE(prompts.scriptDone()) << "Enter on Browse opens the file dialog";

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

}  // namespace
}  // namespace rkv::test
