/*
 * Stands in for a module on the HID transport, with all state under one mutex. write() logs each
 * host report and passes it to handleReport, which dispatches on the report id (0x21 requests,
 * 0x22 and 0x23 short commands, 0x20 record-write chunks) and pushes answers, each with a due
 * time, onto the answers_ queue; readTimeout pops them once due, waiting on answerReady_. A record
 * read copies the record into readData_, and queueChunk hands it out 59 bytes per 64-byte report,
 * with 0x40 asking for the next one. Write chunks collect in writeData_ until the last one, then
 * finishWrite stores them in a record or in flash.
 */
#include "tools/emulator/module_emulator.h"

#include "model/text.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace rkv {

namespace {

using Clock = std::chrono::steady_clock;
// readAnswer sleeps on the condition variable until this long before an answer is due and then
// yields in a loop, so that a late wake-up of up to 200 µs does not make the answer late.
constexpr auto kSpinWindow = std::chrono::microseconds(200);

// The module's own records at power-up: plausible values that differ from
// every default of the configurator, so tests see where a value came from.
ModuleEmulator::Records MakeDefaultRecords() {
    // Value-initialised, so every field not set below starts at zero.
    ModuleEmulator::Records r{};
    r.status.diStates = 0x0015;
    for (int i = 0; i < 10; ++i) {
        r.status.adcCodes[i] = 1000u + static_cast<uint32_t>(i);
        r.status.values[i] = 20.5f + static_cast<float>(i);
    }
    r.status.faultBits = 0x0002;
    for (int i = 0; i < 4; ++i) {
        r.status.dacCodes[i] = static_cast<uint16_t>(100 * (i + 1));
        r.status.aoVolts[i] = 1.25f * static_cast<float>(i + 1);
    }
    // Day in bits 0-7, month in bits 8-15, year from bit 16, as setMoving packs it: 4 | 0x300 |
    // (2021 << 16) = 0x07E50304.
    r.status.date = 4u | (3u << 8) | (2021u << 16);
    // Second, minute, hour in the same layout: 9 | (7 << 8) | (5 << 16) = 0x00050709.
    r.status.time = 9u | (7u << 8) | (5u << 16);
    r.status.batteryVolts = 3.1f;
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(r.status.mac, mac, 6);
    const uint8_t ip[4] = {10, 0, 0, 7}, mask[4] = {255, 255, 0, 0}, gw[4] = {10, 0, 0, 1}, dns[4] = {10, 0, 0, 2};
    std::memcpy(r.status.ip, ip, 4);
    std::memcpy(r.status.mask, mask, 4);
    std::memcpy(r.status.gateway, gw, 4);
    std::memcpy(r.status.dns, dns, 4);
    r.status.reserved[0] = 0xA5;
    r.status.reserved[1] = 0x5A;

    std::memcpy(r.ethernet.ip, ip, 4);
    std::memcpy(r.ethernet.mask, mask, 4);
    std::memcpy(r.ethernet.gateway, gw, 4);
    std::memcpy(r.ethernet.dns, dns, 4);
    r.ethernet.rtuAddress = 17;
    r.ethernet.spare19 = 0x5C;
    // Three fields at bits 0, 4 and 8: 2 | 0x10 | 0x300 = 0x312.
    r.ethernet.rtuSettings = 2 | (1 << 4) | (3 << 8);
    r.ethernet.bacnetPort = 47809;
    PutFieldText(r.ethernet.bacnetPassword, "secret");

    // Each channel gets its own codes and a marked reserved byte, so a value that lands in the
    // wrong channel or a changed reserved byte can be seen.
    for (int i = 0; i < 4; ++i) {
        TInParams& t = r.calibrate.tIns.t[i];
        t.sensorType = static_cast<uint16_t>(i);
        t.calCode = static_cast<uint16_t>(500 + i);
        t.min = -50.0f;
        t.max = 150.0f;
        t.correction = 0.5f;
        t.reserved[0] = static_cast<uint8_t>(0xE0 + i);
    }
    for (int i = 0; i < 6; ++i) {
        AInParams& a = r.calibrate.aIns.a[i];
        // The mode cycles 0, 1, 2, 0, 1, 2 over the six channels.
        a.mode = static_cast<uint16_t>(i % 3);
        a.calCode = static_cast<uint16_t>(600 + i);
        a.lowValue = 0.0f;
        a.highValue = 100.0f;
        a.min = -5.0f;
        a.max = 105.0f;
        a.correction = -0.25f;
        a.reserved[15] = static_cast<uint8_t>(0xD0 + i);
    }
    for (int i = 0; i < 4; ++i) {
        r.calibrate.aoCal[i].spare = static_cast<uint8_t>(0xC0 + i);
        // Gives -100, -200, -300 and -400.
        r.calibrate.aoCal[i].dacCal = -100 * (i + 1);
    }

    r.avsnc.fwMajor = 2;
    r.avsnc.fwMinor = 1;
    r.avsnc.serialYear = 22;
    r.avsnc.serialMonth = 6;
    r.avsnc.serialNumber = 42;
    r.avsnc.spare6 = 0x11;
    r.avsnc.spare7 = 0x22;
    PutFieldText(r.avsnc.name, "VELTRO-208");
    PutFieldText(r.avsnc.comment, "\xD1\xF2\xE5\xED\xE4");  // "Стенд" in Windows-1251

    r.sntp.autoTime = 1;
    PutFieldText(r.sntp.ntpServer, "ntp.example.org");
    r.sntp.tzOffset = 7200;

    for (int i = 0; i < 4; ++i) {
        r.wdr.aoStart[i] = 1.0f + static_cast<float>(i);
        r.wdr.aoLinkLoss[i] = 9.0f - static_cast<float>(i);
    }
    r.wdr.linkLossMask = 5;
    r.wdr.linkCheckMode = 2;
    r.wdr.linkLossTime = 20;
    r.wdr.bacnetLinkLossTime = 40;

    // Fills entries 0 to 19 in order: T1-T4, AI1-AI6, AO1-AO4, DI1-DI6, each as text such as "AI3
    // channel".
    const char* names[4] = {"T", "AI", "AO", "DI"};
    const int counts[4] = {4, 6, 4, 6};
    int entry = 0;
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < counts[g]; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%d channel", names[g], i + 1);
            PutFieldText(r.appointments.text[entry++], text);
        }
    }
    return r;
}

}  // namespace

