// The emulated modules of rkv210_emulated (the window) and
// rkv210-cli-emulated (the command line), set up from the environment, so a
// trainer or a developer can try a hub of modules and their faults from a
// shell:
//
//   RKV210_EMULATED_MODULES=N           N modules (command line; default 1)
//   RKV210_EMULATOR_DELAY_US=N          each answer N microseconds late
//   RKV210_EMULATOR_UNPLUG_AFTER=M:K    module M is unplugged after K more reports
//   RKV210_EMULATOR_SILENT=M            module M receives and never answers
//   RKV210_EMULATOR_NO_ACCESS=M         module M is there but cannot be opened
//   RKV210_EMULATOR_DROP_WRITE=M:CODE   module M acknowledges the next write of
//                                       record CODE (decimal, e.g. 44: WDR) but keeps the old one
//   RKV210_EMULATOR_FORGET_ON_RESTART=M module M forgets its configuration when
//                                       an update restarts it
//   RKV210_EMULATOR_VARIANT=M:8A        module M is the GD32F450 variant (81: STM32F407)
//   RKV210_EMULATOR_FIXED=1             inputs and clock stand still (by default they
//                                       move, so trends and monitor show live values)
//
// The module's network side (Modbus TCP and BACnet/IP), on the loopback
// network only; the module's Ethernet record holds its address and BACnet
// port, and the programs' network check reaches loopback addresses only:
//   RKV210_EMULATOR_NET_ADDRESS=127.0.0.X  module 1's address (default 127.0.0.2;
//                                       module i has the address i - 1 above it)
//   RKV210_EMULATOR_MODBUS_PORT=N       its Modbus TCP port (default: a free port)
//   RKV210_EMULATOR_BACNET_PORT=N       its BACnet/IP port (default: a free port)
//                                       every module has the same two ports
//   RKV210_EMULATOR_NET_FAULT=M:NAME    module M's network side misbehaves: silent,
//                                       refuse, reset, malformed or slow
//   RKV210_EMULATOR_NET_SLOW_MS=N       how late a slow answer comes (default 2500)
//
// M counts from 1; a list takes several, separated by commas
// ("RKV210_EMULATOR_SILENT=2,4", "RKV210_EMULATOR_UNPLUG_AFTER=1:500,3:2000").
// Without "M:" a value with a number applies to module 1. Module i answers
// with serial number 22 06 i (2206001, 2206002, ...) and the path
// /dev/hidraw-emu<i-1>.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/network_target.h"
#include "tools/emulator/module_emulator.h"
#include "tools/emulator/network_emulator.h"

