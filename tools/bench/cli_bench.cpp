// A hub of modules flashed by rkv210-cli --all: three and sixteen emulated
// modules, each answer 1 ms late, against one module alone. The floor of one module is the
// time its answers alone take: the reports it received times the delay.
// Reported: the whole command (connecting, reading every record, updating)
// and the update itself (first erase to last finish) as ratios of that floor.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "cli/cli.h"
#include "model/text.h"
#include "tools/emulator/forwarding_transport.h"
#include "tools/emulator/module_emulator.h"
#include "operations/firmware_image.h"

namespace rkv {
namespace {

using Clock = std::chrono::steady_clock;

// Forwards to a module emulator and notes when the erase and the finish
// commands went out and how many reports lay between them.
class StampedTransport final : public ForwardingTransport {
public:
    // The wrapped emulator is kept as well, so that the report counts stamped below are its own
    // received counts.
    explicit StampedTransport(ModuleEmulator& module) : ForwardingTransport(module), module_(module) {}
    int write(const uint8_t* d, size_t n) override {
        // The count at the erase is taken before the report is forwarded, so the erase report
        // itself falls inside the span that ends at the finish.
        if (n >= 2 && d[0] == 0x21 && d[1] == 0xC0) {
            erase = Clock::now();
            reportsAtErase = module_.receivedCount();
        }
        if (n >= 2 && d[0] == 0x21 && d[1] == 0xC4) {
            finish = Clock::now();
            // One is added because this report is counted before it is forwarded: the span then
            // runs from the erase through the finish inclusive.
            reportsAtFinish = module_.receivedCount() + 1;
        }
        return ForwardingTransport::write(d, n);
    }

    // Each stamp is overwritten on every matching report, so after a run it holds the last erase
    // and the last finish this module saw.
    Clock::time_point erase{}, finish{};
    size_t reportsAtErase = 0, reportsAtFinish = 0;

private:
    ModuleEmulator& module_;
};

class Hub final : public cli::ModuleSource {
public:
    // Each module has its own emulator and stamping transport, at the same index in both vectors,
    // and every emulator holds each answer by `delay`.
    Hub(int count, std::chrono::microseconds delay) {
        for (int i = 0; i < count; ++i) {
            modules.push_back(std::make_unique<ModuleEmulator>());
            modules.back()->setLogging(false);
            modules.back()->setDelayPerReport(delay);
            stamps.push_back(std::make_unique<StampedTransport>(*modules.back()));
        }
    }
    // The paths carry the module's index after a fixed 15-character prefix, and `transportFor`
    // reads that index back.
    std::vector<cli::ModuleEntry> enumerate() override {
        std::vector<cli::ModuleEntry> list;
        for (size_t i = 0; i < modules.size(); ++i)
            list.push_back({QStringLiteral("/dev/hidraw-hub%1").arg(i), 0x0483, 0x5750});
        return list;
    }
    std::unique_ptr<HidTransport> transportFor(const cli::ModuleEntry& entry) override {
        // The prefix "/dev/hidraw-hub" is 15 characters, so `mid(15)` leaves just the index:
        // "/dev/hidraw-hub3" gives 3.
        const size_t i = entry.path.mid(15).toULong();
        HidTransport& stamped = *stamps[i];
        // The returned wrapper is all the caller owns; the stamping transport stays in `stamps`,
        // so its stamps can still be read after `RunCli` returns.
        return std::make_unique<ForwardingTransport>(stamped);
    }