// Device code 0x81 is not 0x8A, so setIdentity sizes the flash to 0x80000 zero bytes.
ModuleEmulator::ModuleEmulator() : records_(MakeDefaultRecords()) {
    setIdentity(1, 0x81, 0x0201);
}

// Turning it off only stops the movement. Turning it on also restarts the moving clock at the PC's
// time and sets the elapsed-time origin for status reads.
void ModuleEmulator::setMoving(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    moving_ = on;
    if (!on) return;
    // The module's clock starts at the PC's local time, read through Qt so
    // that it builds the same on every platform.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    movingInputs_.setClockStart(static_cast<uint32_t>(d.day()) | (static_cast<uint32_t>(d.month()) << 8) |
                                    (static_cast<uint32_t>(d.year()) << 16),
                                static_cast<uint32_t>(t.second()) | (static_cast<uint32_t>(t.minute()) << 8) |
                                    (static_cast<uint32_t>(t.hour()) << 16));
    movingSince_ = Clock::now();
}

bool ModuleEmulator::moving() const {
    std::lock_guard<std::mutex> g(mutex_);
    return moving_;
}

// Bytes 0-1 are fixed and bytes 6-9 stay zero. The version is little-endian: 0x0201 gives byte 4 =
// 0x01 and byte 5 = 0x02. The flash depends on the device code, so it is resized, and its contents
// are lost, on every call.
void ModuleEmulator::setIdentity(uint8_t kind, uint8_t deviceCode, uint16_t version) {
    std::lock_guard<std::mutex> g(mutex_);
    std::memset(identity_, 0, sizeof identity_);
    identity_[0] = 0x01;
    identity_[1] = 0x0F;
    identity_[2] = kind;
    identity_[3] = deviceCode;
    identity_[4] = static_cast<uint8_t>(version & 0xFFu);
    identity_[5] = static_cast<uint8_t>(version >> 8);
    resizeFlash();
}

