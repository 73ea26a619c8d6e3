/*
 * Runs a three-step network check of a module, in order: the PC side, then Modbus TCP, then
 * BACnet/IP, recording each step in result_ and announcing it with stepChanged. start does the
 * PC-side step at once and defers the sockets to the event loop. The Modbus step asks for device
 * identification, and falls back to one holding register when the module answers with an
 * exception. However the Modbus step ends, the BACnet step sends a unicast Who-Is and waits for an
 * I-Am from the module's address and port. One single-shot timer_ serves each step in turn, and
 * finish builds the summary line.
 */
#include "operations/network_check.h"

#include <algorithm>

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include "model/numbers.h"

namespace rkv {

namespace {

QString Seconds(int ms) {
    // Whole seconds as "2 с", others as "0.3 с", whatever the locale.
    if (ms % 1000 == 0) return QStringLiteral("%1 с").arg(ms / 1000);
    // Tenths are truncated, not rounded: 300 ms gives "0.3 с", 1250 ms gives "1.2 с", 2000 ms
    // gives "2 с".
    return QStringLiteral("%1.%2 с").arg(ms / 1000).arg((ms % 1000) / 100);
}

// The registers the fallback request reads: one, at address 0.
constexpr uint16_t kRegistersRead = 1;

QString Endpoint(Ipv4Address address, uint16_t port) { return QStringLiteral("%1:%2").arg(Ipv4Text(address)).arg(port); }

// Only errors without a step-specific message reach this; the rest show their numeric code.
QString SocketErrorText(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::NetworkError: return QStringLiteral("сеть недоступна");
    case QAbstractSocket::SocketAccessError: return QStringLiteral("нет прав на сетевое соединение");
    case QAbstractSocket::SocketResourceError: return QStringLiteral("не хватает сетевых ресурсов системы");
    case QAbstractSocket::AddressInUseError: return QStringLiteral("адрес занят");
    case QAbstractSocket::SocketAddressNotAvailableError: return QStringLiteral("адрес недоступен на этом ПК");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("адрес не найден");
    default: return QStringLiteral("ошибка сети (код %1)").arg(static_cast<int>(e));
    }
}

}  // namespace

NetCheckTarget ModuleNetTarget(const EthernetBlock& ethernet, const StatusBlock& status) {
    NetCheckTarget t;
    // With DHCP on, the address and mask the module reports in its status are used, but only once
    // that address is nonzero. Otherwise the configured ones are used.
    const bool fromStatus = ethernet.dhcp != 0 && Ipv4FromOctets(status.ip) != 0;
    t.address = Ipv4FromOctets(fromStatus ? status.ip : ethernet.ip);
    t.mask = Ipv4FromOctets(fromStatus ? status.mask : ethernet.mask);
    t.modbusPort = DefaultModbusPort();
    // Only the low 16 bits are taken; a zero port falls back to kBacnetIpPort.
    const auto port = static_cast<uint16_t>(ethernet.bacnetPort & 0xFFFF);
    t.bacnetPort = port != 0 ? port : kBacnetIpPort;
    return t;
}

QString OutcomeText(NetOutcome outcome) {
    switch (outcome) {
    case NetOutcome::Waiting: return QStringLiteral("ожидает");
    case NetOutcome::Running: return QStringLiteral("выполняется");
    case NetOutcome::Ok: return QStringLiteral("успешно");
    case NetOutcome::Info: return QStringLiteral("внимание");
    case NetOutcome::Failed: return QStringLiteral("ошибка");
    case NetOutcome::Cancelled: return QStringLiteral("отменено");
    }
    return {};
}

QString StepKey(NetStepId id) {
    switch (id) {
    case NetStepId::PcSide: return QStringLiteral("pc");
    case NetStepId::Modbus: return QStringLiteral("modbus");
    case NetStepId::Bacnet: return QStringLiteral("bacnet");
    }
    return {};
}

QString CauseKey(NetCause cause) {
    switch (cause) {
    case NetCause::None: return {};
    case NetCause::NotInSubnet: return QStringLiteral("not-in-subnet");
    case NetCause::Refused: return QStringLiteral("refused");
    case NetCause::NoAnswer: return QStringLiteral("no-answer");
    case NetCause::Reset: return QStringLiteral("reset");
    case NetCause::Malformed: return QStringLiteral("malformed");
    case NetCause::OtherAddress: return QStringLiteral("other-address");
    case NetCause::NetworkError: return QStringLiteral("network-error");
    }
    return {};
}

