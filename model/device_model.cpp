/*
 * Hands work to the worker and counts its pauses. requestCommand and requestStop store a cell
 * under wakeMutex_ and notify wake_, and waitForWork checks the same cells under that mutex, so no
 * wake-up falls between its check and its wait. A pause is counted down either by tickPause on
 * each tick, or by storePause followed by countPause on the counting thread; both paths that end a
 * pause stamp lastPause_ and wake the worker. The free functions map record slots to bytes and
 * validity flags, fill the start-up and simulated defaults, and turn appointment texts and input
 * settings into names.
 */
#include "model/device_model.h"

#include <algorithm>
#include <cstring>

#include "model/text.h"

namespace rkv {

namespace {

// Single-byte (Windows-1251) names of the sensor types, for the parameter map.
constexpr const char* kSensorTypeNames[TInSensorTypeCount] = {
    "Pt1000 (1,385)", "1000П (1,1391)", "Pt500 (1,385)", "500П (1,391)",
    "Ni1000 (5000)",  "Ni1000 (6170)",  "NTC 1x8k",      "NTC 10k_A",
    "NTC 10k_B",      "NTC 12k_A",      "NTC 20k_A",     "DS18B20",
    "DS18S20",        "Дискр. вход DIN", "Siemens NTC575", "Pt100 (1,385)",
};

// Octets go in the order written, the first at index 0, which is the order Ipv4Text reads them
// back in.
void SetIp(uint8_t (&field)[4], uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    field[0] = a;
    field[1] = b;
    field[2] = c;
    field[3] = d;
}

void ApplySimulatedDefaults(SimulatedModule& sim) {
    // Resetting the whole module first leaves every field not set below value-initialised, so
    // nothing from an earlier call survives.
    sim = SimulatedModule{};
    sim.avsnc.fwMajor = 3;
    sim.avsnc.fwMinor = 0;
    sim.avsnc.serialYear = 21;
    sim.avsnc.serialMonth = 1;
    sim.avsnc.serialNumber = 1;
    // As the SimulatedModule note says, these two spare bytes stand for the Ethernet record's byte
    // 19 and rtuAddress in simulation.
    sim.avsnc.spare6 = 0xF1;
    sim.avsnc.spare7 = 0x30;
    PutFieldText(sim.avsnc.name, "RKV210");
    PutFieldText(sim.avsnc.comment, "User comment");
    for (TInParams& t : sim.calibrate.tIns.t) {
        t = TInParams{};
        t.sensorType = 0;
        t.min = -70.0f;
        t.max = 200.0f;
    }
    for (AInParams& a : sim.calibrate.aIns.a) {
        a = AInParams{};
        a.mode = AIn_4_20mA;
        a.lowValue = 0.0f;
        a.highValue = 10.0f;
        a.min = -1.0f;
        a.max = 14.0f;
    }
    // The high byte 0x81 matches the first entry of kModuleVariants, so the simulated module
    // reports as that variant.
    sim.SoftwareCode = 0x8100;
    sim.ethernet.dhcp = 0;
    SetIp(sim.ethernet.ip, 192, 168, 1, 235);
    SetIp(sim.ethernet.mask, 255, 255, 255, 0);
    SetIp(sim.ethernet.gateway, 192, 168, 1, 1);
    SetIp(sim.ethernet.dns, 192, 168, 1, 1);
    sim.ethernet.rtuSettings = 0;
    // 47808 is the standard BACnet/IP UDP port.
    sim.ethernet.bacnetPort = 47808;
    sim.sntp.autoTime = 0;
    PutFieldText(sim.sntp.ntpServer, kDefaultNtpServer);
    sim.sntp.tzOffset = 10800;
    for (int i = 0; i < 4; ++i) {
        sim.wdr.aoStart[i] = 0.0f;
        sim.wdr.aoLinkLoss[i] = 0.0f;
    }
    sim.wdr.linkLossMask = 15;
    sim.wdr.linkCheckMode = 1;
    sim.wdr.linkLossTime = 30;
    sim.wdr.bacnetLinkLossTime = 60;
}

QByteArray Entry(const DeviceModel& model, int entry) {
    return FieldBytes(model.appointments.text[entry], kAppointmentWidth);
}

}  // namespace

DeviceModel::DeviceModel() = default;

bool IsConfigurationWrite(int32_t code) { return IsRecordWrite(code) || code == USB_WriteAll; }

void DeviceModel::requestCommand(int32_t code) {
    // The observer is loaded once, so the before and after calls reach the same one even if
    // WriteObserver changes meanwhile. The before call runs ahead of the store, so the worker
    // cannot yet have taken the command.
    ConfigurationWriteObserver* observer = IsConfigurationWrite(code) ? WriteObserver.load() : nullptr;
    if (observer != nullptr) observer->beforeConfigurationWrite(code);
    {
        // Storing under wakeMutex_ means a worker in waitForWork either sees the code in its
        // predicate or is already waiting and gets the notify. A code not yet taken is
        // overwritten.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        UsbRequestedCommand.store(code);
    }
    wake_.notify_all();
    if (observer != nullptr) observer->afterConfigurationRequest(code);
}

void DeviceModel::requestStop() {
    {
        // The locking is the same as in requestCommand, so a stop cannot fall between the worker's
        // check and its wait.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        UsbStopRequest.store(true);
    }
    wake_.notify_all();
}

void DeviceModel::tickPause() {
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        int32_t ticks = UsbPauseTicks.load();
        // compare_exchange_weak reloads ticks when another thread changed the counter, so the
        // value finally lowered is the one last seen. A value of 0 or below is left as it is.
        while (ticks > 0 && !UsbPauseTicks.compare_exchange_weak(ticks, ticks - 1)) {
        }
        // pauseSince_ moves on each tick, so countPause measures only the time since the last
        // tick.
        pauseSince_ = PauseClock::now();
        // Storing under the mutex orders the store before a waiter's look at
        // the counter: either it sees 0, or it is already waiting and is woken.
        ended = ticks == 1;
        // ticks holds the value from before this decrement, so 1 means the counter has just
        // reached 0. Only then is the end stamped and the worker woken.
        if (ended) lastPause_.ended = pauseSince_;
    }
    if (ended) wake_.notify_all();
}

