/*
 * Paints and sizes the first column's cells. The style draws only the background and the
 * selection, then the icon goes at a fixed indent and the text, elided to fit, right after it.
 * sizeHint and paint use the same spacing constants through neededWidth, so a width checked
 * against the hint matches what paint lays out.
 */
#include "ui/main/list_item_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "ui/main/image_list.h"

namespace rkv::ui {

// Sum of the spacings, the picture and the text's advance. For a text 40 pixels wide this is
// kPictureSize + 47 (2 + 3 + 40 + 2).
int PictureColumnDelegate::neededWidth(const QFontMetrics& metrics, const QString& text) {
    return kIconIndent + kPictureSize + kTextGap + metrics.horizontalAdvance(text) + kTextMargin;
}

QSize PictureColumnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    // The base hint gives only the height, and never less than kPictureSize so the picture is not
    // clipped. The width always comes from neededWidth.
    return QSize(neededWidth(opt.fontMetrics, opt.text), std::max(hint.height(), kPictureSize));
}

void PictureColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // Background and selection as the style draws them, without icon or text.
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    // Icon and text are taken out before the style draws, or CE_ItemViewItem would draw them at
    // its own positions and paint would draw them a second time.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect cell = option.rect;
    // Vertically centred: with a cell 20 pixels high and kPictureSize 16, the picture's top is the
    // cell's top + 2.
    const QRect iconRect(cell.left() + kIconIndent, cell.top() + (cell.height() - kPictureSize) / 2, kPictureSize,
                         kPictureSize);
    if (!icon.isNull()) icon.paint(painter, iconRect);

    QRect textRect = cell;
    // QRect::right() is left + width - 1, so the + 1 gives the first pixel after the picture.
    textRect.setLeft(iconRect.right() + 1 + kTextGap);
    textRect.setRight(cell.right() - kTextMargin);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    // The painter draws the text, not the style, so the colour for a selected row must be chosen
    // here.
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

}  // namespace rkv::ui
