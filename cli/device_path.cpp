/*
 * Compares, names and orders HID device paths for the command line. Windows interface paths are
 * recognized by their four-character prefix: they match without regard to case and are named by
 * their instance part. Any other path must match exactly and is named by its last '/' segment.
 * NaturalLess compares runs of digits as numbers.
 */
#include "cli/device_path.h"

#include <QRegularExpression>
#include <QStringList>

namespace rkv::cli {

namespace {

bool IsWindowsDevicePath(const QString& path) {
    return path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\"));
}

}  // namespace

bool SameDevicePath(const QString& listed, const QString& typed) {
    if (IsWindowsDevicePath(listed) && IsWindowsDevicePath(typed))
        return listed.mid(4).compare(typed.mid(4), Qt::CaseInsensitive) == 0;
    return listed == typed;
}

QString DeviceNameForFile(const QString& path) {
    QString name;
    if (IsWindowsDevicePath(path)) {
        // hid#vid_0483&pid_5750#<instance>#{class}: the instance tells two
        // modules of one kind apart.
        const QStringList parts = path.mid(4).split(QLatin1Char('#'));
        // With fewer than three '#' parts, the whole path after the prefix becomes the name.
        name = parts.size() >= 3 ? parts[2] : path.mid(4);
    } else {
        name = path.section(QLatin1Char('/'), -1);
    }
    // For example, "\\?\hid#a#7&1c&0#{c}" gives "7_1c_0".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return name;
}

// "/dev/hidraw2" before "/dev/hidraw10": digits compared as numbers.
bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            const QString na = a.mid(i, ei - i), nb = b.mid(j, ej - j);
            // Runs of equal length compare as text, which orders them as numbers: "2" is less than
            // "10" because it is shorter.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // Once one string is used up, the one with fewer characters left is less; equal strings give
    // false.
    return a.size() - i < b.size() - j;
}

}  // namespace rkv::cli