void DeviceModel::storePause(int32_t ticks, PauseClock::time_point now) {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // A new pause replaces any running one, and lastPause_ starts over with no end time.
        UsbPauseTicks.store(ticks);
        pauseSince_ = now;
        lastPause_ = PauseRecord{ticks, now, std::nullopt};
    }
    // No pause, nothing to count: the counting thread is not woken.
    if (ticks <= 0) return;
    // The listener is called outside wakeMutex_ and under its own mutex, so setPauseListener waits
    // for a call in progress before it returns.
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (pauseListener_ != nullptr) pauseListener_->pauseStored();
}

std::optional<DeviceModel::PauseClock::time_point> DeviceModel::countPause(PauseClock::time_point now) {
    std::optional<PauseClock::time_point> end;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        const int32_t ticks = UsbPauseTicks.load();
        if (ticks <= 0) return std::nullopt;
        // This counts whole ticks since pauseSince_; a clock reading at or before it counts as
        // none. With a 10 ms tick, 5 ticks stored and 23 ms gone, passed is 2.
        const int64_t passed = now > pauseSince_ ? (now - pauseSince_) / pauseTick_ : 0;
        if (passed < ticks) {
            // Continuing the example: left is 3, and pauseSince_ moves 20 ms on, keeping the 3 ms
            // already spent in the current tick. The end returned is 50 ms after the old start, 27
            // ms after now.
            const auto left = static_cast<int32_t>(ticks - passed);
            UsbPauseTicks.store(left);
            pauseSince_ += passed * pauseTick_;
            end = pauseSince_ + left * pauseTick_;
        } else {
            // Enough ticks have passed, so the pause ends here, stamped with now. The empty result
            // tells the caller that no further wake-up is needed, and the worker is woken below.
            UsbPauseTicks.store(0);
            lastPause_.ended = now;
        }
    }
    if (!end) wake_.notify_all();
    return end;
}

DeviceModel::PauseRecord DeviceModel::lastPause() const {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    return lastPause_;
}

void DeviceModel::setPauseListener(PauseListener* listener) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    pauseListener_ = listener;
}

bool DeviceModel::waitForWork(std::chrono::microseconds wait, WakeOn on) {
    // With RequestOrPauseEnd both conditions end the wait; a stop always does.
    const bool request = on != WakeOn::PauseEnd;
    const bool pauseEnd = on != WakeOn::Request;
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // wait_for with a predicate tests it under the lock before waiting and after each wake, and
    // returns its last value. So true means work is pending, even when the time ran out at the
    // same moment.
    return wake_.wait_for(lock, wait, [&] {
        return UsbStopRequest.load() || (request && UsbRequestedCommand.load() != 0) ||
               (pauseEnd && UsbPauseTicks.load() == 0);
    });
}

