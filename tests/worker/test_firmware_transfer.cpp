// The firmware transfer: block preparation for both flash layouts, and whole
// images written through the worker into the emulator's flash.
#include <cstring>
#include <random>
#include <vector>

#include "tests/worker/worker_fixture.h"
#include "usb/firmware_transfer.h"

namespace rkv::test {
namespace {

// Fills the image with the low byte of each `mt19937` draw. The same seed always gives the same
// bytes, so a later comparison against the flash is repeatable. The seed is 7 here and the device
// byte in `TransferTest`.
std::vector<uint8_t> MakeImage(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> image(size);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    return image;
}

// One preparation case: the module's software code, the block number and the image size as input;
// whether preparation should succeed and, if so, the flash address it should set.
struct PrepareCase {
    uint16_t softwareCode;
    uint32_t block;
    size_t imageSize;
    bool prepared;
    uint32_t address;
};

class PrepareBlockTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareBlockTest, AddressAndBytesOfBlock) {
    const PrepareCase& c = GetParam();
    const auto image = MakeImage(c.imageSize, 7);
    FirmwareBlockData block{};
    // Every byte is set to 0xEE first, so a refused preparation can be shown to have written
    // nothing, not even padding.
    std::memset(&block, 0xEE, sizeof block);
    const FirmwareBlockData untouched = block;
    ASSERT_EQ(PrepareFirmwareBlock(block, image.data(), image.size(), c.block, c.softwareCode), c.prepared);
    if (!c.prepared) {
        EXPECT_TRUE(SameBytes(block, untouched));
        return;
    }
    EXPECT_EQ(block.address, c.address);
    // Block n carries image bytes n*128 up to n*128+127. For block 4095 that is offset 0x7FF80,
    // the last 128 bytes of a 0x80000 image.
    EXPECT_EQ(std::memcmp(block.data, image.data() + static_cast<size_t>(c.block) * 128, 128), 0);
}

// Address = base + block*128. For example, 0x08080000 + 4095*128 = 0x080FFF80 for the 0x81 layout,
// and 0x08100000 + 8191*128 = 0x081FFF80 for the 0x8A layout. Codes 0x8100 and 0x8101 both give
// the first layout. An image whose size is not the layout's own is refused even at block 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PrepareBlockTest,
    ::testing::Values(PrepareCase{0x8101, 0, 0x80000, true, 0x08080000u},
                      PrepareCase{0x8100, 1, 0x80000, true, 0x08080080u},
                      PrepareCase{0x8101, 4095, 0x80000, true, 0x080FFF80u},  // ends at the region's end
                      PrepareCase{0x8101, 4096, 0x80000, false, 0},
                      PrepareCase{0x8A01, 0, 0x100000, true, 0x08100000u},
                      PrepareCase{0x8A01, 8191, 0x100000, true, 0x081FFF80u},
                      PrepareCase{0x8A01, 8192, 0x100000, false, 0},
                      PrepareCase{0x8101, 4096, 0x100000, false, 0},  // past the STM32 region
                      PrepareCase{0x8101, 0, 0x100000, false, 0},     // a GD32 image for an STM32 module
                      PrepareCase{0x8A01, 0, 0x80000, false, 0},      // an STM32 image for a GD32 module
                      PrepareCase{0x0000, 0, 0x80000, false, 0},      // no module identified
                      PrepareCase{0x5501, 0, 0x80000, false, 0},      // another device
                      PrepareCase{0x8101, 7, 1000, false, 0},         // image shorter than the block
                      PrepareCase{0x8101, 0, 100, false, 0}));

// The layout follows the code's high byte. 0x81 gives 4096 blocks of 128 bytes (524288), and 0x8A
// gives 8192 blocks from 0x08100000. 0x0081 has the device byte low and gets no layout.
TEST(FlashLayoutTest, DeviceCodeChoosesLayout) {
    ASSERT_NE(FlashLayoutFor(0x8101), nullptr);
    EXPECT_EQ(FlashLayoutFor(0x8101)->blockCount, 4096u);
    EXPECT_EQ(FlashLayoutFor(0x8101)->imageSize, 524288u);
    ASSERT_NE(FlashLayoutFor(0x8A00), nullptr);
    EXPECT_EQ(FlashLayoutFor(0x8A00)->blockCount, 8192u);
    EXPECT_EQ(FlashLayoutFor(0x8A00)->base, 0x08100000u);
    EXPECT_EQ(FlashLayoutFor(0x0081), nullptr);
}

