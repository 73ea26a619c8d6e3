// Firmware image files for the service-page tests: a header, an image of a
// variant's size filled from a seed, and the checksum the reader expects.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "model/text.h"
#include "operations/firmware_image.h"

namespace rkv::test {

struct ImageVariant {
    const char* name;
    uint32_t mcuCode;
    uint8_t deviceCode;
    uint32_t imageSize;
    int blocks;
    uint32_t base;
};

inline constexpr ImageVariant kStm32{"STM32F407", 0x3144CFA2u, 0x81, 0x80000u, 4096, 0x08080000u};
inline constexpr ImageVariant kGd32{"GD32F450", 0x3144CF34u, 0x8A, 0x100000u, 8192, 0x08100000u};

inline std::vector<uint8_t> MakeImage(const ImageVariant& variant, uint32_t seed) {
    std::vector<uint8_t> image(variant.imageSize);
    std::mt19937 random(seed);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    return image;
}

// Writes a valid image file of `variant` with version major.minor; its path.
inline QString WriteImageFile(const QString& path, const ImageVariant& variant, const std::vector<uint8_t>& image,
                              uint8_t major, uint8_t minor) {
    ImageFileHeader header{};
    header.headerLength = kImageHeaderSize;
    header.mcuCode = variant.mcuCode;
    header.signature = kImageSignature;
    header.versionMajor = major;
    header.versionMinor = minor;
    header.imageLength = static_cast<uint32_t>(image.size());
    header.extraLength = 0;
    uint32_t crc = Crc32(&header, sizeof header);
    crc = Crc32Continue(crc, image.data(), image.size());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    file.write(reinterpret_cast<const char*>(&header), sizeof header);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    file.write(reinterpret_cast<const char*>(&crc), sizeof crc);
    return path;
}

}  // namespace rkv::test
