// The module's network side for tests and the emulated programs: a Modbus
// TCP server (identification objects of the module, holding registers that
// read as zeros, every other function refused with an exception, nothing
// ever written) and a BACnet/IP device that answers Who-Is with an I-Am sent
// back to the asker alone, filtering by the Who-Is range as the standard
// says. It binds to one loopback address only (127.0.0.x) and runs on a
// thread of its own, so it answers whatever the caller's thread is doing.
// The frames here are written apart from the check's own, byte by byte.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

class QThread;

namespace rkv {

class NetworkSideServer;

struct NetworkSideSettings {
    QString address = QStringLiteral("127.0.0.2");
    uint16_t modbusPort = 0;  // 0: any free port (see modbusPort())
    uint16_t bacnetPort = 0;  // 0: any free port
    QString vendor = QStringLiteral("VELTRO");
    QString product = QStringLiteral("VELTRO-208");
    QString revision = QStringLiteral("3.0");
    bool identification = true;    // false: Read Device Identification is refused with exception 01
    uint32_t deviceInstance = 208001;
    uint16_t vendorId = 65535;     // no vendor's assigned number
    uint16_t maxApdu = 480;
    uint8_t segmentation = 3;      // none
    // A second BACnet device on another loopback address that answers each
    // Who-Is the module gets (instance deviceInstance + 1), faults or not;
    // empty: none.
    QString secondDeviceAddress;
};

// Named misbehaviour.
enum class NetworkFault {
    None,
    Silent,     // receives every request and answers none
    Refuse,     // the Modbus port is closed (connections refused); BACnet answers
    Reset,      // every Modbus connection is reset at once; BACnet answers
    Malformed,  // answers that break their protocol's layout
    Slow,       // every answer comes slowMs late
};

// "silent", "refuse", "reset", "malformed", "slow"; None for anything else.
NetworkFault NetworkFaultNamed(const QString& name, bool* known = nullptr);

class NetworkEmulator {
public:
    explicit NetworkEmulator(NetworkSideSettings settings = {}, NetworkFault fault = NetworkFault::None,
                             int slowMs = 2500);
    ~NetworkEmulator();
    NetworkEmulator(const NetworkEmulator&) = delete;
    NetworkEmulator& operator=(const NetworkEmulator&) = delete;

    // Binds both sides; false with `error` when the address is not a
    // loopback address or a port cannot be taken.
    bool start(QString& error);
    uint16_t modbusPort() const { return modbusPort_; }
    uint16_t bacnetPort() const { return bacnetPort_; }
    uint16_t secondDevicePort() const { return secondPort_; }
    const NetworkSideSettings& settings() const { return settings_; }

    // What reached it, for tests.
    int modbusRequests() const { return modbusRequests_.load(); }
    int whoIsReceived() const { return whoIs_.load(); }
    int writesRefused() const { return writes_.load(); }

private:
    NetworkSideSettings settings_;
    NetworkFault fault_;
    int slowMs_;
    uint16_t modbusPort_ = 0;
    uint16_t bacnetPort_ = 0;
    uint16_t secondPort_ = 0;
    std::atomic<int> modbusRequests_{0};
    std::atomic<int> whoIs_{0};
    std::atomic<int> writes_{0};
    std::unique_ptr<QThread> thread_;
    NetworkSideServer* server_ = nullptr;  // lives on thread_
    friend class NetworkSideServer;
};

}  // namespace rkv
