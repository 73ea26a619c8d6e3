#include "ui/main/ip_address_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace rkv::ui {

namespace {

// Lets through what a field's own editing may produce: digits, and the dots
// of a pasted address, which the typing rules then spread over the fields.
class PartValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        bool digitsOnly = true;
        for (const QChar c : input) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
            if (c != QLatin1Char('.') && c != QLatin1Char(',') && !c.isSpace()) return Invalid;
            digitsOnly = false;
        }
        return digitsOnly ? Acceptable : Intermediate;
    }
};

}  // namespace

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
        field->setValidator(new PartValidator(field));
        field->setText(typing_.parts[n]);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this,
                [this, n](const QString& text) { partEdited(static_cast<int>(n), text); });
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

uint32_t IpAddressEdit::address() const { return IpTypingAddress(typingAt(typing_.part)); }

void IpAddressEdit::setAddress(uint32_t address) {
    typing_ = IpTypingOf(address);
    for (size_t n = 0; n < fields_.size(); ++n) fields_[n]->setText(typing_.parts[n]);
}

IpTyping IpAddressEdit::typingAt(int part) const {
    const QLineEdit* field = fields_[static_cast<size_t>(part)];
    IpTyping state = typing_;
    for (size_t n = 0; n < fields_.size(); ++n) state.parts[n] = fields_[n]->text();
    state.part = part;
    state.cursor = field->cursorPosition();
    state.anchor = state.cursor;
    if (field->hasSelectedText()) {
        const int start = field->selectionStart();
        const int end = field->selectionEnd();
        state.anchor = state.cursor == start ? end : start;
    }
    // Whatever moved the cursor since the last key breaks the link between
    // an automatic move and the "." that follows it.
    if (state.part != typing_.part || state.cursor != typing_.cursor || state.anchor != typing_.anchor)
        state.movedOn = false;
    return state;
}

void IpAddressEdit::showTyping(const IpTyping& state) {
    const uint32_t before = address();
    typing_ = state;
    for (size_t n = 0; n < fields_.size(); ++n)
        if (fields_[n]->text() != state.parts[n]) fields_[n]->setText(state.parts[n]);
    QLineEdit* field = fields_[static_cast<size_t>(state.part)];
    const bool focused = std::any_of(fields_.begin(), fields_.end(), [](QLineEdit* f) { return f->hasFocus(); });
    if (focused && !field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
    if (state.anchor == state.cursor) {
        field->deselect();
        field->setCursorPosition(state.cursor);
    } else {
        field->setSelection(state.anchor, state.cursor - state.anchor);
    }
    if (address() != before) emit addressEdited();
}

void IpAddressEdit::partEdited(int part, const QString& text) {
    showTyping(ApplyIpPartEdit(typing_, part, text, fields_[static_cast<size_t>(part)]->cursorPosition()));
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const auto at = std::find(fields_.begin(), fields_.end(), watched);
    if (at == fields_.end()) return QWidget::eventFilter(watched, event);
    const int index = static_cast<int>(at - fields_.begin());
    if (event->type() == QEvent::FocusIn) {
        // A window that opens (or comes back) with the focus here has the
        // part selected, as Tab leaves it, so that an address typed at once
        // replaces the one shown rather than meeting a full part.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason && !(*at)->hasSelectedText())
            (*at)->selectAll();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
        // Shift+Tab goes to the control before this one: from the first
        // field the window's focus chain leads there, the other fields
        // are not in it.
        if (index > 0) fields_[0]->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (key->matches(QKeySequence::Paste)) {
        showTyping(PasteIpText(typingAt(index), QApplication::clipboard()->text()));
        return true;
    }
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const auto press = [&](IpKey k) {
        showTyping(PressIpKey(typingAt(index), k));
        return true;
    };
    if (plain && key->key() == Qt::Key_Backspace) return press(IpKey::Backspace);
    if (plain && key->key() == Qt::Key_Left) return press(IpKey::Left);
    if (plain && key->key() == Qt::Key_Right) return press(IpKey::Right);
    // A character typed (Shift gives "," on some layouts): the rules take
    // it or leave it, the field never inserts it itself.
    const QString text = key->text();
    if (!(modifiers & ~Qt::ShiftModifier) && text.size() == 1 && text[0].isPrint()) {
        showTyping(TypeIpCharacter(typingAt(index), text[0]));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace rkv::ui
