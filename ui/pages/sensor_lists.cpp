/*
 * Builds the settings page's temperature-input and analog-input lists and their editor dialogs.
 * Each editor is laid out from a control table in dialog units and copies the channel's parameters
 * into working_. It fills its combo box and edits from that copy. On OK it passes the typed texts
 * to a rule function (ApplyTInEdit or ApplyAInEdit), which returns an updated copy and possibly a
 * range failure. A list's runEditor runs the editor modally over the row's element of the
 * referenced array, and only when the editor is accepted does it store params() and redraw that
 * row. setUp zeroes the whole array before drawing, so values must be loaded into it after setUp,
 * not before.
 */
#include "ui/pages/sensor_lists.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "model/numbers.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "rules/sensor_rules.h"
#include "ui/pages/range_check.h"

namespace rkv::ui {

namespace {

// Ids for the buttons and the group box of both templates; BuildEditor looks up OK and Cancel by
// these ids.
enum : int { IDOK = 1, IDCANCEL = 2, IDC_PARAMETERS_GROUP = 1132 };

// Dialog 157, 211 x 134 dialog units.
const ControlSpec kSetTInTemplate[] = {
    {ControlKind::Group, IDC_PARAMETERS_GROUP, "Параметры", 7, 6, 197, 98},
    {ControlKind::Label, -1, "Тип датчика:", 16, 20, 72, 14, Flag::VCenter},
    {ControlKind::ComboBox, IDC_SENSOR_TYPE, nullptr, 92, 20, 104, 14},
    {ControlKind::Label, -1, "MIN допустимое:", 16, 41, 72, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_MIN, nullptr, 92, 41, 60, 13},
    {ControlKind::Label, -1, "MAX допустимое:", 16, 61, 72, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_MAX, nullptr, 92, 61, 60, 13},
    {ControlKind::Label, -1, "Коррекция:", 16, 81, 72, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_CORRECTION, nullptr, 92, 81, 60, 13},
    {ControlKind::Button, IDOK, "ОК", 44, 112, 56, 15},
    {ControlKind::Button, IDCANCEL, "Отмена", 110, 112, 56, 15},
};

// Dialog 158, 278 x 166 dialog units.
const ControlSpec kSetAInTemplate[] = {
    {ControlKind::Group, IDC_PARAMETERS_GROUP, "Параметры", 7, 6, 264, 130},
    {ControlKind::Label, -1, "Тип датчика:", 16, 20, 136, 14, Flag::VCenter},
    {ControlKind::ComboBox, IDC_SENSOR_TYPE, nullptr, 156, 20, 100, 14},
    {ControlKind::Label, -1, "Значение при  0V / 0mA / 4mA:", 16, 41, 136, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_LOW, nullptr, 156, 41, 60, 13},
    {ControlKind::Label, -1, "Значение при 10V / 20mA:", 16, 60, 136, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_HIGH, nullptr, 156, 60, 60, 13},
    {ControlKind::Label, -1, "MIN допустимое:", 16, 79, 136, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_MIN, nullptr, 156, 79, 60, 13},
    {ControlKind::Label, -1, "MAX допустимое:", 16, 98, 136, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_MAX, nullptr, 156, 98, 60, 13},
    {ControlKind::Label, -1, "Коррекция:", 16, 117, 136, 13, Flag::VCenter},
    {ControlKind::Edit, IDC_SENSOR_CORRECTION, nullptr, 156, 117, 60, 13},
    {ControlKind::Button, IDOK, "ОК", 78, 144, 56, 15},
    {ControlKind::Button, IDCANCEL, "Отмена", 144, 144, 56, 15},
};

// Every number an editor shows goes through this one formatter, so all the edits format alike.
QString Number(float value) { return FixedText(static_cast<double>(value), 2); }

// The looked-up control is used without a null check, so id must name an edit that the dialog's
// template created.
QString EditText(const QDialog* dialog, int id) { return ControlById<QLineEdit>(dialog, id)->text(); }
void SetEditText(QDialog* dialog, int id, float value) { ControlById<QLineEdit>(dialog, id)->setText(Number(value)); }

// Builds an editor on its template: fixed size, OK as the default button
// (Enter in any of its edits is OK), Cancel and Esc close it.
template <typename Editor>
void BuildEditor(Editor* dialog, std::span<const ControlSpec> table, int width, int height) {
    // Font and fixed size come from the template's dialog units, which are passed in as width and
    // height.
    dialog->setFont(DialogFont());
    dialog->setFixedSize(DluSize(width, height));
    // The controls must exist before the lookups below, which find the buttons by id.
    BuildTemplate(dialog, table);
    auto* ok = ControlById<QPushButton>(dialog, IDOK);
    // As the default button, OK is clicked by Enter in any of the edits, which runs the editor's
    // own OnOK.
    ok->setDefault(true);
    // OK does not accept directly: OnOK accepts only when the rule check passes. Cancel and Esc
    // reject without any check.
    QObject::connect(ok, &QPushButton::clicked, dialog, &Editor::OnOK);
    QObject::connect(ControlById<QPushButton>(dialog, IDCANCEL), &QPushButton::clicked, dialog, &QDialog::reject);
}

// Returns true when there was a failure, the opposite sense to ShowRangeMessage. The caller then
// returns without accept, so the dialog stays open with the failing control focused.
bool ShowRangeFailure(UserPrompts& prompts, QDialog* dialog, const std::optional<RangeFailure>& failure) {
    if (!failure) return false;
    ShowRangeMessage(prompts, dialog, failure->controlId, failure->message());
    return true;
}

// One column of a sensor list: its header text, the alignment shared by the header and every cell
// below it, and its unscaled width.
struct Column {
    const char* title;
    Qt::Alignment alignment;
    int width;  // pixels
};

// Header items carry each column's alignment, and SetUpRows copies it from them into every cell.
// SetUpColumns must therefore run first, or the header item read in SetUpRows does not exist.
void SetUpColumns(QTableWidget* list, std::initializer_list<Column> columns) {
    list->setColumnCount(static_cast<int>(columns.size()));
    int n = 0;
    for (const Column& column : columns) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(column.title));
        header->setTextAlignment(column.alignment | Qt::AlignVCenter);
        list->setHorizontalHeaderItem(n, header);
        // The width is passed through ScaledPixels before use, so the numbers in the tables are
        // unscaled.
        list->setColumnWidth(n, ScaledPixels(column.width));
        ++n;
    }
}

