#include "ui/service/core/firmware_image.h"

#include <QFile>
#include <cstring>
#include <new>

#include "model/text.h"

namespace rkv {

namespace {

constexpr FirmwareVariant kVariants[] = {
    {0x3144CFA2u, &kFlashLayouts[0], "Модель: VELTRO-208 (STM32F407)"},
    {0x3144CF34u, &kFlashLayouts[1], "Модель: VELTRO-208 (GD32F450)"},
};

bool ReadExactly(QFile& file, uint8_t* out, qint64 size) {
    return file.read(reinterpret_cast<char*>(out), size) == size;
}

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
    if (!buffer_ || !scratch_) {
        buffer_.reset();
        scratch_.reset();
    }
}

FirmwareImage::FirmwareImage(WithoutBuffer)
    : modelText_(QStringLiteral("Модель:")), versionText_(QStringLiteral("Версия ПО:")) {}

bool FirmwareImage::readFile(const QString& path, uint16_t softwareCode) {
    loaded_ = false;
    if (!bufferAllocated())
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 fileLength = file.size();
    if (fileLength <= static_cast<qint64>(kImageHeaderSize))
        return false;

    std::array<uint8_t, kImageHeaderSize> rawHeader{};
    if (!ReadExactly(file, rawHeader.data(), kImageHeaderSize))
        return false;
    ImageFileHeader header;
    std::memcpy(&header, rawHeader.data(), sizeof(header));

    // Summed in 64 bits so that no length can wrap around to the file's size.
    const uint64_t declared = uint64_t{header.headerLength} + header.imageLength + header.extraLength + 4u;
    if (header.headerLength != kImageHeaderSize || declared != static_cast<uint64_t>(fileLength))
        return false;
    if (header.signature != kImageSignature)
        return false;

    const FirmwareVariant* variant = FindFirmwareVariant(header.mcuCode);
    if (variant == nullptr || (softwareCode >> 8) != variant->flash->deviceCode)
        return false;
    const uint64_t imageSize = variant->flash->imageSize;
    if (uint64_t{header.imageLength} + header.extraLength != imageSize || header.imageLength != imageSize)
        return false;

    uint8_t storedCrc[4];
    if (!ReadExactly(file, scratch_.get(), static_cast<qint64>(imageSize)) || !ReadExactly(file, storedCrc, 4))
        return false;
    uint32_t expected = 0;
    std::memcpy(&expected, storedCrc, sizeof(expected));
    uint32_t crc = Crc32(rawHeader.data(), rawHeader.size());
    crc = Crc32Continue(crc, scratch_.get(), imageSize);
    if (crc != expected)
        return false;

    // Accepted: only now does the image that an update reads change.
    std::memcpy(buffer_.get(), scratch_.get(), imageSize);
    header_ = rawHeader;
    variant_ = variant;
    imageLength_ = imageSize;
    blockCount_ = static_cast<int>(variant->flash->blockCount);
    modelText_ = QString::fromUtf8(variant->modelText);
    versionText_ = QStringLiteral("Версия ПО: %1.%2").arg(header.versionMajor).arg(header.versionMinor);
    loaded_ = true;
    return true;
}

bool FirmwareImage::prepareBlock(FirmwareBlockData& block, uint32_t n, uint16_t softwareCode) const {
    if (variant_ == nullptr || (softwareCode >> 8) != variant_->flash->deviceCode)
        return false;
    if (n >= static_cast<uint32_t>(blockCount_))
        return false;
    return PrepareFirmwareBlock(block, imageStart(), imageLength_, n, softwareCode);
}

bool ReadImageFile(FirmwareImage& image, UserPrompts& prompts, const QString& path, uint16_t softwareCode) {
    if (!image.bufferAllocated()) {
        prompts.message(QString::fromUtf8(kImageNoMemoryMessage), PromptIcon::Warning, PromptButtons::Ok);
        return false;
    }
    if (image.readFile(path, softwareCode))
        return true;
    prompts.message(QString::fromUtf8(kImageFormatMessage), PromptIcon::Warning, PromptButtons::Ok);
    return false;
}

}  // namespace rkv
