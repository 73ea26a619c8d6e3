#include "ui/pages/row_editing.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace rkv::ui {

int SelectedRowToEdit(const QTableWidget* list) {
    const int row = list->currentRow();
    if (row < 0 || row >= list->rowCount()) return -1;
    return list->selectionModel()->isRowSelected(row, QModelIndex()) ? row : -1;
}

EditableList::EditableList(QWidget* parent) : QTableWidget(parent) {}

void EditableList::editRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    runEditor(row);
    setFocus(Qt::OtherFocusReason);
}

void EditableList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex under = indexAt(event->position().toPoint());
    const int row = under.isValid() ? under.row() : -1;
    if (row < 0 || row != SelectedRowToEdit(this)) {
        QTableWidget::mouseDoubleClickEvent(event);
        return;
    }
    editRow(row);
}

void EditableList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F2)) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (const int row = SelectedRowToEdit(this); row >= 0) editRow(row);
}

void EditableList::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason &&
        reason != Qt::OtherFocusReason)
        return;  // a click selects its own row; a window coming back keeps its selection
    if (rowCount() == 0 || SelectedRowToEdit(this) >= 0) return;
    const int row = currentRow() >= 0 ? currentRow() : 0;
    const int column = currentColumn() >= 0 ? currentColumn() : 0;
    setCurrentCell(row, column, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void EditableList::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    int row = SelectedRowToEdit(this);
    QPoint at = event->globalPos();
    if (!fromKeyboard) {
        // The press of the right button has made the row under the pointer
        // current and selected; a click beside the rows edits nothing.
        const int under = rowAt(viewport()->mapFromGlobal(event->globalPos()).y());
        if (under != row) row = -1;
    } else if (row >= 0) {
        // Below the row's first cell, as the keyboard has no pointer.
        const QRect cell = visualRect(model()->index(row, 0));
        at = viewport()->mapToGlobal(cell.bottomLeft());
    }
    QMenu menu(this);
    QAction* edit = menu.addAction(QString::fromUtf8(kEditRowAction));
    edit->setEnabled(row >= 0);
    // Once the menu is up (showing it clears the highlight).
    if (fromKeyboard && row >= 0)
        QMetaObject::invokeMethod(&menu, [&menu, edit] { menu.setActiveAction(edit); }, Qt::QueuedConnection);
    if (menu.exec(at, fromKeyboard ? edit : nullptr) == edit && row >= 0) editRow(row);
}

}  // namespace rkv::ui
