/*
 * Joins the process arguments into one text and reads the service switch from it as 1 or 0.
 */
#include "app/command_line.h"

#include <QStringList>

namespace rkv {

int StendModeFromArguments(const QString& arguments) {
    // Only the first '/' counts, so "/x /C" gives 0.
    const qsizetype slash = arguments.indexOf(QLatin1Char('/'));
    if (slash < 0) return 0;
    // A '/' at the end gives 0.
    if (slash + 1 >= arguments.size()) return 0;
    const QChar next = arguments.at(slash + 1);
    return (next == QLatin1Char('C') || next == QLatin1Char('c')) ? 1 : 0;
}

QString ArgumentsText(int argc, char** argv) {
    QStringList parts;
    for (int i = 1; i < argc; ++i) parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(QLatin1Char(' '));
}

}  // namespace rkv
