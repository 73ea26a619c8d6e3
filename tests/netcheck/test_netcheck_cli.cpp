// rkv210-cli netcheck: at the connected module's address, at a typed one
// without a module, as a step chained after restore, its exit statuses and
// JSON rows; and rkv210-cli-emulated, whose sockets never leave the
// loopback network.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstring>

#include "cli/netcheck_command.h"
#include "tests/cli/cli_fixture.h"
#include "tests/netcheck/hostile_peer.h"
#include "tests/netcheck/net_fixture.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

// Splits the output into lines and keeps, in order, every JSON object whose "event" field equals
// `event`. A line that is not JSON gives a null document whose object() is empty, so it is dropped
// here instead of failing; the JSON Lines test checks parsing separately.
std::vector<QJsonObject> Events(const QString& out, const char* event) {
    std::vector<QJsonObject> list;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o[QStringLiteral("event")].toString() == QLatin1String(event)) list.push_back(o);
    }
    return list;
}

// Before each test, the netcheck command is pointed at a fake loopback PC with short timeouts;
// after each test, it is reset. Every run() in these tests goes through that fake PC.
class NetcheckCli : public CliFixture {
protected:
    void SetUp() override {
        NetApplication();
        pc_ = LoopbackPc();
        // The environment holds a pointer to pc_, so pc_ is filled before the call and must
        // outlive every run in the test.
        cli::SetNetcheckEnvironment({&pc_, ShortTimeouts()});
    }
    // Resetting to an empty environment stops the pointer to pc_ from outliving the fixture. It
    // also makes the next test begin from the defaults.
    void TearDown() override { cli::SetNetcheckEnvironment({}); }

    // A module whose Ethernet record holds the network side's address,
    // mask /8 and BACnet port.
    ModuleEmulator& moduleAt(const NetworkEmulator& side) {
        // The module goes into the fixture's own list, which run() uses. The reference stays valid
        // for the test so callers can change the records again.
        ModuleEmulator& m = modules.add();
        // The lock is held until the function returns, so all four record fields are written
        // together.
        auto lock = m.lock();
        // value() throws if the emulator's address does not parse, which ends the test instead of
        // writing a garbage address.
        const Ipv4Address a = ParseIpv4(side.settings().address).value();
        // The address is split most significant byte first, as the record stores it. For example,
        // 0x7F000009 becomes {127, 0, 0, 9}. Each cast keeps only the low eight bits of its shift.
        const uint8_t ip[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
        const uint8_t mask[4] = {255, 0, 0, 0};
        std::memcpy(m.records().ethernet.ip, ip, 4);
        std::memcpy(m.records().ethernet.mask, mask, 4);
        // With DHCP off, the record's own address is the one checked. The DHCP test below shows
        // that DHCP on switches the check to the status address.
        m.records().ethernet.dhcp = 0;
        // Without this, the BACnet step would query the default port, where nobody answers here,
        // and the check would fail.
        m.records().ethernet.bacnetPort = side.bacnetPort();
        return m;
    }
    static QString port(uint16_t p) { return QString::number(p); }

    // A module whose network side has `fault`: exit status 8, and the
    // Modbus row names `cause`.
    void expectNoNetwork(int module, NetworkFault fault, const char* cause) {
        // Any failure below is labelled with the cause, since one test calls this once per fault.
        SCOPED_TRACE(cause);
        auto side = StartEmulator(ModuleAddress(module), fault);
        // A separate source holds the faulty module, and RunCli is given `one` directly rather
        // than going through run().
        EmulatorSource one;
        modules.add();  // keeps the fixture's list apart; the run uses `one`
        ModuleEmulator& m = one.add();
        {
            // Only the address and the BACnet port are written. The mask stays as the emulator
            // left it.
            auto lock = m.lock();
            const Ipv4Address a = ParseIpv4(side->settings().address).value();
            const uint8_t ip[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
            std::memcpy(m.records().ethernet.ip, ip, 4);
            m.records().ethernet.bacnetPort = side->bacnetPort();
        }
        CapturingConsole console;
        cli::RunSettings settings;
        settings.tick = std::chrono::milliseconds(1);
        // With --json, each step's row and the final result appear as JSON Lines on the captured
        // standard output.
        const int status =
            cli::RunCli({"--json", "netcheck", "--modbus-port", port(side->modbusPort())}, one, console, settings);
        EXPECT_EQ(status, cli::kExitNoNetwork);
        const std::vector<QJsonObject> rows = Events(console.outText(), "row");
        // Even on failure there are four rows: pc, modbus, bacnet and result, in that order.
        ASSERT_EQ(rows.size(), 4u);
        // rows[1] is the Modbus row; its cause is the fault's name in JSON.
        EXPECT_EQ(rows[1]["cause"].toString(), QString::fromUtf8(cause));
        // rows[3] is the result row. The whole check fails when Modbus fails.
        EXPECT_EQ(rows[3]["result"].toString(), "failed");
        const std::vector<QJsonObject> results = Events(console.outText(), "result");
        ASSERT_EQ(results.size(), 1u);
        // 8 is the numeric value of kExitNoNetwork, as it appears in the JSON result.
        EXPECT_EQ(results[0]["exitStatus"].toInt(), 8);
        EXPECT_TRUE(results[0]["error"].toString().startsWith(QStringLiteral("Модуль не отвечает по сети: ")));
    }

    // These are the fake network interfaces handed to the netcheck environment by address in
    // SetUp.
    FakeInterfaces pc_;
};

TEST_F(NetcheckCli, ChecksTheModulesOwnAddressInEachLocale) {
    auto side = StartEmulator(ModuleAddress(51));
    moduleAt(*side);
    // The same run is repeated in each locale, so the text must not depend on locale settings such
    // as number formatting.
    InEachLocale([&] {
        const CliRun r = run({"netcheck", "--modbus-port", port(side->modbusPort())});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line per step plus the verdict: pc, Modbus, BACnet and the closing line.
        ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ПК и подсеть модуля: успешно, ")));
        const QString address = side->settings().address;
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Modbus TCP %1:%2: успешно, ").arg(address).arg(side->modbusPort())))
            << lines[1].toStdString();
        // The product name comes from the emulator's default identification.
        EXPECT_TRUE(lines[1].contains(QStringLiteral("изделие «VELTRO-208»")));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("BACnet/IP %1:%2: успешно, ").arg(address).arg(side->bacnetPort())))
            << lines[2].toStdString();
        EXPECT_EQ(lines[3], QStringLiteral("Модуль отвечает по сети"));
        // Each step's time is a whole number of milliseconds.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(", \\d+ мс — ")).match(lines[1]).hasMatch());
    });
}

