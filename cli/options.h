// The command line of rkv210-cli, parsed and checked.
//
// One run may chain several steps, separated by the word "then"; each module
// runs them in order on its own worker, and a failed step ends that module's
// chain only:
//
//   rkv210-cli --all flash fw.rkv --restore then restore plant.cfg then set-clock
//
// Options of the run (--all, --device, --simulate, --timeout, --json, --log,
// --service, --serial-from, --force, --all-rows, --only) may stand anywhere; the options of a step
// (--restore, --skip-same) belong to the step they follow.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "operations/status_rows.h"

namespace rkv::cli {

struct Step {
    QString command;    // list, status, backup, restore, map, flash, set-clock, serial, diff, history
    QString file;       // the file of backup, restore, map, flash, diff ("-": standard output or input)
    QString file2;      // diff A.cfg B.cfg: the second file (no module then)
    QStringList values; // serial: YY MM NNN (NNN absent with --serial-from); set: NAME=VALUE words
    bool restore = false;   // flash: keep the configuration
    bool skipSame = false;  // flash: leave a module that already has the image's version
};

struct CliOptions {
    bool help = false;
    bool version = false;
    // The first step, for commands that run alone.
    QString command;
    QString file;
    bool restore = false;
    std::vector<Step> steps;

    bool json = false;    // JSON Lines on standard output
    bool allRows = false; // diff: every row, not only the differing ones
    QStringList only;     // restore: the groups to write
    QString logDir;       // --log: one record per module appended to DIR/<serial>.jsonl
    bool all = false;
    bool simulate = false;
    bool service = false; // service commands (serial)
    bool force = false;   // serial: a number the log holds for another unit
    int serialFrom = -1;  // --serial-from NNN: numbers in the order of the device paths
    QString device;
    int timeoutSeconds = 90;
    // monitor
    double intervalSeconds = 0;  // 0: every status read
    long long count = 0;         // 0: until Ctrl-C
    QString csv;                 // --csv FILE
    // netcheck
    QString ip;          // --ip A.B.C.D[/NN]: the address to check instead of the module's
    int modbusPort = 0;  // --modbus-port: 0 for the default
    int bacnetPort = 0;  // --bacnet-port: 0 for the module's
    std::optional<CsvFormat> csvFormat;  // --csv-format excel|plain (default excel)
    // set, restore
    bool list = false;             // set --list: every parameter with its value, nothing written
    QString units;                 // --units FILE.csv: per-unit values by serial number
    bool unitsSkipMissing = false; // a module without a row in the table is left to the rest of its chain
    // The records: the station (default: the host name) and the operator.
    QString station;
    QString operatorName;
    // records
    QString since;  // --since YYYY-MM-DD: results finished on that day (UTC) or later
};

// The options, or nothing with `error` set to a message for the user.
std::optional<CliOptions> ParseOptions(const QStringList& args, QString& error);

// Where an option applies.
enum class OptionScope {
    Run,   // the whole run, wherever it stands
    Step,  // the step it follows (flash --restore)
};

// One option of the command line: how it is written, what it takes, what it
// belongs to, how its value is read, and its entry in the help.
struct OptionSpec {
    const char* name;       // "--timeout"
    const char* alias;      // "-h", or nullptr
    const char* valueName;  // "СЕКУНДЫ", or nullptr for an option without a value
    OptionScope scope;
    const char* command;    // the only command it applies to, or nullptr
    // Reads the option (and its value) into `o` and `step`; false with
    // `error` set when the value is refused.
    bool (*apply)(CliOptions& o, Step& step, const QString& value, QString& error);
    // The help's lines ("\n" between them); nullptr when the command's own
    // entry in the help describes it.
    const char* help;
};

// Every option, in the order of the help.
const std::vector<OptionSpec>& Options();

}  // namespace rkv::cli
