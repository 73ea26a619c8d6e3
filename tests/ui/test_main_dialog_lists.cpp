// The main window as built: its lists, labels and their geometry.
#include <QHeaderView>
#include <QScrollBar>
#include <cmath>
#include <cstring>
#include <limits>

#include <QStyle>

#include "tests/ui/ui_fixture.h"
#include "ui/main/image_list.h"
#include "ui/main/list_item_delegate.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// One expected column of a list: the list's id, the column index, its header text as UTF-8 bytes,
// whether header and cells are right-aligned, and its width in template pixels before scaling; a
// negative width means the width is not checked by the table test.
struct ColumnCase {
    int list;
    int column;
    const char* header;
    bool right;
    int width;
};

// The digital input list has two columns and the other two lists have four; each entry is checked
// against the built table, and the two input-list columns marked -1 are checked as a pair in
// TheAdcColumnHoldsTheLargestCode instead.
const ColumnCase kColumns[] = {
    {IDC_LIST_DI, 0, "Статус", false, 65},      {IDC_LIST_DI, 1, "Описание", false, 220},
    {IDC_LIST_AIN, 0, "№ (Тип)", false, 80},    {IDC_LIST_AIN, 1, "Значение", true, 60},
    {IDC_LIST_AIN, 2, "ADC", true, -1},         {IDC_LIST_AIN, 3, "Описание", false, -1},  // below
    {IDC_LIST_AOUT, 0, "№(Тип)", false, 60},    {IDC_LIST_AOUT, 1, "Значение V", true, 70},
    {IDC_LIST_AOUT, 2, "DAC", true, 40},        {IDC_LIST_AOUT, 3, "Описание", false, 120},
};

class ListsTest : public DialogFixture {
protected:
    // Each test starts from a freshly built dialog made by the fixture, so no state carries over
    // between tests.
    ListsTest() { makeDialog(); }
};

// The ADC column holds the largest 24-bit code (16777215, a sensor in
// fault) whole; the description column beside it gives up the room, so the
// two keep their 50 + 100 together.
TEST_F(ListsTest, TheAdcColumnHoldsTheLargestCode) {
    QTableWidget* ain = list(IDC_LIST_AIN);
    // Room the cell keeps beside its text: the style's horizontal focus frame margin plus one
    // pixel, on each side; with a margin of 2 this is 2 * (2 + 1) = 6 pixels added to the width of
    // the code.
    const int margins = 2 * (ain->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ain) + 1);
    EXPECT_GE(ain->columnWidth(2), ain->fontMetrics().horizontalAdvance(QStringLiteral("16777215")) + margins);
    // Being wider than the template's 50 units, together with the sum check below, means the
    // description column gave up exactly the pixels the ADC column gained.
    EXPECT_GT(ain->columnWidth(2), 50);
    EXPECT_EQ(ain->columnWidth(2) + ain->columnWidth(3), ScaledPixels(50) + ScaledPixels(100));
}

TEST_F(ListsTest, ColumnsHaveTheirHeadersAlignmentsAndWidths) {
    for (const ColumnCase& c : kColumns) {
        // Names the list id and column so a failure inside the loop points at its table entry.
        SCOPED_TRACE(testing::Message() << "list " << c.list << " column " << c.column);
        QTableWidget* l = list(c.list);
        ASSERT_NE(l, nullptr);
        // Repeated for every entry, so each list's column count is checked once per column it
        // owns.
        EXPECT_EQ(l->columnCount(), c.list == IDC_LIST_DI ? 2 : 4);
        EXPECT_EQ(l->horizontalHeaderItem(c.column)->text(), QString::fromUtf8(c.header));
        // Only entries with a width take part; ScaledPixels turns the template width into screen
        // pixels.
        if (c.width >= 0) EXPECT_EQ(l->columnWidth(c.column), ScaledPixels(c.width));
        const Qt::Alignment expected = c.right ? Qt::AlignRight : Qt::AlignLeft;
        // Only the horizontal bits are compared, so a vertical flag such as Qt::AlignVCenter on
        // the item does not change the result.
        EXPECT_EQ(Qt::Alignment(l->horizontalHeaderItem(c.column)->textAlignment()) & Qt::AlignHorizontal_Mask,
                  expected);
        // Every cell of the column must carry the header's alignment, not just the header.
        for (int row = 0; row < l->rowCount(); ++row)
            EXPECT_EQ(Qt::Alignment(l->item(row, c.column)->textAlignment()) & Qt::AlignHorizontal_Mask, expected);
    }
}

