// rkv210-cli and the files it is given: special files never replaced, "-"
// for pipes, and every refusal naming the file and its cause in Russian.
#include <QDir>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "app/config_file.h"
#include "app/parameter_map.h"
#include "tests/cli/cli_fixture.h"
#include "operations/update_flow.h"

namespace rkv::test {
namespace {

using cli::kExitBadFile;
using cli::kExitOk;
using cli::kExitUsage;

// Answers every message with Ok and declines every file choice, so LoadConfigurationBytes can run
// here with no one to ask.
class SilentPrompts final : public UserPrompts {
public:
    PromptAnswer message(const QString&, PromptIcon, PromptButtons) override { return PromptAnswer::Ok; }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
};

class CliFiles : public CliFixture {
protected:
    // Uses lstat, so a symbolic link reports its own type and not its target's. Only the S_IFMT
    // bits are returned, or 0 when lstat fails, so a vanished path matches none of the expected
    // types.
    mode_t typeOf(const QString& path) const {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
    }
    // A FIFO and a character device (the null device's numbers, made here,
    // never a node of /dev) in the test's folder.
    void makeSpecials() {
        // The errno text goes into the failure message, so a failed mkfifo says why.
        ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo")).constData(), 0644), 0) << std::strerror(errno);
        // A character device node usually cannot be made without root. The message names that as
        // the likely cause of a failure here.
        ASSERT_EQ(::mknod(QFile::encodeName(file("device")).constData(), S_IFCHR | 0666, makedev(1, 3)), 0)
            << "mknod needs root: " << std::strerror(errno);
        // The folder is the third non-regular target, beside the FIFO and the device.
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    }
    // Lists every entry, hidden and system ones included and sorted by name. Two listings are
    // equal only if nothing was created, removed or renamed in the folder.
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }
};

TEST_F(CliFiles, BackupAndMapRefuseAFifoADeviceAndAFolderAndTouchNothing) {
    modules.add();
    makeSpecials();
    // Each target pairs the Russian cause the CLI must print with the file type the node must
    // still have after every run.
    const struct {
        const char* name;
        const char* cause;
        mode_t type;
    } targets[] = {{"fifo", "это канал (FIFO), а не обычный файл", S_IFIFO},
                   {"device", "это устройство, а не обычный файл", S_IFCHR},
                   {"folder", "это папка", S_IFDIR}};
    // Taken before any run, so the last check also catches a temporary file left beside a target.
    const QStringList before = entries();
    for (const auto& t : targets) {
        const QString target = file(t.name);
        // Three targets times two commands gives six runs here, plus one more map run per target:
        // nine runs in all.
        for (const char* command : {"backup", "map"}) {
            const CliRun r = run({command, target});
            EXPECT_EQ(r.status, kExitBadFile) << command << " " << t.name;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(t.cause))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(target)) << r.err.toStdString();
            // The node keeps its original type, so the command neither removed it nor put a
            // regular file in its place.
            EXPECT_EQ(typeOf(target), t.type) << command << " " << t.name;
        }
        // A separate map run checks how standard error ends: the closing "not written" line that
        // names the target.
        const CliRun map = run({"map", target});
        EXPECT_TRUE(map.err.endsWith(QStringLiteral("Карта параметров не записана: %1\n").arg(target)))
            << map.err.toStdString();
        // The refusal must not mention a temporary file name.
        EXPECT_FALSE(map.err.contains("tmp.txt")) << map.err.toStdString();
    }
    EXPECT_EQ(entries(), before) << "no file made or left beside them";
}

