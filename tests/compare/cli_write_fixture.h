// The command line's writing commands against the module emulator: files of
// configurations, the history kept, and the write commands the module saw.
#pragma once

#include <vector>

#include "cli/cli_fixture.h"
#include "compare_fixture.h"

namespace rkv::test {

class CliWriteFixture : public CliFixture {
protected:
    QString writeConfig(const char* name, const Configuration& c) {
        const ConfigFileImage image = ImageFromConfiguration(c);
        const QString path = file(name);
        EXPECT_TRUE(WriteBytes(path, QByteArray(reinterpret_cast<const char*>(&image), sizeof image)));
        return path;
    }
    // The emulated module holds the sample configuration.
    ModuleEmulator& addSampleModule() {
        ModuleEmulator& e = modules.add();
        LoadIntoEmulator(e, SampleConfiguration());
        return e;
    }
    // As run(), with the history kept under `historyRoot`.
    CliRun runWithHistory(const QStringList& args, const QByteArray& input = QByteArray()) {
        CapturingConsole console(false);
        console.input = input;
        cli::RunSettings settings;
        settings.tick = std::chrono::milliseconds(1);
        settings.historyRoot = historyRoot();
        CliRun r;
        r.status = cli::RunCli(args, modules, console, settings);
        r.out = console.outText();
        r.err = console.errText();
        return r;
    }
    QString historyRoot() const { return dir.filePath(QStringLiteral("history")); }
    static std::vector<int> WriteCommands(const ModuleEmulator& e) {
        std::vector<int> codes;
        for (const auto& r : e.received())
            if (r.bytes.size() > 1 && r.bytes[0] == 0x20 && r.bytes[1] != 0x80) codes.push_back(r.bytes[1]);
        return codes;
    }
};

}  // namespace rkv::test
