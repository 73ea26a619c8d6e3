#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "usb/hid_transport.h"

struct hid_device_;
struct hid_device_info;

namespace rkv {

// Every output report reaches the module at this length (report id
// included): the longest output report, the data chunk. The Windows HID
// layer pads a shorter report with zeros up to the device's output report
// length; Linux hidraw sends what it is given, so the transport pads.
inline constexpr size_t kOutputReportLength = 64;

// The hidapi calls the transport makes. The real library by default; tests
// put their own in place to see what is handed to it.
struct HidapiFunctions {
    int (*init)();
    int (*exit)();
    hid_device_* (*open)(unsigned short vendorId, unsigned short productId, const wchar_t* serial);
    hid_device_info* (*enumerate)(unsigned short vendorId, unsigned short productId);
    void (*freeEnumeration)(hid_device_info* list);
    int (*setNonblocking)(hid_device_* device, int nonblock);
    int (*write)(hid_device_* device, const unsigned char* data, size_t length);
    int (*readTimeout)(hid_device_* device, unsigned char* data, size_t length, int milliseconds);
    void (*close)(hid_device_* device);
    hid_device_* (*openPath)(const char* path);
};

// The functions of the hidapi library.
HidapiFunctions LibraryHidapi();

// HidTransport over the hidapi library (hidraw backend on Linux).
class HidapiTransport final : public HidTransport {
public:
    HidapiTransport() : HidapiTransport(LibraryHidapi()) {}
    explicit HidapiTransport(const HidapiFunctions& hid) : hid_(hid) {}
    ~HidapiTransport() override;
    bool init() override;
    OpenResult open(uint16_t vendorId, uint16_t productId) override;
    void setNonBlocking(bool nonBlocking) override;
    // Hands the report over padded with zeros to kOutputReportLength.
    int write(const uint8_t* data, size_t length) override;
    int readTimeout(uint8_t* data, size_t length, int milliseconds) override;
    void close() override;
    bool isOpen() const override { return device_ != nullptr; }
    void exit() override;

    // Binds the transport to one device: open() then opens that device's
    // path when asked for its identity and finds nothing under any other, so
    // the worker's opening and reopening reach this device only. Unbound (the
    // default), open() takes the first device with the identity.
    void bindToPath(const std::string& path, uint16_t vendorId, uint16_t productId);

private:
    OpenResult openBound(uint16_t vendorId, uint16_t productId);

    HidapiFunctions hid_;
    hid_device_* device_ = nullptr;
    std::string boundPath_;
    DeviceIdentity boundIdentity_{0, 0};
};

// A connected device of one of the module's identities as the HID layer
// lists it.
struct HidDeviceEntry {
    std::string path;  // hidraw path on Linux
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Lists the connected devices of both identities, in identity order and by
// path within one identity (hidraw2 before hidraw10).
std::vector<HidDeviceEntry> EnumerateModules(const HidapiFunctions& hid = LibraryHidapi());
// Whether the HID layer starts (hid_init succeeds); without it no module can
// be found (under Wine, hidapi's Windows side does not start).
bool HidLayerStarts(const HidapiFunctions& hid = LibraryHidapi());

}  // namespace rkv
