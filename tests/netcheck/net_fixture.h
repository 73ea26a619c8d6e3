// Shared pieces of the network check's tests: an application object for the
// sockets' event loops, a PC interface list a test writes itself, the check
// run to its end, free loopback ports, and the independent peers started as
// child processes. Everything binds and talks to 127.0.0.x only.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "operations/network_check.h"
#include "operations/network_target.h"
#include "tests/support/under_wine.h"
#include "tools/emulator/network_emulator.h"

namespace rkv::test {

inline QCoreApplication& NetApplication() {
    static int argc = 1;
    static char name[] = "netcheck_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return *app;
}

class FakeInterfaces final : public PcInterfaces {
public:
    explicit FakeInterfaces(std::vector<PcAddress> list = {}) : list_(std::move(list)) {}
    std::vector<PcAddress> addresses() const override { return list_; }

private:
    std::vector<PcAddress> list_;
};

// Why a module that resets each Modbus connection at once is not tried
// under Wine: when the reset comes while Qt has the socket's notices
// switched off (it does so while it handles one), Wine 8 never posts the
// connect, write or close notice once they are switched on again, as
// Windows does for a condition that still holds. The check then waits and
// reports "no answer" instead of the reset. Windows and Linux tell the reset.
inline const char* kResetUnderWine =
    "Wine 8 drops the socket notices of a connection reset while Qt has them switched off";

// Whether a UDP socket bound to a loopback address other than 127.0.0.1
// sends from that address, so that an emulated module on 127.0.0.n answers
// from 127.0.0.n. Linux and Windows do. Wine 8 does not: it binds a UDP
// socket whose address no interface holds to every address instead, so the
// answer leaves from 127.0.0.1 and the check rightly takes it for another
// device's. Asked once, of the system itself: a datagram from 127.0.0.250.
inline bool LoopbackAliasesHold() {
#ifndef _WIN32
    return true;
#else
    static const bool hold = [] {
        NetApplication();
        const QHostAddress alias(QStringLiteral("127.0.0.250"));
        QUdpSocket asker;
        QUdpSocket module;
        bool ok = asker.bind(QHostAddress(QHostAddress::LocalHost), 0) && module.bind(alias, 0) &&
                  module.writeDatagram("?", 1, QHostAddress(QHostAddress::LocalHost), asker.localPort()) == 1 &&
                  asker.waitForReadyRead(10000) && asker.receiveDatagram().senderAddress() == alias;
        if (!ok)
            std::fprintf(stderr, "note: a UDP socket on 127.0.0.250 does not send from it here (as under Wine 8): the "
                                 "emulated modules sit on 127.0.0.1 and differ by their ports only\n");
        return ok;
    }();
    return hold;
#endif
}

// The loopback address of a test's module (or second device) number `n`:
// 127.0.0.n, or 127.0.0.1 where other loopback addresses do not hold.
inline QString ModuleAddress(int n) {
    return LoopbackAliasesHold() ? QStringLiteral("127.0.0.%1").arg(n) : QStringLiteral("127.0.0.1");
}

// The fake PC's own loopback address: 127.0.0.1, or 127.0.0.254 where the
// modules themselves sit on 127.0.0.1 (the PC does not hold its module's address).
inline Ipv4Address PcLoopbackAddress() { return LoopbackAliasesHold() ? 0x7F000001u : 0x7F0000FEu; }

// The PC of a test: the loopback interface, whose /8 holds every 127.0.0.x.
inline FakeInterfaces LoopbackPc() { return FakeInterfaces({{QStringLiteral("lo"), PcLoopbackAddress(), 0xFF000000u}}); }

// Short waits, so that the tests of a silent peer end soon; the check's
// logic is the same with its real 2 s and 3 s.
inline NetCheckTimeouts ShortTimeouts() { return {800, 800, 1000}; }

inline NetCheckTarget TargetOf(const QString& address, uint16_t modbusPort, uint16_t bacnetPort) {
    NetCheckTarget t;
    t.address = ParseIpv4(address).value();
    t.mask = 0xFF000000u;
    t.modbusPort = modbusPort;
    t.bacnetPort = bacnetPort;
    return t;
}

inline NetCheckResult Check(const NetCheckTarget& target, const PcInterfaces& pc,
                            NetCheckTimeouts timeouts = ShortTimeouts()) {
    NetApplication();
    QString error;
    NetCheckResult r = RunNetworkCheck(target, pc, timeouts, nullptr, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return r;
}

inline NetCheckResult Check(const NetworkEmulator& e, NetCheckTimeouts timeouts = ShortTimeouts()) {
    const FakeInterfaces pc = LoopbackPc();
    return Check(TargetOf(e.settings().address, e.modbusPort(), e.bacnetPort()), pc, timeouts);
}

// A TCP and a UDP port that were free on `address` a moment ago and are
// closed now: nothing listens there.
inline std::pair<uint16_t, uint16_t> ClosedPorts(const QString& address) {
    QTcpServer tcp;
    EXPECT_TRUE(tcp.listen(QHostAddress(address), 0));
    QUdpSocket udp;
    EXPECT_TRUE(udp.bind(QHostAddress(address), 0));
    return {tcp.serverPort(), udp.localPort()};
}

inline std::unique_ptr<NetworkEmulator> StartEmulator(const QString& address, NetworkFault fault = NetworkFault::None,
                                                      int slowMs = 2500, NetworkSideSettings settings = {}) {
    NetApplication();
    settings.address = address;
    auto e = std::make_unique<NetworkEmulator>(settings, fault, slowMs);
    QString error;
    EXPECT_TRUE(e->start(error)) << error.toStdString();
    return e;
}

// A peer program started by a test and ended with it: it prints
// "ready PORT" once it listens, and ends when its standard input closes.
class Peer {
public:
    Peer(const QString& program, const QStringList& arguments) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    ~Peer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The port it printed, or 0 when it did not start (its error output in `why`).
    uint16_t waitReady(QString& why) {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            if (process_.state() == QProcess::NotRunning) break;
            process_.waitForReadyRead(200);
            out += process_.readAllStandardOutput();
            const qsizetype at = out.indexOf("ready ");
            if (at >= 0 && out.indexOf('\n', at) > at) {
                const QByteArray line = out.mid(at + 6, out.indexOf('\n', at) - at - 6).trimmed();
                return static_cast<uint16_t>(line.toUInt());
            }
        }
        why = QString::fromUtf8(out + process_.readAllStandardError());
        return 0;
    }

private:
    QProcess process_;
};

// A program of a peer run to its end: its standard output.
inline QByteArray RunPeer(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, arguments);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) p.kill();
    const QByteArray err = p.readAllStandardError();
    if (!err.isEmpty()) ADD_FAILURE() << program.toStdString() << ": " << err.toStdString();
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

}  // namespace rkv::test
