/*
 * Makes labels and tool tips show text literally, whatever markup it seems to hold.
 */
#include "ui/main/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace rkv::ui {

QLabel* NewPlainLabel(QWidget* parent) { return NewPlainLabel(QString(), parent); }

QLabel* NewPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // WhiteSpacePre keeps spaces and line ends in the escaped HTML.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

}  // namespace rkv::ui
