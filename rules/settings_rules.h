// The value rules of the settings page: time zone, NTP server name, the
// Modbus RTU word, the BACnet port and the IP addresses. No widgets.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace rkv {

// The result of a time-zone text accepted by ParseTimeZone: the offset in
// seconds and the normalised text ("-0:00" stays "-0:00" with offset 0).
struct TimeZone {
    int32_t offsetSeconds = 0;
    QString text;
};

// Reads a typed time zone ("+3", "-3:30", "UTC+3", " + 9 : 30 "): an optional
// sign, at most two hour digits (0 to 14), then optionally a colon and at most
// two minute digits (0 to 59). Spaces and letters are ignored. Nothing when
// the text is refused.
std::optional<TimeZone> ParseTimeZone(const QString& text);

// An offset in seconds as "%c%d:%02d": '+' from 0 up, '-' below 0, whole
// hours, colon, remaining minutes; remaining seconds are dropped.
QString TimeZoneText(int32_t offsetSeconds);

// The message for a refused time zone.
QString TimeZoneMessage();

// The characters an NTP server name may hold.
inline constexpr const char* kNtpServerCharacters = "abcdefghijklmnopqrstuvwxyz0123456789.-_";
// Typing in the server edit stops here, so a typed name always leaves room
// for the NUL in its 24-byte field; a 24-character name read from a module
// is still shown and written back whole.
inline constexpr int kNtpServerTypingLimit = 23;

// The message for the first character of `server` outside the allowed set,
// or nothing when every character is allowed (an empty name passes).
std::optional<QString> CheckNtpServer(const QString& server);

// The Modbus RTU port word as the page shows it: list indexes and the delay.
struct RtuSettings {
    int baud = 0;    // 0..6
    int parity = 0;  // 0..2
    int stop = 0;    // 0..1
    int delay = 0;   // 0..20 milliseconds
};

// Reads the word: baud index 7 shows as 6, parity 3 as 0, a delay above 20
// as 20.
RtuSettings DecodeRtuSettings(uint16_t word);
// baud + 16 x parity + 64 x stop + 256 x delay; bits 3 and 7 are 0.
uint16_t EncodeRtuSettings(const RtuSettings& settings);

// The BACnet port field from the typed number: modulo 65536, zero-extended.
uint32_t BacnetPortFromNumber(int number);
// The port field as the page shows it: a signed decimal number.
QString BacnetPortText(uint32_t field);

// IP addresses: the record's four octets (first octet first) and the
// IP-address control's 32-bit value (first octet in the high byte).
uint32_t IpFromOctets(const uint8_t (&octets)[4]);
void IpToOctets(uint32_t address, uint8_t (&octets)[4]);

// Encodes `text` with ToDeviceText (limit: the field's width) into a fixed
// module field. The edits keep their texts short enough for the NUL to fall
// inside the field; a longer text is cut at the field's end and never
// written past it. Bytes after the NUL keep what they held.
void EncodeDeviceField(const QString& text, char* field, size_t width);
template <size_t N>
void EncodeDeviceField(const QString& text, char (&field)[N]) {
    EncodeDeviceField(text, field, N);
}

}  // namespace rkv
