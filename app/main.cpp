// The rkv210 program: the application object runs the main window modally
// and ends the process when it closes.
#include <QApplication>

#include "app/command_line.h"
#include "operations/config_history.h"
#include "model/device_model.h"
#include "ui/main/application_setup.h"
#include "ui/main/qt_prompts.h"
#include "ui/main/rkv210dlg.h"
#include "usb/hidapi_transport.h"

namespace {

// Everything known about the module, for the whole run.
rkv::DeviceModel g_model;

class CRKV210App {
public:
    // Prepares the process, runs the main window and returns false: there is
    // no message loop after the window.
    bool InitInstance(const QString& arguments);
};

bool CRKV210App::InitInstance(const QString& arguments) {
    const rkv::ui::ApplicationSetup setup;

    rkv::ApplyDefaults(g_model, rkv::StendModeFromArguments(arguments));
    // The ExchangeLock lives in the model; it exists from here until the end.

    rkv::HidapiTransport transport;
    rkv::ui::QtPrompts prompts;
    {
        rkv::ui::CRKV210Dlg dialog(g_model, transport, prompts);
        dialog.setHistoryRoot(rkv::ConfigHistory::DefaultRoot());
        prompts.setParentWindow(&dialog);
        dialog.exec();
        // Closing the window has stopped the exchange worker.
    }
    prompts.setParentWindow(nullptr);
    return false;
}

CRKV210App theApp;

}  // namespace

int main(int argc, char** argv) {
    // The service switch is looked for in the command line as given: Qt takes
    // its own options (and their values) out of argv.
    const QString arguments = rkv::ArgumentsText(argc, argv);
    QApplication application(argc, argv);
    theApp.InitInstance(arguments);
    return 0;
}
