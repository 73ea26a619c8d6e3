// What a step of the command line found, as data: a status snapshot, a
// comparison, the kept configurations, the network check's steps. Steps
// only fill these in; the text and JSON reporters render them (render.h).
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "model/device_model.h"
#include "operations/config_compare.h"
#include "operations/network_check.h"

namespace rkv::cli {

// The module's identity and live state at one moment (status).
struct StatusSnapshot {
    QString device;
    uint16_t softwareCode = 0;
    AvsncBlock avsnc{};
    StatusBlock status{};
    std::array<uint32_t, 4> tInTypes{};  // the temperature inputs' sensor types
    std::array<uint32_t, 6> aInModes{};  // the analogue inputs' modes

    // Copied from the records under the exchange lock.
    static StatusSnapshot of(const QString& device, DeviceModel& model);
};

// A comparison with the captions of its two sides (diff).
struct ComparisonOutput {
    Comparison comparison;
    QString headerA;
    QString headerB;
    bool allRows = false;  // every row, not only the differing ones
};

// One kept configuration, newest first.
struct HistoryRow {
    QDateTime when;
    QString serial;
    std::optional<int> changed;  // parameters changed against the entry before; none for the oldest
    bool damaged = false;        // the file cannot be read
    QString path;
};

// The configurations kept for a module (history).
struct HistoryOutput {
    bool kept = true;  // false: the run keeps no history at all
    QString serial;
    std::vector<HistoryRow> rows;
};

// Every parameter set takes, with the module's value (set --list).
struct ParameterListRow {
    QString name;   // "modbus-address"
    QString group;  // the page's group title
    QString type;   // how the value is typed
    QString range;  // the range or the choices
    QString unit;
    QString value;  // the module's current value, as set takes it back
};
struct ParameterList {
    std::vector<ParameterListRow> rows;
};

// One unit's latest result, as its log record holds it (records).
struct UnitResult {
    QString serial;
    QString finishedAt;  // UTC, ISO 8601
    QString station;
    QString operatorName;
    int attempt = 0;
    QString result;      // "ok", "failed", "interrupted"
    int exitStatus = 0;
    QString cause;       // the first line of the error; empty when it succeeded
    QString firmware;
    QString imageSha256;
    QString configCrc;
    std::vector<std::pair<QString, QString>> values;  // written by name (the password "***")
};

// A log folder summarised (records).
struct RecordsSummary {
    std::vector<UnitResult> units;     // by serial number
    std::map<QString, int> byOutcome;  // "ok": 12, "failed": 2, ...
    std::map<QString, int> byCause;    // the cause: units
    int incomplete = 0;                // records not yet whole, skipped
};

using StepOutput =
    std::variant<StatusSnapshot, ComparisonOutput, HistoryOutput, NetCheckResult, ParameterList, RecordsSummary>;

}  // namespace rkv::cli
