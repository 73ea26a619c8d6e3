// The report protocol spoken with the module: plain requests, requests with a
// 4- or 8-byte argument, data chunks of 59 bytes, acknowledgements.
#pragma once

#include <atomic>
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
// Commands that make the module write its flash or measure (record writes,
// calibration, default calibration, serial number) may take longer than an
// ordinary answer on a real module (10 s).
inline constexpr int kFlashAckWaitSlices = 100;
// A data answer starts with this head: two bytes not examined, the bytes
// still to come (16-bit) and the number of data bytes in this report.
inline constexpr size_t kDataHeadSize = 5;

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
    // silent module, an answer that would not fit the buffer, or a chunk
    // whose count of bytes still to come does not continue the previous
    // chunk's (a repeat, a gap, a growing count).
    bool readRecord(uint8_t code, void* out, size_t size);
    // Cuts the record into data chunks, each acknowledged within the bound
    // for flash writes (the module stores the record).
    bool writeRecord(uint8_t code, const void* data, size_t size);
    // Plain request, acknowledged, within the ordinary answer bound.
    bool command(uint8_t code) { return command(code, answerSlices_); }
    // Plain request, acknowledged within `waitSlices` slices (the erase waits longer).
    bool command(uint8_t code, int waitSlices);
    // Request with a 4-byte (little-endian) argument, acknowledged.
    bool command4(uint8_t code, const uint8_t argument[4]) { return command4(code, argument, answerSlices_); }
    bool command4(uint8_t code, const uint8_t argument[4], int waitSlices);
    // Request with an 8-byte argument, acknowledged.
    bool command8(uint8_t code, const uint8_t argument[8]);
    // Plain request, nothing read. False when the report could not be handed over.
    bool commandUnacknowledged(uint8_t code);
    // Identity query: the first 10 bytes of the answer go to `answer`. An
    // answer shorter than 10 bytes is a failed read.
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
    // The last writeRecord handed every chunk over, though it may have
    // failed waiting for the last acknowledgement: the module may hold the
    // record.
    bool lastWriteSentWhole() const { return sentWhole_; }
    // Bound for ordinary answers, in slices (tests shorten it).
    void setAnswerWaitSlices(int slices) { answerSlices_ = slices; }
    int answerWaitSlices() const { return answerSlices_; }
    // Bound for the acknowledgements of flash writes and measurements.
    void setFlashAckWaitSlices(int slices) { flashAckSlices_ = slices; }
    int flashAckWaitSlices() const { return flashAckSlices_; }

    // While `*stop` is set, every wait ends before its next slice and the
    // exchange fails as abandoned: the program is ending.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    // The last failed exchange was abandoned because of the stop flag.
    bool abandoned() const { return abandoned_; }

private:
    // The count of bytes of the report that arrived; < 0 when none did.
    int waitReport(size_t length, int slices);
    bool send(size_t length);
    bool sendPlain(uint8_t code);

    HidTransport& transport_;
    int answerSlices_ = kAnswerWaitSlices;
    int flashAckSlices_ = kFlashAckWaitSlices;
    const std::atomic<bool>* stop_ = nullptr;
    bool abandoned_ = false;
    bool sentWhole_ = false;
    uint8_t bufferTx_[kReportSize] = {};
    uint8_t bufferRx_[kReportSize] = {};
    uint8_t buf_[kBufferSize] = {};
};

}  // namespace rkv
