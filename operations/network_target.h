// The address a network check goes to, and the PC's side of it: IPv4
// addresses as text, the module's subnet, which of the PC's interfaces sits
// in it, and the rule that keeps the emulated programs on the loopback
// network.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace rkv {

// An IPv4 address with the first octet in the most significant byte.
using Ipv4Address = uint32_t;

// "A.B.C.D" (each octet 0-255 in decimal, no sign, no white space, no
// leading zeros beyond a single 0), or nothing.
std::optional<Ipv4Address> ParseIpv4(const QString& text);
QString Ipv4Text(Ipv4Address address);
// The address from the four octets of a module record (first octet first).
Ipv4Address Ipv4FromOctets(const uint8_t octets[4]);

// The prefix length of a contiguous mask (255.255.255.0: 24), or nothing.
std::optional<int> PrefixLength(Ipv4Address mask);
Ipv4Address MaskOfPrefix(int prefix);
// "192.168.1.0/24", or "192.168.1.0 (маска 255.0.255.0)" for a mask with holes.
QString SubnetText(Ipv4Address address, Ipv4Address mask);

bool IsLoopback(Ipv4Address address);

// The ports a check may go to, typed in the window or given on the command line.
inline constexpr int kLowestPort = 1;
inline constexpr int kHighestPort = 65535;
inline bool IsPortNumber(long long value) { return kLowestPort <= value && value <= kHighestPort; }
// The window's message for a port outside that range; `portName` names the
// field ("Порт Modbus TCP").
QString PortRangeMessage(const QString& portName);
// The command line's message for a value that is no port.
QString PortValueMessage(const QString& typed);

// One IPv4 address of one of the PC's interfaces.
struct PcAddress {
    QString interfaceName;
    Ipv4Address address = 0;
    Ipv4Address mask = 0;
};

// The PC's interfaces, behind an interface so that a test can give any list.
class PcInterfaces {
public:
    virtual ~PcInterfaces() = default;
    // The IPv4 addresses of the interfaces that are up.
    virtual std::vector<PcAddress> addresses() const = 0;
};

// The system's list (QNetworkInterface).
class SystemPcInterfaces final : public PcInterfaces {
public:
    std::vector<PcAddress> addresses() const override;
};

// What the PC side tells about reaching `module` in its subnet `mask`.
struct PcSideFinding {
    bool inSubnet = false;            // some PC address is in the module's subnet
    std::vector<PcAddress> matching;  // the PC addresses in the module's subnet
    bool sameAddress = false;         // a PC interface holds the module's own address
    QString text;                     // one line for the user (Russian)
};
PcSideFinding FindPcSide(Ipv4Address module, Ipv4Address mask, const std::vector<PcAddress>& pc);

// Where a check may go. The emulated programs allow the loopback network
// only, so that nothing they do reaches a real network, and bring their
// emulator's Modbus port.
struct NetworkTargetRules {
    bool loopbackOnly = false;
    std::optional<uint16_t> modbusPort;  // the default port instead of 502
};
void SetNetworkTargetRules(const NetworkTargetRules& rules);
NetworkTargetRules CurrentNetworkTargetRules();

inline constexpr uint16_t kModbusTcpPort = 502;
inline constexpr uint16_t kBacnetIpPort = 47808;

// The Modbus port a check uses when none is typed.
uint16_t DefaultModbusPort();

// Whether a check may go to `address` (in a subnet of `mask`, when known);
// when not, `error` says why (Russian). A broadcast address, of the whole
// network or of the module's subnet, is never a target. Without the mask an
// address ending in .255 is refused: it is the broadcast address of every
// subnet of /24 or wider, the masks a module is given in practice; with a
// mask (A.B.C.D/NN) it is a host address when the mask says so.
bool TargetAllowed(Ipv4Address address, QString& error, std::optional<Ipv4Address> mask = std::nullopt);

}  // namespace rkv