// Checks the fields of each JSON row against the default emulator.
TEST_F(NetcheckCli, JsonRowsCarryEachStep) {
    auto side = StartEmulator(ModuleAddress(52));
    moduleAt(*side);
    const CliRun r = run({"--json", "netcheck", "--modbus-port", port(side->modbusPort())});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::vector<QJsonObject> rows = Events(r.out, "row");
    ASSERT_EQ(rows.size(), 4u) << r.out.toStdString();
    EXPECT_EQ(rows[0]["step"].toString(), "pc");
    EXPECT_EQ(rows[1]["step"].toString(), "modbus");
    EXPECT_EQ(rows[1]["result"].toString(), "ok");
    EXPECT_EQ(rows[1]["product"].toString(), "VELTRO-208");
    EXPECT_TRUE(rows[1]["ms"].isDouble());
    // A step that succeeded has a null cause rather than a missing or empty one.
    EXPECT_TRUE(rows[1]["cause"].isNull());
    EXPECT_EQ(rows[2]["step"].toString(), "bacnet");
    EXPECT_EQ(rows[2]["deviceInstance"].toInt(), 208001);
    EXPECT_EQ(rows[2]["segmentation"].toInt(), 3);
    EXPECT_EQ(rows[3]["step"].toString(), "result");
    EXPECT_EQ(rows[3]["text"].toString(), QStringLiteral("Модуль отвечает по сети"));
    // Every row, including the pc and result rows, names the emulated device it belongs to.
    for (const QJsonObject& row : rows) EXPECT_EQ(row["device"].toString(), "/dev/hidraw-emu0");
    const std::vector<QJsonObject> results = Events(r.out, "result");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["exitStatus"].toInt(), 0);
    // Standard output holds JSON Lines only.
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_FALSE(QJsonDocument::fromJson(line.toUtf8()).isNull()) << line.toStdString();
}

