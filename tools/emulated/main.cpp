// The configurator's window against the module emulator instead of a USB
// device: for looking at and using the pages that need a module (the
// firmware update, the calibration page with /C) on a machine without one,
// and for screenshots of them. Not shipped.
//
//   rkv210_emulated [program arguments, e.g. /C]
//   RKV210_EMULATOR_DELAY_US=N   holds each answer N microseconds after its
//                                report, so an update runs at a module's pace
//   RKV210_EMULATOR_FIXED=1      keeps the inputs and the clock still (by
//                                default they move, for the trend window)
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "app/command_line.h"
#include "model/device_model.h"
#include "tools/bench/timed_transport.h"
#include "tools/emulator/module_emulator.h"
#include "ui/main/application_setup.h"
#include "ui/main/qt_prompts.h"
#include "ui/main/rkv210dlg.h"

int main(int argc, char** argv) {
    const QString arguments = rkv::ArgumentsText(argc, argv);
    QApplication application(argc, argv);
    const rkv::ui::ApplicationSetup setup;

    long delayUs = 0;
    if (const char* text = std::getenv("RKV210_EMULATOR_DELAY_US")) delayUs = std::strtol(text, nullptr, 10);
    if (delayUs < 0) delayUs = 0;

    rkv::DeviceModel model;
    rkv::ApplyDefaults(model, arguments);
    rkv::ModuleEmulator emulator;
    emulator.setLogging(false);
    const char* fixed = std::getenv("RKV210_EMULATOR_FIXED");
    emulator.setMoving(fixed == nullptr || std::string_view(fixed) != "1");
    rkv::TimedTransport transport(emulator, std::chrono::microseconds(delayUs));
    rkv::ui::QtPrompts prompts;
    {
        rkv::ui::CRKV210Dlg dialog(model, transport, prompts);
        prompts.setParentWindow(&dialog);
        dialog.exec();
    }
    prompts.setParentWindow(nullptr);
    return 0;
}
