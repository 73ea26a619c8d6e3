// rkv210-cli: the command-line program. Modules come from the HID layer;
// standard output and standard error carry UTF-8 text.
#include <QCoreApplication>
#include <QStringList>

#include "operations/config_history.h"
#include "cli/cli.h"
#include "cli/std_console.h"
#include "model/numbers.h"
#include "usb/hidapi_transport.h"

namespace {

class HidapiModuleSource final : public rkv::cli::ModuleSource {
public:
    std::vector<rkv::cli::ModuleEntry> enumerate() override {
        std::vector<rkv::cli::ModuleEntry> modules;
        for (const rkv::HidDeviceEntry& d : rkv::EnumerateModules())
            modules.push_back({QString::fromStdString(d.path), d.vendorId, d.productId});
        return modules;
    }
    std::unique_ptr<rkv::HidTransport> transportFor(const rkv::cli::ModuleEntry& entry) override {
        auto transport = std::make_unique<rkv::HidapiTransport>();
        transport->bindToPath(entry.path.toStdString(), entry.vendorId, entry.productId);
        return transport;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The application object has handed the environment's locale to the C
    // library; numbers stay in the C locale.
    rkv::UseCNumericLocale();
    // The window's names, so both keep the history in one folder.
    QCoreApplication::setOrganizationName(QString::fromUtf8(rkv::kHistoryOrganizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(rkv::kHistoryApplicationName));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    HidapiModuleSource source;
    rkv::cli::StdConsole console;
    rkv::cli::RunSettings settings;
    settings.historyRoot = rkv::ConfigHistory::DefaultRoot();
    return rkv::cli::RunCli(args, source, console, settings);
}
