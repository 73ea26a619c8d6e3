// The firmware page in the main window, offscreen, with the real worker
// thread against the module emulator: whole updates of both variants, with
// and without the configuration kept, the messages before an update, a
// module unplugged during the block phase, and another file chosen while an
// update runs.
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "tests/service_pages/image_files.h"
#include "tests/service_pages/run_until.h"
#include "tests/ui/window_run.h"
#include "ui/service/loadpage.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;
using namespace std::chrono_literals;

// Sees the worker's notifications to the firmware page before the page does
// and can act at a chosen one.
class PageWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == UsbNotifyEvent::kType) {
            const auto* notify = static_cast<UsbNotifyEvent*>(event);
            if (notify->code() == USB_WriteBlock && notify->lParam() == 1) {
                ++blocks;
                if (atBlock && blocks == atBlockNumber) {
                    auto action = std::move(atBlock);
                    atBlock = nullptr;
                    action();
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
    int blocks = 0;  // acknowledged block writes seen
    int atBlockNumber = 0;
    std::function<void()> atBlock;
};

class LoadPageTest : public DialogFixture {
protected:
    ~LoadPageTest() override { dialog.reset(); }

    CLoadPage& page() { return dialog->sheet().loadPage; }
    template <typename T = QWidget>
    T* control(int id) {
        T* widget = ControlById<T>(&page(), id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QString text(int id) {
        if (auto* label = ControlById<QLabel>(&page(), id)) return label->text();
        return control<QLineEdit>(id)->text();
    }

    // The window with its worker, the module polled in full.
    void connectModule(const ImageVariant& variant) {
        emulator.setIdentity(1, variant.deviceCode, 0x0201);
        emulator.setLogging(false);
        makeDialog();
        page().installEventFilter(&watch);
        ASSERT_TRUE(dialog->OnInitDialog());
        ASSERT_TRUE(RunUntil([&] { return PollComplete(model, *dialog); }));
    }
    // Chooses a file through "Обзор...".
    void choose(const QString& path) {
        prompts.expectChooseFile(path);
        QTest::mouseClick(control<QPushButton>(IDC_BROWSE), Qt::LeftButton);
    }
    void clickUpdate() { QTest::mouseClick(control<QPushButton>(IDC_UPDATE), Qt::LeftButton); }
    bool updateOver() {
        return page().update().stage() == UpdateStage::Idle && control<QPushButton>(IDC_UPDATE)->isEnabled();
    }
    bool writesBlocks() { return page().update().stage() == UpdateStage::Writing; }
    std::vector<uint8_t> flash() {
        auto lock = emulator.lock();
        return emulator.flash();
    }

    QTemporaryDir dir;
    PageWatch watch;
};

class LoadPageVariantTest : public LoadPageTest, public ::testing::WithParamInterface<const ImageVariant*> {
protected:
    const ImageVariant& variant() const { return *GetParam(); }
};

TEST_P(LoadPageVariantTest, UpdateWritesTheImageAndFinishes) {
    ASSERT_NO_FATAL_FAILURE(connectModule(variant()));
    const std::vector<uint8_t> image = MakeImage(variant(), 1);
    const QString path = WriteImageFile(dir.filePath("new.rkv"), variant(), image, 2, 5);
    choose(path);
    EXPECT_EQ(text(IDC_IMAGE_PATH), path);
    EXPECT_EQ(text(IDC_IMAGE_MODEL),
              QStringLiteral("Модель: VELTRO-208 (%1)").arg(QString::fromUtf8(variant().name)));
    EXPECT_EQ(text(IDC_IMAGE_VERSION), QStringLiteral("Версия ПО: 2.5"));

    clickUpdate();
    EXPECT_FALSE(control<QPushButton>(IDC_UPDATE)->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(IDC_RESTORE_CONFIG)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(IDC_BROWSE)->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return updateOver(); }));

    EXPECT_EQ(text(IDC_UPDATE_STATUS), QStringLiteral("Обновление завершено"));
    EXPECT_EQ(text(IDC_UPDATE_PERCENT), QStringLiteral("100 %"));
    auto* progress = control<QProgressBar>(IDC_UPDATE_PROGRESS);
    EXPECT_EQ(progress->maximum(), variant().blocks);
    EXPECT_EQ(progress->value(), variant().blocks);
    // A screen reader hears the bar's value and, as its description, the step and percentage.
    EXPECT_EQ(progress->accessibleDescription(), QStringLiteral("Обновление завершено, 100 %"));
    EXPECT_TRUE(control<QCheckBox>(IDC_RESTORE_CONFIG)->isEnabled());
    EXPECT_EQ(watch.blocks, variant().blocks);
    EXPECT_EQ(emulator.eraseCount(), 1);
    EXPECT_EQ(emulator.finishCount(), 1);
    EXPECT_EQ(emulator.strayBlocks(), 0);
    EXPECT_TRUE(flash() == image) << "the module's flash holds the image";
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(LoadPageVariantTest, RestoreOptionPutsTheConfigurationBackAfterTheRestart) {
    emulator.setForgetRecordsOnRestart(true);
    // The module's configuration as the engineer set it up, unlike its power-up records.
    ModuleEmulator::Records before;
    {
        auto lock = emulator.lock();
        ModuleEmulator::Records& r = emulator.records();
        r.ethernet.ip[2] = 77;
        r.ethernet.dhcp = 1;
        r.ethernet.rtuAddress = 42;
        r.ethernet.bacnetPort = 47900;
        r.sntp.tzOffset = 10800;
        PutFieldText(r.sntp.ntpServer, "time.plant.local");
        r.wdr.linkLossTime = 33;
        r.wdr.aoLinkLoss[3] = 7.5f;
        r.calibrate.tIns.t[2].max = 321.0f;
        r.calibrate.aIns.a[1].lowValue = 4.0f;
        PutFieldText(r.avsnc.comment, "Pump room 2");
        before = r;
    }
    ASSERT_NO_FATAL_FAILURE(connectModule(variant()));
    const std::vector<uint8_t> image = MakeImage(variant(), 2);
    choose(WriteImageFile(dir.filePath("new.rkv"), variant(), image, 3, 0));

    QTest::mouseClick(control<QCheckBox>(IDC_RESTORE_CONFIG), Qt::LeftButton);
    ASSERT_TRUE(control<QCheckBox>(IDC_RESTORE_CONFIG)->isChecked());
    prompts.expectMessage(QString::fromUtf8(kMsgWriteAllDone));
    clickUpdate();
    EXPECT_EQ(text(IDC_UPDATE_STATUS), QStringLiteral("Сохранение текущей конфигурации..."));
    ASSERT_TRUE(RunUntil([&] { return text(IDC_UPDATE_STATUS) == QStringLiteral("Ожидание перезагрузки контроллера..."); }));
    EXPECT_TRUE(control<QPushButton>(IDC_UPDATE)->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return text(IDC_UPDATE_STATUS) == QStringLiteral("Обновление завершено"); }));

    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(emulator.finishCount(), 1);
    EXPECT_TRUE(flash() == image);
    auto lock = emulator.lock();
    const ModuleEmulator::Records& after = emulator.records();
    EXPECT_EQ(std::memcmp(&after.ethernet, &before.ethernet, sizeof after.ethernet), 0)
        << "the network settings survive the restart";
    EXPECT_EQ(std::memcmp(&after.sntp, &before.sntp, sizeof after.sntp), 0);
    EXPECT_EQ(std::memcmp(&after.wdr, &before.wdr, sizeof after.wdr), 0);
    EXPECT_EQ(std::memcmp(&after.calibrate.tIns, &before.calibrate.tIns, sizeof after.calibrate.tIns), 0);
    EXPECT_EQ(std::memcmp(&after.calibrate.aIns, &before.calibrate.aIns, sizeof after.calibrate.aIns), 0);
    EXPECT_EQ(std::memcmp(after.avsnc.comment, before.avsnc.comment, sizeof after.avsnc.comment), 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, LoadPageVariantTest, ::testing::Values(&kStm32, &kGd32),
                         [](const ::testing::TestParamInfo<const ImageVariant*>& p) { return std::string(p.param->name); });

// The checks before an update, without a worker: the page alone.
class LoadPageChecksTest : public LoadPageTest {
protected:
    void SetUp() override {
        makeDialog();
        model.SoftwareCode = 0x8101;
        model.FirmwareVersion = 0x0201;
        stm = WriteImageFile(dir.filePath("stm.rkv"), kStm32, MakeImage(kStm32, 3), 1, 2);
    }
    QString stm;
};

TEST_F(LoadPageChecksTest, PageStartsWithoutImage) {
    EXPECT_EQ(text(IDC_IMAGE_MODEL), QStringLiteral("Модель:"));
    EXPECT_EQ(text(IDC_IMAGE_VERSION), QStringLiteral("Версия ПО:"));
    EXPECT_EQ(text(IDC_UPDATE_PERCENT), QStringLiteral("0 %"));
    EXPECT_TRUE(text(IDC_UPDATE_STATUS).isEmpty());
    EXPECT_EQ(control<QProgressBar>(IDC_UPDATE_PROGRESS)->maximum(), 4096);
    EXPECT_FALSE(control<QCheckBox>(IDC_RESTORE_CONFIG)->isChecked());
    EXPECT_EQ(model.FirmwarePageWindow.load() != nullptr, true);
}

TEST_F(LoadPageChecksTest, BrowseShowsTheOpenDialogAndCancelChangesNothing) {
    choose(stm);
    prompts.expectChooseFile(std::nullopt);
    QTest::mouseClick(control<QPushButton>(IDC_BROWSE), Qt::LeftButton);
    const std::vector<RecordedPrompt> shown = prompts.recorded();
    ASSERT_EQ(shown.size(), 2u);
    const FileDialogRequest& request = shown[1].request;
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.title, QStringLiteral("Выбрать RKV файл ..."));
    ASSERT_EQ(request.filters.size(), 2);
    EXPECT_EQ(request.filters[0].name, QStringLiteral("RKV save (*.rkv)"));
    EXPECT_EQ(request.filters[0].pattern, QStringLiteral("*.rkv"));
    EXPECT_EQ(request.filters[1].name, QStringLiteral("Все файлы (*.*)"));
    EXPECT_EQ(request.filters[1].pattern, QStringLiteral("*.*"));
    EXPECT_EQ(text(IDC_IMAGE_PATH), stm);
    EXPECT_TRUE(page().image().loaded());
}

TEST_F(LoadPageChecksTest, UpdateMessagesBeforeAnythingIsRequested) {
    // No file.
    prompts.expectMessage(QStringLiteral("Неободимо выбрать файл для загрузки!"));
    clickUpdate();
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);

