// The network check: does the module answer on its Ethernet port? Three
// steps, each with its result, its time in milliseconds and, when it fails,
// its cause:
//   1. the PC side: which of the PC's IPv4 interfaces is in the module's
//      subnet (this step only informs; the check goes on either way);
//   2. Modbus TCP: a connection to the Modbus port and one read request
//      (Read Device Identification of the basic objects; after an exception,
//      Read Holding Registers of one register at address 0); any well-formed
//      answer, an exception too, proves a Modbus server;
//   3. BACnet/IP: one Who-Is sent to the module's address and BACnet port
//      alone (never a broadcast), and the I-Am from that address. It listens
//      until a valid I-Am from there or its deadline, whatever else comes:
//      a stray datagram from the module's port is named if no I-Am follows,
//      an I-Am from elsewhere is told by its sender, a few distinct senders
//      by name and the rest as a count. However many datagrams arrive, it
//      takes a bounded number per turn of the event loop and per step, keeps
//      a bounded number of senders, and ends at its deadline.
// The check sends read requests and a Who-Is only, to the one address it is
// given. It runs on the event loop of the thread it lives on and never
// blocks it; cancel() ends it at once.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "model/records.h"
#include "operations/bacnet_frames.h"
#include "operations/modbus_frames.h"
#include "operations/network_target.h"

class QTcpSocket;
class QUdpSocket;

namespace rkv {

struct NetCheckTarget {
    Ipv4Address address = 0;
    Ipv4Address mask = 0xFFFFFF00u;
    bool maskKnown = true;  // false: an address typed without a mask (/24 is assumed)
    uint16_t modbusPort = kModbusTcpPort;
    uint16_t bacnetPort = kBacnetIpPort;
};

// How long each wait lasts; tests shorten them.
struct NetCheckTimeouts {
    int modbusConnectMs = 2000;
    int modbusAnswerMs = 2000;
    int bacnetAnswerMs = 3000;
};

// At most this many senders other than the module are named in a step; the
// I-Ams of the rest are only counted.
inline constexpr int kOtherDevicesShown = 5;
// Datagrams taken in one turn of the event loop: between turns the window
// repaints and the step's timer fires, however fast they come.
inline constexpr int kDatagramsPerTurn = 64;
// Datagrams taken in the whole BACnet step; when that many came without the
// module's I-Am, the step ends there as at its deadline.
inline constexpr int kDatagramsPerStep = 20000;

enum class NetStepId { PcSide, Modbus, Bacnet };
enum class NetOutcome { Waiting, Running, Ok, Info, Failed, Cancelled };
enum class NetCause { None, NotInSubnet, Refused, NoAnswer, Reset, Malformed, OtherAddress, NetworkError };

struct NetStep {
    NetStepId id = NetStepId::PcSide;
    NetOutcome outcome = NetOutcome::Waiting;
    NetCause cause = NetCause::None;
    qint64 ms = -1;        // the step's time, once it has ended
    QString title;         // "Modbus TCP 192.168.1.235:502"
    QString text;          // what it found, or why it failed (Russian)
    // Modbus TCP
    std::optional<modbus::DeviceIdentification> identification;
    std::optional<uint8_t> exceptionCode;  // the exception of the last request answered by one
    bool registersRead = false;            // the Read Holding Registers request was sent
    // BACnet/IP
    std::optional<bacnet::IAm> iAm;
    QStringList otherDevices;       // distinct senders, at most kOtherDevicesShown: "127.0.0.9:47808, устройство 17"
    qint64 otherAnswersNotShown = 0;  // the I-Ams from senders not in otherDevices
};

struct NetCheckResult {
    bool finished = false;
    bool answered = false;   // both the Modbus and the BACnet step succeeded
    bool cancelled = false;
    QString line;            // "Модуль отвечает по сети", or what failed
    std::vector<NetStep> steps;
};

// The address the module holds as last read: its Ethernet record's, or,
// with DHCP on, the one its status shows in use (when it shows one); its
// BACnet port, and the default Modbus port.
NetCheckTarget ModuleNetTarget(const EthernetBlock& ethernet, const StatusBlock& status);

// One line of a step as the window and the command line show it:
// "Modbus TCP 127.0.0.2:502: успешно, 3 мс — …".
QString StepLine(const NetStep& step);
QString OutcomeText(NetOutcome outcome);
// "pc", "modbus", "bacnet" (the JSON Lines' names).
QString StepKey(NetStepId id);
QString CauseKey(NetCause cause);
QString OutcomeKey(NetOutcome outcome);

class NetworkCheck final : public QObject {
    Q_OBJECT
public:
    explicit NetworkCheck(const PcInterfaces& interfaces, NetCheckTimeouts timeouts = {}, QObject* parent = nullptr);
    ~NetworkCheck() override;

    // Starts the check of `target`; false with `error` set when the target
    // may not be checked (nothing is sent then).
    bool start(const NetCheckTarget& target, QString& error);
    void cancel();
    bool running() const { return running_; }
    const NetCheckResult& result() const { return result_; }

signals:
    void stepChanged(int index);
    void finished();

private:
    void startModbus();
    void modbusConnected();
    void modbusRead();
    void modbusFailed(NetCause cause, const QString& text);
    void startBacnet();
    void bacnetRead();
    void takeDatagram(const QByteArray& data, Ipv4Address from, uint16_t port);
    void bacnetTimedOut();
    QString otherDevicesText() const;
    void endStep(NetOutcome outcome, NetCause cause, const QString& text);
    void finish();
    void dropSockets();
    NetStep& current() { return result_.steps[static_cast<size_t>(index_)]; }

    const PcInterfaces& interfaces_;
    NetCheckTimeouts timeouts_;
    NetCheckTarget target_;
    NetCheckResult result_;
    int index_ = 0;
    bool running_ = false;
    QElapsedTimer stepClock_;
    QTimer timer_;
    QTcpSocket* tcp_ = nullptr;
    QUdpSocket* udp_ = nullptr;
    QByteArray tcpBuffer_;
    uint16_t transactionId_ = 0;
    uint8_t pendingFunction_ = 0;
    bool connected_ = false;
    // The BACnet step's reading: the senders named (address and port), the
    // datagrams taken, and those from the module's port that were no I-Am.
    std::vector<std::pair<Ipv4Address, uint16_t>> otherSenders_;
    int datagramsTaken_ = 0;
    int strayMalformed_ = 0;
    int strayOther_ = 0;
    QString strayProblem_;  // what was wrong with the first malformed one
};

// Runs a whole check on the calling thread's own event loop (the command
// line's module threads); `stepEnded` is told of each step as it ends.
NetCheckResult RunNetworkCheck(const NetCheckTarget& target, const PcInterfaces& interfaces,
                               const NetCheckTimeouts& timeouts, const std::function<void(const NetStep&)>& stepEnded,
                               QString& error);

}  // namespace rkv
