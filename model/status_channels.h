// The live channels of the status record as one table: T1-T4, AI1-AI6,
// AO1-AO4, the battery and DI1-DI6, each with the name the status lists use,
// its unit, where its value lies in the StatusBlock and its fault bit. The
// trend, the recording and `rkv210-cli monitor` read their channels here.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "model/records.h"

namespace rkv {

// The y axis a channel is drawn against: channels of one kind share a scale.
enum class ChannelAxis : uint8_t { Celsius, AiScaled, Volts, Discrete };

struct StatusChannel {
    const char* name;    // "T1", "AI1", "AO1", "Батарейка", "DI1"
    const char* key;     // ASCII key for JSON: "T1", "AI1", "AO1", "battery", "DI1"
    const char* unit;    // "°C", "" (the AI's own scaled unit), "V", "" (0/1)
    ChannelAxis axis;
    int fault;           // bit in faultBits, -1 for none
    int appointment;     // index of the description in AppointmentsBlock, -1 for none
};

inline constexpr int kStatusChannelCount = 21;
// Channels with a measured value (T, AI, AO, battery) come first.
inline constexpr int kAnalogChannelCount = 15;
inline constexpr int kFirstDiChannel = 15;
inline constexpr int kBatteryChannel = 14;

const std::array<StatusChannel, kStatusChannelCount>& StatusChannels();

// The value of `channel` in the record: NaN while its fault bit is set; DI 0 or 1.
float ChannelValue(const StatusBlock& status, int channel);

// The channel's description from the module's descriptions (empty for the
// battery and for an empty text), decoded.
QString ChannelDescription(const AppointmentsBlock& appointments, int channel);

QString ChannelName(int channel);
QString ChannelUnit(int channel);

}  // namespace rkv
