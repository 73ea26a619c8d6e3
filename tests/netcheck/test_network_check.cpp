// The network check against the emulator's network side on loopback: what a
// healthy module shows, and one test per cause the check tells apart
// (nothing listening, refused, silent, reset, malformed, the PC outside the
// subnet), the fallback to a holding register, a second device answering,
// the cancel, and that the check only reads and asks once.
#include <gtest/gtest.h>

#include "tests/netcheck/net_fixture.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

// Steps are in a fixed order: PC side, Modbus TCP, BACnet/IP. at() throws if the result has fewer
// steps.
const NetStep& Pc(const NetCheckResult& r) { return r.steps.at(0); }
const NetStep& Modbus(const NetCheckResult& r) { return r.steps.at(1); }
const NetStep& Bacnet(const NetCheckResult& r) { return r.steps.at(2); }

// Overrides the vendor, revision and I-Am values; the product stays the emulator's own,
// "VELTRO-208".
TEST(NetworkCheck, HealthyModuleAnswersOnBothProtocols) {
    NetworkSideSettings s;
    s.vendor = QStringLiteral("VELTRO");
    s.revision = QStringLiteral("3.1");
    s.deviceInstance = 208042;
    s.vendorId = 1234;
    s.maxApdu = 1476;
    s.segmentation = 3;
    auto e = StartEmulator(ModuleAddress(11), NetworkFault::None, 0, s);
    const NetCheckResult r = Check(*e);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.answered);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.line, QStringLiteral("Модуль отвечает по сети"));
    ASSERT_EQ(r.steps.size(), 3u);
    EXPECT_EQ(Pc(r).outcome, NetOutcome::Ok);
    EXPECT_EQ(Modbus(r).outcome, NetOutcome::Ok);
    ASSERT_TRUE(Modbus(r).identification);
    EXPECT_EQ(Modbus(r).identification->vendor, QStringLiteral("VELTRO"));
    EXPECT_EQ(Modbus(r).identification->product, QStringLiteral("VELTRO-208"));
    EXPECT_EQ(Modbus(r).identification->revision, QStringLiteral("3.1"));
    // Identification answered, so no holding register is read as a fallback.
    EXPECT_FALSE(Modbus(r).registersRead);
    EXPECT_EQ(Bacnet(r).outcome, NetOutcome::Ok);
    ASSERT_TRUE(Bacnet(r).iAm);
    EXPECT_EQ(Bacnet(r).iAm->deviceInstance, 208042u);
    EXPECT_EQ(Bacnet(r).iAm->vendorId, 1234u);
    EXPECT_EQ(Bacnet(r).iAm->maxApdu, 1476u);
    EXPECT_EQ(Bacnet(r).iAm->segmentation, 3u);
    // Every step records a non-negative duration, on success as well.
    for (const NetStep& step : r.steps) EXPECT_GE(step.ms, 0) << StepKey(step.id).toStdString();
    // One identification request, one Who-Is, nothing written.
    EXPECT_EQ(e->modbusRequests(), 1);
    EXPECT_EQ(e->whoIsReceived(), 1);
    EXPECT_EQ(e->writesRefused(), 0);
}

TEST(NetworkCheck, StepLinesInEachLocale) {
    auto e = StartEmulator(ModuleAddress(12));
    InEachLocale([&] {
        const NetCheckResult r = Check(*e);
        // A step line is the step's name, address and port, the status, the milliseconds and,
        // after a dash, the details.
        const QString modbus = StepLine(Modbus(r));
        EXPECT_TRUE(modbus.startsWith(QStringLiteral("Modbus TCP %1:%2: успешно, %3 мс — ")
                                          .arg(e->settings().address)
                                          .arg(e->modbusPort())
                                          .arg(Modbus(r).ms)))
            << modbus.toStdString();
        // Only the start and end are fixed; with no settings given, the emulator reports version
        // «3.0».
        EXPECT_TRUE(modbus.endsWith(QStringLiteral("производитель «VELTRO», изделие «VELTRO-208», версия «3.0»")))
            << modbus.toStdString();
        const QString bacnet = StepLine(Bacnet(r));
        EXPECT_EQ(bacnet, QStringLiteral("BACnet/IP %1:%2: успешно, %3 мс — I-Am: устройство 208001, "
                                         "производитель 65535, APDU до 480 байт, сегментация: нет")
                              .arg(e->settings().address)
                              .arg(e->bacnetPort())
                              .arg(Bacnet(r).ms));
        // The PC step names the loopback interface lo and the PC's own loopback address with the
        // /8 prefix.
        EXPECT_EQ(StepLine(Pc(r)), QStringLiteral("ПК и подсеть модуля: успешно, %1 мс — ПК в подсети 127.0.0.0/8 "
                                                  "модуля: %2/8 (lo)")
                                       .arg(Pc(r).ms)
                                       .arg(Ipv4Text(PcLoopbackAddress())));
    });
}