    std::vector<std::unique_ptr<ModuleEmulator>> modules;
    std::vector<std::unique_ptr<StampedTransport>> stamps;
};

class QuietConsole final : public cli::Console {
public:
    void out(const QString&) override {}
    // Only the last error text is kept, under the lock; it is quoted when a run is skipped.
    void err(const QString& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        last_ = text;
    }
    bool errIsTerminal() const override { return false; }
    void outBytes(const QByteArray&) override {}
    std::optional<QByteArray> readIn(qint64) override { return std::nullopt; }
    QString last() {
        std::lock_guard<std::mutex> g(mutex_);
        return last_;
    }

private:
    std::mutex mutex_;
    QString last_;
};

// The image is filled from a generator seeded with 1, so every run flashes the same bytes. It is
// returned through `image` for the comparison with each module's flash, and the file is the
// header, the 0x80000-byte image, then a CRC-32 of both.
QByteArray ImageFile(std::vector<uint8_t>& image) {
    image.resize(0x80000);
    std::mt19937 random(1);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    ImageFileHeader h{};
    h.headerLength = kImageHeaderSize;
    h.mcuCode = 0x3144CFA2u;
    h.signature = kImageSignature;
    h.versionMajor = 3;
    h.imageLength = static_cast<uint32_t>(image.size());
    QByteArray file(reinterpret_cast<const char*>(&h), sizeof h);
    file.append(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    const uint32_t crc = Crc32(file.constData(), static_cast<size_t>(file.size()));
    file.append(reinterpret_cast<const char*>(&crc), 4);
    return file;
}

// Argument: the number of modules on the hub (each answer 1 ms late).
void BM_FlashHub(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto delay = std::chrono::microseconds(1000);
    QTemporaryDir dir;
    std::vector<uint8_t> image;
    const QString path = dir.filePath(QStringLiteral("fw.rkv"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(ImageFile(image)) < 0) {
            state.SkipWithError("cannot write the image file");
            return;
        }
    }
    // Every iteration builds a fresh hub, so each module starts from an empty emulator.
    for (auto _ : state) {
        Hub hub(count, delay);
        QuietConsole console;
        QStringList args{QStringLiteral("flash"), path};
        // `--all` is given only when there is more than one module; one module runs the plain
        // `flash` form.
        if (count > 1) args.prepend(QStringLiteral("--all"));
        const auto start = Clock::now();
        const int status = cli::RunCli(args, hub, console);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        bool whole = status == 0;
        // A run counts only if the command returned 0 and every module's flash equals the image.
        for (auto& m : hub.modules) whole = whole && m->flash() == image;
        if (!whole) {
            state.SkipWithError(("the update did not land whole: " + console.last().toStdString()).c_str());
            break;
        }
        const double d = std::chrono::duration<double>(delay).count();
        // One module's floors: every report it received, and those of the update.
        const double runFloor = static_cast<double>(hub.modules[0]->receivedCount()) * d;
        const StampedTransport& first = *hub.stamps[0];
        // The floor covers the reports from the erase through the finish. For example, stamps at
        // 30 and 4130 give 4100 reports, which is 4.1 s.
        const double updateFloor = static_cast<double>(first.reportsAtFinish - first.reportsAtErase) * d;
        // Both bounds start from the first module, so the minimum and maximum below always have a
        // real stamp to compare with.
        Clock::time_point firstErase = first.erase, lastFinish = first.finish;
        for (auto& s : hub.stamps) {
            firstErase = std::min(firstErase, s->erase);
            lastFinish = std::max(lastFinish, s->finish);
        }
        const double updateSeconds = std::chrono::duration<double>(lastFinish - firstErase).count();
        state.counters["modules"] = count;
        state.counters["run_s"] = seconds;
        state.counters["run_floor_s"] = runFloor;
        // A ratio near 1 means the run took little more than one module's answer delays alone.
        // With 3 or 16 modules, that means their updates overlapped.
        state.counters["run_over_floor"] = seconds / runFloor;
        state.counters["update_s"] = updateSeconds;
        state.counters["update_floor_s"] = updateFloor;
        state.counters["update_over_floor"] = updateSeconds / updateFloor;
    }
}
// Each module count runs once, timed by the manual iteration time set above.
BENCHMARK(BM_FlashHub)->Arg(1)->Arg(3)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace rkv

BENCHMARK_MAIN();
