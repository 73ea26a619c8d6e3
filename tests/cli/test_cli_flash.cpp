// rkv210-cli flash: both variants, with and without keeping the
// configuration, an unplug in the middle, bad files, and a hub of modules.
#include <QRegularExpression>

#include "tests/cli/cli_fixture.h"
#include "operations/update_flow.h"
#include "usb/usb_worker.h"

namespace rkv::test {
namespace {

using cli::kExitBadFile;
using cli::kExitModuleError;
using cli::kExitOk;

// deviceCode serves both as the module's identity and as the image's target. restore adds
// --restore to the command line.
struct FlashCase {
    uint8_t deviceCode;
    bool restore;
};

class CliFlash : public CliFixture, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(CliFlash, LeavesTheImageInTheModulesFlash) {
    const FlashCase c = GetParam();
    ModuleEmulator& m = modules.add();
    // The module is given the same code the image is made for, so the image is accepted.
    m.setIdentity(1, c.deviceCode, 0x0201);
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(c.deviceCode, image, c.deviceCode)));
    // The records before the update, for comparing every byte but the firmware version afterwards.
    const ModuleEmulator::Records before = recordsOf(0);

    QStringList args{"flash", file("fw.rkv")};
    if (c.restore) args << "--restore";
    const CliRun r = run(args);
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // Exactly one erase and one finish, and no block written outside the image.
    EXPECT_EQ(m.eraseCount(), 1);
    EXPECT_EQ(m.finishCount(), 1);
    EXPECT_EQ(m.strayBlocks(), 0);
    EXPECT_TRUE(m.flash() == image) << "the flash holds the image";
    // The model line is chosen by device code: 0x8A is the GD32F450 variant, any other code the
    // STM32F407. Version 3.4 is the one the module reports after the update, as checked below.
    const char* model = c.deviceCode == 0x8A ? "Модель: VELTRO-208 (GD32F450), Версия ПО: 3.4"
                                             : "Модель: VELTRO-208 (STM32F407), Версия ПО: 3.4";
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(model))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kStatusErasing)));
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kStatusDone)));
    // Plain lines off a terminal: every tenth, the last one whole.
    const int blocks = c.deviceCode == 0x8A ? 8192 : 4096;
    EXPECT_TRUE(r.err.contains(QStringLiteral("%1/%1 блоков, 100 %").arg(blocks))) << r.err.toStdString();
    // run without a terminal flag emits no ESC [ control sequences.
    EXPECT_FALSE(r.err.contains("\x1b[")) << "no terminal control off a terminal";
    // Only with --restore do the save, the wait for the restart and the write-all message appear.
    if (c.restore) {
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(kStatusSaving)));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(kStatusWaitingForRestart)));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(kMsgWriteAllDone)));
    } else {
        EXPECT_FALSE(r.err.contains(QString::fromUtf8(kMsgWriteAllDone)));
    }
    // The module restarted into the image's firmware and reports its
    // version; every other byte is as before.
    ModuleEmulator::Records after = recordsOf(0);
    EXPECT_EQ(after.avsnc.fwMajor, 3);
    EXPECT_EQ(after.avsnc.fwMinor, 4);
    // The old version is copied into after, so the whole-record comparison skips only the two
    // version fields.
    after.avsnc.fwMajor = before.avsnc.fwMajor;
    after.avsnc.fwMinor = before.avsnc.fwMinor;
    EXPECT_TRUE(SameBytes(before, after));
}

// Three instances: both variants without --restore, and the STM32F407 with it. The name generator
// gives, for example, "STM32F407_KeepingTheConfiguration" for {0x81, true}. gtest needs these
// names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, CliFlash,
                         ::testing::Values(FlashCase{0x81, false}, FlashCase{0x8A, false}, FlashCase{0x81, true}),
                         [](const ::testing::TestParamInfo<FlashCase>& param) {
                             return std::string(param.param.deviceCode == 0x8A ? "GD32F450" : "STM32F407") +
                                    (param.param.restore ? "_KeepingTheConfiguration" : "");
                         });

class CliFlashFaults : public CliFixture {};

// The module's configuration as the engineer set it up, unlike its power-up
// records; the module forgets it when the new firmware starts.
void SetUpAndForgetOnRestart(ModuleEmulator& m) {
    {
        // Edits happen under the emulator's lock, released at the end of the block before the
        // restart behaviour is set.
        auto lock = m.lock();
        ModuleEmulator::Records& r = m.records();
        // Values that differ from the emulator's power-up records. A later test relies on 33
        // differing from the default link-loss time.
        r.sntp.tzOffset = 10800;
        r.wdr.linkLossTime = 33;
        r.calibrate.tIns.t[2].max = 321.0f;
        r.calibrate.aIns.a[1].lowValue = 4.0f;
        PutFieldText(r.avsnc.comment, "Pump room 2");
    }
    m.setForgetRecordsOnRestart(true);
}

