/*
 * Parses and formats the values the settings pages type or show: time zones, the NTP server name,
 * the packed Modbus RTU word, the BACnet port, IPv4 addresses and fixed-width device text fields.
 * Each function is independent and keeps no state, so they can be called in any order.
 */
#include "rules/settings_rules.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/parameter_catalogue.h"
#include "model/text.h"

namespace rkv {

// Spaces and any character other than a sign, a colon or a digit are skipped. A sign is taken once
// and only before the first hour digit, the colon once, and at most two digits on each side. For
// example, "+5:30" gives 19800 seconds and the text "+5:30", and "-3" gives -10800 and "-3:00".
// Empty text gives zero and "+0:00".
std::optional<TimeZone> ParseTimeZone(const QString& text) {
    bool signAllowed = true;
    bool inHours = true;
    bool positive = true;
    int hours = 0;
    int minutes = 0;
    int digits = 0;  // digits taken of the current number
    for (const QChar c : text) {
        if (c == u' ') continue;
        if (c == u'-' || c == u'+') {
            if (!signAllowed) return std::nullopt;
            signAllowed = false;
            positive = c == u'+';
        } else if (c == u':') {
            if (!inHours) return std::nullopt;
            inHours = false;
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            const int digit = c.unicode() - u'0';
            if (inHours) {
                signAllowed = false;
                if (digits == 2) return std::nullopt;
                ++digits;
                hours = hours * 10 + digit;
                // The check runs after each digit, so "15" is refused on its second digit.
                if (hours > 14) return std::nullopt;
            } else {
                // Minutes need a sign or an hour digit before the colon.
                if (signAllowed) return std::nullopt;
                if (digits == 2) return std::nullopt;
                ++digits;
                minutes = minutes * 10 + digit;
                if (minutes > 59) return std::nullopt;
            }
        }
        // Any other character is ignored.
    }
    const int32_t magnitude = hours * 3600 + minutes * 60;
    TimeZone zone;
    zone.offsetSeconds = positive ? magnitude : -magnitude;
    zone.text = QString::asprintf("%c%d:%02d", positive ? '+' : '-', hours, minutes);
    return zone;
}

QString TimeZoneText(int32_t offsetSeconds) {
    // Widened first: the magnitude of the lowest int32 does not fit an int32.
    const long long magnitude = std::llabs(static_cast<long long>(offsetSeconds));
    // For example, -19800 gives "-5:30".
    return QString::asprintf("%c%lld:%02lld", offsetSeconds >= 0 ? '+' : '-', magnitude / 3600,
                             (magnitude % 3600) / 60);
}

QString TimeZoneMessage() {
    return QStringLiteral("Недопустимое значение в <Часовой пояс> должно быть в диапазоне:\n от -14:00  до +14:00");
}

// Every character must be one of kNtpServerCharacters; an empty name passes.
std::optional<QString> CheckNtpServer(const QString& server) {
    const QString allowed = QString::fromLatin1(kNtpServerCharacters);
    for (const QChar c : server) {
        if (!allowed.contains(c))
            return QStringLiteral("Недопустимый символ в <NTP сервер> должно быть в диапазоне:\n \"%1\"").arg(allowed);
    }
    return std::nullopt;
}

// Bits 0-2 hold the baud, bits 4-5 the parity, bit 6 the stop bits and bits 8-15 the delay. The
// unused codes (baud 7, parity 3) and a delay above the catalogue's highest whole value are folded
// back into range. For example, 0x0A15 gives baud 5, parity 1, stop 0 and delay 10.
RtuSettings DecodeRtuSettings(uint16_t word) {
    RtuSettings settings;
    settings.baud = word & 0x7;
    if (settings.baud == 7) settings.baud = 6;
    settings.parity = (word >> 4) & 0x3;
    if (settings.parity == 3) settings.parity = 0;
    settings.stop = (word >> 6) & 0x1;
    settings.delay = (word >> 8) & 0xFF;
    const int longestDelay = HighestWhole(ParamLimit::ResponseDelay);
    if (settings.delay > longestDelay) settings.delay = longestDelay;
    return settings;
}

uint16_t EncodeRtuSettings(const RtuSettings& settings) {
    // This is the inverse of the decode, and it leaves bits 3 and 7 zero: baud 5, parity 1, stop 0
    // and delay 10 give 5 + 16 + 2560 = 0x0A15.
    return static_cast<uint16_t>(settings.baud + settings.parity * 16 + settings.stop * 64 + settings.delay * 256);
}

// Only the low 16 bits are kept, so -1 becomes 65535.
uint32_t BacnetPortFromNumber(int number) { return static_cast<uint16_t>(number); }

QString BacnetPortText(uint32_t field) { return QString::number(static_cast<int32_t>(field)); }

uint32_t IpFromOctets(const uint8_t (&octets)[4]) {
    return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) | octets[3];
}

void IpToOctets(uint32_t address, uint8_t (&octets)[4]) {
    octets[0] = static_cast<uint8_t>(address >> 24);
    octets[1] = static_cast<uint8_t>(address >> 16);
    octets[2] = static_cast<uint8_t>(address >> 8);
    octets[3] = static_cast<uint8_t>(address);
}

void EncodeDeviceField(const QString& text, char* field, size_t width) {
    // The buffer starts as the field's current bytes, so any byte ToDeviceText leaves alone goes
    // back unchanged. Only `width` bytes are copied back, so the extra byte never reaches the
    // field.
    std::vector<char> buffer(field, field + width);
    buffer.push_back('\0');  // room for the NUL after `width` characters
    ToDeviceText(text, buffer.data(), width);
    std::memcpy(field, buffer.data(), width);
}

}  // namespace rkv
