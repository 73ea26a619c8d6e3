// rkv210-cli netcheck: whether the module answers on its Ethernet port
// (Modbus TCP and BACnet/IP), at the address the module holds or at one
// given with --ip (then no module is needed).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/reporter.h"
#include "model/device_model.h"
#include "operations/network_check.h"

namespace rkv::cli {

// Takes the option `args[i]` when it is one of netcheck's (--ip,
// --modbus-port, --bacnet-port), with its value; false when it is not one.
// A bad value sets `error`.
bool TakeNetcheckOption(const QStringList& args, qsizetype& i, CliOptions& o, QString& error);
// The options that only netcheck takes, checked against the whole command
// line; false with `error` set when they do not fit.
bool CheckNetcheckOptions(const CliOptions& o, QString& error);

// Whether the run is a netcheck at a given address alone, without a module.
bool NetcheckWithoutModule(const CliOptions& o);

// The PC interfaces and waits a run uses; tests give their own.
struct NetcheckEnvironment {
    const PcInterfaces* interfaces = nullptr;  // nullptr: the system's
    NetCheckTimeouts timeouts;
};
void SetNetcheckEnvironment(const NetcheckEnvironment& environment);

// The step of a module's chain: the check at the module's address (or --ip)
// with the result's lines in `r`; kExitOk, or kExitNoNetwork.
int RunNetcheckStep(DeviceModel& model, const CliOptions& o, ModuleResult& r,
                    const std::function<void(const QString&)>& say);
// The check without a module (--ip): the whole run's exit status.
int RunNetcheckWithoutModule(const CliOptions& o, Reporter& reporter);

}  // namespace rkv::cli