TEST_F(ListsTest, RowsStartWithTheirNamesAndTheZeroStatus) {
    QTableWidget* di = list(IDC_LIST_DI);
    // Stops the test on a different row count, so the fixed six-name table below indexes only rows
    // that exist.
    ASSERT_EQ(di->rowCount(), 6);
    const char* diNames[] = {"DI1", "DI2", "DI3", "DI4", "DI5", "DI6"};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(cell(di, n, 0), QString::fromLatin1(diNames[n]));
        EXPECT_EQ(cell(di, n, 1), QStringLiteral("---"));
        // Each digital input starts with the open picture, and its name cell carries a real icon.
        EXPECT_EQ(picture(di, n), PictureOpen);
        EXPECT_FALSE(di->item(n, 0)->icon().isNull());
    }

    QTableWidget* ain = list(IDC_LIST_AIN);
    ASSERT_EQ(ain->rowCount(), 11);
    // The first nine names have a leading space so their numbers line up with "10"; the eleventh
    // row is the battery and has no number.
    const char* ainNames[] = {" 1 ( T1 )",  " 2 ( T2 )",  " 3 ( T3 )",  " 4 ( T4 )",  " 5 ( AI1 )", " 6 ( AI2 )",
                              " 7 ( AI3 )", " 8 ( AI4 )", " 9 ( AI5 )", "10 ( AI6 )", "Батарейка"};
    for (int n = 0; n < 11; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(cell(ain, n, 0), QString::fromUtf8(ainNames[n]));
        EXPECT_EQ(picture(ain, n), PictureBlank);
        // Only the ten measuring rows get their value, ADC and description checked here; the
        // battery row's value carries a unit and is checked after the loop.
        if (n < 10) {
            EXPECT_EQ(cell(ain, n, 1), QStringLiteral("0.00"));
            EXPECT_EQ(cell(ain, n, 2), QStringLiteral("0"));
            EXPECT_EQ(cell(ain, n, 3), QStringLiteral("---"));
        }
    }
    EXPECT_EQ(cell(ain, 10, 1), QStringLiteral("0.00 V"));

    QTableWidget* aout = list(IDC_LIST_AOUT);
    ASSERT_EQ(aout->rowCount(), 4);
    const char* aoNames[] = {"1 (AO1)", "2 (AO2)", "3 (AO3)", "4 (AO4)"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(cell(aout, n, 0), QString::fromLatin1(aoNames[n]));
        EXPECT_EQ(cell(aout, n, 1), QStringLiteral("0.00"));
        EXPECT_EQ(cell(aout, n, 2), QStringLiteral("0"));
        EXPECT_EQ(cell(aout, n, 3), QStringLiteral("---"));
        EXPECT_TRUE(aout->item(n, 0)->icon().isNull()) << "the output list has no pictures";
    }
}