// Kind in the low byte, device code in the high byte: kind 1 with code 0x81 gives 0x8101.
uint16_t ModuleEmulator::softwareCode() const {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<uint16_t>(identity_[2] | (identity_[3] << 8));
}

void ModuleEmulator::setIdentityIndex(int index) {
    std::lock_guard<std::mutex> g(mutex_);
    identityIndex_ = index;
}

// Device code 0x8A gives a 1 MiB region at 0x08100000. Any other code gives a 512 KiB region at
// 0x08080000, matching resizeFlash.
uint32_t ModuleEmulator::flashBase() const {
    return identity_[3] == 0x8A ? 0x08100000u : 0x08080000u;
}

void ModuleEmulator::resizeFlash() {
    const size_t size = identity_[3] == 0x8A ? 0x100000u : 0x80000u;
    flash_.assign(size, 0x00);
}

bool ModuleEmulator::init() {
    std::lock_guard<std::mutex> g(mutex_);
    return !initFails_;
}

// open_ is cleared first, so a failed open leaves the device closed. A successful one drops queued
// answers, any held acknowledgement, the read in progress (a later 0x40 then gets an empty chunk)
// and any partial write.
OpenResult ModuleEmulator::open(uint16_t vendorId, uint16_t productId) {
    std::lock_guard<std::mutex> g(mutex_);
    open_ = false;
    const DeviceIdentity& id = kDeviceIdentities[identityIndex_];
    if (!present_ || vendorId != id.vendorId || productId != id.productId) return OpenResult::NotFound;
    if (noPermission_) return OpenResult::NoPermission;
    open_ = true;
    answers_.clear();
    ackHeld_ = false;
    readData_.clear();
    readOffset_ = 0;
    writing_ = false;
    return OpenResult::Opened;
}

// The emulator's reads already take their own time-out, so the blocking mode changes nothing.
void ModuleEmulator::setNonBlocking(bool) {}

bool ModuleEmulator::isOpen() const {
    std::lock_guard<std::mutex> g(mutex_);
    return open_;
}

// Keeps the read and write in progress; only open() resets those.
void ModuleEmulator::close() {
    std::lock_guard<std::mutex> g(mutex_);
    open_ = false;
    answers_.clear();
    ackHeld_ = false;
}

void ModuleEmulator::exit() { close(); }

// Returns -1 when closed or unplugged; otherwise the whole length counts as written, even when
// silent. The countdown is -1 when off. With unplugAfterReports(3), the third report is still
// handled and reported written, and then the device vanishes; notify_all wakes any waiting reader
// so that it returns -1.
int ModuleEmulator::write(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!open_ || !present_) return -1;
    if (logging_) received_.push_back({std::vector<uint8_t>(data, data + length)});
    ++receivedCount_;
    if (!silent_) handleReport(data, length);
    if (unplugCountdown_ > 0 && --unplugCountdown_ == 0) {
        present_ = false;
        open_ = false;
        answers_.clear();
        answerReady_.notify_all();
    }
    return static_cast<int>(length);
}

// Only an empty result of a wait with a positive time-out counts. Polls with 0 ms and -1 (device
// gone) do not.
int ModuleEmulator::readTimeout(uint8_t* data, size_t length, int milliseconds) {
    const int got = readAnswer(data, length, milliseconds);
    if (got == 0 && milliseconds > 0) {
        std::lock_guard<std::mutex> g(mutex_);
        ++emptyReads_;
    }
    return got;
}

