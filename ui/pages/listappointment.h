// A description list of the control page: a report list of channel names and
// their descriptions, with one 20-byte module text slot per row. A double
// click on the selected row, Return, keypad Enter or F2 on it, or
// "Изменить..." of its context menu opens the descriptions editor for it.
#pragma once

#include "rules/control_rules.h"
#include "ui/pages/row_editing.h"

namespace rkv::ui {

class CListAppointment final : public EditableList {
    Q_OBJECT
public:
    explicit CListAppointment(QWidget* parent = nullptr);

    // Columns, one row per channel with its name, "---" in every slot and row.
    void SetUp(DescriptionKind kind);

    DescriptionKind kind() const { return kind_; }
    DescriptionSlots& descriptionSlots() { return slots_; }
    const DescriptionSlots& descriptionSlots() const { return slots_; }
    // Column 1 of every row shows its slot's text.
    void ShowSlotTexts();
    void ShowSlotText(int row);

protected:
    // The descriptions editor; OK stores the slot and shows its text.
    void runEditor(int row) override;

private:
    DescriptionKind kind_ = DescriptionKind::DiscreteInputs;
    DescriptionSlots slots_{};
};

}  // namespace rkv::ui
