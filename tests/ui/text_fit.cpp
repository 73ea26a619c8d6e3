/*
 * Checks a window's controls for text that does not fit the room the style leaves it, and checks
 * hand-placed controls for overlaps and for straying out of their group boxes. TextFitProblems
 * walks the window and every descendant, skips the inner parts of composite controls and scroll
 * bars, and hands each widget to the one check its type matches. Each check rebuilds the style
 * option the control paints with, asks the style for the text rectangle and compares it with the
 * size the font metrics give the text. Report is the only place a finding is recorded. Widgets
 * without a layout that are not Qt controls themselves are also checked as areas: their direct
 * children are tested for group membership and for pairwise overlap.
 */
#include "tests/ui/text_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeView>
#include <algorithm>

namespace rkv::test {

namespace {

// QLineEdit keeps this many pixels between its contents rectangle and its text.
constexpr int kLineEditMarginX = 2;

// Names a widget by its object name, or by its class name when none is set, followed by the quoted
// text.
QString Describe(const QWidget* w, const QString& text) {
    const QString who = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    return QStringLiteral("%1 \"%2\"").arg(who, text);
}

// What a control shows, to name it in a problem.
QString ShownText(const QWidget* w) {
    // The first matching type wins; widgets with no shown text of their own give their accessible
    // name, which may be empty.
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) return group->title();
    return w->accessibleName();
}

// Formats a rectangle as "(x, y, w x h)" for the overlap and group messages.
QString Place(const QRect& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Size(int width, int height) { return QStringLiteral("%1 x %2").arg(width).arg(height); }

void Report(QStringList& problems, const QWidget* w, const QString& text, QSize need, QSize room) {
    // Nothing is added when the need fits in both directions, and equal sizes pass; otherwise one
    // line such as `name "text": needs 120 x 16, has 118 x 20` is appended.
    if (need.width() <= room.width() && need.height() <= room.height()) return;
    problems << Describe(w, text) + QStringLiteral(": needs ") + Size(need.width(), need.height()) +
                    QStringLiteral(", has ") + Size(room.width(), room.height());
}

// The size of a text drawn in one go, its lines one under the other.
QSize TextSize(const QFontMetrics& metrics, const QString& text) {
    // An empty text still splits into one empty line, so it measures 0 wide and one line high;
    // "A\nBC" measures as wide as "BC" and two line heights tall.
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    return QSize(width, static_cast<int>(lines.size()) * metrics.height());
}

// A part of a control the check judges with the control itself.
bool InsideComposite(const QWidget* w, const QWidget* window) {
    // Only ancestors below the window count, so the window itself never makes its children
    // composite parts; a spin box's inner line edit is skipped this way and is checked through
    // CheckSpinBox instead.
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QMenuBar*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p))
            return true;
    }
    return false;
}

void CheckLabel(QStringList& problems, const QLabel* label) {
    // Empty labels and labels showing a picture have no text to measure.
    if (label->text().isEmpty() || !label->pixmap().isNull()) return;
    const QFontMetrics metrics = label->fontMetrics();
    // The margin comes off every side of the contents rectangle; a positive indent then comes off
    // the width once, and a negative indent on a framed label takes half the width of an 'x',
    // matching the indent QLabel applies in that case.
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (label->indent() > 0) room.setWidth(room.width() - label->indent());
    else if (label->indent() < 0 && label->frameWidth() > 0) room.setWidth(room.width() - metrics.horizontalAdvance(QLatin1Char('x')) / 2);
    if (label->wordWrap()) {
        // With word wrap the text is laid out within the room's width, so only a single word wider
        // than the line pushes the width over; a text needing more lines than fit shows up in the
        // height.
        const QRect used = metrics.boundingRect(room, static_cast<int>(label->alignment()) | Qt::TextWordWrap,
                                                label->text());
        // A word longer than the line sticks out sideways.
        Report(problems, label, label->text(), used.size(), QSize(room.width(), room.height()));
        return;
    }
    // Without word wrap each line is measured whole against the room.
    Report(problems, label, label->text(), TextSize(metrics, label->text()), room.size());
}

