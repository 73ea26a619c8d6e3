#include "usb/report_protocol.h"

#include <algorithm>
#include <cstring>

namespace rkv {

// Hands the first `length` bytes of bufferTx to the transport. A report that
// could not be handed over fails the exchange, as a failed read does.
bool ReportProtocol::send(size_t length) {
    abandoned_ = false;
    return transport_.write(bufferTx_, length) >= 0;
}

bool ReportProtocol::sendPlain(uint8_t code) {
    bufferTx_[0] = kReportPlain;
    bufferTx_[1] = code;
    return send(2);
}

// Waits for one input report of up to `length` bytes in 100 ms slices and
// returns the count that arrived. A failed read, no report within `slices`
// slices, or a stop request seen before a slice gives -1.
int ReportProtocol::waitReport(size_t length, int slices) {
    for (int i = 0; i < slices; ++i) {
        if (stop_ != nullptr && stop_->load()) {
            abandoned_ = true;
            return -1;
        }
        const int got = transport_.readTimeout(bufferRx_, length, kWaitSliceMs);
        if (got < 0) return -1;
        if (got > 0) return got;
    }
    return -1;
}

bool ReportProtocol::readRecord(uint8_t code, void* out, size_t size) {
    if (size > kBufferSize) return false;
    if (!sendPlain(code)) return false;
    size_t position = 0;
    // Each later chunk must announce 59 fewer bytes than the one before: a
    // repeated chunk or a count that grows would put bytes at the wrong place
    // in the record, and a gap (a chunk skipped) would leave bytes in it that
    // nobody read, whatever an earlier answer left in the buffer, taken for
    // the module's. The module always sends whole chunks of 59, so such an
    // answer is refused rather than pieced together. (A middle chunk that
    // carries fewer than 59 bytes while its count moves on by a whole chunk
    // keeps the earlier bytes in the rest of its place.)
    size_t expectedStill = 0;
    bool first = true;
    for (;;) {
        std::memset(bufferRx_, 0, sizeof bufferRx_);
        const int got = waitReport(kReportSize, answerSlices_);
        // A report shorter than the head announces nothing: a failed read,
        // never a complete one.
        if (got < static_cast<int>(kDataHeadSize)) return false;
        const size_t still = static_cast<size_t>(bufferRx_[2]) | (static_cast<size_t>(bufferRx_[3]) << 8);
        const size_t n = bufferRx_[4];
        // An answer that would not fit the buffer is a failed read; nothing
        // is written past the buffer. So is a chunk that claims more data
        // bytes than the report delivered.
        if (still > kBufferSize || n > kChunkCapacity || position + n > kBufferSize ||
            static_cast<size_t>(got) < kDataHeadSize + n)
            return false;
        if (!first && still != expectedStill) return false;
        first = false;
        std::memcpy(buf_ + position, bufferRx_ + kDataHeadSize, n);
        if (still == n) break;
        // Not the last chunk: the module's position moves on by a whole
        // chunk, so the next one announces 59 fewer. A count that cannot go
        // on so is broken.
        if (still <= kChunkCapacity) return false;
        expectedStill = still - kChunkCapacity;
        position += kChunkCapacity;
        if (position >= kBufferSize) return false;
        if (!sendPlain(kReadContinuation)) return false;
    }
    std::memcpy(out, buf_, size);
    return true;
}

bool ReportProtocol::writeRecord(uint8_t code, const void* data, size_t size) {
    sentWhole_ = false;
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
        if (!send(kReportSize)) return false;
        offset += n;
        still -= n;
        sentWhole_ = still == 0;
        if (waitReport(kAckReportSize, flashAckSlices_) <= 0) return false;
        operation = kWriteContinuation;
    }
    return true;
}

bool ReportProtocol::command(uint8_t code, int waitSlices) {
    return sendPlain(code) && waitReport(kAckReportSize, waitSlices) > 0;
}

bool ReportProtocol::command4(uint8_t code, const uint8_t argument[4], int waitSlices) {
    bufferTx_[0] = kReportArg4;
    bufferTx_[1] = code;
    std::memcpy(bufferTx_ + 2, argument, 4);
    return send(6) && waitReport(kAckReportSize, waitSlices) > 0;
}

bool ReportProtocol::command8(uint8_t code, const uint8_t argument[8]) {
    bufferTx_[0] = kReportArg8;
    bufferTx_[1] = code;
    std::memcpy(bufferTx_ + 2, argument, 8);
    return send(10) && waitReport(kAckReportSize, answerSlices_) > 0;
}

bool ReportProtocol::commandUnacknowledged(uint8_t code) { return sendPlain(code); }

bool ReportProtocol::identity(uint8_t answer[kIdentityReportSize]) {
    if (!sendPlain(0x0F)) return false;
    std::memset(bufferRx_, 0, sizeof bufferRx_);
    if (waitReport(kIdentityReportSize, answerSlices_) < static_cast<int>(kIdentityReportSize)) return false;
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
