// The typing rules of an IP address without a window: key sequences, pastes
// and the line edit's own edits, and the address they leave.
#include <gtest/gtest.h>

#include "operations/network_target.h"
#include "rules/ip_address_typing.h"
#include "tests/support/locale_guard.h"
#include "tests/support/ip_typing_cases.h"

namespace rkv::test {
namespace {

IpTyping TypeAll(IpTyping state, const char* keys) {
    for (const IpStep& step : IpSteps(keys)) {
        switch (step.kind) {
        case IpStep::Character: state = TypeIpCharacter(state, step.character); break;
        case IpStep::Key: state = PressIpKey(state, step.key); break;
        case IpStep::Paste: state = PasteIpText(state, step.text); break;
        }
    }
    return state;
}

IpTyping Start(const char* address) { return IpTypingOf(ParseIpv4(QString::fromUtf8(address)).value()); }

TEST(IpTypingTest, KeySequencesGiveTheAddressTyped) {
    InEachLocale([] {
        for (const IpTypingCase& c : kIpTypingCases) {
            const IpTyping end = TypeAll(Start(c.before), c.keys);
            EXPECT_EQ(Ipv4Text(IpTypingAddress(end)), QString::fromUtf8(c.after)) << c.before << " + " << c.keys;
        }
    });
}

TEST(IpTypingTest, TheStateShowsWhereTheNextKeyGoes) {
    const struct {
        const char* keys;
        std::array<const char*, 4> parts;
        int part, cursor, anchor;
        bool movedOn;
    } cases[] = {
        // Tab leaves the first part selected whole.
        {"", {"192", "168", "1", "235"}, 0, 3, 0, false},
        // The third digit moves on and selects the next part.
        {"127", {"127", "168", "1", "235"}, 1, 3, 0, true},
        // The "." after it only ends that link.
        {"127.", {"127", "168", "1", "235"}, 1, 3, 0, false},
        {"127.0", {"127", "0", "1", "235"}, 1, 1, 1, false},
        {"12", {"12", "168", "1", "235"}, 0, 2, 2, false},
        {"12.", {"12", "168", "1", "235"}, 1, 3, 0, false},
        // A pasted address leaves the cursor at the end of the last part.
        {"{10.1.2.3}", {"10", "1", "2", "3"}, 3, 1, 1, false},
        // Backspace at a part's start goes to the end of the one before.
        {"..⌫", {"192", "168", "", "235"}, 2, 0, 0, false},
        {"..⌫⌫", {"192", "168", "", "235"}, 1, 3, 3, false},
        // The last part is full: no move.
        {"...999", {"192", "168", "1", "255"}, 3, 3, 3, false},
    };
    for (const auto& c : cases) {
        const IpTyping s = TypeAll(Start("192.168.1.235"), c.keys);
        for (size_t n = 0; n < 4; ++n) EXPECT_EQ(s.parts[n], QString::fromUtf8(c.parts[n])) << c.keys << " part " << n;
        EXPECT_EQ(s.part, c.part) << c.keys;
        EXPECT_EQ(s.cursor, c.cursor) << c.keys;
        EXPECT_EQ(s.anchor, c.anchor) << c.keys;
        EXPECT_EQ(s.movedOn, c.movedOn) << c.keys;
    }
}

// What the line edit of a part did on its own (Delete, cut, a paste or undo
// from its menu) goes through the same rules.
TEST(IpTypingTest, EditsOfAPartsOwnLineEditFollowTheRules) {
    const struct {
        int part;
        const char* edited;
        int cursor;
        const char* after;
    } cases[] = {
        {1, "18", 1, "192.18.1.235"},                // Delete of the "6"
        {1, "", 0, "192.0.1.235"},                   // the part cut whole
        {2, "10.0.0.7", 8, "10.0.0.7"},              // a whole address pasted into a part
        {3, "2354", 4, "192.168.1.235"},             // a fourth digit: refused
        {1, "1618", 3, "192.168.1.235"},             // the same, in the middle
        {0, "1 9 2", 5, "192.168.1.235"},            // spaces between digits: refused
        {0, "9", 1, "9.168.1.235"},                  // the selected part replaced
        {2, "1.5", 3, "192.168.1.5"},                // "1" kept, ".5" typed after it
        {1, "168", 2, "192.168.1.235"},              // nothing changed
    };
    for (const auto& c : cases) {
        IpTyping start = Start("192.168.1.235");
        const IpTyping s = ApplyIpPartEdit(start, c.part, QString::fromUtf8(c.edited), c.cursor);
        EXPECT_EQ(Ipv4Text(IpTypingAddress(s)), QString::fromUtf8(c.after)) << c.part << " " << c.edited;
        for (size_t n = 0; n < 4; ++n)
            EXPECT_LE(s.parts[n].size(), 3) << c.edited << ": a part never holds more than three digits";
    }
}

}  // namespace
}  // namespace rkv::test
