/*
 * Turns a module's clock and the state of a firmware update into text for the terminal, the log
 * and JSON. ClockText and ClockIso both unpack the packed date and time words; only ClockIso
 * checks the fields. BlockRate is the one source of speed, feeding TimeLeftText and
 * ProgressBarLine, while ProgressPlainLine repeats the same integer percent without rate or time.
 */
#include "cli/report.h"

#include <cmath>

#include "model/numbers.h"

namespace rkv::cli {

// The fields print as unpacked, with no range check, so an unset clock still shows digits.
QString ClockText(const StatusBlock& status) {
    const ModuleClock c = UnpackModuleClock(status.date, status.time);
    return QString::asprintf("%02u.%02u.%04u %02u:%02u:%02u", c.day, c.month, c.year, c.hour, c.minute, c.second);
}

QJsonValue ClockIso(const StatusBlock& status) {
    // Each field is checked on its own, so the day is tested only against 1 to 31 whatever the
    // month.
    const auto [year, month, day, hour, minute, second] = UnpackModuleClock(status.date, status.time);
    // A clock never set (or one that reads garbage) is no time at all.
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1970 || year > 9999 || hour > 23 || minute > 59 ||
        second > 59)
        return QJsonValue();
    return QString::asprintf("%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour, minute, second);
}


double BlockRate(const UpdateProgress& p) {
    // Zero before any block or any elapsed time avoids a division by zero. The int-over-double
    // division is floating point: 256 blocks in 8 s gives 32 blocks/s.
    if (p.blocksDone <= 0 || p.secondsWriting <= 0) return 0;
    return p.blocksDone / p.secondsWriting;
}

QString TimeLeftText(const UpdateProgress& p) {
    const double rate = BlockRate(p);
    if (rate <= 0) return QStringLiteral("--:--");
    // Rounds the remaining seconds up: with 4096 blocks, 1000 done and 32 blocks/s, 3096 / 32 =
    // 96.75 becomes 97, printed "1:37".
    const auto seconds = static_cast<long long>(std::ceil((p.blockCount - p.blocksDone) / rate));
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

QString ProgressBarLine(const UpdateProgress& p, int barWidth) {
    // Integer arithmetic multiplies before dividing: 1000 done of 4096 with a 40-wide bar fills
    // 1000 * 40 / 4096 = 9 cells and gives 24 percent.
    const int filled = p.blockCount > 0 ? p.blocksDone * barWidth / p.blockCount : 0;
    const int percent = p.blockCount > 0 ? p.blocksDone * 100 / p.blockCount : 0;
    QString bar = QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('.'));
    // 128 bytes a block: the rate in KiB/s is blocks/s divided by 8.
    return QStringLiteral("[%1] %2/%3 блоков %4 %  %5 КиБ/с  осталось %6")
        .arg(bar)
        .arg(p.blocksDone)
        .arg(p.blockCount)
        .arg(percent, 3)
        .arg(FixedText(BlockRate(p) / 8.0, 1))
        .arg(TimeLeftText(p));
}

QString ProgressPlainLine(const UpdateProgress& p) {
    // The same integer percent as the bar line, and 0 while the block count is unknown.
    const int percent = p.blockCount > 0 ? p.blocksDone * 100 / p.blockCount : 0;
    return QStringLiteral("%1/%2 блоков, %3 %").arg(p.blocksDone).arg(p.blockCount).arg(percent);
}

}  // namespace rkv::cli
