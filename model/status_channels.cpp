/*
 * Holds the fixed table of the 21 status channels, and answers a channel's value, description,
 * name and unit by its index into that table. ChannelValue tests the channel's fault bit first,
 * then picks the StatusBlock field by position: 0-9 from values, 10-13 from aoVolts, 14 the
 * battery, 15-20 one bit of diStates. Every function indexes the table directly, so the channel
 * must lie in 0..20.
 */
#include "model/status_channels.h"

#include <cmath>
#include <limits>

#include "model/text.h"

namespace rkv {

namespace {

// Descriptions: T1-T4 at 0..3, AI1-AI6 at 4..9, AO1-AO4 at 10..13, DI1-DI6 at 14..19.
constexpr std::array<StatusChannel, kStatusChannelCount> kChannels{{
    {"T1", "T1", "°C", ChannelAxis::Celsius, 0, 0},
    {"T2", "T2", "°C", ChannelAxis::Celsius, 1, 1},
    {"T3", "T3", "°C", ChannelAxis::Celsius, 2, 2},
    {"T4", "T4", "°C", ChannelAxis::Celsius, 3, 3},
    {"AI1", "AI1", "", ChannelAxis::AiScaled, 4, 4},
    {"AI2", "AI2", "", ChannelAxis::AiScaled, 5, 5},
    {"AI3", "AI3", "", ChannelAxis::AiScaled, 6, 6},
    {"AI4", "AI4", "", ChannelAxis::AiScaled, 7, 7},
    {"AI5", "AI5", "", ChannelAxis::AiScaled, 8, 8},
    {"AI6", "AI6", "", ChannelAxis::AiScaled, 9, 9},
    {"AO1", "AO1", "V", ChannelAxis::Volts, -1, 10},
    {"AO2", "AO2", "V", ChannelAxis::Volts, -1, 11},
    {"AO3", "AO3", "V", ChannelAxis::Volts, -1, 12},
    {"AO4", "AO4", "V", ChannelAxis::Volts, -1, 13},
    {"Батарейка", "battery", "V", ChannelAxis::Volts, -1, -1},
    {"DI1", "DI1", "", ChannelAxis::Discrete, -1, 14},
    {"DI2", "DI2", "", ChannelAxis::Discrete, -1, 15},
    {"DI3", "DI3", "", ChannelAxis::Discrete, -1, 16},
    {"DI4", "DI4", "", ChannelAxis::Discrete, -1, 17},
    {"DI5", "DI5", "", ChannelAxis::Discrete, -1, 18},
    {"DI6", "DI6", "", ChannelAxis::Discrete, -1, 19},
}};

}  // namespace

const std::array<StatusChannel, kStatusChannelCount>& StatusChannels() { return kChannels; }

float ChannelValue(const StatusBlock& status, int channel) {
    const StatusChannel& c = kChannels[static_cast<size_t>(channel)];
    // This check runs before any field is read. A T or AI channel with its bit set yields NaN even
    // when values holds a number. AO, battery and DI channels have fault -1, so they never become
    // NaN here.
    if (c.fault >= 0 && ((status.faultBits >> c.fault) & 1) != 0) return std::numeric_limits<float>::quiet_NaN();
    if (channel < 10) return status.values[channel];
    if (channel < 14) return status.aoVolts[channel - 10];
    if (channel == kBatteryChannel) return status.batteryVolts;
    // DI channels 15..20 map to bits 0..5; for example, DI3 (channel 17) reads bit 2.
    return static_cast<float>((status.diStates >> (channel - kFirstDiChannel)) & 1);
}

QString ChannelDescription(const AppointmentsBlock& appointments, int channel) {
    const int entry = kChannels[static_cast<size_t>(channel)].appointment;
    if (entry < 0) return {};
    // Example: AO1 (channel 10) reads text[10]. Trimming means an entry of only spaces gives an
    // empty description.
    return FieldText(appointments.text[entry], kAppointmentWidth).trimmed();
}

QString ChannelName(int channel) { return QString::fromUtf8(kChannels[static_cast<size_t>(channel)].name); }
QString ChannelUnit(int channel) { return QString::fromUtf8(kChannels[static_cast<size_t>(channel)].unit); }

}  // namespace rkv
