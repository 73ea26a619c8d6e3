// A description list of the control page: a report list of channel names and
// their descriptions, with one 20-byte module text slot per row. A double
// click on the selected row, Return, keypad Enter or F2 on it, or
// "Изменить..." of its context menu opens the descriptions editor for it.
#pragma once

#include <QTableWidget>

#include "rules/control_rules.h"

namespace rkv::ui {

class CListAppointment final : public QTableWidget {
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
    // Opens the descriptions editor of `row` (OK stores and shows the text);
    // the focus comes back to the list.
    void editRow(int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DescriptionKind kind_ = DescriptionKind::DiscreteInputs;
    DescriptionSlots slots_{};
};

}  // namespace rkv::ui