TEST_F(ListsTest, ListsSelectWholeRowsShowGridAndNeedNoScrolling) {
    // Shown so that the viewport size and the scroll bar ranges come from real geometry rather
    // than the unshown defaults.
    dialog->show();
    for (int id : {IDC_LIST_DI, IDC_LIST_AIN, IDC_LIST_AOUT}) {
        SCOPED_TRACE(id);
        QTableWidget* l = list(id);
        EXPECT_TRUE(l->showGrid());
        EXPECT_EQ(l->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_FALSE(l->verticalHeader()->isVisible());
        EXPECT_EQ(l->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Every row and every column is on screen at once.
        EXPECT_EQ(l->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(l->horizontalScrollBar()->maximum(), 0);
        const int lastRow = l->rowCount() - 1;
        // Stricter than a zero scroll range: the last row's bottom edge lies inside the viewport.
        EXPECT_LE(l->rowViewportPosition(lastRow) + l->rowHeight(lastRow), l->viewport()->height());
        // Rows are at least as tall as the picture so the status icons are not cut off.
        EXPECT_GE(l->rowHeight(0), kPictureSize);
    }
}

// A control's rectangle in dialog units as the template places it, and the text it shows at start,
// or null when there is no text to check, as for the lists.
struct Placement {
    int id;
    int x, y, width, height;
    const char* text;
};

// The last four entries sit in the bottom status row; their y values count from the template's top
// and are shifted by kStatusRowTopDlu in the test.
const Placement kPlacements[] = {
    {IDC_LIST_DI, 5, 14, 198, 83, nullptr},
    {IDC_LIST_AIN, 5, 113, 198, 135, nullptr},
    {IDC_LIST_AOUT, 5, 264, 198, 61, nullptr},
    {IDC_IP, 79, 331, 116, 11, "0.0.0.0"},
    {IDC_MASK, 79, 344, 116, 11, "0.0.0.0"},
    {IDC_GATEWAY, 79, 357, 116, 11, "0.0.0.0"},
    {IDC_DNS, 79, 370, 116, 11, "0.0.0.0"},
    {IDC_MAC, 79, 383, 116, 11, "0:0:0:0:0:0"},
    {IDC_MODEL, 5, 407, 127, 11, "Модель:"},
    {IDC_FW_VERSION, 138, 407, 68, 11, "Версия ПО:"},
    {IDC_SERIAL, 211, 407, 96, 11, "Серийный номер:"},
    {IDC_USB_COMMAND, 583, 402, 106, 20, "Статический"},
    {IDC_GOOD_ANSWERS, 693, 402, 37, 20, "0"},
    {IDC_ERRORS, 733, 402, 37, 20, "0"},
    {IDC_MODULE_TIME, 778, 401, 95, 20, "current time"},
};

// The counters are as wide as their largest count ("%d" of the largest
// int), never narrower than their template; the labels left of them move
// left by as much, keeping their gaps, and the clock keeps its place.
bool IsWidenedCounterOrLeftOfOne(int id) { return id == IDC_USB_COMMAND || id == IDC_GOOD_ANSWERS || id == IDC_ERRORS; }

TEST_F(ListsTest, ControlsSitAtTheirDialogUnitRectanglesWithTheirTexts) {
    // The window as large as its template: the bottom row under the client
    // area, at the template's width.
    dialog->statusRow()->resize(dialog->clientArea()->width(), dialog->statusRow()->height());
    // Lays the row's labels out again for the width just set, since the counter widths and
    // positions are derived from it.
    dialog->statusRow()->placeLabels();
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.id);
        QWidget* control = ControlById(dialog.get(), p.id);
        ASSERT_NE(control, nullptr);
        // Places in the template: the bottom row's are measured from its top.
        const bool inRow = dialog->statusRow()->isAncestorOf(control);
        const QPoint at = control->mapTo(inRow ? static_cast<QWidget*>(dialog->statusRow()) : dialog->clientArea(),
                                         QPoint(0, 0));
        // Bottom-row controls are mapped relative to the row, so the row's own top in dialog units
        // is subtracted; the clock's 401 becomes 401 - kStatusRowTopDlu.
        const int top = inRow ? kStatusRowTopDlu : 0;
        // The dialog font's units (1.5 px across and 1.625 px down with the
        // tuned font), within rounding.
        const DialogStyle& units = CurrentDialogStyle();
        // The widened counters and the label left of them have moved and grown sideways, so only
        // their vertical placement is checked in this loop; their horizontal layout is checked
        // after it.
        if (!IsWidenedCounterOrLeftOfOne(p.id)) {
            // One pixel of tolerance absorbs rounding: the address fields at x 79 give 79 * 1.5 =
            // 118.5, so 118 or 119 passes.
            EXPECT_NEAR(at.x(), p.x * units.unitX, 1.0);
            EXPECT_NEAR(control->width(), p.width * units.unitX, 1.0);
        }
        EXPECT_NEAR(at.y(), (p.y - top) * units.unitY, 1.0);
        EXPECT_NEAR(control->height(), p.height * units.unitY, 1.0);
        if (p.text) {
            EXPECT_EQ(text(p.id), QString::fromUtf8(p.text));
        }
    }
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Конфигуратор модуля расширения VELTRO-208"));

    // The worker's label and the two counters, right to left from the clock
    // with the template's gaps (8, 3 and 4 units).
    const struct {
        int id, right;  // the label on its right
        double gap;
    } group[] = {{IDC_ERRORS, IDC_MODULE_TIME, 8}, {IDC_GOOD_ANSWERS, IDC_ERRORS, 3}, {IDC_USB_COMMAND, IDC_GOOD_ANSWERS, 4}};
    for (const auto& g : group) {
        SCOPED_TRACE(g.id);
        QWidget* label = ControlById(dialog.get(), g.id);
        EXPECT_NEAR(ControlById(dialog.get(), g.right)->x() - (label->x() + label->width()), g.gap * CurrentDialogStyle().unitX, 1.0);
    }
    // The command label keeps its template width of 106 units; only its position follows the
    // widened counters.
    EXPECT_NEAR(ControlById(dialog.get(), IDC_USB_COMMAND)->width(), 106 * CurrentDialogStyle().unitX, 1.0);
    for (int id : {IDC_GOOD_ANSWERS, IDC_ERRORS}) {
        auto* counter = ControlById<QLabel>(dialog.get(), id);
        // Never narrower than the template's 37 units, rounded to whole pixels.
        EXPECT_GE(counter->width(), std::lround(37 * CurrentDialogStyle().unitX)) << id;
        // contentsRect leaves out the frame and margins, so the widest count must fit the area the
        // text is drawn in.
        EXPECT_LE(counter->fontMetrics().horizontalAdvance(WidestCountText()), counter->contentsRect().width()) << id;
    }
}

TEST_F(ListsTest, ToolTipsOfTheStatusLabels) {
    // Tooltips are compared as exact strings, punctuation included.
    EXPECT_EQ(ControlById(dialog.get(), IDC_USB_COMMAND)->toolTip(), QStringLiteral("Команда опроса контроллера."));
    EXPECT_EQ(ControlById(dialog.get(), IDC_GOOD_ANSWERS)->toolTip(),
              QStringLiteral("Число удачных ответов при опросе контроллера."));
    EXPECT_EQ(ControlById(dialog.get(), IDC_ERRORS)->toolTip(), QStringLiteral("Число ошибок при опросе контроллера."));
    EXPECT_EQ(ControlById(dialog.get(), IDC_MODULE_TIME)->toolTip(), QStringLiteral("Текущее время контроллера."));
}

// The longest texts each label and column shows fit without clipping.
TEST_F(ListsTest, LongestTextsFitTheirControls) {
    const struct {
        int id;
        const char* text;
    } labels[] = {
        {IDC_MODEL, "Модель: VELTRO-208 (STM32F407)"},
        {IDC_MODEL, "Модель: VELTRO-208 (GD32F450)"},
        {IDC_FW_VERSION, "Версия ПО: 99.99"},
        {IDC_SERIAL, "Серийный №: 99121999"},
        {IDC_USB_COMMAND, "USB_ReadAppointments"},
        {IDC_MODULE_TIME, "2021.12.31 23:59:59"},
        {IDC_MAC, "FF:FF:FF:FF:FF:FF"},
        {IDC_GATEWAY, "255.255.255.255"},
    };
    for (const auto& l : labels) {
        auto* label = ControlById<QLabel>(dialog.get(), l.id);
        ASSERT_NE(label, nullptr);
        // Checked against contentsRect, the area inside frame and margins, so a text that only
        // fits by overlapping the frame fails.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(QString::fromUtf8(l.text)), label->contentsRect().width())
            << l.text;
    }
    // Every caption of the window itself.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // Empty labels and labels showing a picture are skipped, since their width does not follow
        // from text advance.
        if (label->text().isEmpty() || label->pixmap().isNull() == false) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << label->text().toStdString();
    }
    // Column headers and the battery row.
    for (int id : {IDC_LIST_DI, IDC_LIST_AIN, IDC_LIST_AOUT}) {
        QTableWidget* l = list(id);
        for (int c = 0; c < l->columnCount(); ++c)
            EXPECT_LT(l->fontMetrics().horizontalAdvance(l->horizontalHeaderItem(c)->text()), l->columnWidth(c) - 4)
                << l->horizontalHeaderItem(c)->text().toStdString();
    }
    // Row names with their pictures.
    for (int id : {IDC_LIST_DI, IDC_LIST_AIN}) {
        QTableWidget* l = list(id);
        for (int row = 0; row < l->rowCount(); ++row)
            EXPECT_LE(PictureColumnDelegate::neededWidth(l->fontMetrics(), cell(l, row, 0)), l->columnWidth(0))
                << cell(l, row, 0).toStdString();
    }
    // The output list has no pictures: its row names need only the default margins.
    QTableWidget* aout = list(IDC_LIST_AOUT);
    for (int row = 0; row < aout->rowCount(); ++row)
        EXPECT_LT(aout->fontMetrics().horizontalAdvance(cell(aout, row, 0)) + 8, aout->columnWidth(0));
}

}  // namespace
}  // namespace rkv::test
