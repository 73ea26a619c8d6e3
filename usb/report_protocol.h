// The report protocol spoken with the module: plain requests, requests with a
// 4- or 8-byte argument, data chunks of 59 bytes, acknowledgements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "usb/hid_transport.h"

namespace rkv {

inline constexpr size_t kBufferSize = 512;
inline constexpr size_t kChunkCapacity = 59;
inline constexpr size_t kReportSize = 64;
inline constexpr size_t kIdentityReportSize = 10;
inline constexpr size_t kAckReportSize = 2;
inline constexpr uint8_t kReportPlain = 0x21;
inline constexpr uint8_t kReportArg4 = 0x22;
inline constexpr uint8_t kReportArg8 = 0x23;
inline constexpr uint8_t kReportData = 0x20;
inline constexpr uint8_t kReadContinuation = 0x40;
inline constexpr uint8_t kWriteContinuation = 0x80;
// Each wait for an input report is one read of this many milliseconds.
inline constexpr int kWaitSliceMs = 100;
// An answer that has not come after this many slices is a failed read (3 s).
inline constexpr int kAnswerWaitSlices = 30;
// The flash erase may take much longer (60 s).
inline constexpr int kEraseWaitSlices = 600;

// One entry of the write-all sequence.
struct RecordWrite {
    uint8_t code;
    const void* data;
    size_t size;
};

class ReportProtocol {
public:
    explicit ReportProtocol(HidTransport& transport) : transport_(transport) {}

    // Sends 0x21 code and assembles the answer in buf(); copies the first
    // `size` bytes of buf() to `out` on success. False on a failed read, a
    // silent module, or an answer that would not fit the buffer.
    bool readRecord(uint8_t code, void* out, size_t size);
    // Cuts the record into acknowledged data chunks.
    bool writeRecord(uint8_t code, const void* data, size_t size);
    // Plain request, acknowledged, within the ordinary answer bound.
    bool command(uint8_t code) { return command(code, answerSlices_); }
    // Plain request, acknowledged within `waitSlices` slices (the erase waits longer).
    bool command(uint8_t code, int waitSlices);
    // Request with a 4-byte (little-endian) argument, acknowledged.
    bool command4(uint8_t code, const uint8_t argument[4]);
    // Request with an 8-byte argument, acknowledged.
    bool command8(uint8_t code, const uint8_t argument[8]);
    // Plain request, nothing read.
    void commandUnacknowledged(uint8_t code);
    // Identity query: the first 10 bytes of the answer go to `answer`.
    bool identity(uint8_t answer[kIdentityReportSize]);
    // Writes the records in order; stops at the first failure. `written` is
    // called after each record that went out whole. Returns whether all did.
    template <typename OnWritten>
    bool writeSequence(const RecordWrite* records, size_t count, OnWritten&& written) {
        for (size_t i = 0; i < count; ++i) {
            if (!writeRecord(records[i].code, records[i].data, records[i].size)) return false;
            written(records[i].code);
        }
        return true;
    }
    // Reads and drops input reports already waiting (non-blocking reads).
    void drainInput();

    const uint8_t* buf() const { return buf_; }
    // Bound for ordinary answers, in slices (tests shorten it).
    void setAnswerWaitSlices(int slices) { answerSlices_ = slices; }
    int answerWaitSlices() const { return answerSlices_; }

private:
    bool waitReport(size_t length, int slices);
    void sendPlain(uint8_t code);

    HidTransport& transport_;
    int answerSlices_ = kAnswerWaitSlices;
    uint8_t bufferTx_[kReportSize] = {};
    uint8_t bufferRx_[kReportSize] = {};
    uint8_t buf_[kBufferSize] = {};
};

}  // namespace rkv