// Counts spaces only, not tabs; a line made only of spaces counts its whole length here and in
// TrailingSpaces alike.
qsizetype LeadingSpaces(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && text[n] == QLatin1Char(' ')) ++n;
    return n;
}

qsizetype TrailingSpaces(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == QLatin1Char(' ')) ++n;
    return n;
}

void CheckPushButton(QStringList& problems, const QPushButton* button) {
    if (button->text().isEmpty()) return;
    // Rebuilds the option as the button paints it, default-button features included, so the style
    // computes the same contents rectangle it uses when drawing.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    QSize need = TextSize(metrics, button->text());
    // The class is matched by name through the meta-object, without a cast; the height needed is
    // the taller of the text lines and the picture.
    if (button->inherits("rkv::ui::PictureButton")) {
        // The picture, 4 pixels, then the text, centred as a pair; the text's
        // trailing spaces draw nothing and are not centred.
        int lines = 0;
        int width = 0;
        for (const QString& line : button->text().split(QLatin1Char('\n'))) {
            // Trailing spaces are trimmed from each line before measuring; leading spaces still
            // count.
            width = std::max(width, metrics.horizontalAdvance(line.left(line.size() - TrailingSpaces(line))));
            ++lines;
        }
        need = QSize(button->iconSize().width() + 4 + width,
                     std::max(lines * metrics.height(), button->iconSize().height()));
    } else {
        // A centred text: the blank spaces at both ends may run over the edges.
        int width = 0;
        for (const QString& line : button->text().split(QLatin1Char('\n'))) {
            // Only as many spaces as both ends share are dropped, once from each end: "  OK   "
            // has 2 leading and 3 trailing spaces, so its need is the whole line's advance less
            // twice that of two spaces. A line of spaces alone comes out at zero or below and
            // leaves the width at its previous maximum.
            const qsizetype blank = std::min(LeadingSpaces(line), TrailingSpaces(line));
            width = std::max(width, metrics.horizontalAdvance(line) -
                                        2 * metrics.horizontalAdvance(QString(blank, QLatin1Char(' '))));
        }
        // Only the width is replaced; the height stays the one TextSize gave for the line count.
        need.setWidth(width);
    }
    Report(problems, button, button->text(), need, room.size());
}

// Used for check boxes and radio buttons; the contents sub-element excludes the indicator, so the
// text is measured only against the room beside it.
void CheckIndicatorButton(QStringList& problems, const QAbstractButton* button, QStyle::SubElement contents) {
    if (button->text().isEmpty()) return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(contents, &option, button);
    Report(problems, button, button->text(), TextSize(button->fontMetrics(), button->text()), room.size());
}

void CheckGroupTitle(QStringList& problems, const QGroupBox* group) {
    if (group->title().isEmpty()) return;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The label rectangle is in the group's own coordinates.
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const QSize text = TextSize(group->fontMetrics(), group->title());
    // The title's own box, and that box inside the group's frame.
    Report(problems, group, group->title(), text, label.size());
    // Second check: from the title's left edge to one pixel short of the group's right side.
    // Heights are passed as 0, so only the widths are compared.
    const int room = group->width() - 1 - label.left();
    Report(problems, group, group->title(), QSize(label.width(), 0), QSize(room, 0));
}

// The text is passed in, so a spin box can be measured with a wider text than the one it currently
// shows.
void CheckLineEdit(QStringList& problems, const QLineEdit* edit, const QString& text) {
    if (text.isEmpty()) return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    // The style's frame width is used only when the edit draws a frame.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // The edit's text margins and then the fixed two pixels per side come off the style's contents
    // rectangle: a 100-pixel contents width with no text margins leaves 96.
    room = room.marginsRemoved(edit->textMargins());
    room.adjust(kLineEditMarginX, 0, -kLineEditMarginX, 0);
    Report(problems, edit, text, TextSize(edit->fontMetrics(), text), room.size());
}