    // A file of the other variant: rejected, the labels keep what they showed.
    choose(stm);
    model.SoftwareCode = 0x8A01;
    prompts.expectMessage(QStringLiteral("Формат выбранного файла не подходит для загрузки!"));
    choose(stm);
    EXPECT_TRUE(text(IDC_IMAGE_PATH).isEmpty());
    EXPECT_EQ(text(IDC_IMAGE_MODEL), QStringLiteral("Модель: VELTRO-208 (STM32F407)"));
    EXPECT_EQ(text(IDC_IMAGE_VERSION), QStringLiteral("Версия ПО: 1.2"));
    prompts.expectMessage(QStringLiteral("Неободимо выбрать файл для загрузки!"));
    clickUpdate();
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);

    // Module firmware 0.9.
    model.SoftwareCode = 0x8101;
    choose(stm);
    model.FirmwareVersion = 0x0009;
    prompts.expectMessage(
        QStringLiteral("Загрузка обновления через USB возможна только\n для версии ПО контроллера 1.0 и выше!"));
    clickUpdate();
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_TRUE(control<QPushButton>(IDC_UPDATE)->isEnabled());

    // 1.0 starts it.
    model.FirmwareVersion = 0x0100;
    clickUpdate();
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_EraseFlash);
    EXPECT_EQ(text(IDC_UPDATE_STATUS), QStringLiteral("Очистка памяти..."));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_F(LoadPageChecksTest, BrowseShowsTheRestoreOptionAsTheLastUpdateTookIt) {
    choose(stm);
    QTest::mouseClick(control<QCheckBox>(IDC_RESTORE_CONFIG), Qt::LeftButton);
    choose(stm);
    EXPECT_FALSE(control<QCheckBox>(IDC_RESTORE_CONFIG)->isChecked()) << "not taken by an update yet";
    QTest::mouseClick(control<QCheckBox>(IDC_RESTORE_CONFIG), Qt::LeftButton);
    clickUpdate();  // restore: waits for the fresh read, buttons enabled
    ASSERT_EQ(page().update().stage(), UpdateStage::SavingConfiguration);
    page().OnUsbNotify(USB_PollBeforeUpdate, 1);
    prompts.expectMessage(QStringLiteral("Ошибка при загрузке файла!"));
    page().OnUsbNotify(USB_EraseFlash, 0);
    choose(stm);
    EXPECT_TRUE(control<QCheckBox>(IDC_RESTORE_CONFIG)->isChecked());
}