// The loop returns -1 once the device is closed or unplugged, breaks as soon as the front answer
// is due, and returns 0 at once for a time-out of 0 or less.
int ModuleEmulator::readAnswer(uint8_t* data, size_t length, int milliseconds) {
    std::unique_lock<std::mutex> lk(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (!open_ || !present_) return -1;
        if (!answers_.empty() && answers_.front().ready <= Clock::now()) break;
        if (milliseconds <= 0) return 0;
        // With setAckAfterEmptyReads(0xC0, 2), after an erase the first two waits return 0 and the
        // third queues the acknowledgement and loops, delivering it once due (at once without a
        // delay).
        if (answers_.empty() && ackHeld_) {
            // The held acknowledgement: this wait finds nothing, or it comes now.
            if (heldRemaining_ > 0) {
                --heldRemaining_;
                // With real-time waits a wait that finds nothing lasts its time.
                if (realTimeWaits_ && answerReady_.wait_until(lk, deadline, [&] { return !open_ || !present_; }))
                    return -1;
                return 0;
            }
            ackHeld_ = false;
            queueAck();
            continue;
        }
        if (answers_.empty()) {
            // Without real-time waits an empty queue returns 0 whatever the time-out. A wake-up
            // before the deadline loops to look at the queue again.
            if (!realTimeWaits_) return 0;
            if (answerReady_.wait_until(lk, deadline) == std::cv_status::timeout) return open_ && present_ ? 0 : -1;
        } else {
            // Waits no longer than the caller's deadline, even when the answer is due later.
            const auto until = std::min(deadline, answers_.front().ready);
            // A timed wait overshoots by a tenth of a millisecond or more on a
            // busy machine; sleep until shortly before, then spin, so that a
            // delayed answer comes when it is due.
            answerReady_.wait_until(lk, until - kSpinWindow);
            while (Clock::now() < until && open_ && present_) {
                lk.unlock();
                std::this_thread::yield();
                lk.lock();
            }
            // Past the deadline with nothing due: time out. Otherwise the loop checks again and
            // takes the answer that is now due.
            if (Clock::now() >= deadline && (answers_.empty() || answers_.front().ready > Clock::now()))
                return open_ && present_ ? 0 : -1;
        }
    }
    // An answer longer than the caller's buffer is cut. The rest is lost, and the wire log holds
    // only what was delivered.
    Pending p = std::move(answers_.front());
    answers_.pop_front();
    const size_t n = std::min(length, p.bytes.size());
    std::memcpy(data, p.bytes.data(), n);
    if (logging_) sent_.push_back({std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + static_cast<long>(n))});
    return static_cast<int>(n);
}

// Answers leave in the order queued. Each one is due delay_ after it was queued, so with a delay
// every answer is held for that long.
void ModuleEmulator::queueAnswer(std::vector<uint8_t> bytes) {
    if (answerLength_ >= 0 && bytes.size() > static_cast<size_t>(answerLength_))
        bytes.resize(static_cast<size_t>(answerLength_));
    answers_.push_back({std::move(bytes), Clock::now() + delay_});
    answerReady_.notify_all();
}

// An acknowledgement is the two bytes 0x01 0x00, before any cut by setAnswerLength.
void ModuleEmulator::queueAck() { queueAnswer({0x01, 0x00}); }

// Only the code set by setAckAfterEmptyReads with n > 0 is held. Each such request restarts the
// count at n.
void ModuleEmulator::queueAckFor(uint8_t code) {
    if (heldAfter_ > 0 && code == heldCode_) {
        ackHeld_ = true;
        heldRemaining_ = heldAfter_;
    } else {
        queueAck();
    }
}

void ModuleEmulator::setAckAfterEmptyReads(uint8_t code, int n) {
    std::lock_guard<std::mutex> g(mutex_);
    heldCode_ = code;
    heldAfter_ = n;
}