// Each fault maps to the cause string in the Modbus row. Each case uses its own module address, so
// the emulators do not collide. Address 54 is kept for the reset case in the next test.
TEST_F(NetcheckCli, AModuleThatDoesNotAnswerIsExitStatusEight) {
    const struct {
        int module;
        NetworkFault fault;
        const char* cause;
    } cases[] = {{53, NetworkFault::Silent, "no-answer"},
                 {55, NetworkFault::Malformed, "malformed"},
                 {56, NetworkFault::Refuse, "refused"}};
    for (const auto& c : cases) expectNoNetwork(c.module, c.fault, c.cause);
}

TEST_F(NetcheckCli, AModuleThatResetsTheConnectionIsExitStatusEight) {
    // The reset case is skipped under Wine, with the reason kept in kResetUnderWine.
    if (UnderWine()) GTEST_SKIP() << kResetUnderWine;
    expectNoNetwork(54, NetworkFault::Reset, "reset");
}

TEST_F(NetcheckCli, TypedAddressNeedsNoModule) {
    auto side = StartEmulator(ModuleAddress(57));
    // No module is connected, so the target comes only from --ip.
    ASSERT_EQ(modules.size(), 0u);
    const QString address = side->settings().address;
    // With /8 given, the mask is known and the ports point at the emulator, so the check succeeds
    // without a note about the mask.
    CliRun r = run({"netcheck", "--ip", address + QStringLiteral("/8"), "--modbus-port", port(side->modbusPort()),
                    "--bacnet-port", port(side->bacnetPort())});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Модуль отвечает по сети\n"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("маска модуля не известна")));
    // Without a mask /24 is taken and said; the default BACnet port has
    // nobody here, so the module does not answer: status 8.
    r = run({"netcheck", "--ip", address, "--modbus-port", port(side->modbusPort())});
    EXPECT_EQ(r.status, cli::kExitNoNetwork);
    EXPECT_TRUE(r.out.contains(QStringLiteral("(маска модуля не известна, взята /24)"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Модуль не отвечает по сети: BACnet/IP — нет I-Am"))) << r.err.toStdString();
    r = run({"--json", "netcheck", "--ip", address, "--modbus-port", port(side->modbusPort())});
    EXPECT_EQ(r.status, cli::kExitNoNetwork);
    const std::vector<QJsonObject> summary = Events(r.out, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["exitStatus"].toInt(), 8);
    // The summary counts the check as one failed command, not one failure per step.
    EXPECT_EQ(summary[0]["failed"].toInt(), 1) << "the check that failed is counted";
    EXPECT_EQ(summary[0]["succeeded"].toInt(), 0);
    // A failed check still prints all four rows.
    EXPECT_EQ(Events(r.out, "row").size(), 4u);
}

// 10,000 I-Ams from eight other devices and none from the module: the
// output names five senders and counts the rest, in text and in JSON.
TEST_F(NetcheckCli, AFloodOfIAmsKeepsTheOutputSmall) {
    // Modbus answers with an exception and then one register. The script has no I-Am of the
    // module's own, so only the flood's I-Ams arrive.
    HostileScript script{ModuleAddress(64), {{Hex("AB 01")}, {Hex("03 02 0000")}}, {}, 0, {}};
    // Eight other senders share 10,000 I-Ams, as the comment above the test says.
    script.flood = {ModuleAddress(65), 8, 10000, 5000};
    HostilePeer peer(script);
    const QStringList args = {"netcheck", "--ip", peer.address() + QStringLiteral("/8"), "--modbus-port",
                              port(peer.modbusPort()), "--bacnet-port", port(peer.bacnetPort())};
    CliRun r = run(args);
    // The flood is stopped after the run so it does not keep sending into the next run's sockets.
    peer.stopFlood();
    EXPECT_EQ(r.status, cli::kExitNoNetwork);
    // These byte limits on the output are fixed, however many datagrams the flood sends.
    EXPECT_LT(r.out.toUtf8().size(), 2000) << r.out.toStdString();
    EXPECT_LT(r.err.toUtf8().size(), 1000) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(" с других адресов\n"))) << r.out.toStdString();

    r = run(QStringList{"--json"} + args);
    peer.stopFlood();
    EXPECT_EQ(r.status, cli::kExitNoNetwork);
    EXPECT_LT(r.out.toUtf8().size(), 3000) << r.out.toStdString();
    const std::vector<QJsonObject> rows = Events(r.out, "row");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2]["cause"].toString(), "other-address");
    EXPECT_EQ(rows[2]["otherDevices"].toArray().size(), kOtherDevicesShown);
    EXPECT_GT(rows[2]["otherAnswersNotShown"].toInt(), 0);
    // Five of the eight senders are named, so only three are counted. Each sends at most 10000 / 8
    // = 1250 I-Ams, which bounds the count at 3750.
    EXPECT_LE(rows[2]["otherAnswersNotShown"].toInt(), 3 * 10000 / 8);
    const std::vector<QJsonObject> summary = Events(r.out, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["failed"].toInt(), 1);
    EXPECT_EQ(summary[0]["exitStatus"].toInt(), 8);
}