struct UnplugCase {
    const char* what;
    int atBlock;       // acknowledged blocks when the module drops off
    bool duringBlock;  // gone in the middle of the next block's chunks, else before the status read after it
};

const UnplugCase kUnplugCases[] = {
    {"between blocks 0 and 1", 1, false},
    {"between blocks 1 and 2", 2, false},
    {"between blocks 99 and 100", 100, false},
    {"in the middle of block 5", 5, true},
    // Every block written, the finish requested but never handed over.
    {"after the last block, before the finish", kStm32.blocks, false},
};

TEST_F(LoadPageTest, UnplugDuringTheBlocksEndsTheUpdateAndASecondOneSucceeds) {
    for (const UnplugCase& c : kUnplugCases) {
        SCOPED_TRACE(c.what);
        dialog.reset();
        prompts.clear();
        emulator.setPresent(true);
        ASSERT_NO_FATAL_FAILURE(connectModule(kStm32));
        const std::vector<uint8_t> image = MakeImage(kStm32, 4);
        choose(WriteImageFile(dir.filePath("u.rkv"), kStm32, image, 1, 0));
        const int erasesBefore = emulator.eraseCount();
        const int finishesBefore = emulator.finishCount();

        watch.blocks = 0;
        watch.atBlockNumber = c.atBlock;
        watch.atBlock = [&] {
            if (c.duringBlock) {
                emulator.unplugAfterReports(2);
                return;
            }
            // The page answers late: the pause after the block runs out and
            // the worker's status read finds the module gone. The page hears
            // of the block only after the worker has closed the device.
            // Timer 1 cannot tick while this handler holds the user-interface
            // thread: tick for it until the worker has found the module gone.
            emulator.setPresent(false);
            while (dialog->worker().deviceOpen()) {
                model.tickPause();
                std::this_thread::sleep_for(1ms);
            }
        };
        prompts.expectMessage(QStringLiteral("Ошибка при загрузке файла!"));
        clickUpdate();
        ASSERT_TRUE(RunUntil([&] { return prompts.scriptDone() && updateOver(); }));
        EXPECT_TRUE(text(IDC_UPDATE_STATUS).isEmpty());
        EXPECT_EQ(text(IDC_UPDATE_PERCENT), QStringLiteral("0 %"));
        EXPECT_EQ(control<QProgressBar>(IDC_UPDATE_PROGRESS)->value(), 0);
        EXPECT_TRUE(control<QPushButton>(IDC_UPDATE)->isEnabled());
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "the next block's request is withdrawn";

        // Plugged in again: reconnected and polled, and not one block more.
        const int blocksSeen = watch.blocks;
        emulator.setPresent(true);
        const int goodBefore = dialog->GoodAnswerCount();
        ASSERT_TRUE(RunUntil([&] { return PollComplete(model, *dialog) && dialog->GoodAnswerCount() > goodBefore + 12; }));
        EXPECT_EQ(watch.blocks, blocksSeen);
        EXPECT_EQ(emulator.finishCount(), finishesBefore) << "the update did not carry on to its end";

        // A second update starts from the erase and lands whole.
        clickUpdate();
        ASSERT_TRUE(RunUntil([&] { return updateOver(); }));
        EXPECT_EQ(text(IDC_UPDATE_STATUS), QStringLiteral("Обновление завершено"));
        EXPECT_EQ(emulator.eraseCount(), erasesBefore + 2);
        EXPECT_EQ(emulator.finishCount(), finishesBefore + 1);
        EXPECT_TRUE(flash() == image);
        EXPECT_TRUE(prompts.scriptDone());
        dialog.reset();
    }
}

