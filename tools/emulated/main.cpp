// The configurator's window against the module emulator instead of a USB
// device: for looking at and using the pages that need a module (the
// firmware update, the calibration page with /C) on a machine without one,
// and for screenshots of them. Not shipped.
//
//   rkv210_emulated [program arguments, e.g. /C]
//   RKV210_EMULATOR_DELAY_US=N   holds each answer N microseconds after its
//                                report, so an update runs at a module's pace
//   and the variables of emulator_setup.h for module 1 (e.g.
//   RKV210_EMULATOR_UNPLUG_AFTER=3000, RKV210_EMULATOR_FIXED=1)
//
// Ended by Ctrl-C or SIGTERM (a screenshot script, a test harness), it still
// closes the window and removes its scratch folder (the settings folder in
// the temporary directory), as a normal exit does.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "operations/config_history.h"
#include "app/command_line.h"
#include "model/device_model.h"
#include "tools/bench/timed_transport.h"
#include "tools/emulated/emulator_setup.h"
#include "tools/emulator/module_emulator.h"
#include "ui/main/application_setup.h"
#include "ui/main/qt_prompts.h"
#include "ui/main/rkv210dlg.h"

namespace {

volatile std::sig_atomic_t stopAsked = 0;

extern "C" void AskStop(int) { stopAsked = 1; }

}  // namespace

int main(int argc, char** argv) {
    const QString arguments = rkv::ArgumentsText(argc, argv);
    QApplication application(argc, argv);
    const rkv::ui::ApplicationSetup setup;
    // A signal only sets the flag; the event loops end on the next look, so
    // the window and the scratch folder go the normal way.
    std::signal(SIGINT, AskStop);
    std::signal(SIGTERM, AskStop);
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, [] {
        if (stopAsked != 0) QCoreApplication::exit(0);
    });
    stopWatch.start(100);

    const long delayUs = rkv::emulated::DelayMicroseconds();

    rkv::DeviceModel model;
    rkv::ApplyDefaults(model, rkv::StendModeFromArguments(arguments));
    rkv::ModuleEmulator emulator;
    rkv::emulated::SetUp(emulator, 1);
    QString networkError;
    rkv::emulated::NetworkPorts ports;
    const std::unique_ptr<rkv::NetworkEmulator> network =
        rkv::emulated::StartNetworkSide(emulator, 1, ports, networkError);
    if (!networkError.isEmpty()) std::fprintf(stderr, "%s\n", networkError.toUtf8().constData());
    rkv::TimedTransport transport(emulator, std::chrono::microseconds(delayUs));
    rkv::ui::QtPrompts prompts;
    {
        rkv::ui::CRKV210Dlg dialog(model, transport, prompts);
        dialog.setHistoryRoot(rkv::ConfigHistory::DefaultRoot());
        prompts.setParentWindow(&dialog);
        dialog.exec();
    }
    prompts.setParentWindow(nullptr);
    return 0;
}
