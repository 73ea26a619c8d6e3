// rkv210-cli list and status: what the module told when it was read. The
// identity is in every result already; status adds its live state.
#include "cli/command_steps.h"

namespace rkv::cli {

int ListStep(ModuleJob&, const Step&, StepResult&) { return kExitOk; }

int StatusStep(ModuleJob& job, const Step&, StepResult& s) {
    s.output = StatusSnapshot::of(job.entry().path, job.model());
    return kExitOk;
}

}  // namespace rkv::cli
