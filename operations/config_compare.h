// Comparison of two configurations (the module as last read against a file,
// or two files), row by row of the parameter catalogue.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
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

// Where the two sides of a comparison come from; it decides which rows may
// be ticked for a write and which are ticked at first.
enum class CompareMode {
    ModuleWithFile,     // the module against a configuration file
    TwoFiles,           // two files, nothing is written
    ModuleWithHistory,  // the module against an entry of its history
    RestoreHistory,     // the same, opened to go back to the entry
};

struct CompareSetup {
    CompareMode mode = CompareMode::ModuleWithFile;
    // Service mode (/C): the module's calibration rows may be ticked by
    // hand, never at first.
    bool serviceMode = false;
    // The history entry was kept from this very module: going back to it
    // ticks its network settings too.
    bool ownHistory = false;
    // How the notes name the sides ("a.cfg", "Запись истории от ...").
    QString nameA;
    QString nameB;

    bool withModule() const { return mode != CompareMode::TwoFiles; }
};

struct CompareRow {
    int row = 0;            // index into ParameterCatalogue()
    bool inA = false;
    bool inB = false;
    QString a;              // display texts, with units; empty when absent
    QString b;
    bool differs = false;   // present on both sides with different values
    bool writable = false;  // a write command carries it
    bool tickable = false;  // may be ticked for a write in this comparison
    bool ticked = false;    // ticked at first
};

struct Comparison {
    std::vector<CompareRow> rows;  // every catalogue row, in page order
    int differing = 0;
    int compared = 0;              // rows present on both sides
    QString variantWarning;        // empty: same variant or unknown
    bool networkDiffers = false;   // a differing network row
    bool calibrationDiffers = false;
    // A side without network settings (an all-zero Ethernet section): one
    // line each, "Файл a.cfg не содержит сетевых настроек: они не сравниваются".
    QStringList absenceNotes;
};

// Compares A (the module or the first file) with B (a file). `aIsModule`
// words the variant warning.
Comparison CompareConfigurations(const Configuration& a, const Configuration& b, bool aIsModule);
// The same with the rules of `setup` for what may be ticked and what is
// ticked at first, and the absence notes naming its sides.
Comparison CompareConfigurations(const Configuration& a, const Configuration& b, const CompareSetup& setup);

// Whether the row may be ticked for a write, and whether it is ticked at
// first. Only a comparison with the module writes; only a row present on
// both sides with a write command; calibration only by hand in service mode;
// network at first only on the way back to the module's own history.
bool RowTickable(const CompareRow& row, const CompareSetup& setup);
bool RowTickedAtFirst(const CompareRow& row, const CompareSetup& setup);

// The warning for a configuration file saved from a module of `fileCode`
// going into a module of `moduleCode`, when they are built on different
// microcontrollers; empty when they are not or either is unknown.
QString FileVariantWarning(uint16_t fileCode, uint16_t moduleCode);
// "Отличается: N из M".
QString DifferenceCountText(const Comparison& comparison);
// The note below the table, computed from the rows ticked now: what of the
// differing network and calibration rows is ticked and what is not. Empty
// when there is nothing to say.
QString TickNote(const Comparison& comparison, const std::vector<int>& ticked, const CompareSetup& setup);
// "Файл a.cfg не содержит сетевых настроек: они не сравниваются".
QString NetworkAbsenceNote(const QString& name);
// The catalogue rows among `rows` that are the module's calibration.
std::vector<int> CalibrationRowsOf(const std::vector<int>& rows);
// The second question before calibration rows are written, naming each row
// with its value now and the value to be written.
QString CalibrationWriteQuestion(const Comparison& comparison, const std::vector<int>& calibrationRows);
// The question before the ticked rows are written; the other
// microcontroller's warning is repeated in it.
QString WriteQuestion(const Comparison& comparison, size_t tickedCount);
// The history entry's name in titles and columns: "Запись истории от 17.12.2026 02:14:19".
QString HistoryEntryName(const QDateTime& when);

}  // namespace rkv
