// The firmware update sequence without a window and without a worker: the
// requests it stores, its status line and progress, the configuration it
// keeps, driven by the notifications the worker would send.
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "ui/service/core/firmware_update.h"

namespace rkv::test {
namespace {

class FirmwareUpdateTest : public ::testing::Test {
protected:
    // The defaults give a 0x81 module on firmware 0x0201; RefusesWithoutAnImageOrOnOldFirmware
    // lowers the version to check the old-firmware refusal.
    FirmwareUpdateTest() {
        ApplyDefaults(model, QString());
        model.SoftwareCode = 0x8101;
        model.FirmwareVersion = 0x0201;
    }
    void load(uint8_t deviceCode) {
        // The device code goes in the high byte and 1 in the low byte: 0x81 gives 0x8101 and 0x8A
        // gives 0x8A01. readFile checks the image against this code.
        model.SoftwareCode = static_cast<uint16_t>(deviceCode << 8 | 1);
        const QString path = dir.filePath("fw.rkv");
        // writeAllBlocks compares every block with `bytes`, so the image built here must leave its
        // payload there.
        ASSERT_TRUE(WriteBytes(path, MakeImageFile(deviceCode, bytes, 7)));
        ASSERT_TRUE(image.readFile(path, model.SoftwareCode));
    }
    // exchange(0) reads the pending request and clears it, so each request is seen once and a
    // second call returns 0 until the update asks again.
    int32_t taken() { return model.UsbRequestedCommand.exchange(0); }
    // Acknowledges blocks until the update asks for something else.
    void writeAllBlocks(FirmwareUpdate& u) {
        for (int n = 0; n < u.blockCount(); ++n) {
            ASSERT_EQ(taken(), USB_WriteBlock) << n;
            // Block n is written at the layout's base plus 128 bytes per block; for example, block
            // 3 goes to base + 384.
            ASSERT_EQ(model.FirmwareBlock.address, FlashLayoutFor(model.SoftwareCode)->base + 128u * n);
            ASSERT_EQ(std::memcmp(model.FirmwareBlock.data, bytes.data() + 128 * n, 128), 0) << n;
            if (n == u.blockCount() - 1) {
                // Before the last block is acknowledged the percentage still reads 99 %; it
                // reaches 100 % only once every block is done.
                EXPECT_EQ(u.percentText(), "99 %");
            }
            ASSERT_TRUE(u.onNotify(USB_WriteBlock, 1));
        }
    }