// A module whose configuration an update wipes: --restore writes the saved
// one back after the restart.
TEST_F(CliFlashFaults, RestoreWritesTheConfigurationBackAfterTheModuleLostIt) {
    ModuleEmulator& m = modules.add();
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 5)));
    SetUpAndForgetOnRestart(m);
    // Taken after the setup, so before holds the engineer's values that the restart wipes.
    const ModuleEmulator::Records before = recordsOf(0);
    const CliRun r = run({"flash", file("fw.rkv"), "--restore"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    const ModuleEmulator::Records after = recordsOf(0);
    // Each restored record must match what was saved before the flash.
    EXPECT_TRUE(SameBytes(after.sntp, before.sntp));
    EXPECT_TRUE(SameBytes(after.wdr, before.wdr));
    EXPECT_TRUE(SameBytes(after.calibrate.tIns, before.calibrate.tIns));
    EXPECT_TRUE(SameBytes(after.calibrate.aIns, before.calibrate.aIns));
    AvsncBlock expected = before.avsnc;  // with the new firmware's version
    expected.fwMajor = 3;
    expected.fwMinor = 4;
    EXPECT_TRUE(SameBytes(after.avsnc, expected));
    // The flash still holds the image after the write-back.
    EXPECT_TRUE(m.flash() == image);
}

// The worker prints its messages from its own thread: the write-back's
// status still comes before the write-all's message, in text and in JSON.
TEST_F(CliFlashFaults, RestoreSaysItsStepsInTheOrderTheyHappen) {
    ModuleEmulator& m = modules.add();
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 5)));
    SetUpAndForgetOnRestart(m);
    // Two runs: plain text goes to standard error, JSON to standard output.
    for (const bool json : {false, true}) {
        QStringList args{"flash", file("fw.rkv"), "--restore"};
        if (json) args.prepend("--json");
        const CliRun r = run(args);
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        const QString& said = json ? r.out : r.err;
        // Starts at -1 so the first step only has to be found. A missing step gives indexOf -1,
        // which fails the strict greater-than check.
        qsizetype before = -1;
        for (const char* step : {kStatusSaving, kStatusWaitingForRestart, kStatusRestoring, kMsgWriteAllDone,
                                 kStatusDone}) {
            // indexOf finds the first occurrence, so each step's first mention must come after the
            // previous step's.
            const qsizetype at = said.indexOf(QString::fromUtf8(step));
            EXPECT_GT(at, before) << step << (json ? " (JSON)" : "") << "\n" << said.toStdString();
            before = at;
        }
    }
}

TEST_F(CliFlashFaults, WithoutRestoreTheWipedConfigurationStaysWiped) {
    ModuleEmulator& m = modules.add();
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 5)));
    SetUpAndForgetOnRestart(m);
    ASSERT_EQ(run({"flash", file("fw.rkv")}).status, kExitOk);
    // A freshly constructed emulator supplies the power-up value the wiped record must show.
    EXPECT_EQ(recordsOf(0).wdr.linkLossTime, ModuleEmulator().records().wdr.linkLossTime);
    // Guards against the setup value matching the default, which would make the previous check
    // pass by chance.
    EXPECT_NE(recordsOf(0).wdr.linkLossTime, 33);
}

TEST_F(CliFlashFaults, UnplugMidFlashExitsWithAClearMessage) {
    ModuleEmulator& m = modules.add();
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 9)));
    // Connected and polled (about 30 reports), erased, then some 300 blocks.
    m.unplugAfterReports(1000);
    const CliRun r = run({"flash", file("fw.rkv")});
    // A lost link is a module error, not a bad file.
    EXPECT_EQ(r.status, kExitModuleError);
    // The cause first, then the update's own message, once.
    const QString failed = QString::fromUtf8(kMsgUpdateFailed);
    // The cause must be on standard error, and the update's failure message must come after it.
    const qsizetype cause = r.err.indexOf(QStringLiteral("Ошибка обмена с модулем: "));
    EXPECT_GE(cause, 0) << r.err.toStdString();
    EXPECT_GT(r.err.indexOf(failed), cause) << r.err.toStdString();
    // The failure message appears once, not once per layer that saw the error.
    EXPECT_EQ(r.err.count(failed), 1) << r.err.toStdString();
    // The update never finished, and no success was reported.
    EXPECT_EQ(m.finishCount(), 0);
    EXPECT_FALSE(r.err.contains(QString::fromUtf8(kStatusDone)));
}

