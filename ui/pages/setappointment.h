// The descriptions editor (dialog template 160): the description of one
// channel, at most 16 characters, edited on a working copy of its slot.
#pragma once

#include <QDialog>

#include "rules/control_rules.h"

namespace rkv::ui {

// Control ids of dialog template 160.
enum SetAppointmentControl : int {
    IDC_APPOINTMENT_TEXT = 1219,
    IDC_APPOINTMENT_OK = 1,
    IDC_APPOINTMENT_CANCEL = 2,
};

class CSetAppointment final : public QDialog {
    Q_OBJECT
public:
    CSetAppointment(DescriptionKind kind, int row, const DescriptionSlot& slot, QWidget* parent = nullptr);

    // The working copy: the slot as given, or as OK encoded the edit's text.
    const DescriptionSlot& slot() const { return slot_; }

private:
    void OnInitDialog();
    void OnOK();

    DescriptionKind kind_;
    int row_;
    DescriptionSlot slot_;
};

}  // namespace rkv::ui
