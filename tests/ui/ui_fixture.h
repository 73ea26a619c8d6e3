// Shared set-up of the window tests: a QApplication for the whole run, a
// device model with its start-up defaults, the module emulator as the USB
// device and the scripted prompts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "app/command_line.h"
#include "model/device_model.h"
#include "model/numbers.h"
#include "model/text.h"
#include "tests/support/fake_prompts.h"
#include "tools/emulator/module_emulator.h"
#include "ui/main/dialog_units.h"
#include "ui/main/qt_prompts.h"
#include "ui/main/rkv210dlg.h"
#include "ui/main/wheel_guard.h"

namespace rkv::test {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        // As the program does; number tests set a Russian locale themselves.
        UseCNumericLocale();
        QApplication::setFont(ui::DialogFont());
        ui::InstallWheelGuard();
        // Each run starts without the file dialog's history of earlier runs,
        // as the program does.
        static QTemporaryDir settings;
        ui::KeepUserSettingsIn(settings.path());
        return a;
    }();
    return *app;
}

// Runs the event loop until `done` holds. The limit only keeps a broken
// build from hanging; the callers assert on `done`, never on the time taken.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class DialogFixture : public ::testing::Test {
protected:
    explicit DialogFixture(const QString& arguments = QString()) {
        TestApplication();
        ApplyDefaults(model, StendModeFromArguments(arguments));
    }
    ~DialogFixture() override { dialog.reset(); }

    ui::CRKV210Dlg& makeDialog() {
        dialog = std::make_unique<ui::CRKV210Dlg>(model, emulator, prompts);
        return *dialog;
    }
    QString text(int id) const { return dialog->controlText(id); }
    QTableWidget* list(int id) const { return dialog->list(id); }
    static QString cell(QTableWidget* list, int row, int column) { return list->item(row, column)->text(); }
    static int picture(QTableWidget* list, int row) { return list->item(row, 0)->data(ui::kPictureRole).toInt(); }

    DeviceModel model;
    ModuleEmulator emulator;
    FakePrompts prompts;
    std::unique_ptr<ui::CRKV210Dlg> dialog;
};

// Gives a module's records (the emulator's or the simulated module's) a known
// identity, firmware 2.7 and serial 2211123, and the descriptions "Наружная"
// of T1 and "Авария" of DI1; the other descriptions are empty.
template <typename Records>
void SetKnownIdentity(Records& r) {
    r.avsnc.fwMajor = 2;
    r.avsnc.fwMinor = 7;
    r.avsnc.serialYear = 22;
    r.avsnc.serialMonth = 11;
    r.avsnc.serialNumber = 123;
    std::memset(&r.appointments, 0, sizeof r.appointments);
    ToDeviceText(QStringLiteral("Наружная"), r.appointments.text[0], 19);
    ToDeviceText(QStringLiteral("Авария"), r.appointments.text[14], 19);
}

}  // namespace rkv::test