TEST(NetworkCheck, NothingListeningIsRefusedAndUnanswered) {
    NetApplication();
    // A TCP and a UDP port at this address with nothing listening on them.
    const auto [tcp, udp] = ClosedPorts(ModuleAddress(13));
    const FakeInterfaces pc = LoopbackPc();
    // tcp and udp are copied into the lambda because C++17 does not allow a lambda to capture
    // structured bindings.
    InEachLocale([&, tcp = tcp, udp = udp] {
        const NetCheckResult r = Check(TargetOf(ModuleAddress(13), tcp, udp), pc);
        EXPECT_FALSE(r.answered);
        EXPECT_EQ(Modbus(r).outcome, NetOutcome::Failed);
        EXPECT_EQ(Modbus(r).cause, NetCause::Refused);
        // A closed TCP port is refused at once and told as such; the closed UDP port gives only
        // silence, so BACnet fails on its wait.
        EXPECT_EQ(Modbus(r).text, QStringLiteral("соединение отклонено: порт %1 закрыт").arg(tcp));
        EXPECT_EQ(Bacnet(r).outcome, NetOutcome::Failed);
        EXPECT_EQ(Bacnet(r).cause, NetCause::NoAnswer);
        EXPECT_EQ(Bacnet(r).text, QStringLiteral("нет I-Am за 1 с"));
        // Both failures appear in the result line, joined by "; ".
        EXPECT_EQ(r.line, QStringLiteral("Модуль не отвечает по сети: Modbus TCP — соединение отклонено: порт %1 "
                                         "закрыт; BACnet/IP — нет I-Am за 1 с")
                              .arg(tcp));
    });
}

TEST(NetworkCheck, RefusedModbusPortWithBacnetAnswering) {
    auto e = StartEmulator(ModuleAddress(14), NetworkFault::Refuse);
    const NetCheckResult r = Check(*e);
    // One failed protocol is enough for answered to be false, and the result line names only the
    // failed one.
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(Modbus(r).cause, NetCause::Refused);
    EXPECT_EQ(Bacnet(r).outcome, NetOutcome::Ok);
    EXPECT_EQ(r.line, QStringLiteral("Модуль не отвечает по сети: Modbus TCP — соединение отклонено: порт %1 закрыт")
                          .arg(e->modbusPort()));
}

TEST(NetworkCheck, SilentModuleIsNoAnswerOnBoth) {
    auto e = StartEmulator(ModuleAddress(15), NetworkFault::Silent);
    InEachLocale([&] {
        // Waits of 700 ms for Modbus and 900 ms for BACnet, shown in seconds with a decimal point
        // in every locale.
        const NetCheckResult r = Check(*e, {800, 700, 900});
        EXPECT_EQ(Modbus(r).cause, NetCause::NoAnswer);
        EXPECT_EQ(Modbus(r).text, QStringLiteral("нет ответа за 0.7 с"));
        EXPECT_EQ(Bacnet(r).cause, NetCause::NoAnswer);
        EXPECT_EQ(Bacnet(r).text, QStringLiteral("нет I-Am за 0.9 с"));
        EXPECT_FALSE(r.answered);
    });
    // At least one, since the check runs again in each locale.
    EXPECT_GE(e->modbusRequests(), 1) << "the request reached the module";
    EXPECT_GE(e->whoIsReceived(), 1);
}

TEST(NetworkCheck, ResetAfterConnectIsToldApart) {
    if (UnderWine()) GTEST_SKIP() << kResetUnderWine;
    auto e = StartEmulator(ModuleAddress(16), NetworkFault::Reset);
    const NetCheckResult r = Check(*e);
    EXPECT_EQ(Modbus(r).outcome, NetOutcome::Failed);
    EXPECT_EQ(Modbus(r).cause, NetCause::Reset);
    EXPECT_EQ(Modbus(r).text, QStringLiteral("модуль разорвал соединение, не ответив"));
    EXPECT_EQ(Bacnet(r).outcome, NetOutcome::Ok);
}

