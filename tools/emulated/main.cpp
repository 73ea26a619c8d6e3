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
#include <QApplication>
#include <chrono>
#include <cstdlib>

#include "operations/config_history.h"
#include "app/command_line.h"
#include "model/device_model.h"
#include "tools/bench/timed_transport.h"
#include "tools/emulated/emulator_setup.h"
#include "tools/emulator/module_emulator.h"
#include "ui/main/application_setup.h"
#include "ui/main/qt_prompts.h"
#include "ui/main/rkv210dlg.h"

int main(int argc, char** argv) {
    const QString arguments = rkv::ArgumentsText(argc, argv);
    QApplication application(argc, argv);
    const rkv::ui::ApplicationSetup setup;

    const long delayUs = rkv::emulated::DelayMicroseconds();

    rkv::DeviceModel model;
    rkv::ApplyDefaults(model, rkv::StendModeFromArguments(arguments));
    rkv::ModuleEmulator emulator;
    rkv::emulated::SetUp(emulator, 1);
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
