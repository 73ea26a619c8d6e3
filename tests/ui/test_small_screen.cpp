// The main window on screens of several sizes. Each run of this executable
// gets one screen from the offscreen platform's configuration (CTest runs it
// once per size); the expectations for that size come from the table.
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include "tests/ui/ui_fixture.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

struct ScreenCase {
    int width, height;
    bool scrollsAcross;  // the client area is wider than the room left for it
    bool scrollsDown;
};

// The whole window is 1319 x 713 pixels with its menu bar.
constexpr ScreenCase kScreens[] = {
    {1920, 1080, false, false},
    {1366, 768, false, false},
    {1280, 720, true, true},  // the horizontal scroll bar takes the last rows
    {1280, 1024, true, false},
    {1024, 600, true, true},
    {800, 800, true, false},  // the offscreen platform's own screen
};

const ScreenCase* CaseFor(QSize screen) {
    for (const ScreenCase& c : kScreens)
        if (QSize(c.width, c.height) == screen) return &c;
    return nullptr;
}

class SmallScreenTest : public DialogFixture {
protected:
    SmallScreenTest() {
        makeDialog();
        // Stands for a control at the right edge of the active page.
        QWidget* page = dialog->sheet().currentWidget();
        pageEdit = new QLineEdit(page);
        pageEdit->setGeometry(page->width() - DluX(70), DluY(10), DluX(60), DluY(12));
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        screen = dialog->screen();
    }

    QLineEdit* pageEdit = nullptr;
    QScreen* screen = nullptr;
};

TEST_F(SmallScreenTest, WindowFitsTheScreenAndItsClientAreaScrolls) {
    ASSERT_NE(screen, nullptr);
    const ScreenCase* expected = CaseFor(screen->geometry().size());
    ASSERT_NE(expected, nullptr) << "no expectations for a screen of " << screen->geometry().width() << " x "
                                 << screen->geometry().height();
    const QRect available = screen->availableGeometry();
    EXPECT_TRUE(available.contains(dialog->frameGeometry()))
        << "the window's frame lies inside the screen's available area";
    // As large as the room allows, never larger than the whole window.
    const QMargins frame(dialog->geometry().left() - dialog->frameGeometry().left(),
                         dialog->geometry().top() - dialog->frameGeometry().top(),
                         dialog->frameGeometry().right() - dialog->geometry().right(),
                         dialog->frameGeometry().bottom() - dialog->geometry().bottom());
    const QSize room = available.size().shrunkBy(frame);
    EXPECT_EQ(dialog->fullSize(), QSize(DluX(879), DluY(427) + dialog->menuBar()->height()));
    if (!expected->scrollsAcross && !expected->scrollsDown) {
        EXPECT_EQ(dialog->size(), dialog->fullSize());
    } else {
        // As large as the room allows in a direction that scrolls.
        if (expected->scrollsAcross) {
            EXPECT_EQ(dialog->width(), room.width());
        }
        if (expected->scrollsDown) {
            EXPECT_EQ(dialog->height(), room.height());
        }
    }

    QScrollArea* area = dialog->scrollArea();
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), expected->scrollsAcross);
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), expected->scrollsDown);
    // Scrolled to its ends, every corner of the client area shows.
    QWidget* client = dialog->clientArea();
    EXPECT_EQ(client->size(), DluSize(879, 427)) << "the dialog-unit layout stays as it is";
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), client->width() - area->viewport()->width());
    EXPECT_EQ(area->verticalScrollBar()->maximum(), client->height() - area->viewport()->height());
    EXPECT_EQ(list(IDC_LIST_DI)->geometry(), DluRect(5, 14, 198, 83));
}

TEST_F(SmallScreenTest, TheControlWithTheFocusIsScrolledIntoView) {
    QScrollArea* area = dialog->scrollArea();
    const auto shown = [&](QWidget* w) {
        const QRect inViewport(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(inViewport);
    };
    // From the last list, Tab reaches the tab bar and then the right edge of
    // the page; Shift+Tab from the tab bar goes back to the list.
    QTableWidget* last = list(IDC_LIST_AOUT);
    last->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited;
    for (int i = 0; i < 200 && QApplication::focusWidget() != pageEdit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
        EXPECT_TRUE(shown(QApplication::focusWidget())) << i;
    }
    ASSERT_EQ(QApplication::focusWidget(), pageEdit);
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.front(), dialog->sheet().tabBar());
    for (int i = 0; i < 200 && QApplication::focusWidget() != last; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(shown(QApplication::focusWidget())) << i;
    }
    EXPECT_EQ(QApplication::focusWidget(), last);
}

}  // namespace
}  // namespace rkv::test
