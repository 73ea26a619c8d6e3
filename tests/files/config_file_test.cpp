/*
 * Checks how a device model is saved to and loaded from its 528-byte configuration file, using a
 * temporary folder, a model filled with a known byte pattern, and FakePrompts to script and record
 * every message the code shows. FillForFile puts each record at the pattern of its file offset, so
 * a saved file can be compared byte for byte with a golden file. A record read back from a file
 * can then be compared with the source model. Snapshot captures everything a load may touch, so a
 * rejected load can be shown to change nothing. The tests fix the order of the checks: open,
 * length, version, then checksum. They also fix what a load writes into the model's own records
 * and into the simulated module when simulation mode is on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "app/config_file.h"
#include "files/test_files.h"
#include "model/device_model.h"
#include "support/fake_prompts.h"
#include "tools/emulator/module_emulator.h"
#include "usb/usb_worker.h"

namespace rkv {
namespace {

using test::FakePrompts;
using test::ReadAll;
using test::WriteFile;

// The byte the pattern puts at file offset `offset`.
uint8_t PatternByte(size_t offset) {
    // The result is truncated to eight bits. Offset 4 gives 4*31+7 = 131, and offset 10 gives 317,
    // which wraps to 61. A record placed at the wrong offset therefore gets different bytes.
    return static_cast<uint8_t>(offset * 31 + 7);
}

template <typename Record>
void FillPattern(Record& record, size_t fileOffset) {
    // Every byte of the record is written, padding included, so two records filled at the same
    // offset compare equal with memcmp. Byte i gets PatternByte(fileOffset + i).
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof(Record); ++i)
        bytes[i] = PatternByte(fileOffset + i);
}

// Every record the file holds gets the pattern of its place in the file.
void FillForFile(DeviceModel& model) {
    // The offsets 4, 50, 80, 120 and 476 are where these records start in the file. From avsnc
    // only the 48-byte comment is in the file. SavedFileMatchesGoldenLayout checks that a save
    // puts them there.
    FillPattern(model.ConfigEthernet, 4);
    FillPattern(model.sntp, 50);
    FillPattern(model.wdr, 80);
    FillPattern(model.calibrate, 120);
    FillPattern(model.avsnc.comment, 476);
}

// Everything a load may touch, as bytes, to tell whether it changed.
QByteArray Snapshot(const DeviceModel& model) {
    QByteArray bytes;
    // Appends the raw bytes of a record, padding included, so any change to any byte shows.
    auto add = [&bytes](const auto& record) {
        bytes.append(reinterpret_cast<const char*>(&record), sizeof(record));
    };
    add(model.ConfigEthernet);
    add(model.ethernet);
    add(model.sntp);
    add(model.wdr);
    add(model.calibrate);
    add(model.avsnc);
    // The simulated module is included so loads in simulation mode can be checked as well.
    add(model.simulated);
    // ConfigPath is included so a failed load can be shown to keep the previous path.
    bytes.append(model.ConfigPath.toUtf8());
    // SoftwareCode is atomic, so its value is loaded into a plain integer before its bytes are
    // appended.
    const uint16_t code = model.SoftwareCode.load();
    add(code);
    return bytes;
}

template <typename Record>
bool SameBytes(const Record& a, const Record& b) {
    // Compares padding as well, which is only meaningful for records whose every byte was set, as
    // FillPattern and whole copies do.
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

class ConfigFileTest : public ::testing::Test {
protected:
    // Every file lives in the QTemporaryDir, which is removed together with the fixture.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A valid file saved from a patterned model.
    QByteArray validFile() {
        // A fresh source model, so the fixture's model stays untouched.
        DeviceModel source;
        FillForFile(source);
        // Uses its own silent prompts, so the fixture's scripted prompts see nothing from this
        // save.
        FakePrompts quiet;
        const QString file = path("source.cfg");
        EXPECT_TRUE(SaveConfiguration(source, quiet, file));
        return ReadAll(file);
    }

    QTemporaryDir dir;
    DeviceModel model;
    FakePrompts prompts;
};

// The golden file is named for the software code set below.
TEST_F(ConfigFileTest, SavedFileMatchesGoldenLayout) {
    FillForFile(model);
    model.SoftwareCode = 0x8A01;
    // Setting the module record shows that the save writes ConfigEthernet and not ethernet.
    model.ethernet.ip[0] = 10;  // the module's own record is not what the file holds
    const QString file = path("golden.cfg");
    ASSERT_TRUE(SaveConfiguration(model, prompts, file));
    // The whole file must match byte for byte, checksum included.
    EXPECT_EQ(ReadAll(file), ReadAll(test::DataPath("pattern_8a01.cfg")));
    // A successful save makes the saved path the model's ConfigPath.
    EXPECT_EQ(model.ConfigPath, file);
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(ConfigFileTest, RoundTripKeepsEveryRecordWhateverTheSoftwareCode) {
    // The codes run from zero to the largest value. The file size and every record must come out
    // the same for each of them.
    for (const uint16_t code : {uint16_t{0}, uint16_t{0x8100}, uint16_t{0x8A01}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(code);
        DeviceModel source;
        FillForFile(source);
        source.SoftwareCode = code;
        const QString file = path("round.cfg");
        ASSERT_TRUE(SaveConfiguration(source, prompts, file));
        EXPECT_EQ(ReadAll(file).size(), 528);

        DeviceModel target;
        // The target gets a software code and a module ethernet record unlike the source's. This
        // proves the load leaves both alone.
        target.SoftwareCode = 0x8101;
        target.ethernet.ip[0] = 192;
        const EthernetBlock moduleEthernet = target.ethernet;
        ASSERT_TRUE(LoadConfiguration(target, prompts, file));
        EXPECT_TRUE(SameBytes(target.ConfigEthernet, source.ConfigEthernet));
        EXPECT_TRUE(SameBytes(target.sntp, source.sntp));
        EXPECT_TRUE(SameBytes(target.wdr, source.wdr));
        EXPECT_TRUE(SameBytes(target.calibrate, source.calibrate));
        // Only the 48-byte comment of avsnc travels through the file.
        EXPECT_EQ(std::memcmp(target.avsnc.comment, source.avsnc.comment, 48), 0);
        EXPECT_TRUE(SameBytes(target.ethernet, moduleEthernet));
        EXPECT_EQ(target.SoftwareCode.load(), 0x8101);
        EXPECT_EQ(target.ConfigPath, file);
    }
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(ConfigFileTest, LengthBelow528IsRejectedAndLongerFilesLoad) {
    const QByteArray valid = validFile();
    ASSERT_EQ(valid.size(), 528);
    struct Case {
        QByteArray bytes;
        bool loads;
    };
    // The cases are an empty file, a file one byte short of 528, and 72 extra bytes of 0x5A after
    // a valid file.
    const std::vector<Case> cases = {
        {QByteArray(), false},
        {valid.left(527), false},
        {valid + QByteArray(72, '\x5A'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        DeviceModel target;
        FakePrompts local;
        const QString file = path("length.cfg");
        ASSERT_TRUE(WriteFile(file, c.bytes));
        // Only a rejected length expects the length message. scriptDone then confirms nothing else
        // was shown.
        if (!c.loads)
            local.expectMessage(QStringLiteral("Ошибка!\n Некорректная длина файла: %1").arg(file));
        const QByteArray before = Snapshot(target);
        EXPECT_EQ(LoadConfiguration(target, local, file), c.loads);
        EXPECT_TRUE(local.scriptDone());
        // Extra bytes after 528 are ignored, so the records come from the first 528 bytes.
        if (c.loads) {
            DeviceModel expected;
            FillForFile(expected);
            EXPECT_TRUE(SameBytes(target.calibrate, expected.calibrate));
            EXPECT_TRUE(SameBytes(target.ConfigEthernet, expected.ConfigEthernet));
        } else {
            // A rejected length must leave the model exactly as it was.
            EXPECT_EQ(Snapshot(target), before);
        }
    }
}

TEST_F(ConfigFileTest, EveryChangedByteBeforeTheCrcIsAFormatError) {
    const QByteArray valid = validFile();
    // The offsets hit the first and last bytes of the file's sections: 4 to 49, 50, 119 and 120,
    // 475 and 476, and up to 523, the last byte before the checksum. Offsets 2 and 3 are left out
    // because they give the version message instead.
    for (const int offset : {0, 1, 4, 49, 50, 119, 120, 300, 475, 476, 523}) {
        SCOPED_TRACE(offset);
        QByteArray changed = valid;
        // Flipping the lowest bit is the smallest possible change.
        changed[offset] = static_cast<char>(changed[offset] ^ 0x01);
        const QString file = path("changed.cfg");
        ASSERT_TRUE(WriteFile(file, changed));
        FakePrompts local;
        local.expectMessage(QStringLiteral("Ошибка!\n Некорректный формат файла: %1").arg(file));
        const QByteArray before = Snapshot(model);
        EXPECT_FALSE(LoadConfiguration(model, local, file));
        EXPECT_TRUE(local.scriptDone());
        EXPECT_EQ(Snapshot(model), before);
    }
}

TEST_F(ConfigFileTest, FailedLoadInSimulationModeLeavesTheSimulatedModule) {
    // ApplyDefaults fills the simulated module, so its bytes are known before the failed loads.
    ApplyDefaults(model);
    model.SimulationMode = 1;
    const QByteArray valid = validFile();
    struct Damage {
        int offset;
        const char* message;
    };
    const QString file = path("damaged.cfg");
    // Flipping the low bit at offset 2 turns the file's version into 1.1, as the expected message
    // shows. Offset 100 lies inside the wdr section and so only breaks the checksum.
    for (const Damage& d : {Damage{2, "Некорректная версия ПО файла конфигурации 1.1."},
                            Damage{100, "Ошибка!\n Некорректный формат файла: %1"}}) {
        SCOPED_TRACE(d.offset);
        QByteArray changed = valid;
        changed[d.offset] = static_cast<char>(changed[d.offset] ^ 0x01);
        ASSERT_TRUE(WriteFile(file, changed));
        FakePrompts local;
        // replace is used instead of arg because the version message has no %1 placeholder.
        local.expectMessage(QString::fromUtf8(d.message).replace(QStringLiteral("%1"), file));
        const QByteArray before = Snapshot(model);
        EXPECT_FALSE(LoadConfiguration(model, local, file));
        EXPECT_TRUE(local.scriptDone());
        // Neither failure may reach the simulated module, which Snapshot includes.
        EXPECT_EQ(Snapshot(model), before);
    }
}

// A load changes the records of the file and nothing else: the rest of the
// identity record, the descriptions, the status and the worker's cells stay.
TEST_F(ConfigFileTest, LoadTouchesOnlyTheRecordsOfTheFile) {
    const QString file = path("only.cfg");
    ASSERT_TRUE(WriteFile(file, validFile()));
    // Offsets 7, 9 and 11 are unlike any offset in the file, so a record the load wrongly copied
    // would show.
    FillPattern(model.avsnc, 7);
    FillPattern(model.appointments, 9);
    FillPattern(model.status, 11);
    const AvsncBlock avsncBefore = model.avsnc;
    const AppointmentsBlock appointmentsBefore = model.appointments;
    const StatusBlock statusBefore = model.status;
    // Validity flags and a pending USB command are set so the test can show the load leaves them
    // alone.
    model.TInsValid = true;
    model.EthernetValid = true;
    model.AppointmentsValid = true;
    model.UsbRequestedCommand = USB_WriteTIns;

    ASSERT_TRUE(LoadConfiguration(model, prompts, file));
    // The part of avsnc before the comment must keep its bytes.
    EXPECT_EQ(std::memcmp(&model.avsnc, &avsncBefore, offsetof(AvsncBlock, comment)), 0);
    // The comment must differ, proving it was taken from the file.
    EXPECT_NE(std::memcmp(model.avsnc.comment, avsncBefore.comment, 48), 0);
    EXPECT_TRUE(SameBytes(model.appointments, appointmentsBefore));
    EXPECT_TRUE(SameBytes(model.status, statusBefore));
    EXPECT_TRUE(model.TInsValid.load());
    EXPECT_TRUE(model.EthernetValid.load());
    EXPECT_TRUE(model.AppointmentsValid.load());
    // After the load AvsncValid still reads false, so the load does not mark avsnc valid.
    EXPECT_FALSE(model.AvsncValid.load());
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteTIns);
}

TEST_F(ConfigFileTest, VersionIsCheckedBeforeTheCrc) {
    const QByteArray valid = validFile();
    struct Case {
        uint8_t low;
        uint8_t high;
        const char* shown;
    };
    // The message shows the high byte first. Low 0x03 with high 0x02 reads "2.3", and high 0xFF
    // reads "255.0", so each byte is printed as an unsigned decimal.
    const Case cases[] = {{0x03, 0x02, "2.3"}, {0x00, 0x00, "0.0"}, {0x01, 0x01, "1.1"}, {0x00, 0xFF, "255.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        QByteArray changed = valid;
        changed[2] = static_cast<char>(c.low);
        changed[3] = static_cast<char>(c.high);
        const QString file = path("version.cfg");
        ASSERT_TRUE(WriteFile(file, changed));
        FakePrompts local;
        local.expectMessage(QStringLiteral("Некорректная версия ПО файла конфигурации %1.")
                                .arg(QString::fromUtf8(c.shown)));
        const QByteArray before = Snapshot(model);
        EXPECT_FALSE(LoadConfiguration(model, local, file));
        EXPECT_TRUE(local.scriptDone());
        // Changing the version bytes also breaks the checksum, yet only one message appears. This
        // shows the version is checked and rejected first.
        EXPECT_EQ(local.recorded().size(), 1u);
        EXPECT_EQ(Snapshot(model), before);
    }
}

TEST_F(ConfigFileTest, MissingFileGivesTheOpenMessageAndChangesNothing) {
    const QString file = path("absent.cfg");
    prompts.expectMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(file));
    // A non-empty previous path lets Snapshot show it is kept.
    model.ConfigPath = QStringLiteral("RKV210.cfg");
    const QByteArray before = Snapshot(model);
    EXPECT_FALSE(LoadConfiguration(model, prompts, file));
    EXPECT_EQ(Snapshot(model), before);
    const auto shown = prompts.recorded();
    ASSERT_EQ(shown.size(), 1u);
    // The open failure is shown as a warning with a single OK button.
    EXPECT_EQ(shown[0].icon, PromptIcon::Warning);
    EXPECT_EQ(shown[0].buttons, PromptButtons::Ok);
}

// A FIFO would block the load until a writer came; a directory or a device
// is no configuration file either. Each gives the open message at once.
TEST_F(ConfigFileTest, AnythingButARegularFileGivesTheOpenMessage) {
    // mkfifo creates a named pipe readable only by the owner.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.cfg")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.cfg")));
    // validFile writes source.cfg, which the link made next points to.
    const QByteArray valid = validFile();
    ASSERT_TRUE(QFile::link(path("source.cfg"), path("link.cfg")));
    // /dev/null is a character device, so the three cases cover a pipe, a directory and a device.
    for (const QString& file : {path("fifo.cfg"), path("folder.cfg"), QStringLiteral("/dev/null")}) {
        FakePrompts fresh;
        fresh.expectMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(file));
        const QByteArray before = Snapshot(model);
        // Each case gets fresh prompts, so each must produce exactly its own open message.
        EXPECT_FALSE(LoadConfiguration(model, fresh, file)) << file.toStdString();
        EXPECT_EQ(Snapshot(model), before);
        EXPECT_TRUE(fresh.scriptDone()) << file.toStdString();
    }
    // A link to a regular file is read through.
    EXPECT_TRUE(LoadConfiguration(model, prompts, path("link.cfg")));
    // The sntp record loaded through the link must equal the sntp bytes at
    // offsetof(ConfigFileImage, sntp) in the file.
    EXPECT_EQ(std::memcmp(&model.sntp, valid.constData() + offsetof(ConfigFileImage, sntp), sizeof(SntpBlock)), 0);
}

// The checks run on bytes in memory as on the file.
TEST_F(ConfigFileTest, BytesInMemoryAreCheckedAsTheFile) {
    QByteArray bytes = validFile();
    // The 100 extra bytes make 628 in all, which loads just like a longer file on disk.
    bytes.append(100, '\x7f');
    EXPECT_TRUE(LoadConfigurationBytes(model, prompts, QStringLiteral("x.cfg"),
                                       reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size())));
    // The name x.cfg is only used in the messages. The length check sees only the size passed in,
    // here 527.
    prompts.expectMessage(QStringLiteral("Ошибка!\n Некорректная длина файла: x.cfg"));
    EXPECT_FALSE(LoadConfigurationBytes(model, prompts, QStringLiteral("x.cfg"),
                                        reinterpret_cast<const uint8_t*>(bytes.constData()), 527));
    // Byte 10 lies in the ethernet section. With the length back at 528, only the checksum fails.
    bytes[10] = static_cast<char>(bytes[10] ^ 1);
    prompts.expectMessage(QStringLiteral("Ошибка!\n Некорректный формат файла: x.cfg"));
    EXPECT_FALSE(LoadConfigurationBytes(model, prompts, QStringLiteral("x.cfg"),
                                        reinterpret_cast<const uint8_t*>(bytes.constData()), 528));
    // Both expected messages appeared, in order, and nothing else.
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_F(ConfigFileTest, FileSavedBeforeAnyLoadHasAZeroEthernetSection) {
    // The module and simulated ethernet records are set, but ConfigEthernet is not. The test
    // expects it to stay zero after ApplyDefaults.
    ApplyDefaults(model);
    model.ethernet.ip[0] = 192;
    model.ethernet.rtuAddress = 5;
    model.simulated.ethernet.ip[0] = 192;
    const QString file = path("fresh.cfg");
    ASSERT_TRUE(SaveConfiguration(model, prompts, file));
    const QByteArray bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 528);
    // Bytes 4 to 49 are the ethernet section, which the save fills from ConfigEthernet.
    EXPECT_EQ(bytes.mid(4, 46), QByteArray(46, '\0'));
}

TEST_F(ConfigFileTest, SimulationModeLoadReachesTheSimulatedModuleButKeepsItsAddressAndComment) {
    ApplyDefaults(model);
    // The simulated module is copied before the load so the kept fields can be compared.
    const SimulatedModule before = model.simulated;
    DeviceModel source;
    FillForFile(source);
    const QString file = path("sim.cfg");
    ASSERT_TRUE(SaveConfiguration(source, prompts, file));

    model.SimulationMode = 1;
    ASSERT_TRUE(LoadConfiguration(model, prompts, file));
    const SimulatedModule& sim = model.simulated;
    EXPECT_TRUE(SameBytes(sim.sntp, source.sntp));
    EXPECT_TRUE(SameBytes(sim.wdr, source.wdr));
    EXPECT_TRUE(SameBytes(sim.calibrate, source.calibrate));
    // The file's ethernet record reaches the simulated module. Only rtuAddress and spare19 keep
    // the module's own values.
    EthernetBlock expected = source.ConfigEthernet;
    expected.rtuAddress = before.ethernet.rtuAddress;
    expected.spare19 = before.ethernet.spare19;
    EXPECT_TRUE(SameBytes(sim.ethernet, expected));
    EXPECT_TRUE(SameBytes(sim.avsnc, before.avsnc));
    // These are the values ApplyDefaults gave the simulated module, and the load keeps them.
    EXPECT_EQ(sim.avsnc.spare7, 48);
    EXPECT_STREQ(sim.avsnc.comment, "User comment");
    EXPECT_TRUE(SameBytes(sim.status, before.status));
    EXPECT_TRUE(SameBytes(sim.appointments, before.appointments));
    // The simulated module's software code is not taken from the file.
    EXPECT_EQ(sim.SoftwareCode, before.SoftwareCode);
}

TEST_F(ConfigFileTest, SimulationModeLoadChangesWhatTheNextSimulatedReadsAnswer) {
    ApplyDefaults(model);
    model.SimulationMode = 1;
    ModuleEmulator emulator;
    UsbWorker worker(model, emulator, prompts);
    // Requests a command and runs one worker turn at once, so each read is answered before the
    // next starts.
    auto read = [&](int32_t code) {
        model.requestCommand(code);
        worker.runTurn();
    };
    // The first read gives the simulated ethernet record as it was before the load.
    read(USB_ReadEthernet);
    EthernetBlock before;
    {
        // The exchange buffers are shared with the worker, so they are only read under
        // ExchangeLock.
        std::lock_guard<std::mutex> lock(model.ExchangeLock);
        before = model.exchange.ethernet;
    }

    DeviceModel source;
    FillForFile(source);
    const QString file = path("sim-worker.cfg");
    ASSERT_TRUE(SaveConfiguration(source, prompts, file));
    ASSERT_TRUE(LoadConfiguration(model, prompts, file));
    // Each read after the load must answer with the loaded records.
    for (const int32_t code : {USB_ReadSNTP, USB_ReadWDR, USB_ReadCalibrate, USB_ReadEthernet, USB_ReadAVSNC})
        read(code);

    // The lock stays held for every check below.
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    const ExchangeBuffers& answer = model.exchange;
    EXPECT_TRUE(SameBytes(answer.sntp, source.sntp));
    EXPECT_TRUE(SameBytes(answer.wdr, source.wdr));
    EXPECT_TRUE(SameBytes(answer.calibrate, source.calibrate));
    EthernetBlock expected = source.ConfigEthernet;
    expected.rtuAddress = before.rtuAddress;
    expected.spare19 = before.spare19;
    EXPECT_TRUE(SameBytes(answer.ethernet, expected));
    // 48 is the simulated module's default rtuAddress, which the load keeps.
    EXPECT_EQ(answer.ethernet.rtuAddress, 48);
    EXPECT_STREQ(answer.avsnc.comment, "User comment");
    // The emulator received nothing, so every answer came from the simulated module in the model.
    EXPECT_EQ(emulator.receivedCount(), 0u);
}

TEST_F(ConfigFileTest, WithoutSimulationTheSimulatedModuleStaysAsItWas) {
    ApplyDefaults(model);
    const SimulatedModule before = model.simulated;
    DeviceModel source;
    FillForFile(source);
    const QString file = path("nosim.cfg");
    ASSERT_TRUE(SaveConfiguration(source, prompts, file));
    ASSERT_TRUE(LoadConfiguration(model, prompts, file));
    // Without simulation mode, not one byte of the simulated module changes.
    EXPECT_TRUE(SameBytes(model.simulated, before));
    EXPECT_TRUE(SameBytes(model.sntp, source.sntp));
}

TEST_F(ConfigFileTest, SaveIntoAMissingFolderReportsCreationAndKeepsThePath) {
    // None of the nested folders exist, and the save does not create them.
    const QString file = path("no/such/folder/x.cfg");
    // The creation message carries the path and the reason the system gave.
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: %1\nнет такого файла или папки").arg(file));
    model.ConfigPath = QStringLiteral("RKV210.cfg");
    EXPECT_FALSE(SaveConfiguration(model, prompts, file));
    EXPECT_TRUE(prompts.scriptDone());
    // A failed save keeps the previous ConfigPath.
    EXPECT_EQ(model.ConfigPath, QStringLiteral("RKV210.cfg"));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ConfigFileTest, SaveThatCannotCompleteKeepsThePreviousFile) {
    const QString file = path("kept.cfg");
    const QByteArray previous = validFile();
    ASSERT_TRUE(WriteFile(file, previous));
    FillForFile(model);
    // This makes the new content differ from the previous file, so an overwrite would show.
    model.sntp.tzOffset = 7200;  // differs from the previous file
    model.ConfigPath = QStringLiteral("RKV210.cfg");
    prompts.expectMessage(QString());
    {
        // The disk is full after 100 bytes.
        test::FileSizeLimit limit(100);
        // The size limit makes the write fail partway.
        EXPECT_FALSE(SaveConfiguration(model, prompts, file));
    }
    EXPECT_TRUE(prompts.scriptDone());
    const auto shown = prompts.messageTexts();
    ASSERT_EQ(shown.size(), 1u);
    // Only the start of the message, with the path, is fixed. The rest after the newline is not
    // checked.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Ошибка при записи файла: %1\n").arg(file))) << shown[0].toStdString();
    // The previous file must keep every byte.
    EXPECT_EQ(ReadAll(file), previous);
    EXPECT_EQ(model.ConfigPath, QStringLiteral("RKV210.cfg"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*kept*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.cfg")});
}

}  // namespace
}  // namespace rkv
