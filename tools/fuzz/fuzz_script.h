// A HidTransport whose input reports come from the fuzzer's bytes, for the
// targets that drive the report protocol and the worker. Each report is a
// header byte and its bytes: 0xFF a wait that finds nothing, 0xFE a failed
// read, anything else a report of (header % 65) bytes that follow. The end
// of the input is a failed read (the device has gone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "usb/hid_transport.h"

namespace rkv::fuzz {

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

class ScriptTransport : public HidTransport {
public:
    ScriptTransport(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool init() override { return true; }
    OpenResult open(uint16_t, uint16_t) override {
        open_ = true;
        return OpenResult::Opened;
    }
    void setNonBlocking(bool) override {}
    int write(const uint8_t* data, size_t length) override {
        // Every output report has one of the four forms.
        Check(open_);
        Check(length == 2 || length == 6 || length == 10 || length == 64);
        Check(data[0] >= 0x20 && data[0] <= 0x23);
        Check((data[0] == 0x21) == (length == 2) && (data[0] == 0x22) == (length == 6) &&
              (data[0] == 0x23) == (length == 10) && (data[0] == 0x20) == (length == 64));
        lastId_ = data[0];
        lastCode_ = data[1];
        ++writes_;
        onWrite(data, length);
        return static_cast<int>(length);
    }
    int readTimeout(uint8_t* out, size_t length, int milliseconds) override {
        Check(open_);
        // Nothing is ever waiting before a command: the drain finds nothing.
        if (milliseconds == 0)
            return 0;
        if (position_ >= size_)
            return -1;
        const uint8_t header = data_[position_++];
        if (header == 0xFF)
            return 0;
        if (header == 0xFE)
            return -1;
        const size_t available = size_ - position_;
        const size_t reportLength = std::min<size_t>(header % 65, available);
        const size_t n = std::min(reportLength, length);
        std::memcpy(out, data_ + position_, n);
        onReport(data_ + position_, n);
        position_ += reportLength;
        return static_cast<int>(n);
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void exit() override { open_ = false; }

    bool exhausted() const { return position_ >= size_; }
    int writes() const { return writes_; }

protected:
    virtual void onWrite(const uint8_t*, size_t) {}
    virtual void onReport(const uint8_t*, size_t) {}
    uint8_t lastId_ = 0;
    uint8_t lastCode_ = 0;

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool open_ = false;
    int writes_ = 0;
};

}  // namespace rkv::fuzz
