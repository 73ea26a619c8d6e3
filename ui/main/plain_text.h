// Text from a module, a file or the network in the widgets that would read
// it as markup. Item views and line edits draw text as it is; a QLabel and a
// message box take markup when Qt::mightBeRichText says so unless they are
// set to Qt::PlainText, and a tool tip has no such setting at all.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace rkv::ui {

// A label that shows whatever it is given as plain text.
QLabel* NewPlainLabel(QWidget* parent);
QLabel* NewPlainLabel(const QString& text, QWidget* parent);

// `text` as a tool tip that shows it literally: a text Qt would take for
// markup goes as escaped HTML with its white space and line ends kept; any
// other text as it is.
QString PlainToolTip(const QString& text);

}  // namespace rkv::ui
