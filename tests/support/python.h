// The Python 3 interpreter the tests start as a reader nobody here wrote:
// python3 from the PATH, on Windows also python. Under Wine there is no
// Windows Python, and the Linux one cannot stand in: Wine starts a Linux
// program without a process handle to wait on and without the pipes of its
// standard output, so the caller skips that check there.
#pragma once

#include <QStandardPaths>
#include <QString>

#include "tests/support/under_wine.h"

namespace rkv::test {

// The interpreter to start; empty only under Wine without a Windows Python.
inline QString PythonProgram() {
#ifdef _WIN32
    for (const char* name : {"python3", "python"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    if (UnderWine()) return QString();
#endif
    return QStringLiteral("python3");
}

}  // namespace rkv::test
