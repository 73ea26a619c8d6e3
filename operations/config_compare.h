// Comparison of two configurations (the module as last read against a file,
// or two files), row by row of the parameter catalogue.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/config_file.h"
#include "model/device_model.h"
#include "model/parameter_catalogue.h"
#include "model/ports.h"

namespace rkv {

// The records of one configuration, each present or not: a file holds no
// descriptions, an all-zero Ethernet section holds no network settings, a
// module's record not yet read is not there.
struct Configuration {
    uint16_t softwareCode = 0;  // 0: unknown
    EthernetBlock ethernet{};
    TInsBlock tIns{};
    AInsBlock aIns{};
    AoCalEntry aoCal[4]{};
    char comment[sizeof(AvsncBlock::comment)]{};
    SntpBlock sntp{};
    WdrBlock wdr{};
    AppointmentsBlock appointments{};
    uint32_t present = 0;  // bit per ConfigRecord

    bool has(ConfigRecord record) const { return (present >> static_cast<int>(record)) & 1u; }
    void setPresent(ConfigRecord record, bool on = true);
    uint8_t* bytes(ConfigRecord record);
    const uint8_t* bytes(ConfigRecord record) const;
};

// The records of a configuration file image. The Ethernet section is present
// only when it holds any non-zero byte.
Configuration ConfigurationFromImage(const ConfigFileImage& image);
// A file image of a configuration (CRC included). `ethernet` goes into the
// Ethernet section (zero when the configuration has none).
ConfigFileImage ImageFromConfiguration(const Configuration& configuration);
// The module's records as last read (the exchange buffers, under the lock);
// a record is present when its validity flag is set.
Configuration ConfigurationFromModule(DeviceModel& model);
// The records the module has not been read for yet, among `wanted`.
std::vector<ConfigRecord> UnreadRecords(const Configuration& module, const std::vector<ConfigRecord>& wanted);

// Reads a configuration file with all the loader's checks and messages;
// nothing after a message.
std::optional<Configuration> ReadConfigurationFile(UserPrompts& prompts, const QString& path);
// The same on the file's bytes already in memory (standard input); `name`
// only names them in the messages.
std::optional<Configuration> ReadConfigurationBytes(UserPrompts& prompts, const QString& name, const uint8_t* data,
                                                    size_t size);

struct CompareRow {
    int row = 0;            // index into ParameterCatalogue()
    bool inA = false;
    bool inB = false;
    QString a;              // display texts, with units; empty when absent
    QString b;
    bool differs = false;   // present on both sides with different values
    bool writable = false;  // a write command carries it
    bool ticked = false;    // chosen by default
};

struct Comparison {
    std::vector<CompareRow> rows;  // every catalogue row, in page order
    int differing = 0;
    int compared = 0;              // rows present on both sides
    QString variantWarning;        // empty: same variant or unknown
    bool networkDiffers = false;   // a differing network row (left unticked)
    bool calibrationDiffers = false;
};

// Compares A (the module or the first file) with B (a file). `aIsModule`
// words the variant warning.
Comparison CompareConfigurations(const Configuration& a, const Configuration& b, bool aIsModule);

// "Отличается: N из M".
QString DifferenceCountText(const Comparison& comparison);
// The note shown beside unticked network rows.
QString NetworkNote();
QString CalibrationNote();
// The microcontroller of a software code ("STM32F407", "GD32F450"); empty when unknown.
QString VariantName(uint16_t softwareCode);

}  // namespace rkv
