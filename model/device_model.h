// The process-wide store of everything known about the module: current
// records, exchange buffers, the simulated module, configuration-file state,
// the worker cells and the payload cells.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "model/commands.h"
#include "model/ports.h"
#include "model/records.h"

namespace rkv {

// Records the worker reads, in the role of the exchange buffers.
using ExchangeBuffers = ModuleRecords;

// The records that answer in simulation mode. Its Ethernet record does not
// keep rtuAddress and byte 19: they live in avsnc.spare7 and avsnc.spare6.
struct SimulatedModule : ModuleRecords {
    uint16_t SoftwareCode = 0;
};

// Told when the worker stores a pause: whoever counts pauses down arms its
// wake-up for the pause's end. Called on the worker's thread; it must only
// post (never count on that thread, never call back into the model).
class PauseListener {
public:
    virtual ~PauseListener() = default;
    virtual void pauseStored() = 0;
};

inline constexpr int kConfigPathMax = 260;
inline constexpr uint16_t kFirmwareVersionFloor = 0x0100;

// Told on the requester's thread about a command that writes the module's
// configuration: just before it is stored, while the exchange buffers still
// hold the configuration as last read, and right after, once the worker may
// run it (the configuration history takes its copy before and writes its
// file after, so a slow disk never holds the write up).
class ConfigurationWriteObserver {
public:
    virtual ~ConfigurationWriteObserver() = default;
    virtual void beforeConfigurationWrite(int32_t code) = 0;
    virtual void afterConfigurationRequest(int32_t) {}
};

// Whether a command writes the module's configuration (write-all and the
// record writes, not the serial number).
bool IsConfigurationWrite(int32_t code);

struct DeviceModel {
    DeviceModel();
    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    // Current records: written only by the user-interface thread.
    StatusBlock status{};
    EthernetBlock ethernet{};
    CalibrateBlock calibrate{};  // holds the current TInsBlock and AInsBlock
    AvsncBlock avsnc{};
    SntpBlock sntp{};
    WdrBlock wdr{};
    AppointmentsBlock appointments{};

    TInsBlock& tIns() { return calibrate.tIns; }
    const TInsBlock& tIns() const { return calibrate.tIns; }
    AInsBlock& aIns() { return calibrate.aIns; }
    const AInsBlock& aIns() const { return calibrate.aIns; }

    // Filled by the worker under ExchangeLock, emptied by the main dialog under it.
    ExchangeBuffers exchange{};
    std::mutex ExchangeLock;

    std::atomic<uint16_t> SoftwareCode{0};
    SimulatedModule simulated{};

    // Configuration-file state.
    EthernetBlock ConfigEthernet{};
    QString ConfigPath;

    // Start-up switch: 1 adds the calibration page.
    int StendMode = 0;
    // The calibration page while it exists (owned by the user interface).
    std::atomic<CalibrationView*> StendPage{nullptr};

    // Worker cells.
    std::atomic<int32_t> UsbRequestedCommand{0};
    std::atomic<int32_t> UsbPauseTicks{0};
    std::atomic<bool> UsbStopRequest{false};
    std::atomic<bool> UsbWorkerRunning{false};
    std::atomic<int32_t> SimulationMode{0};
    std::atomic<bool> TInsValid{false};
    std::atomic<bool> AInsValid{false};
    std::atomic<bool> EthernetValid{false};
    std::atomic<bool> AvsncValid{false};
    std::atomic<bool> SntpValid{false};
    std::atomic<bool> WdrValid{false};
    std::atomic<bool> AppointmentsValid{false};
    std::atomic<int32_t> PollNotifyBeforeUpdate{0};
    std::atomic<int32_t> PollNotifyAfterRestart{0};
    std::atomic<int32_t> PollNotifyAfterRestore{0};
    std::atomic<uint16_t> FirmwareVersion{0};
    // The record write that failed after every chunk of it went out (its
    // last acknowledgement never came): the module may hold the record.
    // Set by the worker before it posts the failure; 0: none.
    std::atomic<int32_t> UnconfirmedWrite{0};
    std::atomic<NotificationSink*> MainWindow{nullptr};
    std::atomic<NotificationSink*> FirmwarePageWindow{nullptr};

