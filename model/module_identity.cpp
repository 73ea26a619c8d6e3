/*
 * Finds the module variant from the high byte of SoftwareCode, and formats the identity values the
 * views print: model name, serial number, firmware version, IPv4 and MAC texts, and the unpacked
 * module clock. Each lookup by SoftwareCode goes through VariantOfSoftwareCode. So an unknown
 * device gives a null variant, an empty microcontroller name or the caller's unknown text.
 */
#include "model/module_identity.h"

namespace rkv {

const ModuleVariant* VariantOfSoftwareCode(uint16_t softwareCode) {
    for (const ModuleVariant& variant : kModuleVariants)
        if (variant.deviceCode == (softwareCode >> 8)) return &variant;
    return nullptr;
}

QString VariantMcuName(uint16_t softwareCode) {
    const ModuleVariant* variant = VariantOfSoftwareCode(softwareCode);
    return variant != nullptr ? QString::fromLatin1(variant->mcu) : QString();
}

QString ModelName(const ModuleVariant& variant) {
    return QStringLiteral("VELTRO-208 (%1)").arg(QLatin1String(variant.mcu));
}

QString ModelName(uint16_t softwareCode, const QString& unknown) {
    const ModuleVariant* variant = VariantOfSoftwareCode(softwareCode);
    return variant != nullptr ? ModelName(*variant) : unknown;
}

QString SerialText(const AvsncBlock& avsnc) {
    // %03d pads the number to three digits but does not cut it, so a number of 1000 or more makes
    // the text longer.
    return QString::asprintf("%02d%02d%03d", avsnc.serialYear, avsnc.serialMonth, static_cast<int>(avsnc.serialNumber));
}

QString FirmwareText(const AvsncBlock& avsnc) { return QString::asprintf("%d.%d", avsnc.fwMajor, avsnc.fwMinor); }

QString Ipv4Text(const uint8_t* octets) {
    return QString::asprintf("%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
}

QString MacText(const uint8_t (&m)[6]) {
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

ModuleClock UnpackModuleClock(uint32_t date, uint32_t time) {
    // Each value takes its top 16 bits and its two low bytes in turn: time 0x000C1E05 gives hour
    // 12, minute 30, second 5.
    return {date >> 16, (date >> 8) & 0xFFu, date & 0xFFu, time >> 16, (time >> 8) & 0xFFu, time & 0xFFu};
}

}  // namespace rkv