TEST_F(LoadPageTest, FileChosenDuringAnUpdateCannotChangeWhatIsFlashed) {
    ASSERT_NO_FATAL_FAILURE(connectModule(kStm32));
    const std::vector<uint8_t> first = MakeImage(kStm32, 6);
    const std::vector<uint8_t> second = MakeImage(kStm32, 7);
    choose(WriteImageFile(dir.filePath("first.rkv"), kStm32, first, 1, 1));
    const QString secondPath = WriteImageFile(dir.filePath("second.rkv"), kStm32, second, 9, 9);

    watch.atBlockNumber = 10;
    watch.atBlock = [&] {
        // No file dialog opens (the fake fails on one): the choice is refused.
        prompts.expectMessage(QString::fromUtf8(kMsgImageInUse));
        QTest::mouseClick(control<QPushButton>(IDC_BROWSE), Qt::LeftButton);
    };
    clickUpdate();
    ASSERT_TRUE(RunUntil([&] { return updateOver(); }));
    EXPECT_EQ(text(IDC_UPDATE_STATUS), QStringLiteral("Обновление завершено"));
    EXPECT_TRUE(flash() == first);
    EXPECT_EQ(text(IDC_IMAGE_VERSION), QStringLiteral("Версия ПО: 1.1"));
    EXPECT_TRUE(prompts.scriptDone());

    // Once the update is over another file can be chosen.
    choose(secondPath);
    EXPECT_EQ(text(IDC_IMAGE_VERSION), QStringLiteral("Версия ПО: 9.9"));
}