    QTemporaryDir dir;
    // The update writes its requests, block data and poll flags into this shared model, and the
    // tests read them back from it.
    DeviceModel model;
    FirmwareImage image;
    std::vector<uint8_t> bytes;
};

// Without keeping the configuration, the order is: erase, write blocks, finish, done. No poll
// after restart is requested.
TEST_F(FirmwareUpdateTest, EraseEveryBlockFinish) {
    for (uint8_t code : {uint8_t{0x81}, uint8_t{0x8A}}) {
        load(code);
        FirmwareUpdate u(model);
        ASSERT_EQ(u.start(image, false), FirmwareUpdate::StartResult::Started);
        EXPECT_EQ(u.statusText(), QString::fromUtf8(kUpdateStatusErasing));
        EXPECT_EQ(taken(), USB_EraseFlash);
        EXPECT_EQ(u.percentText(), "0 %");
        ASSERT_TRUE(u.onNotify(USB_EraseFlash, 1));
        writeAllBlocks(u);
        // At 128 bytes a block, the 0x8A layout's 8192 blocks are 1 MiB and the 0x81 layout's 4096
        // blocks are 512 KiB.
        EXPECT_EQ(u.blocksDone(), code == 0x8A ? 8192 : 4096);
        EXPECT_EQ(u.percentText(), "100 %");
        EXPECT_EQ(u.statusText(), QString::fromUtf8(kUpdateStatusWriting));
        EXPECT_EQ(taken(), USB_FinishUpdate);
        EXPECT_EQ(u.state(), FirmwareUpdate::State::Finishing);
        ASSERT_TRUE(u.onNotify(USB_FinishUpdate, 1));
        EXPECT_EQ(u.state(), FirmwareUpdate::State::Done);
        EXPECT_EQ(u.statusText(), QString::fromUtf8(kUpdateStatusDone));
        EXPECT_EQ(model.PollNotifyAfterRestart.load(), 0);
        EXPECT_EQ(taken(), 0);
    }
}

// Keeping the configuration adds two phases. A fresh read happens before the erase, and the saved
// records are written back after the module restarts.
TEST_F(FirmwareUpdateTest, KeepsTheConfigurationAcrossTheRestart) {
    load(0x81);
    model.AppointmentsValid = true;
    model.WdrValid = true;
    model.TInsValid = model.AInsValid = model.EthernetValid = model.AvsncValid = model.SntpValid = true;
    FirmwareUpdate u(model);
    ASSERT_EQ(u.start(image, true), FirmwareUpdate::StartResult::Started);
    EXPECT_EQ(u.statusText(), QString::fromUtf8(kUpdateStatusSaving));
    // With `keep` set, start asks for a poll before the update instead of an erase.
    EXPECT_EQ(taken(), 0) << "nothing is erased before the fresh read";
    EXPECT_EQ(model.PollNotifyBeforeUpdate.load(), 1);
    // These validity flags are cleared so that the fresh read refills them. The outputs and the
    // descriptions keep theirs.
    EXPECT_FALSE(model.TInsValid || model.AInsValid || model.EthernetValid || model.AvsncValid || model.SntpValid);
    EXPECT_TRUE(model.WdrValid && model.AppointmentsValid);

    // The fresh read brought these.
    model.sntp.tzOffset = 10800;
    model.wdr.linkLossTime = 33;
    model.calibrate.aIns.a[2].max = 77.0f;
    PutFieldText(model.avsnc.comment, "Насосная");
    model.ConfigEthernet.ip[0] = 172;
    // Copies of what the fresh read brought, to compare with the model once the restore has
    // written them back.
    const SntpBlock sntp = model.sntp;
    const WdrBlock wdr = model.wdr;
    const CalibrateBlock calibrate = model.calibrate;
    const AvsncBlock avsnc = model.avsnc;
    const EthernetBlock configEthernet = model.ConfigEthernet;
    // Acknowledging the pre-update poll is what finally requests the erase.
    ASSERT_TRUE(u.onNotify(USB_PollBeforeUpdate, 1));
    EXPECT_EQ(taken(), USB_EraseFlash);
    ASSERT_TRUE(u.onNotify(USB_EraseFlash, 1));
    writeAllBlocks(u);
    EXPECT_EQ(taken(), USB_FinishUpdate);
    ASSERT_TRUE(u.onNotify(USB_FinishUpdate, 1));
    // With `keep` set, finishing does not end the update; it waits for the module to restart and
    // asks for a poll after the restart.
    EXPECT_EQ(u.state(), FirmwareUpdate::State::WaitingForRestart);
    EXPECT_EQ(u.statusText(), QString::fromUtf8(kUpdateStatusWaitingRestart));
    EXPECT_EQ(model.PollNotifyAfterRestart.load(), 1);

    // After the restart the module answers with blank settings.
    model.sntp = SntpBlock{};
    model.wdr = WdrBlock{};
    model.calibrate = CalibrateBlock{};
    std::memset(model.avsnc.comment, 0, sizeof model.avsnc.comment);
    model.ConfigEthernet = EthernetBlock{};
    // The firmware version fields must survive the restore, since they describe the new firmware.
    model.avsnc.fwMajor = 3;  // the new version stays
    // The restart poll puts the saved blocks back into the model, requests a write of all records,
    // and asks for a poll after the restore.
    ASSERT_TRUE(u.onNotify(USB_PollAfterRestart, 1));
    EXPECT_EQ(taken(), USB_WriteAll);
    EXPECT_EQ(model.PollNotifyAfterRestore.load(), 1);
    EXPECT_EQ(u.statusText(), QString::fromUtf8(kUpdateStatusRestoring));
    EXPECT_TRUE(SameBytes(model.sntp, sntp));
    EXPECT_TRUE(SameBytes(model.wdr, wdr));
    EXPECT_TRUE(SameBytes(model.calibrate, calibrate));
    EXPECT_EQ(std::memcmp(model.avsnc.comment, avsnc.comment, sizeof avsnc.comment), 0);
    EXPECT_TRUE(SameBytes(model.ConfigEthernet, configEthernet));
    EXPECT_EQ(model.avsnc.fwMajor, 3);
    // The update is still running until the restore poll is acknowledged.
    EXPECT_TRUE(u.running());
    ASSERT_TRUE(u.onNotify(USB_PollAfterRestore, 1));
    EXPECT_EQ(u.state(), FirmwareUpdate::State::Done);
    EXPECT_EQ(u.statusText(), QString::fromUtf8(kUpdateStatusDone));
}

TEST_F(FirmwareUpdateTest, AFailedStepEndsTheUpdate) {
    load(0x81);
    struct Case {
        const char* name;
        int blocksBefore;  // -1: the erase fails
    };
    // Block 1516 of 4096 is 37.01 %, shown as "37 %" just before the failing block.
    for (const Case c : {Case{"erase", -1}, Case{"first block", 0}, Case{"block 1516", 1516}}) {
        FirmwareUpdate u(model);
        ASSERT_EQ(u.start(image, false), FirmwareUpdate::StartResult::Started);
        // Clears the erase request made by start, so the final checks see only requests made after
        // the failure.
        taken();
        if (c.blocksBefore < 0) {
            ASSERT_TRUE(u.onNotify(USB_EraseFlash, 0));
        } else {
            ASSERT_TRUE(u.onNotify(USB_EraseFlash, 1));
            for (int n = 0; n < c.blocksBefore; ++n) ASSERT_TRUE(u.onNotify(USB_WriteBlock, 1));
            if (c.blocksBefore == 1516) {
                EXPECT_EQ(u.percentText(), "37 %");
            }
            // Clears the pending block request, so a request after the failure would show.
            taken();
            ASSERT_TRUE(u.onNotify(USB_WriteBlock, 0));
        }
        // After any failed step the update is over: not running, with an empty status line, 0 %
        // shown and no new request. A late success returns false and requests nothing.
        EXPECT_EQ(u.state(), FirmwareUpdate::State::Failed) << c.name;
        EXPECT_FALSE(u.running()) << c.name;
        EXPECT_EQ(u.statusText(), "") << c.name;
        EXPECT_EQ(u.percentText(), "0 %") << c.name;
        EXPECT_EQ(taken(), 0) << c.name << ": no further request";
        EXPECT_FALSE(u.onNotify(USB_WriteBlock, 1)) << c.name << ": a late success changes nothing";
        EXPECT_EQ(taken(), 0) << c.name;
    }
}

TEST_F(FirmwareUpdateTest, RefusesWithoutAnImageOrOnOldFirmware) {
    FirmwareUpdate u(model);
    // An image that has not been read refuses the start before any version check.
    EXPECT_EQ(u.start(image, false), FirmwareUpdate::StartResult::NoImage);
    load(0x81);
    model.FirmwareVersion = 0x0009;
    // Firmware 0x0009 is refused as old, and nothing is asked of the module, not even the
    // pre-update poll; 0x0100 is accepted.
    EXPECT_EQ(u.start(image, true), FirmwareUpdate::StartResult::OldFirmware);
    EXPECT_EQ(model.PollNotifyBeforeUpdate.load(), 0);
    EXPECT_EQ(taken(), 0);
    model.FirmwareVersion = 0x0100;
    EXPECT_EQ(u.start(image, false), FirmwareUpdate::StartResult::Started);
    EXPECT_EQ(taken(), USB_EraseFlash);
}

TEST_F(FirmwareUpdateTest, NotificationsOutOfTurnAreIgnored) {
    load(0x81);
    FirmwareUpdate u(model);
    // While idle, every notification is refused, including ones the update never uses.
    for (int code : {USB_EraseFlash, USB_WriteBlock, USB_FinishUpdate, USB_PollBeforeUpdate, USB_PollAfterRestart,
                     USB_PollAfterRestore, USB_ReadStatus})
        EXPECT_FALSE(u.onNotify(code, 1)) << code;
    EXPECT_EQ(u.state(), FirmwareUpdate::State::Idle);
    ASSERT_EQ(u.start(image, false), FirmwareUpdate::StartResult::Started);
    taken();
    // Erasing: a block result or a poll notification is not its business.
    EXPECT_FALSE(u.onNotify(USB_WriteBlock, 1));
    EXPECT_FALSE(u.onNotify(USB_PollAfterRestart, 1));
    EXPECT_EQ(taken(), 0);
    EXPECT_EQ(u.state(), FirmwareUpdate::State::Erasing);
}

}  // namespace
}  // namespace rkv::test
