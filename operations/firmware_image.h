// The firmware image file (".rkv": 20-byte header, image, CRC-32) and the
// image kept in memory for an update.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/platform_file.h"
#include "model/ports.h"
#include "model/records.h"
#include "usb/firmware_transfer.h"

namespace rkv {

inline constexpr size_t kImageHeaderSize = 20;
inline constexpr uint32_t kImageSignature = 0x17F368B1u;
// Large enough for the larger variant's image (1 MiB) plus slack.
inline constexpr size_t kImageBufferSize = 1025 * 1024;
inline constexpr int kDefaultBlockCount = 4096;

inline constexpr const char* kImageFormatMessage = "Формат выбранного файла не подходит для загрузки!";
inline constexpr const char* kImageNoMemoryMessage = "Недостаточно памяти для буфера загрузки!";

// One module variant as its image file names it.
struct FirmwareVariant {
    uint32_t mcuCode;          // microcontroller code in the header
    const FlashLayout* flash;  // device code, flash base, image size, block count
    const char* modelText;     // UTF-8
};

// The variant of a microcontroller code, or nullptr.
const FirmwareVariant* FindFirmwareVariant(uint32_t mcuCode);

#pragma pack(push, 1)
struct ImageFileHeader {
    uint16_t headerLength;
    uint32_t mcuCode;
    uint32_t signature;
    uint8_t versionMajor;
    uint8_t versionMinor;
    uint32_t imageLength;
    uint32_t extraLength;
};
#pragma pack(pop)
static_assert(sizeof(ImageFileHeader) == kImageHeaderSize);
static_assert(offsetof(ImageFileHeader, mcuCode) == 2);
static_assert(offsetof(ImageFileHeader, signature) == 6);
static_assert(offsetof(ImageFileHeader, versionMajor) == 10);
static_assert(offsetof(ImageFileHeader, versionMinor) == 11);
static_assert(offsetof(ImageFileHeader, imageLength) == 12);
static_assert(offsetof(ImageFileHeader, extraLength) == 16);

// Why the last file was refused (None after an accepted one).
enum class ImageProblem {
    None,
    NoBuffer,
    CannotOpen,    // the system refused to open or read it (problemError())
    NotRegular,    // a folder, a FIFO, a device (problemPathKind())
    Empty,
    TooLong,
    BadHeader,     // too short for its header, or the lengths do not add up
    BadSignature,
    UnknownModel,  // a microcontroller code of no known variant
    OtherModel,    // an image of the other variant (problemVariant())
    BadSize,       // an image length the variant does not have
    BadChecksum,
};

// The image of the last accepted file. The buffer is allocated once, when the
// object is built, and reused for every file. A rejected file changes nothing
// but the loaded flag: the file is checked whole in a scratch buffer (also
// allocated once) before it replaces the image.
class FirmwareImage {
public:
    FirmwareImage();
    // The state a failed allocation leaves: no buffer, every file refused.
    struct WithoutBuffer {};
    explicit FirmwareImage(WithoutBuffer);
    FirmwareImage(const FirmwareImage&) = delete;
    FirmwareImage& operator=(const FirmwareImage&) = delete;

    // False when the buffers could not be allocated; no file is then read.
    bool bufferAllocated() const { return buffer_ != nullptr; }

    // Reads and checks an image file for a module whose identification word
    // is `softwareCode`. Accepted: the image, block count, model text and
    // version text are replaced and the loaded flag is set. Rejected (or no
    // buffer): only the loaded flag is cleared. An accepted file replaces
    // the image the blocks are prepared from, so the firmware page must not
    // read a file while an update runs.
    bool readFile(const QString& path, uint16_t softwareCode);
    // The same checks on a file's bytes already in memory (the whole file);
    // readFile reads the file and calls this. `data` may be anywhere but
    // inside the image buffer.
    bool readBytes(const uint8_t* data, size_t size, uint16_t softwareCode);

    bool loaded() const { return loaded_; }
    ImageProblem problem() const { return problem_; }
    int problemError() const { return problemError_; }
    platform::PathKind problemPathKind() const { return problemPathKind_; }
    // The variant the refused file is for (OtherModel), or nullptr.
    const FirmwareVariant* problemVariant() const { return problemVariant_; }
    const uint8_t* imageStart() const { return buffer_.get(); }
    const uint8_t* imageEnd() const { return buffer_ ? buffer_.get() + imageLength_ : nullptr; }
    size_t imageLength() const { return imageLength_; }
    int blockCount() const { return blockCount_; }
    const QString& modelText() const { return modelText_; }
    const QString& versionText() const { return versionText_; }
    // The header of the accepted file (zero before any).
    const std::array<uint8_t, kImageHeaderSize>& header() const { return header_; }

    // Fills `block` with block n of the accepted image. Nothing is prepared
    // before a file was accepted, for a module (`softwareCode`) of another
    // variant than the image's, or past the last block. An update that has
    // started goes on from the image it started with even if a later file
    // is rejected, so this does not look at the loaded flag.
    bool prepareBlock(FirmwareBlockData& block, uint32_t n, uint16_t softwareCode) const;

private:
    std::unique_ptr<uint8_t[]> buffer_;
    std::unique_ptr<uint8_t[]> scratch_;
    std::array<uint8_t, kImageHeaderSize> header_{};
    const FirmwareVariant* variant_ = nullptr;
    size_t imageLength_ = 0;
    int blockCount_ = kDefaultBlockCount;
    QString modelText_;
    QString versionText_;
    bool loaded_ = false;
    ImageProblem problem_ = ImageProblem::None;
    int problemError_ = 0;
    platform::PathKind problemPathKind_ = platform::PathKind::Regular;
    const FirmwareVariant* problemVariant_ = nullptr;
    bool refuse(ImageProblem problem);
};

// The cause of the last refusal, in Russian, for a module whose
// identification word is `softwareCode` ("нет такого файла или папки",
// "это папка", "не подходит для модели …", "повреждён: контрольная сумма").
// The firmware page keeps its one message; the command line names the cause.
QString ImageProblemText(const FirmwareImage& image, uint16_t softwareCode);

// Reads the file into `image`; a rejected file is reported with the format
// message. Without a buffer no file is read and the memory message is shown.
bool ReadImageFile(FirmwareImage& image, UserPrompts& prompts, const QString& path, uint16_t softwareCode);

}  // namespace rkv