TEST(NetworkCheck, MalformedAnswersAreToldApart) {
    auto e = StartEmulator(ModuleAddress(17), NetworkFault::Malformed);
    const NetCheckResult r = Check(*e);
    EXPECT_EQ(Modbus(r).cause, NetCause::Malformed);
    // The Modbus text names what was wrong in the answer; only its start is fixed.
    EXPECT_TRUE(Modbus(r).text.startsWith(QStringLiteral("ответ не по протоколу Modbus TCP: объект 4")))
        << Modbus(r).text.toStdString();
    EXPECT_EQ(Bacnet(r).cause, NetCause::Malformed);
    // The malformed datagram does not end the wait for an I-Am; named when none came.
    EXPECT_TRUE(Bacnet(r).text.startsWith(
        QStringLiteral("нет I-Am за 1 с; с адреса модуля — 1 датаграмма не по протоколу BACnet/IP (длина BVLC")))
        << Bacnet(r).text.toStdString();
    EXPECT_FALSE(r.answered);
}

TEST(NetworkCheck, SlowAnswerWithinTheWaitPassesAndBeyondItDoesNot) {
    // The same slow emulator is checked twice, with long waits and then with short ones.
    auto slow = StartEmulator(ModuleAddress(18), NetworkFault::Slow, 300);
    NetCheckResult r = Check(*slow, {2000, 2000, 3000});
    EXPECT_TRUE(r.answered) << r.line.toStdString();
    // 100 ms waits for Modbus and BACnet are too short for this emulator.
    r = Check(*slow, {2000, 100, 100});
    EXPECT_EQ(Modbus(r).cause, NetCause::NoAnswer);
    EXPECT_EQ(Bacnet(r).cause, NetCause::NoAnswer);
}

TEST(NetworkCheck, PcOutsideTheSubnetOnlyInforms) {
    auto e = StartEmulator(ModuleAddress(19));
    NetCheckTarget t = TargetOf(e->settings().address, e->modbusPort(), e->bacnetPort());
    t.mask = 0xFFFFFF00u;
    const FakeInterfaces elsewhere({{QStringLiteral("eth0"), 0xC0A80114u, 0xFFFFFF00u}});
    NetApplication();
    InEachLocale([&] {
        const NetCheckResult r = Check(t, elsewhere);
        // Outside the subnet is Info, not Failed, so it does not count against answered.
        EXPECT_EQ(Pc(r).outcome, NetOutcome::Info);
        EXPECT_EQ(Pc(r).cause, NetCause::NotInSubnet);
        EXPECT_EQ(Pc(r).text, QStringLiteral("ПК не в подсети 127.0.0.0/24 модуля: адреса ПК 192.168.1.20/24 (eth0)"));
        // The check goes on, and the module still answers.
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.line, QStringLiteral("Модуль отвечает по сети"));
    });
}

TEST(NetworkCheck, TypedAddressWithoutMaskSaysTheMaskIsAssumed) {
    auto e = StartEmulator(ModuleAddress(20));
    NetCheckTarget t = TargetOf(e->settings().address, e->modbusPort(), e->bacnetPort());
    t.mask = 0xFFFFFF00u;
    // With maskKnown false the check assumes /24 and adds that to the PC step's text.
    t.maskKnown = false;
    const FakeInterfaces pc = LoopbackPc();
    const NetCheckResult r = Check(t, pc);
    EXPECT_TRUE(Pc(r).text.endsWith(QStringLiteral(" (маска модуля не известна, взята /24)"))) << Pc(r).text.toStdString();
}

TEST(NetworkCheck, WithoutIdentificationOneHoldingRegisterIsRead) {
    NetworkSideSettings s;
    // With identification off, the emulator answers that request with exception 01 and the check
    // falls back to reading holding register 0.
    s.identification = false;
    auto e = StartEmulator(ModuleAddress(21), NetworkFault::None, 0, s);
    const NetCheckResult r = Check(*e);
    EXPECT_TRUE(r.answered);
    EXPECT_TRUE(Modbus(r).registersRead);
    EXPECT_FALSE(Modbus(r).identification);
    EXPECT_EQ(Modbus(r).text, QStringLiteral("сервер Modbus (идентификацию не поддерживает, исключение 01 "
                                             "(недопустимая функция)): регистр 0 = 0"));
    // Two requests: the refused identification and the register read; neither is a write.
    EXPECT_EQ(e->modbusRequests(), 2);
    EXPECT_EQ(e->writesRefused(), 0);
}

