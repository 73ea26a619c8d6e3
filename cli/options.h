// The command line of rkv210-cli, parsed and checked.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace rkv::cli {

struct CliOptions {
    bool help = false;
    QString command;  // list, status, backup, restore, map, flash
    QString file;     // the file of backup, restore, map, flash
    bool json = false;
    bool restore = false;
    bool all = false;
    bool simulate = false;
    QString device;
    int timeoutSeconds = 90;
    // monitor
    double intervalSeconds = 0;  // 0: every status read
    long long count = 0;         // 0: until Ctrl-C
    QString csv;                 // --csv FILE
};

// The options, or nothing with `error` set to a message for the user.
std::optional<CliOptions> ParseOptions(const QStringList& args, QString& error);

}  // namespace rkv::cli