QString OutcomeKey(NetOutcome outcome) {
    switch (outcome) {
    case NetOutcome::Waiting: return QStringLiteral("waiting");
    case NetOutcome::Running: return QStringLiteral("running");
    case NetOutcome::Ok: return QStringLiteral("ok");
    case NetOutcome::Info: return QStringLiteral("info");
    case NetOutcome::Failed: return QStringLiteral("failed");
    case NetOutcome::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// e.g. "title: успешно, 12 мс — text". The time is shown only when ms is not negative, and the
// text only when present.
QString StepLine(const NetStep& step) {
    QString line = step.title + QStringLiteral(": ") + OutcomeText(step.outcome);
    if (step.ms >= 0) line += QStringLiteral(", %1 мс").arg(step.ms);
    if (!step.text.isEmpty()) line += QStringLiteral(" — ") + step.text;
    return line;
}

NetworkCheck::NetworkCheck(const PcInterfaces& interfaces, NetCheckTimeouts timeouts, QObject* parent)
    : QObject(parent), interfaces_(interfaces), timeouts_(timeouts) {
    // One timer serves both the Modbus and the BACnet step, each restarting it with its own
    // interval.
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a "2 s" wait would end at 1.9 s.
    timer_.setTimerType(Qt::PreciseTimer);
}

NetworkCheck::~NetworkCheck() { dropSockets(); }

// Returns false with error set when a check is running or the address is refused; nothing is
// changed in that case.
bool NetworkCheck::start(const NetCheckTarget& target, QString& error) {
    if (running_) {
        error = QStringLiteral("Проверка уже идёт.");
        return false;
    }
    // With a known module mask, the target is checked once against that mask.
    if (!TargetAllowed(target.address, error, target.maskKnown ? std::optional<Ipv4Address>(target.mask) : std::nullopt))
        return false;
    // Without the module's mask, the subnets of the PC's own interfaces tell
    // the broadcast addresses of the networks the PC is on.
    if (!target.maskKnown)
        for (const PcAddress& a : interfaces_.addresses())
            if ((a.address & a.mask) == (target.address & a.mask) && !TargetAllowed(target.address, error, a.mask))
                return false;
    // Each start resets result_ to the three steps, in the order that index_ 0, 1 and 2 refer to.
    target_ = target;
    result_ = {};
    const NetStepId ids[] = {NetStepId::PcSide, NetStepId::Modbus, NetStepId::Bacnet};
    for (NetStepId id : ids) {
        NetStep s;
        s.id = id;
        result_.steps.push_back(s);
    }
    result_.steps[0].title = QStringLiteral("ПК и подсеть модуля");
    result_.steps[1].title = QStringLiteral("Modbus TCP %1").arg(Endpoint(target.address, target.modbusPort));
    result_.steps[2].title = QStringLiteral("BACnet/IP %1").arg(Endpoint(target.address, target.bacnetPort));
    running_ = true;
    index_ = 0;

    // 1. The PC side, at once.
    stepClock_.start();
    // The PC-side step is only reported through endStep, so no Running notice is emitted for it.
    current().outcome = NetOutcome::Running;
    const PcSideFinding pc = FindPcSide(target.address, target.mask, interfaces_.addresses());
    QString text = pc.text;
    if (!target.maskKnown) text += QStringLiteral(" (маска модуля не известна, взята /24)");
    // Ok needs the target in a PC subnet and not equal to a PC address. Any other finding is only
    // Info, so it does not count against the module in finish.
    if (pc.inSubnet && !pc.sameAddress)
        endStep(NetOutcome::Ok, NetCause::None, text);
    else
        endStep(NetOutcome::Info, pc.inSubnet ? NetCause::None : NetCause::NotInSubnet, text);
    // The sockets start from the event loop, so that whoever started the
    // check sees its first line before anything is sent.
    QTimer::singleShot(0, this, [this] {
        // cancel may run before this fires; running_ then keeps the sockets from opening.
        if (running_) startModbus();
    });
    return true;
}

// Finishes the step at index_ with its elapsed time. Stopping the timer and dropping every
// connection of timeout keeps the ended step's handler from firing into the next step.
void NetworkCheck::endStep(NetOutcome outcome, NetCause cause, const QString& text) {
    NetStep& s = current();
    s.outcome = outcome;
    s.cause = cause;
    s.ms = stepClock_.elapsed();
    s.text = text;
    timer_.stop();
    timer_.disconnect();
    emit stepChanged(index_);
}

// The timer first measures the connect wait; modbusConnected restarts it for the answer wait, and
// connected_ tells the timeout which wait ran out.
void NetworkCheck::startModbus() {
    index_ = 1;
    current().outcome = NetOutcome::Running;
    emit stepChanged(index_);
    stepClock_.start();
    // A previous run's leftover bytes or connected flag must not carry over.
    tcpBuffer_.clear();
    connected_ = false;
    tcp_ = new QTcpSocket(this);
    connect(tcp_, &QTcpSocket::connected, this, &NetworkCheck::modbusConnected);
    connect(tcp_, &QTcpSocket::readyRead, this, &NetworkCheck::modbusRead);
    connect(tcp_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // Errors from a socket whose step is over, or from a cancelled check, are ignored.
        if (index_ != 1 || !running_) return;
        if (e == QAbstractSocket::ConnectionRefusedError)
            modbusFailed(NetCause::Refused,
                         QStringLiteral("соединение отклонено: порт %1 закрыт").arg(target_.modbusPort));
        else if (e == QAbstractSocket::RemoteHostClosedError)
            modbusFailed(NetCause::Reset, QStringLiteral("модуль разорвал соединение, не ответив"));
        else if (e == QAbstractSocket::SocketTimeoutError)
            modbusFailed(NetCause::NoAnswer, QStringLiteral("нет ответа"));
        else
            modbusFailed(NetCause::NetworkError, SocketErrorText(e));
    });
    connect(&timer_, &QTimer::timeout, this, [this] {
        modbusFailed(NetCause::NoAnswer, connected_
                                             ? QStringLiteral("нет ответа за %1").arg(Seconds(timeouts_.modbusAnswerMs))
                                             : QStringLiteral("нет ответа на соединение за %1")
                                                   .arg(Seconds(timeouts_.modbusConnectMs)));
    });
    timer_.start(timeouts_.modbusConnectMs);
    tcp_->connectToHost(QHostAddress(target_.address), target_.modbusPort);
}

// transactionId_ is not reset by start, so ids keep counting across checks on the same object;
// each answer must carry the id last sent.
void NetworkCheck::modbusConnected() {
    connected_ = true;
    timer_.start(timeouts_.modbusAnswerMs);
    pendingFunction_ = modbus::kEncapsulatedInterface;
    tcp_->write(modbus::ReadDeviceIdentificationRequest(++transactionId_, modbus::kDirectUnit));
}

void NetworkCheck::modbusRead() {
    // readyRead may still be delivered after the step ended or was cancelled.
    if (index_ != 1 || !running_) return;
    tcpBuffer_.append(tcp_->readAll());
    modbus::Adu adu;
    QString problem;
    // Bytes may arrive in pieces; NeedMore waits for the next readyRead with the partial ADU kept
    // in tcpBuffer_.
    switch (modbus::TakeAdu(tcpBuffer_, adu, problem)) {
    case modbus::TakeResult::NeedMore: return;
    case modbus::TakeResult::Malformed:
        modbusFailed(NetCause::Malformed, QStringLiteral("ответ не по протоколу Modbus TCP: ") + problem);
        return;
    case modbus::TakeResult::Taken: break;
    }
    if (adu.transactionId != transactionId_) {
        modbusFailed(NetCause::Malformed, QStringLiteral("ответ не по протоколу Modbus TCP: номер транзакции %1 вместо %2")
                                              .arg(adu.transactionId)
                                              .arg(transactionId_));
        return;
    }
    if (adu.unit != modbus::kDirectUnit) {
        // Another unit's answer (a gateway's device behind it, say) proves
        // nothing about the module at this address.
        modbusFailed(NetCause::Malformed, QStringLiteral("ответ не по протоколу Modbus TCP: номер устройства %1 вместо %2")
                                              .arg(adu.unit)
                                              .arg(modbus::kDirectUnit));
        return;
    }
    // Only one request is outstanding, so any byte beyond the single answer is treated as
    // malformed.
    if (!tcpBuffer_.isEmpty()) {
        modbusFailed(NetCause::Malformed, QStringLiteral("ответ не по протоколу Modbus TCP: лишние байты после ответа"));
        return;
    }
    // kRegistersRead is passed for both functions; DecodeAnswer uses it only for 0x03.
    const std::optional<modbus::Answer> answer = modbus::DecodeAnswer(pendingFunction_, kRegistersRead, adu.pdu, problem);
    if (!answer) {
        modbusFailed(NetCause::Malformed, QStringLiteral("ответ не по протоколу Modbus TCP: ") + problem);
        return;
    }
    NetStep& s = current();
    if (answer->kind == modbus::Answer::Kind::Exception && pendingFunction_ == modbus::kEncapsulatedInterface) {
        // No identification: one holding register instead.
        s.exceptionCode = answer->exceptionCode;
        // The step keeps the identification exception code, so the register answer's text can name
        // it.
        s.registersRead = true;
        pendingFunction_ = modbus::kReadHoldingRegisters;
        // The answer timer restarts, so the fallback request gets the full answer wait.
        timer_.start(timeouts_.modbusAnswerMs);
        tcp_->write(modbus::ReadHoldingRegistersRequest(++transactionId_, modbus::kDirectUnit, 0, kRegistersRead));
        return;
    }
    QString text;
    if (answer->kind == modbus::Answer::Kind::Identification) {
        s.identification = answer->identification;
        s.exceptionCode.reset();
        const modbus::DeviceIdentification& id = answer->identification;
        text = QStringLiteral("сервер Modbus: производитель «%1», изделие «%2», версия «%3»")
                   .arg(id.vendor, id.product, id.revision);
    } else if (answer->kind == modbus::Answer::Kind::Registers) {
        // front() is present because DecodeAnswer accepts registers only when exactly
        // kRegistersRead (one) came back.
        text = QStringLiteral("сервер Modbus (идентификацию не поддерживает, исключение %1): регистр 0 = %2")
                   .arg(modbus::ExceptionText(s.exceptionCode.value_or(0)))
                   .arg(answer->registers.front());
    } else {
        // An exception to the fallback register read also counts as Ok: the server answered by
        // protocol.
        s.exceptionCode = answer->exceptionCode;
        text = QStringLiteral("сервер Modbus ответил исключением %1").arg(modbus::ExceptionText(answer->exceptionCode));
    }
    // Signals are cut before abort so the socket's own error or disconnect notices never reach
    // this object; deleteLater because this runs inside the socket's readyRead.
    tcp_->disconnect(this);
    tcp_->abort();
    tcp_->deleteLater();
    tcp_ = nullptr;
    endStep(NetOutcome::Ok, NetCause::None, text);
    startBacnet();
}

// Every Modbus outcome, failed or not, moves on to the BACnet step.
void NetworkCheck::modbusFailed(NetCause cause, const QString& text) {
    if (tcp_) {
        tcp_->disconnect(this);
        tcp_->abort();
        tcp_->deleteLater();
        tcp_ = nullptr;
    }
    endStep(NetOutcome::Failed, cause, text);
    startBacnet();
}

void NetworkCheck::startBacnet() {
    index_ = 2;
    current().outcome = NetOutcome::Running;
    emit stepChanged(index_);
    stepClock_.start();
    // The BACnet step's counters and lists start empty for each run.
    otherSenders_.clear();
    datagramsTaken_ = 0;
    strayMalformed_ = 0;
    strayOther_ = 0;
    strayProblem_.clear();
    udp_ = new QUdpSocket(this);
    // A loopback target is reached from the loopback network only.
    const QHostAddress local = IsLoopback(target_.address) ? QHostAddress(QHostAddress::LocalHost)
                                                          : QHostAddress(QHostAddress::AnyIPv4);
    // On a bind failure the step fails at once and the check finishes without waiting for the
    // timer.
    if (!udp_->bind(local, 0)) {
        const QString text = SocketErrorText(udp_->error());
        udp_->deleteLater();
        udp_ = nullptr;
        endStep(NetOutcome::Failed, NetCause::NetworkError, text);
        finish();
        return;
    }
    connect(udp_, &QUdpSocket::readyRead, this, &NetworkCheck::bacnetRead);
    connect(&timer_, &QTimer::timeout, this, &NetworkCheck::bacnetTimedOut);
    timer_.start(timeouts_.bacnetAnswerMs);
    // A negative return means the Who-Is was not sent; the timer just started is stopped by
    // dropSockets.
    if (udp_->writeDatagram(bacnet::WhoIsUnicast(), QHostAddress(target_.address), target_.bacnetPort) < 0) {
        const QString text = SocketErrorText(udp_->error());
        dropSockets();
        endStep(NetOutcome::Failed, NetCause::NetworkError, text);
        finish();
    }
}

void NetworkCheck::bacnetRead() {
    // A bounded batch: datagrams still waiting bring the socket's notice
    // back on the next turn of the event loop, after the events queued
    // meanwhile (paints, input, the step's timer).
    for (int taken = 0; taken < kDatagramsPerTurn; ++taken) {
        // An earlier datagram in this batch may have ended the step, dropping udp_.
        if (!running_ || !udp_ || index_ != 2) return;
        // The wait and the datagram count are checked per datagram, so a steady stream of
        // datagrams cannot keep the step open past its limit even before the timer's event is
        // delivered.
        if (stepClock_.elapsed() >= timeouts_.bacnetAnswerMs || datagramsTaken_ >= kDatagramsPerStep) {
            bacnetTimedOut();
            return;
        }
        if (!udp_->hasPendingDatagrams()) return;
        // Datagrams longer than bacnet::kMaxDatagramSize are cut to that size before decoding.
        const QNetworkDatagram d = udp_->receiveDatagram(bacnet::kMaxDatagramSize);
        ++datagramsTaken_;
        takeDatagram(d.data(), d.senderAddress().toIPv4Address(), static_cast<uint16_t>(d.senderPort()));
    }
}

void NetworkCheck::takeDatagram(const QByteArray& data, Ipv4Address from, uint16_t port) {
    bacnet::IAm iAm;
    QString problem;
    const bacnet::Decoded decoded = bacnet::DecodeDatagram(data, iAm, problem);
    NetStep& s = current();
    // Only the module's exact address and port count as its answer; other senders matter only when
    // they send an I-Am.
    if (from != target_.address || port != target_.bacnetPort) {
        if (decoded != bacnet::Decoded::IAm) return;
        const std::pair<Ipv4Address, uint16_t> sender{from, port};
        // A sender already listed is not listed or counted again.
        if (std::find(otherSenders_.begin(), otherSenders_.end(), sender) != otherSenders_.end()) return;
        if (otherSenders_.size() < static_cast<size_t>(kOtherDevicesShown)) {
            otherSenders_.push_back(sender);
            s.otherDevices << QStringLiteral("%1, устройство %2").arg(Endpoint(from, port)).arg(iAm.deviceInstance);
        } else {
            // Senders are remembered only while listed, so every I-Am beyond the shown ones is
            // counted here, repeats of one sender included.
            ++s.otherAnswersNotShown;
        }
        return;
    }
    if (decoded != bacnet::Decoded::IAm) {
        // Not the answer: the module may still send its I-Am.
        if (decoded == bacnet::Decoded::Other) {
            ++strayOther_;
        } else if (strayMalformed_++ == 0) {
            strayProblem_ = problem;
        }
        return;
    }
    s.iAm = iAm;
    QString text = QStringLiteral("I-Am: устройство %1, производитель %2, APDU до %3 байт, %4")
                       .arg(iAm.deviceInstance)
                       .arg(iAm.vendorId)
                       .arg(iAm.maxApdu)
                       .arg(bacnet::SegmentationText(iAm.segmentation));
    // Other devices that answered before the module's I-Am are still mentioned alongside the
    // success.
    if (!s.otherDevices.isEmpty()) text += QStringLiteral("; ответил и другой адрес: %1").arg(otherDevicesText());
    dropSockets();
    endStep(NetOutcome::Ok, NetCause::None, text);
    finish();
}

// Always reads step 2, the BACnet step, whatever index_ is.
QString NetworkCheck::otherDevicesText() const {
    const NetStep& s = result_.steps[2];
    QString text = s.otherDevices.join(QStringLiteral("; "));
    if (s.otherAnswersNotShown > 0)
        text += QStringLiteral(" и ещё %1 с других адресов")
                    .arg(CountText(s.otherAnswersNotShown, "ответ", "ответа", "ответов"));
    return text;
}

// Reached from the timer or from bacnetRead when the time or datagram limit runs out, so the text
// names whichever limit ended the wait.
void NetworkCheck::bacnetTimedOut() {
    dropSockets();
    const QString none = datagramsTaken_ >= kDatagramsPerStep
                             ? QStringLiteral("нет I-Am среди %1").arg(CountText(datagramsTaken_, "датаграммы", "датаграмм", "датаграмм"))
                             : QStringLiteral("нет I-Am за %1").arg(Seconds(timeouts_.bacnetAnswerMs));
    QStringList strays;
    if (strayMalformed_ > 0)
        strays << QStringLiteral("%1 не по протоколу BACnet/IP (%2%3)")
                      .arg(CountText(strayMalformed_, "датаграмма", "датаграммы", "датаграмм"),
                           strayMalformed_ > 1 ? QStringLiteral("первая: ") : QString(), strayProblem_);
    if (strayOther_ > 0)
        strays << QStringLiteral("%1 BACnet/IP, но не I-Am").arg(CountText(strayOther_, "датаграмма", "датаграммы", "датаграмм"));
    const bool others = !current().otherDevices.isEmpty();
    // OtherAddress is chosen only when an I-Am came from elsewhere and nothing at all came from
    // the module. Any malformed datagram from the module makes the cause Malformed; otherwise it
    // is NoAnswer.
    if (strays.isEmpty() && others) {
        endStep(NetOutcome::Failed, NetCause::OtherAddress,
                QStringLiteral("I-Am пришёл только с другого адреса: %1").arg(otherDevicesText()));
    } else {
        QString text = none;
        if (!strays.isEmpty()) text += QStringLiteral("; с адреса модуля — ") + strays.join(QStringLiteral(", "));
        if (others) text += QStringLiteral("; I-Am пришёл с другого адреса: ") + otherDevicesText();
        endStep(NetOutcome::Failed, strayMalformed_ > 0 ? NetCause::Malformed : NetCause::NoAnswer, text);
    }
    finish();
}

// Safe to call repeatedly: each socket is handled only while its pointer is set, and each pointer
// is cleared afterwards.
void NetworkCheck::dropSockets() {
    timer_.stop();
    if (tcp_) {
        tcp_->disconnect(this);
        tcp_->abort();
        tcp_->deleteLater();
        tcp_ = nullptr;
    }
    if (udp_) {
        udp_->disconnect(this);
        udp_->close();
        udp_->deleteLater();
        udp_ = nullptr;
    }
}

void NetworkCheck::finish() {
    running_ = false;
    result_.finished = true;
    const NetStep& m = result_.steps[1];
    const NetStep& b = result_.steps[2];
    // Only the Modbus and BACnet steps decide whether the module answered; the PC-side step's Info
    // does not.
    result_.answered = m.outcome == NetOutcome::Ok && b.outcome == NetOutcome::Ok;
    if (result_.cancelled) {
        result_.line = QStringLiteral("Проверка отменена");
    } else if (result_.answered) {
        result_.line = QStringLiteral("Модуль отвечает по сети");
    } else {
        QStringList failed;
        if (m.outcome != NetOutcome::Ok) failed << QStringLiteral("Modbus TCP — ") + m.text;
        if (b.outcome != NetOutcome::Ok) failed << QStringLiteral("BACnet/IP — ") + b.text;
        result_.line = QStringLiteral("Модуль не отвечает по сети: ") + failed.join(QStringLiteral("; "));
    }
    emit finished();
}

void NetworkCheck::cancel() {
    if (!running_) return;
    dropSockets();
    result_.cancelled = true;
    // Steps before index_ have already ended. A running step keeps the time it had run, and a
    // waiting step is marked cancelled with no time.
    for (size_t i = static_cast<size_t>(index_); i < result_.steps.size(); ++i) {
        NetStep& s = result_.steps[i];
        if (s.outcome != NetOutcome::Running && s.outcome != NetOutcome::Waiting) continue;
        if (s.outcome == NetOutcome::Running) s.ms = stepClock_.elapsed();
        s.outcome = NetOutcome::Cancelled;
        emit stepChanged(static_cast<int>(i));
    }
    finish();
}

NetCheckResult RunNetworkCheck(const NetCheckTarget& target, const PcInterfaces& interfaces,
                               const NetCheckTimeouts& timeouts, const std::function<void(const NetStep&)>& stepEnded,
                               QString& error) {
    QEventLoop loop;
    NetworkCheck check(interfaces, timeouts);
    // The callback gets each step only once it has ended, not its Running notice.
    QObject::connect(&check, &NetworkCheck::stepChanged, &check, [&](int index) {
        const NetStep& s = check.result().steps[static_cast<size_t>(index)];
        if (stepEnded && s.outcome != NetOutcome::Running && s.outcome != NetOutcome::Waiting) stepEnded(s);
    });
    // Queued, so quit is posted as an event that the loop handles once it runs, whichever handler
    // emitted finished.
    QObject::connect(&check, &NetworkCheck::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // On a refused start the default result is returned, with error set by start.
    if (!check.start(target, error)) return {};
    loop.exec();
    return check.result();
}

}  // namespace rkv
