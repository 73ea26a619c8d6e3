// The network check against a module that misbehaves on purpose: Modbus
// answers that do not prove what they seem to (registers not asked for,
// another unit's answer, bytes outside ASCII), datagrams from the module's
// BACnet port that are no I-Am, I-Ams out of range, and floods of I-Ams
// from other ports that must cost bounded memory, output and time.
#include <gtest/gtest.h>

#include <QSet>

#include "tests/netcheck/hostile_peer.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

const NetStep& Modbus(const NetCheckResult& r) { return r.steps.at(1); }
const NetStep& Bacnet(const NetCheckResult& r) { return r.steps.at(2); }

NetCheckResult CheckPeer(const HostilePeer& peer, NetCheckTimeouts timeouts = ShortTimeouts()) {
    const FakeInterfaces pc = LoopbackPc();
    return Check(peer.target(), pc, timeouts);
}

QByteArray Identification(const QByteArray& vendor) {
    return Hex("2B 0E 01 01 00 00 03 00") + char(vendor.size()) + vendor + Hex("01 03") + "P-1" + Hex("02 03") + "1.0";
}

// ---- Modbus TCP: what the answer proves ----------------------------------------

struct ModbusCase {
    const char* name;
    std::vector<ModbusReply> replies;
    NetOutcome outcome;
    const char* text;  // the step's whole text
};

TEST(HostileModbus, AnAnswerProvesOnlyWhatItCarries) {
    const ModbusCase cases[] = {
        {"one register, as asked", {{Hex("AB 01")}, {Hex("03 02 1234")}}, NetOutcome::Ok,
         "сервер Modbus (идентификацию не поддерживает, исключение 01 (недопустимая функция)): регистр 0 = 4660"},
        {"zero registers for one", {{Hex("AB 01")}, {Hex("03 00")}}, NetOutcome::Failed,
         "ответ не по протоколу Modbus TCP: число байт регистров 0 вместо 2"},
        {"two registers for one", {{Hex("AB 01")}, {Hex("03 04 0001 0002")}}, NetOutcome::Failed,
         "ответ не по протоколу Modbus TCP: число байт регистров 4 вместо 2"},
        {"another unit's identification", {{Identification("ACME"), 1}}, NetOutcome::Failed,
         "ответ не по протоколу Modbus TCP: номер устройства 1 вместо 255"},
        {"another unit's exception", {{Hex("AB 01"), 0}}, NetOutcome::Failed,
         "ответ не по протоколу Modbus TCP: номер устройства 0 вместо 255"},
        {"bytes outside ASCII", {{Identification(QByteArray("V\xC9\x1B[8m\x00\x7F\\", 9))}}, NetOutcome::Ok,
         "сервер Modbus: производитель «V\\xc9\\x1b[8m\\x00\\x7f\\», изделие «P-1», версия «1.0»"},
    };
    const FakeInterfaces pc = LoopbackPc();
    InEachLocale([&] {
        int n = 40;
        for (const ModbusCase& c : cases) {
            HostilePeer peer({ModuleAddress(n++), c.replies, {IAmDatagram(7)}, 0, {}});
            const NetCheckResult r = Check(peer.target(), pc);
            EXPECT_EQ(Modbus(r).outcome, c.outcome) << c.name;
            EXPECT_EQ(Modbus(r).cause, c.outcome == NetOutcome::Ok ? NetCause::None : NetCause::Malformed) << c.name;
            EXPECT_EQ(Modbus(r).text, QString::fromUtf8(c.text)) << c.name;
            EXPECT_EQ(r.answered, c.outcome == NetOutcome::Ok) << c.name;
        }
    });
}

// ---- BACnet/IP: what comes from the module's port ------------------------------

struct BacnetCase {
    const char* name;
    std::vector<QByteArray> datagrams;
    NetOutcome outcome;
    NetCause cause;
    const char* text;  // the step's whole text (a failure's, after "нет I-Am за 1 с")
};

TEST(HostileBacnet, StrayDatagramsDoNotHideTheIAmAndAreNamedWithoutIt) {
    const QByteArray badLength = Hex("81 0A 0030 01 00 10 08");
    const QByteArray whoIs = Hex("81 0A 0008 01 00 10 08");
    const BacnetCase cases[] = {
        {"a malformed datagram, then the I-Am", {badLength, IAmDatagram(7)}, NetOutcome::Ok, NetCause::None,
         "I-Am: устройство 7, производитель 65535, APDU до 480 байт, сегментация: нет"},
        {"a Who-Is, then the I-Am", {whoIs, IAmDatagram(8)}, NetOutcome::Ok, NetCause::None,
         "I-Am: устройство 8, производитель 65535, APDU до 480 байт, сегментация: нет"},
        {"a malformed datagram alone", {badLength}, NetOutcome::Failed, NetCause::Malformed,
         "; с адреса модуля — 1 датаграмма не по протоколу BACnet/IP (длина BVLC 48 при датаграмме 8 байт)"},
        {"two malformed and a Who-Is", {badLength, Hex("80"), whoIs}, NetOutcome::Failed, NetCause::Malformed,
         "; с адреса модуля — 2 датаграммы не по протоколу BACnet/IP (первая: длина BVLC 48 при датаграмме 8 байт), "
         "1 датаграмма BACnet/IP, но не I-Am"},
        {"five Who-Is", {whoIs, whoIs, whoIs, whoIs, whoIs}, NetOutcome::Failed, NetCause::NoAnswer,
         "; с адреса модуля — 5 датаграмм BACnet/IP, но не I-Am"},
        {"the reserved instance", {IAmDatagram(4194303)}, NetOutcome::Failed, NetCause::Malformed,
         "; с адреса модуля — 1 датаграмма не по протоколу BACnet/IP (номер устройства 4194303 вне 0-4194302)"},
        {"a maximum APDU of 0", {Hex("81 0A 0014 01 00 10 00 C4 02000009 21 00 91 03 22 FFFF")}, NetOutcome::Failed,
         NetCause::Malformed,
         "; с адреса модуля — 1 датаграмма не по протоколу BACnet/IP (максимальная длина APDU 0 вне 50-65535)"},
    };
    const FakeInterfaces pc = LoopbackPc();
    InEachLocale([&] {
        int n = 60;
        for (const BacnetCase& c : cases) {
            HostilePeer peer({ModuleAddress(n++), {{Identification("ACME")}}, c.datagrams, 0, {}});
            const NetCheckResult r = Check(peer.target(), pc);
            EXPECT_EQ(Bacnet(r).outcome, c.outcome) << c.name;
            EXPECT_EQ(Bacnet(r).cause, c.cause) << c.name;
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(Bacnet(r).text, c.outcome == NetOutcome::Ok ? text : QStringLiteral("нет I-Am за 1 с") + text)
                << c.name;
            EXPECT_EQ(Bacnet(r).iAm.has_value(), c.outcome == NetOutcome::Ok) << c.name;
            EXPECT_EQ(peer.whoIsReceived(), 1) << c.name;
        }
    });
}

