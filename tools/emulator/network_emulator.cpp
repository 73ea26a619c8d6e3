/*
 * Runs a loopback-only Modbus TCP server and BACnet/IP responder on a worker thread for an
 * emulated module. NetworkEmulator::start creates the thread, moves a NetworkSideServer onto it
 * and blocks until listen has bound the UDP socket, the optional second-device socket and the TCP
 * server, writing the real ports back into the owner. TCP bytes collect in a per-connection buffer
 * that serveModbus cuts into whole frames, while datagrams go through whoIs and iAm. Each reply
 * goes through later, which delays it when the fault is Slow. The fault is read on every request,
 * and the request counters are atomics that the caller's thread reads.
 */
#include "tools/emulator/network_emulator.h"

#include <QHostAddress>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace rkv {

// Searches the table for an exact, case-sensitive match. An unknown name gives None and sets
// *known to false, so a caller can tell "none" apart from a misspelt name.
NetworkFault NetworkFaultNamed(const QString& name, bool* known) {
    static const struct {
        const char* name;
        NetworkFault fault;
    } kNames[] = {{"silent", NetworkFault::Silent},       {"refuse", NetworkFault::Refuse},
                  {"reset", NetworkFault::Reset},         {"malformed", NetworkFault::Malformed},
                  {"slow", NetworkFault::Slow},           {"none", NetworkFault::None}};
    for (const auto& n : kNames)
        if (name == QLatin1String(n.name)) {
            if (known) *known = true;
            return n.fault;
        }
    if (known) *known = false;
    return NetworkFault::None;
}

namespace {

// Reads a big-endian 16-bit word at `at`, so the caller must make sure at + 1 is inside `b`; bytes
// 0x01 0xE0 give 480.
uint16_t Word(const QByteArray& b, qsizetype at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}

// Appends big-endian, high byte first; 480 becomes 0x01 0xE0.
void AppendWord(QByteArray& b, uint16_t v) {
    b.append(static_cast<char>(v >> 8));
    b.append(static_cast<char>(v & 0xFF));
}

// Closes a connection with a reset (RST) instead of an orderly close.
void ResetConnection(QTcpSocket* socket) {
    // A zero linger timeout makes closing the descriptor send RST instead of FIN, so the client
    // sees a reset rather than an end of stream.
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        struct linger l;
        l.l_onoff = 1;
        l.l_linger = 0;
#ifdef _WIN32
        ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
#else
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
#endif
    }
    socket->abort();
    socket->deleteLater();
}

}  // namespace

// The sockets, on the emulator's own thread.
class NetworkSideServer final : public QObject {
public:
    // Keeps a reference to the owner: it reads settings_ and fault_ and writes the ports and
    // counters.
    explicit NetworkSideServer(NetworkEmulator& owner) : owner_(owner) {}

