// rkv210-cli: the module's operations from the command line, for production
// lines and scripts, on the same core as the window (exchange worker, report
// protocol, configuration file, parameter map, image file).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "usb/hid_transport.h"

namespace rkv::cli {

// Exit statuses; 0 only when everything asked for succeeded.
enum ExitStatus : int {
    kExitOk = 0,
    kExitDifferent = 1,       // diff: the configurations differ (as diff(1))
    kExitUsage = 2,           // bad command line
    kExitNoModule = 3,        // no module connected (or not the one asked for)
    kExitNoAccess = 4,        // a module is there but cannot be opened
    kExitBadFile = 5,         // a file is missing, damaged or cannot be written
    kExitModuleError = 6,     // the module failed, answered wrongly or not in time
    kExitVerifyMismatch = 7,  // the module does not hold what was written
    kExitNoNetwork = 8,       // netcheck: the module does not answer on the network
};

// A connected module as the HID layer lists it.
struct ModuleEntry {
    QString path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Where modules come from: the HID layer, or emulators in tests.
class ModuleSource {
public:
    virtual ~ModuleSource() = default;
    // Connected modules of both identities, in a stable order.
    virtual std::vector<ModuleEntry> enumerate() = 0;
    // A transport that opens this module only.
    virtual std::unique_ptr<HidTransport> transportFor(const ModuleEntry& entry) = 0;
    // Why no module can be found at all (the USB HID layer does not start),
    // or empty when modules can be looked for.
    virtual QString unavailableReason() { return QString(); }
};

// Standard output and standard error, usable from several threads; texts are
// UTF-8 and carry their own line ends.
class Console {
public:
    virtual ~Console() = default;
    virtual void out(const QString& text) = 0;
    virtual void err(const QString& text) = 0;
    // Bytes for standard output as they are (a file written to "-").
    virtual void outBytes(const QByteArray& bytes) = 0;
    // Standard input, read to its end but at most `limit` bytes (a file read
    // from "-"); nothing when it cannot be read.
    virtual std::optional<QByteArray> readIn(qint64 limit) = 0;
    // Whether standard error is a terminal (progress bars) or not (plain lines).
    virtual bool errIsTerminal() const = 0;
    // Whether standard output is a terminal, where a person reads what a
    // file written to "-" holds.
    virtual bool outIsTerminal() const { return false; }
    // The system error of the first write to standard output (standard
    // error) that failed, 0 while none has: a failed write fails the run.
    virtual int outError() const { return 0; }
    virtual int errError() const { return 0; }
    // Puts what standard output holds out at the end of the run (the last
    // failure may only show here).
    virtual void finishOut() {}
};

struct RunSettings {
    // Length of one tick of the worker's pauses (the window's timer 1 counts
    // them in 10 ms ticks). Tests shorten it; the program keeps 10 ms.
    std::chrono::microseconds tick{10000};
    // Where restore keeps the module's configuration before writing and
    // where history looks; empty: no history (tests).
    QString historyRoot;
};

// Runs the command line `args` (without the program name); the exit status.
int RunCli(const QStringList& args, ModuleSource& source, Console& console, const RunSettings& settings = {});

// The help text (Russian).
QString HelpText();

}  // namespace rkv::cli
