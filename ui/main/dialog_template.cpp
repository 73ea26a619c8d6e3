#include "ui/main/dialog_template.h"

#include <QKeyEvent>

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

#include "ui/main/dialog_units.h"
#include "ui/main/ip_address_edit.h"
#include "ui/main/section_edits.h"

namespace rkv::ui {

namespace {

Qt::Alignment TextAlignment(uint32_t flags) {
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (flags & Flag::AlignRight) horizontal = Qt::AlignRight;
    if (flags & Flag::AlignCenter) horizontal = Qt::AlignHCenter;
    return horizontal | ((flags & Flag::VCenter) ? Qt::AlignVCenter : Qt::AlignTop);
}

QString Text(const ControlSpec& entry) { return entry.text ? QString::fromUtf8(entry.text) : QString(); }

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

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { setAutoDefault(false); }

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

QSize PictureButton::sizeHint() const { return QPushButton::sizeHint(); }

void PictureButton::paintEvent(QPaintEvent*) {
    // The style draws the bevel; the picture and the text are drawn here as
    // one centred pair, so a long text keeps its picture beside it.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QSize pictureSize = iconSize();
    const int gap = icon().isNull() ? 0 : 4;
    const QFontMetrics metrics(font());
    const QString shown = text();
    // The widest line counts, so a two-line text stays centred as a block.
    int textWidth = 0;
    for (const QString& line : shown.split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int total = (icon().isNull() ? 0 : pictureSize.width()) + gap + textWidth;
    int x = (width() - total) / 2;
    if (isDown()) x += 1;
    const int shift = isDown() ? 1 : 0;
    if (!icon().isNull()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = icon().pixmap(pictureSize, devicePixelRatio(), mode);
        painter.drawPixmap(x, (height() - pictureSize.height()) / 2 + shift, pixmap);
        x += pictureSize.width() + gap;
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(QRect(x, shift, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                     shown);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

namespace {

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
        if (entry.limit > 0) edit->setMaxLength(entry.limit);
        if (entry.kind == ControlKind::Password) edit->setEchoMode(QLineEdit::Password);
        edit->setReadOnly((entry.flags & Flag::ReadOnly) != 0);
        edit->setAlignment(TextAlignment(entry.flags) & Qt::AlignHorizontal_Mask);
        widget = edit;
        break;
    }
    case ControlKind::ComboBox:
        widget = new QComboBox(parent);
        break;
    case ControlKind::Date: {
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
    if (entry.flags & Flag::NoTabStop) widget->setFocusPolicy(Qt::NoFocus);
    if (entry.flags & Flag::Hidden) widget->hide();
    return widget;
}

void BuildTemplate(QWidget* parent, std::span<const ControlSpec> table, const ControlFactory& make) {
    QButtonGroup* radios = nullptr;
    for (const ControlSpec& entry : table) {
        QWidget* widget = BuildControl(parent, entry, make);
        if (entry.kind != ControlKind::Radio) continue;
        if (radios == nullptr || (entry.flags & Flag::GroupStart)) {
            radios = new QButtonGroup(parent);
            radios->setExclusive(true);
        }
        radios->addButton(static_cast<QRadioButton*>(widget), entry.id);
    }
}

}  // namespace rkv::ui
