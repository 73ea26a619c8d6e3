// Checks arbitrary bytes as a firmware image file, in memory (the file read
// in front of the checks is a thin step). The first input byte picks the
// module and the shape of the file:
//   bit 0    module answered 0x8100 (clear) or 0x8A01 (set);
//   bit 1    raw: the rest of the input is the file;
//            built: the next 20 bytes are the header, the image is the
//            remaining input repeated up to the lengths the header declares
//            (at most a little over the larger image), then a checksum;
//   bit 2    built files get the correct checksum, else the input's bytes.
// The built shape lets the fuzzer reach the checksum and the accepted state.
#include <algorithm>
#include <cstring>
#include <memory>

#include "model/text.h"
#include "operations/firmware_image.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

uint32_t U32(const uint8_t* p) {
    uint32_t value = 0;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

constexpr size_t kLongestImage = 0x100000 + 64;
constexpr size_t kFileCapacity = rkv::kImageHeaderSize + kLongestImage + 4;

// Builds the file into `file` (allocated once); returns its length.
size_t BuildFile(uint8_t* file, const uint8_t* data, size_t size, bool correctCrc) {
    uint8_t* header = file;
    std::memset(header, 0, rkv::kImageHeaderSize);
    std::memcpy(header, data, std::min(size, rkv::kImageHeaderSize));
    const uint8_t* rest = size > rkv::kImageHeaderSize ? data + rkv::kImageHeaderSize : nullptr;
    const size_t restSize = size > rkv::kImageHeaderSize ? size - rkv::kImageHeaderSize : 0;

    const uint64_t declared = uint64_t{U32(header + 12)} + U32(header + 16);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(declared, kLongestImage));
    uint8_t* image = file + rkv::kImageHeaderSize;
    if (length != 0) {
        // The input repeated, by doubling copies.
        size_t filled = std::min(length, restSize);
        if (filled != 0) {
            std::memcpy(image, rest, filled);
        } else {
            image[0] = 0;
            filled = 1;
        }
        while (filled < length) {
            const size_t n = std::min(filled, length - filled);
            std::memcpy(image + filled, image, n);
            filled += n;
        }
    }
    // The reader looks at the checksum only when the image length is a
    // variant's image size and the extra length 0; only then is it worth a
    // pass over the image.
    const uint32_t imageLength = U32(header + 12);
    const bool checked = (imageLength == 0x80000 || imageLength == 0x100000) && U32(header + 16) == 0;
    uint32_t crc = checked ? rkv::Crc32(file, rkv::kImageHeaderSize + length) : 0;
    if (!correctCrc && restSize >= 4)
        crc = U32(rest);
    std::memcpy(image + length, &crc, sizeof(crc));
    return rkv::kImageHeaderSize + length + 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    if (size == 0)
        return 0;
    static FirmwareImage image;
    static const std::unique_ptr<uint8_t[]> built(new uint8_t[kFileCapacity]);
    const uint8_t mode = data[0];
    const uint16_t softwareCode = (mode & 1) != 0 ? 0x8A01 : 0x8100;
    const uint8_t* file = data + 1;
    size_t fileSize = size - 1;
    if ((mode & 2) == 0) {
        fileSize = BuildFile(built.get(), data + 1, size - 1, (mode & 4) != 0);
        file = built.get();
    }

    const int blocksBefore = image.blockCount();
    const bool accepted = image.readBytes(file, fileSize, softwareCode);
    Check(image.loaded() == accepted);
    if (!accepted) {
        Check(image.blockCount() == blocksBefore);
        return 0;
    }
    // Accepted: the image is the file's, and its last block is whole.
    Check(fileSize == kImageHeaderSize + image.imageLength() + 4);
    Check(std::memcmp(image.imageStart(), file + kImageHeaderSize, image.imageLength()) == 0);
    FirmwareBlockData block{};
    const auto last = static_cast<uint32_t>(image.blockCount() - 1);
    Check(image.prepareBlock(block, last, softwareCode));
    Check(std::memcmp(block.data, image.imageEnd() - 128, 128) == 0);
    Check(!image.prepareBlock(block, last + 1, softwareCode));
    return 0;
}
