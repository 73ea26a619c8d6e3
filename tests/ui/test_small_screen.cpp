// The main window on screens of several sizes. Each run of this executable
// gets one screen from the offscreen platform's configuration (CTest runs it
// once per size); the expectations for that size come from the table.
#include <QLineEdit>
#include <algorithm>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTest>

#include "tests/ui/ui_fixture.h"
#include "ui/main/client_arrangement.h"
#include "ui/main/historydialog.h"
#include "ui/main/screen_place.h"
#include "ui/main/trend_window.h"
#include <QTemporaryDir>

namespace rkv::test {
namespace {

using namespace rkv::ui;

using A = ClientArrangement;

struct ScreenCase {
    int width, height;
    ClientArrangement arrangement;
    bool scrollsAcross;  // the client area is wider than the room left for it
    bool scrollsDown;
};

// The whole window is 1319 x 713 pixels with its menu bar side by side; in
// one column it is as wide as the page host (996) and 1352 high.
constexpr ScreenCase kScreens[] = {
    {1920, 1080, A::SideBySide, false, false},
    {1366, 768, A::SideBySide, false, false},
    {1280, 720, A::OneColumn, false, true},
    {1280, 1024, A::OneColumn, false, true},
    {1024, 600, A::OneColumn, false, true},
    {800, 800, A::OneColumn, true, true},  // the offscreen platform's own screen: narrower than a page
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
    ASSERT_EQ(dialog->arrangement(), expected->arrangement);
    const bool sideBySide = expected->arrangement == A::SideBySide;
    QWidget* client = dialog->clientArea();
    QWidget* sheet = &dialog->sheet();
    // The dialog-unit layout stays as it is: the client area holds the
    // template down to its bottom row, which stays below the scroll area; in
    // one column the page host comes under the status column's template area.
    const QSize pageHost = sheet->size();
    const QSize wantedClient = sideBySide ? DluSize(879, kStatusRowTopDlu)
                                          : QSize(pageHost.width(), DluY(kStatusRowTopDlu) + pageHost.height());
    EXPECT_EQ(client->size(), wantedClient) << "the dialog-unit layout stays as it is";
    EXPECT_EQ(dialog->fullSize(),
              QSize(wantedClient.width(), wantedClient.height() + dialog->statusRow()->height() +
                                              dialog->menuBar()->height()));
    if (sideBySide) {
        EXPECT_EQ(dialog->fullSize(), QSize(DluX(879), DluY(427) + dialog->menuBar()->height()));
        EXPECT_EQ(sheet->geometry(), QRect(QPoint(client->width() - pageHost.width(), 0), pageHost))
            << "the page host in the top-right corner";
    } else {
        EXPECT_EQ(sheet->geometry(), QRect(QPoint(0, DluY(kStatusRowTopDlu)), pageHost))
            << "the page host at the left edge, under the status column";
    }
    // No control of the status column lies under the page host.
    for (const QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == sheet || !w->isVisible()) continue;
        EXPECT_FALSE(w->geometry().intersects(sheet->geometry())) << w->objectName().toStdString();
    }
    QScrollArea* area = dialog->scrollArea();
    // The table holds for the tuned font. With a wider one (Windows has no
    // DejaVu Sans Condensed) the page host alone may be wider than a small
    // screen's room beside the vertical scroll bar.
    const bool tuned = DialogFont().family() == QString::fromLatin1(kTunedFontFamily);
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    const bool scrollsAcross =
        tuned ? expected->scrollsAcross : client->width() > room.width() - (expected->scrollsDown ? bar : 0);
    if (!scrollsAcross && !expected->scrollsDown) {
        EXPECT_EQ(dialog->size(), dialog->fullSize());
    } else {
        // As large as the room allows in a direction that scrolls.
        if (scrollsAcross) {
            EXPECT_EQ(dialog->width(), room.width());
        }
        if (expected->scrollsDown) {
            EXPECT_EQ(dialog->height(), room.height());
        }
    }

    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), scrollsAcross);
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), expected->scrollsDown);
    if (sideBySide) EXPECT_EQ(client->height() + dialog->statusRow()->height(), DluY(427));
    // The bottom row shows whole in the window whatever the scroll.
    for (int id : {IDC_MODEL, IDC_FW_VERSION, IDC_SERIAL, IDC_USB_COMMAND, IDC_GOOD_ANSWERS, IDC_ERRORS, IDC_MODULE_TIME}) {
        QWidget* label = ControlById(dialog.get(), id);
        EXPECT_TRUE(dialog->rect().contains(QRect(label->mapTo(dialog.get(), QPoint(0, 0)), label->size()))) << id;
    }
    // Scrolled to its ends, every corner of the client area shows.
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
    if (dialog->arrangement() == A::OneColumn) {
        // In one column the page shows from its tabs down as far as the view
        // holds, not only the tab bar at the view's bottom edge.
        last->setFocus(Qt::TabFocusReason);
        area->verticalScrollBar()->setValue(0);
        QTest::keyClick(last, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->sheet().tabBar());
        const int top = dialog->sheet().mapTo(area->viewport(), QPoint(0, 0)).y();
        const int view = area->viewport()->height();
        const int high = dialog->sheet().height();
        EXPECT_GE(top, 0) << "the tab bar's top in view";
        if (high >= view)
            EXPECT_LT(top, view / 2) << "the tabs at the top of the view, the page below them";
        else
            EXPECT_LE(top + high, view) << "the whole page in view";
        EXPECT_TRUE(shown(dialog->sheet().tabBar()));
    }
    for (int i = 0; i < 200 && QApplication::focusWidget() != last; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(shown(QApplication::focusWidget())) << i;
    }
    EXPECT_EQ(QApplication::focusWidget(), last);
}


