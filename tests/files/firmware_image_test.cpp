/*
 * Checks how FirmwareImage accepts a firmware file for one of two module variants and splits it
 * into 128-byte blocks with their flash addresses. The test builds its own files from ImageLayout:
 * a 20-byte little-endian header, then the image and any extra bytes, then a CRC-32 of all of
 * that, then optional trailing bytes. It computes the checksum bit by bit, independently of the
 * program's table. Each test changes one thing in an otherwise valid file: header field, length,
 * checksum, module software code or file type. It then checks that the file is refused, that a
 * refusal clears loaded(), and that the last accepted image, block count and texts stay.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <cstring>
#include <vector>

#include "files/test_files.h"
#include "support/fake_prompts.h"
#include "operations/firmware_image.h"

namespace rkv {
namespace {

using test::FakePrompts;
using test::WriteFile;

// kStmSize 0x80000 is 4096 blocks of 128 bytes, and kGdSize 0x100000 is 8192 blocks.
constexpr uint32_t kStmCode = 0x3144CFA2u;
constexpr uint32_t kGdCode = 0x3144CF34u;
constexpr uint32_t kStmSize = 0x80000u;
constexpr uint32_t kGdSize = 0x100000u;

// Bit by bit, so the test does not lean on the program's own table.
uint32_t ReferenceCrc(const QByteArray& bytes) {
    // Reflected CRC-32 with polynomial 0xEDB88320 and an initial value of all ones. No final
    // inversion is applied.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<uint8_t>(ch);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Little-endian, as are all the header fields.
void PutU16(QByteArray& bytes, int offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(QByteArray& bytes, int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The checksum covers every byte before it and is appended little-endian.
QByteArray AppendCrc(QByteArray bytes) {
    QByteArray crc(4, '\0');
    PutU32(crc, 0, ReferenceCrc(bytes));
    return bytes + crc;
}

// The defaults describe a file accepted for a kStmCode module with software code 0x8100.
struct ImageLayout {
    uint32_t mcuCode = kStmCode;
    uint32_t imageLength = kStmSize;
    uint32_t extraLength = 0;
    uint32_t signature = 0x17F368B1u;
    uint16_t headerLength = 20;
    uint8_t major = 1;
    uint8_t minor = 4;
    uint8_t seed = 1;
    // Trailing bytes are added after the checksum to make the total length match a changed header
    // length.
    int trailing = 0;  // bytes after the checksum
};

// Header and image of a file, without the checksum.
QByteArray HeaderAndImage(const ImageLayout& desc) {
    // The header layout is: headerLength at 0, mcuCode at 2, signature at 6, major and minor at 10
    // and 11, imageLength at 12, extraLength at 16.
    QByteArray bytes(20, '\0');
    PutU16(bytes, 0, desc.headerLength);
    PutU32(bytes, 2, desc.mcuCode);
    PutU32(bytes, 6, desc.signature);
    bytes[10] = static_cast<char>(desc.major);
    bytes[11] = static_cast<char>(desc.minor);
    PutU32(bytes, 12, desc.imageLength);
    PutU32(bytes, 16, desc.extraLength);
    // The body holds imageLength plus extraLength bytes.
    QByteArray image(static_cast<qsizetype>(desc.imageLength) + desc.extraLength, '\0');
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7 + desc.seed + (i >> 9)) & 0xFF);
    return bytes + image;
}

QByteArray ImageFile(const ImageLayout& desc) {
    // Trailing bytes come after the checksum, so the checksum does not cover them.
    return AppendCrc(HeaderAndImage(desc)) + QByteArray(desc.trailing, '\0');
}

ImageLayout Gd() {
    ImageLayout desc;
    desc.mcuCode = kGdCode;
    desc.imageLength = kGdSize;
    return desc;
}

class FirmwareImageTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes, const char* name = "image.rkv") {
        const QString path = dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    FirmwareImage image;
};

TEST_F(FirmwareImageTest, StartsEmptyWithDefaultTexts) {
    // A default FirmwareImage has its buffer and the block count of the smaller image, 4096, but
    // nothing loaded.
    ASSERT_TRUE(image.bufferAllocated());
    EXPECT_FALSE(image.loaded());
    EXPECT_EQ(image.blockCount(), 4096);
    EXPECT_EQ(image.modelText(), QStringLiteral("Модель:"));
    EXPECT_EQ(image.versionText(), QStringLiteral("Версия ПО:"));
    FirmwareBlockData block{};
    // With nothing loaded, no block can be prepared.
    EXPECT_FALSE(image.prepareBlock(block, 0, 0x8100));
}

TEST_F(FirmwareImageTest, AcceptedImagesOfBothVariants) {
    struct Case {
        ImageLayout desc;
        uint16_t softwareCode;
        int blocks;
        const char* model;
        const char* version;
    };
    ImageLayout stm;
    stm.major = 3;
    stm.minor = 12;
    ImageLayout gd = Gd();
    gd.major = 2;
    gd.minor = 5;
    // The codes 0x8100 and 0x81FF both accept the kStmCode image, and 0x8A01 accepts the kGdCode
    // image.
    const Case cases[] = {
        {stm, 0x8100, 4096, "Модель: VELTRO-208 (STM32F407)", "Версия ПО: 3.12"},
        {stm, 0x81FF, 4096, "Модель: VELTRO-208 (STM32F407)", "Версия ПО: 3.12"},
        {gd, 0x8A01, 8192, "Модель: VELTRO-208 (GD32F450)", "Версия ПО: 2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const QByteArray file = ImageFile(c.desc);
        ASSERT_TRUE(image.readFile(write(file), c.softwareCode));
        EXPECT_TRUE(image.loaded());
        EXPECT_EQ(image.blockCount(), c.blocks);
        EXPECT_EQ(image.modelText(), QString::fromUtf8(c.model));
        EXPECT_EQ(image.versionText(), QString::fromUtf8(c.version));
        ASSERT_EQ(image.imageLength(), static_cast<size_t>(c.desc.imageLength));
        EXPECT_EQ(image.imageEnd() - image.imageStart(), static_cast<ptrdiff_t>(c.desc.imageLength));
        // The image starts right after the 20-byte header.
        EXPECT_EQ(std::memcmp(image.imageStart(), file.constData() + 20, c.desc.imageLength), 0);
        EXPECT_EQ(std::memcmp(image.header().data(), file.constData(), 20), 0);
    }
}

TEST_F(FirmwareImageTest, ShortFilesAreRejected) {
    const QByteArray valid = ImageFile(ImageLayout{});
    // Twenty bytes are a whole header with no image and no checksum.
    for (const int size : {0, 1, 19, 20}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(image.readFile(write(valid.left(size)), 0x8100));
        EXPECT_FALSE(image.loaded());
    }
    EXPECT_FALSE(image.readFile(dir.filePath(QStringLiteral("absent.rkv")), 0x8100));
}

// A FIFO would block the reader until a writer came; a directory or a device
// is no image file either. Each is refused at once with the format message.
TEST_F(FirmwareImageTest, AnythingButARegularFileIsRefusedAtOnce) {
    const QString fifo = dir.filePath(QStringLiteral("fifo.rkv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.rkv")));
    const QString valid = write(ImageFile(ImageLayout{}));
    // A valid load first shows that each refusal below clears loaded().
    ASSERT_TRUE(image.readFile(valid, 0x8100));
    for (const QString& path : {fifo, dir.filePath(QStringLiteral("folder.rkv")), QStringLiteral("/dev/zero")}) {
        FakePrompts prompts;
        prompts.expectMessage(QStringLiteral("Формат выбранного файла не подходит для загрузки!"));
        EXPECT_FALSE(ReadImageFile(image, prompts, path, 0x8100)) << path.toStdString();
        EXPECT_FALSE(image.loaded());
        EXPECT_TRUE(prompts.scriptDone()) << path.toStdString();
    }
    // A link to an image file is read through.
    ASSERT_TRUE(QFile::link(valid, dir.filePath(QStringLiteral("link.rkv"))));
    EXPECT_TRUE(image.readFile(dir.filePath(QStringLiteral("link.rkv")), 0x8100));
}

// The checks run on bytes in memory as on the file; the accepted image is a
// copy, independent of the bytes handed in.
TEST_F(FirmwareImageTest, BytesInMemoryAreCheckedAsTheFile) {
    QByteArray file = ImageFile(Gd());
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    const size_t size = static_cast<size_t>(file.size());
    // The kGdCode image is refused for module code 0x8100 and when one byte is missing.
    EXPECT_FALSE(image.readBytes(data, size, 0x8100)) << "module of the other variant";
    EXPECT_FALSE(image.readBytes(data, size - 1, 0x8A01));
    ASSERT_TRUE(image.readBytes(data, size, 0x8A01));
    EXPECT_EQ(image.blockCount(), 8192);
    const QByteArray imageBytes = file.mid(20, static_cast<qsizetype>(image.imageLength()));
    // Clearing the source after the load shows the image was copied into the object's own buffer.
    file.fill('\0');
    EXPECT_EQ(std::memcmp(image.imageStart(), imageBytes.constData(), image.imageLength()), 0);
}

TEST_F(FirmwareImageTest, TotalLengthMustMatchTheHeader) {
    const QByteArray valid = ImageFile(ImageLayout{});
    // The total must be exactly header, image and checksum. One byte more or one byte less is
    // refused.
    EXPECT_FALSE(image.readFile(write(valid + QByteArray(1, '\0')), 0x8100));
    EXPECT_FALSE(image.readFile(write(valid.chopped(1)), 0x8100));
    EXPECT_TRUE(image.readFile(write(valid), 0x8100));
}

TEST_F(FirmwareImageTest, EachWrongHeaderFieldIsRejected) {
    struct Case {
        const char* name;
        ImageLayout desc;
    };
    auto with = [](auto change) {
        ImageLayout desc;
        change(desc);
        return desc;
    };
    // Each case changes one field from the accepted defaults.
    const Case cases[] = {
        {"signature", with([](ImageLayout& s) { s.signature = 0x17F368B0u; })},
        {"microcontroller code", with([](ImageLayout& s) { s.mcuCode = 0x3144CFA3u; })},
        {"image length short", with([](ImageLayout& s) { s.imageLength = kStmSize - 128; })},
        {"image length long", with([](ImageLayout& s) { s.imageLength = kStmSize + 128; })},
        {"extra length makes up the size", with([](ImageLayout& s) {
             // 0x80000 - 4 + 4 still adds up to the full size, but imageLength itself must be
             // kStmSize.
             s.imageLength = kStmSize - 4;
             s.extraLength = 4;
         })},
        {"extra length beyond the size", with([](ImageLayout& s) { s.extraLength = 4; })},
        {"header length", with([](ImageLayout& s) {
             // A 24-byte header length with 4 trailing bytes makes the total agree with the
             // header, yet it is refused.
             s.headerLength = 24;
             s.trailing = 4;
         })},
        {"variant of the other module", with([](ImageLayout& s) { s.mcuCode = kGdCode; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file is consistent in itself: length and checksum agree with it.
        EXPECT_FALSE(image.readFile(write(ImageFile(c.desc)), 0x8100));
        EXPECT_FALSE(image.loaded());
    }
}

TEST_F(FirmwareImageTest, LengthsThatWrapAround32BitsAreRejected) {
    ImageLayout desc;
    QByteArray file = ImageFile(desc);
    // imageLength + extraLength wraps to the real image size in 32 bits.
    PutU32(file, 16, 0xFFFFFFFFu);
    // 0x80001 + 0xFFFFFFFF is 0x80000 modulo 2^32. The file keeps the checksum of the unchanged
    // header.
    PutU32(file, 12, kStmSize + 1);
    EXPECT_FALSE(image.readFile(write(file), 0x8100));
}

TEST_F(FirmwareImageTest, OneChangedByteFailsTheChecksum) {
    const QByteArray valid = ImageFile(ImageLayout{});
    const int size = static_cast<int>(kStmSize);
    // The offsets hit the version bytes, the first image byte, the middle, the last image byte,
    // and the first and last checksum bytes.
    for (const int offset : {10, 11, 20, 21 + size / 2, 19 + size, 20 + size, 23 + size}) {
        SCOPED_TRACE(offset);
        QByteArray changed = valid;
        changed[offset] = static_cast<char>(changed[offset] ^ 0x40);
        EXPECT_FALSE(image.readFile(write(changed), 0x8100));
    }
}

TEST_F(FirmwareImageTest, ModuleMustBeOfTheImagesVariant) {
    struct Case {
        const char* name;
        ImageLayout desc;
        uint16_t softwareCode;
    };
    // Each case pairs an image with a software code that must not accept it, including zero and
    // 0x8001.
    const Case cases[] = {
        {"STM32F407 image, GD32F450 module", ImageLayout{}, 0x8A01},
        {"STM32F407 image, no module", ImageLayout{}, 0x0000},
        {"GD32F450 image, STM32F407 module", Gd(), 0x8101},
        {"GD32F450 image, no module", Gd(), 0x0000},
        {"STM32F407 image, unknown module", ImageLayout{}, 0x8001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(image.readFile(write(ImageFile(c.desc)), c.softwareCode));
    }
}

TEST_F(FirmwareImageTest, RejectedFileLeavesTheAcceptedImageIntact) {
    ImageLayout gd = Gd();
    gd.major = 2;
    gd.minor = 5;
    const QByteArray accepted = ImageFile(gd);
    ASSERT_TRUE(image.readFile(write(accepted), 0x8A01));

    // Same variant, other bytes, broken checksum at the very end.
    ImageLayout other = Gd();
    // A different seed gives different image bytes, so an overwrite of the buffer would show.
    other.seed = 99;
    QByteArray rejected = ImageFile(other);
    rejected[rejected.size() - 1] = static_cast<char>(rejected[rejected.size() - 1] ^ 1);
    EXPECT_FALSE(image.readFile(write(rejected, "bad.rkv"), 0x8A01));

    // The refusal clears loaded(), but the block count, texts and image bytes of the accepted file
    // stay.
    EXPECT_FALSE(image.loaded());
    EXPECT_EQ(image.blockCount(), 8192);
    EXPECT_EQ(image.modelText(), QStringLiteral("Модель: VELTRO-208 (GD32F450)"));
    EXPECT_EQ(image.versionText(), QStringLiteral("Версия ПО: 2.5"));
    EXPECT_EQ(std::memcmp(image.imageStart(), accepted.constData() + 20, kGdSize), 0);
}

TEST_F(FirmwareImageTest, BlocksGoToTheirFlashAddresses) {
    struct Case {
        ImageLayout desc;
        uint16_t softwareCode;
        uint32_t base;
        uint32_t size;
    };
    const Case cases[] = {
        {ImageLayout{}, 0x8100, 0x08080000u, kStmSize},
        {Gd(), 0x8A01, 0x08100000u, kGdSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const QByteArray file = ImageFile(c.desc);
        ASSERT_TRUE(image.readFile(write(file), c.softwareCode));
        // The last block number is size / 128 - 1, which is 4095 or 8191.
        const uint32_t last = c.size / 128 - 1;
        for (const uint32_t n : {0u, 1u, last}) {
            FirmwareBlockData block{};
            ASSERT_TRUE(image.prepareBlock(block, n, c.softwareCode));
            // Block n goes to base + n * 128, and its data is the image bytes at the same offset.
            EXPECT_EQ(block.address, c.base + n * 128);
            EXPECT_EQ(std::memcmp(block.data, file.constData() + 20 + n * 128, 128), 0);
        }
        FirmwareBlockData block{};
        ASSERT_TRUE(image.prepareBlock(block, last, c.softwareCode));
        EXPECT_EQ(block.address, c.base + c.size - 128);

        FirmwareBlockData untouched{};
        // One block past the end is refused.
        EXPECT_FALSE(image.prepareBlock(untouched, last + 1, c.softwareCode));
        // A module of the other variant gets no block of this image.
        EXPECT_FALSE(image.prepareBlock(untouched, 0, c.softwareCode == 0x8100 ? 0x8A01 : 0x8100));
        EXPECT_FALSE(image.prepareBlock(untouched, 0, 0));
        // Refused calls leave the block's address at zero.
        EXPECT_EQ(untouched.address, 0u);
    }
}

TEST_F(FirmwareImageTest, WithoutABufferEveryFileIsRefused) {
    // WithoutBuffer builds the object with no image buffer.
    FirmwareImage empty{FirmwareImage::WithoutBuffer{}};
    EXPECT_FALSE(empty.bufferAllocated());
    const QString valid = write(ImageFile(ImageLayout{}));
    EXPECT_FALSE(empty.readFile(valid, 0x8100));
    EXPECT_FALSE(empty.loaded());
    EXPECT_EQ(empty.imageStart(), nullptr);
    FirmwareBlockData block{};
    EXPECT_FALSE(empty.prepareBlock(block, 0, 0x8100));

    FakePrompts prompts;
    prompts.expectMessage(QStringLiteral("Недостаточно памяти для буфера загрузки!"));
    // ReadImageFile reports the missing buffer with its own message.
    EXPECT_FALSE(ReadImageFile(empty, prompts, valid, 0x8100));
    EXPECT_TRUE(prompts.scriptDone());
    // A refused file leaves the model text at its default.
    EXPECT_EQ(empty.modelText(), QStringLiteral("Модель:"));
}

TEST_F(FirmwareImageTest, ReadImageFileReportsARejectedFile) {
    FakePrompts prompts;
    prompts.expectMessage(QStringLiteral("Формат выбранного файла не подходит для загрузки!"));
    // Twenty zero bytes are refused and reported with the format message and an OK button.
    EXPECT_FALSE(ReadImageFile(image, prompts, write(QByteArray(20, '\0')), 0x8100));
    EXPECT_TRUE(prompts.scriptDone());
    ASSERT_EQ(prompts.recorded().size(), 1u);
    EXPECT_EQ(prompts.recorded()[0].buttons, PromptButtons::Ok);

    FakePrompts silent;
    // An accepted file shows no message.
    EXPECT_TRUE(ReadImageFile(image, silent, write(ImageFile(ImageLayout{})), 0x8100));
    EXPECT_TRUE(silent.recorded().empty());
}

}  // namespace
}  // namespace rkv
