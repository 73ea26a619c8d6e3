// The firmware update as the page drives it, without a window or a worker:
// the test plays the worker's notifications and checks the requests, the
// payload, the saved configuration and what the page would show.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <optional>

#include "model/device_model.h"
#include "model/text.h"
#include "tests/service_pages/image_files.h"
#include "tests/support/fake_prompts.h"
#include "operations/update_flow.h"

namespace rkv::test {
namespace {

// Holds a device model, scripted prompts, an image file and the flow under test. The tests act as
// the worker: they take requests from model.UsbRequestedCommand and answer with notifications.
class UpdateFlowTest : public ::testing::Test {
protected:
    void load(const ImageVariant& variant) {
        // The high byte carries the variant's device code and the low byte is 1. readFile gets the
        // same code, so the written file is accepted for this module.
        model.SoftwareCode = static_cast<uint16_t>(variant.deviceCode << 8 | 1);
        // High enough for start(), which refuses 0x00FF and accepts 0x0100 in
        // StartIsRefusedWithoutImageOrOnOldFirmware.
        model.FirmwareVersion = 0x0201;
        image = MakeImage(variant, 5);
        const QString path = WriteImageFile(dir.filePath("a.rkv"), variant, image, 3, 4);
        ASSERT_TRUE(file.readFile(path, model.SoftwareCode));
    }
    // The worker takes the pending request.
    int32_t take() { return model.UsbRequestedCommand.exchange(0); }
    // lParam 1 reports success; the failure cases pass 0.
    void notify(int code, int lParam = 1) { u().onPageNotify(code, lParam); }
    // Erase and `blocks` block writes acknowledged.
    void writeBlocks(int blocks) {
        u().start(false);
        ASSERT_EQ(take(), USB_EraseFlash);
        notify(USB_EraseFlash);
        for (int n = 0; n < blocks; ++n) {
            ASSERT_EQ(take(), USB_WriteBlock) << n;
            notify(USB_WriteBlock);
        }
    }
    const UpdateDisplay& shown() { return u().display(); }

