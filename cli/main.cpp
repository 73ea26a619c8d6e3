// rkv210-cli: the command-line program. Modules come from the HID layer;
// standard output and standard error carry UTF-8 text.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <mutex>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include "cli/cli.h"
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

class StdConsole final : public rkv::cli::Console {
public:
    void out(const QString& text) override { write(stdout, text); }
    void err(const QString& text) override { write(stderr, text); }
    bool errIsTerminal() const override { return isatty(STDERR_FILENO) != 0; }

private:
    void write(FILE* stream, const QString& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
        std::fflush(stream);
    }
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The application object has handed the environment's locale to the C
    // library; numbers stay in the C locale.
    rkv::UseCNumericLocale();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    HidapiModuleSource source;
    StdConsole console;
    return rkv::cli::RunCli(args, source, console);
}
