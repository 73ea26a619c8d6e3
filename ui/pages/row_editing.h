// A report list whose rows open an editor: a double click on the selected
// row, Return, keypad Enter or F2 on it, or "Изменить..." of its context menu
// opens the editor of that row, and the focus comes back to the list. The
// sensor lists and the description lists are such lists; each says only how
// its editor runs and what OK stores.
#pragma once

#include <QTableWidget>

namespace rkv::ui {

// The item of a list's context menu that opens the row's editor.
inline constexpr const char* kEditRowAction = "Изменить...";

// The row the keyboard edits: the current row while it is selected, else -1.
int SelectedRowToEdit(const QTableWidget* list);

class EditableList : public QTableWidget {
    Q_OBJECT
public:
    explicit EditableList(QWidget* parent = nullptr);

    // Opens the editor of `row` (nothing for a row the list does not have);
    // the focus comes back to the list.
    void editRow(int row);

protected:
    // Runs the editor of `row` modally and stores what OK gives.
    virtual void runEditor(int row) = 0;

    // Only on the selected current row under the pointer; elsewhere the
    // list's own handling.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Return, keypad Enter and F2 open the selected row. Return and Enter
    // are used up even without a selected row, so they never reach the
    // window around the list.
    void keyPressEvent(QKeyEvent* event) override;
    // Taking the focus from Tab, Shift+Tab or a click with no row selected
    // selects the current row (the first when there is none), so that Return
    // and F2 work at once and a screen reader hears a row.
    void focusInEvent(QFocusEvent* event) override;
    // The context menu (right button or the menu key) with "Изменить...":
    // for the selected row (the mouse selects the row it presses first);
    // without one the item is shown disabled. Opened from the keyboard the
    // item is highlighted, so Return takes it.
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace rkv::ui
