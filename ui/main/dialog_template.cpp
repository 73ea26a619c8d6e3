/*
 * Turns a table of ControlSpec entries into child widgets and gives each control the name a screen
 * reader speaks. BuildTemplate passes each entry to BuildControl, which uses the window's factory
 * or NewControl, then sets the id, the geometry from dialog units and the flag effects. It also
 * collects radio buttons into exclusive groups. Once every widget exists, NameControls runs
 * NameDeriver over the same table, which matches controls to labels by their rectangles.
 * NameControl then applies each name and makes the source label the control's buddy. PushButton
 * and PictureButton are the button widgets the builder creates.
 */
#include "ui/main/dialog_template.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTableWidget>
#include <QTimeEdit>
#include <algorithm>
#include <vector>

#include "ui/main/dialog_units.h"
#include "ui/main/ip_address_edit.h"
#include "ui/main/section_edits.h"

namespace rkv::ui {

namespace {

// AlignCenter is tested after AlignRight, so with both flags the text is centred. Vertical
// placement is top unless VCenter is set: AlignRight|VCenter gives
// Qt::AlignRight|Qt::AlignVCenter.
Qt::Alignment TextAlignment(uint32_t flags) {
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (flags & Flag::AlignRight) horizontal = Qt::AlignRight;
    if (flags & Flag::AlignCenter) horizontal = Qt::AlignHCenter;
    return horizontal | ((flags & Flag::VCenter) ? Qt::AlignVCenter : Qt::AlignTop);
}

// A null text becomes an empty QString, so the widget shows no caption.
QString Text(const ControlSpec& entry) { return entry.text ? QString::fromUtf8(entry.text) : QString(); }

// Row and header heights come from DialogFont, so they follow the chosen dialog style: font height
// + 3 px per row and + 6 px for the header. The same pointer is returned so the call can wrap a
// `new`.
QTableWidget* StyleList(QTableWidget* list) {
    const QFontMetrics metrics(DialogFont());
    list->verticalHeader()->hide();
    list->verticalHeader()->setMinimumSectionSize(metrics.height() + 3);
    list->verticalHeader()->setDefaultSectionSize(metrics.height() + 3);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(false);
    list->horizontalHeader()->setFixedHeight(metrics.height() + 6);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    // Tab leaves the list; arrow keys move inside it.
    list->setTabKeyNavigation(false);
    return list;
}

}  // namespace

// With auto-default off, the button never becomes the default while it has focus, so Enter pressed
// elsewhere does not reach it.
PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { setAutoDefault(false); }

// Only a fresh Return or keypad Enter clicks, so holding the key clicks once. Every other key,
// Space included, goes to QPushButton as usual.
void PushButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

PictureButton::PictureButton(const QString& text, const QIcon& picture, QWidget* parent) : PushButton(text, parent) {
    setIcon(picture);
}

// Keeps the stock size hint; the custom painting only moves where the pair is drawn within that
// size.
QSize PictureButton::sizeHint() const { return QPushButton::sizeHint(); }

void PictureButton::paintEvent(QPaintEvent*) {
    // The style draws the bevel; the picture and the text are drawn here as
    // one centred pair, so a long text keeps its picture beside it.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are removed from the option so CE_PushButton paints only the frame and
    // background.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QSize pictureSize = iconSize();
    // The 4 px gap between picture and text exists only when there is a picture.
    const int gap = icon().isNull() ? 0 : 4;
    const QFontMetrics metrics(font());
    const QString shown = text();
    // The widest line counts, so a two-line text stays centred as a block.
    int textWidth = 0;
    // Trailing spaces draw nothing; the pair is centred as it is seen.
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        qsizetype end = line.size();
        while (end > 0 && line[end - 1] == QLatin1Char(' ')) --end;
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line.left(end)));
    }
    // Example: a 24 px picture, a 4 px gap and 60 px of text give a total of 88; on a 120 px wide
    // button the pair starts at x = 16.
    const int total = (icon().isNull() ? 0 : pictureSize.width()) + gap + textWidth;
    int x = (width() - total) / 2;
    // While pressed, the picture and the text move one pixel right and one pixel down.
    if (isDown()) x += 1;
    const int shift = isDown() ? 1 : 0;
    if (!icon().isNull()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        // The pixmap is fetched at the widget's device pixel ratio, and in Disabled mode when the
        // button is disabled.
        const QPixmap pixmap = icon().pixmap(pictureSize, devicePixelRatio(), mode);
        painter.drawPixmap(x, (height() - pictureSize.height()) / 2 + shift, pixmap);
        x += pictureSize.width() + gap;
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The rectangle runs from x to the right edge and is left-aligned, so every line starts at the
    // same x. TextShowMnemonic draws the '&' shortcut as an underline.
    painter.drawText(QRect(x, shift, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                     shown);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame is inset 4 px from each edge, inside the bevel.
        focus.rect = rect().adjusted(4, 4, -4, -4);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

namespace {

// Makes the default widget for each ControlKind with its kind-specific setup. Position, id and
// flag effects are applied afterwards by BuildControl.
QWidget* NewControl(QWidget* parent, const ControlSpec& entry) {
    QWidget* widget = nullptr;
    switch (entry.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(Text(entry), parent);
        label->setAlignment(TextAlignment(entry.flags));
        label->setWordWrap((entry.flags & Flag::Multiline) != 0);
        if (entry.flags & Flag::Sunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        widget = label;
        break;
    }
    case ControlKind::Group:
        widget = new QGroupBox(Text(entry), parent);
        break;
    case ControlKind::Button:
        widget = new PushButton(Text(entry), parent);
        break;
    case ControlKind::PictureButton: {
        auto* button = new PictureButton(Text(entry), QIcon(QString::fromUtf8(entry.picture)), parent);
        // Example at unitY 1.625: a height of 20 dialog units is 33 px, which gives a 27 px icon
        // side. The side is capped at 32 px for tall buttons.
        const int side = std::min(DluY(entry.height) - 6, 32);
        button->setIconSize(QSize(side, side));
        widget = button;
        break;
    }
    case ControlKind::CheckBox:
        widget = new QCheckBox(Text(entry), parent);
        break;
    case ControlKind::Radio:
        widget = new QRadioButton(Text(entry), parent);
        break;
    case ControlKind::Edit:
    case ControlKind::Password: {
        auto* edit = new QLineEdit(Text(entry), parent);
        // A limit of 0 or below leaves QLineEdit's own maximum length.
        if (entry.limit > 0) edit->setMaxLength(entry.limit);
        if (entry.kind == ControlKind::Password) edit->setEchoMode(QLineEdit::Password);
        edit->setReadOnly((entry.flags & Flag::ReadOnly) != 0);
        // The mask drops the vertical part, so VCenter has no effect on an edit.
        edit->setAlignment(TextAlignment(entry.flags) & Qt::AlignHorizontal_Mask);
        widget = edit;
        break;
    }
    case ControlKind::ComboBox:
        widget = new QComboBox(parent);
        break;
    case ControlKind::Date: {
        // The picker starts at today's date; the time picker below keeps its default time.
        auto* date = new SectionDateEdit(QDate::currentDate(), parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        widget = date;
        break;
    }
    case ControlKind::Time: {
        auto* time = new SectionTimeEdit(parent);
        time->setDisplayFormat(QStringLiteral("H:mm:ss"));
        widget = time;
        break;
    }
    case ControlKind::IpAddress:
        widget = new IpAddressEdit(parent);
        break;
    case ControlKind::List:
        widget = StyleList(new QTableWidget(parent));
        break;
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        widget = bar;
        break;
    }
    case ControlKind::Picture: {
        auto* label = new QLabel(parent);
        // Without a picture path the label stays empty.
        if (entry.picture) label->setPixmap(QPixmap(QString::fromUtf8(entry.picture)));
        label->setAlignment(Qt::AlignCenter);
        widget = label;
        break;
    }
    case ControlKind::Line: {
        auto* line = new QFrame(parent);
        line->setFrameShape((entry.flags & Flag::Vertical) ? QFrame::VLine : QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        widget = line;
        break;
    }
    }
    return widget;
}

}  // namespace

// The factory is tried first, and a null result falls back to NewControl. A factory-made
// QTableWidget on a List entry still gets StyleList; other factory widgets are left as made. The
// id becomes the object name only when it is positive.
QWidget* BuildControl(QWidget* parent, const ControlSpec& entry, const ControlFactory& make) {
    QWidget* widget = make ? make(parent, entry) : nullptr;
    if (widget == nullptr) {
        widget = NewControl(parent, entry);
    } else if (auto* list = qobject_cast<QTableWidget*>(widget); list && entry.kind == ControlKind::List) {
        StyleList(list);
    }
    if (entry.id > 0) SetControlId(widget, entry.id);
    widget->setGeometry(DluRect(entry.x, entry.y, entry.width, entry.height));
    if (entry.flags & Flag::Disabled) widget->setEnabled(false);
    // NoFocus takes the control out of the Tab chain and out of click focus.
    if (entry.flags & Flag::NoTabStop) widget->setFocusPolicy(Qt::NoFocus);
    if (entry.flags & Flag::Hidden) widget->hide();
    return widget;
}

namespace {
// Gives the built controls their accessible names (AccessibleNames).
void NameControls(std::span<const ControlSpec> table, std::span<QWidget* const> widgets);
}  // namespace

// `widgets` is filled in table order, so index n is entry n; NameControls depends on that. A radio
// starts a new group when it is the first radio or carries GroupStart. Radios separated only by
// other controls therefore still share a group.
void BuildTemplate(QWidget* parent, std::span<const ControlSpec> table, const ControlFactory& make) {
    std::vector<QWidget*> widgets;
    widgets.reserve(table.size());
    QButtonGroup* radios = nullptr;
    for (const ControlSpec& entry : table) {
        QWidget* widget = BuildControl(parent, entry, make);
        widgets.push_back(widget);
        if (entry.kind != ControlKind::Radio) continue;
        if (radios == nullptr || (entry.flags & Flag::GroupStart)) {
            // Parenting the group to `parent` ties its lifetime to the window.
            radios = new QButtonGroup(parent);
            radios->setExclusive(true);
        }
        radios->addButton(static_cast<QRadioButton*>(widget), entry.id);
    }
    NameControls(table, widgets);
}

// Column widths go through ScaledPixels, so they grow with the dialog unit when the font is wider
// than the tuned one. The header items are handed to the list.
void SetListColumns(QTableWidget* list, std::span<const ListColumn> columns) {
    list->setColumnCount(static_cast<int>(columns.size()));
    int n = 0;
    for (const ListColumn& column : columns) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(column.header));
        // Header text is always vertically centred, whatever `alignment` asks.
        header->setTextAlignment(column.alignment | Qt::AlignVCenter);
        list->setHorizontalHeaderItem(n, header);
        list->setColumnWidth(n, ScaledPixels(column.width));
        ++n;
    }
}

// --- accessible names ------------------------------------------------------

namespace {

// Edges in dialog units: right and bottom just outside the control.
struct Box {
    // Coordinates are in dialog units, taken straight from the table with no pixel conversion.
    int left, top, right, bottom;
    // Right and bottom are exclusive: x = 10 and width = 20 give right = 30, and holds() accepts x
    // from 10 to 29.
    explicit Box(const ControlSpec& e) : left(e.x), top(e.y), right(e.x + e.width), bottom(e.y + e.height) {}
    // The centre uses integer division and rounds toward zero.
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
    int area() const { return (right - left) * (bottom - top); }
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Dialog units two neighbouring controls may overlap by and still be beside each other.
constexpr int kSlack = 2;
// How far above a control its caption may stand.
constexpr int kAboveGap = 12;

// Static kinds (labels, groups, pictures and lines) get no name; every other kind is named.
bool IsNamed(const ControlSpec& e) {
    switch (e.kind) {
    case ControlKind::Label:
    case ControlKind::Group:
    case ControlKind::Picture:
    case ControlKind::Line:
        return false;
    default:
        return true;
    }
}

// These kinds carry their name in their own text; other kinds need a label or a group title.
bool HasOwnCaption(const ControlSpec& e) {
    switch (e.kind) {
    case ControlKind::Button:
    case ControlKind::PictureButton:
    case ControlKind::CheckBox:
    case ControlKind::Radio:
        return true;
    default:
        return false;
    }
}

// A caption as it is spoken: no '&' marks, one line, no trailing colon.
QString Spoken(const char* text) {
    // "&&" becomes one '&', and a lone '&' is dropped. simplified() joins lines and collapses
    // spaces. Colons are then chopped repeatedly: "&Port : :" becomes "Port".
    if (text == nullptr) return QString();
    QString s = QString::fromUtf8(text);
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) out += s[++i];
            continue;
        }
        out += s[i];
    }
    out = out.simplified();
    while (out.endsWith(QLatin1Char(':'))) out = out.chopped(1).trimmed();
    return out;
}