// Every item is measured, not only the current one, since any item can become current; the field
// is the edit field less one pixel on each side.
void CheckComboBox(QStringList& problems, const QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    // The style draws the current item one pixel in from each side of the field.
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .adjusted(1, 0, -1, 0);
    // Each item that is too wide adds its own line, so one combo box can report several problems.
    for (int n = 0; n < combo->count(); ++n)
        Report(problems, combo, combo->itemText(n), TextSize(combo->fontMetrics(), combo->itemText(n)),
               field.size());
}

void CheckSpinBox(QStringList& problems, const QAbstractSpinBox* spin) {
    const QLineEdit* field = spin->findChild<QLineEdit*>();
    // A spin box without an inner line edit is not checked.
    if (field == nullptr) return;
    QString widest = spin->text();
    // A date or time at its widest, whatever it shows now.
    if (const auto* dateTime = qobject_cast<const QDateTimeEdit*>(spin)) {
        // A date-time edit is also measured with one fixed date and time in its display format,
        // used only when that renders wider than its current text; other spin boxes are measured
        // with their current text alone.
        const QString full = QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)).toString(dateTime->displayFormat());
        if (spin->fontMetrics().horizontalAdvance(full) > spin->fontMetrics().horizontalAdvance(widest)) widest = full;
    }
    CheckLineEdit(problems, field, widest);
}

// Each shown row of a tree, all its levels, and its column titles: every
// text within the room the style leaves it in its cell (after the row's
// indent and its tick box, less the margins the style draws the text
// within), so none is cut with an ellipsis; a row spanning the columns is
// not measured.
void CheckTreeRows(QStringList& problems, const QTreeView* tree, const QModelIndex& parent) {
    const QAbstractItemModel* model = tree->model();
    QStyle* style = tree->style();
    // The margin counts on each side: with a focus-frame margin of 2 it is 3, so a 100-pixel text
    // needs 106.
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        // Hidden rows are skipped together with all their children.
        if (tree->isRowHidden(row, parent)) continue;
        const QModelIndex first = model->index(row, 0, parent);
        // A row spanning all columns is not measured, but its expanded children still are, because
        // the recursion below lies outside this test.
        if (!tree->isFirstColumnSpanned(row, parent)) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                if (tree->isColumnHidden(column)) continue;
                const QModelIndex index = model->index(row, column, parent);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty()) continue;
                QStyleOptionViewItem option;
                option.initFrom(tree);
                option.widget = tree;
                const QVariant font = index.data(Qt::FontRole);
                // The item's own font role wins over the tree's font, so a bold row is measured in
                // bold.
                option.font = font.isValid() ? font.value<QFont>() : tree->font();
                option.fontMetrics = QFontMetrics(option.font);
                option.text = text;
                option.features |= QStyleOptionViewItem::HasDisplay;
                if (index.data(Qt::CheckStateRole).isValid()) option.features |= QStyleOptionViewItem::HasCheckIndicator;
                // For the first column visualRect leaves out the indentation of the row's level,
                // so deeper rows have less room.
                option.rect = tree->visualRect(index);
                const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
                const int need = option.fontMetrics.horizontalAdvance(text) + 2 * textMargin;
                // The room's height is raised to at least the font height, so for tree cells only
                // the width can produce a finding.
                Report(problems, tree, text, QSize(need, option.fontMetrics.height()),
                       QSize(room.width(), std::max(room.height(), option.fontMetrics.height())));
            }
        }
        if (tree->isExpanded(first)) CheckTreeRows(problems, tree, first);
    }
}

void CheckTree(QStringList& problems, const QTreeView* tree) {
    // A hidden tree, or one without a model, is skipped entirely.
    if (tree->isHidden() || tree->model() == nullptr) return;
    const QHeaderView* header = tree->header();
    // Header titles need the style's header margin on both sides; a hidden header skips the
    // titles, and the rows are checked either way.
    const int headerMargin = tree->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    if (!header->isHidden()) {
        for (int column = 0; column < header->count(); ++column) {
            if (tree->isColumnHidden(column)) continue;
            const QString title = tree->model()->headerData(column, Qt::Horizontal).toString();
            QSize need = TextSize(header->fontMetrics(), title);
            need.rwidth() += 2 * headerMargin;
            Report(problems, tree, title, need, QSize(header->sectionSize(column), header->height()));
        }
    }
    CheckTreeRows(problems, tree, tree->rootIndex());
}

