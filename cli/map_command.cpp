// rkv210-cli map: every record read, written as the parameter map (or to
// standard output).
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>

#include "app/config_file.h"
#include "app/file_errors.h"
#include "app/parameter_map.h"
#include "cli/command_steps.h"
#include "cli/file_checks.h"
#include "model/text.h"

namespace rkv::cli {

int MapStep(ModuleJob& job, const Step& step, StepResult& s) {
    const QString path = job.targetFile(step);
    s.file = path;
    if (IsStdStream(path)) {
        Console& console = job.context().console;
        // A pipe or a file gets the map byte for byte; a terminal, where a
        // person reads it, the map as text with the module's texts made visible.
        if (console.outIsTerminal())
            console.out(DecodeCp1251(ParameterMapText(job.model(), MapTexts::Visible))
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        else
            console.outBytes(ParameterMapText(job.model()));
        if (const int st = job.stdoutFailed(); st != kExitOk) return st;
        job.say(QStringLiteral("Карта параметров выведена на стандартный вывод."));
        return kExitOk;
    }
    auto failed = [&](const QString& reason) {
        job.say(FileErrorMessage(QStringLiteral("Ошибка при записи файла: %1").arg(path), reason));
        job.say(QStringLiteral("Карта параметров не записана: %1").arg(path));
        return kExitBadFile;
    };
    // A folder, a FIFO or a device at the target: refused before the
    // scratch folder is made beside it.
    if (const QString refused = RefusedTargetReason(path); !refused.isEmpty()) return failed(refused);
    // The temporary file goes into a folder of its own beside the target:
    // modules mapped in parallel do not share it, and the rename stays on
    // one file system.
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    QTemporaryDir scratch(folder + QStringLiteral("/.rkv210-map-XXXXXX"));
    const int scratchError = errno;
    if (!scratch.isValid())
        return failed(scratchError != 0 ? SystemErrorText(scratchError)
                                        : QStringLiteral("не удаётся создать временную папку"));
    if (!WriteParameterMap(job.model(), job.session(), path, scratch.path(), MapMessages::NameTarget)) {
        job.say(QStringLiteral("Карта параметров не записана: %1").arg(path));
        return kExitBadFile;
    }
    job.say(QStringLiteral("Карта параметров записана: %1").arg(path));
    return kExitOk;
}

}  // namespace rkv::cli