// Holds a non-owning view of the table, so the table must outlive the deriver. groups_ is computed
// once in the constructor and used by every later lookup.
class NameDeriver {
public:
    explicit NameDeriver(std::span<const ControlSpec> table) : table_(table) {
        groups_.reserve(table.size());
        // groups_[n] is the index of the group box whose rectangle holds control n's centre, or -1
        // when no group does.
        for (size_t n = 0; n < table.size(); ++n) groups_.push_back(innermostGroup(n));
    }

    // For each control the label its name comes from, or -1 (a caption, a
    // group, a name of its own).
    std::vector<int> labels() const {
        // The index comes from baseName's out-parameter. It stays -1 when the name comes from
        // `name`, the control's own caption or the group title.
        std::vector<int> result(table_.size(), -1);
        for (size_t n = 0; n < table_.size(); ++n)
            if (IsNamed(table_[n])) baseName(n, &result[n]);
        return result;
    }

    // Example: two "Write" buttons in the groups "Date" and "Clock" become "Write (Date)" and
    // "Write (Clock)". In one group the two results still match, so each takes the first label of
    // its row instead.
    std::vector<QString> names() const {
        std::vector<QString> result(table_.size());
        for (size_t n = 0; n < table_.size(); ++n)
            if (IsNamed(table_[n])) result[n] = baseName(n);
        // Names two controls share get their group's title, and where that
        // does not tell them apart, the first label of their row.
        const std::vector<QString> base = result;
        std::vector<size_t> shared;
        for (size_t n = 0; n < base.size(); ++n)
            if (!base[n].isEmpty() && std::count(base.begin(), base.end(), base[n]) > 1) shared.push_back(n);
        std::vector<QString> byGroup(table_.size());
        for (size_t n : shared) byGroup[n] = withContext(base[n], groupTitle(n));
        for (size_t n : shared) {
            // byGroup is empty for controls whose name is not shared, so only shared names can
            // collide here.
            const bool unique = std::count(byGroup.begin(), byGroup.end(), byGroup[n]) == 1;
            const QString row = firstLabelOfRow(n);
            // With no label on the row, the group form is kept even if it still matches another.
            // The row form is not checked again.
            result[n] = unique || row.isEmpty() ? byGroup[n] : withContext(base[n], row);
        }
        return result;
    }

private:
    static QString withContext(const QString& name, const QString& context) {
        return context.isEmpty() ? name : name + QStringLiteral(" (") + context + QLatin1Char(')');
    }