void CheckList(QStringList& problems, const QAbstractItemView* view) {
    // Trees get their own check; of the other item views only QTableWidget is measured, so other
    // lists and tables add nothing.
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        CheckTree(problems, tree);
        return;
    }
    const auto* table = qobject_cast<const QTableWidget*>(view);
    if (table == nullptr) return;
    const QHeaderView* header = table->horizontalHeader();
    const int headerMargin = table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The sum of the visible column widths, used at the end to test that the whole table fits
    // without scrolling.
    int widths = 0;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column)) continue;
        widths += table->columnWidth(column);
        if (const QTableWidgetItem* title = table->horizontalHeaderItem(column)) {
            QSize need = TextSize(header->fontMetrics(), title->text());
            need.rwidth() += 2 * headerMargin;
            Report(problems, table, title->text(), need, QSize(table->columnWidth(column), header->height()));
        }
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, column);
            if (item == nullptr || item->text().isEmpty()) continue;
            const QModelIndex index = table->model()->index(row, column);
            QStyleOptionViewItem option;
            option.initFrom(table);
            option.font = table->font();
            option.fontMetrics = table->fontMetrics();
            option.decorationSize = table->iconSize().isValid() ? table->iconSize() : QSize(16, 16);
            option.rect = table->visualRect(index);
            option.widget = table;
            // The delegate's size hint gives the width the cell wants as it draws it; only that
            // width is used, with the font height compared against the row height.
            const QSize hint = table->itemDelegateForIndex(index)->sizeHint(option, index);
            // A cell may cut a text that its tool tip shows whole (a long
            // description in a column of fixed width).
            if (hint.width() > table->columnWidth(column) && item->toolTip() == item->text()) continue;
            Report(problems, table, item->text(), QSize(hint.width(), table->fontMetrics().height()),
                   QSize(table->columnWidth(column), table->rowHeight(row)));
        }
    }
    // Every row and column shows whole, without scrolling.
    int heights = header->isHidden() ? 0 : header->height();
    // Rows add to the header's height when the header shows; the frame counts on both sides in
    // each direction, so columns of 100 and 80 with a 1-pixel frame need 182 wide.
    for (int row = 0; row < table->rowCount(); ++row) heights += table->rowHeight(row);
    const int frame = 2 * table->frameWidth();
    // Reported under a fixed text, so the message names the table as a whole.
    Report(problems, table, QStringLiteral("(all rows and columns)"), QSize(widths + frame, heights + frame),
           table->size());
}

// A control that stands in a group box (its centre inside the group) lies
// wholly inside it, below its title.
void CheckGroupMembers(QStringList& problems, const QWidget* parent) {
    // Group boxes here are siblings laid over the controls they frame, so members are looked for
    // among the same direct children, not among the group's own children.
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* child : children) {
        const auto* group = qobject_cast<const QGroupBox*>(child);
        if (group == nullptr) continue;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        QStyle* style = group->style();
        const QPoint origin = group->pos();
        // Both style rectangles are in the group's coordinates and are moved by its position into
        // the parent's, where the siblings' geometries live.
        const QRect title =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group).translated(origin);
        // Inside the frame's line, and clear of the title.
        const QRect inside =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group)
                .translated(origin)
                .adjusted(1, 1, -1, -1);
        for (const QWidget* member : children) {
            if (member == group || member->isWindow()) continue;
            // A sibling belongs to the group when its centre lies inside the group's geometry.
            if (!group->geometry().contains(member->geometry().center())) continue;
            // A larger group around this one is not one of its members.
            if (member->width() * member->height() >= group->width() * group->height()) continue;
            // A member must lie wholly within the frame, one pixel in from its line, and, when the
            // group has a title, must not touch the title's rectangle.
            if (inside.contains(member->geometry()) && (group->title().isEmpty() || !title.intersects(member->geometry())))
                continue;
            // Names the member, its place, the group's title and the inner rectangle it should
            // stay within.
            problems << Describe(member, ShownText(member)) + QStringLiteral(" ") + Place(member->geometry()) +
                            QStringLiteral(" leaves group \"") + group->title() + QStringLiteral("\" ") +
                            Place(inside);
        }
    }
}