// The parameter is the device byte. It sets the emulator's identity and also seeds the image.
class TransferTest : public WorkerFixture, public ::testing::WithParamInterface<uint8_t> {
protected:
    void connect() {
        emulator.setIdentity(1, GetParam(), 0x0201);
        emulator.setLogging(false);
        startUp();
        // The identity exchange has to run before the next lines: it sets `model.SoftwareCode`,
        // which `FlashLayoutFor` needs in order to return a layout rather than null.
        step();  // identity
        model.FirmwarePageWindow = &page;
        image = MakeImage(FlashLayoutFor(model.SoftwareCode)->imageSize, GetParam());
    }
    // What the page does: erase, then each block on the previous one's success.
    void erase() {
        request(USB_EraseFlash);
        worker.runTurn();
        ASSERT_EQ(page.notifies().back(), (Notify{USB_EraseFlash, 1}));
        // After the erase, the worker waits `kFirmwareStepPauseTicks` before its own next step.
        EXPECT_EQ(model.UsbPauseTicks.load(), kFirmwareStepPauseTicks);
    }
    // Returns false once preparation refuses the block number, which ends the caller's loop. The
    // worker sends whatever `model.FirmwareBlock` holds when `USB_WriteBlock` runs.
    bool writeBlock(uint32_t n) {
        if (!PrepareFirmwareBlock(model.FirmwareBlock, image.data(), image.size(), n, model.SoftwareCode))
            return false;
        request(USB_WriteBlock);
        worker.runTurn();
        return true;
    }
    std::vector<uint8_t> image;
};

TEST_P(TransferTest, WholeImageLandsInFlashByteForByte) {
    connect();
    erase();
    const FlashLayout& layout = *FlashLayoutFor(model.SoftwareCode);
    uint32_t n = 0;
    while (writeBlock(n)) {
        ASSERT_EQ(page.notifies().back(), (Notify{USB_WriteBlock, 1})) << "block " << n;
        ++n;
    }
    // The loop stops at the first refused block, so n equals the block count. The last block
    // written sits 128 bytes before the region's end, for example 0x08080000+0x80000-0x80.
    EXPECT_EQ(n, layout.blockCount);
    EXPECT_EQ(model.FirmwareBlock.address, layout.base + layout.imageSize - 128);
    EXPECT_EQ(emulator.flashBase(), layout.base);
    EXPECT_EQ(emulator.strayBlocks(), 0);
    EXPECT_TRUE(emulator.flash() == image);
    EXPECT_EQ(main.count({USB_WriteBlock, 1}), layout.blockCount);
    // Each requested block is served within its turn before the worker polls, so no status read
    // comes in between.
    EXPECT_EQ(main.count({USB_ReadStatus, 0}), 0u) << "blocks follow at once; no status read between";

    // Finishing closes the device and sets the restart pause. It also drops the firmware version
    // to the floor until the module is read again.
    request(USB_FinishUpdate);
    worker.runTurn();
    EXPECT_EQ(page.notifies().back(), (Notify{USB_FinishUpdate, 1}));
    EXPECT_EQ(main.notifies().back(), (Notify{USB_FinishUpdate, 1}));
    EXPECT_EQ(emulator.finishCount(), 1);
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_EQ(model.UsbPauseTicks.load(), kRestartPauseTicks);
    EXPECT_EQ(model.FirmwareVersion.load(), kFirmwareVersionFloor);

    // After the restart pause the module is identified again.
    main.clear();
    ticks(kRestartPauseTicks);
    worker.runTurn();
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadSoftwareCode}));
    EXPECT_TRUE(worker.deviceOpen());
}

TEST_P(TransferTest, StatusReadBetweenBlocksDoesNotDisturbTransfer) {
    connect();
    erase();
    for (uint32_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(writeBlock(n));
        // This turn runs the worker's own status read, one per block, so three are counted.
        step();  // the page answered late: the worker's own status read runs first
    }
    EXPECT_EQ(main.count({USB_ReadStatus, 1}), 3u);
    EXPECT_EQ(std::memcmp(emulator.flash().data(), image.data(), 3 * 128), 0);
    // 0xFF is the erased value; the fourth block was never sent.
    EXPECT_EQ(emulator.flash()[3 * 128], 0xFF) << "block 3 is still erased";
}

TEST_P(TransferTest, UnplugAtBlockGivesFailureToPageAndTakesErrorPath) {
    connect();
    erase();
    const uint32_t failing = 5;
    for (uint32_t n = 0; n < failing; ++n) ASSERT_TRUE(writeBlock(n));
    // Blocks 0 to 4 are already written; block 5 loses the device at its second report. The page
    // hears failure (0), while the main window hears the failure and then `USB_Error` naming the
    // command. The flash keeps the first five blocks.
    emulator.unplugAfterReports(2);  // gone at the block's second chunk
    main.clear();
    page.clear();
    ASSERT_TRUE(writeBlock(failing));
    EXPECT_EQ(page.notifies(), (std::vector<Notify>{{USB_WriteBlock, 0}}));
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_WriteBlock, 0}, {USB_Error, USB_WriteBlock}}));
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
    EXPECT_EQ(model.UsbPauseTicks.load(), kReopenPauseTicks);
    EXPECT_EQ(std::memcmp(emulator.flash().data(), image.data(), failing * 128), 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, TransferTest, ::testing::Values(uint8_t{0x81}, uint8_t{0x8A}),
                         [](const ::testing::TestParamInfo<uint8_t>& p) { return p.param == 0x81 ? "STM32F407" : "GD32F450"; });

}  // namespace
}  // namespace rkv::test
