// Device paths: Windows device interface paths after --device match the
// listed path whatever the case, output file names get a short device name,
// and a HID layer that does not start is the "no module" status with its
// reason, never a crash.
#include <gtest/gtest.h>

#include "cli/device_path.h"
#include "cli_fixture.h"
#include "usb/hidapi_transport.h"

namespace rkv::test {
namespace {

using cli::DeviceNameForFile;
using cli::SameDevicePath;

// A Windows device interface path in the listed `\\?\` form; the cases below compare it against
// copies with another case, the `\\.\` prefix, another last instance part, or no prefix at all.
const QString kListed =
    QStringLiteral("\\\\?\\hid#vid_0483&pid_5750#7&1c3f2a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");

// Windows paths compare without regard to case and treat the `\\?\` and `\\.\` prefixes as the
// same, but a different instance part, a missing prefix or an empty string never matches. Other
// paths such as /dev/hidraw3 must match character for character, so "/dev/HIDRAW3" and
// "/dev/hidraw30" are different devices.
TEST(DevicePath, WindowsPathsMatchWhateverTheCaseOtherPathsExactly) {
    struct Case {
        QString listed, typed;
        bool same;
    };
    const Case cases[] = {
        {kListed, kListed, true},
        {kListed, kListed.toUpper(), true},
        {kListed, QStringLiteral("\\\\.\\hid#vid_0483&pid_5750#7&1c3f2a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"),
         true},
        {kListed, QStringLiteral("\\\\?\\hid#vid_0483&pid_5750#7&1c3f2a&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030}"),
         false},
        {kListed, QStringLiteral("hid#vid_0483&pid_5750#7&1c3f2a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"), false},
        {kListed, QString(), false},
        {QStringLiteral("/dev/hidraw3"), QStringLiteral("/dev/hidraw3"), true},
        {QStringLiteral("/dev/hidraw3"), QStringLiteral("/dev/HIDRAW3"), false},
        {QStringLiteral("/dev/hidraw3"), QStringLiteral("/dev/hidraw30"), false},
    };
    // Both paths go into the failure message, so a failing case shows which pair broke.
    for (const Case& c : cases)
        EXPECT_EQ(SameDevicePath(c.listed, c.typed), c.same) << c.listed.toStdString() << " / " << c.typed.toStdString();
}

// Expected short names: for the Windows path, the instance part between the second and third '#'
// with each '&' turned into '_'. For a Unix path, its last component, with ':' and ' ' also turned
// into '_' ("usb:1 2" gives "usb_1_2"). A path with no '#' keeps what follows the prefix.
TEST(DevicePath, ShortNamesForOutputFiles) {
    const std::pair<QString, QString> cases[] = {
        {kListed, QStringLiteral("7_1c3f2a_0_0000")},
        {QStringLiteral("/dev/hidraw3"), QStringLiteral("hidraw3")},
        {QStringLiteral("/dev/bus/usb:1 2"), QStringLiteral("usb_1_2")},
        {QStringLiteral("\\\\?\\odd"), QStringLiteral("odd")},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(DeviceNameForFile(path), name) << path.toStdString();
}

// One emulated module listed under a Windows device interface path.
class WindowsPathSource final : public cli::ModuleSource {
public:
    std::vector<cli::ModuleEntry> enumerate() override {
        // The entry carries the first known vendor and product identity, so the command line
        // treats it as a module.
        return {{kListed, kDeviceIdentities[0].vendorId, kDeviceIdentities[0].productId}};
    }
    std::unique_ptr<HidTransport> transportFor(const cli::ModuleEntry& entry) override {
        // Only the exact listed spelling gets a transport. When the upper-case typed path reaches
        // status OK, RunCli must therefore have passed the listed entry, not the typed text.
        if (entry.path != kListed) return nullptr;
        // The transport borrows `module`, so this source must outlive every transport it hands
        // out; each test keeps it on its own stack frame.
        return std::make_unique<BorrowedTransport>(module);
    }
    ModuleEmulator module;
};

// A computer whose HID layer does not start (hid_init fails, as under Wine).
class NoHidLayerSource final : public cli::ModuleSource {
public:
    // Lists nothing and gives a reason, so the command line must report the reason rather than a
    // plain "no module" message.
    std::vector<cli::ModuleEntry> enumerate() override { return {}; }
    std::unique_ptr<HidTransport> transportFor(const cli::ModuleEntry&) override { return nullptr; }
    QString unavailableReason() override { return QStringLiteral("Связь по USB невозможна: подсистема HID не запускается."); }
};

cli::RunSettings FastSettings() {
    cli::RunSettings settings;
    // A 1 ms tick keeps the command line's waits short in tests.
    settings.tick = std::chrono::milliseconds(1);
    return settings;
}

TEST(DevicePath, AWindowsPathTypedInUpperCaseFindsTheModule) {
    WindowsPathSource source;
    source.module.setLogging(false);
    // The listed spelling and its upper-case form must both find the single listed module.
    for (const QString& typed : {kListed, kListed.toUpper()}) {
        CapturingConsole console(false);
        const int status = cli::RunCli({QStringLiteral("--device"), typed, QStringLiteral("status")}, source, console,
                                       FastSettings());
        EXPECT_EQ(status, cli::kExitOk) << typed.toStdString() << console.errText().toStdString();
    }
    CapturingConsole console(false);
    // Changing only the instance part from 0000 to 0001 must miss the module and end with
    // kExitNoModule.
    const QString other = QString(kListed).replace(QStringLiteral("0000#"), QStringLiteral("0001#"));
    EXPECT_EQ(cli::RunCli({QStringLiteral("--device"), other, QStringLiteral("status")}, source, console,
                          FastSettings()),
              cli::kExitNoModule);
}

TEST(DevicePath, NoHidLayerIsNoModuleWithItsReason) {
    NoHidLayerSource source;
    // Every command that needs the HID layer, with or without --device, must end the same way. The
    // reason is printed once with a newline, and nothing else goes to the error stream.
    for (const QStringList& args : {QStringList{"list"}, QStringList{"status"}, QStringList{"backup", "x.cfg"},
                                    QStringList{"--device", kListed, "status"}}) {
        CapturingConsole console(false);
        EXPECT_EQ(cli::RunCli(args, source, console, FastSettings()), cli::kExitNoModule)
            << args.join(' ').toStdString();
        EXPECT_EQ(console.errText(), "Связь по USB невозможна: подсистема HID не запускается.\n")
            << args.join(' ').toStdString();
    }
}

// HidLayerStarts is judged by init alone: a fake returning -1 means no start, one returning 0
// means it starts. Every other function stays the library's own.
TEST(DevicePath, TheLibraryHidLayerTellsWhetherItStarts) {
    struct Fake {
        static int Fails() { return -1; }
        static int Starts() { return 0; }
    };
    HidapiFunctions failing = LibraryHidapi();
    failing.init = &Fake::Fails;
    HidapiFunctions starting = LibraryHidapi();
    starting.init = &Fake::Starts;
    EXPECT_FALSE(HidLayerStarts(failing));
    EXPECT_TRUE(HidLayerStarts(starting));
}

}  // namespace
}  // namespace rkv::test
