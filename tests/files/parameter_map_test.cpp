/*
 * Tests the writer of the parameter map, a Windows-1251 text with CR LF line ends.
 * ParameterMapText builds the bytes from a DeviceModel, and WriteParameterMap puts them into a
 * target file through a temporary file named tmp.txt in the folder it is given. Golden files fix
 * the whole text for an empty model and two filled ones, while single-line tests pin the time
 * zone, the Modbus word and the password. The remaining tests stage failing or hostile file
 * systems and check, through FakePrompts, which message is shown, that the call returns false, and
 * what is left in the target and the temporary file.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "app/parameter_map.h"
#include "files/test_files.h"
#include "model/device_model.h"
#include "model/text.h"
#include "support/fake_prompts.h"
#include "support/locale_guard.h"

namespace rkv {
namespace {

using test::FakePrompts;
using test::ReadAll;
using test::WriteFile;

// Clears the whole field first so a shorter text leaves zeros after it, then copies at most
// kAppointmentWidth bytes of the Windows-1251 encoding; a longer text is cut, and a text of
// exactly that width ends without a NUL.
void SetDescription(DeviceModel& model, int entry, const QString& text) {
    const QByteArray bytes = EncodeCp1251(text);
    std::memset(model.appointments.text[entry], 0, kAppointmentWidth);
    std::memcpy(model.appointments.text[entry], bytes.constData(),
                std::min<size_t>(static_cast<size_t>(bytes.size()), kAppointmentWidth));
}

void SetIp(uint8_t (&field)[4], uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    field[0] = a;
    field[1] = b;
    field[2] = c;
    field[3] = d;
}

// Zeroes the field, then copies up to width bytes without the terminator, so the result ends in a
// NUL only when the text is shorter than width.
void SetText(char* field, size_t width, const char* text) {
    std::memset(field, 0, width);
    std::memcpy(field, text, std::min(width, std::strlen(text)));
}

// The model of map_filled.txt.
void FillModel(DeviceModel& model) {
    // Only the fields set here differ from a default model, and map_filled.txt must match this
    // exact set byte for byte, so any change here needs the golden file changed with it.
    model.avsnc.fwMajor = 3;
    model.avsnc.fwMinor = 7;
    model.avsnc.serialYear = 21;
    model.avsnc.serialMonth = 1;
    model.avsnc.serialNumber = 1;
    SetDescription(model, 0, QStringLiteral("Подача"));
    SetDescription(model, 2, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));  // fills the field, no NUL
    SetDescription(model, 3, QStringLiteral("№5 насос"));
    SetDescription(model, 4, QStringLiteral("Давление"));
    SetDescription(model, 9, QStringLiteral("Уровень"));
    SetDescription(model, 10, QStringLiteral("Клапан"));
    SetDescription(model, 14, QStringLiteral("Авария"));
    SetDescription(model, 19, QStringLiteral("Дверь"));

    TInParams* t = model.tIns().t;
    // Each row fills one channel's record in declaration order, and the trailing {}
    // value-initialises the rest; the floats mix signs, fractions and large magnitudes, all of
    // which the golden text fixes as printed.
    t[0] = {0, 0, -70.0f, 200.0f, 0.0f, {}};
    t[1] = {13, 0, 0.25f, 12345.6f, -0.05f, {}};
    t[2] = {20, 0, 123456.8f, -0.001f, 50.0f, {}};
    t[3] = {1, 0, 5.0f, 150.5f, -50.0f, {}};
    AInParams* a = model.aIns().a;
    a[0] = {2, 0, 0.0f, 10.0f, -1.0f, 14.0f, 0.5f, {}};
    a[1] = {1, 0, -99.0f, 999.0f, -99.0f, 999.0f, 0.0f, {}};
    a[2] = {0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {}};
    a[3] = {7, 0, 1.5f, 2.25f, 0.0f, 0.0f, 0.0f, {}};
    a[4] = {2, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {}};
    a[5] = {2, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {}};

    EthernetBlock& e = model.ethernet;
    SetIp(e.ip, 192, 168, 1, 235);
    SetIp(e.mask, 255, 255, 255, 0);
    SetIp(e.gateway, 192, 168, 1, 1);
    SetIp(e.dns, 8, 8, 8, 8);
    e.dhcp = 0;
    e.rtuAddress = 21;
    // The same word ModbusPortWord checks: 9600 baud, no parity, two stop bits and a 21 ms delay.
    e.rtuSettings = 0x1547;
    e.bacnetPort = 47808;
    SetText(e.bacnetPassword, sizeof(e.bacnetPassword), "secret");

    model.sntp.autoTime = 1;
    SetText(model.sntp.ntpServer, sizeof(model.sntp.ntpServer), "pool.ntp.org");
    // -12600 seconds is shown as -3:30, as the time zone test's table gives.
    model.sntp.tzOffset = -12600;

    // What the map must not take: the configuration file's Ethernet record.
    SetIp(model.ConfigEthernet.ip, 10, 0, 0, 1);
    model.ConfigEthernet.dhcp = 1;
}

// The model of map_filled_dhcp.txt.
void FillDhcpModel(DeviceModel& model) {
    // Starts from FillModel and changes only where the DHCP golden file differs: the word 0x0123
    // (19200, EVEN, 1 stop bit, 1 ms), an empty password, an NTP server name copied without a NUL,
    // and a +3:00 zone.
    FillModel(model);
    model.ethernet.dhcp = 1;
    model.ethernet.rtuSettings = 0x0123;
    std::memset(model.ethernet.bacnetPassword, 0, sizeof(model.ethernet.bacnetPassword));
    std::memcpy(model.sntp.ntpServer, "abcdefghijklmnopqrstuvwx", 24);  // no NUL
    model.sntp.tzOffset = 10800;
}

// The map's line that starts with `prefix` (Windows-1251), without its CR LF.
QByteArray LineStartingWith(const QByteArray& map, const QString& prefix) {
    // Encodes the prefix so it compares with the map's raw bytes; splitting on LF and chopping one
    // CR gives each line as the map holds it. With no match the result is an empty array, which
    // fails the caller's EXPECT_EQ instead of crashing.
    const QByteArray wanted = EncodeCp1251(prefix);
    for (const QByteArray& line : map.split('\n')) {
        if (line.startsWith(wanted))
            return line.endsWith('\r') ? line.chopped(1) : line;
    }
    return {};
}

class ParameterMapTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString tempFile() const { return dir.filePath(QStringLiteral("tmp.txt")); }

    QTemporaryDir dir;
    DeviceModel model;
    FakePrompts prompts;
};

TEST_F(ParameterMapTest, MapsMatchTheirGoldenFiles) {
    struct Case {
        const char* golden;
        void (*fill)(DeviceModel&);
    };
    const Case cases[] = {
        {"map_zero.txt", nullptr},
        {"map_filled.txt", FillModel},
        {"map_filled_dhcp.txt", FillDhcpModel},
    };
    // The same bytes on a Russian desktop, whose C library writes a comma.
    test::InEachLocale([&] {
        // Any locale pass after the first writes over the targets of the pass before, so replacing
        // an existing map is covered as well.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.golden);
            // A fresh model per case; with a null fill it stays default and must give
            // map_zero.txt.
            DeviceModel source;
            if (c.fill != nullptr)
                c.fill(source);
            const QString target = path(c.golden);
            EXPECT_TRUE(WriteParameterMap(source, prompts, target, dir.path()));
            const QByteArray golden = ReadAll(test::DataPath(c.golden));
            // ReadAll returns an empty array when it cannot open a file, so this stops a missing
            // golden file from comparing equal to an empty output.
            ASSERT_FALSE(golden.isEmpty());
            EXPECT_EQ(ReadAll(target), golden);
            EXPECT_FALSE(QFileInfo::exists(tempFile()));
        }
    });
    // No case in any locale may show a message.
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(ParameterMapTest, TimeZoneSignHoursAndMinutes) {
    struct Case {
        int32_t offset;
        const char* shown;
    };
    // Worked values: -59 s keeps its minus sign though the minutes round down to 0; INT32_MIN is
    // -2147483648 s, which is 596523 hours (2147482800 s) plus 848 s, so 14 whole minutes, and its
    // magnitude, which does not fit in int32_t, must print like INT32_MAX's.
    const Case cases[] = {
        {-12600, "-3:30"}, {10800, "+3:00"}, {0, "+0:00"},  {-59, "-0:00"},
        {3599, "+0:59"},   {45900, "+12:45"}, {INT32_MIN, "-596523:14"}, {INT32_MAX, "+596523:14"},
    };
    model.sntp.autoTime = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        model.sntp.tzOffset = c.offset;
        const QByteArray line = LineStartingWith(ParameterMapText(model), QStringLiteral("\t Часовой пояс: "));
        // The expected line ends in a space after the value.
        EXPECT_EQ(line, EncodeCp1251(QStringLiteral("\t Часовой пояс: %1 ").arg(QString::fromUtf8(c.shown))));
    }
}

TEST_F(ParameterMapTest, ModbusPortWord) {
    struct Case {
        uint16_t settings;
        const char* baud;
        const char* parity;
        const char* stop;
        const char* delay;
    };
    // In every row the word's high byte equals the delay shown: 0x15 gives 21, 0xFF gives 255,
    // 0x01 gives 1 and 0x00 gives 0.
    const Case cases[] = {
        {0x1547, "9600", "NONE", "2", "21"},   {0x0036, "115200", "NONE", "1", "0"},
        {0xFF11, "4800", "ODD", "1", "255"},   {0x0123, "19200", "EVEN", "1", "1"},
        {0x0004, "38400", "NONE", "1", "0"},   {0x0065, "57600", "EVEN", "2", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        model.ethernet.rtuSettings = c.settings;
        const QByteArray map = ParameterMapText(model);
        const QString expected = QStringLiteral(
                                     "\t Скорость обмена: %1\r\n\t Контроль четности: %2\r\n\t Стоп-биты: %3\r\n"
                                     "\t Задержка ответа: %4 мсек\r\n")
                                     .arg(QString::fromUtf8(c.baud), QString::fromUtf8(c.parity),
                                          QString::fromUtf8(c.stop), QString::fromUtf8(c.delay));
        // The four lines must appear together and in this order; on failure the whole map is
        // printed.
        EXPECT_TRUE(map.contains(EncodeCp1251(expected))) << map.toStdString();
    }
}

TEST_F(ParameterMapTest, PasswordIsNeverWritten) {
    struct Case {
        const char* password;
        const char* shown;
    };
    // The empty password shows nothing after the label; any other, short or long, shows exactly
    // eight asterisks, so its length is not shown either.
    const Case cases[] = {{"", ""}, {"Q7#z", "********"}, {"a-very-long-password", "********"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // Copies the terminator too when it fits, so a shorter password does not keep the tail of
        // the one before; a password as long as the field is cut and has no NUL.
        std::memcpy(model.ethernet.bacnetPassword, c.password,
                    std::min(sizeof(model.ethernet.bacnetPassword), std::strlen(c.password) + 1));
        const QByteArray map = ParameterMapText(model);
        EXPECT_EQ(LineStartingWith(map, QStringLiteral("\t Пароль: ")),
                  EncodeCp1251(QStringLiteral("\t Пароль: ") + QString::fromUtf8(c.shown)));
        if (c.password[0] != '\0') {
            // Only the first 20 bytes are searched for, the length of the longest case.
            EXPECT_FALSE(map.contains(QByteArray(c.password).left(20)));
        }
    }
}

TEST_F(ParameterMapTest, ExistingTargetIsReplaced) {
    FillModel(model);
    const QString target = path("map.txt");
    // A large old file of 'x' bytes, so the comparison below catches any old bytes left after the
    // new text.
    ASSERT_TRUE(WriteFile(target, QByteArray(10000, 'x')));
    EXPECT_TRUE(WriteParameterMap(model, prompts, target, dir.path()));
    EXPECT_EQ(ReadAll(target), ReadAll(test::DataPath("map_filled.txt")));
    EXPECT_FALSE(QFileInfo::exists(tempFile()));
}

TEST_F(ParameterMapTest, TargetThatIsTheTemporaryFileKeepsTheMap) {
    FillModel(model);
    // The target path is the temporary path itself; the map must still end up there whole.
    EXPECT_TRUE(WriteParameterMap(model, prompts, tempFile(), dir.path()));
    EXPECT_EQ(ReadAll(tempFile()), ReadAll(test::DataPath("map_filled.txt")));
}

TEST_F(ParameterMapTest, LeftoverTemporaryFileIsReused) {
    // A stale temporary file with old content: the writer must reuse it, and the target must hold
    // only the new map.
    ASSERT_TRUE(WriteFile(tempFile(), QByteArray(10000, 'x')));
    const QString target = path("map.txt");
    EXPECT_TRUE(WriteParameterMap(model, prompts, target, dir.path()));
    EXPECT_EQ(ReadAll(target), ReadAll(test::DataPath("map_zero.txt")));
}

TEST_F(ParameterMapTest, TemporaryFileIsNeverFollowedThroughALink) {
    const QString victim = path("victim.txt");
    ASSERT_TRUE(WriteFile(victim, "keep me"));
    // tmp.txt is a symbolic link to victim; the writer must refuse it, leave both victim's content
    // and the link in place, and create no target.
    ASSERT_TRUE(QFile::link(victim, tempFile()));
    const QString target = path("map.txt");
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: tmp.txt"));
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, dir.path()));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(ReadAll(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(tempFile()).isSymLink());
}

TEST_F(ParameterMapTest, TemporaryThatIsAHardLinkIsRefused) {
    const QString victim = path("victim.txt");
    ASSERT_TRUE(WriteFile(victim, "keep me"));
    // A hard link makes tmp.txt and victim the same file, which lstat still reports as a regular
    // file; the writer must refuse it all the same.
    ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(tempFile()).constData()), 0);
    const QString target = path("map.txt");
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: tmp.txt"));
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, dir.path()));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(ReadAll(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(ParameterMapTest, TemporaryHeldByAnotherWriterIsRefused) {
    const QString target = path("map.txt");
    ASSERT_TRUE(WriteFile(target, "old"));
    ASSERT_TRUE(WriteFile(tempFile(), "theirs"));
    // A second descriptor holds an exclusive flock on tmp.txt and is closed only after the call,
    // so the lock is held throughout and both files must keep their old content.
    const int other = ::open(QFile::encodeName(tempFile()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: tmp.txt"));
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, dir.path()));
    ::close(other);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(ReadAll(target), QByteArray("old"));
    EXPECT_EQ(ReadAll(tempFile()), QByteArray("theirs"));
}

TEST_F(ParameterMapTest, TemporaryThatIsNotARegularFileIsRefused) {
    // A FIFO where the temporary file goes must be refused with the creation message.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tempFile()).constData(), 0600), 0);
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: tmp.txt"));
    EXPECT_FALSE(WriteParameterMap(model, prompts, path("map.txt"), dir.path()));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_F(ParameterMapTest, TemporaryFolderMissingGivesTheCreationMessage) {
    const QString target = path("map.txt");
    ASSERT_TRUE(WriteFile(target, "old"));
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: tmp.txt"));
    // The temporary folder does not exist; the message must be a warning with only an OK button,
    // and the old target stays.
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, path("missing")));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(ReadAll(target), QByteArray("old"));
    const auto shown = prompts.recorded();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, PromptIcon::Warning);
    EXPECT_EQ(shown[0].buttons, PromptButtons::Ok);
}

TEST_F(ParameterMapTest, FailedRenameKeepsTheNewTextInTheTemporaryFile) {
    const QString target = path("no/such/folder/map.txt");
    // The full text holds a system cause, so no exact text is scripted; it is checked by its
    // prefix through messageTexts instead.
    prompts.expectMessage(QString());
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, dir.path()));
    const auto shown = prompts.messageTexts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Ошибка при переименовании файла tmp.txt в %1\n").arg(target)))
        << shown[0].toStdString();
    // Longer than the prefix means a cause follows the line break.
    EXPECT_GT(shown[0].size(), QStringLiteral("Ошибка при переименовании файла tmp.txt в %1\n").arg(target).size());
    // After the failed rename the new map is kept in tmp.txt.
    EXPECT_EQ(ReadAll(tempFile()), ReadAll(test::DataPath("map_zero.txt")));
}

TEST_F(ParameterMapTest, FolderAtTheTargetIsRefusedBeforeAnythingIsWritten) {
    // A folder at the target is never deleted or replaced: refused with its
    // cause before the temporary file is made.
    const QString target = path("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    prompts.expectMessage(QStringLiteral("Ошибка при записи файла: %1\nэто папка").arg(target));
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, dir.path()));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_FALSE(QFileInfo::exists(tempFile()));
}

// A read-only target is not deleted to make room for the map: the file
// error, the target as it was, the new text left in the temporary file.
TEST_F(ParameterMapTest, ReadOnlyTargetIsRefusedWithTheFileError) {
    FillModel(model);
    const QString target = path("map.txt");
    ASSERT_TRUE(WriteFile(target, QByteArray("old map")));
    // Owner and group may only read the target; the folder itself stays writable.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    prompts.expectMessage(QString());
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, dir.path()));
    const auto shown = prompts.messageTexts();
    ASSERT_EQ(shown.size(), 1u);
    // The message names the deletion of the target, and the cause follows the line break.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Ошибка при удалении файла: %1\n").arg(target)))
        << shown[0].toStdString();
    EXPECT_EQ(ReadAll(target), QByteArray("old map"));
    EXPECT_EQ(ReadAll(tempFile()), ReadAll(test::DataPath("map_filled.txt")));
}

// A symbolic link at the target is written through, as the configuration
// save does: the link stays, the file it names gets the map.
TEST_F(ParameterMapTest, TargetThatIsALinkIsWrittenThrough) {
    FillModel(model);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("maps")));
    struct Case {
        const char* link;
        const char* file;
        bool fileExists;
    };
    const Case cases[] = {{"existing.txt", "maps/existing-real.txt", true},
                          {"dangling.txt", "maps/new-real.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        if (c.fileExists) {
            // Only the first case has a real file; the second link dangles, and the writer must
            // create the file it names inside maps.
            ASSERT_TRUE(WriteFile(path(c.file), QByteArray("old")));
        }
        // QFile::link takes the file the link points to first and the link's own path second.
        ASSERT_TRUE(QFile::link(path(c.file), path(c.link)));
        EXPECT_TRUE(WriteParameterMap(model, prompts, path(c.link), dir.path()));
        EXPECT_TRUE(QFileInfo(path(c.link)).isSymLink());
        EXPECT_EQ(ReadAll(path(c.file)), ReadAll(test::DataPath("map_filled.txt")));
        EXPECT_FALSE(QFileInfo::exists(tempFile()));
    }
}

TEST_F(ParameterMapTest, FullDiskLeavesTheTargetAlone) {
    const QString target = path("map.txt");
    ASSERT_TRUE(WriteFile(target, "old map"));
    prompts.expectMessage(QString());
    {
        // Scoped to the call alone, so the checks below, the fixture's cleanup and later tests run
        // without the limit.
        test::FileSizeLimit limit(100);
        EXPECT_FALSE(WriteParameterMap(model, prompts, target, dir.path()));
    }
    const auto shown = prompts.messageTexts();
    ASSERT_EQ(shown.size(), 1u);
    // The failing write is the temporary file's, so the message names tmp.txt and the target keeps
    // its old text.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Ошибка при записи файла: tmp.txt\n"))) << shown[0].toStdString();
    EXPECT_EQ(ReadAll(target), QByteArray("old map"));
}

TEST_F(ParameterMapTest, TargetOnAnotherFileSystemIsWritten) {
    // The shared-memory folder is usually another file system than the
    // temporary folder; either way the map must arrive whole.
    QTemporaryDir other(QStringLiteral("/dev/shm/rkv-map-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    FillModel(model);
    const QString target = other.filePath(QStringLiteral("map.txt"));
    ASSERT_TRUE(WriteFile(target, "old"));
    EXPECT_TRUE(WriteParameterMap(model, prompts, target, dir.path()));
    EXPECT_EQ(ReadAll(target), ReadAll(test::DataPath("map_filled.txt")));
    EXPECT_FALSE(QFileInfo::exists(tempFile()));
}

TEST_F(ParameterMapTest, TemporaryFileDefaultsToTheCurrentFolder) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString target = path("map.txt");
    // The three-argument call uses the default temporary folder, here the current one.
    const bool written = WriteParameterMap(model, prompts, target);
    // Restored before any check, so a failure cannot leave the process inside dir, which is
    // removed at teardown.
    QDir::setCurrent(previous);
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadAll(target), ReadAll(test::DataPath("map_zero.txt")));
}

}  // namespace
}  // namespace rkv
