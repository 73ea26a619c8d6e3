// The two links behind the worker: the report protocol over the emulated
// device and the simulated module. A record written through either comes back
// whole on the read of its record; the simulated module keeps the Ethernet
// record's Modbus address and byte 19 in its identity record and sends
// nothing anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <numeric>
#include <vector>

#include "model/device_model.h"
#include "tools/emulator/module_emulator.h"
#include "usb/report_link.h"
#include "usb/simulated_link.h"

namespace rkv::test {
namespace {

// The bytes 1, 2, 3, ... of a record's size.
std::vector<uint8_t> Pattern(size_t size, uint8_t first) {
    // `first` comes from the caller, and the bytes wrap past 255: a start of 0xFE gives FE, FF,
    // 00. Seeding with the write code gives each record different content.
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// A write code paired with the read code that returns the same record.
struct RoundTrip {
    int32_t write;
    int32_t read;
};

// The record writes whose record one read brings back as a whole.
constexpr RoundTrip kRoundTrips[] = {{USB_WriteEthernet, USB_ReadEthernet},
                                     {USB_WriteWDR, USB_ReadWDR},
                                     {USB_WriteSNTP, USB_ReadSNTP},
                                     {USB_WriteAppointments, USB_ReadAppointments}};

// With `true` the test runs `ReportLink` over the emulator, opened at construction. With `false`
// it runs `SimulatedLink` over the model alone. Defaults are applied first, so each record has its
// normal content.
class LinksTest : public ::testing::TestWithParam<bool> {
protected:
    LinksTest() {
        ApplyDefaults(model);
        if (GetParam()) {
            auto report = std::make_unique<ReportLink>(model, emulator);
            EXPECT_EQ(report->open(), OpenResult::Opened);
            link = std::move(report);
        } else {
            link = std::make_unique<SimulatedLink>(model);
        }
    }
    DeviceModel model;
    ModuleEmulator emulator;
    // Declared last, so it is destroyed before the model and emulator it was built from.
    std::unique_ptr<ModuleLink> link;
};

TEST_P(LinksTest, ARecordWrittenComesBackWholeOnItsRead) {
    for (const RoundTrip& trip : kRoundTrips) {
        const size_t size = ReadRecordSlotFor(model, trip.read).exchange.size();
        ASSERT_GT(size, 0u) << trip.read;
        const std::vector<uint8_t> written = Pattern(size, static_cast<uint8_t>(trip.write));
        ASSERT_TRUE(link->writeRecord(trip.write, written)) << trip.write;

        // The buffer is prefilled with 0xEE and sized for any record. Only `readSize` decides how
        // much counts, and the vector is cut to that length before comparing.
        std::vector<uint8_t> read(kBufferSize, 0xEE);
        size_t readSize = 0;
        ASSERT_TRUE(link->readRecord(trip.read, read, readSize)) << trip.read;
        ASSERT_EQ(readSize, size) << trip.read;
        read.resize(readSize);
        EXPECT_EQ(read, written) << "record of " << trip.read;
    }
}

TEST_P(LinksTest, TheWriteAllSequenceReportsEachRecordInOrder) {
    const std::vector<uint8_t> wdr = Pattern(sizeof(WdrBlock), 7);
    const std::vector<uint8_t> sntp = Pattern(sizeof(SntpBlock), 9);
    const RecordWrite sequence[] = {{USB_WriteWDR, wdr.data(), wdr.size()}, {USB_WriteSNTP, sntp.data(), sntp.size()}};
    std::vector<int> written;
    // The callback receives each record's code as it is written, so the order can be checked.
    // Reading SNTP back then shows the last record arrived whole.
    ASSERT_TRUE(link->writeSequence(sequence, [&](uint8_t code) { written.push_back(code); }));
    EXPECT_EQ(written, (std::vector<int>{USB_WriteWDR, USB_WriteSNTP}));
    std::vector<uint8_t> read(kBufferSize);
    size_t size = 0;
    ASSERT_TRUE(link->readRecord(USB_ReadSNTP, read, size));
    read.resize(size);
    EXPECT_EQ(read, sntp);
}

INSTANTIATE_TEST_SUITE_P(ReportAndSimulated, LinksTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Report" : "Simulated"; });

class SimulatedLinkTest : public ::testing::Test {
protected:
    SimulatedLinkTest() { ApplyDefaults(model); }
    DeviceModel model;
    SimulatedLink link{model};
};

TEST_F(SimulatedLinkTest, EthernetModbusAddressAndByte19LiveInTheIdentityRecord) {
    EthernetBlock ethernet{};
    // The fill of 0x11 leaves every other field nonzero, so `bacnetPort` can show these fields
    // survive untouched.
    std::memset(&ethernet, 0x11, sizeof ethernet);
    // On write, `rtuAddress` goes into the identity record's `spare7` and `spare19` into `spare6`.
    // On read they are taken back from there.
    ethernet.rtuAddress = 42;
    ethernet.spare19 = 0x5A;
    ASSERT_TRUE(link.writeRecord(USB_WriteEthernet, {reinterpret_cast<const uint8_t*>(&ethernet), sizeof ethernet}));
    EXPECT_EQ(model.simulated.avsnc.spare7, 42);
    EXPECT_EQ(model.simulated.avsnc.spare6, 0x5A);

    // Changed in the identity record, they come back in the Ethernet record.
    model.simulated.avsnc.spare7 = 7;
    model.simulated.avsnc.spare6 = 0xA5;
    EthernetBlock read{};
    size_t size = 0;
    ASSERT_TRUE(link.readRecord(USB_ReadEthernet, {reinterpret_cast<uint8_t*>(&read), sizeof read}, size));
    EXPECT_EQ(size, sizeof read);
    EXPECT_EQ(read.rtuAddress, 7);
    EXPECT_EQ(read.spare19, 0xA5);
    EXPECT_EQ(read.bacnetPort, ethernet.bacnetPort);
}

TEST_F(SimulatedLinkTest, CommandsSucceedWithoutChangingTheModuleAndTheIdentityHasNothingToCheck) {
    const SimulatedModule before = model.simulated;
    for (int32_t code : {USB_SetClock, USB_SetAOut2, USB_CalibrateChannel, USB_DefaultDAC, USB_EraseFlash})
        EXPECT_TRUE(link.command(code)) << code;
    EXPECT_TRUE(link.commandUnacknowledged(USB_Reboot));
    const std::vector<uint8_t> block(sizeof(FirmwareBlockData), 0xFF);
    EXPECT_TRUE(link.writeRecord(USB_WriteBlock, block)) << "a firmware block is taken and dropped";
    // Byte comparison of the whole simulated module against the snapshot taken before the
    // commands.
    EXPECT_EQ(std::memcmp(&before, &model.simulated, sizeof before), 0);

    // Preset to a value so that its clearing by `identify` is visible.
    std::optional<ModuleLink::Identity> answer = ModuleLink::Identity{1, 2, 3};
    EXPECT_TRUE(link.identify(answer));
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(link.isOpen());
    EXPECT_FALSE(link.checksIdentity());
    EXPECT_FALSE(link.restarts());
    EXPECT_FALSE(link.abandoned());
}

TEST_F(SimulatedLinkTest, AWriteOfEveryRecordLeavesTheModuleToBeReadAgain) {
    model.AvsncValid = true;
    model.EthernetValid = true;
    model.FirmwareVersion = 0x0300;
    // Even an empty sequence clears both validity flags and drops the firmware version to the
    // floor, so the records are read again.
    ASSERT_TRUE(link.writeSequence({}, [](uint8_t) {}));
    EXPECT_FALSE(model.AvsncValid.load());
    EXPECT_FALSE(model.EthernetValid.load());
    EXPECT_EQ(model.FirmwareVersion.load(), kFirmwareVersionFloor);
}

}  // namespace
}  // namespace rkv::test
