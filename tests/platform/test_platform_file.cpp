// The POSIX side of the platform file: what it refuses and what it does, on
// real files in a temporary folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform_file.h"

namespace rkv::platform {
namespace {

// Each test gets a fresh temporary folder, which is removed together with the fixture.
class PlatformFile : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    void write(const char* name, const QByteArray& bytes) {
        QFile f(QString::fromStdString(path(name)));
        // An ASSERT in this helper leaves only the helper; the calling test keeps running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const char* name) const {
        QFile f(QString::fromStdString(path(name)));
        // "<missing>" keeps an absent file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

TEST_F(PlatformFile, OnlyARegularFileIsOpenedForReadingAndNothingWaits) {
    write("plain", "abc");
    // Opening a FIFO for reading blocks until a writer appears, so this case proves the open is
    // refused without waiting.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    // A symbolic link to a regular file must still open and read its target.
    ASSERT_EQ(::symlink(path("plain").c_str(), path("link").c_str()), 0);
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"plain", true}, {"link", true}, {"fifo", false}, {"folder", false}, {"absent", false}};
    for (const auto& c : cases) {
        File f = OpenRegularForReading(path(c.name));
        EXPECT_EQ(f.isOpen(), c.opens) << c.name;
        if (c.opens) {
            char buf[8] = {};
            // The buffer starts zeroed, so after reading the three bytes "abc" it is terminated
            // for std::string.
            EXPECT_EQ(f.read(buf, sizeof buf), 3) << c.name;
            EXPECT_EQ(std::string(buf), "abc");
            // A second read at the end of the file returns 0.
            EXPECT_EQ(f.read(buf, sizeof buf), 0) << c.name << ": the end";
        }
    }
}

TEST_F(PlatformFile, ExclusiveCreateRefusesLinksAndSecondWriters) {
    write("target", "keep me");
    ASSERT_EQ(::symlink(path("target").c_str(), path("symlink").c_str()), 0);
    // A hard link raises the target's link count to two; creating through either name must be
    // refused.
    ASSERT_EQ(::link(path("target").c_str(), path("hardlink").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    for (const char* name : {"symlink", "hardlink", "fifo"}) {
        EXPECT_FALSE(CreateExclusive(path(name)).isOpen()) << name;
    }
    EXPECT_EQ(read("target"), "keep me") << "nothing was written through a link";

    write("old", "old contents, longer");
    // A plain existing file is accepted, and opening it empties it.
    File first = CreateExclusive(path("old"));
    ASSERT_TRUE(first.isOpen());
    EXPECT_EQ(read("old"), "") << "an existing file is emptied";
    // While the first handle stays open, any further create of the same path fails.
    EXPECT_FALSE(CreateExclusive(path("old")).isOpen()) << "a second writer is kept out";
    ASSERT_TRUE(first.writeAll("new", 3));
    ASSERT_TRUE(first.flush());
    EXPECT_EQ(read("old"), "new");
    first.close();
    // Closing releases the file, so the same path can be created again.
    EXPECT_TRUE(CreateExclusive(path("old")).isOpen()) << "free again once closed";
    File fresh = CreateExclusive(path("fresh"));
    EXPECT_TRUE(fresh.isOpen());
}

TEST_F(PlatformFile, RenameReplacesSameFileAndReadOnly) {
    write("a", "from a");
    write("b", "old b");
    ASSERT_EQ(ReplaceByRename(path("a"), path("b")), MoveResult::Moved);
    EXPECT_EQ(read("b"), "from a");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("a"))));
    // The source was already moved away, so a second rename has nothing to move.
    EXPECT_EQ(ReplaceByRename(path("a"), path("c")), MoveResult::Failed);

    ASSERT_EQ(::link(path("b").c_str(), path("b2").c_str()), 0);
    // Two hard links to one file are the same file; equal contents in a separate file are not.
    EXPECT_TRUE(SameFile(path("b"), path("b2")));
    write("other", "from a");
    EXPECT_FALSE(SameFile(path("b"), path("other")));
    EXPECT_FALSE(SameFile(path("b"), path("absent")));

    EXPECT_FALSE(IsReadOnlyFile(path("other")));
    // Mode 0444 leaves no write bit.
    ASSERT_EQ(::chmod(path("other").c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnlyFile(path("other")));
    EXPECT_FALSE(IsReadOnlyFile(path("absent")));

    EXPECT_TRUE(RemoveFile(path("other")));
    // The second removal finds nothing to remove and leaves ENOENT as the last error.
    EXPECT_FALSE(RemoveFile(path("other")));
    EXPECT_EQ(LastError(), ENOENT);
    EXPECT_FALSE(ErrorText(LastError()).empty());
}

}  // namespace
}  // namespace rkv::platform