ReadRecordSlot ReadRecordSlotFor(DeviceModel& model, int32_t code) {
    if (!IsReadCommand(code)) return {};
    const RecordSlot slot = CommandRecord(code);
    // Both sides come from the same slot of the same record types, so the two spans always have
    // equal sizes.
    const RecordBytes exchange = RecordIn(model.exchange, slot);
    const RecordBytes current = RecordIn(model, slot);
    return ReadRecordSlot{{exchange.data, exchange.size}, {current.data, current.size}};
}

void SetRecordValid(DeviceModel& model, RecordSlot slot, bool valid) {
    switch (slot) {
    case RecordSlot::Ethernet: model.EthernetValid.store(valid); break;
    // The comment and the serial number are parts of the identity record, so they share its flag.
    case RecordSlot::Avsnc:
    case RecordSlot::Comment:
    case RecordSlot::Serial: model.AvsncValid.store(valid); break;
    case RecordSlot::Wdr: model.WdrValid.store(valid); break;
    case RecordSlot::Sntp: model.SntpValid.store(valid); break;
    case RecordSlot::Appointments: model.AppointmentsValid.store(valid); break;
    case RecordSlot::TIns: model.TInsValid.store(valid); break;
    case RecordSlot::AIns: model.AInsValid.store(valid); break;
    // The calibration record holds both input blocks, so both flags follow it.
    case RecordSlot::Calibrate:
        model.TInsValid.store(valid);
        model.AInsValid.store(valid);
        break;
    case RecordSlot::Status:
    case RecordSlot::None: break;
    }
}

void ResetLinkState(DeviceModel& model) {
    model.TInsValid = false;
    model.AInsValid = false;
    model.EthernetValid = false;
    model.AvsncValid = false;
    model.SntpValid = false;
    model.WdrValid = false;
    model.FirmwareVersion = kFirmwareVersionFloor;
}

void ApplyDefaults(DeviceModel& model, int stendMode) {
    // Only the pointers are cleared; the objects they named are not touched here.
    model.FirmwarePageWindow = nullptr;
    model.StendPage = nullptr;
    // The live SoftwareCode starts at 0; the simulated module's own code is set in
    // ApplySimulatedDefaults.
    model.SoftwareCode = 0;
    model.ConfigEthernet = EthernetBlock{};
    model.calibrate = CalibrateBlock{};
    model.ConfigPath = QStringLiteral("RKV210.cfg");
    model.StendMode = stendMode;
    ApplySimulatedDefaults(model.simulated);
}

QByteArray DescriptionBytes(const DeviceModel& model, int entry) {
    // An entry outside the table gives an empty array instead of reading past it.
    if (entry < 0 || entry >= kAppointmentCount) return {};
    return Entry(model, entry);
}

QString GetTDescription(const DeviceModel& model, uint16_t index) {
    // The groups start at entries 0, 4, 10 and 14, so AI index 2 reads entry 6. The index is
    // bounded only by the whole table, in DescriptionBytes.
    return DecodeCp1251(DescriptionBytes(model, 0 + index));
}
QString GetAiDescription(const DeviceModel& model, uint16_t index) {
    return DecodeCp1251(DescriptionBytes(model, 4 + index));
}
QString GetAoDescription(const DeviceModel& model, uint16_t index) {
    return DecodeCp1251(DescriptionBytes(model, 10 + index));
}
QString GetDiDescription(const DeviceModel& model, uint16_t index) {
    return DecodeCp1251(DescriptionBytes(model, 14 + index));
}

const char* TInSensorTypeName(uint32_t value) {
    return value < TInSensorTypeCount ? kSensorTypeNames[value] : "???";
}

const char* AInModeName(uint32_t value) {
    switch (value) {
    case AIn_0_20mA: return "0 - 20mA";
    case AIn_4_20mA: return "4 - 20mA";
    default: return "0 - 10V";
    }
}

QByteArray GetTSensorTypeName(const DeviceModel& model, uint16_t index) {
    const uint16_t type = index < 4 ? model.tIns().t[index].sensorType : uint16_t{0xFFFF};
    // The name is read as UTF-8 and re-encoded as single-byte text for the parameter map.
    return EncodeCp1251(QString::fromUtf8(TInSensorTypeName(type)));
}

QByteArray GetAiModeName(const DeviceModel& model, uint16_t index) {
    // Six analog inputs are read. A higher index uses mode 0, which is named "0 - 10V". The names
    // are ASCII, so their bytes are used as they are.
    const uint16_t mode = index < 6 ? model.aIns().a[index].mode : uint16_t{0};
    return QByteArray(AInModeName(mode));
}

}  // namespace rkv