// The arrangement from the room the screen leaves the window and the sizes of
// the window's parts: side by side while the whole width fits (with the
// vertical scroll bar when the window must scroll down), else one column.
TEST(ClientArrangementChoice, SideBySideOnlyWhileTheWholeWidthFits) {
    ClientSizes sizes;
    sizes.sideBySide = QSize(1319, 647);
    sizes.pageHost = QSize(996, 640);
    sizes.outsideHeight = 66;  // the window is 1319 x 713
    sizes.scrollBar = 14;
    const struct {
        QSize room;
        ClientArrangement arrangement;
    } cases[] = {
        {{1364, 714}, A::SideBySide},  // 1366 x 768 less the frame: the whole window
        {{1319, 713}, A::SideBySide},  // exactly the whole window
        {{1318, 713}, A::OneColumn},   // a pixel too narrow
        {{1333, 712}, A::SideBySide},  // a pixel too low: scrolls down, room for the bar
        {{1332, 712}, A::OneColumn},   // ... but not for the bar
        {{1278, 714}, A::OneColumn},   // 200 % on 2560 x 1600 (1280 x 800)
        {{1278, 1000}, A::OneColumn},  // high enough, too narrow
        {{1918, 1000}, A::SideBySide},
        {{798, 766}, A::OneColumn},    // narrower than a page: one column all the same
        {{0, 0}, A::OneColumn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseClientArrangement(c.room, sizes), c.arrangement)
            << c.room.width() << " x " << c.room.height();
}

// Side by side the template's client area with the page host in its
// top-right corner; one column the page host at the left edge under the
// status column, the client area as wide as the wider of the two.
TEST(ClientArrangementChoice, PlacesOfThePageHost) {
    const struct {
        QSize sideBySide, pageHost;
        ClientArrangement arrangement;
        QSize client;
        QRect pageHostPlace;
    } cases[] = {
        {{1319, 647}, {996, 640}, A::SideBySide, {1319, 647}, {323, 0, 996, 640}},
        {{1319, 647}, {996, 640}, A::OneColumn, {996, 1287}, {0, 647, 996, 640}},
        {{1850, 910}, {1395, 900}, A::OneColumn, {1395, 1810}, {0, 910, 1395, 900}},
        // A page host narrower than the status column beside it.
        {{600, 400}, {200, 300}, A::OneColumn, {400, 700}, {0, 400, 200, 300}},
        {{600, 400}, {200, 300}, A::SideBySide, {600, 400}, {400, 0, 200, 300}},
    };
    for (const auto& c : cases) {
        ClientSizes sizes;
        sizes.sideBySide = c.sideBySide;
        sizes.pageHost = c.pageHost;
        const ClientPlaces places = PlaceClientArea(c.arrangement, sizes);
        EXPECT_EQ(places.client, c.client) << c.sideBySide.width() << " " << int(c.arrangement);
        EXPECT_EQ(places.pageHost, c.pageHostPlace) << c.sideBySide.width() << " " << int(c.arrangement);
    }
}

// A window's outer rectangle moved (and shrunk when larger) into the area,
// and a new window beside its owner: right, else left, else at the right edge.
TEST(ScreenPlace, WindowsLieInsideTheAvailableArea) {
    const QRect area(0, 0, 1920, 1040);  // a 1080 screen with a panel below
    const struct {
        QRect frame, placed;
    } inside[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},    // already inside
        {{820, 475, 1100, 620}, {820, 420, 1100, 620}},  // below the bottom: up
        {{1500, 10, 600, 300}, {1320, 10, 600, 300}},    // past the right edge: left
        {{-50, -20, 400, 300}, {0, 0, 400, 300}},        // above and left of it
        {{300, 200, 2400, 1400}, {0, 0, 1920, 1040}},    // larger: the whole area
    };
    for (const auto& c : inside) EXPECT_EQ(PlacedInside(c.frame, area), c.placed) << c.frame.x() << "," << c.frame.y();
    const QRect shifted(100, 30, 1820, 1010);  // a panel at the top and the left
    EXPECT_EQ(PlacedInside({0, 0, 500, 400}, shifted), QRect(100, 30, 500, 400));
    const struct {
        QSize size;
        QRect owner, placed;
    } beside[] = {
        {{500, 400}, {0, 0, 1000, 700}, {1000, 0, 500, 400}},      // to the right
        {{1100, 620}, {1000, 100, 800, 700}, {820, 100, 1100, 620}},  // no room on either side: the right edge
        {{500, 400}, {1000, 100, 800, 700}, {500, 100, 500, 400}},     // no room right: to the left
        {{1100, 620}, {400, 500, 1300, 713}, {820, 420, 1100, 620}},  // room on neither side
    };
    for (const auto& c : beside) EXPECT_EQ(PlacedBeside(c.size, c.owner, area), c.placed) << c.owner.x();
}

// On every screen size the trend and history windows open inside the
// screen's available area.
TEST_F(SmallScreenTest, NewWindowsOpenInsideTheScreen) {
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    dialog->menuAction(ID_TRENDS)->trigger();
    TrendWindow* trend = dialog->trendWindow();
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trend));
    QCoreApplication::processEvents();
    EXPECT_TRUE(available.contains(trend->frameGeometry()))
        << trend->frameGeometry().x() << "," << trend->frameGeometry().y() << " " << trend->frameGeometry().width()
        << "x" << trend->frameGeometry().height();
    trend->close();

    QTemporaryDir root;
    HistoryDialog history(prompts, root.path(), QString(), false, dialog.get());
    history.move(available.right() - 50, available.bottom() - 50);  // as a window manager might
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QCoreApplication::processEvents();
    EXPECT_TRUE(available.contains(history.frameGeometry()));
}

}  // namespace
}  // namespace rkv::test
