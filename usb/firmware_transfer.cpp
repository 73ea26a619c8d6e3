#include "usb/firmware_transfer.h"

#include <cstring>

namespace rkv {

const FlashLayout* FlashLayoutFor(uint16_t softwareCode) {
    const auto deviceCode = static_cast<uint8_t>(softwareCode >> 8);
    for (const FlashLayout& layout : kFlashLayouts) {
        if (layout.deviceCode == deviceCode) return &layout;
    }
    return nullptr;
}

bool PrepareFirmwareBlock(FirmwareBlockData& block, const uint8_t* image, size_t imageSize,
                          uint32_t n, uint16_t softwareCode) {
    const FlashLayout* layout = FlashLayoutFor(softwareCode);
    if (layout == nullptr || image == nullptr || n >= layout->blockCount) return false;
    const size_t offset = static_cast<size_t>(n) * kFirmwareBlockBytes;
    if (imageSize < kFirmwareBlockBytes || offset > imageSize - kFirmwareBlockBytes) return false;
    block.address = layout->base + n * kFirmwareBlockBytes;
    std::memcpy(block.data, image + offset, kFirmwareBlockBytes);
    return true;
}

}  // namespace rkv
