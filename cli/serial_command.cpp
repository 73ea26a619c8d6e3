// rkv210-cli --service serial: the serial number written as the calibration
// page writes it, with the page's checks of the three parts; read back and
// compared.
#include <array>

#include "cli/command_steps.h"
#include "model/module_identity.h"
#include "rules/stend_rules.h"

namespace rkv::cli {

namespace {

// A number the log holds for another unit is given once only (unless
// --force); the refusal, or empty.
QString HeldByAnotherUnit(ModuleJob& job, const QString& serial, const QString& current) {
    ModuleLog& log = job.context().log;
    if (!log.enabled() || job.reserved() || serial == current || !log.holds(serial) || job.options().force)
        return QString();
    return QStringLiteral("Серийный номер %1 уже записан в журнале для другого модуля (%2); "
                          "чтобы записать его всё равно, добавьте --force.")
        .arg(serial, log.fileFor(serial));
}

}  // namespace

int SerialStep(ModuleJob& job, const Step& step, StepResult&) {
    DeviceModel& m = job.model();
    const std::optional<int> number = job.serialNumber();
    std::array<QString, 3> texts{step.values.value(0), step.values.value(1),
                                 number ? QString::number(*number) : step.values.value(2)};
    AvsncBlock identity;
    {
        std::lock_guard<std::mutex> lock(m.ExchangeLock);
        identity = m.avsnc;
    }
    if (const std::optional<SerialPartFailure> failure = StoreSerialNumber(texts, identity)) {
        job.say(failure->message);
        return kExitUsage;
    }
    const QString serial = SerialText(identity);
    const QString current = SerialText(m.avsnc);
    if (const QString refusal = HeldByAnotherUnit(job, serial, current); !refusal.isEmpty()) {
        job.say(refusal);
        return kExitUsage;
    }
    {
        std::lock_guard<std::mutex> lock(m.ExchangeLock);
        m.avsnc.serialYear = identity.serialYear;
        m.avsnc.serialMonth = identity.serialMonth;
        m.avsnc.serialNumber = identity.serialNumber;
    }
    m.requestCommand(USB_WriteSerialNumber);
    if (const int st = job.waitMain(USB_WriteSerialNumber); st != kExitOk) return st;
    if (const int st = job.waitMain(USB_ReadAVSNC); st != kExitOk) return st;
    const QString held = SerialText(m.avsnc);
    if (held != serial) {
        job.say(QStringLiteral("Проверка не пройдена: модуль хранит серийный номер %1, записан %2.").arg(held, serial));
        return kExitVerifyMismatch;
    }
    job.say(QStringLiteral("Серийный номер записан: %1 (был %2)").arg(serial, current));
    return kExitOk;
}

}  // namespace rkv::cli
