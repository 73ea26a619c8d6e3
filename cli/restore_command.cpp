// rkv210-cli restore: a configuration file loaded, written whole into the
// module, read back and compared; with --only, the selective write of
// diff_command.cpp.
#include <QFile>
#include <cstring>

#include "app/config_file.h"
#include "cli/command_steps.h"
#include "cli/diff_command.h"
#include "cli/file_checks.h"
#include "cli/set_values.h"
#include "operations/config_history.h"

namespace rkv::cli {

namespace {

// The records a write-all sends, in its order, as the module should hold them.
struct WrittenRecords {
    char comment[sizeof(AvsncBlock::comment)];
    EthernetBlock ethernet;
    AppointmentsBlock appointments;
    TInsBlock tIns;
    AInsBlock aIns;
    SntpBlock sntp;
    WdrBlock wdr;
};

WrittenRecords TakeWritten(const AvsncBlock& avsnc, const EthernetBlock& ethernet,
                           const AppointmentsBlock& appointments, const CalibrateBlock& calibrate,
                           const SntpBlock& sntp, const WdrBlock& wdr) {
    WrittenRecords w;
    std::memcpy(w.comment, avsnc.comment, sizeof w.comment);
    w.ethernet = ethernet;
    w.appointments = appointments;
    w.tIns = calibrate.tIns;
    w.aIns = calibrate.aIns;
    w.sntp = sntp;
    w.wdr = wdr;
    return w;
}

// The names of the records that differ.
QStringList Differences(const WrittenRecords& sent, const WrittenRecords& held) {
    QStringList names;
    auto check = [&](const void* a, const void* b, size_t size, const char* name) {
        if (std::memcmp(a, b, size) != 0) names << QString::fromUtf8(name);
    };
    check(sent.comment, held.comment, sizeof sent.comment, "комментарий");
    check(&sent.ethernet, &held.ethernet, sizeof sent.ethernet, "Ethernet");
    check(&sent.appointments, &held.appointments, sizeof sent.appointments, "описания каналов");
    check(&sent.tIns, &held.tIns, sizeof sent.tIns, "входы T1-T4");
    check(&sent.aIns, &held.aIns, sizeof sent.aIns, "входы AI1-AI6");
    check(&sent.sntp, &held.sntp, sizeof sent.sntp, "часы (SNTP)");
    check(&sent.wdr, &held.wdr, sizeof sent.wdr, "выходы (WDR)");
    return names;
}

// A file saved from a module on the other microcontroller is written all
// the same (as the window does), with the warning diff gives.
void WarnOfOtherVariant(ModuleJob& job, const QString& file) {
    QByteArray bytes;
    if (IsStdStream(file)) {
        bytes = job.context().input;
    } else {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) bytes = f.read(sizeof(ConfigFileImage) + 1);
    }
    if (const QString warning = OtherVariantWarning(bytes, job.model().SoftwareCode.load()); !warning.isEmpty())
        job.say(warning);
}

bool LoadStepFile(ModuleJob& job, const QString& file) {
    DeviceModel& m = job.model();
    if (!IsStdStream(file)) return LoadConfiguration(m, job.session(), file);
    const QByteArray& input = job.context().input;
    return LoadConfigurationBytes(m, job.session(), StdInName(), reinterpret_cast<const uint8_t*>(input.constData()),
                                  static_cast<size_t>(input.size()));
}

// The whole configuration written, then read back before the next complete
// poll and compared with what was sent.
int WriteAllAndCompare(ModuleJob& job) {
    DeviceModel& m = job.model();
    WrittenRecords sent;
    {
        std::lock_guard<std::mutex> lock(m.ExchangeLock);
        sent = TakeWritten(m.avsnc, m.ethernet, m.appointments, m.calibrate, m.sntp, m.wdr);
    }
    m.requestCommand(USB_WriteAll);
    if (const int st = job.waitMain(USB_WriteAll); st != kExitOk) return st;
    m.PollNotifyAfterRestore = 1;
    if (const int st = job.waitPage(USB_PollAfterRestore); st != kExitOk) return st;
    WrittenRecords held;
    {
        std::lock_guard<std::mutex> lock(m.ExchangeLock);
        const ExchangeBuffers& x = m.exchange;
        held = TakeWritten(x.avsnc, x.ethernet, x.appointments, x.calibrate, x.sntp, x.wdr);
    }
    const QStringList differ = Differences(sent, held);
    if (!differ.isEmpty()) {
        job.say(QStringLiteral("Проверка не пройдена: модуль хранит не то, что записано (%1).")
                    .arg(differ.join(QStringLiteral(", "))));
        return kExitVerifyMismatch;
    }
    job.say(QStringLiteral("Проверка пройдена: модуль хранит записанную конфигурацию."));
    return kExitOk;
}

}  // namespace

int RestoreStep(ModuleJob& job, const Step& step, StepResult& s) {
    s.file = step.file;
    // The module's configuration as read is kept before anything is written.
    const std::unique_ptr<HistoryRecorder> history = job.recordHistory();
    int status = kExitOk;
    if (!job.options().only.isEmpty()) {
        status = RestoreOnly(job, step);
    } else if (!LoadStepFile(job, step.file)) {
        return kExitBadFile;
    } else {
        WarnOfOtherVariant(job, step.file);
        status = WriteAllAndCompare(job);
    }
    // The file gives the common values, the units table this unit's own.
    if (status != kExitOk) return status;
    if (const UnitRow* row = UnitRowOf(job); row != nullptr && !row->values.empty())
        return WriteNamedValues(job, row->values, s);
    return kExitOk;
}

}  // namespace rkv::cli
