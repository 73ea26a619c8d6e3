// The command and variant tables: every code the link uses is in the command
// table once, with one kind, and the variant table agrees with the firmware
// images and flash layouts the module's two variants take.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "model/commands.h"
#include "model/device_model.h"
#include "model/module_identity.h"
#include "operations/firmware_image.h"
#include "tests/service_pages/image_files.h"
#include "usb/firmware_transfer.h"

namespace rkv::test {
namespace {

// Every code of the UsbCommand enumeration but USB_None.
constexpr int32_t kAllCodes[] = {
    USB_ReadStatus,       USB_ReadEthernet,      USB_ReadAVSNC,        USB_ReadWDR,          USB_ReadSNTP,
    USB_ReadSoftwareCode, USB_SetClock,          USB_Reboot,           USB_SetAOut1,         USB_SetAOut2,
    USB_SetAOut3,         USB_SetAOut4,          USB_WriteEthernet,    USB_WriteTIns,        USB_WriteAIns,
    USB_WriteComment,     USB_WriteWDR,          USB_WriteSNTP,        USB_ReadAppointments, USB_WriteAppointments,
    USB_WriteSerialNumber, USB_ReadCalibrate,    USB_CalibrateChannel, USB_DefaultADC,       USB_DefaultDAC,
    USB_EraseFlash,       USB_WriteBlock,        USB_FinishUpdate,     USB_PollBeforeUpdate, USB_PollAfterRestart,
    USB_PollAfterRestore, USB_WriteAll,          USB_Error};

TEST(CommandTable, EveryCodeOnceWithItsOwnName) {
    std::set<std::string> names;
    for (int32_t code : kAllCodes) {
        const CommandInfo* info = FindCommand(code);
        ASSERT_NE(info, nullptr) << code;
        EXPECT_EQ(info->code, code);
        EXPECT_TRUE(names.insert(info->name).second) << info->name << " twice";
        EXPECT_EQ(std::string(info->name).rfind("USB_", 0), 0u) << info->name;
    }
    for (int32_t code : {0, 2, 39, 64, 197, 254, 256, -1}) {
        EXPECT_EQ(FindCommand(code), nullptr) << code;
        EXPECT_FALSE(IsKnownCommand(code)) << code;
        EXPECT_FALSE(IsShownCommand(code)) << code;
    }
}

// The worker's classes of commands, from the table: reads come back in
// chunks into a record, record writes go out in chunks, and the
// notifications are never carried out as requests.
TEST(CommandTable, KindsAsTheWorkerUsesThem) {
    const std::set<int32_t> reads = {USB_ReadStatus, USB_ReadEthernet,     USB_ReadAVSNC,    USB_ReadWDR,
                                     USB_ReadSNTP,   USB_ReadAppointments, USB_ReadCalibrate};
    const std::set<int32_t> configurationWrites = {USB_WriteEthernet, USB_WriteTIns, USB_WriteAIns,        USB_WriteComment,
                                                   USB_WriteWDR,      USB_WriteSNTP, USB_WriteAppointments};
    const std::set<int32_t> notifications = {USB_PollBeforeUpdate, USB_PollAfterRestart, USB_PollAfterRestore, USB_Error};
    for (int32_t code : kAllCodes) {
        EXPECT_EQ(IsReadCommand(code), reads.count(code) == 1) << code;
        EXPECT_EQ(IsRecordWrite(code), configurationWrites.count(code) == 1) << code;
        EXPECT_EQ(IsWriteCommand(code), configurationWrites.count(code) == 1 || code == USB_WriteSerialNumber) << code;
        EXPECT_EQ(IsKnownCommand(code), notifications.count(code) == 0) << code;
        const int kinds = int(IsReadCommand(code)) + int(IsWriteCommand(code)) + int(IsShortCommand(code));
        EXPECT_LE(kinds, 1) << code;
    }
    // The window shows what changes what it shows, never the serial number's
    // write or the poll phases (those go to the firmware page).
    for (int32_t code : reads) EXPECT_TRUE(IsShownCommand(code)) << code;
    for (int32_t code : {USB_WriteSerialNumber, USB_PollBeforeUpdate, USB_PollAfterRestart, USB_Error, USB_Reboot})
        EXPECT_FALSE(IsShownCommand(code)) << code;
}

// The record each command reads or writes, and the bytes that slot stands for
// in the current records, the exchange buffers and the simulated module: the
// worker and the simulation copy exactly these.
TEST(CommandTable, RecordSlotsAndTheirBytes) {
    const struct {
        int32_t code;
        RecordSlot slot;
        size_t size;  // bytes on the link
    } withRecord[] = {
        {USB_ReadStatus, RecordSlot::Status, sizeof(StatusBlock)},
        {USB_ReadEthernet, RecordSlot::Ethernet, 46},
        {USB_ReadAVSNC, RecordSlot::Avsnc, 72},
        {USB_ReadWDR, RecordSlot::Wdr, 40},
        {USB_ReadSNTP, RecordSlot::Sntp, 30},
        {USB_ReadAppointments, RecordSlot::Appointments, 400},
        {USB_ReadCalibrate, RecordSlot::Calibrate, 356},
        {USB_WriteEthernet, RecordSlot::Ethernet, 46},
        {USB_WriteTIns, RecordSlot::TIns, 96},
        {USB_WriteAIns, RecordSlot::AIns, 240},
        {USB_WriteComment, RecordSlot::Comment, 48},
        {USB_WriteWDR, RecordSlot::Wdr, 40},
        {USB_WriteSNTP, RecordSlot::Sntp, 30},
        {USB_WriteAppointments, RecordSlot::Appointments, 400},
        {USB_WriteSerialNumber, RecordSlot::Serial, 4},
        {USB_CalibrateChannel, RecordSlot::Calibrate, 356},
        {USB_DefaultADC, RecordSlot::Calibrate, 356},
        {USB_DefaultDAC, RecordSlot::Calibrate, 356},
    };
    auto model = std::make_unique<DeviceModel>();
    std::set<int32_t> listed;
    for (const auto& w : withRecord) {
        listed.insert(w.code);
        EXPECT_EQ(CommandRecord(w.code), w.slot) << w.code;
        EXPECT_EQ(RecordIn(*model, w.slot).size, w.size) << w.code;
        EXPECT_EQ(RecordIn(model->simulated, w.slot).size, w.size) << w.code;
        if (IsReadCommand(w.code)) {
            const ReadRecordSlot read = ReadRecordSlotFor(*model, w.code);
            EXPECT_EQ(read.exchange.size(), w.size) << w.code;
            EXPECT_EQ(read.current.size(), w.size) << w.code;
            EXPECT_EQ(read.exchange.data(), RecordIn(model->exchange, w.slot).data) << w.code;
            EXPECT_EQ(read.current.data(), RecordIn(*model, w.slot).data) << w.code;
        }
    }
    for (int32_t code : kAllCodes)
        if (listed.count(code) == 0) {
            EXPECT_EQ(CommandRecord(code), RecordSlot::None) << code;
        }
    // The parts of a record lie where the record has them.
    EXPECT_EQ(RecordIn(*model, RecordSlot::Comment).data, reinterpret_cast<uint8_t*>(model->avsnc.comment));
    EXPECT_EQ(RecordIn(*model, RecordSlot::Serial).data, &model->avsnc.serialYear);
    EXPECT_EQ(RecordIn(*model, RecordSlot::AIns).data, reinterpret_cast<uint8_t*>(&model->calibrate.aIns));
    EXPECT_EQ(RecordIn(*model, RecordSlot::None).data, nullptr);
}

// Which validity flags a slot clears: the identity's for its parts, both
// inputs' for the calibration record, none for the status.
TEST(CommandTable, ValidityFlagsOfEachSlot) {
    auto model = std::make_unique<DeviceModel>();
    DeviceModel& m = *model;
    std::atomic<bool>* flags[] = {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid,
                                  &m.SntpValid, &m.WdrValid,  &m.AppointmentsValid};
    const struct {
        RecordSlot slot;
        std::set<std::atomic<bool>*> cleared;
    } cases[] = {
        {RecordSlot::None, {}},
        {RecordSlot::Status, {}},
        {RecordSlot::Ethernet, {&m.EthernetValid}},
        {RecordSlot::Avsnc, {&m.AvsncValid}},
        {RecordSlot::Comment, {&m.AvsncValid}},
        {RecordSlot::Serial, {&m.AvsncValid}},
        {RecordSlot::Wdr, {&m.WdrValid}},
        {RecordSlot::Sntp, {&m.SntpValid}},
        {RecordSlot::Appointments, {&m.AppointmentsValid}},
        {RecordSlot::TIns, {&m.TInsValid}},
        {RecordSlot::AIns, {&m.AInsValid}},
        {RecordSlot::Calibrate, {&m.TInsValid, &m.AInsValid}},
    };
    for (const auto& c : cases) {
        for (std::atomic<bool>* flag : flags) flag->store(true);
        SetRecordValid(m, c.slot, false);
        for (std::atomic<bool>* flag : flags)
            EXPECT_EQ(flag->load(), c.cleared.count(flag) == 0) << static_cast<int>(c.slot);
    }
}

TEST(VariantTable, AgreesWithTheImagesAndFlashLayouts) {
    for (const ImageVariant* image : {&kStm32, &kGd32}) {
        const uint16_t softwareCode = static_cast<uint16_t>(image->deviceCode << 8 | 0x05);
        const ModuleVariant* variant = VariantOfSoftwareCode(softwareCode);
        ASSERT_NE(variant, nullptr) << image->name;
        EXPECT_EQ(VariantMcuName(softwareCode), QString::fromLatin1(image->name));
        EXPECT_EQ(ModelName(softwareCode), QStringLiteral("VELTRO-208 (%1)").arg(QLatin1String(image->name)));
        EXPECT_EQ(variant->imageMcuCode, image->mcuCode);
        const FlashLayout* layout = FlashLayoutFor(softwareCode);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->base, image->base);
        EXPECT_EQ(layout->imageSize, image->imageSize);
        EXPECT_EQ(static_cast<int>(layout->blockCount), image->blocks);
        const FirmwareVariant* firmware = FindFirmwareVariant(image->mcuCode);
        ASSERT_NE(firmware, nullptr);
        EXPECT_EQ(firmware->flash, layout);
        EXPECT_EQ(firmware->module, variant);
    }
    for (uint16_t code : {uint16_t{0x0000}, uint16_t{0x8000}, uint16_t{0x0181}, uint16_t{0xFF8A}}) {
        EXPECT_EQ(VariantOfSoftwareCode(code), nullptr) << code;
        EXPECT_TRUE(VariantMcuName(code).isEmpty()) << code;
        EXPECT_EQ(ModelName(code, QStringLiteral("???")), QStringLiteral("???")) << code;
    }
}

TEST(IdentityTexts, SerialFirmwareAndAddress) {
    AvsncBlock a{};
    a.fwMajor = 3;
    a.fwMinor = 10;
    a.serialYear = 5;
    a.serialMonth = 12;
    a.serialNumber = 7;
    EXPECT_EQ(FirmwareText(a), "3.10");
    EXPECT_EQ(SerialText(a), "0512007");
    const uint8_t ip[4] = {10, 0, 255, 1};
    EXPECT_EQ(Ipv4Text(ip), "10.0.255.1");
}

}  // namespace
}  // namespace rkv::test