    QTemporaryDir dir;
    DeviceModel model;
    FakePrompts prompts;
    FirmwareImage file;
    std::vector<uint8_t> image;
    // Declared after model, prompts and file, which the flow is built from, so those are
    // constructed before it and destroyed after it.
    std::optional<UpdateFlow> flow{std::in_place, model, prompts, file};
    UpdateFlow& u() { return *flow; }
    // The page as it is before any update.
    void fresh() { flow.emplace(model, prompts, file); }
};

// A variant, the number of blocks acknowledged after the erase, and the percent expected.
struct PercentCase {
    const ImageVariant* variant;
    int blocks;  // acknowledged
    const char* percent;
};

// The percent is truncated, never rounded up. For kGd32's 8192 blocks, 4096 gives 50 %, and 8191
// gives 99.98, shown as 99 %. So 100 % appears only once the last block is acknowledged.
const PercentCase kPercentCases[] = {
    {&kStm32, 0, "0 %"},    {&kStm32, 1, "0 %"},     {&kStm32, 41, "1 %"},      {&kStm32, 1516, "37 %"},
    {&kStm32, 4095, "99 %"}, {&kGd32, 8191, "99 %"}, {&kGd32, 4096, "50 %"},
};

TEST_F(UpdateFlowTest, ProgressCountsBlocks) {
    for (const PercentCase& c : kPercentCases) {
        SCOPED_TRACE(std::string(c.variant->name) + " " + std::to_string(c.blocks));
        ASSERT_NO_FATAL_FAILURE(load(*c.variant));
        ASSERT_NO_FATAL_FAILURE(writeBlocks(c.blocks));
        EXPECT_EQ(shown().percent, QString::fromUtf8(c.percent));
        EXPECT_EQ(shown().progress, c.blocks);
        EXPECT_EQ(shown().progressMax, c.variant->blocks);
        EXPECT_EQ(shown().status, QString::fromUtf8(c.blocks == 0 ? "Очистка памяти..." : "Обновление кода"));
        EXPECT_FALSE(shown().controlsEnabled);
        EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteBlock);
        // After n acknowledged blocks, block n is pending at base + 128·n; for 1516 blocks that is
        // base + 194048. Its 128 bytes come from the same offset in the image.
        EXPECT_EQ(model.FirmwareBlock.address, c.variant->base + 128u * static_cast<uint32_t>(c.blocks));
        EXPECT_EQ(std::memcmp(model.FirmwareBlock.data, image.data() + 128 * c.blocks, 128), 0);
        // Each case starts from a new flow, and the block request still waiting is cleared.
        fresh();
        take();
    }
}

TEST_F(UpdateFlowTest, LastBlockEndsTheImageThenFinish) {
    for (const ImageVariant* variant : {&kStm32, &kGd32}) {
        SCOPED_TRACE(variant->name);
        ASSERT_NO_FATAL_FAILURE(load(*variant));
        ASSERT_NO_FATAL_FAILURE(writeBlocks(variant->blocks - 1));
        // With one block left, the pending block is the image's last 128 bytes, at base +
        // imageSize - 128.
        EXPECT_EQ(model.FirmwareBlock.address, variant->base + variant->imageSize - 128);
        EXPECT_EQ(std::memcmp(model.FirmwareBlock.data, image.data() + image.size() - 128, 128), 0);
        ASSERT_EQ(take(), USB_WriteBlock);
        notify(USB_WriteBlock);
        // Only the last block's acknowledgement brings 100 % and the finish request. The outcome
        // stays None until the finish itself is acknowledged.
        EXPECT_EQ(take(), USB_FinishUpdate);
        EXPECT_EQ(shown().percent, QStringLiteral("100 %"));
        EXPECT_EQ(shown().progress, variant->blocks);
        EXPECT_EQ(u().stage(), UpdateStage::Finishing);
        EXPECT_EQ(u().outcome(), UpdateOutcome::None);
        notify(USB_FinishUpdate);
        EXPECT_EQ(shown().status, QStringLiteral("Обновление завершено"));
        EXPECT_TRUE(shown().controlsEnabled);
        EXPECT_EQ(u().stage(), UpdateStage::Idle);
        EXPECT_EQ(u().outcome(), UpdateOutcome::Done);
        EXPECT_EQ(model.PollNotifyAfterRestart.load(), 0) << "no restore asked for";
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
        fresh();
    }
}

TEST_F(UpdateFlowTest, StartIsRefusedWithoutImageOrOnOldFirmware) {
    prompts.expectMessage(QStringLiteral("Неободимо выбрать файл для загрузки!"));
    EXPECT_EQ(u().start(false), UpdateStart::NoImage);
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);

    ASSERT_NO_FATAL_FAILURE(load(kStm32));
    // 0x00FF, just below the accepted 0x0100, is refused like 0x0009, even with a restore asked
    // for. Neither a request nor a poll is armed.
    for (uint16_t version : {uint16_t{0x0009}, uint16_t{0x00FF}}) {
        model.FirmwareVersion = version;
        prompts.expectMessage(
            QStringLiteral("Загрузка обновления через USB возможна только\n для версии ПО контроллера 1.0 и выше!"));
        EXPECT_EQ(u().start(true), UpdateStart::OldFirmware);
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
        EXPECT_EQ(model.PollNotifyBeforeUpdate.load(), 0);
        EXPECT_EQ(u().stage(), UpdateStage::Idle);
    }
    EXPECT_TRUE(prompts.scriptDone());
    model.FirmwareVersion = 0x0100;
    u().start(false);
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_EraseFlash);
}

struct FailureCase {
    const char* what;
    int blocksBefore;  // blocks acknowledged before the failure
    int code;
    int lParam;
    bool mainWindow;  // told to the main window, not the page
};

// blocksBefore -1 means the failure comes during the erase. The page cases report their own
// command with lParam 0. The others reach the main window as USB_Error, with the case's lParam.
const FailureCase kFailureCases[] = {
    {"erase failed", -1, USB_EraseFlash, 0, false},
    {"first block failed", 0, USB_WriteBlock, 0, false},
    {"block 57 failed", 57, USB_WriteBlock, 0, false},
    {"link lost while erasing", -1, USB_Error, USB_ReadStatus, true},
    {"link lost between blocks 0 and 1", 1, USB_Error, USB_ReadStatus, true},
    {"link lost between blocks 99 and 100", 100, USB_Error, USB_ReadStatus, true},
    {"reopening failed while writing", 3, USB_Error, 1, true},
    // Every block written, the finish not handed over: the module was never
    // told to start the new program.
    {"finish not handed over", kStm32.blocks, USB_Error, USB_FinishUpdate, true},
    {"link lost before the finish was taken", kStm32.blocks, USB_Error, USB_ReadStatus, true},
};