TEST_F(CliFiles, DashWritesTheBackupAndTheMapToStandardOutput) {
    modules.add();
    // "-" as the target sends the backup to standard output and not to a file.
    const CliRun backup = run({"backup", "-"});
    ASSERT_EQ(backup.status, kExitOk) << backup.err.toStdString();
    // Standard output holds exactly one configuration file's worth of bytes.
    ASSERT_EQ(backup.outBytes.size(), static_cast<qsizetype>(kConfigFileSize));
    EXPECT_TRUE(backup.out.isEmpty()) << "nothing but the file on standard output";
    DeviceModel loaded;
    SilentPrompts none;
    // Round trip: the bytes are parsed back with "-" as their name. SilentPrompts answers any
    // question with Ok.
    ASSERT_TRUE(LoadConfigurationBytes(loaded, none, "-", reinterpret_cast<const uint8_t*>(backup.outBytes.constData()),
                                       static_cast<size_t>(backup.outBytes.size())));
    // The reloaded sntp record must match the module's own bytes.
    EXPECT_TRUE(SameBytes(loaded.sntp, recordsOf(0).sntp));

    const CliRun map = run({"map", "-"});
    ASSERT_EQ(map.status, kExitOk) << map.err.toStdString();
    // Only the first ten characters of a default model's map are compared, so the module's own
    // values do not enter the check.
    EXPECT_TRUE(map.outBytes.startsWith(ParameterMapText(DeviceModel{}).left(10)));
    // The map's lines end in CR LF even when it goes to a pipe.
    EXPECT_TRUE(map.outBytes.contains("\r\n"));
    // Nothing may be written into the test's folder when the target is "-".
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
}

TEST_F(CliFiles, DashRestoresFromStandardInput) {
    ModuleEmulator& m = modules.add();
    const CliRun saved = run({"backup", "-"});
    ASSERT_EQ(saved.status, kExitOk);
    {
        // The emulator's records are edited under its lock. The lock is held until the end of this
        // block.
        auto lk = m.lock();
        // Changed after the backup was saved, so only a successful restore can bring the old value
        // back.
        m.records().sntp.tzOffset = 7;
    }
    // The third argument feeds the saved bytes to the CLI's standard input. The second keeps the
    // run off a terminal.
    const CliRun r = run({"restore", "-"}, false, saved.outBytes);
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_NE(recordsOf(0).sntp.tzOffset, 7);

    // A damaged input is refused before the module is touched.
    const size_t received = m.receivedCount();
    // The first 100 bytes only, so the input has the wrong length.
    const CliRun bad = run({"restore", "-"}, false, saved.outBytes.left(100));
    EXPECT_EQ(bad.status, kExitBadFile);
    // In place of a path, the message names standard input.
    EXPECT_TRUE(bad.err.contains("Некорректная длина файла: стандартный ввод")) << bad.err.toStdString();
    EXPECT_EQ(m.receivedCount(), received);
}

TEST_F(CliFiles, DashCannotServeSeveralModules) {
    modules.add();
    modules.add();
    for (const char* command : {"backup", "map"}) {
        // One stream cannot hold the files of several modules, so --all with "-" is a usage error.
        const CliRun r = run({"--all", command, "-"});
        EXPECT_EQ(r.status, kExitUsage) << command;
        // Checked after each command: the refusal comes before any module is asked anything.
        EXPECT_EQ(modules[0].receivedCount(), 0u);
    }
}

TEST_F(CliFiles, MapIntoAMissingFolderNamesTheTargetAndTheCause) {
    modules.add();
    const QString target = file("missing/map.txt");
    const CliRun r = run({"map", target});
    EXPECT_EQ(r.status, kExitBadFile);
    // Compares the whole of standard error. The write error and the target come first, the cause
    // is on the next line, then the closing line. Both %1 take the same path.
    EXPECT_EQ(r.err, QStringLiteral("Ошибка при записи файла: %1\nнет такого файла или папки\n"
                                    "Карта параметров не записана: %1\n")
                         .arg(target));
}

TEST_F(CliFiles, BackupIntoAMissingFolderGivesTheCause) {
    modules.add();
    const QString target = file("missing/m.cfg");
    const CliRun r = run({"backup", target});
    EXPECT_EQ(r.status, kExitBadFile);
    // Only the start of the message is checked; more text may follow it.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка при создании файла: %1\nнет такого файла или папки").arg(target)))
        << r.err.toStdString();
}

