// The module over USB: the report protocol spoken over the HID transport.
#pragma once

#include <atomic>

#include "model/device_model.h"
#include "usb/hid_transport.h"
#include "usb/module_link.h"
#include "usb/report_protocol.h"

namespace rkv {

class ReportLink final : public ModuleLink {
public:
    // The model gives the arguments of short commands and the sizes of records.
    ReportLink(DeviceModel& model, HidTransport& transport);

    // Opens the module under either identity, in blocking mode.
    OpenResult open();
    // Closes the device, if open (harmless when it is not).
    void close();

    bool isOpen() const override { return open_.load(); }
    bool checksIdentity() const override { return true; }
    bool restarts() const override { return true; }
    void dropLateAnswers() override { protocol_.drainInput(); }
    bool identify(std::optional<Identity>& answer) override;
    bool readRecord(int32_t code, std::span<uint8_t> out, size_t& size) override;
    bool writeRecord(int32_t code, std::span<const uint8_t> bytes) override;
    bool lastWriteSentWhole() const override { return protocol_.lastWriteSentWhole(); }
    bool writeSequence(std::span<const RecordWrite> records,
                       const std::function<void(uint8_t code)>& written) override;
    bool command(int32_t code) override;
    bool commandUnacknowledged(int32_t code) override;
    bool abandoned() const override { return protocol_.abandoned(); }

    ReportProtocol& protocol() { return protocol_; }

private:
    DeviceModel& model_;
    HidTransport& transport_;
    ReportProtocol protocol_;
    std::atomic<bool> open_{false};
};

}  // namespace rkv