    // Payload cells: filled by the requester before it stores the code, read
    // by the worker after it has taken the code (the atomic store and exchange
    // of UsbRequestedCommand order the accesses).
    std::array<std::atomic<float>, 4> AoSetValue{};
    ClockSettingData ClockSetting{};
    std::atomic<uint32_t> CalibrationChannelMask{0};
    FirmwareBlockData FirmwareBlock{};

    // Told before each configuration write is requested; none by default.
    std::atomic<ConfigurationWriteObserver*> WriteObserver{nullptr};

    // Stores a request and wakes the worker at once; a later request replaces
    // one not yet taken.
    void requestCommand(int32_t code);
    // Asks the worker to end and wakes it.
    void requestStop();
    // One tick of timer 1: lowers UsbPauseTicks by one while it is above 0
    // (the worker may store a new pause at any time; only the value seen is
    // lowered). The tick that ends a pause wakes a worker waiting for it.
    void tickPause();

    // Pauses without a periodic tick. The worker stores a pause with
    // storePause, which notes when it began and tells the pause listener; the
    // thread that counts pauses (the user-interface thread) sleeps until the
    // pause would end and then calls countPause, which lowers UsbPauseTicks by
    // the whole ticks that have passed since the pause began (or was last
    // counted). So a pause still ends only on that thread, in whole ticks,
    // never before its nominal length and later when that thread is busy.
    using PauseClock = std::chrono::steady_clock;
    void storePause(int32_t ticks, PauseClock::time_point now = PauseClock::now());
    // Counts the ticks passed by `now`; the pause that ends wakes a worker
    // waiting for it. Returns when the pause still running will end, or
    // nothing when none runs (UsbPauseTicks is 0 or below).
    std::optional<PauseClock::time_point> countPause(PauseClock::time_point now);
    // The one listener told of stored pauses, or none. Once this returns, the
    // previous listener is not being called and will not be.
    void setPauseListener(PauseListener* listener);
    // Length of one tick (10 ms; the command-line tests shorten it). Set
    // before the worker starts.
    void setPauseTick(std::chrono::microseconds tick) { pauseTick_ = tick; }
    std::chrono::microseconds pauseTick() const { return pauseTick_; }
    // The last pause stored, and the moment on the pause clock at which it
    // was counted to its end (none while it runs): a pause's length as the
    // counting saw it, for checks that need no stopwatch of their own.
    struct PauseRecord {
        int32_t ticks = 0;
        PauseClock::time_point stored{};
        std::optional<PauseClock::time_point> ended;
    };
    PauseRecord lastPause() const;
    // What ends the worker's wait between turns besides a stop.
    enum class WakeOn { RequestOrPauseEnd, Request, PauseEnd };
    // The worker's wait between turns: returns at once when a stop or what
    // `on` names is pending (a pause has ended when UsbPauseTicks is 0), else
    // after at most `wait`. Returns false when the wait ran out.
    bool waitForWork(std::chrono::microseconds wait, WakeOn on = WakeOn::Request);

private:
    mutable std::mutex wakeMutex_;
    std::condition_variable wake_;
    // When the running pause began or was last counted (under wakeMutex_).
    PauseClock::time_point pauseSince_{};
    PauseRecord lastPause_{};  // under wakeMutex_
    std::chrono::microseconds pauseTick_{10000};
    std::mutex listenerMutex_;
    PauseListener* pauseListener_ = nullptr;  // under listenerMutex_
};

// A record's bytes in one of the three sets that hold every record: the
// current records (DeviceModel), the exchange buffers and the simulated
// module. Null and size 0 for RecordSlot::None.
struct RecordBytes {
    uint8_t* data = nullptr;
    size_t size = 0;
};
template <typename Records>
RecordBytes RecordIn(Records& records, RecordSlot slot) {
    const auto whole = [](auto& record) { return RecordBytes{reinterpret_cast<uint8_t*>(&record), sizeof record}; };
    AvsncBlock& avsnc = records.avsnc;
    switch (slot) {
    case RecordSlot::None: break;
    case RecordSlot::Status: return whole(records.status);
    case RecordSlot::Ethernet: return whole(records.ethernet);
    case RecordSlot::Avsnc: return whole(avsnc);
    case RecordSlot::Wdr: return whole(records.wdr);
    case RecordSlot::Sntp: return whole(records.sntp);
    case RecordSlot::Appointments: return whole(records.appointments);
    case RecordSlot::Calibrate: return whole(records.calibrate);
    case RecordSlot::TIns: return whole(records.calibrate.tIns);
    case RecordSlot::AIns: return whole(records.calibrate.aIns);
    case RecordSlot::Comment: return whole(avsnc.comment);
    case RecordSlot::Serial:
        return {reinterpret_cast<uint8_t*>(&avsnc) + offsetof(AvsncBlock, serialYear),
                offsetof(AvsncBlock, spare6) - offsetof(AvsncBlock, serialYear)};
    }
    return {};
}

// Sets the validity flags of the record in `slot`: the identity flag for the
// comment and the serial number, both input flags for the calibration
// record; nothing for the status and None.
void SetRecordValid(DeviceModel& model, RecordSlot slot, bool valid);

// The record a read command brings: the bytes of its exchange buffer and of
// the current record they are copied over (the same size). Both empty for
// any other code.
struct ReadRecordSlot {
    std::span<uint8_t> exchange;
    std::span<uint8_t> current;
};
ReadRecordSlot ReadRecordSlotFor(DeviceModel& model, int32_t code);

// Clears six validity flags (AppointmentsValid keeps its value) and sets
// FirmwareVersion to 0x0100.
void ResetLinkState(DeviceModel& model);

// Start-up defaults, in their order; `stendMode` is the service-mode switch
// already read from the command line (1 adds the calibration page).
void ApplyDefaults(DeviceModel& model, int stendMode = 0);

// The default NTP server of the simulated module.
inline constexpr const char* kDefaultNtpServer = "pool.ntp.org";

// Description texts of the current AppointmentsBlock, decoded; index from 0.
QString GetTDescription(const DeviceModel& model, uint16_t index);
QString GetAiDescription(const DeviceModel& model, uint16_t index);
QString GetAoDescription(const DeviceModel& model, uint16_t index);
QString GetDiDescription(const DeviceModel& model, uint16_t index);

// Raw single-byte texts (for the parameter map, which writes them unchanged).
QByteArray DescriptionBytes(const DeviceModel& model, int entry);

// Name of the sensor type of T(index+1) ("???" above 15), as single-byte text.
QByteArray GetTSensorTypeName(const DeviceModel& model, uint16_t index);
// Name of the mode of AI(index+1).
QByteArray GetAiModeName(const DeviceModel& model, uint16_t index);

// Enumerations and their names.
enum TInSensorType : uint16_t {
    TIn_Pt1000_385 = 0,
    TIn_1000P_1391,
    TIn_Pt500_385,
    TIn_500P_391,
    TIn_Ni1000_5000,
    TIn_Ni1000_6170,
    TIn_NTC_1x8k,
    TIn_NTC_10k_A,
    TIn_NTC_10k_B,
    TIn_NTC_12k_A,
    TIn_NTC_20k_A,
    TIn_DS18B20,
    TIn_DS18S20,
    TIn_DiscreteInput,
    TIn_Siemens_NTC575,
    TIn_Pt100_385,
    TInSensorTypeCount
};
enum AInMode : uint16_t { AIn_0_10V = 0, AIn_0_20mA = 1, AIn_4_20mA = 2 };

// Name of a sensor type value ("???" above 15), as UTF-8 text.
const char* TInSensorTypeName(uint32_t value);
// Name of an analog-input mode value; every value but 1 and 2 is "0 - 10V".
const char* AInModeName(uint32_t value);

}  // namespace rkv
