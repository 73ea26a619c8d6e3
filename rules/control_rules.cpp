/*
 * Converts between the control page's values and the module's words: the analog-output names and
 * their shared volt range, the link-check mode word and its three radio buttons, and the link-loss
 * enable mask. It also spreads the descriptions record over three lists of slots. Every function
 * is pure. The descriptions move only through the kListPlaces table, which AssembleAppointments
 * and SplitAppointments both walk, so splitting an assembled record gives back each list's rows
 * unchanged.
 */
#include "rules/control_rules.h"

#include <cstring>

#include "model/text.h"
#include "rules/value_rules.h"

namespace rkv {

// n counts outputs from 0 while the limit names count from 1, hence n + 1: ManualAoName(0) names
// AO1.
QString ManualAoName(int n) { return LimitRangeName(ParamLimit::AoManual, n + 1); }
QString StartAoName(int n) { return LimitRangeName(ParamLimit::AoStart, n + 1); }
QString LinkLossAoName(int n) { return LimitRangeName(ParamLimit::AoLinkLoss, n + 1); }

float ReadAoVolts(const QString& text) { return ReadDecimalFloat(text); }

std::optional<QString> AoVoltsMessage(const QString& name, float volts) {
    // The three kinds of output value share one range.
    const LimitRange range = ResolveLimit(ParamLimit::AoManual);
    // Only the AoManual limit is resolved, so a start or link-loss value is checked against the
    // manual range under its own name.
    return FloatRangeMessage(name, volts, range.low, range.high);
}

QString VoltsText(float volts) { return FixedText(static_cast<double>(volts), 2); }

LinkCheck LinkCheckForMode(uint16_t mode) {
    // Bit 0 wins over the others, and a word with none of bits 0-2 falls back to RS485. For
    // example, mode 6 gives Ethernet, mode 4 gives RS485 and Ethernet, and mode 8 gives RS485.
    if ((mode & 1u) || (mode & 7u) == 0) return LinkCheck::Rs485;
    if (mode & 2u) return LinkCheck::Ethernet;
    return LinkCheck::Rs485AndEthernet;
}

uint16_t LinkCheckMode(const std::array<int, kLinkCheckChoices>& choices) {
    // The first selected button in order decides, and with none selected the word is 1 (RS485), so
    // the word written is always 1, 2 or 4.
    if (choices[static_cast<int>(LinkCheck::Rs485)]) return 1;
    if (choices[static_cast<int>(LinkCheck::Ethernet)]) return 2;
    if (choices[static_cast<int>(LinkCheck::Rs485AndEthernet)]) return 4;
    return 1;
}

std::array<int, kLinkCheckChoices> LinkCheckChoices(LinkCheck check) {
    std::array<int, kLinkCheckChoices> choices{};
    choices[static_cast<int>(check)] = 1;
    return choices;
}

uint16_t LinkLossMask(const std::array<int, kAoCount>& enabled) {
    // Example: enabled {1, 0, 1, 0} gives mask 5, and LinkLossEnabled(5) gives that array back;
    // mask bits above bit 3 are ignored there.
    uint16_t mask = 0;
    for (int n = 0; n < kAoCount; ++n)
        if (enabled[n]) mask |= static_cast<uint16_t>(1u << n);
    return mask;
}

std::array<int, kAoCount> LinkLossEnabled(uint16_t mask) {
    std::array<int, kAoCount> enabled{};
    for (int n = 0; n < kAoCount; ++n) enabled[n] = (mask >> n) & 1u;
    return enabled;
}

// Examples: "-1" gives 65535 and "70000" gives 4464.
uint16_t LinkLossTime(const QString& text) {
    // The 16-bit field keeps the value modulo 65536 (a negative value wraps).
    return static_cast<uint16_t>(static_cast<unsigned>(ReadDecimalInt(text)) & 0xFFFFu);
}

QString LinkLossTimeText(uint16_t seconds) { return QString::number(seconds); }

bool LinkLossLabelEnabled(uint16_t seconds) { return seconds != 0; }

int DescriptionRows(DescriptionKind kind) {
    switch (kind) {
    case DescriptionKind::DiscreteInputs: return 6;
    case DescriptionKind::AnalogInputs: return 10;
    case DescriptionKind::AnalogOutputs: return 4;
    }
    return 0;
}

QString DescriptionRowName(DescriptionKind kind, int row) {
    switch (kind) {
    case DescriptionKind::DiscreteInputs: return QString::asprintf("DI%d", row + 1);
    case DescriptionKind::AnalogInputs:
        // Rows 0-3 are the temperature inputs and rows 4-9 the analog ones, numbered again from 1:
        // row 4 is AI1, row 9 is AI6.
        return row < 4 ? QString::asprintf("T%d", row + 1) : QString::asprintf("AI%d", row - 3);
    case DescriptionKind::AnalogOutputs: return QString::asprintf("AO%d", row + 1);
    }
    return QString();
}

QString DescriptionEditorCaption(DescriptionKind kind, int row) {
    switch (kind) {
    case DescriptionKind::DiscreteInputs: return QStringLiteral("Дискретный вход DI%1").arg(row + 1);
    case DescriptionKind::AnalogInputs:
        return row < 4 ? QStringLiteral("Аналоговый вход T%1").arg(row + 1)
                       : QStringLiteral("Аналоговый вход AI%1").arg(row - 3);
    case DescriptionKind::AnalogOutputs: return QStringLiteral("Аналоговый выход AO%1").arg(row + 1);
    }
    return QString();
}

// DescriptionKind::AnalogOutputs and any value outside the enum both give the ao list.
DescriptionSlots& DescriptionLists::of(DescriptionKind kind) {
    switch (kind) {
    case DescriptionKind::DiscreteInputs: return di;
    case DescriptionKind::AnalogInputs: return analogInputs;
    case DescriptionKind::AnalogOutputs: break;
    }
    return ao;
}

const DescriptionSlots& DescriptionLists::of(DescriptionKind kind) const {
    // The const overload reuses the non-const lookup; of only picks a member and writes nothing.
    return const_cast<DescriptionLists*>(this)->of(kind);
}

namespace {

// Where each list's rows lie in the record, as record slot indexes.
struct ListPlace {
    DescriptionKind kind;
    int firstRecordSlot;
};
// Record slots 0-9, 10-13 and 14-19 follow one another with no gap, because the lists have 10, 4
// and 6 rows.
constexpr ListPlace kListPlaces[] = {
    {DescriptionKind::AnalogInputs, 0},   // T1-T4, AI1-AI6: bytes 0-199
    {DescriptionKind::AnalogOutputs, 10}, // AO1-AO4: bytes 200-279
    {DescriptionKind::DiscreteInputs, 14},// DI1-DI6: bytes 280-399
};

}  // namespace

AppointmentsBlock AssembleAppointments(const DescriptionLists& lists) {
    // The block starts zeroed and then every record slot 0-19 is overwritten. Slots beyond a
    // list's rows (AO 4-9, DI 6-9) never reach the record.
    AppointmentsBlock block{};
    for (const ListPlace& place : kListPlaces) {
        const DescriptionSlots& listSlots = lists.of(place.kind);
        for (int row = 0; row < DescriptionRows(place.kind); ++row)
            std::memcpy(block.text[place.firstRecordSlot + row], listSlots[row].data(), kAppointmentWidth);
    }
    return block;
}

void SplitAppointments(const AppointmentsBlock& block, DescriptionLists& lists) {
    for (const ListPlace& place : kListPlaces) {
        DescriptionSlots& listSlots = lists.of(place.kind);
        // Only the first DescriptionRows rows of each list are written, which is why the unused
        // slots keep their bytes.
        for (int row = 0; row < DescriptionRows(place.kind); ++row)
            std::memcpy(listSlots[row].data(), block.text[place.firstRecordSlot + row], kAppointmentWidth);
    }
}

QString DescriptionText(const DescriptionSlot& slot) { return FieldText(slot.data(), slot.size()); }

void EncodeDescription(const QString& text, DescriptionSlot& slot) {
    // Encoded over a copy of the slot one byte longer, so that a text of 20
    // characters has room for its NUL there and the bytes after a shorter
    // text's NUL are the slot's own; the first 20 bytes go back.
    char encoded[kAppointmentWidth + 1];
    std::memcpy(encoded, slot.data(), kAppointmentWidth);
    encoded[kAppointmentWidth] = '\0';
    ToDeviceText(text, encoded, kAppointmentWidth);
    std::memcpy(slot.data(), encoded, kAppointmentWidth);
}

}  // namespace rkv