// Bytes 2-3 announce the bytes left before this chunk (little-endian), and byte 4 gives the count
// carried from byte 5. A 130-byte record goes as 59 (announcing 130), 59 (71), then 12 (12, last).
// With short chunks, readOffset_ still advances by 59, so the rest of each 59-byte slice is never
// sent.
void ModuleEmulator::queueChunk() {
    if (readOffset_ >= readData_.size()) {
        // A continuation nobody asked for: answer an empty last chunk.
        queueAnswer(std::vector<uint8_t>(64, 0));
        return;
    }
    const size_t remaining = readData_.size() - readOffset_;
    const bool last = remaining <= 59;
    size_t n = last ? remaining : 59;
    if (shortChunks_ && !last) n = std::min(n, shortChunks_);
    const size_t announced = announceTooMuch_ ? 600 : remaining;
    std::vector<uint8_t> report(64, 0);
    report[0] = 0x01;
    report[1] = readCode_;
    report[2] = static_cast<uint8_t>(announced & 0xFFu);
    report[3] = static_cast<uint8_t>(announced >> 8);
    report[4] = chunkClaim_ ? chunkClaim_ : static_cast<uint8_t>(n);
    std::memcpy(report.data() + 5, readData_.data() + readOffset_, n);
    // The chunk number is taken before readOffset_ advances. The copy is queued first and the
    // original after it, so both go out back to back.
    const bool duplicate = duplicateCode_ != 0 && readCode_ == duplicateCode_ &&
                           static_cast<int>(readOffset_ / 59) == duplicateChunk_;
    readOffset_ += 59;
    if (duplicate) {
        // Once: the same report goes out twice.
        duplicateCode_ = 0;
        ++duplicatesSent_;
        queueAnswer(report);
    }
    queueAnswer(std::move(report));
}

void ModuleEmulator::duplicateNextChunk(uint8_t code, int chunk) {
    std::lock_guard<std::mutex> g(mutex_);
    duplicateCode_ = code;
    duplicateChunk_ = chunk;
}

int ModuleEmulator::duplicatesSent() const {
    std::lock_guard<std::mutex> g(mutex_);
    return duplicatesSent_;
}

// Points into records_ itself, so a read sends the record as it is at the moment of the request.
bool ModuleEmulator::recordFor(uint8_t code, uint8_t*& data, size_t& size) {
    switch (code) {
    case 0x01: data = reinterpret_cast<uint8_t*>(&records_.status); size = sizeof records_.status; return true;
    case 0x08: data = reinterpret_cast<uint8_t*>(&records_.ethernet); size = sizeof records_.ethernet; return true;
    case 0x0B: data = reinterpret_cast<uint8_t*>(&records_.avsnc); size = sizeof records_.avsnc; return true;
    case 0x0C: data = reinterpret_cast<uint8_t*>(&records_.wdr); size = sizeof records_.wdr; return true;
    case 0x0D: data = reinterpret_cast<uint8_t*>(&records_.sntp); size = sizeof records_.sntp; return true;
    case 0x31: data = reinterpret_cast<uint8_t*>(&records_.appointments); size = sizeof records_.appointments; return true;
    case 0x50: data = reinterpret_cast<uint8_t*>(&records_.calibrate); size = sizeof records_.calibrate; return true;
    default: return false;
    }
}