    // Of all groups that hold the centre, the smallest by area wins, so a nested group beats the
    // one around it. A group may itself lie inside another group.
    int innermostGroup(size_t n) const {
        const Box self(table_[n]);
        int best = -1;
        for (size_t g = 0; g < table_.size(); ++g) {
            if (g == n || table_[g].kind != ControlKind::Group) continue;
            const Box group(table_[g]);
            if (!group.holds(self.centreX(), self.centreY())) continue;
            if (best < 0 || group.area() < Box(table_[static_cast<size_t>(best)]).area()) best = static_cast<int>(g);
        }
        return best;
    }

    // A label whose spoken text is empty never names anything.
    bool isLabel(size_t n) const {
        return table_[n].kind == ControlKind::Label && !Spoken(table_[n].text).isEmpty();
    }
    bool sameGroup(size_t a, size_t b) const { return groups_[a] == groups_[b]; }
    // Two boxes share a row when either one's vertical centre lies within the other's height. A
    // tall list and a short label beside it therefore match.
    bool sameRow(size_t a, size_t b) const {
        const Box x(table_[a]), y(table_[b]);
        return (x.centreY() >= y.top && x.centreY() < y.bottom) || (y.centreY() >= x.top && y.centreY() < x.bottom);
    }
    // Whether a control a user reaches stands on row `of` between the
    // horizontal edges `from` and `to`.
    bool controlBetween(size_t of, int from, int to) const {
        for (size_t k = 0; k < table_.size(); ++k) {
            if (k == of || !IsNamed(table_[k]) || !sameRow(k, of)) continue;
            const Box box(table_[k]);
            if (box.left >= from - kSlack && box.right <= to + kSlack) return true;
        }
        return false;
    }

