/*
 * Checks whether a module answers on its network side, and reads netcheck's option values. A
 * target comes either from the typed --ip value (TypedTarget) or from copies of the module's
 * ethernet and status blocks (ModuleNetTarget). Port overrides are then applied, and Run hands the
 * target to RunNetworkCheck. The PC interfaces and timeouts come from one process-wide
 * NetcheckEnvironment behind a mutex: SetNetcheckEnvironment replaces it, and every run copies it
 * first. An answer gives kExitOk and no answer gives kExitNoNetwork.
 */
#include "cli/netcheck_command.h"

#include "cli/command_steps.h"

#include <charconv>
#include <mutex>

namespace rkv::cli {

namespace {

// Function-local statics are built on first call, so the mutex and the environment exist whenever
// a run or SetNetcheckEnvironment first reaches them.
std::mutex& EnvironmentMutex() {
    static std::mutex m;
    return m;
}
NetcheckEnvironment& Environment() {
    static NetcheckEnvironment e;
    return e;
}

// Decimal text only: "502" gives 502, while "502x" leaves ptr short of end and "" is empty, so
// both are refused. The number must then pass IsPortNumber. ReadIpOption also uses this for the
// mask prefix.
std::optional<int> Port(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    int value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (bytes.isEmpty() || ec != std::errc() || ptr != end || !IsPortNumber(value)) return std::nullopt;
    return value;
}

// Runs the check of `target`; nothing when it could not be made (`error`
// says why).
std::optional<NetCheckResult> Run(const NetCheckTarget& target, QString& error) {
    // Copied under the lock, so the check itself runs unlocked and sees one consistent environment
    // even if SetNetcheckEnvironment is called meanwhile.
    NetcheckEnvironment env;
    {
        std::lock_guard<std::mutex> lock(EnvironmentMutex());
        env = Environment();
    }
    SystemPcInterfaces system;
    const PcInterfaces& interfaces = env.interfaces ? *env.interfaces : system;
    NetCheckResult result = RunNetworkCheck(target, interfaces, env.timeouts, nullptr, error);
    if (!result.finished) return std::nullopt;
    return result;
}

int Status(const NetCheckResult& result) { return result.answered ? kExitOk : kExitNoNetwork; }

// The address typed with --ip, with its mask when one was given.
NetCheckTarget TypedTarget(const CliOptions& o) {
    NetCheckTarget t;
    t.modbusPort = DefaultModbusPort();
    const QStringList parts = o.ip.split(QLatin1Char('/'));
    t.address = ParseIpv4(parts.front()).value_or(0);
    if (parts.size() == 2) {
        t.mask = MaskOfPrefix(parts[1].toInt());
    } else {
        t.mask = MaskOfPrefix(24);
        t.maskKnown = false;
    }
    return t;
}

void ApplyPorts(NetCheckTarget& t, const CliOptions& o) {
    // Zero means the option was not given, so the target keeps the port it already had.
    if (o.modbusPort > 0) t.modbusPort = static_cast<uint16_t>(o.modbusPort);
    if (o.bacnetPort > 0) t.bacnetPort = static_cast<uint16_t>(o.bacnetPort);
}

}  // namespace

bool ReadIpOption(const QString& value, CliOptions& o, QString& error) {
    const QStringList parts = value.split(QLatin1Char('/'));
    const std::optional<int> prefix = parts.size() == 2 ? Port(parts[1]) : std::optional<int>(0);
    if (parts.size() > 2 || !ParseIpv4(parts.front()) || !prefix || *prefix > 32 ||
        (parts.size() == 2 && *prefix < 1)) {
        error = QStringLiteral("Некорректный адрес IPv4: %1 (нужно A.B.C.D или A.B.C.D/NN).").arg(value);
        return false;
    }
    o.ip = value;
    return true;
}

bool ReadPortOption(const QString& value, int& into, QString& error) {
    const std::optional<int> port = Port(value);
    if (!port) {
        error = PortValueMessage(value);
        return false;
    }
    into = *port;
    return true;
}

bool CheckNetcheckOptions(const CliOptions& o, QString& error) {
    bool netcheck = false;
    for (const Step& s : o.steps) netcheck = netcheck || s.command == QLatin1String("netcheck");
    if (!netcheck) return true;
    if (o.simulate) {
        error = QStringLiteral("У имитации модуля нет сетевой стороны: команда netcheck в режиме имитации не выполняется.");
        return false;
    }
    if (!o.ip.isEmpty() && o.all) {
        error = QStringLiteral("Опцию --ip нельзя сочетать с --all: у каждого модуля свой адрес.");
        return false;
    }
    return true;
}

void SetNetcheckEnvironment(const NetcheckEnvironment& environment) {
    std::lock_guard<std::mutex> lock(EnvironmentMutex());
    Environment() = environment;
}

int NetcheckStep(ModuleJob& job, const Step&, StepResult& s) {
    const CliOptions& o = job.options();
    NetCheckTarget t;
    if (!o.ip.isEmpty()) {
        t = TypedTarget(o);
    } else {
        // Both blocks are copied under ExchangeLock, so the target comes from one consistent pair
        // and the lock is not held during the check.
        DeviceModel& model = job.model();
        EthernetBlock ethernet;
        StatusBlock status;
        {
            std::lock_guard<std::mutex> lock(model.ExchangeLock);
            ethernet = model.ethernet;
            status = model.status;
        }
        t = ModuleNetTarget(ethernet, status);
    }
    ApplyPorts(t, o);
    QString error;
    const std::optional<NetCheckResult> result = Run(t, error);
    if (!result) {
        // A typed address was checked with the command line; the module's
        // own record holds one that cannot be checked (none yet, or one
        // outside what the program may reach): it does not answer there.
        job.say(error);
        return o.ip.isEmpty() ? kExitNoNetwork : kExitUsage;
    }
    // The result is kept as the step's output even when the module did not answer; only then is
    // its line said as well.
    s.output = *result;
    if (Status(*result) != kExitOk) job.say(result->line);
    return Status(*result);
}

int RunNetcheckWithoutModule(const CliOptions& o, Reporter& reporter) {
    NetCheckTarget t = TypedTarget(o);
    ApplyPorts(t, o);
    QString error;
    const std::optional<NetCheckResult> result = Run(t, error);
    if (!result) {
        reporter.message(-1, error);
        return kExitUsage;
    }
    reporter.output(-1, *result);
    // The reporter learns whether the typed address answered; building the summary from that is
    // left to the caller.
    reporter.checkedWithoutModule(result->answered);
    if (Status(*result) != kExitOk) reporter.message(-1, result->line);
    return Status(*result);
}

}  // namespace rkv::cli
