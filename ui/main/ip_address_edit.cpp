#include "ui/main/ip_address_edit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace rkv::ui {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    // Looks like one edit: a frame around four borderless fields.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("rkv--ui--IpAddressEdit { border: 1px solid palette(mid); }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    for (size_t n = 0; n < fields_.size(); ++n) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(new QIntValidator(0, 999, field));
        field->setText(QStringLiteral("0"));
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, n](const QString& text) {
            if (text.toInt() > 255) fields_[n]->setText(QStringLiteral("255"));
            if (text.size() == 3 && n + 1 < fields_.size()) {
                fields_[n + 1]->setFocus(Qt::TabFocusReason);
                fields_[n + 1]->selectAll();
            }
            emit addressEdited();
        });
        // Only the first field is a Tab stop; the others are reached from
        // inside the control.
        if (n > 0) field->setFocusPolicy(Qt::ClickFocus);
        fields_[n] = field;
        layout->addWidget(field, 1);
        if (n + 1 < fields_.size()) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
    }
    setFocusProxy(fields_[0]);
}

uint32_t IpAddressEdit::address() const {
    uint32_t value = 0;
    for (const QLineEdit* field : fields_) value = (value << 8) | static_cast<uint32_t>(std::min(field->text().toInt(), 255));
    return value;
}

void IpAddressEdit::setAddress(uint32_t address) {
    for (size_t n = 0; n < fields_.size(); ++n)
        fields_[n]->setText(QString::number((address >> (24 - 8 * n)) & 0xFF));
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto at = std::find(fields_.begin(), fields_.end(), watched);
        const size_t index = static_cast<size_t>(at - fields_.begin());
        if (at == fields_.end()) return QWidget::eventFilter(watched, event);
        QLineEdit* field = *at;
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            // Shift+Tab goes to the control before this one: from the first
            // field the window's focus chain leads there, the other fields
            // are not in it.
            if (index > 0) fields_[0]->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (plain && key->key() == Qt::Key_Right && index + 1 < fields_.size() && !field->hasSelectedText() &&
            field->cursorPosition() == field->text().size()) {
            fields_[index + 1]->setFocus(Qt::OtherFocusReason);
            fields_[index + 1]->setCursorPosition(0);
            return true;
        }
        if (plain && key->key() == Qt::Key_Left && index > 0 && !field->hasSelectedText() &&
            field->cursorPosition() == 0) {
            fields_[index - 1]->setFocus(Qt::OtherFocusReason);
            fields_[index - 1]->end(false);
            return true;
        }
        for (size_t n = 0; n + 1 < fields_.size(); ++n) {
            if (watched != fields_[n]) continue;
            if (key->key() == Qt::Key_Period || key->text() == QStringLiteral(",")) {
                fields_[n + 1]->setFocus(Qt::TabFocusReason);
                fields_[n + 1]->selectAll();
                return true;
            }
        }
        for (size_t n = 1; n < fields_.size(); ++n) {
            if (watched == fields_[n] && key->key() == Qt::Key_Backspace && fields_[n]->cursorPosition() == 0 &&
                !fields_[n]->hasSelectedText()) {
                fields_[n - 1]->setFocus(Qt::BacktabFocusReason);
                fields_[n - 1]->end(false);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace rkv::ui