// No two controls side by side overlap; group boxes frame others on purpose.
void CheckOverlaps(QStringList& problems, const QWidget* parent) {
    // Group boxes and separate windows are left out: groups frame other controls by design, and
    // windows are not placed within this area.
    QList<const QWidget*> controls;
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !qobject_cast<const QGroupBox*>(child)) controls << child;
    // Each pair is compared once, so one overlap yields one line naming both controls; the work
    // grows with the square of the number of children.
    for (qsizetype a = 0; a < controls.size(); ++a)
        for (qsizetype b = a + 1; b < controls.size(); ++b)
            if (controls[a]->geometry().intersects(controls[b]->geometry()))
                problems << Describe(controls[a], ShownText(controls[a])) + QStringLiteral(" ") +
                                Place(controls[a]->geometry()) + QStringLiteral(" overlaps ") +
                                Describe(controls[b], ShownText(controls[b])) + QStringLiteral(" ") +
                                Place(controls[b]->geometry());
}

// A window, page or client area whose controls are placed by hand (not by a
// layout, and not the inner workings of one of Qt's own controls).
bool IsControlArea(const QWidget* w, const QWidget* window) {
    // A widget with a layout has its children placed for it and is not checked; parts of composite
    // controls are excluded too, except the window itself.
    if (w->layout() != nullptr || (w != window && InsideComposite(w, window))) return false;
    // A widget inheriting any of these classes is a control, not an area, unless it is also a
    // QDialog; QFrame is listed, so any widget built on it is excluded.
    for (const char* control : {"QAbstractScrollArea", "QTabWidget", "QTabBar", "QMenuBar", "QAbstractButton",
                                "QLabel", "QLineEdit", "QComboBox", "QAbstractSpinBox", "QGroupBox", "QProgressBar",
                                "QScrollBar", "QFrame"})
        if (w->inherits(control) && !w->inherits("QDialog")) return false;
    return true;
}

}  // namespace

// The window is checked along with every descendant at every depth, visible or not.
QStringList TextFitProblems(const QWidget* window) {
    QStringList problems;
    QList<const QWidget*> all{window};
    for (const QWidget* w : window->findChildren<QWidget*>()) all << w;
    for (const QWidget* w : all) {
        // Parts of composite controls are measured through their owner, and scroll bars carry no
        // text.
        if (w != window && InsideComposite(w, window)) continue;
        if (qobject_cast<const QScrollBar*>(w)) continue;
        // The casts are tried in this order and at most one text check runs per widget; button
        // types other than push buttons, check boxes and radio buttons get no text check.
        if (const auto* label = qobject_cast<const QLabel*>(w)) CheckLabel(problems, label);
        else if (const auto* push = qobject_cast<const QPushButton*>(w)) CheckPushButton(problems, push);
        else if (const auto* check = qobject_cast<const QCheckBox*>(w))
            CheckIndicatorButton(problems, check, QStyle::SE_CheckBoxContents);
        else if (const auto* radio = qobject_cast<const QRadioButton*>(w))
            CheckIndicatorButton(problems, radio, QStyle::SE_RadioButtonContents);
        else if (const auto* group = qobject_cast<const QGroupBox*>(w)) CheckGroupTitle(problems, group);
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) CheckLineEdit(problems, edit, edit->displayText());
        else if (const auto* combo = qobject_cast<const QComboBox*>(w)) CheckComboBox(problems, combo);
        else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) CheckSpinBox(problems, spin);
        else if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) CheckList(problems, view);
        // Apart from its own text check, a widget that is a hand-placed area has its direct
        // children checked for group membership and overlap.
        if (IsControlArea(w, window)) {
            CheckGroupMembers(problems, w);
            CheckOverlaps(problems, w);
        }
    }
    // Empty when everything fits; otherwise one readable line per finding, in the order the
    // widgets were visited.
    return problems;
}

}  // namespace rkv::test