// ---- floods of I-Ams from other ports --------------------------------------------

// 10,000 I-Ams from eight other devices while the module's own I-Am comes
// 300 ms later: the check finds the module, names five other senders once
// each and counts the answers of the rest.
TEST(BacnetFlood, TenThousandIAmsAreBoundedAndTheModuleIsStillFound) {
    HostileScript script{ModuleAddress(80), {{Identification("ACME")}}, {IAmDatagram(5)}, 300, {}};
    script.flood = {ModuleAddress(81), 8, 10000, 5000};
    HostilePeer peer(script);
    InEachLocale([&] {
        const NetCheckResult r = CheckPeer(peer, {800, 800, 3000});
        peer.stopFlood();
        const NetStep& b = Bacnet(r);
        ASSERT_EQ(b.outcome, NetOutcome::Ok) << b.text.toStdString();
        EXPECT_EQ(b.iAm->deviceInstance, 5u);
        ASSERT_EQ(b.otherDevices.size(), kOtherDevicesShown);
        EXPECT_EQ(QSet<QString>(b.otherDevices.begin(), b.otherDevices.end()).size(), kOtherDevicesShown)
            << "each sender once";
        // Only the three senders not named are counted, each at most its share.
        EXPECT_GT(b.otherAnswersNotShown, 0);
        EXPECT_LE(b.otherAnswersNotShown, 3 * 10000 / 8);
        EXPECT_TRUE(b.text.contains(QStringLiteral("; ответил и другой адрес: ") + b.otherDevices.first()));
        EXPECT_TRUE(b.text.endsWith(QStringLiteral(" с других адресов"))) << b.text.toStdString();
        EXPECT_LT(b.text.size(), 400) << "the text does not grow with the flood";
        EXPECT_LT(r.line.size(), 400);
    });
}

// A sender at full speed that goes on far beyond the step's wait: the check
// stops reading at its deadline (or its cap of datagrams) while the flood is
// still on, and what it keeps and says stays small.
TEST(BacnetFlood, AnEndlessFloodEndsAtTheDeadline) {
    HostileScript script{ModuleAddress(82), {{Identification("ACME")}}, {}, 0, {}};
    script.flood = {ModuleAddress(83), 1, 50000000, 30000};
    HostilePeer peer(script);
    const NetCheckResult r = CheckPeer(peer, {800, 800, 1000});
    const bool stillFlooding = peer.flooding();
    const int sent = peer.floodSent();
    peer.stopFlood();
    const NetStep& b = Bacnet(r);
    EXPECT_TRUE(stillFlooding) << "the check ended while datagrams kept coming (" << sent << " sent)";
    EXPECT_EQ(b.outcome, NetOutcome::Failed);
    EXPECT_EQ(b.cause, NetCause::OtherAddress);
    EXPECT_EQ(b.otherDevices.size(), 1);
    EXPECT_EQ(b.otherAnswersNotShown, 0) << "repeats of a named sender are not counted again";
    EXPECT_EQ(b.text, QStringLiteral("I-Am пришёл только с другого адреса: %1, устройство 300000")
                          .arg(b.otherDevices.first().section(QLatin1Char(','), 0, 0)));
    // A generous bound: the wait is 1 s, the flood would go on for 30 s.
    EXPECT_LT(b.ms, 15000);
}

// Many senders at full speed: the count of the rest goes up, the list does not.
TEST(BacnetFlood, ManySendersAreNamedUpToTheLimitAndCounted) {
    HostileScript script{ModuleAddress(84), {{Identification("ACME")}}, {}, 0, {}};
    script.flood = {ModuleAddress(85), 40, 50000000, 30000};
    HostilePeer peer(script);
    const NetCheckResult r = CheckPeer(peer, {800, 800, 1000});
    peer.stopFlood();
    const NetStep& b = Bacnet(r);
    EXPECT_EQ(b.cause, NetCause::OtherAddress);
    EXPECT_EQ(b.otherDevices.size(), kOtherDevicesShown);
    EXPECT_GT(b.otherAnswersNotShown, 0);
    EXPECT_LE(b.otherAnswersNotShown, kDatagramsPerStep) << "no more datagrams are taken than the cap";
    EXPECT_TRUE(b.text.contains(QStringLiteral(" и ещё "))) << b.text.toStdString();
    EXPECT_LT(b.text.size(), 400);
}

}  // namespace
}  // namespace rkv::test
