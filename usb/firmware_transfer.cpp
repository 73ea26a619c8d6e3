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
    // An image of the other variant never goes to this module, not even in part:
    // the module may have been exchanged after the image was chosen.
    if (imageSize != layout->imageSize) return false;
    const size_t offset = static_cast<size_t>(n) * kFirmwareBlockBytes;
    block.address = layout->base + n * kFirmwareBlockBytes;
    std::memcpy(block.data, image + offset, kFirmwareBlockBytes);
    return true;
}

}  // namespace rkv
