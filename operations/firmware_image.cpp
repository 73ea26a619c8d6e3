/*
 * Checks firmware image files and keeps the last accepted image in memory for an update. readFile
 * reads a file into the scratch buffer and hands it to readBytes. readBytes checks the size, the
 * header lengths, the signature, the microcontroller variant against the module's device code, the
 * image size and the CRC. Only after every check passes does it move the image into the image
 * buffer and replace the header, variant and texts. prepareBlock cuts blocks from that image.
 * ImageProblemText and ReadImageFile turn the stored refusal into messages.
 */
#include "operations/firmware_image.h"

#include <cstring>
#include <new>

#include "app/file_errors.h"
#include "app/platform_path.h"
#include "app/regular_file.h"
#include "model/text.h"

namespace rkv {

namespace {

// Each microcontroller code in a header maps to its flash layout and its model text.
// FindFirmwareVariant and ModuleModelName search this table.
constexpr FirmwareVariant kVariants[] = {
    {0x3144CFA2u, &kFlashLayouts[0], "Модель: VELTRO-208 (STM32F407)"},
    {0x3144CF34u, &kFlashLayouts[1], "Модель: VELTRO-208 (GD32F450)"},
};

}  // namespace

const FirmwareVariant* FindFirmwareVariant(uint32_t mcuCode) {
    for (const FirmwareVariant& variant : kVariants) {
        if (variant.mcuCode == mcuCode)
            return &variant;
    }
    return nullptr;
}

FirmwareImage::FirmwareImage()
    : buffer_(new (std::nothrow) uint8_t[kImageBufferSize]()),
      scratch_(new (std::nothrow) uint8_t[kImageBufferSize]()),
      modelText_(QStringLiteral("Модель:")),
      versionText_(QStringLiteral("Версия ПО:")) {
    // bufferAllocated tests only buffer_, so both are dropped together. Whenever it is true, the
    // scratch buffer exists as well.
    if (!buffer_ || !scratch_) {
        buffer_.reset();
        scratch_.reset();
    }
}

FirmwareImage::FirmwareImage(WithoutBuffer)
    : modelText_(QStringLiteral("Модель:")), versionText_(QStringLiteral("Версия ПО:")) {}

// Records the cause and returns false, so each check refuses in one statement. The caller has
// already cleared the loaded flag.
bool FirmwareImage::refuse(ImageProblem problem) {
    problem_ = problem;
    return false;
}

bool FirmwareImage::readFile(const QString& path, uint16_t softwareCode) {
    loaded_ = false;
    // Cleared first, so none of them is left over from an earlier refusal.
    problemError_ = 0;
    problemVariant_ = nullptr;
    if (!bufferAllocated())
        return refuse(ImageProblem::NoBuffer);
    // Every acceptable file is shorter than the scratch buffer, so a file
    // that fills it is too long; a FIFO or anything but a regular file is
    // refused before it is read.
    size_t got = 0;
    if (!ReadRegularFile(path, scratch_.get(), kImageBufferSize, got)) {
        // Taken right after the failed read, before any other call.
        problemError_ = platform::LastError();
        problemPathKind_ = platform::KindOfPath(platform::NativePath(path));
        // A path that exists but is not a regular file is reported by its kind. A missing or
        // unknown path is reported with the system error.
        const bool special = problemPathKind_ != platform::PathKind::Regular &&
                             problemPathKind_ != platform::PathKind::Missing &&
                             problemPathKind_ != platform::PathKind::Unknown;
        return refuse(special ? ImageProblem::NotRegular : ImageProblem::CannotOpen);
    }
    if (got >= kImageBufferSize)
        return refuse(ImageProblem::TooLong);
    return readBytes(scratch_.get(), got, softwareCode);
}

bool FirmwareImage::readBytes(const uint8_t* data, size_t size, uint16_t softwareCode) {
    loaded_ = false;
    problemVariant_ = nullptr;
    if (!bufferAllocated())
        return refuse(ImageProblem::NoBuffer);
    if (size == 0)
        return refuse(ImageProblem::Empty);
    // A file of exactly 20 bytes has a header but no image or checksum.
    if (size <= kImageHeaderSize)
        return refuse(ImageProblem::BadHeader);

    std::array<uint8_t, kImageHeaderSize> rawHeader{};
    // The header bytes are copied out so header_ keeps them raw and the CRC runs over them. The
    // struct is filled from the copy, not read in place from the data.
    std::memcpy(rawHeader.data(), data, kImageHeaderSize);
    ImageFileHeader header;
    std::memcpy(&header, rawHeader.data(), sizeof(header));

    // Summed in 64 bits so that no length can wrap around to the file's size.
    const uint64_t declared = uint64_t{header.headerLength} + header.imageLength + header.extraLength + 4u;
    // Example: header length 20, image length 1048576 and extra length 0 need a file of exactly
    // 1048600 bytes.
    if (header.headerLength != kImageHeaderSize || declared != static_cast<uint64_t>(size))
        return refuse(ImageProblem::BadHeader);
    if (header.signature != kImageSignature)
        return refuse(ImageProblem::BadSignature);

    const FirmwareVariant* variant = FindFirmwareVariant(header.mcuCode);
    if (variant == nullptr)
        return refuse(ImageProblem::UnknownModel);
    // The high byte of the identification word is the module's device code. problemVariant_ is set
    // only here, so ImageProblemText can name the image's variant.
    if ((softwareCode >> 8) != variant->flash->deviceCode) {
        problemVariant_ = variant;
        return refuse(ImageProblem::OtherModel);
    }
    const uint64_t imageSize = variant->flash->imageSize;
    // Together the two tests require the extra length to be zero and the image length to equal the
    // variant's size exactly.
    if (uint64_t{header.imageLength} + header.extraLength != imageSize || header.imageLength != imageSize)
        return refuse(ImageProblem::BadSize);

    // The length check above makes the image and the checksum the rest of the bytes.
    const uint8_t* image = data + kImageHeaderSize;
    uint32_t expected = 0;
    std::memcpy(&expected, image + imageSize, sizeof(expected));
    // The CRC covers the raw header and the image, but not the four checksum bytes after them.
    uint32_t crc = Crc32(rawHeader.data(), rawHeader.size());
    crc = Crc32Continue(crc, image, imageSize);
    if (crc != expected)
        return refuse(ImageProblem::BadChecksum);

    // Accepted: only now does the image that an update reads change.
    std::memmove(buffer_.get(), image, imageSize);
    header_ = rawHeader;
    variant_ = variant;
    imageLength_ = imageSize;
    blockCount_ = static_cast<int>(variant->flash->blockCount);
    modelText_ = QString::fromUtf8(variant->modelText);
    versionText_ = QStringLiteral("Версия ПО: %1.%2").arg(header.versionMajor).arg(header.versionMinor);
    loaded_ = true;
    problem_ = ImageProblem::None;
    return true;
}

bool FirmwareImage::prepareBlock(FirmwareBlockData& block, uint32_t n, uint16_t softwareCode) const {
    // variant_ stays null until a file is accepted, so nothing is prepared before that.
    if (variant_ == nullptr || (softwareCode >> 8) != variant_->flash->deviceCode)
        return false;
    if (n >= static_cast<uint32_t>(blockCount_))
        return false;
    return PrepareFirmwareBlock(block, imageStart(), imageLength_, n, softwareCode);
}

bool ReadImageFile(FirmwareImage& image, UserPrompts& prompts, const QString& path, uint16_t softwareCode) {
    // Checked first so that a missing buffer shows the memory message, not the format message.
    // Every other refusal gets the one format message, and the cause stays in image.problem().
    if (!image.bufferAllocated()) {
        prompts.message(QString::fromUtf8(kImageNoMemoryMessage), PromptIcon::Warning, PromptButtons::Ok);
        return false;
    }
    if (image.readFile(path, softwareCode))
        return true;
    prompts.message(QString::fromUtf8(kImageFormatMessage), PromptIcon::Warning, PromptButtons::Ok);
    return false;
}

namespace {

// "VELTRO-208 (STM32F407)" from the variant's "Модель: ..." text.
QString VariantModelName(const FirmwareVariant& variant) {
    QString text = QString::fromUtf8(variant.modelText);
    const QString prefix = QStringLiteral("Модель: ");
    // A text without the prefix is returned whole.
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString ModuleModelName(uint16_t softwareCode) {
    for (const FlashLayout& layout : kFlashLayouts) {
        // The layout whose device code matches the word's high byte leads to the variant using
        // that layout. A code no layout has falls back to the hex form: 42 gives "модуля с кодом
        // 0x002a".
        if (layout.deviceCode == (softwareCode >> 8)) {
            for (const FirmwareVariant& variant : kVariants)
                if (variant.flash == &layout) return VariantModelName(variant);
        }
    }
    return QStringLiteral("модуля с кодом 0x%1").arg(softwareCode, 4, 16, QLatin1Char('0'));
}

}  // namespace

QString ImageProblemText(const FirmwareImage& image, uint16_t softwareCode) {
    switch (image.problem()) {
    case ImageProblem::None: return QString();
    case ImageProblem::NoBuffer: return QString::fromUtf8(kImageNoMemoryMessage);
    case ImageProblem::CannotOpen: return SystemErrorText(image.problemError());
    case ImageProblem::NotRegular: return PathKindText(image.problemPathKind());
    case ImageProblem::Empty: return QStringLiteral("пустой файл");
    case ImageProblem::TooLong: return QStringLiteral("слишком большой для образа ПО");
    case ImageProblem::BadHeader: return QStringLiteral("не образ ПО: длина не совпадает с заголовком");
    case ImageProblem::BadSignature: return QStringLiteral("не образ ПО: нет подписи образа");
    case ImageProblem::UnknownModel: return QStringLiteral("образ для неизвестной модели");
    case ImageProblem::OtherModel:
        return QStringLiteral("не подходит для модели %1: образ для %2")
            .arg(ModuleModelName(softwareCode), VariantModelName(*image.problemVariant()));
    case ImageProblem::BadSize: return QStringLiteral("повреждён: длина образа не та, что у модели");
    case ImageProblem::BadChecksum: return QStringLiteral("повреждён: контрольная сумма");
    }
    // Reached only with a value outside the enumeration.
    return QString();
}

}  // namespace rkv
