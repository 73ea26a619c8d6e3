#include "ui/pages/row_editing.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>

namespace rkv::ui {

int SelectedRowToEdit(const QTableWidget* list) {
    const int row = list->currentRow();
    if (row < 0 || row >= list->rowCount()) return -1;
    return list->selectionModel()->isRowSelected(row, QModelIndex()) ? row : -1;
}

bool EditKeyOpens(QTableWidget* list, QKeyEvent* event, const std::function<void(int row)>& open) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F2) return false;
    event->accept();
    if (const int row = SelectedRowToEdit(list); row >= 0) open(row);
    return true;
}

void SelectCurrentRowOnFocus(QTableWidget* list, QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason &&
        reason != Qt::OtherFocusReason)
        return;  // a click selects its own row; a window coming back keeps its selection
    if (list->rowCount() == 0 || SelectedRowToEdit(list) >= 0) return;
    const int row = list->currentRow() >= 0 ? list->currentRow() : 0;
    const int column = list->currentColumn() >= 0 ? list->currentColumn() : 0;
    list->setCurrentCell(row, column, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void OfferEditMenu(QTableWidget* list, QContextMenuEvent* event, const std::function<void(int row)>& open) {
    event->accept();
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    int row = SelectedRowToEdit(list);
    QPoint at = event->globalPos();
    if (!fromKeyboard) {
        // The press of the right button has made the row under the pointer
        // current and selected; a click beside the rows edits nothing.
        const int under = list->rowAt(list->viewport()->mapFromGlobal(event->globalPos()).y());
        if (under != row) row = -1;
    } else if (row >= 0) {
        // Below the row's first cell, as the keyboard has no pointer.
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        at = list->viewport()->mapToGlobal(cell.bottomLeft());
    }
    QMenu menu(list);
    QAction* edit = menu.addAction(QString::fromUtf8(kEditRowAction));
    edit->setEnabled(row >= 0);
    // Once the menu is up (showing it clears the highlight).
    if (fromKeyboard && row >= 0)
        QMetaObject::invokeMethod(&menu, [&menu, edit] { menu.setActiveAction(edit); }, Qt::QueuedConnection);
    if (menu.exec(at, fromKeyboard ? edit : nullptr) == edit && row >= 0) open(row);
}

}  // namespace rkv::ui
