// The steps of rkv210-cli, one file each (cli/<name>_command.cpp): each runs
// on one module's job and leaves its findings in the step's result. The
// command table (command_table.cpp) names which function runs which command.
#pragma once

#include <QString>

#include "cli/module_job.h"
#include "operations/firmware_image.h"

namespace rkv::cli {

int ListStep(ModuleJob& job, const Step& step, StepResult& s);
int StatusStep(ModuleJob& job, const Step& step, StepResult& s);
int BackupStep(ModuleJob& job, const Step& step, StepResult& s);
int MapStep(ModuleJob& job, const Step& step, StepResult& s);
int RestoreStep(ModuleJob& job, const Step& step, StepResult& s);
int FlashStep(ModuleJob& job, const Step& step, StepResult& s);
int SetClockStep(ModuleJob& job, const Step& step, StepResult& s);
int SerialStep(ModuleJob& job, const Step& step, StepResult& s);
int HistoryStep(ModuleJob& job, const Step& step, StepResult& s);
int DiffStep(ModuleJob& job, const Step& step, StepResult& s);
int NetcheckStep(ModuleJob& job, const Step& step, StepResult& s);
int SetStep(ModuleJob& job, const Step& step, StepResult& s);

// The image file named with the cause, then the firmware page's message.
QString ImageRefusal(const QString& file, const QString& cause, ImageProblem problem);

}  // namespace rkv::cli
