// The IP-address control: four octet fields separated by points, holding one
// 32-bit value with the first octet in the most significant byte. What a key
// or a paste does to the fields is decided by the typing rules of
// rules/ip_address_typing.h (a "." closes the part, a third digit moves on
// by itself, a pasted address fills the four parts, Backspace and the Left
// and Right keys go over the points); the fields only show the result. The
// control is one Tab stop: Tab and Shift+Tab leave it from any field.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "rules/ip_address_typing.h"

class QLineEdit;

namespace rkv::ui {

class IpAddressEdit final : public QWidget {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    uint32_t address() const;
    void setAddress(uint32_t address);
    // The field of octet `n` (0 = first), for tests and focus.
    QLineEdit* field(int n) const { return fields_[static_cast<size_t>(n)]; }

signals:
    void addressEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The typing state with the cursor and selection of field `part` as
    // the user left them (a click, Home, a selection made with Shift).
    IpTyping typingAt(int part) const;
    // Shows `state` in the fields: texts, the field with the cursor (given
    // the focus when the control has it), cursor and selection.
    void showTyping(const IpTyping& state);
    // An edit field `part` made on its own (Delete, cut, a paste from its menu).
    void partEdited(int part, const QString& text);

    std::array<QLineEdit*, 4> fields_{};
    IpTyping typing_;
};

}  // namespace rkv::ui