    // Checks the address, then binds BACnet, the second device and Modbus in that order, stopping
    // at the first failure. Sockets already created are children of this object, so they are
    // destroyed with it.
    bool listen(QString& error) {
        const QHostAddress address(owner_.settings_.address);
        if (address.protocol() != QAbstractSocket::IPv4Protocol || (address.toIPv4Address() >> 24) != 127) {
            error = QStringLiteral("Сетевая сторона эмулятора работает только на адресах 127.0.0.0/8, не на «%1».")
                        .arg(owner_.settings_.address);
            return false;
        }
        udp_ = new QUdpSocket(this);
        if (!udp_->bind(address, owner_.settings_.bacnetPort)) {
            error = QStringLiteral("Порт BACnet/IP %1:%2 занят.").arg(owner_.settings_.address).arg(owner_.settings_.bacnetPort);
            return false;
        }
        // localPort gives the port actually bound, which matters when the setting is 0 and the
        // system picks one.
        owner_.bacnetPort_ = udp_->localPort();
        if (!owner_.settings_.secondDeviceAddress.isEmpty()) {
            const QHostAddress second(owner_.settings_.secondDeviceAddress);
            second_ = new QUdpSocket(this);
            // The second device binds port 0, so it gets any free port, reported by
            // secondDevicePort().
            if (second.protocol() != QAbstractSocket::IPv4Protocol || (second.toIPv4Address() >> 24) != 127 ||
                !second_->bind(second, 0)) {
                error = QStringLiteral("Второе устройство BACnet на «%1» не запущено.")
                            .arg(owner_.settings_.secondDeviceAddress);
                return false;
            }
            owner_.secondPort_ = second_->localPort();
        }
        QObject::connect(udp_, &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
        tcp_ = new QTcpServer(this);
        if (!tcp_->listen(address, owner_.settings_.modbusPort)) {
            error = QStringLiteral("Порт Modbus TCP %1:%2 занят.").arg(owner_.settings_.address).arg(owner_.settings_.modbusPort);
            return false;
        }
        owner_.modbusPort_ = tcp_->serverPort();
        // The port number is read before closing, so modbusPort() still reports it although
        // nothing accepts on it.
        if (owner_.fault_ == NetworkFault::Refuse) {
            // The port stays reserved for this emulator, but nobody listens:
            // connections are refused.
            tcp_->close();
            return true;
        }
        QObject::connect(tcp_, &QTcpServer::newConnection, this, [this] { accept(); });
        return true;
    }

private:
    // Under Slow the send runs slowMs_ later on this thread. The timer uses this object as its
    // context, so a pending send is dropped if the server is deleted first.
    void later(const std::function<void()>& send) {
        if (owner_.fault_ == NetworkFault::Slow)
            QTimer::singleShot(owner_.slowMs_, this, send);
        else
            send();
    }

    void accept() {
        // Drains every pending connection, because one newConnection signal can stand for several.
        while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
            if (owner_.fault_ == NetworkFault::Reset) {
                ResetConnection(socket);
                continue;
            }
            // The buffer is shared with the lambda so it lives as long as the connection and keeps
            // a partial frame until more bytes arrive.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                serveModbus(socket, *buffer);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Answers every whole request at the front of `buffer`.
    void serveModbus(QTcpSocket* socket, QByteArray& buffer) {
        // The 7-byte MBAP header holds the transaction id (0-1), protocol id (2-3), length (4-5)
        // and unit id (6). The length counts the unit id plus the PDU, so a whole frame is 6 +
        // length bytes; a read request with length 6 is 12 bytes, with a 5-byte PDU.
        while (buffer.size() >= 7) {
            const uint16_t length = Word(buffer, 4);
            // The protocol id must be 0, and a length of 2..254 covers the unit id, at least a
            // function byte and Modbus's PDU limit.
            if (Word(buffer, 2) != 0 || length < 2 || length > 254) {
                socket->abort();  // not Modbus: drop the connection
                return;
            }
            if (buffer.size() < 6 + length) return;
            const QByteArray header = buffer.left(7);
            const QByteArray pdu = buffer.mid(7, length - 1);
            // The frame is removed before answering, so the next pass of the loop starts at the
            // following request.
            buffer.remove(0, 6 + length);
            ++owner_.modbusRequests_;
            // Silent still counts the request but never answers it.
            if (owner_.fault_ == NetworkFault::Silent) continue;
            const QByteArray answer = modbusAnswer(pdu);
            // The reply keeps the transaction and protocol ids, puts in its own length (answer
            // plus unit id) and echoes the unit id.
            QByteArray adu = header.left(4);
            AppendWord(adu, static_cast<uint16_t>(answer.size() + 1));
            adu.append(header[6]);
            adu.append(answer);
            // The socket may be deleted after a disconnect before a Slow send fires; the QPointer
            // then turns the write into nothing.
            QPointer<QTcpSocket> guard(socket);
            later([guard, adu] {
                if (guard) guard->write(adu);
            });
        }
    }

    static QByteArray exception(uint8_t function, uint8_t code) {
        QByteArray b;
        b.append(static_cast<char>(function | 0x80));
        b.append(static_cast<char>(code));
        return b;
    }

    // Requests of any other size or function fall through to exception 01.
    QByteArray modbusAnswer(const QByteArray& pdu) {
        const auto function = static_cast<uint8_t>(pdu[0]);
        const NetworkSideSettings& s = owner_.settings_;
        // Read Device Identification (MEI type 0x0E) with a 4-byte PDU: function, MEI type, read
        // code and object id.
        if (function == 0x2B && pdu.size() == 4 && static_cast<uint8_t>(pdu[1]) == 0x0E) {
            if (!s.identification) return exception(function, 0x01);
            const auto readCode = static_cast<uint8_t>(pdu[2]);
            const auto first = static_cast<uint8_t>(pdu[3]);
            const QByteArray values[3] = {s.vendor.toLatin1(), s.product.toLatin1(), s.revision.toLatin1()};
            // Read codes 2 and 3 are answered like 1 from the same three objects.
            if (readCode < 1 || readCode > 4) return exception(function, 0x03);
            if (first > 2) return exception(function, 0x02);
            QByteArray b;
            b.append('\x2B');
            b.append('\x0E');
            b.append(static_cast<char>(readCode));
            b.append('\x01');  // conformity: basic identification, stream access
            b.append('\x00');  // no more follows
            b.append('\x00');  // next object id
            // Read code 4 asks for one object; the others from `first` on.
            const int from = first;
            // Read code 1 from object 0 gives objects 0..2, so count 3; read code 4 for object 1
            // gives only object 1, so count 1.
            const int to = readCode == 4 ? first : 2;
            const int count = to - from + 1;
            // A malformed answer claims one object more than it carries.
            b.append(static_cast<char>(owner_.fault_ == NetworkFault::Malformed ? count + 1 : count));
            for (int id = from; id <= to; ++id) {
                b.append(static_cast<char>(id));
                b.append(static_cast<char>(values[id].size()));
                b.append(values[id]);
            }
            return b;
        }
        if (function == 0x03 && pdu.size() == 5) {
            const uint16_t address = Word(pdu, 1);
            const uint16_t count = Word(pdu, 3);
            // The sum is computed as int, so it cannot wrap: address 0xFFFF with count 2 gives
            // 0x10001, which exceeds 0x10000 and yields exception 02.
            if (count < 1 || count > 125) return exception(function, 0x03);
            if (address + count > 0x10000) return exception(function, 0x02);
            QByteArray b;
            b.append('\x03');
            // A malformed answer's byte count does not match its registers.
            b.append(static_cast<char>(count * 2 + (owner_.fault_ == NetworkFault::Malformed ? 1 : 0)));
            // Every register reads as zero; a count of 10 gives a byte count of 20 (21 when
            // malformed) and 20 zero bytes.
            b.append(QByteArray(count * 2, '\0'));
            return b;
        }
        // Every write (and everything else) is refused: illegal function.
        if (function == 0x05 || function == 0x06 || function == 0x0F || function == 0x10 || function == 0x16 ||
            function == 0x17)
            ++owner_.writes_;
        // Writes are only counted; like any other function they get exception 01.
        return exception(function, 0x01);
    }

    // Datagrams that are not a Who-Is are dropped without being counted.
    void readDatagrams() {
        while (udp_->hasPendingDatagrams()) {
            const QNetworkDatagram d = udp_->receiveDatagram();
            std::optional<std::pair<uint32_t, uint32_t>> range;
            if (!whoIs(d.data(), range)) continue;
            ++owner_.whoIs_;
            const NetworkSideSettings& s = owner_.settings_;
            const QHostAddress to = d.senderAddress();
            const auto port = static_cast<quint16>(d.senderPort());
            // The second device answers first, at once and under any fault, from its own socket,
            // so its I-Am comes from the second address.
            if (second_) {
                const uint32_t instance = s.deviceInstance + 1;
                if (!range || (instance >= range->first && instance <= range->second))
                    second_->writeDatagram(iAm(instance, false), to, port);
            }
            if (owner_.fault_ == NetworkFault::Silent) continue;
            // The range is inclusive; an instance outside it gets no answer.
            if (range && (s.deviceInstance < range->first || s.deviceInstance > range->second)) continue;
            const QByteArray answer = iAm(s.deviceInstance, owner_.fault_ == NetworkFault::Malformed);
            QPointer<QUdpSocket> guard(udp_);
            later([guard, answer, to, port] {
                if (guard) guard->writeDatagram(answer, to, port);
            });
        }
    }

    // An I-Am of device `instance`, sent back to the asker alone.
    QByteArray iAm(uint32_t instance, bool malformed) const {
        const NetworkSideSettings& s = owner_.settings_;
        QByteArray apdu;
        apdu.append('\x10');  // unconfirmed request
        apdu.append('\x00');  // I-Am
        // Object type 8 goes in the top 10 bits and the instance in the low 22 bits, giving
        // 0x02000000 | instance.
        const uint32_t object = (8u << 22) | instance;
        apdu.append('\xC4');  // application tag 12 (object identifier), 4 bytes
        for (int i = 3; i >= 0; --i) apdu.append(static_cast<char>((object >> (8 * i)) & 0xFF));
        apdu.append('\x22');  // unsigned, 2 bytes: max APDU length accepted
        AppendWord(apdu, s.maxApdu);
        apdu.append('\x91');  // enumerated, 1 byte: segmentation
        apdu.append(static_cast<char>(s.segmentation));
        apdu.append('\x22');  // unsigned, 2 bytes: vendor identifier
        AppendWord(apdu, s.vendorId);
        QByteArray answer;
        answer.append('\x81');
        answer.append('\x0A');  // Original-Unicast-NPDU: back to the asker only
        // The APDU built here is always 15 bytes (2 + 5 + 3 + 2 + 3), so the length is 4 + 2 + 15
        // = 21, or 23 when malformed.
        const int length = 4 + 2 + static_cast<int>(apdu.size());
        // A malformed answer's BVLC length is not the datagram's.
        AppendWord(answer, static_cast<uint16_t>(malformed ? length + 2 : length));
        // NPDU version 1 with control 0: no routing fields and no reply expected.
        answer.append('\x01');
        answer.append('\x00');
        answer.append(apdu);
        return answer;
    }

    // Whether `d` is a Who-Is; its range when it carries a whole one.
    static bool whoIs(const QByteArray& d, std::optional<std::pair<uint32_t, uint32_t>>& range) {
        // The BVLC needs type 0x81 and a length field equal to the datagram size; only
        // Original-Unicast (0x0A) and Original-Broadcast (0x0B) are taken.
        if (d.size() < 8 || static_cast<uint8_t>(d[0]) != 0x81 || Word(d, 2) != d.size()) return false;
        const auto function = static_cast<uint8_t>(d[1]);
        if (function != 0x0A && function != 0x0B) return false;
        qsizetype at = 4;
        if (d[at] != '\x01') return false;
        const auto control = static_cast<uint8_t>(d[at + 1]);
        at += 2;
        // Bit 0x80 marks a network-layer message. With 0x20 a destination follows (DNET, DLEN,
        // DADR), and with 0x08 a source (SNET, SLEN, SADR). Each check makes sure the length byte
        // at + 2 can be read.
        if (control & 0x80) return false;
        if (control & 0x20) {
            if (at + 3 > d.size()) return false;
            at += 3 + static_cast<uint8_t>(d[at + 2]);
        }
        if (control & 0x08) {
            if (at + 3 > d.size()) return false;
            at += 3 + static_cast<uint8_t>(d[at + 2]);
        }
        // A destination also brings a hop-count byte after the source.
        if (control & 0x20) at += 1;
        if (at + 2 > d.size() || d[at] != '\x10' || d[at + 1] != '\x08') return false;
        at += 2;
        if (at == d.size()) return true;  // no range: every device answers
        uint32_t limits[2] = {0, 0};
        // Tag 0 is the low limit and tag 1 the high one. The head's high nibble is the tag number,
        // bit 0x08 marks context class, and the low 3 bits are the length, 1..4. For example, 09
        // 05 19 0A gives the range 5..10, while a single limit or trailing bytes are rejected.
        for (int tag = 0; tag < 2; ++tag) {
            if (at >= d.size()) return false;
            const auto head = static_cast<uint8_t>(d[at++]);
            const int length = head & 0x07;
            if ((head >> 4) != tag || !(head & 0x08) || length < 1 || length > 4 || at + length > d.size()) return false;
            for (int i = 0; i < length; ++i) limits[tag] = (limits[tag] << 8) | static_cast<uint8_t>(d[at++]);
        }
        if (at != d.size()) return false;
        // range is set only when parsing succeeds in full; the caller passes a fresh optional for
        // each datagram.
        range = std::make_pair(limits[0], limits[1]);
        return true;
    }

    NetworkEmulator& owner_;
    QTcpServer* tcp_ = nullptr;
    QUdpSocket* udp_ = nullptr;
    QUdpSocket* second_ = nullptr;
};

// Only stores the settings; nothing is bound until start.
NetworkEmulator::NetworkEmulator(NetworkSideSettings settings, NetworkFault fault, int slowMs)
    : settings_(std::move(settings)), fault_(fault), slowMs_(slowMs) {}

// The server is deleted on its own thread by a blocking call, so its sockets are destroyed where
// they live before the thread stops.
NetworkEmulator::~NetworkEmulator() {
    if (!thread_) return;
    QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool NetworkEmulator::start(QString& error) {
    if (thread_) return true;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("network emulator"));
    server_ = new NetworkSideServer(*this);
    // The server is moved before the thread starts, and the sockets listen creates are its
    // children, so they live on the worker thread.
    server_->moveToThread(thread_.get());
    thread_->start();
    bool ok = false;
    // Capturing ok and error by reference works because the call blocks until listen returns on
    // the worker thread.
    QMetaObject::invokeMethod(server_, [&] { ok = server_->listen(error); }, Qt::BlockingQueuedConnection);
    return ok;
}

}  // namespace rkv
