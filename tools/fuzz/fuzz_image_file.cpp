// Reads arbitrary bytes as a firmware image file. The first input byte picks
// the module and the shape of the file:
//   bit 0    module answered 0x8100 (clear) or 0x8A01 (set);
//   bit 1    raw: the rest of the input is the file;
//            built: the next 20 bytes are the header, the image is the
//            remaining input repeated up to the lengths the header declares
//            (at most a little over the larger image), then a checksum;
//   bit 2    built files get the correct checksum, else the input's bytes.
// The built shape lets the fuzzer reach the checksum and the accepted state.
#include <algorithm>
#include <cstring>
#include <vector>

#include "model/text.h"
#include "tools/fuzz/fuzz_support.h"
#include "ui/service/core/firmware_image.h"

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

std::vector<uint8_t> BuildFile(const uint8_t* data, size_t size, bool correctCrc) {
    uint8_t header[rkv::kImageHeaderSize] = {};
    std::memcpy(header, data, std::min(size, sizeof(header)));
    const uint8_t* rest = size > sizeof(header) ? data + sizeof(header) : nullptr;
    const size_t restSize = size > sizeof(header) ? size - sizeof(header) : 0;

    const uint64_t declared = uint64_t{U32(header + 12)} + U32(header + 16);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(declared, 0x100000 + 64));
    std::vector<uint8_t> file(header, header + sizeof(header));
    file.reserve(sizeof(header) + length + 4);
    for (size_t i = 0; i < length; ++i)
        file.push_back(restSize != 0 ? rest[i % restSize] : static_cast<uint8_t>(i));
    uint32_t crc = rkv::Crc32(file.data(), file.size());
    if (!correctCrc && restSize >= 4)
        crc = U32(rest);
    uint8_t tail[4];
    std::memcpy(tail, &crc, sizeof(tail));
    file.insert(file.end(), tail, tail + 4);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    if (size == 0)
        return 0;
    static FirmwareImage image;
    static const QString path = fuzz::InputPath("input.rkv");
    const uint8_t mode = data[0];
    const uint16_t softwareCode = (mode & 1) != 0 ? 0x8A01 : 0x8100;
    std::vector<uint8_t> file;
    if ((mode & 2) != 0)
        file.assign(data + 1, data + size);
    else
        file = BuildFile(data + 1, size - 1, (mode & 4) != 0);
    fuzz::WriteInput(path, file.data(), file.size());

    const int blocksBefore = image.blockCount();
    const bool accepted = image.readFile(path, softwareCode);
    Check(image.loaded() == accepted);
    if (!accepted) {
        Check(image.blockCount() == blocksBefore);
        return 0;
    }
    // Accepted: the image is the file's, and its last block is whole.
    Check(file.size() == kImageHeaderSize + image.imageLength() + 4);
    Check(std::memcmp(image.imageStart(), file.data() + kImageHeaderSize, image.imageLength()) == 0);
    FirmwareBlockData block{};
    const auto last = static_cast<uint32_t>(image.blockCount() - 1);
    Check(image.prepareBlock(block, last, softwareCode));
    Check(std::memcmp(block.data, image.imageEnd() - 128, 128) == 0);
    Check(!image.prepareBlock(block, last + 1, softwareCode));
    return 0;
}
