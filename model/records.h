// Module records: packed little-endian byte layouts exchanged with the module
// and stored in configuration files byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rkv {

// __BYTE_ORDER__ and __ORDER_LITTLE_ENDIAN__ are predefined by GCC and Clang; inside a
// static_assert an undefined name does not compile, so a compiler without them fails the build
// here as well.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are copied whole; the host must be little-endian");

#pragma pack(push, 1)

// The status record, 144 bytes with no padding. Every field sits at the offset asserted below, so
// changing a field's type or order moves all later fields and breaks those checks. ChannelValue
// reads values, aoVolts, batteryVolts, diStates and faultBits from it.
struct StatusBlock {
    uint16_t diStates;
    uint32_t adcCodes[10];
    float values[10];
    uint16_t faultBits;
    uint16_t dacCodes[4];
    float aoVolts[4];
    uint32_t date;  // byte 0 day, byte 1 month, bytes 2-3 year
    uint32_t time;  // byte 0 seconds, byte 1 minutes, bytes 2-3 hours
    float batteryVolts;
    uint8_t mac[6];
    uint8_t ip[4];
    uint8_t mask[4];
    uint8_t gateway[4];
    uint8_t dns[4];
    uint8_t reserved[2];
};

struct EthernetBlock {
    uint8_t ip[4];
    uint8_t mask[4];
    uint8_t gateway[4];
    uint8_t dns[4];
    uint16_t dhcp;
    uint8_t rtuAddress;
    // Offset 19. The simulated module mirrors this byte in AvsncBlock::spare6.
    uint8_t spare19;
    // Example: 0x0A53 gives baud code 3 (bits 0-2 = 011), parity code 1 (bits 4-5 = 01), stop-bit
    // flag 1 (bit 6) and a 10 ms delay (high byte 0x0A). Bits 3 and 7 are not part of any field.
    uint16_t rtuSettings;  // bits 0-2 baud, 4-5 parity, 6 stop bits, 8-15 delay ms
    uint32_t bacnetPort;
    char bacnetPassword[20];
};

struct TInParams {
    uint16_t sensorType;
    uint16_t calCode;
    float min;
    float max;
    float correction;
    // Pads the entry to 24 bytes, so four entries make the 96-byte TInsBlock.
    uint8_t reserved[8];
};

struct TInsBlock {
    TInParams t[4];
};

struct AInParams {
    uint16_t mode;
    uint16_t calCode;
    float lowValue;
    float highValue;
    float min;
    float max;
    float correction;
    // Pads the entry to 40 bytes, so six entries make the 240-byte AInsBlock.
    uint8_t reserved[16];
};

struct AInsBlock {
    AInParams a[6];
};

// Five bytes, and dacCal lies unaligned at offset 1. Copy it out rather than binding a pointer or
// reference to the member.
struct AoCalEntry {
    uint8_t spare;
    int32_t dacCal;
};

// 96 (tIns) + 240 (aIns) + 4 × 5 (aoCal) = 356 bytes, as asserted below.
struct CalibrateBlock {
    TInsBlock tIns;
    AInsBlock aIns;
    AoCalEntry aoCal[4];
};

// 8 bytes of version, serial and spares, then 16 + 48 text bytes: 72 in all.
struct AvsncBlock {
    uint8_t fwMajor;
    uint8_t fwMinor;
    uint8_t serialYear;
    uint8_t serialMonth;
    uint16_t serialNumber;
    uint8_t spare6;  // the simulated module keeps Ethernet byte 19 here
    uint8_t spare7;  // the simulated module keeps its Modbus address here
    char name[16];
    char comment[48];
};

// 2 + 24 + 4 = 30 bytes; tzOffset is unaligned at offset 26.
struct SntpBlock {
    uint16_t autoTime;
    char ntpServer[24];
    int32_t tzOffset;
};

// Four start levels and four link-loss levels (16 bytes each), then four 16-bit words: 40 bytes.
struct WdrBlock {
    float aoStart[4];
    float aoLinkLoss[4];
    uint16_t linkLossMask;
    uint16_t linkCheckMode;
    uint16_t linkLossTime;
    uint16_t bacnetLinkLossTime;
};

// 20 texts of 20 bytes make the 400-byte AppointmentsBlock. StatusChannel::appointment indexes
// these texts.
inline constexpr int kAppointmentCount = 20;
inline constexpr int kAppointmentWidth = 20;

// Descriptions: T1-T4 at 0..3, AI1-AI6 at 4..9, AO1-AO4 at 10..13, DI1-DI6 at 14..19.
struct AppointmentsBlock {
    // Fixed-width fields. ChannelDescription always reads an entry with the width
    // kAppointmentWidth and never relies on a terminator.
    char text[kAppointmentCount][kAppointmentWidth];
};

// Payload of the set-clock command.
struct ClockSettingData {
    // Same byte order as StatusBlock's date word followed by its time word: day, month, 16-bit
    // year, then second, minute, 16-bit hour, 8 bytes in all.
    uint8_t day;
    uint8_t month;
    uint16_t year;
    uint8_t second;
    uint8_t minute;
    uint16_t hour;
};

// Payload of one firmware block write: absolute flash address and 128 image bytes.
struct FirmwareBlockData {
    // 4 + 128 = 132 bytes, as asserted below.
    uint32_t address;
    uint8_t data[128];
};

