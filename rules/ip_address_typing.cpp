/*
 * Applies the typing rules to an IpTyping value: each public function takes the state by value and
 * returns the next one. PasteIpText replays a paste through TypeIpCharacter. ApplyIpPartEdit works
 * out what a line edit changed and replays it through PasteIpText or Backspace. Only TypeDigit's
 * automatic move sets movedOn, so a following "." or Backspace undoes that move instead of acting
 * a second time.
 */
#include "rules/ip_address_typing.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace rkv {

namespace {

constexpr int kLastPart = 3;
constexpr int kPartDigits = 3;
constexpr int kPartMaximum = 255;

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsSeparator(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); }

// An empty part reads 0 through toInt, and any larger value reads 255.
int PartValue(const QString& part) { return std::min(part.toInt(), kPartMaximum); }

void SelectWholePart(IpTyping& s, int part) {
    s.part = part;
    s.anchor = 0;
    // Anchor at 0 and cursor at the end select the whole part, so the next digit replaces it.
    s.cursor = static_cast<int>(s.parts[static_cast<size_t>(part)].size());
}

void PlaceAtEnd(IpTyping& s, int part) {
    s.part = part;
    s.cursor = s.anchor = static_cast<int>(s.parts[static_cast<size_t>(part)].size());
}

// Removes the selected digits; true when there were any.
bool RemoveSelection(IpTyping& s) {
    if (s.cursor == s.anchor) return false;
    const int from = std::min(s.cursor, s.anchor);
    s.parts[static_cast<size_t>(s.part)].remove(from, std::abs(s.cursor - s.anchor));
    s.cursor = s.anchor = from;
    return true;
}

IpTyping TypeDigit(IpTyping s, QChar digit) {
    s.movedOn = false;
    QString& part = s.parts[static_cast<size_t>(s.part)];
    // A full part takes no digit unless some of it is selected to be replaced.
    if (s.cursor == s.anchor && part.size() >= kPartDigits) return s;
    RemoveSelection(s);
    part.insert(s.cursor, digit);
    s.anchor = ++s.cursor;
    // Example: "25" with "9" typed at its end reads 259, so the part becomes "255" with the cursor
    // at its end and then moves on.
    if (part.toInt() > kPartMaximum) {
        part = QString::number(kPartMaximum);
        s.cursor = s.anchor = kPartDigits;
    }
    // Typing "3" between "1" and "2" gives "132" with the cursor at 2, so the cursor stays in the
    // part; the last part never moves on.
    if (part.size() == kPartDigits && s.cursor == kPartDigits && s.part < kLastPart) {
        SelectWholePart(s, s.part + 1);
        s.movedOn = true;
    }
    return s;
}

IpTyping ClosePart(IpTyping s) {
    if (s.movedOn) {
        s.movedOn = false;
        return s;
    }
    if (s.part < kLastPart) SelectWholePart(s, s.part + 1);
    return s;
}

// "a.b.c.d" with one to three digits in each part, or nothing.
std::optional<std::array<QString, 4>> WholeAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    std::array<QString, 4> result;
    for (size_t n = 0; n < result.size(); ++n) {
        const QString& part = parts[static_cast<qsizetype>(n)];
        if (part.isEmpty() || part.size() > kPartDigits || !std::all_of(part.begin(), part.end(), IsDigit))
            return std::nullopt;
        // Leading zeros stay as written and a part above 255 becomes "255": "010" stays as it is,
        // "300" becomes "255".
        result[n] = part.toInt() > kPartMaximum ? QString::number(kPartMaximum) : part;
    }
    return result;
}

}  // namespace

IpTyping IpTypingOf(uint32_t address) {
    IpTyping s;
    for (size_t n = 0; n < s.parts.size(); ++n) s.parts[n] = QString::number((address >> (24 - 8 * n)) & 0xFF);
    SelectWholePart(s, 0);
    return s;
}

uint32_t IpTypingAddress(const IpTyping& state) {
    uint32_t value = 0;
    for (const QString& part : state.parts) value = (value << 8) | static_cast<uint32_t>(PartValue(part));
    return value;
}

