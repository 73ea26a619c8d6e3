/*
 * Parses and prints IPv4 addresses as 32-bit numbers with the first octet in the top byte, and
 * converts masks to prefix lengths and back. It lists the PC's IPv4 addresses and finds which of
 * them lie in the module's subnet. It also decides whether an address may be checked at all. The
 * target rules are one process-wide value behind a mutex, so a SetNetworkTargetRules call on one
 * thread is seen whole by TargetAllowed or DefaultModbusPort on another.
 */
#include "operations/network_target.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QStringList>
#include <mutex>

#include "model/parameter_catalogue.h"

namespace rkv {

QString PortRangeMessage(const QString& portName) {
    return RangeMessage(portName, LimitKind::Whole, kLowestPort, kHighestPort);
}

QString PortValueMessage(const QString& typed) {
    return QStringLiteral("Некорректный порт: %1 (нужно целое число от %2 до %3).")
        .arg(typed)
        .arg(kLowestPort)
        .arg(kHighestPort);
}

std::optional<Ipv4Address> ParseIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    Ipv4Address address = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3) return std::nullopt;
        if (part.size() > 1 && part[0] == QLatin1Char('0')) return std::nullopt;
        int octet = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
            octet = octet * 10 + (c.unicode() - '0');
        }
        if (octet > 255) return std::nullopt;
        address = (address << 8) | static_cast<Ipv4Address>(octet);
    }
    return address;
}

QString Ipv4Text(Ipv4Address a) {
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

Ipv4Address Ipv4FromOctets(const uint8_t o[4]) {
    return (Ipv4Address(o[0]) << 24) | (Ipv4Address(o[1]) << 16) | (Ipv4Address(o[2]) << 8) | Ipv4Address(o[3]);
}

std::optional<int> PrefixLength(Ipv4Address mask) {
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)) != 0) ++prefix;
    if (MaskOfPrefix(prefix) != mask) return std::nullopt;
    return prefix;
}

Ipv4Address MaskOfPrefix(int prefix) {
    // Prefixes 0 and 32 are handled first because shifting a 32-bit value by 32 is undefined in
    // C++.
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return ~(0xFFFFFFFFu >> prefix);
}

QString SubnetText(Ipv4Address address, Ipv4Address mask) {
    const Ipv4Address net = address & mask;
    if (const std::optional<int> prefix = PrefixLength(mask)) return Ipv4Text(net) + QStringLiteral("/%1").arg(*prefix);
    return QStringLiteral("%1 (маска %2)").arg(Ipv4Text(net), Ipv4Text(mask));
}

bool IsLoopback(Ipv4Address address) { return (address >> 24) == 127; }

// One entry per IPv4 address of each interface that is up, so an interface with two addresses
// appears twice; loopback interfaces are not filtered out.
std::vector<PcAddress> SystemPcInterfaces::addresses() const {
    std::vector<PcAddress> list;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            list.push_back({i.humanReadableName(), e.ip().toIPv4Address(), e.netmask().toIPv4Address()});
        }
    }
    return list;
}

PcSideFinding FindPcSide(Ipv4Address module, Ipv4Address mask, const std::vector<PcAddress>& pc) {
    PcSideFinding f;
    const QString subnet = SubnetText(module, mask);
    for (const PcAddress& a : pc) {
        if (a.address == module) f.sameAddress = true;
        if ((a.address & mask) == (module & mask)) f.matching.push_back(a);
    }
    f.inSubnet = !f.matching.empty();
    auto describe = [](const PcAddress& a) {
        const std::optional<int> prefix = PrefixLength(a.mask);
        const QString address = prefix ? QStringLiteral("%1/%2").arg(Ipv4Text(a.address)).arg(*prefix)
                                       : QStringLiteral("%1 маска %2").arg(Ipv4Text(a.address), Ipv4Text(a.mask));
        return QStringLiteral("%1 (%2)").arg(address, a.interfaceName);
    };
    if (f.inSubnet) {
        QStringList names;
        for (const PcAddress& a : f.matching) names << describe(a);
        f.text = QStringLiteral("ПК в подсети %1 модуля: %2").arg(subnet, names.join(QStringLiteral(", ")));
    } else {
        QStringList names;
        for (const PcAddress& a : pc) names << describe(a);
        f.text = QStringLiteral("ПК не в подсети %1 модуля: %2")
                     .arg(subnet, names.isEmpty() ? QStringLiteral("у ПК нет адресов IPv4")
                                                  : QStringLiteral("адреса ПК ") + names.join(QStringLiteral(", ")));
    }
    if (f.sameAddress)
        f.text += QStringLiteral("; адрес модуля %1 занят самим ПК").arg(Ipv4Text(module));
    return f;
}

namespace {
// Function-local statics are built on first use; the rules start default-constructed, with no
// loopback limit and no Modbus port.
std::mutex& RulesMutex() {
    static std::mutex m;
    return m;
}
NetworkTargetRules& Rules() {
    static NetworkTargetRules rules;
    return rules;
}
}  // namespace

void SetNetworkTargetRules(const NetworkTargetRules& rules) {
    std::lock_guard<std::mutex> lock(RulesMutex());
    Rules() = rules;
}

// Returns a copy, so callers never hold the lock while they use the rules.
NetworkTargetRules CurrentNetworkTargetRules() {
    std::lock_guard<std::mutex> lock(RulesMutex());
    return Rules();
}

uint16_t DefaultModbusPort() { return CurrentNetworkTargetRules().modbusPort.value_or(kModbusTcpPort); }

bool TargetAllowed(Ipv4Address address, QString& error, std::optional<Ipv4Address> mask) {
    if (address == 0 || address == 0xFFFFFFFFu || (address >> 28) >= 0xE) {
        error = QStringLiteral("Адрес %1 не может быть адресом модуля.").arg(Ipv4Text(address));
        return false;
    }
    // In a subnet of more than two addresses the first is the network's and
    // the last its broadcast address.
    if (mask && *mask != 0 && (~*mask) > 1 && ((address & ~*mask) == 0 || (address & ~*mask) == ~*mask)) {
        error = QStringLiteral("Адрес %1 не может быть адресом модуля в подсети %2.")
                    .arg(Ipv4Text(address), SubnetText(address, *mask));
        return false;
    }
    // Without a mask only .255 is refused; an address ending in .0 passes this test.
    if (!mask && (address & 0xFF) == 0xFF) {
        error = QStringLiteral("Адрес %1 не может быть адресом модуля: в подсети /24 и шире это широковещательный адрес.")
                    .arg(Ipv4Text(address));
        return false;
    }
    // The rules are read last, after every address test, so a refused address reports its own
    // reason first.
    if (CurrentNetworkTargetRules().loopbackOnly && !IsLoopback(address)) {
        error = QStringLiteral("С эмулятором проверяются только адреса 127.0.0.0/8; адрес %1 не проверяется.")
                    .arg(Ipv4Text(address));
        return false;
    }
    return true;
}

}  // namespace rkv
