// A save never replaces what is not a regular file: the configuration save
// and the parameter map (shared by the window and the command line) refuse a
// folder, a FIFO and a device at the target with a Russian cause and leave it
// as it was; a link to a regular file is still written through. The causes
// come from one table of system errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "app/config_file.h"
#include "app/file_errors.h"
#include "app/parameter_map.h"
#include "support/fake_prompts.h"
#include "files/test_files.h"

namespace rkv::test {
namespace {

// What a special file is, made in the test's own folder: a FIFO, a character
// device with the numbers of the null device (never a node of /dev), a folder.
enum class Special { Fifo, CharDevice, Folder };

struct SpecialCase {
    Special kind;
    const char* name;
    const char* cause;
    mode_t type;
};

const SpecialCase kSpecials[] = {
    {Special::Fifo, "fifo", "это канал (FIFO), а не обычный файл", S_IFIFO},
    {Special::CharDevice, "device", "это устройство, а не обычный файл", S_IFCHR},
    {Special::Folder, "folder", "это папка", S_IFDIR},
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

// Makes the node; a character device needs root (the CI runs as root).
void Make(const SpecialCase& c, const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    switch (c.kind) {
    case Special::Fifo: ASSERT_EQ(::mkfifo(p.constData(), 0644), 0) << std::strerror(errno); break;
    case Special::CharDevice:
        ASSERT_EQ(::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)), 0)
            << "mknod needs root: " << std::strerror(errno);
        break;
    case Special::Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
    }
}

mode_t TypeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & S_IFMT;
}

class SpecialTarget : public ::testing::TestWithParam<SpecialCase> {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The folder's entries besides the special file: nothing may be left.
    QStringList leftovers() const {
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot);
        names.removeAll(QString::fromUtf8(GetParam().name));
        names.removeAll(QStringLiteral("link"));
        return names;
    }
    QTemporaryDir dir;
    DeviceModel model;
    FakePrompts prompts;
};

TEST_P(SpecialTarget, ConfigurationSaveRefusesAndLeavesItAlone) {
    const SpecialCase c = GetParam();
    const QString target = path(c.name);
    Make(c, target);
    model.ConfigPath = QStringLiteral("RKV210.cfg");
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: %1\n%2").arg(target, QString::fromUtf8(c.cause)));
    EXPECT_FALSE(SaveConfiguration(model, prompts, target));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(TypeOf(target), c.type);
    EXPECT_EQ(model.ConfigPath, QStringLiteral("RKV210.cfg"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_P(SpecialTarget, ConfigurationSaveRefusesALinkToIt) {
    const SpecialCase c = GetParam();
    const QString target = path(c.name);
    Make(c, target);
    ASSERT_TRUE(QFile::link(target, path("link")));
    prompts.expectMessage(
        QStringLiteral("Ошибка при создании файла: %1\n%2").arg(path("link"), QString::fromUtf8(c.cause)));
    EXPECT_FALSE(SaveConfiguration(model, prompts, path("link")));
    EXPECT_EQ(TypeOf(target), c.type);
    EXPECT_EQ(TypeOf(path("link")), static_cast<mode_t>(S_IFLNK));
}

TEST_P(SpecialTarget, ParameterMapRefusesBeforeWritingAnything) {
    const SpecialCase c = GetParam();
    const QString target = path(c.name);
    Make(c, target);
    for (const MapMessages naming : {MapMessages::NameTemporary, MapMessages::NameTarget}) {
        FakePrompts fresh;
        fresh.expectMessage(QStringLiteral("Ошибка при записи файла: %1\n%2").arg(target, QString::fromUtf8(c.cause)));
        EXPECT_FALSE(WriteParameterMap(model, fresh, target, dir.path(), naming));
        EXPECT_TRUE(fresh.scriptDone());
        EXPECT_EQ(TypeOf(target), c.type);
        // Not even the temporary file was made.
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialTarget, ::testing::ValuesIn(kSpecials),
                         [](const ::testing::TestParamInfo<SpecialCase>& p) { return std::string(p.param.name); });

class Targets : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
    DeviceModel model;
    FakePrompts prompts;
};

TEST_F(Targets, ALinkToARegularFileIsStillWrittenThrough) {
    ASSERT_TRUE(WriteFile(path("real.cfg"), "old"));
    ASSERT_TRUE(QFile::link(path("real.cfg"), path("link.cfg")));
    ASSERT_TRUE(SaveConfiguration(model, prompts, path("link.cfg")));
    EXPECT_EQ(ReadAll(path("real.cfg")).size(), static_cast<qsizetype>(kConfigFileSize));
}

TEST_F(Targets, SaveIntoAMissingFolderGivesTheReasonInRussian) {
    const QString target = path("missing/x.cfg");
    prompts.expectMessage(QStringLiteral("Ошибка при создании файла: %1\nнет такого файла или папки").arg(target));
    EXPECT_FALSE(SaveConfiguration(model, prompts, target));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_F(Targets, MapNamingTheTargetNeverNamesTheTemporaryFile) {
    // The scratch folder is missing: the command line's map names the
    // target and the cause, not "tmp.txt".
    const QString target = path("map.txt");
    prompts.expectMessage(QStringLiteral("Ошибка при записи файла: %1\nнет такого файла или папки").arg(target));
    EXPECT_FALSE(WriteParameterMap(model, prompts, target, path("gone"), MapMessages::NameTarget));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST(SystemErrors, EachKnownErrorHasItsRussianCause) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "нет такого файла или папки"}, {EACCES, "нет доступа"}, {EPERM, "нет доступа"},
        {EISDIR, "это папка"}, {ENOTDIR, "часть пути не является папкой"}, {EROFS, "диск доступен только для чтения"},
        {ENOSPC, "нет места на диске"}, {EFBIG, "нет места на диске"}, {EBUSY, "файл занят другой программой"},
        {EWOULDBLOCK, "файл занят другой программой"}, {EEXIST, "файл уже существует"},
        {ENAMETOOLONG, "слишком длинное имя"}, {ELOOP, "слишком много символических ссылок"},
        {EIO, "ошибка ввода-вывода"}, {EXDEV, "файл на другом диске"},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemErrorText(c.error), QString::fromUtf8(c.text)) << c.error;
    // An error outside the table keeps its number, never an English text.
    EXPECT_EQ(SystemErrorText(EDOM), QStringLiteral("системная ошибка %1").arg(EDOM));
}

TEST(SystemErrors, EveryPathKindButAFileIsRefusedAsATarget) {
    using platform::PathKind;
    EXPECT_TRUE(PathKindText(PathKind::Missing).isEmpty());
    EXPECT_TRUE(PathKindText(PathKind::Regular).isEmpty());
    for (const PathKind k : {PathKind::Directory, PathKind::Fifo, PathKind::Device, PathKind::Socket, PathKind::Other})
        EXPECT_FALSE(PathKindText(k).isEmpty());
}

}  // namespace
}  // namespace rkv::test
