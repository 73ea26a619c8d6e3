// Opening a list row's editor from the keyboard and from the context menu,
// with the rule of the double click: only the selected current row opens.
#pragma once

#include <functional>

class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;
class QTableWidget;

namespace rkv::ui {

// The item of a list's context menu that opens the row's editor.
inline constexpr const char* kEditRowAction = "Изменить...";

// The row the keyboard edits: the current row while it is selected, else -1.
int SelectedRowToEdit(const QTableWidget* list);

// Return, keypad Enter and F2: open the selected row with `open` and return
// true. Return and Enter are used up even without a selected row, so they
// never reach the window around the list.
bool EditKeyOpens(QTableWidget* list, QKeyEvent* event, const std::function<void(int row)>& open);

// A list that takes the focus from Tab, Shift+Tab or a click with no row
// selected selects its current row (the first when there is none), so that
// Return and F2 work at once and a screen reader hears a row.
void SelectCurrentRowOnFocus(QTableWidget* list, QFocusEvent* event);

// The context menu (right button or the menu key) with "Изменить...": for the
// selected row (the mouse selects the row it presses first); without one the
// item is shown disabled. Opened from the keyboard the item is highlighted,
// so Return takes it.
void OfferEditMenu(QTableWidget* list, QContextMenuEvent* event, const std::function<void(int row)>& open);

}  // namespace rkv::ui
