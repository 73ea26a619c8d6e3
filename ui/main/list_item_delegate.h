// Draws the first column of a status list the way a report-style list view
// does: the picture close to the left edge and the text right after it, so
// that a row name fits the narrow column with its picture.
#pragma once

#include <QStyledItemDelegate>

namespace rkv::ui {

class PictureColumnDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kIconIndent = 2;  // before the picture
    static constexpr int kTextGap = 3;     // between picture and text
    static constexpr int kTextMargin = 2;  // after the text

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width neededWidth gives, so that a check of the column's width
    // measures what paint draws.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width a row needs to show its picture and whole text.
    static int neededWidth(const QFontMetrics& metrics, const QString& text);
};

}  // namespace rkv::ui
