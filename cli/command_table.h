// The commands of rkv210-cli as one table: a command's name, its words on
// the command line, the file it uses, whether it needs a module and whether
// it may stand in a chain, the function that runs it, and its lines in the
// help. The parser, the file checks, the run's phases and the help read it.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"

namespace rkv::cli {

class ModuleJob;
class Reporter;
struct StepResult;

// The words after the command's name.
enum class Arguments {
    None,
    File,           // one file
    OneOrTwoFiles,  // a file, and a second one to compare it with
    SerialParts,    // YY MM NNN (NNN left out with --serial-from)
    Assignments,    // NAME=VALUE words, as many as given
};

// What the step's file is.
enum class FileUse {
    None,
    WritesConfiguration,  // a configuration file, or "-" for standard output
    WritesMap,            // a parameter map, or "-" for standard output
    ReadsConfiguration,   // a configuration file, or "-" for standard input
    ReadsImage,           // a firmware image file
};

// When the command is done without opening a module.
enum class ModuleNeed {
    Always,
    UnlessSecondFile,    // diff A.cfg B.cfg
    UnlessAddressGiven,  // netcheck --ip A.B.C.D
    Never,               // records DIR
};

// One module's step of a chain.
using StepFunction = int (*)(ModuleJob& job, const Step& step, StepResult& s);
// The run of a command alone that needs no module; its exit status. The
// summary is the caller's.
using OfflineFunction = int (*)(const CliOptions& o, const QByteArray& input, Reporter& reporter);
// A command that runs over the chosen modules itself (monitor).
using WholeRunFunction = int (*)(const CliOptions& o, const std::vector<ModuleEntry>& modules, ModuleSource& source,
                                 Console& console, const RunSettings& settings);

// A command's entry in the help: the words as typed and what it does (lines
// separated by "\n"). A command may have two (restore, diff).
struct HelpEntry {
    const char* syntax = nullptr;
    const char* text = nullptr;
};

struct CommandSpec {
    const char* name;
    Arguments arguments;
    FileUse file;
    ModuleNeed module;
    bool chainable;      // may stand in a chain of steps joined by "then"
    bool everyModule;    // looks at every connected module without --all (list)
    StepFunction step;   // nullptr for a command that runs the whole run itself
    OfflineFunction offline;
    WholeRunFunction wholeRun;
    std::array<HelpEntry, 2> help;
};

// Every command, in the order of the help.
const std::vector<CommandSpec>& Commands();
// The command called `name`, or nullptr.
const CommandSpec* FindCommand(const QString& name);

}  // namespace rkv::cli