    // A candidate's right edge may reach at most kSlack into the control. The nearest one, with
    // the largest right edge, wins. A named control lying in the gap disqualifies the label.
    int labelLeftOf(size_t n) const {
        const Box self(table_[n]);
        int best = -1;
        for (size_t j = 0; j < table_.size(); ++j) {
            if (!isLabel(j) || !sameGroup(j, n) || !sameRow(j, n)) continue;
            const Box label(table_[j]);
            if (label.right > self.left + kSlack) continue;
            if (controlBetween(n, label.right, self.left)) continue;
            if (best < 0 || label.right > Box(table_[static_cast<size_t>(best)]).right) best = static_cast<int>(j);
        }
        return best;
    }

    // The mirror of labelLeftOf: the label with the smallest left edge at or beyond the control's
    // right edge, minus kSlack, wins.
    int labelRightOf(size_t n) const {
        const Box self(table_[n]);
        int best = -1;
        for (size_t j = 0; j < table_.size(); ++j) {
            if (!isLabel(j) || !sameGroup(j, n) || !sameRow(j, n)) continue;
            const Box label(table_[j]);
            if (label.left < self.right - kSlack) continue;
            if (controlBetween(n, self.right, label.left)) continue;
            if (best < 0 || label.left < Box(table_[static_cast<size_t>(best)]).left) best = static_cast<int>(j);
        }
        return best;
    }

