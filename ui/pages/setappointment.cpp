/*
 * Edits one description slot in a small dialog laid out from a four-control template. The edit
 * shows the slot's current text and caps typing at kDescriptionMaxChars characters. OK encodes the
 * edited text back into the dialog's own copy of the slot and accepts, and the caller reads that
 * copy after exec returns Accepted. Cancel leaves the copy as it was given.
 */
#include "ui/pages/setappointment.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"

namespace rkv::ui {

namespace {

// The edit's last field caps how many characters can be typed; OnInitDialog raises the cap only
// for a longer text already held.
const ControlSpec kTemplate160[] = {
    {ControlKind::Label, -1, "Назначение:", 7, 10, 46, 8},
    {ControlKind::Edit, IDC_APPOINTMENT_TEXT, nullptr, 55, 8, 155, 13, Flag::None, kDescriptionMaxChars},
    {ControlKind::Button, IDC_APPOINTMENT_OK, "ОК", 103, 38, 50, 14},
    {ControlKind::Button, IDC_APPOINTMENT_CANCEL, "Отмена", 160, 38, 50, 14},
};

}  // namespace

CSetAppointment::CSetAppointment(DescriptionKind kind, int row, const DescriptionSlot& slot, QWidget* parent)
    : QDialog(parent), kind_(kind), row_(row), slot_(slot) {
    setWindowTitle(QStringLiteral("Назначение"));
    setFixedSize(DluSize(217, 59));
    BuildTemplate(this, kTemplate160);
    auto* ok = ControlById<QPushButton>(this, IDC_APPOINTMENT_OK);
    ok->setDefault(true);
    // OnOK always accepts, since no range check can keep this dialog open.
    connect(ok, &QPushButton::clicked, this, &CSetAppointment::OnOK);
    connect(ControlById<QPushButton>(this, IDC_APPOINTMENT_CANCEL), &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

void CSetAppointment::OnInitDialog() {
    // Replaces the generic title set in the constructor with one naming the kind and the row.
    setWindowTitle(DescriptionEditorCaption(kind_, row_));
    auto* edit = ControlById<QLineEdit>(this, IDC_APPOINTMENT_TEXT);
    const QString text = DescriptionText(slot_);
    // A description the module already holds may be longer than what can be
    // typed here; it is shown whole, not cut, and can only be shortened.
    if (text.size() > edit->maxLength()) edit->setMaxLength(static_cast<int>(text.size()));
    edit->setText(text);
    // With the focus in the edit and its whole text selected, typing replaces the old description
    // at once.
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void CSetAppointment::OnOK() {
    EncodeDescription(ControlById<QLineEdit>(this, IDC_APPOINTMENT_TEXT)->text(), slot_);
    accept();
}

}  // namespace rkv::ui
