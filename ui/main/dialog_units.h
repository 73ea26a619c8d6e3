// Dialog geometry: the window layouts are given in dialog units of the
// "MS Shell Dlg" 8 font (one horizontal unit 1.5 px, one vertical unit
// 1.625 px). Controls carry their numeric id as objectName.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace rkv::ui {

int DluX(int units);
int DluY(int units);
// A control rectangle: position and size in dialog units.
QRect DluRect(int x, int y, int width, int height);
QSize DluSize(int width, int height);

// The font every window uses: a sans serif whose Cyrillic widths fit the
// texts into the dialog-unit layouts (DejaVu Sans Condensed 11 px).
QFont DialogFont();

// The objectName of control `id`: its number in decimal.
QString ControlName(int id);
void SetControlId(QWidget* control, int id);
// The control with `id` among the children of `root` (any depth), or nullptr.
QWidget* ControlById(const QWidget* root, int id);
template <class T>
T* ControlById(const QWidget* root, int id) {
    return qobject_cast<T*>(ControlById(root, id));
}

}  // namespace rkv::ui
