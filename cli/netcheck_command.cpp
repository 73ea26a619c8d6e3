#include "cli/netcheck_command.h"

#include <QJsonArray>
#include <QJsonObject>
#include <charconv>
#include <mutex>

namespace rkv::cli {

namespace {

std::mutex& EnvironmentMutex() {
    static std::mutex m;
    return m;
}
NetcheckEnvironment& Environment() {
    static NetcheckEnvironment e;
    return e;
}

std::optional<int> Port(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    int value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (bytes.isEmpty() || ec != std::errc() || ptr != end || value < 1 || value > 65535) return std::nullopt;
    return value;
}

QJsonObject StepJson(const NetStep& s) {
    QJsonObject o;
    o[QStringLiteral("check")] = QStringLiteral("netcheck");
    o[QStringLiteral("step")] = StepKey(s.id);
    o[QStringLiteral("title")] = s.title;
    o[QStringLiteral("result")] = OutcomeKey(s.outcome);
    o[QStringLiteral("ms")] = s.ms;
    o[QStringLiteral("text")] = s.text;
    o[QStringLiteral("cause")] = s.cause == NetCause::None ? QJsonValue() : QJsonValue(CauseKey(s.cause));
    if (s.identification) {
        o[QStringLiteral("vendor")] = s.identification->vendor;
        o[QStringLiteral("product")] = s.identification->product;
        o[QStringLiteral("revision")] = s.identification->revision;
    }
    if (s.exceptionCode) o[QStringLiteral("exception")] = *s.exceptionCode;
    if (s.iAm) {
        o[QStringLiteral("deviceInstance")] = static_cast<qint64>(s.iAm->deviceInstance);
        o[QStringLiteral("vendorId")] = static_cast<qint64>(s.iAm->vendorId);
        o[QStringLiteral("maxApdu")] = static_cast<qint64>(s.iAm->maxApdu);
        o[QStringLiteral("segmentation")] = static_cast<qint64>(s.iAm->segmentation);
    }
    if (!s.otherDevices.isEmpty()) o[QStringLiteral("otherDevices")] = QJsonArray::fromStringList(s.otherDevices);
    return o;
}

// Runs the check of `target`: its lines and rows, its exit status.
int Run(const NetCheckTarget& target, QString& text, std::vector<QJsonObject>& rows, QString& line, QString& error) {
    NetcheckEnvironment env;
    {
        std::lock_guard<std::mutex> lock(EnvironmentMutex());
        env = Environment();
    }
    SystemPcInterfaces system;
    const PcInterfaces& interfaces = env.interfaces ? *env.interfaces : system;
    const NetCheckResult result = RunNetworkCheck(target, interfaces, env.timeouts, nullptr, error);
    if (!result.finished) return kExitUsage;
    for (const NetStep& s : result.steps) {
        text += StepLine(s) + QLatin1Char('\n');
        rows.push_back(StepJson(s));
    }
    text += result.line + QLatin1Char('\n');
    QJsonObject summary;
    summary[QStringLiteral("check")] = QStringLiteral("netcheck");
    summary[QStringLiteral("step")] = QStringLiteral("result");
    summary[QStringLiteral("result")] = result.answered ? QStringLiteral("ok") : QStringLiteral("failed");
    summary[QStringLiteral("text")] = result.line;
    rows.push_back(summary);
    line = result.line;
    return result.answered ? kExitOk : kExitNoNetwork;
}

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
    if (o.modbusPort > 0) t.modbusPort = static_cast<uint16_t>(o.modbusPort);
    if (o.bacnetPort > 0) t.bacnetPort = static_cast<uint16_t>(o.bacnetPort);
}

}  // namespace

bool TakeNetcheckOption(const QStringList& args, qsizetype& i, CliOptions& o, QString& error) {
    const QString& a = args[i];
    if (a != QLatin1String("--ip") && a != QLatin1String("--modbus-port") && a != QLatin1String("--bacnet-port"))
        return false;
    if (i + 1 >= args.size()) {
        error = QStringLiteral("Опции %1 нужно значение.").arg(a);
        return true;
    }
    const QString value = args[++i];
    if (a == QLatin1String("--ip")) {
        const QStringList parts = value.split(QLatin1Char('/'));
        const std::optional<int> prefix = parts.size() == 2 ? Port(parts[1]) : std::optional<int>(0);
        if (parts.size() > 2 || !ParseIpv4(parts.front()) || !prefix || *prefix > 32 ||
            (parts.size() == 2 && *prefix < 1)) {
            error = QStringLiteral("Некорректный адрес IPv4: %1 (нужно A.B.C.D или A.B.C.D/NN).").arg(value);
            return true;
        }
        o.ip = value;
        return true;
    }
    const std::optional<int> port = Port(value);
    if (!port) {
        error = QStringLiteral("Некорректный порт: %1 (нужно целое число от 1 до 65535).").arg(value);
        return true;
    }
    (a == QLatin1String("--modbus-port") ? o.modbusPort : o.bacnetPort) = *port;
    return true;
}

bool CheckNetcheckOptions(const CliOptions& o, QString& error) {
    bool netcheck = false;
    for (const Step& s : o.steps) netcheck = netcheck || s.command == QLatin1String("netcheck");
    if (!netcheck) {
        if (!o.ip.isEmpty() || o.modbusPort > 0 || o.bacnetPort > 0) {
            error = QStringLiteral("Опции --ip, --modbus-port и --bacnet-port относятся только к команде netcheck.");
            return false;
        }
        return true;
    }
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

bool NetcheckWithoutModule(const CliOptions& o) {
    return !o.ip.isEmpty() && o.steps.size() == 1 && o.command == QLatin1String("netcheck");
}

void SetNetcheckEnvironment(const NetcheckEnvironment& environment) {
    std::lock_guard<std::mutex> lock(EnvironmentMutex());
    Environment() = environment;
}

int RunNetcheckStep(DeviceModel& model, const CliOptions& o, ModuleResult& r,
                    const std::function<void(const QString&)>& say) {
    NetCheckTarget t;
    if (!o.ip.isEmpty()) {
        t = TypedTarget(o);
    } else {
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
    QString error, line;
    std::vector<QJsonObject> rows;
    const int status = Run(t, r.text, rows, line, error);
    r.rows.insert(r.rows.end(), rows.begin(), rows.end());
    if (!error.isEmpty()) {
        // A typed address was checked with the command line; the module's
        // own record holds one that cannot be checked (none yet, or one
        // outside what the program may reach): it does not answer there.
        say(error);
        return o.ip.isEmpty() ? kExitNoNetwork : kExitUsage;
    }
    if (status != kExitOk) say(line);
    return status;
}

int RunNetcheckWithoutModule(const CliOptions& o, Reporter& reporter) {
    NetCheckTarget t = TypedTarget(o);
    ApplyPorts(t, o);
    QString text, line, error;
    std::vector<QJsonObject> rows;
    const int status = Run(t, text, rows, line, error);
    if (!error.isEmpty()) {
        reporter.message(-1, error);
    } else {
        reporter.rows(-1, text, rows);
        if (status != kExitOk) reporter.message(-1, line);
    }
    reporter.summary({}, status);
    return status;
}

}  // namespace rkv::cli
