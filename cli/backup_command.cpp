// rkv210-cli backup: every record read, saved as a configuration file (or
// written to standard output).
#include <QByteArray>

#include "app/config_file.h"
#include "cli/command_steps.h"

namespace rkv::cli {

namespace {

// A backup is of the whole module: its own network settings go into the
// Ethernet section, as in the history. Only for the file: the
// configuration's CRC in the result and the log stays that of the records
// as read.
class ModuleNetworkInFile {
public:
    explicit ModuleNetworkInFile(DeviceModel& m) : m_(m) {
        std::lock_guard<std::mutex> lock(m_.ExchangeLock);
        loaded_ = m_.ConfigEthernet;
        m_.ConfigEthernet = m_.ethernet;
    }
    ~ModuleNetworkInFile() {
        std::lock_guard<std::mutex> lock(m_.ExchangeLock);
        m_.ConfigEthernet = loaded_;
    }
    ModuleNetworkInFile(const ModuleNetworkInFile&) = delete;
    ModuleNetworkInFile& operator=(const ModuleNetworkInFile&) = delete;

private:
    DeviceModel& m_;
    EthernetBlock loaded_;
};

}  // namespace

int BackupStep(ModuleJob& job, const Step& step, StepResult& s) {
    const QString path = job.targetFile(step);
    s.file = path;
    const ModuleNetworkInFile network(job.model());
    if (IsStdStream(path)) {
        const ConfigFileImage image = BuildConfigFileImage(job.model());
        job.context().console.outBytes(QByteArray(reinterpret_cast<const char*>(&image), sizeof image));
        if (const int st = job.stdoutFailed(); st != kExitOk) return st;
        job.say(QStringLiteral("Конфигурация выведена на стандартный вывод."));
        return kExitOk;
    }
    if (!SaveConfiguration(job.model(), job.session(), path)) return kExitBadFile;
    job.say(QStringLiteral("Конфигурация сохранена: %1").arg(path));
    return kExitOk;
}

}  // namespace rkv::cli