TEST_F(NetcheckCli, ChainedAfterRestoreLikeAnyStep) {
    auto side = StartEmulator(ModuleAddress(58));
    moduleAt(*side);
    // The backup writes m.cfg first so the restore has a file to read.
    ASSERT_EQ(run({"backup", file("m.cfg")}).status, 0);
    CliRun r = run({"--json", "restore", file("m.cfg"), "then", "netcheck", "--modbus-port", port(side->modbusPort())});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    std::vector<QJsonObject> results = Events(r.out, "result");
    ASSERT_EQ(results.size(), 1u);
    // The single result lists one entry per chained command, in order.
    const QJsonArray steps = results[0]["steps"].toArray();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].toObject()["command"].toString(), "restore");
    EXPECT_EQ(steps[1].toObject()["command"].toString(), "netcheck");
    EXPECT_EQ(steps[1].toObject()["exitStatus"].toInt(), 0);
    // A step that fails before it ends the chain: no check, no rows.
    r = run({"--json", "restore", file("none.cfg"), "then", "netcheck"});
    EXPECT_EQ(r.status, cli::kExitBadFile);
    EXPECT_TRUE(Events(r.out, "row").empty());
}

TEST_F(NetcheckCli, WithDhcpTheAddressInUseIsChecked) {
    auto side = StartEmulator(ModuleAddress(59));
    ModuleEmulator& m = moduleAt(*side);
    {
        // The record keeps an address it does not use; the status shows the
        // one DHCP gave it.
        auto lock = m.lock();
        // This loopback address is not the emulator's. A check that used the record's address
        // would miss the module.
        const uint8_t stale[4] = {127, 0, 0, 99};
        const Ipv4Address inUse = ParseIpv4(side->settings().address).value();
        const uint8_t used[4] = {uint8_t(inUse >> 24), uint8_t(inUse >> 16), uint8_t(inUse >> 8), uint8_t(inUse)};
        const uint8_t mask[4] = {255, 0, 0, 0};
        std::memcpy(m.records().ethernet.ip, stale, 4);
        m.records().ethernet.dhcp = 1;
        // The status record carries the address and mask in use, which the check must prefer while
        // DHCP is on.
        std::memcpy(m.records().status.ip, used, 4);
        std::memcpy(m.records().status.mask, mask, 4);
    }
    const CliRun r = run({"netcheck", "--modbus-port", port(side->modbusPort())});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    // The Modbus line names the emulator's address, not the stale one.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Modbus TCP %1:").arg(side->settings().address))) << r.out.toStdString();
}

