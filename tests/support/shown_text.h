// What a widget shows of a text it was handed, as the user reads it: the
// text itself where it is taken as plain text, the text its markup renders
// where it is taken as rich text. A label and a message box take markup
// with Qt::RichText, and with Qt::AutoText when Qt::mightBeRichText says
// so; a tool tip always decides by Qt::mightBeRichText.
#pragma once

#include <QString>
#include <QTextDocument>

namespace rkv::test {

inline QString ShownText(const QString& text, Qt::TextFormat format) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

inline QString ShownToolTip(const QString& tip) { return ShownText(tip, Qt::AutoText); }

}  // namespace rkv::test
