// The configuration file: a fixed 528-byte image of the module's parameters
// protected by the shared CRC-32.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "model/device_model.h"
#include "model/ports.h"
#include "model/records.h"

namespace rkv {

#pragma pack(push, 1)
// The file's bytes, little-endian, records unchanged.
struct ConfigFileImage {
    uint16_t softwareCode;  // identification word at the time of saving
    uint16_t version;       // format version: high byte major, low byte minor
    EthernetBlock ethernet; // ConfigEthernet
    SntpBlock sntp;
    WdrBlock wdr;
    CalibrateBlock calibrate;
    char comment[48];       // AvsncBlock::comment
    uint32_t crc;           // over bytes 0..523
};
#pragma pack(pop)

static_assert(sizeof(ConfigFileImage) == 528);
static_assert(offsetof(ConfigFileImage, version) == 2);
static_assert(offsetof(ConfigFileImage, ethernet) == 4);
static_assert(offsetof(ConfigFileImage, sntp) == 50);
static_assert(offsetof(ConfigFileImage, wdr) == 80);
static_assert(offsetof(ConfigFileImage, calibrate) == 120);
static_assert(offsetof(ConfigFileImage, comment) == 476);
static_assert(offsetof(ConfigFileImage, crc) == 524);
static_assert(sizeof(ConfigFileImage::comment) == sizeof(AvsncBlock::comment));

inline constexpr uint16_t kConfigFileVersion = 0x0100;
inline constexpr size_t kConfigFileSize = sizeof(ConfigFileImage);
inline constexpr size_t kConfigCrcSpan = offsetof(ConfigFileImage, crc);

// The image of the model's current configuration, CRC included.
ConfigFileImage BuildConfigFileImage(const DeviceModel& model);

// Writes the file through a temporary file in the same folder that replaces
// the target only when every byte is on disk, so a failed save keeps the old
// file. Only a regular file (or a link to one) is replaced. Sets ConfigPath on success. False after a message.
bool SaveConfiguration(DeviceModel& model, UserPrompts& prompts, const QString& path);

// Checks the file and, when it is sound, stores its records into the model
// (and into the simulated module in simulation mode). False after a message,
// with the model unchanged.
bool LoadConfiguration(DeviceModel& model, UserPrompts& prompts, const QString& path);
// The checks and the store of a load, on the file's bytes already in memory
// (`size` is the file's length, or at least its first 528 bytes); `path`
// only names the file in the messages.
bool LoadConfigurationBytes(DeviceModel& model, UserPrompts& prompts, const QString& path, const uint8_t* data,
                            size_t size);

// Writes `bytes` into a new file beside `path` and renames it over `path`
// only once every byte has been written, so a failure keeps the old file.
// Refused: something that is not a regular file is at `path` (a folder, a
// FIFO, a device); nothing is written. `reason` tells why, in Russian.
enum class ReplaceResult { Done, Refused, CreateFailed, WriteFailed };
ReplaceResult ReplaceFileContents(const QString& path, const QByteArray& bytes, QString& reason);

// The message for a file operation the system refused: a first line that
// names the operation and the file, then the system's reason.
QString FileErrorMessage(const QString& headline, const QString& reason);

}  // namespace rkv