TEST_F(UpdateFlowTest, FailureEndsTheUpdateAndWithdrawsItsRequest) {
    ASSERT_NO_FATAL_FAILURE(load(kStm32));
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.what);
        fresh();
        u().start(false);
        if (c.blocksBefore >= 0) {
            ASSERT_EQ(take(), USB_EraseFlash);
            notify(USB_EraseFlash);
            for (int n = 0; n < c.blocksBefore; ++n) {
                ASSERT_EQ(take(), USB_WriteBlock);
                notify(USB_WriteBlock);
            }
        }
        // For a link error the request made last is still waiting in the cell.
        if (!c.mainWindow) take();
        prompts.expectMessage(QStringLiteral("Ошибка при загрузке файла!"));
        if (c.mainWindow)
            u().onMainNotify(c.code, c.lParam);
        else
            notify(c.code, c.lParam);
        EXPECT_TRUE(prompts.scriptDone());
        // For link errors, this shows that the flow withdraws its own request still waiting in the
        // cell.
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "nothing more is requested";
        EXPECT_EQ(u().stage(), UpdateStage::Idle);
        EXPECT_EQ(u().outcome(), UpdateOutcome::Failed);
        EXPECT_TRUE(shown().status.isEmpty());
        EXPECT_EQ(shown().progress, 0);
        EXPECT_EQ(shown().percent, QStringLiteral("0 %"));
        EXPECT_TRUE(shown().controlsEnabled);

        // What the worker still reports of the failed update changes nothing.
        u().onMainNotify(USB_Error, c.code);
        notify(USB_EraseFlash, 1);
        notify(USB_WriteBlock, 1);
        notify(USB_FinishUpdate, 1);
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
        EXPECT_EQ(u().stage(), UpdateStage::Idle);

        // A new update starts again from the erase.
        EXPECT_EQ(u().start(false), UpdateStart::Started);
        EXPECT_EQ(u().outcome(), UpdateOutcome::None);
        EXPECT_EQ(take(), USB_EraseFlash);
        EXPECT_EQ(shown().status, QStringLiteral("Очистка памяти..."));
    }
}

// The flow clears the cell only while it holds the flow's own request. Here another page's command
// replaced the block request and must survive the failure.
TEST_F(UpdateFlowTest, LinkErrorLeavesAnotherPagesRequestAlone) {
    ASSERT_NO_FATAL_FAILURE(load(kStm32));
    ASSERT_NO_FATAL_FAILURE(writeBlocks(2));
    model.UsbRequestedCommand = USB_WriteTIns;  // replaced the block request
    prompts.expectMessage(QStringLiteral("Ошибка при загрузке файла!"));
    u().onMainNotify(USB_Error, USB_ReadStatus);
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteTIns);
}

