// A transport that hands every call to another one (most often the module
// emulator). Used as it is, it lends a transport it does not own; tests and
// benchmarks derive from it to watch or change one call.
#pragma once

#include "usb/hid_transport.h"

namespace rkv {

class ForwardingTransport : public HidTransport {
public:
    explicit ForwardingTransport(HidTransport& inner) : inner_(inner) {}
    // Not copied: lending a forwarding transport must forward to it, not
    // copy out what it forwards to.
    ForwardingTransport(const ForwardingTransport&) = delete;
    ForwardingTransport& operator=(const ForwardingTransport&) = delete;
    bool init() override { return inner_.init(); }
    OpenResult open(uint16_t vendorId, uint16_t productId) override { return inner_.open(vendorId, productId); }
    void setNonBlocking(bool nonBlocking) override { inner_.setNonBlocking(nonBlocking); }
    int write(const uint8_t* data, size_t length) override { return inner_.write(data, length); }
    int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
        return inner_.readTimeout(data, length, milliseconds);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    void exit() override { inner_.exit(); }

protected:
    HidTransport& inner_;
};

}  // namespace rkv
