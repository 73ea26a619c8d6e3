// A whole firmware update driven through the firmware page of the main
// window and the real worker thread against the module emulator, offscreen:
// the user-interface thread's own round trip per block (notification, page,
// next request, main window refresh) is part of what is measured.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "model/device_model.h"
#include "model/numbers.h"
#include "model/text.h"
#include "tools/bench/timed_transport.h"
#include "tools/bench/timer_slack.h"
#include "tools/emulator/module_emulator.h"
#include "ui/main/dialog_units.h"
#include "ui/main/rkv210dlg.h"
#include "operations/firmware_image.h"
#include "ui/service/loadpage.h"

namespace rkv {
namespace {

using Clock = std::chrono::steady_clock;

// Answers every box with OK and the open dialog with the benchmark's image.
class ScriptedPrompts final : public UserPrompts {
public:
    // The path is the image file that every file dialog is answered with.
    explicit ScriptedPrompts(QString path) : path_(std::move(path)) {}
    // Every box, whatever its text, is counted in `shown` and answered OK, so no box can stall the
    // update.
    PromptAnswer message(const QString&, PromptIcon, PromptButtons) override {
        ++shown;
        return PromptAnswer::Ok;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return path_; }
    int shown = 0;

private:
    QString path_;
};

// The function returns an empty string when the file cannot be opened, and otherwise the path it
// was given.
QString WriteImage(const QString& path, const std::vector<uint8_t>& image) {
    ImageFileHeader header{};
    header.headerLength = kImageHeaderSize;
    header.mcuCode = 0x3144CFA2u;  // STM32F407
    header.signature = kImageSignature;
    header.versionMajor = 2;
    header.versionMinor = 0;
    header.imageLength = static_cast<uint32_t>(image.size());
    // The CRC runs over the header and then the image, the order they are written in.
    uint32_t crc = Crc32(&header, sizeof header);
    crc = Crc32Continue(crc, image.data(), image.size());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(reinterpret_cast<const char*>(&header), sizeof header);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    file.write(reinterpret_cast<const char*>(&crc), sizeof crc);
    return path;
}

// Events are handled until `done` holds. `done` is checked only after events have been processed,
// so whatever makes it true has to come with an event.
template <typename Done>
void RunUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The STM32F407 image (4096 blocks). Argument: the module's delay per
// answered report in microseconds, held by a punctual stand-in.
void BM_PageFirmwareUpdate(benchmark::State& state) {
    const auto delay = std::chrono::microseconds(state.range(0));
    std::vector<uint8_t> image(0x80000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
    QTemporaryDir dir;
    // The pattern differs from the test's image, but it is fixed, so every run writes the same
    // file.
    const QString path = WriteImage(dir.filePath("bench.rkv"), image);

    for (auto _ : state) {
        DeviceModel model;
        ApplyDefaults(model);
        ModuleEmulator emulator;
        emulator.setLogging(false);
        TimedTransport transport(emulator, delay);
        ScriptedPrompts prompts(path);
        ui::CRKV210Dlg dialog(model, transport, prompts);
        dialog.OnInitDialog();
        // The benchmark waits until the model has marked both records valid, so the update starts
        // on a module that has been identified and read.
        RunUntil([&] { return model.AppointmentsValid.load() && model.SntpValid.load(); });

        ui::CLoadPage& page = dialog.sheet().loadPage;
        // Clicking Browse takes the path from `chooseFile` above.
        ui::ControlById<QPushButton>(&page, ui::IDC_BROWSE)->click();
        // The report count and the waited time are reset just before Update is clicked, so both
        // cover only the update.
        const size_t reportsBefore = emulator.receivedCount();
        transport.resetWaited();
        const auto start = Clock::now();
        ui::ControlById<QPushButton>(&page, ui::IDC_UPDATE)->click();
        RunUntil([&] { return page.update().stage() == UpdateStage::Idle; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto reports = static_cast<double>(emulator.receivedCount() - reportsBefore);
        const double waited = std::chrono::duration<double>(transport.waited()).count();
        // The worker is stopped only after the clock has been read, so stopping is not part of the
        // measured time.
        dialog.StopUsbWorker();

        state.SetIterationTime(seconds);
        // A run counts only if the flash matches the image, the module saw exactly one finish and
        // the page shows its completion status.
        const bool whole = emulator.flash() == image && emulator.finishCount() == 1 &&
                           page.update().display().status == QStringLiteral("Обновление завершено");
        if (!whole) {
            state.SkipWithError("the update did not land whole");
            break;
        }
        // The floor is the reports times the delay: 8200 reports at 1000 us give 8.2 s. With a
        // delay of 0 the floor is 0, so the ratio below is left out.
        const double floor = reports * static_cast<double>(delay.count()) * 1e-6;
        state.counters["blocks"] = 4096;
        // 4096 blocks of the 0x80000-byte image are 128 bytes each.
        state.counters["ms_per_block"] = seconds * 1e3 / 4096;
        // The host's share per block is the time spent outside the transport's answer waits.
        state.counters["host_us_per_block"] = (seconds - waited) * 1e6 / 4096;
        state.counters["reports_sent"] = reports;
        state.counters["floor_s"] = floor;
        if (floor > 0) state.counters["time_over_floor"] = seconds / floor;
    }
}
// The update runs once with no added delay and once at 1 ms per answer.
BENCHMARK(BM_PageFirmwareUpdate)->Arg(0)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rkv

// --timer-slack-ns=N: see tools/bench/timer_slack.h.
int main(int argc, char** argv) {
    // The offscreen platform is forced before the `QApplication` exists, overriding any value that
    // was set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The slack option is applied and removed first, so neither Qt nor the benchmark library sees
    // it as an unknown argument.
    std::vector<char*> args = rkv::TakeTimerSlackOption(argc, argv);
    int count = static_cast<int>(args.size());
    // `count` is passed by reference, so whatever Qt takes out of the argument list is also gone
    // from what the benchmark library reads.
    QApplication app(count, args.data());
    rkv::UseCNumericLocale();
    QApplication::setFont(rkv::ui::DialogFont());
    benchmark::Initialize(&count, args.data());
    // Any argument left unrecognised ends the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