    // Example: a label with bottom 40 names an edit with top 50, a 10-unit gap. With top 55 the
    // gap is 15 and the label is rejected. The label must overlap the control horizontally, and
    // the lowest qualifying label wins. Controls in between are not checked.
    int labelAbove(size_t n) const {
        const Box self(table_[n]);
        int best = -1;
        for (size_t j = 0; j < table_.size(); ++j) {
            if (!isLabel(j) || !sameGroup(j, n)) continue;
            const Box label(table_[j]);
            if (label.bottom > self.top + kSlack || self.top - label.bottom > kAboveGap) continue;
            if (label.right <= self.left || label.left >= self.right) continue;
            if (best < 0 || label.bottom > Box(table_[static_cast<size_t>(best)]).bottom) best = static_cast<int>(j);
        }
        return best;
    }

    // An empty string when the control lies in no group.
    QString groupTitle(size_t n) const {
        return groups_[n] < 0 ? QString() : Spoken(table_[static_cast<size_t>(groups_[n])].text);
    }

    // The leftmost label on the row in the same group, on either side of the control.
    QString firstLabelOfRow(size_t n) const {
        int best = -1;
        for (size_t j = 0; j < table_.size(); ++j) {
            if (!isLabel(j) || !sameGroup(j, n) || !sameRow(j, n)) continue;
            if (best < 0 || table_[j].x < table_[static_cast<size_t>(best)].x) best = static_cast<int>(j);
        }
        return best < 0 ? QString() : Spoken(table_[static_cast<size_t>(best)].text);
    }

    // The order of sources is: explicit `name`, then own caption, then a label to the right (check
    // boxes and radios only), then to the left, then above, then the group title. A button with an
    // empty caption falls through to the label search.
    QString baseName(size_t n, int* label = nullptr) const {
        const ControlSpec& e = table_[n];
        if (e.name) return Spoken(e.name);
        if (HasOwnCaption(e) && !Spoken(e.text).isEmpty()) return Spoken(e.text);
        int source = -1;
        if (e.kind == ControlKind::CheckBox || e.kind == ControlKind::Radio) source = labelRightOf(n);
        if (source < 0) source = labelLeftOf(n);
        if (source < 0) source = labelAbove(n);
        if (source < 0) return groupTitle(n);
        // The label index is reported only when the name really is that label's text.
        if (label) *label = source;
        return Spoken(table_[static_cast<size_t>(source)].text);
    }

    // Non-owning view of the table.
    std::span<const ControlSpec> table_;
    std::vector<int> groups_;
};

// widgets[n] belongs to table[n]. A label widget that is not a QLabel (a factory's own class)
// yields a null cast, so that control gets its name but no buddy.
void NameControls(std::span<const ControlSpec> table, std::span<QWidget* const> widgets) {
    const NameDeriver deriver(table);
    const std::vector<QString> names = deriver.names();
    const std::vector<int> labels = deriver.labels();
    for (size_t n = 0; n < table.size(); ++n) {
        // Controls with an empty name keep whatever accessible name they already have.
        if (names[n].isEmpty()) continue;
        QLabel* label = labels[n] >= 0 ? qobject_cast<QLabel*>(widgets[static_cast<size_t>(labels[n])]) : nullptr;
        NameControl(widgets[n], names[n], label);
    }
}

}  // namespace

// findChildren searches recursively. Parts that already carry their own accessible name keep it.
void NameControl(QWidget* control, const QString& name, QLabel* label) {
    control->setAccessibleName(name);
    // The focusable parts of a composite control speak its name.
    for (QWidget* part : control->findChildren<QWidget*>())
        if (part->focusPolicy() != Qt::NoFocus && part->accessibleName().isEmpty()) part->setAccessibleName(name);
    // Where the name is a label's text, the label is the control's buddy:
    // screen readers that name a control by the label that labels it
    // (AT-SPI) find it there.
    if (label) label->setBuddy(control);
}

// Builds a fresh deriver without widgets, so it yields the same names BuildTemplate gives.
std::vector<QString> AccessibleNames(std::span<const ControlSpec> table) { return NameDeriver(table).names(); }

}  // namespace rkv::ui
