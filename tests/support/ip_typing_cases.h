// Key sequences typed into an IP address and the address they give: one
// table for the typing rules without a window and for the real fields of the
// settings page and the network check window. In a sequence "⌫" is
// Backspace, "←" and "→" the arrow keys, "{...}" text pasted; every other
// character is typed. Each sequence starts as Tab leaves the control: the
// old address shown, its first part selected.
#pragma once

#include <QString>
#include <vector>

#include "rules/ip_address_typing.h"

namespace rkv::test {

struct IpTypingCase {
    const char* before;
    const char* keys;
    const char* after;
};

inline constexpr IpTypingCase kIpTypingCases[] = {
    // Typed the usual way: a "." after a part of three digits closes that
    // part only.
    {"0.0.0.0", "127.1.2.5", "127.1.2.5"},
    {"192.168.1.235", "127.0.0.5", "127.0.0.5"},
    {"0.0.0.0", "10.20.30.40", "10.20.30.40"},
    {"10.0.0.1", "192.168.100.200", "192.168.100.200"},
    // Three digits move on by themselves.
    {"0.0.0.0", "192168100200", "192.168.100.200"},
    {"1.2.3.4", "17216.2541", "172.16.254.1"},
    // A second "." closes the part it is in; one in the last part does nothing.
    {"0.0.0.0", "123..4", "123.0.4.0"},
    {"0.0.0.0", "1.2.3.4.5", "1.2.3.45"},
    // "," as the "." (the keypad's point on a Russian layout); letters do nothing.
    {"0.0.0.0", "10,1,1,2", "10.1.1.2"},
    {"0.0.0.0", "1a0.1ю.1.2", "10.1.1.2"},
    // Above 255 a part is 255; leading zeros read as the number.
    {"0.0.0.0", "300.1.1.1", "255.1.1.1"},
    {"0.0.0.0", "010.1.1.1", "10.1.1.1"},
    // Pasted.
    {"10.0.0.1", "{172.16.5.4}", "172.16.5.4"},
    {"10.0.0.1", "{ 192.168.1.235\n}", "192.168.1.235"},
    {"10.0.0.1", "5{172.16.5.4}", "172.16.5.4"},
    {"10.0.0.1", "{127.0}", "127.0.0.1"},
    {"10.0.0.1", "{1.2.3.4/24}", "10.0.0.1"},
    {"10.0.0.1", "{адрес}", "10.0.0.1"},
    // Backspace goes back over the "." between two parts.
    {"0.0.0.0", "127.1.2.5⌫⌫⌫3.9", "127.1.3.9"},
    {"192.168.1.235", "10.0.0.1⌫⌫⌫⌫⌫⌫⌫9.9.9", "19.9.9.0"},
    // Right after the automatic move it goes back to the full part.
    {"0.0.0.0", "192⌫⌫8.1.1.1", "198.1.1.1"},
    {"0.0.0.0", "192⌫5.7", "192.7.0.0"},
    // The arrows go over the points too.
    {"192.168.1.10", "→→→→→→→4", "192.168.14.10"},
    {"192.168.1.10", "..←7", "192.168.71.10"},
    {"192.168.1.10", "→→←⌫⌫5", "15.168.1.10"},
};

struct IpStep {
    enum Kind { Character, Key, Paste } kind;
    QChar character;
    IpKey key = IpKey::Backspace;
    QString text;
};

inline std::vector<IpStep> IpSteps(const char* keys) {
    const QString all = QString::fromUtf8(keys);
    std::vector<IpStep> steps;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c == QLatin1Char('{')) {
            const qsizetype end = all.indexOf(QLatin1Char('}'), i);
            steps.push_back({IpStep::Paste, {}, IpKey::Backspace, all.mid(i + 1, end - i - 1)});
            i = end;
        } else if (c == QChar(0x232B)) {
            steps.push_back({IpStep::Key, {}, IpKey::Backspace, {}});
        } else if (c == QChar(0x2190)) {
            steps.push_back({IpStep::Key, {}, IpKey::Left, {}});
        } else if (c == QChar(0x2192)) {
            steps.push_back({IpStep::Key, {}, IpKey::Right, {}});
        } else {
            steps.push_back({IpStep::Character, c, IpKey::Backspace, {}});
        }
    }
    return steps;
}

}  // namespace rkv::test
