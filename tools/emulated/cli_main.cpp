// rkv210-cli against emulated modules instead of USB devices: for trying
// the command line (--all, --device, progress at a module's pace, the exit
// statuses of faults) from a shell, and for training, on a machine without
// modules. Not shipped. The environment sets the modules up; see
// emulator_setup.h or the README:
//
//   RKV210_EMULATED_MODULES=3 RKV210_EMULATOR_DELAY_US=1000
//   RKV210_EMULATOR_UNPLUG_AFTER=2:2000 rkv210-cli-emulated --all flash fw.rkv
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "operations/config_history.h"
#include "cli/cli.h"
#include "cli/std_console.h"
#include "tools/bench/timed_transport.h"
#include "tools/emulated/emulator_setup.h"
#include "tools/emulator/module_emulator.h"
#include "operations/firmware_image.h"
#include "usb/hid_transport.h"

namespace {

class EmulatedSource final : public rkv::cli::ModuleSource {
public:
    // The modules' network sides run (on a thread of their own) only for a
    // run that checks the network.
    EmulatedSource(int count, std::chrono::microseconds delay, bool network) : delay_(delay) {
        rkv::emulated::NetworkPorts ports;
        for (int i = 0; i < count; ++i) {
            modules_.push_back(std::make_unique<rkv::ModuleEmulator>());
            rkv::emulated::SetUp(*modules_.back(), i + 1);
            if (!network) continue;
            QString error;
            networks_.push_back(rkv::emulated::StartNetworkSide(*modules_.back(), i + 1, ports, error));
            if (!error.isEmpty()) std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        }
    }
    static QString PathOf(size_t i) { return QStringLiteral("/dev/hidraw-emu%1").arg(i); }
    std::vector<rkv::cli::ModuleEntry> enumerate() override {
        std::vector<rkv::cli::ModuleEntry> list;
        for (size_t i = 0; i < modules_.size(); ++i)
            list.push_back({PathOf(i), rkv::kDeviceIdentities[0].vendorId, rkv::kDeviceIdentities[0].productId});
        return list;
    }
    std::unique_ptr<rkv::HidTransport> transportFor(const rkv::cli::ModuleEntry& entry) override {
        for (size_t i = 0; i < modules_.size(); ++i)
            if (entry.path == PathOf(i)) return std::make_unique<rkv::TimedTransport>(*modules_[i], delay_);
        return nullptr;
    }

private:
    std::chrono::microseconds delay_;
    std::vector<std::unique_ptr<rkv::ModuleEmulator>> modules_;
    std::vector<std::unique_ptr<rkv::NetworkEmulator>> networks_;
};

// The emulated modules know the firmware images named on the command line,
// so that a module flashed with one restarts reporting its version, as a
// real module runs the program it was given.
void KnowImagesOf(const QStringList& args) {
    for (const QString& arg : args) {
        QFile file(arg);
        if (!arg.endsWith(QLatin1String(".rkv"), Qt::CaseInsensitive) || !file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.read(64 << 20);
        rkv::ImageFileHeader header{};
        if (bytes.size() < static_cast<qsizetype>(sizeof header)) continue;
        std::memcpy(&header, bytes.constData(), sizeof header);
        const qint64 end = static_cast<qint64>(header.headerLength) + header.imageLength;
        if (header.headerLength < sizeof header || end > bytes.size()) continue;
        rkv::ModuleEmulator::KnowFirmware(reinterpret_cast<const uint8_t*>(bytes.constData()) + header.headerLength,
                                          header.imageLength, header.versionMajor, header.versionMinor);
    }
}

}  // namespace

int main(int argc, char** argv) {
    rkv::cli::HoldClosedStdDescriptors();
    QCoreApplication application(argc, argv);
    // A history of its own, apart from the real tool's, so that the
    // history walk-through can be tried on emulated modules.
    QCoreApplication::setOrganizationName(QStringLiteral("rkv210"));
    QCoreApplication::setApplicationName(QStringLiteral("rkv210-cli-emulated"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    KnowImagesOf(args);
    // Whatever runs, nothing here may reach beyond the loopback network.
    rkv::SetNetworkTargetRules({true, std::nullopt});
    EmulatedSource source(rkv::emulated::ModuleCount(), std::chrono::microseconds(rkv::emulated::DelayMicroseconds()),
                          args.contains(QStringLiteral("netcheck")));
    rkv::cli::StdConsole console;
    rkv::cli::RunSettings settings;
    settings.historyRoot = rkv::ConfigHistory::DefaultRoot();
    return rkv::cli::RunCli(args, source, console, settings);
}
