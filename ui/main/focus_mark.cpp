#include "ui/main/focus_mark.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

#include "ui/main/ip_address_edit.h"

namespace rkv::ui {

namespace {

// The mark's own metrics, whatever the application's style says: a margin
// for the ring around the control, the ring stacked just below the control
// (the control's own drawing never has to draw the ring again) and no mask
// (the ring is hollow and lets the mouse through).
class FocusMarkStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) return 3;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_FocusFrame_AboveWidget) return 0;
        if (hint == SH_FocusFrame_Mask) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* MarkStyle() {
    static QPointer<FocusMarkStyle> style;
    if (style.isNull()) {
        style = new FocusMarkStyle;
        style->setParent(qApp);
    }
    return style.data();
}

// One mark per window; a mark goes with its window.
QHash<const QWidget*, QPointer<FocusMark>>& Marks() {
    static QHash<const QWidget*, QPointer<FocusMark>> marks;
    return marks;
}

bool WantsMark(const QWidget* focus) {
    if (focus == nullptr || focus->isWindow()) return false;
    const QWidget* window = focus->window();
    // Menus and drop-down lists show their own highlight.
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

void FollowFocus(QWidget* now) {
    if (!WantsMark(now)) return;
    QWidget* control = MarkedControl(now);
    const QWidget* window = control->window();
    QPointer<FocusMark>& mark = Marks()[window];
    if (mark.isNull()) mark = new FocusMark(control->parentWidget());
    mark->setWidget(control);
}

}  // namespace

FocusMark::FocusMark(QWidget* parent) : QFocusFrame(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyle(MarkStyle());
}

void FocusMark::paintEvent(QPaintEvent*) {
    if (widget() == nullptr) return;
    // A ring in the margin around the control, in the selection colour.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 2, 2);
}

QWidget* MarkedControl(QWidget* focus) {
    if (focus != nullptr)
        if (auto* address = qobject_cast<IpAddressEdit*>(focus->parentWidget())) return address;
    return focus;
}

FocusMark* FocusMarkOf(const QWidget* widget) {
    if (widget == nullptr) return nullptr;
    return Marks().value(widget->window()).data();
}

void InstallFocusMarks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { FollowFocus(now); });
    FollowFocus(QApplication::focusWidget());
}

}  // namespace rkv::ui