// A second BACnet device at another address answers the Who-Is sent to
// the module: told beside the module's own I-Am, and as the cause when the
// module itself stays silent.
TEST(NetworkCheck, AnIAmFromAnotherAddressIsTold) {
    NetworkSideSettings s;
    // The second device sits at another address and answers the same Who-Is.
    s.secondDeviceAddress = ModuleAddress(23);
    auto healthy = StartEmulator(ModuleAddress(22), NetworkFault::None, 0, s);
    const QString other =
        QStringLiteral("%1:%2, устройство 208002").arg(ModuleAddress(23)).arg(healthy->secondDevicePort());
    NetCheckResult r = Check(*healthy);
    EXPECT_TRUE(r.answered);
    // With the module healthy, the other device is listed beside the module's own I-Am and the
    // step still succeeds.
    EXPECT_EQ(Bacnet(r).otherDevices, QStringList{other});
    EXPECT_TRUE(Bacnet(r).text.endsWith(QStringLiteral("; ответил и другой адрес: ") + other)) << Bacnet(r).text.toStdString();

    s.secondDeviceAddress = ModuleAddress(26);
    auto silent = StartEmulator(ModuleAddress(25), NetworkFault::Silent, 0, s);
    r = Check(*silent);
    EXPECT_EQ(Bacnet(r).outcome, NetOutcome::Failed);
    // With the module silent, an I-Am from elsewhere is the cause of the failure, not an answer.
    EXPECT_EQ(Bacnet(r).cause, NetCause::OtherAddress);
    EXPECT_EQ(Bacnet(r).text, QStringLiteral("I-Am пришёл только с другого адреса: %1:%2, устройство 208002")
                                  .arg(ModuleAddress(26))
                                  .arg(silent->secondDevicePort()));
}

TEST(NetworkCheck, CancelStopsAtOnceAndSaysSo) {
    auto e = StartEmulator(ModuleAddress(24), NetworkFault::Silent);
    const FakeInterfaces pc = LoopbackPc();
    // Driven directly, with 60 s waits so that only the cancel can end it.
    NetworkCheck check(pc, {60000, 60000, 60000});
    QString error;
    std::vector<int> changes;
    QObject::connect(&check, &NetworkCheck::stepChanged, &check, [&](int index) { changes.push_back(index); });
    bool finished = false;
    QObject::connect(&check, &NetworkCheck::finished, &check, [&] { finished = true; });
    ASSERT_TRUE(check.start(TargetOf(e->settings().address, e->modbusPort(), e->bacnetPort()), error));
    // Until the Modbus request has reached the silent module.
    QElapsedTimer clock;
    clock.start();
    while (e->modbusRequests() == 0 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(e->modbusRequests(), 1);
    EXPECT_TRUE(check.running());
    check.cancel();
    // finished is checked with no event pumped after cancel(), so it is emitted inside the cancel
    // call.
    EXPECT_TRUE(finished) << "cancel ends the check at once, without waiting for the event loop";
    EXPECT_FALSE(check.running());
    const NetCheckResult& r = check.result();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.line, QStringLiteral("Проверка отменена"));
    EXPECT_EQ(Modbus(r).outcome, NetOutcome::Cancelled);
    // The cancelled Modbus step keeps the time it had waited.
    EXPECT_GE(Modbus(r).ms, 0);
    EXPECT_EQ(Bacnet(r).outcome, NetOutcome::Cancelled);
    // Nothing more happens after the cancel: no Who-Is is ever sent.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(e->whoIsReceived(), 0);
}

TEST(NetworkCheck, RefusesATargetBeforeSendingAnything) {
    NetApplication();
    const FakeInterfaces pc = LoopbackPc();
    NetworkCheck check(pc);
    QString error;
    NetCheckTarget t = TargetOf(QStringLiteral("127.0.0.255"), 1, 1);
    t.mask = 0xFFFFFF00u;
    EXPECT_FALSE(check.start(t, error));
    EXPECT_FALSE(check.running());
    EXPECT_FALSE(error.isEmpty());
    // Loopback-only rule with no Modbus port given.
    SetNetworkTargetRules({true, std::nullopt});
    // Without the module's mask: .255, and the broadcast address of a
    // subnet of the PC's own (here 127.0.0.0/25).
    const FakeInterfaces narrow({{QStringLiteral("lo"), 0x7F000001u, 0xFFFFFF80u}});
    NetworkCheck onNarrow(narrow);
    for (const char* address : {"127.0.0.255", "127.0.0.127"}) {
        t = TargetOf(QString::fromLatin1(address), 1, 1);
        t.maskKnown = false;
        error.clear();
        EXPECT_FALSE(onNarrow.start(t, error)) << address;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Адрес %1 не может быть адресом модуля").arg(QLatin1String(address))))
            << error.toStdString();
    }
    EXPECT_FALSE(onNarrow.running());
    EXPECT_FALSE(check.start(TargetOf(QStringLiteral("192.168.1.235"), 502, 47808), error));
    EXPECT_EQ(error, QStringLiteral("С эмулятором проверяются только адреса 127.0.0.0/8; адрес 192.168.1.235 не "
                                    "проверяется."));
    // Not a fixture, so the rules are cleared by hand before the test ends.
    SetNetworkTargetRules({});
}

}  // namespace
}  // namespace rkv::test
