#include "usb/report_protocol.h"

#include <algorithm>
#include <cstring>

namespace rkv {

void ReportProtocol::sendPlain(uint8_t code) {
    bufferTx_[0] = kReportPlain;
    bufferTx_[1] = code;
    transport_.write(bufferTx_, 2);
}

// Waits for one input report of up to `length` bytes in 100 ms slices; a
// failed read, or no report within `slices` slices, is a failure.
bool ReportProtocol::waitReport(size_t length, int slices) {
    for (int i = 0; i < slices; ++i) {
        const int got = transport_.readTimeout(bufferRx_, length, kWaitSliceMs);
        if (got < 0) return false;
        if (got > 0) return true;
    }
    return false;
}

bool ReportProtocol::readRecord(uint8_t code, void* out, size_t size) {
    if (size > kBufferSize) return false;
    sendPlain(code);
    size_t position = 0;
    for (;;) {
        std::memset(bufferRx_, 0, sizeof bufferRx_);
        if (!waitReport(kReportSize, answerSlices_)) return false;
        const size_t still = static_cast<size_t>(bufferRx_[2]) | (static_cast<size_t>(bufferRx_[3]) << 8);
        const size_t n = bufferRx_[4];
        // An answer that would not fit the buffer is a failed read; nothing
        // is written past the buffer.
        if (still > kBufferSize || n > kChunkCapacity || position + n > kBufferSize) return false;
        std::memcpy(buf_ + position, bufferRx_ + 5, n);
        if (still == n) break;
        position += kChunkCapacity;
        if (position >= kBufferSize) return false;
        sendPlain(kReadContinuation);
    }
    std::memcpy(out, buf_, size);
    return true;
}

bool ReportProtocol::writeRecord(uint8_t code, const void* data, size_t size) {
    if (size > kBufferSize) return false;
    std::memcpy(buf_, data, size);
    size_t still = size;
    size_t offset = 0;
    uint8_t operation = code;
    while (still != 0) {
        const size_t n = std::min(still, kChunkCapacity);
        std::memset(bufferTx_, 0, sizeof bufferTx_);
        bufferTx_[0] = kReportData;
        bufferTx_[1] = operation;
        bufferTx_[2] = static_cast<uint8_t>(still & 0xFFu);
        bufferTx_[3] = static_cast<uint8_t>((still >> 8) & 0xFFu);
        bufferTx_[4] = static_cast<uint8_t>(n);
        std::memcpy(bufferTx_ + 5, buf_ + offset, n);
        transport_.write(bufferTx_, kReportSize);
        offset += n;
        still -= n;
        if (!waitReport(kAckReportSize, answerSlices_)) return false;
        operation = kWriteContinuation;
    }
    return true;
}

bool ReportProtocol::command(uint8_t code, int waitSlices) {
    sendPlain(code);
    return waitReport(kAckReportSize, waitSlices);
}

bool ReportProtocol::command4(uint8_t code, const uint8_t argument[4]) {
    bufferTx_[0] = kReportArg4;
    bufferTx_[1] = code;
    std::memcpy(bufferTx_ + 2, argument, 4);
    transport_.write(bufferTx_, 6);
    return waitReport(kAckReportSize, answerSlices_);
}

bool ReportProtocol::command8(uint8_t code, const uint8_t argument[8]) {
    bufferTx_[0] = kReportArg8;
    bufferTx_[1] = code;
    std::memcpy(bufferTx_ + 2, argument, 8);
    transport_.write(bufferTx_, 10);
    return waitReport(kAckReportSize, answerSlices_);
}

void ReportProtocol::commandUnacknowledged(uint8_t code) { sendPlain(code); }

bool ReportProtocol::identity(uint8_t answer[kIdentityReportSize]) {
    sendPlain(0x0F);
    std::memset(bufferRx_, 0, sizeof bufferRx_);
    if (!waitReport(kIdentityReportSize, answerSlices_)) return false;
    std::memcpy(answer, bufferRx_, kIdentityReportSize);
    return true;
}

void ReportProtocol::drainInput() {
    // A zero time-out does not block. Bounded, so that a device that keeps
    // sending cannot hold the worker here.
    for (int i = 0; i < 64; ++i) {
        if (transport_.readTimeout(bufferRx_, kReportSize, 0) <= 0) break;
    }
}

}  // namespace rkv
