// The hidapi operations the program uses, behind an interface so that the
// module emulator can stand in for a device. One device is open at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rkv {

enum class OpenResult { Opened, NotFound, NoPermission };

class HidTransport {
public:
    virtual ~HidTransport() = default;
    // hid_init: true on success.
    virtual bool init() = 0;
    // hid_open with vendor and product id and no serial number.
    virtual OpenResult open(uint16_t vendorId, uint16_t productId) = 0;
    // hid_set_nonblocking(handle, 0 or 1).
    virtual void setNonBlocking(bool nonBlocking) = 0;
    // hid_write: the count handed over; the result is not examined by the protocol.
    virtual int write(const uint8_t* data, size_t length) = 0;
    // hid_read_timeout: > 0 a report arrived, 0 none within `milliseconds`, < 0 failure.
    virtual int readTimeout(uint8_t* data, size_t length, int milliseconds) = 0;
    // hid_close; harmless when nothing is open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // hid_exit.
    virtual void exit() = 0;
};

struct DeviceIdentity {
    uint16_t vendorId;
    uint16_t productId;
};

// Tried in this order; the first that opens is used.
inline constexpr DeviceIdentity kDeviceIdentities[2] = {{0x0483, 0x5750}, {0x28E9, 0x028A}};

// Tries both identities in order. NoPermission when no identity opened and at
// least one device was present but could not be opened.
OpenResult OpenModule(HidTransport& transport);

}  // namespace rkv
