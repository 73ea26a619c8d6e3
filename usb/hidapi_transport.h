#pragma once

#include "usb/hid_transport.h"

struct hid_device_;

namespace rkv {

// HidTransport over the hidapi library (hidraw backend on Linux).
class HidapiTransport final : public HidTransport {
public:
    HidapiTransport() = default;
    ~HidapiTransport() override;
    bool init() override;
    OpenResult open(uint16_t vendorId, uint16_t productId) override;
    void setNonBlocking(bool nonBlocking) override;
    int write(const uint8_t* data, size_t length) override;
    int readTimeout(uint8_t* data, size_t length, int milliseconds) override;
    void close() override;
    bool isOpen() const override { return device_ != nullptr; }
    void exit() override;

private:
    hid_device_* device_ = nullptr;
};

}  // namespace rkv