TEST_F(NetcheckCli, BadCommandLinesAreStatusTwo) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"netcheck", "--ip", "1.2.3"}, "Некорректный адрес IPv4: 1.2.3 (нужно A.B.C.D или A.B.C.D/NN)."},
        {{"netcheck", "--ip", "300.1.1.1"}, "Некорректный адрес IPv4: 300.1.1.1"},
        {{"netcheck", "--ip", "::1"}, "Некорректный адрес IPv4: ::1"},
        {{"netcheck", "--ip", "1.2.3.4/33"}, "Некорректный адрес IPv4: 1.2.3.4/33"},
        {{"netcheck", "--ip", "1.2.3.4/0"}, "Некорректный адрес IPv4: 1.2.3.4/0"},
        {{"netcheck", "--ip", "1.2.3.4/24/8"}, "Некорректный адрес IPv4"},
        {{"netcheck", "--ip", "модуль"}, "Некорректный адрес IPv4: модуль"},
        // Broadcast addresses: never a target.
        {{"netcheck", "--ip", "127.0.0.255"},
         "Адрес 127.0.0.255 не может быть адресом модуля: в подсети /24 и шире это широковещательный адрес."},
        {{"netcheck", "--ip", "127.0.1.255/23"},
         "Адрес 127.0.1.255 не может быть адресом модуля в подсети 127.0.0.0/23."},
        {{"netcheck", "--ip", "255.255.255.255"}, "Адрес 255.255.255.255 не может быть адресом модуля."},
        {{"netcheck", "--ip", "0.0.0.0"}, "Адрес 0.0.0.0 не может быть адресом модуля."},
        {{"netcheck", "--ip"}, "Опции --ip нужно значение."},
        {{"netcheck", "--modbus-port", "0"}, "Некорректный порт: 0 (нужно целое число от 1 до 65535)."},
        {{"netcheck", "--modbus-port", "65536"}, "Некорректный порт: 65536"},
        {{"netcheck", "--bacnet-port", "47 808"}, "Некорректный порт: 47 808"},
        {{"netcheck", "--bacnet-port", "4,7"}, "Некорректный порт: 4,7"},
        {{"status", "--ip", "1.2.3.4"}, "Опции --ip, --modbus-port и --bacnet-port относятся только к команде netcheck."},
        {{"--simulate", "netcheck"}, "У имитации модуля нет сетевой стороны"},
        {{"--all", "netcheck", "--ip", "127.0.0.1"}, "Опцию --ip нельзя сочетать с --all"},
    };
    // Each message is matched as a substring, so some cases give only the prefix that stays the
    // same.
    InEachLocale([&] {
        for (const auto& c : cases) {
            const CliRun r = run(c.args);
            // Every bad command line exits with the usage status and prints nothing on standard
            // output.
            EXPECT_EQ(r.status, cli::kExitUsage) << c.args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
    });
}

