// Runs rkv210-cli's commands in-process against module emulators (or the
// simulated module), with standard output and error captured.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "cli/cli.h"
#include "model/text.h"
#include "tools/emulator/forwarding_transport.h"
#include "tools/emulator/module_emulator.h"
#include "operations/firmware_image.h"

namespace rkv::test {

// Hands the worker a module emulator it does not own.
using BorrowedTransport = ForwardingTransport;

// Emulated modules on one hub: /dev/hidraw-emu0, /dev/hidraw-emu1, ...
class EmulatorSource final : public cli::ModuleSource {
public:
    ModuleEmulator& add() {
        modules_.push_back(std::make_unique<ModuleEmulator>());
        modules_.back()->setLogging(false);
        return *modules_.back();
    }
    ModuleEmulator& operator[](size_t i) { return *modules_[i]; }
    size_t size() const { return modules_.size(); }
    static QString pathOf(size_t i) { return QStringLiteral("/dev/hidraw-emu%1").arg(i); }

    std::vector<cli::ModuleEntry> enumerate() override {
        std::vector<cli::ModuleEntry> list;
        for (size_t i = 0; i < modules_.size(); ++i)
            list.push_back({pathOf(i), kDeviceIdentities[0].vendorId, kDeviceIdentities[0].productId});
        return list;
    }
    std::unique_ptr<HidTransport> transportFor(const cli::ModuleEntry& entry) override {
        for (size_t i = 0; i < modules_.size(); ++i)
            if (entry.path == pathOf(i)) return std::make_unique<BorrowedTransport>(*modules_[i]);
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<ModuleEmulator>> modules_;
};

class CapturingConsole final : public cli::Console {
public:
    explicit CapturingConsole(bool terminal = false) : terminal_(terminal) {}
    void out(const QString& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        out_ += text;
    }
    void err(const QString& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        err_ += text;
    }
    bool errIsTerminal() const override { return terminal_; }
    bool outIsTerminal() const override { return terminal_; }
    void outBytes(const QByteArray& bytes) override {
        std::lock_guard<std::mutex> g(mutex_);
        outBytes_ += bytes;
    }
    std::optional<QByteArray> readIn(qint64 limit) override { return input.left(limit + 1); }
    QByteArray input;  // what standard input holds
    QByteArray outBytesWritten() const {
        std::lock_guard<std::mutex> g(mutex_);
        return QByteArray(outBytes_.constData(), outBytes_.size());
    }
    // Deep copies: a shared copy read on the test's thread while the tool's
    // thread appends would race on the text's reference count.
    QString outText() const {
        std::lock_guard<std::mutex> g(mutex_);
        return QString(out_.constData(), out_.size());
    }
    QString errText() const {
        std::lock_guard<std::mutex> g(mutex_);
        return QString(err_.constData(), err_.size());
    }

private:
    bool terminal_;
    mutable std::mutex mutex_;
    QString out_, err_;
    QByteArray outBytes_;
};

struct CliRun {
    int status = -1;
    QString out;
    QString err;
    QByteArray outBytes;  // written as bytes ("-" as the file)
};

class CliFixture : public ::testing::Test {
protected:
    CliRun run(const QStringList& args, bool terminal = false, const QByteArray& input = QByteArray()) {
        CapturingConsole console(terminal);
        console.input = input;
        cli::RunSettings settings;
        // The worker's pauses pass ten times faster than in the window.
        settings.tick = std::chrono::milliseconds(1);
        settings.historyRoot = historyFolder;
        CliRun r;
        r.status = cli::RunCli(args, modules, console, settings);
        r.out = console.outText();
        r.err = console.errText();
        r.outBytes = console.outBytesWritten();
        return r;
    }
    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    ModuleEmulator::Records recordsOf(size_t i) {
        auto lk = modules[i].lock();
        return modules[i].records();
    }

    QTemporaryDir dir;
    EmulatorSource modules;
    QString historyFolder;  // where restore keeps the module's configurations (empty: nowhere)
};

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A sound image file of the variant for `deviceCode` (0x81 or 0x8A) with a
// random image; `image` receives the image bytes.
inline QByteArray MakeImageFile(uint8_t deviceCode, std::vector<uint8_t>& image, unsigned seed) {
    const bool gd = deviceCode == 0x8A;
    image.resize(gd ? 0x100000 : 0x80000);
    std::mt19937 random(seed);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    ImageFileHeader h{};
    h.headerLength = kImageHeaderSize;
    h.mcuCode = gd ? 0x3144CF34u : 0x3144CFA2u;
    h.signature = kImageSignature;
    h.versionMajor = 3;
    h.versionMinor = 4;
    h.imageLength = static_cast<uint32_t>(image.size());
    h.extraLength = 0;
    QByteArray file(reinterpret_cast<const char*>(&h), sizeof h);
    file.append(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    const uint32_t crc = Crc32(file.constData(), static_cast<size_t>(file.size()));
    file.append(reinterpret_cast<const char*>(&crc), 4);
    // A module flashed with it reports its version, as a real one would.
    ModuleEmulator::KnowFirmware(image.data(), image.size(), h.versionMajor, h.versionMinor);
    return file;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace rkv::test