// Every cause of a refused image file, named with the file, then the
// firmware page's message; no module is touched.
TEST_F(CliFiles, FlashNamesTheImageFileAndTheCause) {
    ModuleEmulator& m = modules.add();
    std::vector<uint8_t> image;
    const QByteArray good = MakeImageFile(0x81, image, 3);
    QByteArray flipped = good;
    // Flipping bit 0x40 of one byte keeps the length and the header, so only the checksum can
    // reveal the damage.
    flipped[5000] = static_cast<char>(flipped[5000] ^ 0x40);
    ASSERT_TRUE(WriteBytes(file("damaged.rkv"), flipped));
    ASSERT_TRUE(WriteBytes(file("empty.rkv"), QByteArray()));
    // One byte short of the length the header states.
    ASSERT_TRUE(WriteBytes(file("short.rkv"), good.left(good.size() - 1)));
    // 200 bytes that do not form an image at all.
    ASSERT_TRUE(WriteBytes(file("text.rkv"), QByteArray(200, 'x')));
    {
        QFile big(file("big.rkv"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sets the length to 100 MiB without the test writing any data. The file is closed when
        // big leaves this block.
        ASSERT_TRUE(big.resize(100 * 1024 * 1024));
    }
    // A regular file, so "plain/fw.rkv" has a non-folder in its path.
    ASSERT_TRUE(WriteBytes(file("plain"), "x"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo.rkv")).constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.rkv"));
    // Each path is paired with the cause that must follow it after ": ". The two length cases
    // share one text.
    const struct {
        QString path;
        const char* cause;
    } cases[] = {
        {file("none.rkv"), "нет такого файла или папки"},
        {file("plain/fw.rkv"), "часть пути не является папкой"},
        {file("folder.rkv"), "это папка"},
        {file("fifo.rkv"), "это канал (FIFO), а не обычный файл"},
        {file("empty.rkv"), "пустой файл"},
        {file("big.rkv"), "слишком большой для образа ПО"},
        {file("short.rkv"), "не образ ПО: длина не совпадает с заголовком"},
        {file("text.rkv"), "не образ ПО: длина не совпадает с заголовком"},
        {file("damaged.rkv"), "повреждён: контрольная сумма"},
    };
    for (const auto& c : cases) {
        const CliRun r = run({"flash", c.path});
        EXPECT_EQ(r.status, kExitBadFile) << c.cause;
        // The exact standard error: the path and cause on one line, then the firmware page's
        // format message.
        EXPECT_EQ(r.err, QStringLiteral("%1: %2\n%3\n").arg(c.path, QString::fromUtf8(c.cause),
                                                               QString::fromUtf8(kImageFormatMessage)));
    }
    // Checked once after all nine runs: no module received any request.
    EXPECT_EQ(m.receivedCount(), 0u);
}

TEST_F(CliFiles, FlashOfTheOtherVariantNamesBothModels) {
    ModuleEmulator& m = modules.add();
    // The module identifies as the 0x8A variant, while the image is made for 0x81, so both model
    // names must appear in the refusal.
    m.setIdentity(1, 0x8A, 0x0201);
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 4)));
    const CliRun r = run({"flash", file("fw.rkv")});
    EXPECT_EQ(r.status, kExitBadFile);
    EXPECT_TRUE(r.err.contains(QStringLiteral("%1: не подходит для модели VELTRO-208 (GD32F450): "
                                              "образ для VELTRO-208 (STM32F407)\n%2\n")
                                   .arg(file("fw.rkv"), QString::fromUtf8(kImageFormatMessage))))
        << r.err.toStdString();
    // Nothing was erased.
    EXPECT_EQ(m.eraseCount(), 0);
}

TEST_F(CliFiles, FlashPipedSaysTheUpdateIsDoneOnce) {
    modules.add();
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 9)));
    // Run both off and on a terminal. The done status must appear exactly once in each case, not
    // once per progress line.
    for (const bool terminal : {false, true}) {
        const CliRun r = run({"flash", file("fw.rkv")}, terminal);
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QString::fromUtf8(kStatusDone)), 1) << r.err.toStdString();
    }
}

}  // namespace
}  // namespace rkv::test
