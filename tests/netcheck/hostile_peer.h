// A module whose network side misbehaves as a test scripts it, on a thread
// of its own and on loopback only: a Modbus TCP server that answers each
// request with the next scripted PDU (under the request's transaction id,
// with the unit id given or the request's), and a BACnet/IP port that
// answers a Who-Is with scripted datagrams after a delay. The same Who-Is
// can start a flood of I-Ams from other ports of another loopback address
// at the asker; the flood is bounded in count and time and stops by itself,
// and the module's own datagrams then come after it (a datagram that finds
// the asker's buffer full is dropped on the way, by loopback as by a real
// network).
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/netcheck/net_fixture.h"

namespace rkv::test {

inline QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// An I-Am of device `instance` (APDU 480, no segmentation, vendor 65535).
inline QByteArray IAmDatagram(uint32_t instance) {
    QByteArray d = Hex("81 0A 0015 01 00 10 00 C4");
    const uint32_t object = (8u << 22) | (instance & 0x3FFFFF);
    for (int shift = 24; shift >= 0; shift -= 8) d.append(static_cast<char>((object >> shift) & 0xFF));
    return d + Hex("22 01E0 91 03 22 FFFF");
}

struct ModbusReply {
    QByteArray pdu;
    int unit = -1;  // -1: the request's unit id
};

struct FloodPlan {
    QString address;  // the senders' loopback address
    int senders = 0;  // sockets, each on its own port; 0: no flood
    int count = 0;    // I-Ams in all, the senders taking turns
    int maxMs = 0;    // it ends after this long, sent or not
};

struct HostileScript {
    QString address;
    std::vector<ModbusReply> modbus;   // one per request; requests beyond get no answer
    std::vector<QByteArray> bacnet;    // sent back for each Who-Is
    int bacnetDelayMs = 0;             // after the Who-Is, or after the flood when there is one
    FloodPlan flood;
};

class HostilePeer {
public:
    explicit HostilePeer(HostileScript script) : script_(std::move(script)) {
        NetApplication();
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        QMetaObject::invokeMethod(context_, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~HostilePeer() {
        stopFlood();
        QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    uint16_t modbusPort() const { return modbusPort_; }
    uint16_t bacnetPort() const { return bacnetPort_; }
    const QString& address() const { return script_.address; }
    NetCheckTarget target() const { return TargetOf(script_.address, modbusPort_, bacnetPort_); }

    int whoIsReceived() const { return whoIs_.load(); }
    int floodSent() const { return floodSent_.load(); }
    bool flooding() const { return flooding_.load(); }
    // Ends the flood and waits for its thread.
    void stopFlood() {
        stop_.store(true);
        if (flood_.joinable()) flood_.join();
    }

private:
    void listen() {
        auto* server = new QTcpServer(context_);
        EXPECT_TRUE(server->listen(QHostAddress(script_.address), 0));
        modbusPort_ = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, context_, [this, server] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] { answer(*s, *buffer); });
            }
        });
        auto* udp = new QUdpSocket(context_);
        EXPECT_TRUE(udp->bind(QHostAddress(script_.address), 0));
        bacnetPort_ = udp->localPort();
        QObject::connect(udp, &QUdpSocket::readyRead, context_, [this, udp] {
            while (udp->hasPendingDatagrams()) {
                const QNetworkDatagram d = udp->receiveDatagram();
                if (d.data() != Hex("81 0A 0008 01 00 10 08")) continue;
                ++whoIs_;
                const QHostAddress to = d.senderAddress();
                const auto port = static_cast<quint16>(d.senderPort());
                const auto reply = [this, udp, to, port] {
                    QTimer::singleShot(script_.bacnetDelayMs, udp, [this, udp, to, port] {
                        for (const QByteArray& datagram : script_.bacnet) udp->writeDatagram(datagram, to, port);
                    });
                };
                if (!startFlood(to, port, [this, reply] { QMetaObject::invokeMethod(context_, reply); })) reply();
            }
        });
    }

    void answer(QTcpSocket& s, QByteArray& buffer) {
        buffer += s.readAll();
        while (buffer.size() >= 7) {
            const int length = (static_cast<uint8_t>(buffer[4]) << 8) | static_cast<uint8_t>(buffer[5]);
            if (buffer.size() < 6 + length) return;
            const QByteArray request = buffer.left(6 + length);
            buffer.remove(0, 6 + length);
            const size_t index = static_cast<size_t>(requests_++);
            if (index >= script_.modbus.size()) continue;
            const ModbusReply& reply = script_.modbus[index];
            QByteArray adu = request.left(4);  // the transaction id, protocol 0
            const auto size = static_cast<int>(reply.pdu.size() + 1);
            adu.append(static_cast<char>(size >> 8));
            adu.append(static_cast<char>(size & 0xFF));
            adu.append(reply.unit < 0 ? request[6] : static_cast<char>(reply.unit));
            s.write(adu + reply.pdu);
        }
    }

    // Starts the flood, if one is planned; `ended` is called on its thread when it ends.
    bool startFlood(const QHostAddress& to, quint16 port, std::function<void()> ended) {
        const FloodPlan plan = script_.flood;
        if (plan.senders <= 0 || flood_.joinable()) return false;
        stop_.store(false);
        flooding_.store(true);
        flood_ = std::thread([this, plan, to, port, ended] {
            std::vector<std::unique_ptr<QUdpSocket>> senders;
            for (int i = 0; i < plan.senders; ++i) {
                senders.push_back(std::make_unique<QUdpSocket>());
                senders.back()->bind(QHostAddress(plan.address), 0);
            }
            // Each sender is a device of its own.
            std::vector<QByteArray> iAms;
            for (int i = 0; i < plan.senders; ++i) iAms.push_back(IAmDatagram(static_cast<uint32_t>(300000 + i)));
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(plan.maxMs);
            for (int n = 0; n < plan.count && !stop_.load(); ++n) {
                const size_t i = static_cast<size_t>(n % plan.senders);
                senders[i]->writeDatagram(iAms[i], to, port);
                floodSent_.fetch_add(1);
                if (n % 256 == 0 && std::chrono::steady_clock::now() >= end) break;
            }
            flooding_.store(false);
            ended();
        });
        return true;
    }

    HostileScript script_;
    QThread thread_;
    QObject* context_ = nullptr;
    uint16_t modbusPort_ = 0;
    uint16_t bacnetPort_ = 0;
    int requests_ = 0;
    std::atomic<int> whoIs_{0};
    std::atomic<int> floodSent_{0};
    std::atomic<bool> flooding_{false};
    std::atomic<bool> stop_{false};
    std::thread flood_;
};

}  // namespace rkv::test