// Column 0 names each row from format with row + 1. For example, "T%d" with 4 rows gives T1, T2,
// T3 and T4.
void SetUpRows(QTableWidget* list, int rows, const char* format) {
    list->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        auto* name = new QTableWidgetItem(QString::asprintf(format, row + 1));
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        list->setItem(row, 0, name);
        // Every other column gets an empty item now, because SetCells only changes the text of
        // existing items.
        for (int column = 1; column < list->columnCount(); ++column) {
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::Alignment(list->horizontalHeaderItem(column)->textAlignment()));
            list->setItem(row, column, cell);
        }
    }
}

// cells[0] goes into column 1, leaving the name column alone. cells must not hold more entries
// than there are columns after the first.
void SetCells(QTableWidget* list, int row, const QStringList& cells) {
    for (int n = 0; n < cells.size(); ++n) list->item(row, n + 1)->setText(cells.at(n));
}

}  // namespace

// --- CSetTIn ----------------------------------------------------------------

CSetTIn::CSetTIn(int channel, const TInParams& params, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), channel_(channel), working_(params), prompts_(prompts) {
    // The object name comes from the editor's dialog number, 157.
    setObjectName(ControlName(157));
    BuildEditor(this, kSetTInTemplate, 211, 134);
    // Runs after BuildEditor, so the controls it fills already exist when exec shows the dialog.
    OnInitDialog();
}

void CSetTIn::OnInitDialog() {
    // channel_ counts from 0, so channel 0 is titled T1.
    setWindowTitle(QString::asprintf("Аналоговый вход T%d", channel_ + 1));
    auto* types = ControlById<QComboBox>(this, IDC_SENSOR_TYPE);
    types->addItems(SensorTypeTexts());
    // A type outside the table leaves no item selected.
    types->setCurrentIndex(working_.sensorType < types->count() ? working_.sensorType : -1);
    // The edits show working_, the editor's copy; the caller's element changes only if it stores
    // params() after OK.
    SetEditText(this, IDC_SENSOR_MIN, working_.min);
    SetEditText(this, IDC_SENSOR_MAX, working_.max);
    SetEditText(this, IDC_SENSOR_CORRECTION, working_.correction);
}

void CSetTIn::OnOK() {
    TInTyped typed;
    // With no item selected, currentIndex is -1, and that is passed to the rule as it is.
    typed.selectedType = ControlById<QComboBox>(this, IDC_SENSOR_TYPE)->currentIndex();
    typed.min = EditText(this, IDC_SENSOR_MIN);
    typed.max = EditText(this, IDC_SENSOR_MAX);
    typed.correction = EditText(this, IDC_SENSOR_CORRECTION);
    const TInOkResult result = ApplyTInEdit(working_, typed);
    // working_ takes the rule's copy even when the check fails, so the next OK starts from it
    // while the dialog stays open.
    working_ = result.copy;
    if (ShowRangeFailure(prompts_, this, result.failure)) return;
    // Reached only without a failure; the list's runEditor stores params() only for this Accepted
    // result.
    accept();
}

// --- CSetAIn ----------------------------------------------------------------

CSetAIn::CSetAIn(int channel, const AInParams& params, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), channel_(channel), working_(params), prompts_(prompts) {
    setObjectName(ControlName(158));
    BuildEditor(this, kSetAInTemplate, 278, 166);
    OnInitDialog();
}

