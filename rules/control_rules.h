// The rules of the control page and its descriptions editor: the link-check
// mode and the link-loss enable mask in both directions, the link-loss
// times, the names under which the analog-output values are checked, the
// descriptions record assembled from the three lists' slots and split back,
// and the editor's captions. No widgets.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "model/records.h"

namespace rkv {

// ---- Analog outputs -------------------------------------------------------

inline constexpr int kAoCount = 4;
// Every analog-output value (manual, start, link-loss) lies in the range of
// the catalogue's output limits (ParamLimit::AoManual, AoStart, AoLinkLoss).

// Names under which the values of AO(n+1), n = 0..3, are checked.
QString ManualAoName(int n);    // "AO1"
QString StartAoName(int n);     // "AO1 при старте"
QString LinkLossAoName(int n);  // "AO1 при отсутствии связи"

// The volts an edit text stands for (a comma reads as the decimal point, a
// text without a number reads 0).
float ReadAoVolts(const QString& text);
// The message when `volts` lies outside 0..10 V, else nothing.
std::optional<QString> AoVoltsMessage(const QString& name, float volts);
// A value as the page shows it: "%.2f".
QString VoltsText(float volts);

// ---- Link-loss behaviour --------------------------------------------------

// The three link-check radio buttons, in their order.
enum class LinkCheck : int { Rs485 = 0, Ethernet = 1, Rs485AndEthernet = 2 };
inline constexpr int kLinkCheckChoices = 3;

// The button to select for a module's mode word: RS485 when bit 0 is set or
// none of bits 0-2, else Ethernet when bit 1 is set, else RS485 and Ethernet.
LinkCheck LinkCheckForMode(uint16_t mode);
// The mode word for the buttons' states (1 = selected): 1 for RS485, else 2
// for Ethernet, else 4 for RS485 and Ethernet, else 1.
uint16_t LinkCheckMode(const std::array<int, kLinkCheckChoices>& choices);
// The buttons' states that select `check` alone.
std::array<int, kLinkCheckChoices> LinkCheckChoices(LinkCheck check);

// Bit n of the mask set: AO(n+1) takes its link-loss value.
uint16_t LinkLossMask(const std::array<int, kAoCount>& enabled);
std::array<int, kAoCount> LinkLossEnabled(uint16_t mask);

// A link-loss time from its edit text: the decimal value modulo 65536.
uint16_t LinkLossTime(const QString& text);
QString LinkLossTimeText(uint16_t seconds);
// A time label is greyed while its time is 0 (the check is off).
bool LinkLossLabelEnabled(uint16_t seconds);

// ---- Descriptions -----------------------------------------------------------

enum class DescriptionKind : int { DiscreteInputs = 1, AnalogInputs = 2, AnalogOutputs = 3 };

inline constexpr int kDescriptionSlots = 10;   // slots of one list
inline constexpr int kDescriptionMaxChars = 16;  // the editor's limit
// The text of every row before the first read from the module.
inline constexpr const char* kNoDescription = "---";

using DescriptionSlot = std::array<char, kAppointmentWidth>;
using DescriptionSlots = std::array<DescriptionSlot, kDescriptionSlots>;

// Rows of a list: 6 discrete inputs, 4 temperature and 6 analog inputs, 4 outputs.
int DescriptionRows(DescriptionKind kind);
// Column 0 of a row: "DI1", "T1" ... "AI6", "AO1".
QString DescriptionRowName(DescriptionKind kind, int row);
// The editor's caption for a row: "Дискретный вход DI1", "Аналоговый вход T1",
// "Аналоговый вход AI1", "Аналоговый выход AO1".
QString DescriptionEditorCaption(DescriptionKind kind, int row);

// The slots of the three lists.
struct DescriptionLists {
    DescriptionSlots di{};
    DescriptionSlots analogInputs{};  // T1-T4 in slots 0-3, AI1-AI6 in 4-9
    DescriptionSlots ao{};
    DescriptionSlots& of(DescriptionKind kind);
    const DescriptionSlots& of(DescriptionKind kind) const;
};

// The record from the slots: T/AI slots 0-9 to bytes 0-199, AO slots 0-3 to
// 200-279, DI slots 0-5 to 280-399.
AppointmentsBlock AssembleAppointments(const DescriptionLists& lists);
// The record's texts into the slots; slots beyond a list's rows keep theirs.
void SplitAppointments(const AppointmentsBlock& block, DescriptionLists& lists);

// A slot's text: its bytes up to the first NUL (or all 20), Windows-1251.
QString DescriptionText(const DescriptionSlot& slot);
// Encodes `text` into `slot` as the module's single-byte text followed by a
// NUL (at most 20 characters); the bytes after the NUL keep their values. A
// text of 20 characters or more fills the slot without a NUL.
void EncodeDescription(const QString& text, DescriptionSlot& slot);

}  // namespace rkv
