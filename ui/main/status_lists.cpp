/*
 * Builds the three status tables (discrete inputs, analog channels plus battery, analog outputs)
 * from a dialog template and keeps them current. The constructor loads the pictures, creates the
 * controls and captions, and sets up columns and row heights. fillRows then creates every item
 * once. showStatus and showDescriptions later only change the text and pictures of those existing
 * items without checking them for null, so they rely on fillRows having run. setPicture remembers
 * the shown picture in kPictureRole and writes spoken text. Each update ends with
 * announceEveryList, which puts the current row's summary into each list's accessible description.
 */
#include "ui/main/status_lists.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>
#include <span>

#include "model/numbers.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/main/image_list.h"
#include "ui/main/list_item_delegate.h"
#include "ui/main/plain_text.h"

namespace rkv::ui {

namespace {

using K = ControlKind;

// The lists with their captions, at their places in dialog 102 (the widget
// sits at the client area's origin).
const ControlSpec kStatusListsTemplate[] = {
    {K::Label, -1, "Состояние дискретных входов", 5, 3, 123, 9},
    {K::List, IDC_LIST_DI, nullptr, 5, 14, 198, 83},
    {K::Label, -1, "Состояние аналоговых входов", 5, 102, 123, 10},
    {K::List, IDC_LIST_AIN, nullptr, 5, 113, 198, 135},
    {K::Label, -1, "Состояние аналоговых выходов", 5, 253, 123, 10},
    {K::List, IDC_LIST_AOUT, nullptr, 5, 264, 198, 61},
};
// The room the widget takes: the lists' column, up to the addresses below.
constexpr int kWidthDlu = 205;
constexpr int kHeightDlu = 328;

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
// The battery row comes right after the ten channel rows, at index 10, so the input list has 11
// rows.
constexpr int kBatteryRow = 10;
constexpr int kAoRows = 4;
// Column 3 is the description column for the input and output lists; the discrete-input list keeps
// its description in column 1.
constexpr int kDescriptionColumn = 3;  // of the channel and output lists

// Rows 0 to 3 are T1 to T4 and rows 4 to 9 are AI1 to AI6. For example, row 5 gives " 6 ( AI2 )",
// where %2d pads the number to two characters.
QString ChannelRowText(int row) {
    return row < 4 ? QString::asprintf("%2d ( T%d )", row + 1, row + 1)
                   : QString::asprintf("%2d ( AI%d )", row + 1, row - 3);
}

QTableWidgetItem* NewItem(const QString& text, bool right) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(right ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
    return item;
}

QString BatteryText(float volts) { return FixedText(static_cast<double>(volts), 2) + QStringLiteral(" V"); }

// The code column holds the largest code whole (a 24-bit ADC code, 16777215,
// in a sensor fault; a 12-bit DAC code); the description column after it
// gives up the room.
void WidenCodeColumn(QTableWidget* list, const QString& largestCode) {
    // Column 2 is the ADC or DAC code column in both lists that call this.
    const int code = 2;
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 2;
    // The column needs the wider of the largest code and its header caption, plus the cell margin
    // on both sides.
    const int need = std::max(QFontMetrics(list->font()).horizontalAdvance(largestCode),
                              list->horizontalHeader()->fontMetrics().horizontalAdvance(
                                  list->horizontalHeaderItem(code)->text())) +
                     margin;
    const int grow = need - list->columnWidth(code);
    // The column only ever grows.
    if (grow <= 0) return;
    list->setColumnWidth(code, need);
    // For example, a code column 50 px wide that needs 62 grows by 12, and a 100 px description
    // column shrinks to 88. The description never goes below 20 px.
    list->setColumnWidth(kDescriptionColumn, std::max(list->columnWidth(kDescriptionColumn) - grow, 20));
}

// A description cell shows what fits; its tool tip holds the whole text.
void SetDescription(QTableWidgetItem* item, const QString& text) {
    // Unchanged text skips both the text update and the tool-tip rebuild.
    if (item->text() == text) return;
    item->setText(text);
    item->setToolTip(PlainToolTip(text));
}

}  // namespace

StatusLists::StatusLists(const StatusBlock& status, QWidget* parent) : QWidget(parent) {
    setGeometry(QRect(QPoint(0, 0), DluSize(kWidthDlu, kHeightDlu)));
    diPictures_ = LoadImageList(QString::fromLatin1(kDiStatesBitmap), Qt::white);
    channelPictures_ = LoadImageList(QString::fromLatin1(kChannelStatesBitmap), QColor(0, 255, 0));
    BuildTemplate(this, kStatusListsTemplate);
    // The columns, delegates and row heights are set before fillRows creates the items.
    for (int id : {IDC_LIST_DI, IDC_LIST_AIN, IDC_LIST_AOUT}) setUpList(list(id), id);
    fillRows(status);
}

QTableWidget* StatusLists::list(int controlId) const { return ControlById<QTableWidget>(this, controlId); }

void StatusLists::setUpList(QTableWidget* list, int controlId) {
    const QFontMetrics metrics(DialogFont());
    // Each row is tall enough for a picture plus one pixel, and for a line of the dialog font plus
    // three.
    const int rowHeight = std::max(kPictureSize + 1, metrics.height() + 3);
    list->verticalHeader()->setMinimumSectionSize(rowHeight);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->setIconSize(QSize(kPictureSize, kPictureSize));
    if (controlId != IDC_LIST_AOUT)  // the lists with pictures
        list->setItemDelegateForColumn(0, new PictureColumnDelegate(list));
    switch (controlId) {
    case IDC_LIST_DI:
        SetListColumns(list, kDiColumns);
        break;
    case IDC_LIST_AIN:
        SetListColumns(list, kAinColumns);
        // These are the widest codes each list can show: 24-bit for ADC, 12-bit for DAC.
        WidenCodeColumn(list, QStringLiteral("16777215"));
        break;
    default:
        SetListColumns(list, kAoutColumns);
        WidenCodeColumn(list, QStringLiteral("4095"));
        break;
    }
    // A screen reader hears the row the user is on, and again when its
    // values change (announceCurrentRow).
    connect(list, &QTableWidget::currentCellChanged, this, [this, list] { announceCurrentRow(list); });
}

void StatusLists::fillRows(const StatusBlock& status) {
    QTableWidget* di = list(IDC_LIST_DI);
    // The row counts are fixed here; every item showStatus later changes is created in this
    // method.
    di->setRowCount(kDiRows);
    for (int n = 0; n < kDiRows; ++n) {
        di->setItem(n, 0, NewItem(QString::asprintf("DI%d", n + 1), false));
        di->setItem(n, 1, NewItem(QStringLiteral("---"), false));
        setPicture(di, n, diPictures_, PictureOpen);
    }

    // Temperature and analog inputs, then the battery.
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
    ain->setItem(kBatteryRow, 1, NewItem(BatteryText(status.batteryVolts), true));
    // The battery row gets empty code and description cells, so every cell of the list exists.
    ain->setItem(kBatteryRow, 2, NewItem(QString(), true));
    ain->setItem(kBatteryRow, 3, NewItem(QString(), false));
    setPicture(ain, kBatteryRow, channelPictures_, PictureBlank);

    // Analog outputs: no pictures.
    QTableWidget* aout = list(IDC_LIST_AOUT);
    aout->setRowCount(kAoRows);
    for (int n = 0; n < kAoRows; ++n) {
        // Output rows read like "1 (AO1)".
        aout->setItem(n, 0, NewItem(QString::asprintf("%d (AO%d)", n + 1, n + 1), false));
        aout->setItem(n, 1, NewItem(FixedText(static_cast<double>(status.aoVolts[n]), 2), true));
        aout->setItem(n, 2, NewItem(QString::asprintf("%u", static_cast<unsigned>(status.dacCodes[n])), true));
        aout->setItem(n, 3, NewItem(QStringLiteral("---"), false));
    }
    announceEveryList();
}

void StatusLists::showStatus(const StatusBlock& status) {
    QTableWidget* di = list(IDC_LIST_DI);
    for (int n = 0; n < kDiRows; ++n)
        setPicture(di, n, diPictures_, (status.diStates >> n) & 1 ? PictureClosed : PictureOpen);

    QTableWidget* ain = list(IDC_LIST_AIN);
    for (int n = 0; n < kChannelRows; ++n) {
        // The label is set before setPicture, because setPicture builds the spoken text from it.
        ain->item(n, 0)->setText(ChannelRowText(n));
        // Bit n of faultBits marks channel n as faulty.
        setPicture(ain, n, channelPictures_, (status.faultBits >> n) & 1 ? PictureError : PictureBlank);
        ain->item(n, 1)->setText(FixedText(static_cast<double>(status.values[n]), 2));
        ain->item(n, 2)->setText(QString::asprintf("%u", status.adcCodes[n]));
    }
    // A value that is not a number compares false and keeps the blank picture.
    const double battery = static_cast<double>(status.batteryVolts);
    // A battery below 2.6 V shows the error picture.
    setPicture(ain, kBatteryRow, channelPictures_, battery < 2.6 ? PictureError : PictureBlank);
    ain->item(kBatteryRow, 1)->setText(BatteryText(status.batteryVolts));

    QTableWidget* aout = list(IDC_LIST_AOUT);
    for (int n = 0; n < kAoRows; ++n) {
        // Only the voltage and DAC columns of the output list change after fillRows.
        aout->item(n, 1)->setText(FixedText(static_cast<double>(status.aoVolts[n]), 2));
        aout->item(n, 2)->setText(QString::asprintf("%u", static_cast<unsigned>(status.dacCodes[n])));
    }
    announceEveryList();
}

void StatusLists::showDescriptions(const DeviceModel& model) {
    QTableWidget* di = list(IDC_LIST_DI);
    for (uint16_t n = 0; n < kDiRows; ++n) SetDescription(di->item(n, 1), GetDiDescription(model, n));
    QTableWidget* ain = list(IDC_LIST_AIN);
    // Rows 0 to 3 take temperature descriptions 0 to 3, and rows 4 to 9 take analog-input
    // descriptions 0 to 5. The battery row has no description.
    for (uint16_t n = 0; n < 4; ++n) SetDescription(ain->item(n, kDescriptionColumn), GetTDescription(model, n));
    for (uint16_t n = 0; n < 6; ++n)
        SetDescription(ain->item(n + 4, kDescriptionColumn), GetAiDescription(model, n));
    QTableWidget* aout = list(IDC_LIST_AOUT);
    for (uint16_t n = 0; n < kAoRows; ++n)
        SetDescription(aout->item(n, kDescriptionColumn), GetAoDescription(model, n));
    announceEveryList();
}

void StatusLists::setPicture(QTableWidget* list, int row, const QList<QIcon>& pictures, int picture) {
    QTableWidgetItem* item = list->item(row, 0);
    // A missing item is skipped.
    if (!item) return;
    // The same picture again is not drawn again.
    const QVariant shown = item->data(kPictureRole);
    if (shown.isValid() && shown.toInt() == picture) return;
    item->setData(kPictureRole, picture);
    // A picture index past the end of the list shows no icon.
    item->setIcon(picture < pictures.size() ? pictures.at(picture) : QIcon());
    // What the picture shows, in words, for a screen reader.
    QString spoken = item->text().trimmed();
    // The discrete-input list, found by its object name, always says closed or open. The other
    // lists add words only for the error picture.
    if (list->objectName() == ControlName(IDC_LIST_DI))
        spoken += picture == PictureClosed ? QStringLiteral(", замкнут") : QStringLiteral(", разомкнут");
    else if (picture == PictureError)
        spoken += QStringLiteral(", ошибка");
    item->setData(Qt::AccessibleTextRole, spoken);
}

QString StatusRowSummary(const QTableWidget* list, int row) {
    // A row outside the list gives an empty summary.
    if (row < 0 || row >= list->rowCount()) return QString();
    QStringList parts;
    for (int column = 0; column < list->columnCount(); ++column) {
        const QTableWidgetItem* item = list->item(row, column);
        if (item == nullptr) continue;
        const QVariant spoken = item->data(Qt::AccessibleTextRole);
        // The spoken text is preferred because it includes what the picture means.
        const QString text = (spoken.isValid() ? spoken.toString() : item->text()).trimmed();
        if (text.isEmpty()) continue;
        const QTableWidgetItem* header = list->horizontalHeaderItem(column);
        // Column 0 stands alone, and the other columns get their header caption. For example, DI
        // row 0 after fillRows reads "DI1, разомкнут, Описание: ---".
        parts << (column == 0 || header == nullptr ? text : header->text() + QStringLiteral(": ") + text);
    }
    return parts.join(QStringLiteral(", "));
}

void StatusLists::announceCurrentRow(QTableWidget* list) {
    // The list's description is the row the user is on (the first before
    // any is chosen); Qt tells screen readers when a description changes.
    const QString summary = StatusRowSummary(list, std::max(list->currentRow(), 0));
    // The description is set only when it differs, since each change is passed on to screen
    // readers.
    if (summary != list->accessibleDescription()) list->setAccessibleDescription(summary);
}

void StatusLists::announceEveryList() {
    for (int id : {IDC_LIST_DI, IDC_LIST_AIN, IDC_LIST_AOUT}) announceCurrentRow(list(id));
}

}  // namespace rkv::ui