void CSetAIn::OnInitDialog() {
    // As with CSetTIn, channel 0 is shown as AI1.
    setWindowTitle(QString::asprintf("Аналоговый вход AI%d", channel_ + 1));
    auto* modes = ControlById<QComboBox>(this, IDC_SENSOR_TYPE);
    modes->addItems(AInModeTexts());
    // A mode beyond the list's items leaves no item selected, so OK passes -1 as the selected
    // mode.
    modes->setCurrentIndex(working_.mode < modes->count() ? working_.mode : -1);
    SetEditText(this, IDC_SENSOR_LOW, working_.lowValue);
    SetEditText(this, IDC_SENSOR_HIGH, working_.highValue);
    SetEditText(this, IDC_SENSOR_MIN, working_.min);
    SetEditText(this, IDC_SENSOR_MAX, working_.max);
    SetEditText(this, IDC_SENSOR_CORRECTION, working_.correction);
}

void CSetAIn::OnOK() {
    AInTyped typed;
    typed.selectedMode = ControlById<QComboBox>(this, IDC_SENSOR_TYPE)->currentIndex();
    typed.low = EditText(this, IDC_SENSOR_LOW);
    typed.high = EditText(this, IDC_SENSOR_HIGH);
    typed.min = EditText(this, IDC_SENSOR_MIN);
    typed.max = EditText(this, IDC_SENSOR_MAX);
    typed.correction = EditText(this, IDC_SENSOR_CORRECTION);
    const AInOkResult result = ApplyAInEdit(working_, typed);
    // Kept even on failure, as in CSetTIn::OnOK, and the dialog then stays open for another try.
    working_ = result.copy;
    if (ShowRangeFailure(prompts_, this, result.failure)) return;
    accept();
}

// --- CListTIns --------------------------------------------------------------

CListTIns::CListTIns(TInsBlock& array, UserPrompts& prompts, QWidget* parent)
    : EditableList(parent), array_(array), prompts_(prompts) {}

void CListTIns::setUp() {
    SetUpColumns(this, {{"Tx", Qt::AlignLeft, 50},
                        {"Тип датчика", Qt::AlignLeft, 100},
                        {"MIN", Qt::AlignHCenter, 65},
                        {"MAX", Qt::AlignHCenter, 65},
                        {"Коррекция", Qt::AlignHCenter, 80}});
    // Zeroes the whole referenced block, so any values already in the page's array are lost and
    // every row first shows the zeroed element.
    std::memset(&array_, 0, sizeof array_);
    // runEditor and refreshRow index array_.t by row, so the 4 rows must not outnumber the array's
    // elements.
    SetUpRows(this, 4, "T%d");
    refreshRows();
}

// Redraws every row from array_, for when the array changed without going through the editor.
void CListTIns::refreshRows() {
    for (int row = 0; row < rowCount(); ++row) refreshRow(row);
}

// TInRowCells gives the texts for columns 1 onward; the channel name in column 0 stays.
void CListTIns::refreshRow(int row) { SetCells(this, row, TInRowCells(array_.t[row])); }

void CListTIns::runEditor(int row) {
    // The row number doubles as the channel index of the editor and its title.
    CSetTIn editor(row, array_.t[row], prompts_, this);
    if (editor.exec() == QDialog::Accepted) {
        // Information only: the change stays whatever the answer.
        if (const std::optional<QString> warning =
                SensorTypeChangeWarning(array_.t[row].sensorType, editor.params().sensorType))
            prompts_.message(*warning, PromptIcon::None, PromptButtons::OkCancel);
        // Stored only after the warning, which compares the type still in array_ with the edited
        // one.
        array_.t[row] = editor.params();
        refreshRow(row);
    }
}

// --- CListAIns --------------------------------------------------------------

CListAIns::CListAIns(AInsBlock& array, UserPrompts& prompts, QWidget* parent)
    : EditableList(parent), array_(array), prompts_(prompts) {}

void CListAIns::setUp() {
    SetUpColumns(this, {{"AIx", Qt::AlignLeft, 50},
                        {"Тип датчика", Qt::AlignLeft, 80},
                        {"0V/0mA/4mA", Qt::AlignHCenter, 80},
                        {"10V/20mA", Qt::AlignHCenter, 80},
                        {"MIN", Qt::AlignHCenter, 65},
                        {"MAX", Qt::AlignHCenter, 65},
                        {"Коррекция", Qt::AlignHCenter, 80}});
    // As in CListTIns::setUp, the whole analog-input block is zeroed before it is drawn.
    std::memset(&array_, 0, sizeof array_);
    // Six rows, AI1 to AI6; array_.a is indexed by row, so it must hold at least six elements.
    SetUpRows(this, 6, "AI%d");
    refreshRows();
}

void CListAIns::refreshRows() {
    for (int row = 0; row < rowCount(); ++row) refreshRow(row);
}

void CListAIns::refreshRow(int row) { SetCells(this, row, AInRowCells(array_.a[row])); }

void CListAIns::runEditor(int row) {
    CSetAIn editor(row, array_.a[row], prompts_, this);
    if (editor.exec() == QDialog::Accepted) {
        // The analog editor has no type-change warning; OK stores the element and redraws the row
        // at once.
        array_.a[row] = editor.params();
        refreshRow(row);
    }
}

}  // namespace rkv::ui
