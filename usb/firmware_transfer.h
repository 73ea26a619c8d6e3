// Firmware transfer: the flash layouts of the two module variants and the
// preparation of one 128-byte block of an image for USB_WriteBlock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/module_identity.h"
#include "model/records.h"

namespace rkv {

inline constexpr uint32_t kFirmwareBlockBytes = sizeof(FirmwareBlockData::data);
static_assert(kFirmwareBlockBytes == 128);

// Where the image of one variant goes in the module's flash.
struct FlashLayout {
    uint8_t deviceCode;   // high byte of SoftwareCode
    uint32_t base;        // flash address of block 0
    uint32_t imageSize;   // bytes
    uint32_t blockCount;  // imageSize / 128
};

constexpr FlashLayout FlashLayoutOf(const ModuleVariant& variant) {
    return {variant.deviceCode, variant.flashBase, variant.imageSize, variant.imageSize / kFirmwareBlockBytes};
}

// In the order of the variant table.
inline constexpr FlashLayout kFlashLayouts[2] = {FlashLayoutOf(kModuleVariants[0]), FlashLayoutOf(kModuleVariants[1])};

// The layout chosen by the device code (high byte) of `softwareCode`;
// nullptr for any other device code.
const FlashLayout* FlashLayoutFor(uint16_t softwareCode);

// Fills `block` with block n (from 0) of `image`: address base + n * 128 and
// image bytes n * 128 .. n * 128 + 127. Nothing is prepared (and `block` is
// left untouched) when the device code has no layout, when n is not below the
// layout's block count, or when the image does not hold the whole block.
bool PrepareFirmwareBlock(FirmwareBlockData& block, const uint8_t* image, size_t imageSize,
                          uint32_t n, uint16_t softwareCode);

}  // namespace rkv