// Link errors while the configuration is read, or while the module restarts, are expected and end
// nothing.
TEST_F(UpdateFlowTest, LinkErrorsOutsideTheWriteDoNotEndTheUpdate) {
    ASSERT_NO_FATAL_FAILURE(load(kStm32));
    u().start(true);
    u().onMainNotify(USB_Error, USB_ReadCalibrate);  // the fresh read is simply read again
    EXPECT_EQ(u().stage(), UpdateStage::SavingConfiguration);
    notify(USB_PollBeforeUpdate);
    ASSERT_EQ(take(), USB_EraseFlash);
    notify(USB_EraseFlash);
    for (int n = 0; n < kStm32.blocks; ++n) {
        ASSERT_EQ(take(), USB_WriteBlock);
        notify(USB_WriteBlock);
    }
    ASSERT_EQ(take(), USB_FinishUpdate);
    notify(USB_FinishUpdate);
    for (int i = 0; i < 3; ++i) u().onMainNotify(USB_Error, 1);  // the module restarting
    EXPECT_EQ(u().stage(), UpdateStage::WaitingForRestart);
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(UpdateFlowTest, RestoreSavesBeforeAndWritesBackAfterTheRestart) {
    ASSERT_NO_FATAL_FAILURE(load(kGd32));
    // start(true) clears five validity flags and leaves WdrValid and AppointmentsValid, so all
    // seven start true to show which are cleared.
    model.TInsValid = model.AInsValid = model.EthernetValid = model.AvsncValid = model.SntpValid = true;
    model.WdrValid = model.AppointmentsValid = true;
    model.PollNotifyAfterRestore = 1;  // left over from an earlier update

    u().start(true);
    EXPECT_EQ(shown().status, QStringLiteral("Сохранение текущей конфигурации..."));
    EXPECT_TRUE(shown().controlsEnabled) << "the buttons stay enabled while the configuration is read";
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_EQ(model.PollNotifyBeforeUpdate.load(), 1);
    EXPECT_EQ(model.PollNotifyAfterRestore.load(), 0);
    EXPECT_FALSE(model.TInsValid || model.AInsValid || model.EthernetValid || model.AvsncValid || model.SntpValid);
    EXPECT_TRUE(model.WdrValid && model.AppointmentsValid);
    EXPECT_TRUE(u().imageInUse());
    EXPECT_FALSE(u().closeQuestion().has_value()) << "nothing has been written yet";

    // The fresh read, as the main window stored it.
    model.ConfigEthernet.ip[0] = 172;
    model.ethernet.ip[0] = 192;
    model.ethernet.bacnetPort = 47810;
    model.sntp.tzOffset = 10800;
    model.wdr.linkLossTime = 33;
    model.calibrate.aIns.a[1].lowValue = 4.0f;
    model.calibrate.aoCal[2].dacCal = -5;
    PutFieldText(model.avsnc.comment, "Pump room");
    // The poll after the fresh read copies the records into the save area and requests the erase.
    // The module's own Ethernet record is kept apart from configEthernet.
    notify(USB_PollBeforeUpdate);
    EXPECT_EQ(take(), USB_EraseFlash);
    EXPECT_EQ(u().saveArea().configEthernet.ip[0], 172);
    EXPECT_EQ(u().saveArea().sntp.tzOffset, 10800);
    EXPECT_EQ(u().saveArea().wdr.linkLossTime, 33);
    EXPECT_EQ(u().saveArea().calibrate.aoCal[2].dacCal, -5);
    EXPECT_EQ(FieldText(u().saveArea().comment), QStringLiteral("Pump room"));
    EXPECT_EQ(u().savedModuleEthernet().bacnetPort, 47810u);
    EXPECT_EQ(shown().progressMax, 8192);

    notify(USB_EraseFlash);
    for (int n = 0; n < kGd32.blocks; ++n) {
        ASSERT_EQ(take(), USB_WriteBlock);
        // Near the end of the write, closing the page asks the writing question.
        if (n == 8000) {
            EXPECT_EQ(u().closeQuestion(), QString::fromUtf8(kQuestionCloseWhileWriting));
        }
        notify(USB_WriteBlock);
    }
    ASSERT_EQ(take(), USB_FinishUpdate);
    notify(USB_FinishUpdate);
    // With a restore pending, the finish is not the end. The flow arms the poll after the restart,
    // releases the image and switches to the restore question.
    EXPECT_EQ(shown().status, QStringLiteral("Ожидание перезагрузки контроллера..."));
    EXPECT_TRUE(shown().controlsEnabled);
    EXPECT_EQ(model.PollNotifyAfterRestart.load(), 1);
    EXPECT_FALSE(u().imageInUse());
    EXPECT_EQ(u().closeQuestion(), QString::fromUtf8(kQuestionCloseWhileRestoring));

    // The restarted module's records, as the main window stored them.
    std::memset(&model.ethernet, 0, sizeof model.ethernet);
    std::memset(&model.sntp, 0, sizeof model.sntp);
    std::memset(&model.wdr, 0, sizeof model.wdr);
    std::memset(&model.calibrate, 0, sizeof model.calibrate);
    std::memset(model.avsnc.comment, 0, sizeof model.avsnc.comment);
    model.ConfigEthernet.ip[0] = 0;
    model.avsnc.fwMajor = 3;  // the new version, which the restore keeps
    model.PollNotifyAfterRestart = 0;
    // The poll after the restart copies the saved records back into the model but keeps the new
    // fwMajor. It requests one USB_WriteAll and arms the poll after the restore.
    notify(USB_PollAfterRestart);
    EXPECT_EQ(take(), USB_WriteAll);
    EXPECT_EQ(shown().status, QStringLiteral("Восстановление конфигурации..."));
    EXPECT_EQ(model.PollNotifyAfterRestore.load(), 1);
    EXPECT_EQ(model.ethernet.ip[0], 192) << "the module's own network settings go back";
    EXPECT_EQ(model.ethernet.bacnetPort, 47810u);
    EXPECT_EQ(model.ConfigEthernet.ip[0], 172);
    EXPECT_EQ(model.sntp.tzOffset, 10800);
    EXPECT_EQ(model.wdr.linkLossTime, 33);
    EXPECT_EQ(model.calibrate.aIns.a[1].lowValue, 4.0f);
    EXPECT_EQ(FieldText(model.avsnc.comment), QStringLiteral("Pump room"));
    EXPECT_EQ(model.avsnc.fwMajor, 3);

    // The write-all breaks off: the restore starts again at the next complete poll.
    u().onMainNotify(USB_Error, USB_WriteAll);
    EXPECT_EQ(u().stage(), UpdateStage::WaitingForRestart);
    EXPECT_EQ(model.PollNotifyAfterRestart.load(), 1);
    EXPECT_EQ(model.PollNotifyAfterRestore.load(), 0);
    std::memset(&model.sntp, 0, sizeof model.sntp);
    model.PollNotifyAfterRestart = 0;
    notify(USB_PollAfterRestart);
    EXPECT_EQ(take(), USB_WriteAll);
    EXPECT_EQ(model.sntp.tzOffset, 10800);

    // Written; a link error while reading it back is not a failed restore.
    u().onMainNotify(USB_WriteAll, 1);
    u().onMainNotify(USB_Error, USB_ReadStatus);
    EXPECT_EQ(u().stage(), UpdateStage::Restoring);
    EXPECT_EQ(u().outcome(), UpdateOutcome::None);
    notify(USB_PollAfterRestore);
    EXPECT_EQ(shown().status, QStringLiteral("Обновление завершено"));
    EXPECT_EQ(u().stage(), UpdateStage::Idle);
    EXPECT_EQ(u().outcome(), UpdateOutcome::Done);
    EXPECT_FALSE(u().closeQuestion().has_value());
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(UpdateFlowTest, NotificationsOutOfTurnAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(load(kStm32));
    // In Idle, no page notification starts anything or shows a status, not even one that reports
    // success.
    for (int code : {USB_PollBeforeUpdate, USB_EraseFlash, USB_WriteBlock, USB_FinishUpdate, USB_PollAfterRestart,
                     USB_PollAfterRestore}) {
        SCOPED_TRACE(code);
        notify(code, 1);
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
        EXPECT_EQ(u().stage(), UpdateStage::Idle);
        EXPECT_TRUE(shown().status.isEmpty());
    }
    // While the erase runs, a block result or a poll notification is not its business.
    u().start(false);
    ASSERT_EQ(take(), USB_EraseFlash);
    // During the erase, these notifications change neither the stage nor the request.
    for (int code : {USB_WriteBlock, USB_FinishUpdate, USB_PollAfterRestart, USB_PollAfterRestore}) notify(code, 1);
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_EQ(u().stage(), UpdateStage::Erasing);
    EXPECT_EQ(shown().status, QStringLiteral("Очистка памяти..."));
}

// The device code is checked again when the erase is acknowledged. A different code ends the
// update before any block is requested.
TEST_F(UpdateFlowTest, ModuleOfAnotherVariantGetsNoBlock) {
    ASSERT_NO_FATAL_FAILURE(load(kStm32));
    u().start(false);
    ASSERT_EQ(take(), USB_EraseFlash);
    model.SoftwareCode = 0x8A01;  // another module answered after the erase
    prompts.expectMessage(QStringLiteral("Ошибка при загрузке файла!"));
    notify(USB_EraseFlash);
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_EQ(u().stage(), UpdateStage::Idle);
}

}  // namespace
}  // namespace rkv::test
