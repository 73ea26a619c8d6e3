/*
 * Adapts ReportProtocol to ModuleLink for a real module behind a HidTransport. Each link request
 * becomes the matching protocol call, with command arguments and record sizes taken from the
 * DeviceModel. An atomic flag tracks whether open() succeeded, since isOpen may be read from
 * another thread.
 */
#include "usb/report_link.h"

#include <cstring>

namespace rkv {

ReportLink::ReportLink(DeviceModel& model, HidTransport& transport)
    : model_(model), transport_(transport), protocol_(transport) {
    // A stop request ends any wait for an answer at its next slice.
    protocol_.setStopFlag(&model_.UsbStopRequest);
}

OpenResult ReportLink::open() {
    const OpenResult result = OpenModule(transport_);
    if (result != OpenResult::Opened) return result;
    transport_.setNonBlocking(false);
    // The flag is set only on success, so after NotFound or NoPermission isOpen stays false.
    open_.store(true);
    return result;
}

void ReportLink::close() {
    // The transport is closed even when the flag is clear, which covers a device the transport
    // holds without this link having opened it.
    if (open_.load() || transport_.isOpen()) transport_.close();
    open_.store(false);
}

bool ReportLink::identify(std::optional<Identity>& answer) {
    uint8_t report[kIdentityReportSize] = {};
    if (!protocol_.identity(report)) return false;
    // Bytes 4 and 5 form a little-endian version: 0x34 then 0x12 give 0x1234.
    answer = Identity{report[2], report[3], static_cast<uint16_t>(report[4] | (report[5] << 8))};
    return true;
}

bool ReportLink::readRecord(int32_t code, std::span<uint8_t> out, size_t& size) {
    // The size comes from the model's slot, not from the answer. A zero size or one larger than
    // `out` fails before anything is sent.
    size = ReadRecordSlotFor(model_, code).exchange.size();
    return size != 0 && size <= out.size() && protocol_.readRecord(static_cast<uint8_t>(code), out.data(), size);
}

bool ReportLink::writeRecord(int32_t code, std::span<const uint8_t> bytes) {
    return protocol_.writeRecord(static_cast<uint8_t>(code), bytes.data(), bytes.size());
}

bool ReportLink::writeSequence(std::span<const RecordWrite> records,
                               const std::function<void(uint8_t code)>& written) {
    return protocol_.writeSequence(records.data(), records.size(), written);
}

bool ReportLink::command(int32_t code) {
    const auto wire = static_cast<uint8_t>(code);
    uint8_t argument[8] = {};
    switch (code) {
    case USB_SetClock:
        std::memcpy(argument, &model_.ClockSetting, sizeof(ClockSettingData));
        return protocol_.command8(wire, argument);
    case USB_SetAOut1:
    case USB_SetAOut2:
    case USB_SetAOut3:
    case USB_SetAOut4: {
        // The channel index is the code's distance from USB_SetAOut1, and the float's bytes go out
        // in memory order.
        const float volts = model_.AoSetValue[static_cast<size_t>(code - USB_SetAOut1)].load();
        std::memcpy(argument, &volts, sizeof(volts));
        return protocol_.command4(wire, argument);
    }
    case USB_CalibrateChannel: {
        const uint32_t mask = model_.CalibrationChannelMask.load();
        std::memcpy(argument, &mask, sizeof(mask));
        return protocol_.command4(wire, argument, protocol_.flashAckWaitSlices());
    }
    // The module measures and stores its default calibration.
    case USB_DefaultADC:
    case USB_DefaultDAC: return protocol_.command(wire, protocol_.flashAckWaitSlices());
    // The erase always waits the fixed kEraseWaitSlices bound, which the protocol's setters cannot
    // shorten.
    case USB_EraseFlash: return protocol_.command(wire, kEraseWaitSlices);
    // Any other code is a plain request within the ordinary answer bound.
    default: return protocol_.command(wire);
    }
}

bool ReportLink::commandUnacknowledged(int32_t code) {
    return protocol_.commandUnacknowledged(static_cast<uint8_t>(code));
}

}  // namespace rkv
