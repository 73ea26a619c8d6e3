// The IP-address control: four octet fields separated by points, holding one
// 32-bit value with the first octet in the most significant byte. Typing a
// point or filling three digits moves to the next field; an octet above 255
// is shown as 255. The control is one Tab stop: Tab and Shift+Tab leave it
// from any field, the Left and Right keys at a field's edge go on to the
// neighbouring field, Backspace at a field's start goes back.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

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
    std::array<QLineEdit*, 4> fields_{};
};

}  // namespace rkv::ui