// Reports shorter than two bytes are ignored and get no answer.
void ModuleEmulator::handleReport(const uint8_t* data, size_t length) {
    if (length < 2) return;
    const uint8_t id = data[0];
    const uint8_t code = data[1];
    if (id == 0x21) {
        uint8_t* record = nullptr;
        size_t size = 0;
        if (code == 0x40) {
            queueChunk();
        } else if (recordFor(code, record, size)) {
            // With moving inputs, the status record is updated in place with the seconds since
            // setMoving or the last set-clock command, before it is copied for the read.
            if (code == 0x01 && moving_)
                movingInputs_.apply(records_.status,
                                    std::chrono::duration<double>(Clock::now() - movingSince_).count());
            // A new read replaces any read in progress, even an unfinished one.
            readCode_ = code;
            readData_.assign(record, record + size);
            readOffset_ = 0;
            queueChunk();
        } else if (code == 0x0F) {
            // The identity answer is all ten bytes, not an acknowledgement.
            queueAnswer(std::vector<uint8_t>(identity_, identity_ + sizeof identity_));
        } else if (code == 0x17) {
            // A reboot request is only counted: no answer is queued.
            ++rebootCount_;
        } else if (code == 0xC4) {
            // The module restarts into the new firmware: the open handle is gone.
            ++finishCount_;
            // The records are reset first, then the version is taken from the flash. present_
            // stays true, so reads return -1 until the host opens the device again.
            if (forgetOnRestart_) records_ = MakeDefaultRecords();
            runKnownFirmware();
            open_ = false;
            answers_.clear();
        } else if (code == 0xC0) {
            ++eraseCount_;
            // An erased region reads as 0xFF, not the zeros set by resizeFlash.
            std::fill(flash_.begin(), flash_.end(), uint8_t{0xFF});
            queueAckFor(code);
        } else {
            queueAckFor(code);
        }
    } else if (id == 0x22 && length >= 6) {
        // Four payload bytes from offset 2. Codes 0x18-0x1B set ao_[0]-ao_[3] as raw float bytes,
        // and 0x52 sets the mask. Every 0x22 report of six bytes or more is acknowledged, whatever
        // its code.
        if (code >= 0x18 && code <= 0x1B) std::memcpy(&ao_[code - 0x18], data + 2, 4);
        if (code == 0x52) std::memcpy(&calibrationMask_, data + 2, 4);
        queueAckFor(code);
    } else if (id == 0x23 && length >= 10) {
        if (code == 0x11) {
            // Eight payload bytes from offset 2. With moving inputs, the moving clock restarts at
            // the time just set.
            std::memcpy(&clock_, data + 2, 8);
            if (moving_) {
                movingInputs_.setClockStart(clock_.day | (uint32_t{clock_.month} << 8) | (uint32_t{clock_.year} << 16),
                                            clock_.second | (uint32_t{clock_.minute} << 8) |
                                                (uint32_t{clock_.hour} << 16));
                movingSince_ = Clock::now();
            }
        }
        queueAckFor(code);
    } else if (id == 0x20 && length >= 5) {
        // Bytes 2-3 give the bytes left, including this chunk. The count in byte 4 is capped at 59
        // and at what the report carries. Code 0x80 continues a write; any other code starts a new
        // one, discarding an unfinished write. A stray 0x80 is acknowledged under its own code and
        // its data is dropped.
        const size_t still = static_cast<size_t>(data[2]) | (static_cast<size_t>(data[3]) << 8);
        const size_t n = std::min<size_t>({data[4], 59, length - 5});
        if (code != 0x80) {
            writeCode_ = code;
            writeData_.clear();
            writing_ = true;
        }
        if (writing_) writeData_.insert(writeData_.end(), data + 5, data + 5 + n);
        queueAckFor(writing_ ? writeCode_ : code);
        // The write ends when the bytes left equal this chunk's count: 130 bytes go as 59 (130
        // left), 59 (71), then 12 (12). The acknowledgement is already queued, which is why the
        // lost-acknowledgement case below clears the queue.
        if (writing_ && still == n) {
            writing_ = false;
            finishWrite(writeCode_);
            if (unplugAfterWriteCode_ != 0 && writeCode_ == unplugAfterWriteCode_) {
                unplugAfterWriteCode_ = 0;
                if (unplugAckLost_) {
                    // Stored, but the cable goes before the acknowledgement.
                    present_ = false;
                    open_ = false;
                    answers_.clear();
                    answerReady_.notify_all();
                } else {
                    // The countdown then reaches 0 in write() after the next report has been
                    // handled.
                    unplugCountdown_ = 1;  // with the next report received
                }
            }
        }
    }
}

