// rkv210-cli set-clock: the module clock set to the PC's local time, as the
// settings page's "Синхронизировать с ПК" does.
#include <QDateTime>

#include "cli/command_steps.h"

namespace rkv::cli {

int SetClockStep(ModuleJob& job, const Step&, StepResult&) {
    DeviceModel& m = job.model();
    const QDateTime now = QDateTime::currentDateTime();
    ClockSettingData clock{};
    clock.day = static_cast<uint8_t>(now.date().day());
    clock.month = static_cast<uint8_t>(now.date().month());
    clock.year = static_cast<uint16_t>(now.date().year());
    clock.second = static_cast<uint8_t>(now.time().second());
    clock.minute = static_cast<uint8_t>(now.time().minute());
    clock.hour = static_cast<uint16_t>(now.time().hour());
    {
        std::lock_guard<std::mutex> lock(m.ExchangeLock);
        m.ClockSetting = clock;
    }
    m.requestCommand(USB_SetClock);
    // The command posts nothing; the second status read after the request
    // comes after it (one may have been under way).
    if (const int st = job.waitMain(USB_ReadStatus, 2); st != kExitOk) return st;
    job.say(QStringLiteral("Часы модуля установлены: %1").arg(now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    return kExitOk;
}

}  // namespace rkv::cli
