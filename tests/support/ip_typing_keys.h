// The sequences of tests/support/ip_typing_cases.h typed into a real
// IP-address control with QTest: each key goes to the field that has the
// focus, as the window system would send it; a paste is Ctrl+V of the
// clipboard.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "operations/network_target.h"
#include "tests/support/ip_typing_cases.h"
#include "ui/main/ip_address_edit.h"

namespace rkv::test {

// Reaches the control as a user does: from its first field Shift+Tab to the
// control before it, then Tab back, which selects the first part.
inline void TabInto(ui::IpAddressEdit* control) {
    control->field(0)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(control->field(0), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_FALSE(control->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), control->field(0));
    ASSERT_EQ(control->field(0)->selectedText(), control->field(0)->text());
}

inline void TypeIpSteps(const char* keys) {
    for (const IpStep& step : IpSteps(keys)) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        switch (step.kind) {
        case IpStep::Character:
            if (step.character.unicode() < 128)
                QTest::keyClick(focus, static_cast<char>(step.character.unicode()));
            else  // a Cyrillic letter: a key event with only its text
                QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(step.character), Qt::NoModifier);
            break;
        case IpStep::Key:
            QTest::keyClick(focus, step.key == IpKey::Backspace ? Qt::Key_Backspace
                                   : step.key == IpKey::Left    ? Qt::Key_Left
                                                                : Qt::Key_Right);
            break;
        case IpStep::Paste:
            QApplication::clipboard()->setText(step.text);
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
            break;
        }
    }
}

// Every sequence of the table typed into `control` over its old address:
// what it reads back is the address typed.
template <typename Check>
void TypeEachIpCase(ui::IpAddressEdit* control, Check check) {
    for (const IpTypingCase& c : kIpTypingCases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.keys);
        control->setAddress(ParseIpv4(QString::fromUtf8(c.before)).value());
        TabInto(control);
        TypeIpSteps(c.keys);
        EXPECT_EQ(Ipv4Text(control->address()), QString::fromUtf8(c.after));
        check(c);
    }
}

}  // namespace rkv::test
