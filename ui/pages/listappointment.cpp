/*
 * Builds and edits a two-column list of channel descriptions. SetUp sizes the table for one kind
 * of description, names each channel in column 0 and encodes the default description into each
 * row's slot. runEditor hands one slot to CSetAppointment and writes it back only on OK. Column 1
 * mirrors slots_ only through ShowSlotText, so code that changes slots_ directly must call
 * ShowSlotTexts or ShowSlotText afterwards.
 */
#include "ui/pages/listappointment.h"

#include <QHeaderView>

#include "ui/main/dialog_units.h"
#include "ui/pages/setappointment.h"

namespace rkv::ui {

CListAppointment::CListAppointment(QWidget* parent) : EditableList(parent) {}

void CListAppointment::SetUp(DescriptionKind kind) {
    kind_ = kind;
    setColumnCount(2);
    const QString firstTitle =
        kind == DescriptionKind::AnalogOutputs ? QStringLiteral("Выход") : QStringLiteral("Вход");
    setHorizontalHeaderLabels({firstTitle, QStringLiteral("Описание")});
    for (int column = 0; column < 2; ++column)
        horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(0, ScaledPixels(65));
    setColumnWidth(1, ScaledPixels(220));
    const int rows = DescriptionRows(kind);
    setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        setItem(row, 0, new QTableWidgetItem(DescriptionRowName(kind, row)));
        // The empty item must exist before ShowSlotText, which sets the text of item(row, 1)
        // without checking it.
        setItem(row, 1, new QTableWidgetItem());
        EncodeDescription(QString::fromLatin1(kNoDescription), slots_[row]);
        ShowSlotText(row);
    }
}

void CListAppointment::ShowSlotTexts() {
    for (int row = 0; row < rowCount(); ++row) ShowSlotText(row);
}

void CListAppointment::ShowSlotText(int row) { item(row, 1)->setText(DescriptionText(slots_[row])); }

void CListAppointment::runEditor(int row) {
    CSetAppointment editor(kind_, row, slots_[row], this);
    if (editor.exec() == QDialog::Accepted) {
        // The editor works on its own copy of the slot, so Cancel leaves both slots_[row] and the
        // row's text as they were.
        slots_[row] = editor.slot();
        ShowSlotText(row);
    }
}

}  // namespace rkv::ui
