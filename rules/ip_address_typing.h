// Typing into the four parts of an IP address, as a small state machine: the
// four parts, the part with the cursor, the cursor and the selection in it,
// and whether the cursor has just moved on by itself. The IP-address control
// hands every key and every paste here and shows the state that comes back,
// so the rules hold without a window:
// - a digit goes into the part (over the selection); a part takes at most
//   three digits, a part above 255 becomes 255; the third digit typed at the
//   end of a part moves on to the next part, selected whole;
// - "." (or ",") closes the part: the next part is selected whole. A "."
//   right after the automatic move closes nothing (it closed that part
//   already), so "127.1.2.5" typed gives 127.1.2.5;
// - Backspace erases the selection or the digit before the cursor; at the
//   start of a part, or right after the automatic move, it goes back to the
//   end of the part before (as over the "." between them);
// - Left and Right move the cursor and go on to the neighbouring part at
//   a part's edge;
// - a pasted "a.b.c.d" fills the four parts; other pasted digits and dots are
//   typed one by one; text with anything else changes nothing.
// No widgets.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace rkv {

struct IpTyping {
    std::array<QString, 4> parts{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    int part = 0;    // the part with the cursor
    int cursor = 0;  // position in that part
    int anchor = 0;  // the other end of the selection; == cursor: nothing selected
    // The last digit filled a part and the cursor moved on by itself.
    bool movedOn = false;

    bool operator==(const IpTyping&) const = default;
};

enum class IpKey { Backspace, Left, Right };

// `address` (first octet in the high byte) in the four parts, the first part
// selected whole, as the focus arriving by Tab leaves it.
IpTyping IpTypingOf(uint32_t address);
// The address the parts hold; an empty part is 0.
uint32_t IpTypingAddress(const IpTyping& state);

// One typed character: a digit, "." or ","; any other changes nothing.
IpTyping TypeIpCharacter(IpTyping state, QChar character);
IpTyping PressIpKey(IpTyping state, IpKey key);
// Pasted (or dropped) text, white space around it ignored.
IpTyping PasteIpText(IpTyping state, const QString& text);
// An edit the part's own line edit made (Delete, cut, undo, a paste from its
// menu): the part's text became `edited` with the cursor at `cursor`. The
// change is found against the part's text before and applied by the rules
// above, so it may be refused (the part keeps its text) or fill the others.
IpTyping ApplyIpPartEdit(IpTyping state, int part, const QString& edited, int cursor);

}  // namespace rkv
