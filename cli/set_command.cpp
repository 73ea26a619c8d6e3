// rkv210-cli set: parameters written by name (NAME=VALUE, and a units
// table's row of the module), checked with the pages' rules, only the
// records that change written, read back and compared; set --list shows
// every name with the module's value.
#include "cli/command_steps.h"
#include "cli/diff_command.h"
#include "cli/set_values.h"
#include "model/module_identity.h"
#include "operations/config_history.h"

namespace rkv::cli {

namespace {

int ListParameters(ModuleJob& job, StepResult& s) {
    const Configuration module = ConfigurationFromModule(job.model());
    ParameterList list;
    for (const ParameterRow& row : ParameterCatalogue()) {
        if (GroupInfo(row.group).calibration && !job.options().service) continue;
        list.rows.push_back({row.id, QString::fromUtf8(GroupInfo(row.group).title), ValueTypeText(row),
                             ValueRangeText(row), QString::fromUtf8(row.unit),
                             module.has(row.record) ? TypedValueText(row, module.bytes(row.record)) : QString()});
    }
    s.output = list;
    return kExitOk;
}

// `later` over `earlier`: a table's cell over the command line's value of
// the same parameter.
std::vector<TypedValue> Merged(std::vector<TypedValue> earlier, const std::vector<TypedValue>& later) {
    for (const TypedValue& v : later) {
        bool replaced = false;
        for (TypedValue& e : earlier)
            if (e.row == v.row) {
                e.text = v.text;
                replaced = true;
            }
        if (!replaced) earlier.push_back(v);
    }
    return earlier;
}

QString ModuleSerial(ModuleJob& job) {
    DeviceModel& m = job.model();
    std::lock_guard<std::mutex> lock(m.ExchangeLock);
    return SerialText(m.avsnc);
}

}  // namespace

const UnitRow* UnitRowOf(ModuleJob& job) {
    const NamedValues& named = job.context().named;
    if (!named.units) return nullptr;
    const QString serial = ModuleSerial(job);
    const UnitRow* row = named.units->find(serial);
    if (row == nullptr) job.say(MissingUnitMessage(named.units->name, serial));
    return row;
}

int WriteNamedValues(ModuleJob& job, const std::vector<TypedValue>& values, StepResult& s) {
    DeviceModel& m = job.model();
    const Configuration module = ConfigurationFromModule(m);
    Configuration target = module;
    if (const std::optional<QString> refused = PutTypedValues(target, values)) {
        job.fail(*refused);
        return kExitUsage;
    }
    std::vector<int> rows;
    for (const TypedValue& v : values) rows.push_back(v.row);
    const int status = RunSelectiveWrite(job, PlanSelectiveWrite(module, target, rows, job.options().service),
                                         QStringLiteral("Модуль уже хранит эти значения; ничего не записано."));
    if (status == kExitOk)
        for (const TypedValue& v : values) {
            const ParameterRow& row = ParameterCatalogue()[static_cast<size_t>(v.row)];
            s.values.emplace_back(row.id, ShownValue(row, v.text));
        }
    return status;
}

int SetStep(ModuleJob& job, const Step& step, StepResult& s) {
    if (job.options().list) return ListParameters(job, s);
    const size_t index = static_cast<size_t>(&step - job.options().steps.data());
    std::vector<TypedValue> values = job.context().named.steps.at(index);
    if (const UnitRow* row = UnitRowOf(job)) values = Merged(values, row->values);
    if (values.empty()) {
        job.say(QStringLiteral("Нечего записывать."));
        return kExitOk;
    }
    // The module's configuration as read is kept before anything is written.
    const std::unique_ptr<HistoryRecorder> history = job.recordHistory();
    return WriteNamedValues(job, values, s);
}

}  // namespace rkv::cli