// The identification a peer sends carries terminal controls: the text
// output shows them as escapes, and the lines after it stay readable.
TEST_F(NetcheckCli, TheIdentificationReachesTheTerminalWithItsControlsVisible) {
    NetworkSideSettings settings;
    settings.vendor = QStringLiteral("VELTRO\x1b[8m");
    settings.product = QStringLiteral("V208\r\b\b");
    // The literal is split after \x07 because a hex escape takes every hex digit that follows.
    // Without the split, "\x073" would be read as a single escape.
    settings.revision = QStringLiteral("\x1b]0;owned\x07" "3.0");
    auto side = StartEmulator(ModuleAddress(81), NetworkFault::None, 2500, settings);
    const CliRun r = run({"netcheck", "--ip", side->settings().address + QStringLiteral("/8"), "--modbus-port",
                          port(side->modbusPort()), "--bacnet-port", port(side->bacnetPort())});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Only the newline may appear as a control character in either stream. Anything else would
    // reach the terminal raw.
    for (const QString& stream : {r.out, r.err})
        for (const QChar c : stream)
            EXPECT_FALSE(c.category() == QChar::Other_Control && c != QLatin1Char('\n'))
                << "U+" << std::hex << unsigned(c.unicode()) << " in " << stream.toStdString();
    // The raw strings expect the escape sequences spelled out as visible text.
    EXPECT_TRUE(r.out.contains(QStringLiteral(R"(VELTRO\x1b[8m)"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(R"(\x1b]0;owned\x07)"))) << r.out.toStdString();
    // The verdict line still follows intact, so the earlier controls did not garble the lines
    // after them.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\nМодуль отвечает по сети\n"))) << r.out.toStdString();
}

TEST_F(NetcheckCli, HelpTellsTheCommandAndStatusEight) {
    const CliRun r = run({"--help"});
    // The help lists the command's options and exit status 8.
    EXPECT_TRUE(r.out.contains(QStringLiteral("  netcheck [--ip A.B.C.D[/NN]] [--modbus-port N] [--bacnet-port N]")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  8  модуль не отвечает по сети")));
}

// ---- rkv210-cli-emulated under strace: every socket address it uses ------------
// strace watches the Linux system calls of a Linux program; a Windows build
// has neither, so this part is Linux's alone.
#ifndef _WIN32

struct Traced {
    int status = -1;
    QString out, err;
    QStringList addresses;  // every IPv4 address in connect, sendto, sendmsg and bind calls
    // Counts the IPv4 connect calls in the trace, which tells whether the program reached the
    // module over Modbus.
    int connects = 0;
};

// Runs the emulated program under strace, with the given NAME=value pairs added to the
// environment. It collects the exit code, both streams, and the socket addresses and connect calls
// that strace recorded.
Traced RunTraced(const QStringList& args, const QStringList& environment) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_FALSE(strace.isEmpty()) << "strace is missing: run tools/install-deps.sh";
    // The temporary directory, together with the trace file, is removed when the function returns.
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each pair is split at its first '='. The value keeps any further '=' because section runs to
    // the last field.
    for (const QString& pair : environment) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    // LeakSanitizer cannot work under ptrace; the sanitizer build's other
    // runs of the program look for leaks.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Existing sanitizer options are kept, and leak detection is appended or set on its own.
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    // -f follows child processes and threads, -e limits the trace to calls that carry socket
    // addresses, and -o sends the trace to a file instead of stderr.
    p.start(strace, QStringList{"-f", "-qq", "-e", "trace=connect,sendto,sendmsg,sendmmsg,bind", "-o", trace,
                                QStringLiteral(RKV210_CLI_EMULATED)} +
                        args);
    // Waits for up to two minutes. A hang fails the test, and the rest of the function still reads
    // what was written.
    EXPECT_TRUE(p.waitForFinished(120000));
    Traced t;
    t.status = p.exitCode();
    t.out = QString::fromUtf8(p.readAllStandardOutput());
    t.err = QString::fromUtf8(p.readAllStandardError());
    const QString text = QString::fromUtf8(ReadBytes(trace));
    // strace prints an IPv4 address in one of these two forms. Only one group captures per match,
    // so the empty one is skipped.
    const QRegularExpression address(QStringLiteral("inet_addr\\(\"([0-9.]+)\"\\)|inet_pton\\(AF_INET, \"([0-9.]+)\""));
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        t.addresses << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
    // Only connects with an AF_INET address are counted.
    t.connects = static_cast<int>(text.count(QRegularExpression(QStringLiteral("connect\\([0-9]+, \\{sa_family=AF_INET,"))));
    EXPECT_FALSE(text.contains(QStringLiteral("AF_INET6, sin6_port=htons(5")) && text.contains(QStringLiteral("connect(")))
        << "no IPv6 socket is used";
    return t;
}

TEST(EmulatedPrograms, NeverOpenASocketOutsideTheLoopbackNetwork) {
    // NetApplication() is called before ParseIpv4 and the other helpers used below.
    NetApplication();
    const struct {
        QStringList args;
        QStringList environment;
        int status;
        bool reachesTheModule;
    } cases[] = {
        // The module's own address (the emulator's loopback address).
        {{"netcheck"}, {"RKV210_EMULATOR_NET_ADDRESS=127.0.0.61"}, 0, true},
        {{"--json", "netcheck"}, {"RKV210_EMULATOR_NET_ADDRESS=127.0.0.62", "RKV210_EMULATOR_NET_FAULT=reset"}, 8, true},
        // The simulated module's address, typed: refused before any socket.
        {{"netcheck", "--ip", "192.168.1.235"}, {}, 2, false},
        {{"netcheck", "--ip", "8.8.8.8"}, {}, 2, false},
        // A network side asked for outside the loopback network does not
        // start, and the module's record (10.0.0.7) is refused as a target:
        // the module does not answer on the network.
        {{"netcheck"}, {"RKV210_EMULATOR_NET_ADDRESS=10.0.0.5"}, 8, false},
        // Two modules, each on its own loopback address.
        {{"--all", "netcheck"}, {"RKV210_EMULATED_MODULES=2", "RKV210_EMULATOR_NET_ADDRESS=127.0.0.63"}, 0, true},
    };
    // Each case is checked for its exit status, for every traced address, and for whether a
    // connection was made.
    for (const auto& c : cases) {
        const Traced t = RunTraced(c.args, c.environment);
        const std::string what = (c.args + c.environment).join(' ').toStdString();
        EXPECT_EQ(t.status, c.status) << what << "\n" << t.out.toStdString() << t.err.toStdString();
        for (const QString& a : t.addresses) {
            // Every address the regex captured must parse. Otherwise the trace format was misread
            // and the loopback check below would mean nothing.
            const std::optional<Ipv4Address> ip = ParseIpv4(a);
            ASSERT_TRUE(ip) << a.toStdString();
            EXPECT_TRUE(IsLoopback(*ip) || *ip == 0) << what << ": socket address " << a.toStdString();
        }
        // Cases refused before any socket, or whose target is refused, must show no connect at
        // all.
        if (c.reachesTheModule)
            EXPECT_GE(t.connects, 1) << what << ": the trace sees the Modbus connection";
        else
            EXPECT_EQ(t.connects, 0) << what;
    }
}

#endif  // !_WIN32

}  // namespace
}  // namespace rkv::test
