/*
 * Works out, before any module is opened, the serial number text each module of a run will get,
 * and reserves those numbers in the module log. PlanSerials fills the plan's two vectors with one
 * entry per device path, in the order given. When the chain has no serial step, the entries stay
 * empty strings and false. Numbers run upward from --serial-from, or every module takes the step's
 * third value, and each passes the calibration page's part checks. Reservations are made in device
 * order, and a refusal releases those already made.
 */
#include "cli/serial_plan.h"

#include <array>

#include "cli/report.h"
#include "model/numbers.h"
#include "rules/stend_rules.h"

namespace rkv::cli {

namespace {

// The first serial step of the chain; only its values are planned.
const Step* SerialStep(const CliOptions& o) {
    for (const Step& step : o.steps)
        if (step.command == QLatin1String("serial")) return &step;
    return nullptr;
}

// Whether a step before the serial step writes into the module.
bool WritesBeforeSerial(const CliOptions& o) {
    for (const Step& step : o.steps) {
        // Only the steps before the first serial step count. The listed commands only read the
        // module, and any other command counts as a write.
        if (step.command == QLatin1String("serial")) return false;
        const bool readsOnly = step.command == QLatin1String("list") || step.command == QLatin1String("status") ||
                               step.command == QLatin1String("backup") || step.command == QLatin1String("map") ||
                               step.command == QLatin1String("diff") || step.command == QLatin1String("history");
        if (!readsOnly) return true;
    }
    return false;
}

}  // namespace

QString ModulesText(qsizetype count) { return CountText(count, "модуль", "модуля", "модулей"); }

int PlanSerials(const CliOptions& o, const std::vector<QString>& devices, ModuleLog& log, Reporter& reporter,
                SerialPlan& plan) {
    // Both vectors are sized first, so index i matches devices[i] even when the function returns
    // at once.
    plan.serials.assign(devices.size(), QString());
    plan.reserved.assign(devices.size(), false);
    const Step* step = SerialStep(o);
    if (step == nullptr) return kExitOk;
    const auto count = static_cast<int>(devices.size());
    const int last = HighestWhole(ParamLimit::SerialNumber);
    // For example, --serial-from 998 for three modules needs 998 to 1000, so it is refused when
    // the highest allowed serial number is below 1000.
    if (o.serialFrom >= 0 && o.serialFrom + count - 1 > last) {
        reporter.message(-1, QStringLiteral("Номеров от %1 не хватит на %2 (наибольший номер %3).")
                                 .arg(o.serialFrom)
                                 .arg(ModulesText(count))
                                 .arg(last));
        return kExitUsage;
    }
    // The calibration page's checks of the three parts, for every number.
    for (int i = 0; i < count; ++i) {
        const QString number = o.serialFrom >= 0 ? QString::number(o.serialFrom + i) : step->values.value(2);
        AvsncBlock identity{};
        const std::array<QString, 3> texts{step->values.value(0), step->values.value(1), number};
        if (const std::optional<SerialPartFailure> failure = StoreSerialNumber(texts, identity)) {
            reporter.message(-1, failure->message);
            return kExitUsage;
        }
        plan.serials[static_cast<size_t>(i)] = SerialText(identity);
    }
    // With no log, or with --force, nothing is reserved and every reserved flag stays false.
    if (!log.enabled() || o.force) return kExitOk;
    auto giveBack = [&] {
        for (size_t j = 0; j < devices.size(); ++j)
            if (plan.reserved[j]) log.release(plan.serials[j]);
        plan.reserved.assign(devices.size(), false);
    };
    // A chain that writes nothing before its serial step may still give a
    // unit its own number again: that is checked on the module itself.
    const bool refuseHeld = WritesBeforeSerial(o);
    for (size_t i = 0; i < devices.size(); ++i) {
        QString error;
        switch (log.reserve(plan.serials[i], devices[i], error)) {
        case ModuleLog::Reservation::Reserved:
            plan.reserved[i] = true;
            break;
        case ModuleLog::Reservation::Held:
            // A held number passes only for a lone module whose chain writes nothing before the
            // serial step. HeldByAnotherUnit then checks it against the number the module already
            // holds.
            if (!refuseHeld && devices.size() == 1) break;
            giveBack();
            reporter.message(-1, QStringLiteral("Серийный номер %1 уже записан в журнале для другого модуля (%2); "
                                                "чтобы записать его всё равно, добавьте --force.")
                                     .arg(plan.serials[i], log.fileFor(plan.serials[i])));
            return kExitUsage;
        // A reservation the log cannot record ends the run as a file error, after earlier
        // reservations are given back.
        case ModuleLog::Reservation::Failed:
            giveBack();
            reporter.message(-1, error);
            return kExitBadFile;
        }
    }
    return kExitOk;
}

}  // namespace rkv::cli
