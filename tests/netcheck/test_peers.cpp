// Both directions against implementations nobody here wrote, on loopback:
// Debian's pymodbus as a Modbus TCP server our check must recognise and as
// a client that reads our emulator; the npm package @bacnet-js/client as a
// BACnet/IP device our Who-Is must find and as a client whose Who-Is our
// emulator must answer. The peers are started and ended by the tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "tests/netcheck/net_fixture.h"

namespace rkv::test {
namespace {

// Folder holding the peer scripts and their node_modules, taken from the RKV_PEERS_DIR macro given
// at build time.
const QString kPeers = QStringLiteral(RKV_PEERS_DIR);
// The system interpreter by full path, because the pymodbus checked in SetUp is the one under
// Debian's dist-packages.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kNode = QStringLiteral("node");

class Peers : public ::testing::Test {
protected:
    void SetUp() override {
        NetApplication();
        // An ASSERT here fails the test and keeps its body from running, so a missing peer shows
        // as a failure rather than a skip.
        ASSERT_TRUE(QFileInfo::exists(kPeers + QStringLiteral("/node_modules/@bacnet-js/client/package.json")))
            << "the BACnet peer is not installed: run tools/install-deps.sh (npm ci in tools/peers)";
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/pymodbus/__init__.py")))
            << "Debian's python3-pymodbus is not installed: run tools/install-deps.sh";
    }
    // Joins a script name onto the peers folder, e.g. "modbus_server.py" gives kPeers +
    // "/modbus_server.py".
    static QString script(const char* name) { return kPeers + QLatin1Char('/') + QString::fromUtf8(name); }
};

TEST_F(Peers, OurCheckRecognisesThePymodbusServer) {
    Peer server(kPython, {script("modbus_server.py"), QStringLiteral("127.0.0.31")});
    QString why;
    // A port of 0 means the peer never became ready; the reason is then left in why.
    const uint16_t port = server.waitReady(why);
    ASSERT_NE(port, 0) << why.toStdString();
    // The check probes both protocols: here the BACnet side is pointed at the closed port in
    // .second, while the BACnet test below uses .first for its Modbus side.
    const auto closed = ClosedPorts(QStringLiteral("127.0.0.31"));
    const FakeInterfaces pc = LoopbackPc();
    const NetCheckResult r = Check(TargetOf(QStringLiteral("127.0.0.31"), port, closed.second), pc);
    // Step 1 is the Modbus step and step 2 the BACnet step; at() throws if the result has fewer
    // steps.
    const NetStep& m = r.steps.at(1);
    EXPECT_EQ(m.outcome, NetOutcome::Ok) << m.text.toStdString();
    ASSERT_TRUE(m.identification);
    EXPECT_EQ(m.identification->vendor, QStringLiteral("pymodbus peer"));
    EXPECT_EQ(m.identification->product, QStringLiteral("PEER-1"));
    EXPECT_EQ(m.identification->revision, QStringLiteral("9.8"));
    // With identification answered, no register read is expected.
    EXPECT_FALSE(m.registersRead);
}

TEST_F(Peers, OurCheckFallsBackToARegisterOfThePymodbusServer) {
    // With --no-identification the server does not identify itself, so the check must fall back to
    // reading a register.
    Peer server(kPython, {script("modbus_server.py"), QStringLiteral("127.0.0.32"), QStringLiteral("--no-identification")});
    QString why;
    const uint16_t port = server.waitReady(why);
    ASSERT_NE(port, 0) << why.toStdString();
    const auto closed = ClosedPorts(QStringLiteral("127.0.0.32"));
    const FakeInterfaces pc = LoopbackPc();
    const NetCheckResult r = Check(TargetOf(QStringLiteral("127.0.0.32"), port, closed.second), pc);
    const NetStep& m = r.steps.at(1);
    EXPECT_EQ(m.outcome, NetOutcome::Ok) << m.text.toStdString();
    // 0x1234 is 4660 in decimal, the number the step's text must end with.
    EXPECT_TRUE(m.registersRead);
    EXPECT_FALSE(m.identification);
    // Register 0 of the peer holds 0x1234.
    EXPECT_TRUE(m.text.endsWith(QStringLiteral("регистр 0 = 4660"))) << m.text.toStdString();
}

TEST_F(Peers, PymodbusClientReadsOurEmulator) {
    auto e = StartEmulator(QStringLiteral("127.0.0.33"));
    // Starts at -1 so that a peer which never reported an exit code cannot pass as 0.
    int exitCode = -1;
    const QByteArray out = RunPeer(kPython, {script("modbus_client.py"), QStringLiteral("127.0.0.33"),
                                             QString::number(e->modbusPort())},
                                   &exitCode);
    EXPECT_EQ(exitCode, 0);
    // The client prints one line per step; the emulator must refuse the client's single write
    // attempt.
    EXPECT_EQ(out, QByteArray("identification VELTRO|VELTRO-208|3.0\nregisters 0 0 0\nwrite-refused 1\n"));
    // The emulator's own count must match the refusal the client saw.
    EXPECT_EQ(e->writesRefused(), 1);
}

TEST_F(Peers, OurWhoIsFindsTheBacnetJsDevice) {
    // Device instance 4194 and vendor 260 are passed in and must come back in the I-Am checked
    // below.
    Peer device(kNode, {script("bacnet_device.js"), QStringLiteral("127.0.0.34"), QStringLiteral("4194"),
                        QStringLiteral("260")});
    QString why;
    const uint16_t port = device.waitReady(why);
    ASSERT_NE(port, 0) << why.toStdString();
    const auto closed = ClosedPorts(QStringLiteral("127.0.0.34"));
    const FakeInterfaces pc = LoopbackPc();
    const NetCheckResult r = Check(TargetOf(QStringLiteral("127.0.0.34"), closed.first, port), pc);
    const NetStep& b = r.steps.at(2);
    EXPECT_EQ(b.outcome, NetOutcome::Ok) << b.text.toStdString();
    ASSERT_TRUE(b.iAm);
    EXPECT_EQ(b.iAm->deviceInstance, 4194u);
    EXPECT_EQ(b.iAm->vendorId, 260u);
    EXPECT_EQ(b.iAm->maxApdu, 1482u);  // the package's own
    EXPECT_EQ(b.iAm->segmentation, 3u);
}

// A null low means a Who-Is with no range at all; high is used only when low is set.
struct RangeCase {
    const char* low;
    const char* high;
    bool answered;
};

TEST_F(Peers, BacnetJsWhoIsIsAnsweredByOurEmulatorByRange) {
    auto e = StartEmulator(QStringLiteral("127.0.0.35"));
    const QString port = QString::number(e->bacnetPort());
    // The one I-Am line the script prints when the emulator, as instance 208001, answers.
    const QByteArray iAm = QStringLiteral("iam 127.0.0.35:%1 208001 480 3 65535\n").arg(port).toUtf8();
    // An answer is expected only when low ≤ 208001 ≤ high: 208000..208010 includes it, while
    // 208002..4194303 and 0..208000 each miss it by one.
    const RangeCase cases[] = {{nullptr, nullptr, true},      {"208001", "208001", true}, {"0", "4194303", true},
                               {"208000", "208010", true},     {"1", "100", false},        {"208002", "4194303", false},
                               {"0", "208000", false}};
    for (const RangeCase& c : cases) {
        QStringList args = {script("bacnet_whois.js"), QStringLiteral("127.0.0.35"), port};
        if (c.low) args << QString::fromUtf8(c.low) << QString::fromUtf8(c.high);
        const QByteArray out = RunPeer(kNode, args);
        // Every run ends with "done\n", answered or not.
        EXPECT_EQ(out, c.answered ? iAm + "done\n" : QByteArray("done\n")) << (c.low ? c.low : "no range");
    }
    // Seven cases, and every Who-Is reaches the emulator, including those it must not answer.
    EXPECT_EQ(e->whoIsReceived(), 7);
}

}  // namespace
}  // namespace rkv::test
