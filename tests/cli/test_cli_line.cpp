// One pass per unit on a production line: the clock, serial numbers given
// out in the order of the device paths and kept unique through the log,
// flash --skip-same, and chains of steps where a failed step ends only its
// own module's chain.
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_fixture.h"

namespace rkv::test {
namespace {

using cli::kExitBadFile;
using cli::kExitModuleError;
using cli::kExitOk;
using cli::kExitUsage;

// Fixture for one-pass production-line runs; its helpers read back the module's serial and the
// unit's log to check what a run left behind.
class CliLine : public CliFixture {
protected:
    // Builds the seven-digit serial from module i's records: two-digit year, two-digit month,
    // three-digit number, all zero-padded. Year 24, month 5, number 7 gives "2405007", the form
    // the messages and the log file names use.
    QString serialOf(size_t i) {
        const ModuleEmulator::Records r = recordsOf(i);
        return QString::asprintf("%02d%02d%03d", r.avsnc.serialYear, r.avsnc.serialMonth,
                                 static_cast<int>(r.avsnc.serialNumber));
    }
    // Reads the JSON Lines file named after the serial in logDir and parses each line into an
    // object. The empty piece after the final newline is skipped. A line that is not valid JSON
    // becomes an empty object, so later field checks fail rather than the parse.
    std::vector<QJsonObject> logOf(const QString& logDir, const QString& serial) {
        std::vector<QJsonObject> records;
        for (const QByteArray& line : ReadBytes(QDir(logDir).filePath(serial + ".jsonl")).split('\n'))
            if (!line.isEmpty()) records.push_back(QJsonDocument::fromJson(line).object());
        return records;
    }
};

// The time sent must fall between the moment just before the run and the moment after it, in local
// time and at whole seconds, because the clock fields carry no zone and no sub-second part.
TEST_F(CliLine, SetClockGivesTheModuleThePcsLocalTime) {
    ModuleEmulator& m = modules.add();
    const QDateTime before = QDateTime::currentDateTime();
    const CliRun r = run({"set-clock"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    const ClockSettingData c = m.clock();
    const QDateTime sent(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
    EXPECT_GE(sent.secsTo(QDateTime::currentDateTime()), 0);
    // Together with the next check this allows -1..2 seconds around the start: -1 covers the
    // dropped fraction of a second, and 2 bounds how long the run took.
    EXPECT_LE(before.secsTo(sent), 2);
    EXPECT_GE(before.secsTo(sent), -1);
}

// The serial is written only when each part passes the same range checks the calibration page
// uses. A refused part exits with usage status and leaves the serial as it was.
TEST_F(CliLine, SerialIsWrittenWithTheCalibrationPagesChecks) {
    modules.add();
    const CliRun r = run({"--service", "serial", "24", "5", "7"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // The emulator starts with serial 2206042, which the message reports as the previous value.
    EXPECT_EQ(serialOf(0), "2405007");
    EXPECT_TRUE(r.err.contains("Серийный номер записан: 2405007 (был 2206042)")) << r.err.toStdString();
    // The page's range checks, with its message; nothing written.
    const struct {
        // Each row puts exactly one part out of range: year 100 above 99, month 13 above 12,
        // number 0 below 1.
        QStringList parts;
        const char* message;
    } bad[] = {{{"100", "5", "7"}, "Значение <Год> должно быть в диапазоне:\n от 0  до  99"},
               {{"24", "13", "7"}, "Значение <Месяц> должно быть в диапазоне:\n от 1  до  12"},
               {{"24", "5", "0"}, "Значение <Номер> должно быть в диапазоне:\n от 1  до  999"}};
    for (const auto& b : bad) {
        const CliRun f = run(QStringList{"--service", "serial"} + b.parts);
        EXPECT_EQ(f.status, kExitUsage);
        EXPECT_TRUE(f.err.contains(QString::fromUtf8(b.message))) << f.err.toStdString();
        // The serial still holds the value from the first run, so a refused run wrote nothing.
        EXPECT_EQ(serialOf(0), "2405007");
    }
}

// With --serial-from 17, three modules get 17, 18 and 19 in the order of their paths. Each serial
// is year 24, month 5 and the padded number, for example 2405017 for path 0.
TEST_F(CliLine, SerialFromNumbersTheModulesInTheOrderOfTheirPathsAndLogsIt) {
    for (int i = 0; i < 3; ++i) modules.add();
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    const CliRun r = run({"--all", "--service", "--log", logDir, "--serial-from", "17", "serial", "24", "5"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    for (size_t i = 0; i < 3; ++i) {
        // "24050" followed by 17+i gives 2405017..2405019. This holds only while 17+i stays two
        // digits.
        const QString serial = QStringLiteral("24050%1").arg(17 + i);
        EXPECT_EQ(serialOf(i), serial);
        // The message pairs each device path with its zero-padded three-digit number, "017" for
        // the first.
        EXPECT_TRUE(r.err.contains(QStringLiteral("%1 → номер 0%2").arg(EmulatorSource::pathOf(i)).arg(17 + i)))
            << r.err.toStdString();
        // The number was reserved for the unit before any module was
        // touched, then the unit's record followed.
        const auto records = logOf(logDir, serial);
        // Each serial has its own log file holding exactly two records, in order: the reservation,
        // then the unit's record.
        ASSERT_EQ(records.size(), 2u) << serial.toStdString();
        EXPECT_EQ(records[0]["event"].toString(), "reserved");
        EXPECT_EQ(records[0]["serial"].toString(), serial);
        EXPECT_EQ(records[0]["device"].toString(), EmulatorSource::pathOf(i));
        EXPECT_FALSE(records[0]["host"].toString().isEmpty());
        EXPECT_EQ(records[1]["serial"].toString(), serial);
        EXPECT_EQ(records[1]["plannedSerial"].toString(), serial);
        // serialBefore is the emulator's starting serial, because each module was fresh.
        EXPECT_EQ(records[1]["serialBefore"].toString(), "2206042");
        EXPECT_EQ(records[1]["device"].toString(), EmulatorSource::pathOf(i));
    }
}

// A log file for 2405009 that names no device counts as held by another unit. Without --force the
// number is refused with usage status and the serial stays 2206042. With --force it is written.
TEST_F(CliLine, ANumberTheLogHoldsForAnotherUnitIsRefusedUnlessForced) {
    modules.add();
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    // The planted file holds a single record with only the serial field.
    ASSERT_TRUE(WriteBytes(QDir(logDir).filePath("2405009.jsonl"), "{\"serial\":\"2405009\"}\n"));
    const CliRun refused = run({"--service", "--log", logDir, "serial", "24", "5", "9"});
    EXPECT_EQ(refused.status, kExitUsage);
    EXPECT_TRUE(refused.err.contains("уже записан в журнале")) << refused.err.toStdString();
    EXPECT_EQ(serialOf(0), "2206042");
    const CliRun forced = run({"--service", "--force", "--log", logDir, "serial", "24", "5", "9"});
    ASSERT_EQ(forced.status, kExitOk) << forced.err.toStdString();
    EXPECT_EQ(serialOf(0), "2405009");
    // The same unit may be given its own number again.
    EXPECT_EQ(run({"--service", "--log", logDir, "serial", "24", "5", "9"}).status, kExitOk);
    // The planted record is still among the three, so each run appended to the file.
    EXPECT_EQ(logOf(logDir, "2405009").size(), 3u) << "appended, never replaced";
}

// A fixed serial given with --all over two modules is refused with usage status before any request
// reaches a module; receivedCount stays 0.
TEST_F(CliLine, OneSerialForSeveralModulesIsRefused) {
    modules.add();
    modules.add();
    const CliRun r = run({"--all", "--service", "serial", "24", "5", "9"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(modules[0].receivedCount(), 0u);
}

// --skip-same compares the module's version with the image's. The expected message shows the image
// carries 3.4, so the equal case leaves the flash unerased.
TEST_F(CliLine, SkipSameLeavesAModuleWithTheImagesVersion) {
    ModuleEmulator& m = modules.add();
    {
        // The records are changed under the emulator's lock, and the lock is released at the end
        // of the block, before the CLI runs.
        auto lk = m.lock();
        m.records().avsnc.fwMajor = 3;
        m.records().avsnc.fwMinor = 4;
    }
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 5)));
    const CliRun r = run({"flash", file("fw.rkv"), "--skip-same"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_EQ(m.eraseCount(), 0);
    EXPECT_TRUE(r.err.contains("Версия ПО модуля уже 3.4: обновление не нужно.")) << r.err.toStdString();
    // Another version is updated.
    {
        auto lk = m.lock();
        // Setting the minor version to 3 makes the versions differ, so the second run flashes,
        // which shows up as exactly one erase.
        m.records().avsnc.fwMinor = 3;
    }
    ASSERT_EQ(run({"flash", file("fw.rkv"), "--skip-same"}).status, kExitOk);
    EXPECT_EQ(m.eraseCount(), 1);
}

// Three modules run flash, then restore, then set-clock. Module 1 is unplugged during the flash.
// Its chain stops there, the other two chains finish, and the run as a whole exits with the
// module-error status.
TEST_F(CliLine, AChainRunsInOrderAndAFailedStepStopsOnlyItsModule) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 6)));
    for (int i = 0; i < 3; ++i) modules.add();
    // The plant configuration: module 0's as it starts; then every module
    // is given another time zone, which the restore puts back.
    ASSERT_EQ(run({"--device", EmulatorSource::pathOf(0), "backup", file("plant.cfg")}).status, kExitOk);
    const int32_t plantZone = recordsOf(0).sntp.tzOffset;
    for (size_t i = 0; i < 3; ++i) {
        auto lk = modules[i].lock();
        // Every module gets zone 3600, so a restore that ran shows up as the zone returning to
        // plantZone.
        modules[i].records().sntp.tzOffset = 3600;
    }
    // If the plant zone were already 3600, the restore checks below would prove nothing.
    ASSERT_NE(plantZone, 3600);
    modules[1].unplugAfterReports(1500);  // during the flash
    const CliRun r = run({"--all", "--json", "flash", file("fw.rkv"), "then", "restore", file("plant.cfg"), "then",
                          "set-clock"});
    EXPECT_EQ(r.status, kExitModuleError);
    std::vector<QJsonObject> results;
    // With --json, stdout holds one JSON object per line. Only the "result" events are kept, and
    // there is one per module.
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o["event"].toString() == "result") results.push_back(o);
    }
    ASSERT_EQ(results.size(), 3u);
    for (const QJsonObject& o : results) {
        const QJsonArray steps = o["steps"].toArray();
        // Module 1's steps list stops at the failed flash, and its own exit status is the module
        // error.
        if (o["device"].toString() == EmulatorSource::pathOf(1)) {
            ASSERT_EQ(steps.size(), 1) << "the chain of the unplugged module stopped at the flash";
            EXPECT_EQ(steps[0].toObject()["command"].toString(), "flash");
            EXPECT_EQ(o["exitStatus"].toInt(), kExitModuleError);
        } else {
            ASSERT_EQ(steps.size(), 3);
            EXPECT_EQ(steps[0].toObject()["command"].toString(), "flash");
            EXPECT_EQ(steps[1].toObject()["command"].toString(), "restore");
            EXPECT_EQ(steps[2].toObject()["command"].toString(), "set-clock");
            EXPECT_EQ(o["exitStatus"].toInt(), kExitOk);
        }
    }
    // Modules 0 and 2 hold the image, have the plant zone back and have a clock set. A year above
    // 2000 tells a set clock from the emulator's year 0.
    for (size_t i : {size_t{0}, size_t{2}}) {
        EXPECT_TRUE(modules[i].flash() == image) << i;
        EXPECT_EQ(recordsOf(i).sntp.tzOffset, plantZone) << i;
        EXPECT_GT(modules[i].clock().year, 2000) << i;
    }
    EXPECT_EQ(recordsOf(1).sntp.tzOffset, 3600) << "no restore after the failed flash";
    // Module 1's clock year is still 0, so set-clock never ran after the failed flash.
    EXPECT_EQ(modules[1].clock().year, 0);
}

// own.cfg does not exist when the run starts. The chain is accepted because the file is written by
// the earlier backup step, and the restore's check then passes against it.
TEST_F(CliLine, AFileAnEarlierStepWritesIsReadByALaterOne) {
    modules.add();
    const CliRun r = run({"backup", file("own.cfg"), "then", "restore", file("own.cfg")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Проверка пройдена")) << r.err.toStdString();
}

// Every file in a chain is checked before any module is contacted. The missing restore file gives
// the bad-file status even though set-clock comes first, and the module receives no request.
TEST_F(CliLine, AChainWithABadFileTouchesNoModule) {
    modules.add();
    const CliRun r = run({"set-clock", "then", "restore", file("missing.cfg")});
    EXPECT_EQ(r.status, kExitBadFile);
    EXPECT_EQ(modules[0].receivedCount(), 0u);
}

}  // namespace
}  // namespace rkv::test
