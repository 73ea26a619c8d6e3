// The serial numbers a run is to give, checked before any module is touched:
// the parts of each serial step with the calibration page's checks, and,
// with a log, every number reserved in it at once, so that neither a number
// the log already holds nor a second station sharing the log folder is
// found out only after the modules were written to.
#pragma once

#include <QString>
#include <vector>

#include "cli/module_log.h"
#include "cli/options.h"
#include "cli/reporter.h"

namespace rkv::cli {

struct SerialPlan {
    // Per module, in the order of their device paths: the number it is to
    // get ("2405017"), empty when the chain writes none.
    std::vector<QString> serials;
    // Per module: the number is reserved in the log by this run.
    std::vector<bool> reserved;
};

// The number of modules in Russian ("1 модуль", "2 модуля", "5 модулей").
QString ModulesText(qsizetype count);

// Plans and checks the numbers of `devices`; a refusal is told through
// `reporter` and returned as the exit status (0: go on). Numbers reserved
// before a refusal are given back.
int PlanSerials(const CliOptions& o, const std::vector<QString>& devices, ModuleLog& log, Reporter& reporter,
                SerialPlan& plan);

}  // namespace rkv::cli
