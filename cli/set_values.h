// Values written by name on one module, shared by set and restore --units.
#pragma once

#include <vector>

#include "cli/module_job.h"
#include "rules/parameter_values.h"

namespace rkv::cli {

// The units table's row of the module's serial number; nullptr without a
// table, or, said, when the table holds no row for it.
const UnitRow* UnitRowOf(ModuleJob& job);

// Puts `values` over the module's records as read (the pages' rules; a
// refusal ends the step with 2 before anything is written), writes the
// records that change, reads them back and compares (7 on a mismatch). The
// values written go into the step's result, a password as "***".
int WriteNamedValues(ModuleJob& job, const std::vector<TypedValue>& values, StepResult& s);

}  // namespace rkv::cli