// The window shown and the real worker writing blocks: Esc asks, Cancel
// leaves the update running to its end; the worker was never stopped.
TEST_F(LoadPageTest, EscDuringTheBlocksAsksAndCancelLetsTheUpdateFinish) {
    ASSERT_NO_FATAL_FAILURE(connectModule(kStm32));
    const std::vector<uint8_t> image = MakeImage(kStm32, 8);
    choose(WriteImageFile(dir.filePath("esc.rkv"), kStm32, image, 1, 3));
    dialog->show();

    watch.atBlockNumber = 100;
    watch.atBlock = [&] {
        prompts.expectMessage(QString::fromUtf8(kQuestionCloseWhileWriting), PromptAnswer::Cancel);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    };
    clickUpdate();
    ASSERT_TRUE(RunUntil([&] { return updateOver(); }));
    EXPECT_TRUE(prompts.scriptDone()) << "Esc asked";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(text(IDC_UPDATE_STATUS), QStringLiteral("Обновление завершено"));
    EXPECT_EQ(watch.blocks, kStm32.blocks);
    EXPECT_EQ(emulator.finishCount(), 1);
    EXPECT_TRUE(flash() == image);

    // Over: Esc closes without a question.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(prompts.recorded().size(), 2u);  // the file dialog and the question
}

}  // namespace
}  // namespace rkv::test