IpTyping TypeIpCharacter(IpTyping state, QChar character) {
    if (IsDigit(character)) return TypeDigit(std::move(state), character);
    if (IsSeparator(character)) return ClosePart(std::move(state));
    return state;
}

IpTyping PressIpKey(IpTyping s, IpKey key) {
    // Every key clears movedOn; its old value only decides whether Backspace goes back over the
    // automatic move instead of erasing.
    const bool movedOn = s.movedOn;
    s.movedOn = false;
    const int size = static_cast<int>(s.parts[static_cast<size_t>(s.part)].size());
    switch (key) {
    case IpKey::Backspace:
        if (movedOn) {
            PlaceAtEnd(s, s.part - 1);
        } else if (RemoveSelection(s)) {
        } else if (s.cursor > 0) {
            s.parts[static_cast<size_t>(s.part)].remove(s.cursor - 1, 1);
            s.anchor = --s.cursor;
        } else if (s.part > 0) {
            PlaceAtEnd(s, s.part - 1);
        }
        break;
    case IpKey::Left:
        if (s.cursor != s.anchor)
            s.cursor = s.anchor = std::min(s.cursor, s.anchor);
        else if (s.cursor > 0)
            s.anchor = --s.cursor;
        else if (s.part > 0)
            PlaceAtEnd(s, s.part - 1);
        break;
    case IpKey::Right:
        if (s.cursor != s.anchor) {
            s.cursor = s.anchor = std::max(s.cursor, s.anchor);
        } else if (s.cursor < size) {
            s.anchor = ++s.cursor;
        } else if (s.part < kLastPart) {
            s.part += 1;
            s.cursor = s.anchor = 0;
        }
        break;
    }
    return s;
}

IpTyping PasteIpText(IpTyping state, const QString& text) {
    const QString pasted = text.trimmed();
    if (const auto whole = WholeAddress(pasted)) {
        state.parts = *whole;
        state.movedOn = false;
        PlaceAtEnd(state, kLastPart);
        return state;
    }
    // Anything but digits, "." and "," refuses the whole paste. Otherwise each character is typed
    // in turn, so "1.2" pasted into a selected first part types 1, closes the part and types 2
    // into the second.
    if (pasted.isEmpty() || !std::all_of(pasted.begin(), pasted.end(), [](QChar c) { return IsDigit(c) || IsSeparator(c); }))
        return state;
    for (const QChar c : pasted) state = TypeIpCharacter(std::move(state), c);
    return state;
}

IpTyping ApplyIpPartEdit(IpTyping state, int part, const QString& edited, int cursor) {
    const QString before = state.parts[static_cast<size_t>(part)];
    if (before == edited) return state;
    // A whole address pasted into a part fills the four, whatever it was pasted beside.
    if (WholeAddress(edited.trimmed())) return PasteIpText(std::move(state), edited);
    cursor = std::clamp(cursor, 0, static_cast<int>(edited.size()));
    // The line edit leaves its cursor after what it inserted, or where it
    // removed: the text after the cursor is what followed the change.
    qsizetype tail = edited.size() - cursor;
    // Example for the Delete key: "123" becomes "13" with the cursor at 1. The tail "3" is common
    // and the head "1" matches, with nothing inserted, so "2" is selected (anchor 1, cursor 2) and
    // Backspace erases it.
    if (tail > before.size() || !before.endsWith(edited.right(tail))) tail = 0;
    qsizetype head = 0;
    const qsizetype headLimit = std::min<qsizetype>(cursor, before.size() - tail);
    while (head < headLimit && before[head] == edited[head]) ++head;
    const QString inserted = edited.mid(head, cursor - head);
    state.part = part;
    state.movedOn = false;
    state.anchor = static_cast<int>(head);
    state.cursor = static_cast<int>(before.size() - tail);
    if (inserted.isEmpty()) return PressIpKey(std::move(state), IpKey::Backspace);
    // Insertion example: "12" becomes "172" with the cursor at 2, giving tail "2", head 1 and
    // inserted "7". The "7" is typed at position 1 through the typing rules, which may refuse or
    // clamp it.
    return PasteIpText(std::move(state), inserted);
}

}  // namespace rkv