void ModuleEmulator::unplugAfterWriteOf(uint8_t code, bool ackLost) {
    std::lock_guard<std::mutex> g(mutex_);
    unplugAfterWriteCode_ = code;
    unplugAckLost_ = ackLost;
}

void ModuleEmulator::dropNextWrite(uint8_t code) {
    std::lock_guard<std::mutex> g(mutex_);
    dropWriteCode_ = code;
}

namespace {

// A known image is found by its size and by the CRC of that many bytes.
struct KnownFirmware {
    size_t size;
    uint32_t crc;
    uint8_t major, minor;
};

std::mutex gKnownMutex;
std::vector<KnownFirmware> gKnown;

}  // namespace

void ModuleEmulator::KnowFirmware(const uint8_t* image, size_t size, uint8_t major, uint8_t minor) {
    // Another image with the same size and CRC is ignored, so the version given first stays.
    const KnownFirmware known{size, Crc32(image, size), major, minor};
    std::lock_guard<std::mutex> g(gKnownMutex);
    for (const KnownFirmware& k : gKnown)
        if (k.size == known.size && k.crc == known.crc) return;
    gKnown.push_back(known);
}

// Copies the list under its own lock, then checks it. The first image whose CRC matches the
// flash's first k.size bytes sets the version, and the flash beyond the image is not compared.
// With no match, the version stays as it was.
void ModuleEmulator::runKnownFirmware() {
    std::vector<KnownFirmware> known;
    {
        std::lock_guard<std::mutex> g(gKnownMutex);
        known = gKnown;
    }
    for (const KnownFirmware& k : known) {
        if (k.size > flash_.size() || Crc32(flash_.data(), k.size) != k.crc) continue;
        records_.avsnc.fwMajor = k.major;
        records_.avsnc.fwMinor = k.minor;
        return;
    }
}

void ModuleEmulator::finishWrite(uint8_t code) {
    // A dropped write still got every chunk acknowledged. The drop applies once.
    if (dropWriteCode_ != 0 && code == dropWriteCode_) {
        dropWriteCode_ = 0;
        return;
    }
    // Stores only when the data length equals the target size exactly. Anything else leaves the
    // record untouched.
    auto store = [this](void* target, size_t size) {
        if (writeData_.size() == size) std::memcpy(target, writeData_.data(), size);
    };
    switch (code) {
    case 0x28: store(&records_.ethernet, sizeof records_.ethernet); break;
    case 0x29: store(&records_.calibrate.tIns, sizeof records_.calibrate.tIns); break;
    case 0x2A: store(&records_.calibrate.aIns, sizeof records_.calibrate.aIns); break;
    // Only the comment field of the avsnc is written by this code.
    case 0x2B: store(records_.avsnc.comment, sizeof records_.avsnc.comment); break;
    case 0x2C: store(&records_.wdr, sizeof records_.wdr); break;
    case 0x2D: store(&records_.sntp, sizeof records_.sntp); break;
    case 0x32: store(&records_.appointments, sizeof records_.appointments); break;
    case 0x3F:
        if (writeData_.size() == 4) {
            // Copies four bytes starting at serialYear and keeps the same bytes as a raw 32-bit
            // value for serialWritten().
            std::memcpy(&records_.avsnc.serialYear, writeData_.data(), 4);
            std::memcpy(&serialWritten_, writeData_.data(), 4);
        }
        break;
    case 0xC1:
        if (writeData_.size() == sizeof(FirmwareBlockData)) {
            FirmwareBlockData block;
            std::memcpy(&block, writeData_.data(), sizeof block);
            const uint32_t base = flashBase();
            // A block must fit whole in the region. With base 0x08080000 and 0x80000 bytes,
            // 0x080FFF80 fits, while 0x080FFF81 is counted as a stray.
            if (block.address >= base && block.address - base + 128 <= flash_.size())
                std::memcpy(flash_.data() + (block.address - base), block.data, 128);
            else
                ++strayBlocks_;
        }
        break;
    default: break;
    }
}

