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

// The values of netcheck's options: --ip A.B.C.D[/NN] into `o.ip`, a port
// (--modbus-port, --bacnet-port) into `into`; false with `error` set when
// refused.
bool ReadIpOption(const QString& value, CliOptions& o, QString& error);
bool ReadPortOption(const QString& value, int& into, QString& error);
// The combinations netcheck refuses (simulation, --ip with --all); false with
// `error` set.
bool CheckNetcheckOptions(const CliOptions& o, QString& error);

// The PC interfaces and waits a run uses; tests give their own.
struct NetcheckEnvironment {
    const PcInterfaces* interfaces = nullptr;  // nullptr: the system's
    NetCheckTimeouts timeouts;
};
void SetNetcheckEnvironment(const NetcheckEnvironment& environment);

// The check without a module (--ip): the whole run's exit status (the
// summary is the caller's).
int RunNetcheckWithoutModule(const CliOptions& o, Reporter& reporter);

}  // namespace rkv::cli
