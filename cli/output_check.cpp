/*
 * Ends a run by flushing standard output and turning a failed write on either standard stream into
 * a failure. RunCli runs RunCommandLine first, then passes its status through CheckedOutputStatus,
 * which reads the console's stored write errors after finishOut.
 */
#include "cli/output_check.h"

#include <cerrno>

#include "app/file_errors.h"

namespace rkv::cli {

QString StreamErrorText(int error) {
    if (error == EBADF) return QStringLiteral("поток закрыт");
#ifdef EPIPE
    if (error == EPIPE) return QStringLiteral("читающая программа закрыла канал");
#endif
    return SystemErrorText(error);
}

int CheckedOutputStatus(Console& console, int status) {
    console.finishOut();
    const int outError = console.outError();
    const int errError = console.errError();
    if (outError == 0 && errError == 0) return status;
    // A file written to standard output has told its failure already.
    if (status == kExitBadFile && outError != 0) return status;
    // When both streams failed, only standard output's cause is told.
    if (outError != 0)
        console.err(QStringLiteral("Ошибка записи в стандартный вывод: %1.\n").arg(StreamErrorText(outError)));
    else
        console.err(QStringLiteral("Ошибка записи в стандартный поток ошибок: %1.\n").arg(StreamErrorText(errError)));
    // Only a success or a found difference becomes kExitBadFile; any other failing status is kept,
    // so the run's own cause stays its exit status.
    return status == kExitOk || status == kExitDifferent ? kExitBadFile : status;
}

int RunCli(const QStringList& args, ModuleSource& source, Console& console, const RunSettings& settings) {
    return CheckedOutputStatus(console, RunCommandLine(args, source, console, settings));
}

}  // namespace rkv::cli