// Unplugging closes the device and drops its answers. Plugging in cancels a pending countdown but
// does not reopen the device, so the host must call open() again.
void ModuleEmulator::setPresent(bool present) {
    std::lock_guard<std::mutex> g(mutex_);
    present_ = present;
    if (!present) {
        open_ = false;
        answers_.clear();
    } else {
        unplugCountdown_ = -1;
    }
    answerReady_.notify_all();
}

void ModuleEmulator::unplugAfterReports(int n) {
    std::lock_guard<std::mutex> g(mutex_);
    unplugCountdown_ = n;
}

// Each setter and getter takes the mutex, so tests may call them while another thread uses the
// transport.
#define RKV_EMULATOR_SETTER(name, member, type) \
    void ModuleEmulator::name(type value) {     \
        std::lock_guard<std::mutex> g(mutex_);  \
        member = value;                         \
    }
RKV_EMULATOR_SETTER(setSilent, silent_, bool)
RKV_EMULATOR_SETTER(setDelayPerReport, delay_, std::chrono::microseconds)
RKV_EMULATOR_SETTER(setAnnounceTooMuch, announceTooMuch_, bool)
RKV_EMULATOR_SETTER(setShortChunks, shortChunks_, size_t)
RKV_EMULATOR_SETTER(setChunkClaim, chunkClaim_, uint8_t)
RKV_EMULATOR_SETTER(setAnswerLength, answerLength_, int)
RKV_EMULATOR_SETTER(setInitFails, initFails_, bool)
RKV_EMULATOR_SETTER(setNoPermission, noPermission_, bool)
RKV_EMULATOR_SETTER(setRealTimeWaits, realTimeWaits_, bool)
RKV_EMULATOR_SETTER(setLogging, logging_, bool)
RKV_EMULATOR_SETTER(setForgetRecordsOnRestart, forgetOnRestart_, bool)
#undef RKV_EMULATOR_SETTER

#define RKV_EMULATOR_GETTER(type, name, member) \
    type ModuleEmulator::name() const {         \
        std::lock_guard<std::mutex> g(mutex_);  \
        return member;                          \
    }
RKV_EMULATOR_GETTER(std::vector<ModuleEmulator::WireReport>, received, received_)
RKV_EMULATOR_GETTER(std::vector<ModuleEmulator::WireReport>, sent, sent_)
RKV_EMULATOR_GETTER(size_t, receivedCount, receivedCount_)
RKV_EMULATOR_GETTER(ClockSettingData, clock, clock_)
RKV_EMULATOR_GETTER(uint32_t, calibrationMask, calibrationMask_)
RKV_EMULATOR_GETTER(int, rebootCount, rebootCount_)
RKV_EMULATOR_GETTER(int, finishCount, finishCount_)
RKV_EMULATOR_GETTER(int, eraseCount, eraseCount_)
RKV_EMULATOR_GETTER(uint32_t, serialWritten, serialWritten_)
RKV_EMULATOR_GETTER(int, strayBlocks, strayBlocks_)
RKV_EMULATOR_GETTER(int, emptyReads, emptyReads_)
#undef RKV_EMULATOR_GETTER

float ModuleEmulator::aoValue(int index) const {
    // index & 3 keeps the index within ao_: index 5 reads ao_[1].
    std::lock_guard<std::mutex> g(mutex_);
    return ao_[index & 3];
}

// Only the logs are cleared. receivedCount_ and the other counters are kept.
void ModuleEmulator::clearWireLog() {
    std::lock_guard<std::mutex> g(mutex_);
    received_.clear();
    sent_.clear();
}

}  // namespace rkv
