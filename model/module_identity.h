// Facts about the module's identity, written once: its two variants (the
// microcontroller, the model text, the image files it takes, where an image
// goes in its flash) and the texts of a serial number, a firmware version and
// an IPv4 address as every view prints them.
#pragma once

#include <QString>
#include <cstdint>

#include "model/records.h"

namespace rkv {

struct ModuleVariant {
    uint8_t deviceCode;     // high byte of SoftwareCode
    const char* mcu;        // "STM32F407"
    uint32_t imageMcuCode;  // microcontroller code in an image file's header
    uint32_t flashBase;     // flash address of the image's first byte
    uint32_t imageSize;     // bytes of a whole image
};

inline constexpr ModuleVariant kModuleVariants[2] = {
    {0x81, "STM32F407", 0x3144CFA2u, 0x08080000u, 0x80000u},
    {0x8A, "GD32F450", 0x3144CF34u, 0x08100000u, 0x100000u},
};

// The variant of a module by its SoftwareCode (device code in the high
// byte); nullptr for any other device.
const ModuleVariant* VariantOfSoftwareCode(uint16_t softwareCode);
// The microcontroller's name ("STM32F407"); empty for an unknown device.
QString VariantMcuName(uint16_t softwareCode);
// "VELTRO-208 (STM32F407)".
QString ModelName(const ModuleVariant& variant);
// The same by SoftwareCode; `unknown` for an unknown device.
QString ModelName(uint16_t softwareCode, const QString& unknown = QStringLiteral("?"));

// "2405017": two digits of year, two of month, three of number.
QString SerialText(const AvsncBlock& avsnc);
// "3.4".
QString FirmwareText(const AvsncBlock& avsnc);
// "192.168.1.235" from four bytes, the first octet at the lowest offset.
QString Ipv4Text(const uint8_t* octets);
// "AB:01:00:FF:10:09": the module's MAC address as every view prints it.
QString MacText(const uint8_t (&mac)[6]);

// The module clock's fields as the status record packs them: date byte 0
// the day, byte 1 the month, bytes 2-3 the year; time byte 0 the seconds,
// byte 1 the minutes, bytes 2-3 the hours. Not checked: a clock never set
// unpacks to whatever it holds.
struct ModuleClock {
    unsigned year = 0, month = 0, day = 0;
    unsigned hour = 0, minute = 0, second = 0;
};
ModuleClock UnpackModuleClock(uint32_t date, uint32_t time);

}  // namespace rkv
