// A HidTransport that answers as a VELTRO-208 module would: it holds its own
// records, answers reads in chunks, acknowledges every report, stores written
// records, keeps a flash array for firmware blocks and restarts after the
// finish command. It records every report on the wire and can be told to
// misbehave.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "model/records.h"
#include "tools/emulator/moving_inputs.h"
#include "usb/hid_transport.h"

namespace rkv {

class ModuleEmulator final : public HidTransport {
public:
    using Records = ModuleRecords;
    // A report as it crossed the wire.
    struct WireReport {
        std::vector<uint8_t> bytes;
    };

    ModuleEmulator();

    // HidTransport
    bool init() override;
    OpenResult open(uint16_t vendorId, uint16_t productId) override;
    void setNonBlocking(bool nonBlocking) override;
    int write(const uint8_t* data, size_t length) override;
    int readTimeout(uint8_t* data, size_t length, int milliseconds) override;
    void close() override;
    bool isOpen() const override;
    void exit() override;

    // The module's own state; lock() while touching it from another thread.
    Records& records() { return records_; }
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

    // Identity answer: kind (byte 2), device code (byte 3), version (bytes 4-5).
    void setIdentity(uint8_t kind, uint8_t deviceCode, uint16_t version);
    uint16_t softwareCode() const;
    // Which identity the device answers to (0 or 1 of kDeviceIdentities).
    void setIdentityIndex(int index);

    // Misbehaviour, by name.
    void setPresent(bool present);           // plugged in or not
    void unplugAfterReports(int n);          // unplugged once n more reports were received
    // Unplugged once the next write of the record with this command code is
    // stored: before its last acknowledgement goes out (`ackLost`), or with
    // the next report received after it (the read-back's request).
    void unplugAfterWriteOf(uint8_t code, bool ackLost);
    void setSilent(bool silent);             // receives everything, answers nothing
    void setDelayPerReport(std::chrono::microseconds delay);  // each answer comes this late
    void setAnnounceTooMuch(bool on);        // read answers announce 600 bytes
    void setShortChunks(size_t n);           // read answers carry n (< 59) bytes per chunk, 0 = off
    void setChunkClaim(uint8_t n);           // read answers claim n data bytes (> 59 to misbehave), 0 = off
    // Duplicated report: the next read answer of the record with this command
    // code sends its chunk number `chunk` (0 = the first) twice, once.
    void duplicateNextChunk(uint8_t code, int chunk);
    int duplicatesSent() const;              // duplicated reports sent so far
    // Every answer (read chunks, identity, acknowledgements) is cut to n
    // bytes; -1 = off. 0 gives reports that carry nothing.
    void setAnswerLength(int n);
    void setInitFails(bool fails);           // hid_init fails
    void setNoPermission(bool on);           // the device is present but cannot be opened
    // After the finish command of a firmware update the module starts with
    // its power-up records, forgetting every record written to it.
    void setForgetRecordsOnRestart(bool on);
    // A firmware image the emulated modules know, as a module knows the
    // version of the program it runs: after an update whose flash holds
    // these bytes, the module restarts reporting this version. Images an
    // emulator is given without being told of them leave its version as it
    // was. Shared by every emulator of the process.
    static void KnowFirmware(const uint8_t* image, size_t size, uint8_t major, uint8_t minor);
    // Moving inputs (MovingInputs): every status read shows the inputs,
    // outputs, battery and clock of the time since this call; the clock
    // starts at the PC's local time, or where a set-clock command puts it.
    // Off (the default): the status keeps its fixed values.
    void setMoving(bool on);
    bool moving() const;
    // Waits without answer (a held acknowledgement's too) last their full
    // time (default: return 0 at once).
    void setRealTimeWaits(bool on);
    // The acknowledgement of a request with this command code (for a record
    // write: of each of its data chunks) comes only after n waits for it have
    // found nothing (n = 0: at once). Counts reads, not time, so a long
    // operation such as the erase can be imitated at once.
    void setAckAfterEmptyReads(uint8_t code, int n);
    // The next write of the record with this command code is acknowledged
    // chunk by chunk but not stored (0: none).
    void dropNextWrite(uint8_t code);
    // Waits (reads with a time-out) that returned without a report.
    int emptyReads() const;

    // What crossed the wire: reports received from the host, answers sent to it.
    std::vector<WireReport> received() const;
    std::vector<WireReport> sent() const;
    void clearWireLog();
    size_t receivedCount() const;
    // Turns the wire log off (benchmarks).
    void setLogging(bool on);

    // Payloads of the short commands last received.
    float aoValue(int index) const;
    ClockSettingData clock() const;
    uint32_t calibrationMask() const;
    int rebootCount() const;
    int finishCount() const;
    int eraseCount() const;
    uint32_t serialWritten() const;  // bytes 2-5 of the avsnc as last written

    // Flash of the firmware region for the current device code.
    uint32_t flashBase() const;
    const std::vector<uint8_t>& flash() const { return flash_; }
    // Block writes outside the region (should be none).
    int strayBlocks() const;

private:
    void handleReport(const uint8_t* data, size_t length);
    void queueAnswer(std::vector<uint8_t> bytes);
    void queueChunk();
    void queueAck();
    void queueAckFor(uint8_t code);
    int readAnswer(uint8_t* data, size_t length, int milliseconds);
    void finishWrite(uint8_t code);
    bool recordFor(uint8_t code, uint8_t*& data, size_t& size);
    void resizeFlash();

    mutable std::mutex mutex_;
    std::condition_variable answerReady_;
    Records records_{};
    uint8_t identity_[10] = {};
    int identityIndex_ = 0;
    bool open_ = false;
    bool present_ = true;
    int unplugCountdown_ = -1;
    uint8_t unplugAfterWriteCode_ = 0;
    bool unplugAckLost_ = false;
    bool silent_ = false;
    std::chrono::microseconds delay_{0};
    bool announceTooMuch_ = false;
    size_t shortChunks_ = 0;
    uint8_t chunkClaim_ = 0;
    uint8_t duplicateCode_ = 0;
    int duplicateChunk_ = 0;
    int duplicatesSent_ = 0;
    int answerLength_ = -1;
    bool initFails_ = false;
    bool noPermission_ = false;
    bool realTimeWaits_ = false;
    bool forgetOnRestart_ = false;
    bool logging_ = true;
    bool moving_ = false;
    MovingInputs movingInputs_;
    std::chrono::steady_clock::time_point movingSince_{};
    // Held acknowledgement (setAckAfterEmptyReads).
    uint8_t heldCode_ = 0;
    int heldAfter_ = 0;
    bool ackHeld_ = false;
    int heldRemaining_ = 0;
    int emptyReads_ = 0;
    uint8_t dropWriteCode_ = 0;

    struct Pending {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point ready;
    };
    std::deque<Pending> answers_;
    // Read in progress.
    std::vector<uint8_t> readData_;
    uint8_t readCode_ = 0;
    size_t readOffset_ = 0;
    // Write in progress.
    std::vector<uint8_t> writeData_;
    uint8_t writeCode_ = 0;
    bool writing_ = false;

    std::vector<WireReport> received_;
    std::vector<WireReport> sent_;
    size_t receivedCount_ = 0;
    float ao_[4] = {};
    ClockSettingData clock_{};
    uint32_t calibrationMask_ = 0;
    int rebootCount_ = 0;
    int finishCount_ = 0;
    int eraseCount_ = 0;
    uint32_t serialWritten_ = 0;
    std::vector<uint8_t> flash_;
    void runKnownFirmware();
    int strayBlocks_ = 0;
};

}  // namespace rkv
