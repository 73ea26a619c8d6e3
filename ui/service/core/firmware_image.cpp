/*
 * Loads a firmware file into a buffer and cuts update blocks from it. A file is accepted only if
 * its header length, the sum of the declared lengths, the signature, a known MCU variant matching
 * the device code, the variant's image size and a CRC over header and image all check out. Files
 * are read into a scratch buffer, and the image buffer and loaded state change only when every
 * check passes. prepareBlock then needs a loaded variant and the same device code, and
 * ReadImageFile wraps loading with a warning prompt on failure.
 */
#include "ui/service/core/firmware_image.h"

#include <cstring>
#include <new>

#include "app/regular_file.h"
#include "model/text.h"

namespace rkv {

namespace {

// Each known MCU code maps to its flash layout and model text; FindFirmwareVariant returns nullptr
// for any other code.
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

// Both buffers come from nothrow allocation and are zero-filled.
FirmwareImage::FirmwareImage()
    : buffer_(new (std::nothrow) uint8_t[kImageBufferSize]()),
      scratch_(new (std::nothrow) uint8_t[kImageBufferSize]()),
      modelText_(QStringLiteral("Модель:")),
      versionText_(QStringLiteral("Версия ПО:")) {
    // If either allocation fails, both are released, so bufferAllocated sees both buffers or
    // neither.
    if (!buffer_ || !scratch_) {
        buffer_.reset();
        scratch_.reset();
    }
}

// This constructor allocates no buffers, so readFile and readBytes return false on it.
FirmwareImage::FirmwareImage(WithoutBuffer)
    : modelText_(QStringLiteral("Модель:")), versionText_(QStringLiteral("Версия ПО:")) {}

bool FirmwareImage::readFile(const QString& path, uint16_t softwareCode) {
    loaded_ = false;
    if (!bufferAllocated())
        return false;
    // Every acceptable file is shorter than the scratch buffer, so a file
    // that fills it is too long; a FIFO or anything but a regular file is
    // refused before it is read.
    size_t got = 0;
    if (!ReadRegularFile(path, scratch_.get(), kImageBufferSize, got) || got >= kImageBufferSize)
        return false;
    return readBytes(scratch_.get(), got, softwareCode);
}

bool FirmwareImage::readBytes(const uint8_t* data, size_t size, uint16_t softwareCode) {
    loaded_ = false;
    if (!bufferAllocated())
        return false;
    // A file must hold more than the header.
    if (size <= kImageHeaderSize)
        return false;

    std::array<uint8_t, kImageHeaderSize> rawHeader{};
    std::memcpy(rawHeader.data(), data, kImageHeaderSize);
    ImageFileHeader header;
    std::memcpy(&header, rawHeader.data(), sizeof(header));

    // Summed in 64 bits so that no length can wrap around to the file's size.
    const uint64_t declared = uint64_t{header.headerLength} + header.imageLength + header.extraLength + 4u;
    // The header length H, the image length I, the extra length E and a 4-byte checksum must add
    // up to exactly the file size.
    if (header.headerLength != kImageHeaderSize || declared != static_cast<uint64_t>(size))
        return false;
    if (header.signature != kImageSignature)
        return false;

    const FirmwareVariant* variant = FindFirmwareVariant(header.mcuCode);
    // The high byte of the software code must equal the variant's device code; for example, 0x1234
    // >> 8 gives 0x12.
    if (variant == nullptr || (softwareCode >> 8) != variant->flash->deviceCode)
        return false;
    const uint64_t imageSize = variant->flash->imageSize;
    // With imageLength equal to the image size and the sum equal too, extraLength must be zero.
    if (uint64_t{header.imageLength} + header.extraLength != imageSize || header.imageLength != imageSize)
        return false;

    // The length check above makes the image and the checksum the rest of the bytes.
    const uint8_t* image = data + kImageHeaderSize;
    uint32_t expected = 0;
    // The checksum follows the image and is copied out, since it need not be aligned.
    std::memcpy(&expected, image + imageSize, sizeof(expected));
    // The CRC runs over the raw header and then continues over the image.
    uint32_t crc = Crc32(rawHeader.data(), rawHeader.size());
    crc = Crc32Continue(crc, image, imageSize);
    if (crc != expected)
        return false;

    // Accepted: only now does the image that an update reads change.
    std::memmove(buffer_.get(), image, imageSize);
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
    // Block numbers run from 0 to blockCount_ - 1.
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
    // Any refusal by readFile, from reading or from the checks, gives the same format message.
    prompts.message(QString::fromUtf8(kImageFormatMessage), PromptIcon::Warning, PromptButtons::Ok);
    return false;
}

}  // namespace rkv