namespace rkv::emulated {

// A whole non-negative number, or nothing.
inline std::optional<long> WholeValue(const QByteArray& text, int base = 10) {
    bool ok = false;
    const long value = text.trimmed().toLong(&ok, base);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

// The (module, value) pairs of a list "M:V,M:V" or "M,M" (then value 1).
inline std::vector<std::pair<int, QByteArray>> FaultList(const char* name) {
    std::vector<std::pair<int, QByteArray>> list;
    const char* text = std::getenv(name);
    if (text == nullptr) return list;
    for (const QByteArray& item : QByteArray(text).split(',')) {
        if (item.trimmed().isEmpty()) continue;
        const qsizetype colon = item.indexOf(':');
        if (colon < 0) {
            const std::optional<long> m = WholeValue(item);
            if (m && *m >= 1) list.emplace_back(static_cast<int>(*m), QByteArray("1"));
        } else {
            const std::optional<long> m = WholeValue(item.left(colon));
            if (m && *m >= 1) list.emplace_back(static_cast<int>(*m), item.mid(colon + 1));
        }
    }
    return list;
}

inline long DelayMicroseconds() {
    const char* text = std::getenv("RKV210_EMULATOR_DELAY_US");
    if (text == nullptr) return 0;
    return WholeValue(QByteArray(text)).value_or(0);
}

// Inputs and clock move unless RKV210_EMULATOR_FIXED=1 asks for still values.
inline bool MovingInputs() {
    const char* text = std::getenv("RKV210_EMULATOR_FIXED");
    return text == nullptr || std::string(text) != "1";
}

inline int ModuleCount() {
    const char* text = std::getenv("RKV210_EMULATED_MODULES");
    if (text == nullptr) return 1;
    const std::optional<long> n = WholeValue(QByteArray(text));
    return n && *n >= 1 && *n <= 64 ? static_cast<int>(*n) : 1;
}

// Gives module `number` (from 1) its serial number and its faults.
inline void SetUp(ModuleEmulator& m, int number) {
    m.setLogging(false);
    m.setMoving(MovingInputs());
    {
        auto lock = m.lock();
        m.records().avsnc.serialYear = 22;
        m.records().avsnc.serialMonth = 6;
        m.records().avsnc.serialNumber = static_cast<uint16_t>(number);
    }
    for (const auto& [module, value] : FaultList("RKV210_EMULATOR_VARIANT"))
        if (module == number)
            if (const std::optional<long> code = WholeValue(value, 16); code && (*code == 0x81 || *code == 0x8A))
                m.setIdentity(1, static_cast<uint8_t>(*code), 0x0201);
    for (const auto& [module, value] : FaultList("RKV210_EMULATOR_UNPLUG_AFTER"))
        if (module == number)
            if (const std::optional<long> k = WholeValue(value)) m.unplugAfterReports(static_cast<int>(*k));
    for (const auto& [module, value] : FaultList("RKV210_EMULATOR_SILENT"))
        if (module == number) m.setSilent(true);
    for (const auto& [module, value] : FaultList("RKV210_EMULATOR_NO_ACCESS"))
        if (module == number) m.setNoPermission(true);
    for (const auto& [module, value] : FaultList("RKV210_EMULATOR_FORGET_ON_RESTART"))
        if (module == number) m.setForgetRecordsOnRestart(true);
    for (const auto& [module, value] : FaultList("RKV210_EMULATOR_DROP_WRITE"))
        if (module == number)
            if (const std::optional<long> code = WholeValue(value); code && *code < 256)
                m.dropNextWrite(static_cast<uint8_t>(*code));
}

inline uint16_t PortVariable(const char* name, uint16_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    const std::optional<long> n = WholeValue(QByteArray(text));
    return n && *n >= 1 && *n <= 65535 ? static_cast<uint16_t>(*n) : fallback;
}

// The ports of the modules' network sides: from the variables, or those the
// first module got.
struct NetworkPorts {
    uint16_t modbus = PortVariable("RKV210_EMULATOR_MODBUS_PORT", 0);
    uint16_t bacnet = PortVariable("RKV210_EMULATOR_BACNET_PORT", 0);
};

// Starts the network side of module `number` (from 1) and puts its address
// and BACnet port into the module's records; the programs' network check is
// kept to the loopback network and to the modules' Modbus port. Nothing,
// with `error` set, when the side cannot start (the module works on without it).
inline std::unique_ptr<NetworkEmulator> StartNetworkSide(ModuleEmulator& m, int number, NetworkPorts& ports,
                                                         QString& error) {
    SetNetworkTargetRules({true, ports.modbus != 0 ? ports.modbus : kModbusTcpPort});
    const char* text = std::getenv("RKV210_EMULATOR_NET_ADDRESS");
    const std::optional<Ipv4Address> base = ParseIpv4(QString::fromLatin1(text ? text : "127.0.0.2"));
    if (!base || !IsLoopback(*base)) {
        error = QStringLiteral("RKV210_EMULATOR_NET_ADDRESS: нужен адрес 127.0.0.X, а не «%1».")
                    .arg(QString::fromLatin1(text));
        return nullptr;
    }
    const Ipv4Address address = *base + static_cast<Ipv4Address>(number - 1);
    NetworkFault fault = NetworkFault::None;
    // "NAME" alone is module 1's fault.
    const char* faultText = std::getenv("RKV210_EMULATOR_NET_FAULT");
    if (faultText != nullptr && std::strchr(faultText, ':') == nullptr) {
        if (number == 1) fault = NetworkFaultNamed(QString::fromLatin1(faultText).trimmed());
    } else {
        for (const auto& [module, value] : FaultList("RKV210_EMULATOR_NET_FAULT"))
            if (module == number) fault = NetworkFaultNamed(QString::fromLatin1(value).trimmed());
    }
    const char* slowText = std::getenv("RKV210_EMULATOR_NET_SLOW_MS");
    const int slowMs = slowText ? static_cast<int>(WholeValue(QByteArray(slowText)).value_or(2500)) : 2500;
    NetworkSideSettings settings;
    settings.address = Ipv4Text(address);
    settings.modbusPort = ports.modbus;
    settings.bacnetPort = ports.bacnet;
    settings.deviceInstance = 208000 + static_cast<uint32_t>(number);
    {
        auto lock = m.lock();
        EthernetBlock& e = m.records().ethernet;
        StatusBlock& s = m.records().status;
        const uint8_t octets[4] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                                   static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
        const uint8_t mask[4] = {255, 0, 0, 0};
        std::memcpy(e.ip, octets, 4);
        std::memcpy(e.mask, mask, 4);
        std::memcpy(s.ip, octets, 4);
        std::memcpy(s.mask, mask, 4);
        settings.revision = QStringLiteral("%1.%2").arg(m.records().avsnc.fwMajor).arg(m.records().avsnc.fwMinor);
    }
    auto side = std::make_unique<NetworkEmulator>(settings, fault, slowMs);
    if (!side->start(error)) return nullptr;
    ports.modbus = side->modbusPort();
    ports.bacnet = side->bacnetPort();
    SetNetworkTargetRules({true, ports.modbus});
    {
        auto lock = m.lock();
        m.records().ethernet.bacnetPort = ports.bacnet;
    }
    return side;
}

}  // namespace rkv::emulated