#pragma pack(pop)

// These checks pin each record's size and field offsets. The module's byte layout and saved files
// depend on them, so a layout change fails the build instead of silently shifting fields.
static_assert(sizeof(StatusBlock) == 144);
static_assert(offsetof(StatusBlock, adcCodes) == 2);
static_assert(offsetof(StatusBlock, values) == 42);
static_assert(offsetof(StatusBlock, faultBits) == 82);
static_assert(offsetof(StatusBlock, dacCodes) == 84);
static_assert(offsetof(StatusBlock, aoVolts) == 92);
static_assert(offsetof(StatusBlock, date) == 108);
static_assert(offsetof(StatusBlock, time) == 112);
static_assert(offsetof(StatusBlock, batteryVolts) == 116);
static_assert(offsetof(StatusBlock, mac) == 120);
static_assert(offsetof(StatusBlock, ip) == 126);
static_assert(offsetof(StatusBlock, mask) == 130);
static_assert(offsetof(StatusBlock, gateway) == 134);
static_assert(offsetof(StatusBlock, dns) == 138);
static_assert(offsetof(StatusBlock, reserved) == 142);

// 16 address bytes, dhcp, two single bytes and rtuSettings, the 4-byte port, then the 20-byte
// password: 46 in all.
static_assert(sizeof(EthernetBlock) == 46);
static_assert(offsetof(EthernetBlock, mask) == 4);
static_assert(offsetof(EthernetBlock, gateway) == 8);
static_assert(offsetof(EthernetBlock, dns) == 12);
static_assert(offsetof(EthernetBlock, dhcp) == 16);
static_assert(offsetof(EthernetBlock, rtuAddress) == 18);
static_assert(offsetof(EthernetBlock, spare19) == 19);
static_assert(offsetof(EthernetBlock, rtuSettings) == 20);
static_assert(offsetof(EthernetBlock, bacnetPort) == 22);
static_assert(offsetof(EthernetBlock, bacnetPassword) == 26);

static_assert(sizeof(TInParams) == 24);
static_assert(offsetof(TInParams, calCode) == 2);
static_assert(offsetof(TInParams, min) == 4);
static_assert(offsetof(TInParams, max) == 8);
static_assert(offsetof(TInParams, correction) == 12);
static_assert(offsetof(TInParams, reserved) == 16);
static_assert(sizeof(TInsBlock) == 96);

static_assert(sizeof(AInParams) == 40);
static_assert(offsetof(AInParams, calCode) == 2);
static_assert(offsetof(AInParams, lowValue) == 4);
static_assert(offsetof(AInParams, highValue) == 8);
static_assert(offsetof(AInParams, min) == 12);
static_assert(offsetof(AInParams, max) == 16);
static_assert(offsetof(AInParams, correction) == 20);
static_assert(offsetof(AInParams, reserved) == 24);
static_assert(sizeof(AInsBlock) == 240);

static_assert(sizeof(AoCalEntry) == 5);
static_assert(offsetof(AoCalEntry, dacCal) == 1);
static_assert(sizeof(CalibrateBlock) == 356);
static_assert(offsetof(CalibrateBlock, aIns) == 96);
static_assert(offsetof(CalibrateBlock, aoCal) == 336);

static_assert(sizeof(AvsncBlock) == 72);
static_assert(offsetof(AvsncBlock, serialYear) == 2);
static_assert(offsetof(AvsncBlock, serialMonth) == 3);
static_assert(offsetof(AvsncBlock, serialNumber) == 4);
static_assert(offsetof(AvsncBlock, spare6) == 6);
static_assert(offsetof(AvsncBlock, spare7) == 7);
static_assert(offsetof(AvsncBlock, name) == 8);
static_assert(offsetof(AvsncBlock, comment) == 24);

static_assert(sizeof(SntpBlock) == 30);
static_assert(offsetof(SntpBlock, ntpServer) == 2);
static_assert(offsetof(SntpBlock, tzOffset) == 26);

static_assert(sizeof(WdrBlock) == 40);
static_assert(offsetof(WdrBlock, aoLinkLoss) == 16);
static_assert(offsetof(WdrBlock, linkLossMask) == 32);
static_assert(offsetof(WdrBlock, linkCheckMode) == 34);
static_assert(offsetof(WdrBlock, linkLossTime) == 36);
static_assert(offsetof(WdrBlock, bacnetLinkLossTime) == 38);

static_assert(sizeof(AppointmentsBlock) == 400);

static_assert(sizeof(ClockSettingData) == 8);
static_assert(offsetof(ClockSettingData, year) == 2);
static_assert(offsetof(ClockSettingData, second) == 4);
static_assert(offsetof(ClockSettingData, minute) == 5);
static_assert(offsetof(ClockSettingData, hour) == 6);

static_assert(sizeof(FirmwareBlockData) == 132);
static_assert(offsetof(FirmwareBlockData, data) == 4);

// One of each record a module answers with: the exchange buffers the worker
// reads into, the simulated module, the module emulator's own records.
struct ModuleRecords {
    // The empty braces zero every byte of each record until a read fills it.
    StatusBlock status{};
    EthernetBlock ethernet{};
    CalibrateBlock calibrate{};
    AvsncBlock avsnc{};
    SntpBlock sntp{};
    WdrBlock wdr{};
    AppointmentsBlock appointments{};
};

}  // namespace rkv