TEST_F(CliFlashFaults, BadImageFilesTouchNoModule) {
    modules.add();
    std::vector<uint8_t> image;
    const QByteArray good = MakeImageFile(0x81, image, 3);
    QByteArray flipped = good;
    flipped[5000] = static_cast<char>(flipped[5000] ^ 0x40);
    struct Bad {
        const char* name;
        QByteArray bytes;
    };
    // Three damaged images: a flipped bit, one byte short, and only the first 20 bytes.
    const Bad cases[] = {{"повреждён: контрольная сумма", flipped},
                         {"не образ ПО: длина не совпадает с заголовком", good.left(good.size() - 1)},
                         {"не образ ПО: длина не совпадает с заголовком", good.left(20)}};
    for (const Bad& b : cases) {
        // The same file name is overwritten for each case.
        ASSERT_TRUE(WriteBytes(file("bad.rkv"), b.bytes));
        const CliRun r = run({"flash", file("bad.rkv")});
        EXPECT_EQ(r.status, kExitBadFile) << b.name;
        // Standard error holds exactly the path, the cause, and the format message.
        EXPECT_EQ(r.err, file("bad.rkv") + ": " + QString::fromUtf8(b.name) + "\n" +
                             QString::fromUtf8(kImageFormatMessage) + "\n")
            << b.name;
        // modules[0] is the only module added, and it must receive nothing.
        EXPECT_EQ(modules[0].receivedCount(), 0u) << b.name;
    }
}

TEST_F(CliFlashFaults, AnImageOfTheOtherVariantIsABadFileAndNothingIsErased) {
    ModuleEmulator& m = modules.add();
    m.setIdentity(1, 0x8A, 0x0201);
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 4)));
    const CliRun r = run({"flash", file("fw.rkv")});
    EXPECT_EQ(r.status, kExitBadFile);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kImageFormatMessage)));
    // The mismatch is found before anything is erased.
    EXPECT_EQ(m.eraseCount(), 0);
}

TEST_F(CliFlashFaults, FirmwareOlderThanOneIsNotUpdated) {
    ModuleEmulator& m = modules.add();
    {
        auto lk = m.lock();
        // Firmware 0.9 on the module, below major version 1.
        m.records().avsnc.fwMajor = 0;
        m.records().avsnc.fwMinor = 9;
    }
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 4)));
    const CliRun r = run({"flash", file("fw.rkv")});
    // Refused as a module error, not a bad file, and nothing is erased.
    EXPECT_EQ(r.status, kExitModuleError);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kMsgModuleFirmwareTooOld)));
    EXPECT_EQ(m.eraseCount(), 0);
}

TEST_F(CliFlashFaults, AllFlashesEveryModuleOfTheHub) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 21)));
    // Three modules on the hub, flashed in one --all run.
    for (int i = 0; i < 3; ++i) modules.add();
    const CliRun r = run({"--all", "flash", file("fw.rkv")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(modules[i].flash() == image) << "module " << i;
        EXPECT_EQ(modules[i].finishCount(), 1) << "module " << i;
        // Each module's final progress line is prefixed with its emulator path.
        EXPECT_TRUE(r.err.contains(QStringLiteral("%1: 4096/4096 блоков, 100 %").arg(EmulatorSource::pathOf(i))));
        // The summary lists each module on a line indented by two spaces.
        EXPECT_TRUE(r.err.contains(QStringLiteral("  %1: успешно\n").arg(EmulatorSource::pathOf(i))));
    }
    EXPECT_TRUE(r.err.contains("Модулей: 3, успешно: 3, с ошибкой: 0")) << r.err.toStdString();
}

TEST_F(CliFlashFaults, AllReportsTheModuleThatFailedAndTheOthersFinish) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 22)));
    for (int i = 0; i < 3; ++i) modules.add();
    // Only module 1 loses its link. The others must still be flashed fully.
    modules[1].unplugAfterReports(2000);
    const CliRun r = run({"--all", "flash", file("fw.rkv")});
    EXPECT_EQ(r.status, kExitModuleError);
    EXPECT_TRUE(modules[0].flash() == image);
    EXPECT_TRUE(modules[2].flash() == image);
    // The summary names the cause: the link, the step and the block reached.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("  /dev/hidraw-emu1: ошибка \\(код 6\\): Ошибка обмена с модулем: "
                                                  "USB_WriteBlock\\. Шаг flash, блок \\d+ из 4096\\.\n"))
                    .match(r.err)
                    .hasMatch())
        << r.err.toStdString();
    // The load failure message is prefixed with the failed module's path.
    EXPECT_TRUE(r.err.contains("/dev/hidraw-emu1: Ошибка при загрузке файла!")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Модулей: 3, успешно: 2, с ошибкой: 1"));
}

TEST_F(CliFlashFaults, ATerminalGetsAProgressBar) {
    modules.add();
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 8)));
    const CliRun r = run({"flash", file("fw.rkv")}, /*terminal=*/true);
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // The final state stays as an ordinary line: a full bar and every block.
    EXPECT_TRUE(r.err.contains(QStringLiteral("[%1] 4096/4096 блоков 100 %").arg(QString(30, '#'))))
        << r.err.toStdString();
}

TEST_F(CliFlashFaults, SimulatedModuleIsUpdatedToo) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 2)));
    // No emulated module is added here. --simulate alone provides the module, and --restore is
    // accepted for it too.
    const CliRun r = run({"--simulate", "flash", file("fw.rkv"), "--restore"});
    EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
    // The simulated module takes 4096 blocks.
    EXPECT_TRUE(r.err.contains("4096/4096 блоков, 100 %"));
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kStatusDone)));
}

}  // namespace
}  // namespace rkv::test
