// The Python 3 interpreter the tests start as a reader nobody here wrote:
// python3 from the PATH, on Windows also python. Under Wine there is no
// Windows Python, and the Linux one cannot stand in: Wine starts a Linux
// program without a process handle to wait on and without the pipes of its
// standard output, so the caller skips that check there.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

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

// Python's csv module, a reader nobody here wrote, reads every cell of a
// recording of either format as a number: the plain one as it is, the Excel
// one with ';' and the comma taken for the point. It prints each row's
// numbers after the time ('-' for an empty cell) and fails on a cell that is
// no number.
inline constexpr char kCsvNumbersReader[] = R"(
import csv, sys
path, form = sys.argv[1], sys.argv[2]
if form == 'plain':
    rows = list(csv.reader(open(path, encoding='utf-8', newline='')))
else:
    rows = list(csv.reader(open(path, encoding='utf-8-sig', newline=''), delimiter=';'))
assert rows[0][0] == 'Время', rows[0][0]
assert rows[0][1].startswith('T1 (°C)'), rows[0][1]
for row in rows[1:]:
    cells = row[1:]
    if form != 'plain':
        cells = [c.replace(',', '.') for c in cells]
    print(' '.join('-' if c == '' else repr(float(c)) for c in cells))
)";

// What the reader above printed of the file at `path` in the format named
// `form` ("plain" or "excel"), a line per row; `error` says why when Python
// did not finish or failed.
inline QStringList CsvNumbersReadByPython(const QString& program, const QString& path, const QString& form,
                                          QString& error) {
    QProcess python;
    python.start(program, {QStringLiteral("-c"), QString::fromUtf8(kCsvNumbersReader), path, form});
    if (!python.waitForFinished(60'000)) {
        error = QStringLiteral("python3 is needed (tools/install-deps.sh)");
        return {};
    }
    if (python.exitCode() != 0) {
        error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace rkv::test
