#include "usb/usb_worker.h"

#include "model/module_identity.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>

namespace rkv {

namespace {

using namespace std::chrono_literals;

// The wait between turns while no pause runs.
constexpr std::chrono::microseconds kTurnWait = 1ms;
// While a pause runs the worker sleeps until the tick that ends it wakes it.
// The bound only matters if the ticks stop coming (the user-interface thread
// is busy): then the worker looks again after twice the pause's length.
constexpr std::chrono::microseconds kPauseBoundPerTick = 20ms;
// Idle after a foreign device: only a request or a stop gives work, and both
// wake the wait; the bound is a last resort.
constexpr std::chrono::microseconds kIdleWait = 1s;

// The start-up wait ends after this long even when timer 1 never ticks, so a
// busy user-interface thread cannot hold the worker at start-up.
constexpr auto kStartupSpinLimit = 2s;

// The write-all sequence, in the order the module expects.
constexpr int32_t kWriteAllOrder[] = {USB_WriteComment,      USB_WriteEthernet, USB_WriteAppointments,
                                      USB_WriteTIns,         USB_WriteAIns,     USB_WriteSNTP,
                                      USB_WriteWDR};

}  // namespace

UsbWorker::UsbWorker(DeviceModel& model, HidTransport& transport, UserPrompts& prompts)
    : model_(model), transport_(transport), prompts_(prompts), report_(model, transport), simulated_(model) {}

UsbWorker::~UsbWorker() { stop(); }

bool UsbWorker::start() {
    if (thread_.joinable()) return false;
    model_.UsbStopRequest.store(false);
    model_.UsbWorkerRunning.store(false);
    threadResult_.store(-1);
    threadDone_.store(false);
    try {
        thread_ = std::thread(&UsbWorker::threadMain, this);
    } catch (const std::system_error&) {
        threadDone_.store(true);
        return false;
    }
    return true;
}

bool UsbWorker::stop() {
    if (!thread_.joinable()) return false;
    // A worker still in start-up sees the request too: its wait ends and it
    // leaves before its first turn, so it is always joined, never detached.
    model_.requestStop();
    while (!threadDone_.load()) {
        // A box the worker has open (or opens while we wait) returns its
        // default answer; the user-interface thread is here and cannot run it.
        prompts_.cancelPending();
        std::this_thread::sleep_for(1ms);
    }
    thread_.join();
    model_.UsbStopRequest.store(false);
    return true;
}

void UsbWorker::threadMain() {
    if (startup() == 0) {
        threadResult_.store(0);
        threadDone_.store(true);
        return;
    }
    while (!loopShouldEnd()) {
        // A pending request cannot be taken while the device is closed (or not
        // yet identified) and a pause runs; then the wait, which returns at
        // once on a pending request, would spin.
        const ModuleLink& link = modeLink();
        const bool requestWaits = (!link.isOpen() || identityDue(link)) && model_.UsbPauseTicks.load() != 0 &&
                                  model_.UsbRequestedCommand.load() != 0;
        const IdleWait wait = idleWait();
        model_.waitForWork(wait.bound, requestWaits ? DeviceModel::WakeOn::PauseEnd : wait.on);
        if (loopShouldEnd()) break;
        runTurn();
    }
    finish();
    threadResult_.store(1);
    threadDone_.store(true);
}

UsbWorker::IdleWait UsbWorker::idleWait() const {
    if (!IsKnownCommand(cmd_.load())) return {kIdleWait, DeviceModel::WakeOn::Request};
    // No turn can do anything before the pause has ended: sleep until the
    // tick that ends it (or a request) wakes the worker.
    const int32_t pause = model_.UsbPauseTicks.load();
    if (pause > 0) return {kPauseBoundPerTick * pause, DeviceModel::WakeOn::RequestOrPauseEnd};
    return {kTurnWait, DeviceModel::WakeOn::Request};
}

int UsbWorker::startup() {
    if (!transport_.init()) {
        show(kMsgHidMissing, PromptIcon::Warning, PromptButtons::Ok);
        // No module can be reached over USB; the simulated one can still be
        // shown. Declined, the worker ends.
        if (show(kMsgOfferSimulation, PromptIcon::Question, PromptButtons::OkCancel) != PromptAnswer::Ok) return 0;
        hidMissing_ = true;
        if (NotificationSink* sink = model_.MainWindow.load()) sink->postCommand(kCmdSimulationOn);
        waitStartupPause();
        cmd_.store(USB_ReadSoftwareCode);
        model_.UsbWorkerRunning.store(true);
        return 1;
    }
    const OpenResult opened = report_.open();
    if (opened != OpenResult::Opened) {
        if (opened == OpenResult::NoPermission) {
            permissionTold_ = true;
            show(kMsgNoPermission, PromptIcon::Warning, PromptButtons::Ok);
        }
        if (show(kMsgOfferSimulation, PromptIcon::Question, PromptButtons::OkCancel) == PromptAnswer::Ok) {
            if (NotificationSink* sink = model_.MainWindow.load()) sink->postCommand(kCmdSimulationOn);
        }
    }
    waitStartupPause();
    cmd_.store(USB_ReadSoftwareCode);
    model_.UsbWorkerRunning.store(true);
    return 1;
}

void UsbWorker::waitStartupPause() {
    model_.storePause(kStartupPauseTicks);
    const auto limit = std::chrono::steady_clock::now() + kStartupSpinLimit;
    while (model_.UsbPauseTicks.load() != 0 && !model_.UsbStopRequest.load() &&
           std::chrono::steady_clock::now() < limit) {
        if (spinHook_)
            spinHook_();
        else
            std::this_thread::yield();
    }
}

bool UsbWorker::loopShouldEnd() const { return model_.UsbStopRequest.load(); }

void UsbWorker::finish() {
    closeDevice();
    transport_.exit();
    model_.UsbWorkerRunning.store(false);
    model_.UsbStopRequest.store(false);
}

void UsbWorker::runTurn() {
    // The mode is taken once, so a switch during a command cannot split it.
    link_ = &modeLink();
    ModuleLink& link = *link_;
    // The device is let go while the simulated module stands in for it.
    if (link_ != &report_ && report_.isOpen()) closeDevice();
    if (!link.isOpen()) {
        const int32_t pause = model_.UsbPauseTicks.load();
        timeout_.store(pause);
        if (pause != 0) return;
        if (!openDevice()) return;
    }

    // A device just (re)opened is identified before any request runs, so a
    // request made while it was away never reaches an unidentified device.
    const int32_t request = identityDue(link) ? 0 : model_.UsbRequestedCommand.exchange(0);
    // The pause a request found running, if it keeps it (see the end).
    int32_t pauseFound = 0;
    if (request != 0) {
        // The turns skipped while the loop slept through a pause would have
        // followed the pause counter; a command that keeps the pause keeps
        // what is left of it, not the pause as it was set.
        pauseFound = model_.UsbPauseTicks.load();
        timeout_.store(pauseFound);
        cmd_.store(request);
    } else {
        const int32_t pause = model_.UsbPauseTicks.load();
        timeout_.store(pause);
        if (pause != 0) return;
    }

    error_ = false;
    const int32_t code = cmd_.load();
    if (refused_) {
        // Nothing is sent to a device that failed the identity check: a
        // request is dropped as a failed exchange, and the link starts again
        // with the identity query.
        if (IsKnownCommand(code)) {
            error_ = true;
            dropForPage(code);
        }
    } else if (IsKnownCommand(code)) {
        runCommand(code);
    }
    if (error_ && link.abandoned()) {
        // The program is ending: nothing more is done with this exchange.
        return;
    }
    if (error_) {
        postMain(USB_Error, code);
        ResetLinkState(model_);
        timeout_.store(kReopenPauseTicks);
        cmd_.store(USB_ReadSoftwareCode);
        closeDevice();
    }
    // A request that kept the running pause leaves it running: it goes on
    // being counted from where it was, and no new pause starts.
    if (!error_ && pauseFound > 0 && timeout_.load() == pauseFound) return;
    model_.storePause(timeout_.load());
}

bool UsbWorker::openDevice() {
    if (hidMissing_) {
        // Out of simulation without a HID layer: no module, as if unplugged.
        postMain(USB_Error, 1);
        model_.storePause(kReopenPauseTicks);
        return false;
    }
    const OpenResult result = report_.open();
    if (result != OpenResult::Opened) {
        reportOpenFailure(result);
        return false;
    }
    refused_ = false;
    return true;
}

void UsbWorker::dropForPage(int32_t code) {
    // The firmware page waits for the outcome of its steps.
    if (code == USB_EraseFlash || code == USB_WriteBlock) postPage(code, 0);
}

void UsbWorker::reportOpenFailure(OpenResult result) {
    postMain(USB_Error, 1);
    model_.storePause(kReopenPauseTicks);
    // Told once: the reopening goes on every second.
    if (result == OpenResult::NoPermission && !permissionTold_) {
        permissionTold_ = true;
        show(kMsgNoPermission, PromptIcon::Warning, PromptButtons::Ok);
    }
}

void UsbWorker::closeDevice() {
    report_.close();
    refused_ = false;
}

void UsbWorker::runCommand(int32_t code) {
    postMain(code, 0);
    // A late answer of an earlier exchange must not pass for this one's.
    link_->dropLateAnswers();
    if (IsReadCommand(code)) {
        readRecord(code);
    } else if (IsWriteCommand(code)) {
        writeRecord(code);
    } else if (IsShortCommand(code)) {
        shortCommand(code);
    } else {
        switch (code) {
            case USB_ReadSoftwareCode: readSoftwareCode(); break;
            case USB_Reboot: reboot(); break;
            case USB_EraseFlash: eraseFlash(); break;
            case USB_WriteBlock: writeBlock(); break;
            case USB_FinishUpdate: finishUpdate(); break;
            case USB_WriteAll: writeAll(); break;
            default: break;
        }
    }
}

// --- reads -----------------------------------------------------------------

void UsbWorker::storeExchange(int32_t code, const uint8_t* data, size_t size) {
    const ReadRecordSlot slot = ReadRecordSlotFor(model_, code);
    if (slot.exchange.empty()) return;
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    std::copy_n(data, std::min(size, slot.exchange.size()), slot.exchange.begin());
    if (code == USB_ReadAVSNC) {
        const AvsncBlock& avsnc = model_.exchange.avsnc;
        model_.FirmwareVersion.store(static_cast<uint16_t>(avsnc.fwMajor * 256 + avsnc.fwMinor));
    }
}

void UsbWorker::readRecord(int32_t code) {
    size_t size = 0;
    if (!link_->readRecord(code, record_, size)) {
        error_ = true;
        return;
    }
    storeExchange(code, record_, size);
    setValidity(code, true);
    postMain(code, 1);
    if (code == USB_ReadStatus)
        pollSchedule();
    else
        cmd_.store(USB_ReadStatus);
}

void UsbWorker::pollSchedule() {
    DeviceModel& m = model_;
    if (!m.AvsncValid.load()) {
        cmd_.store(USB_ReadAVSNC);
    } else if (!m.TInsValid.load() || !m.AInsValid.load()) {
        cmd_.store(USB_ReadCalibrate);
    } else if (!m.EthernetValid.load()) {
        cmd_.store(USB_ReadEthernet);
    } else if (!m.WdrValid.load()) {
        cmd_.store(USB_ReadWDR);
    } else if (!m.AppointmentsValid.load()) {
        cmd_.store(USB_ReadAppointments);
    } else if (!m.SntpValid.load()) {
        cmd_.store(USB_ReadSNTP);
    } else {
        // A complete poll: at most one of the three notifications per status read.
        if (m.PollNotifyBeforeUpdate.exchange(0) != 0)
            postPage(USB_PollBeforeUpdate, 1);
        else if (m.PollNotifyAfterRestart.exchange(0) != 0)
            postPage(USB_PollAfterRestart, 1);
        else if (m.PollNotifyAfterRestore.exchange(0) != 0)
            postPage(USB_PollAfterRestore, 1);
        timeout_.store(kPollPauseTicks);
        cmd_.store(USB_ReadStatus);
    }
}

void UsbWorker::readSoftwareCode() {
    std::optional<ModuleLink::Identity> answer;
    if (!link_->identify(answer)) {
        error_ = true;
        return;
    }
    if (answer) {
        const uint8_t kind = answer->kind;
        const uint8_t deviceCode = answer->deviceCode;
        if (VariantOfSoftwareCode(static_cast<uint16_t>(deviceCode << 8)) == nullptr) {
            // 0483:5750 is a generic identity that other devices use too:
            // such a device receives nothing more. A request waiting now is
            // dropped, and its requester is told it failed.
            refused_ = true;
            show(kMsgWrongDevice, PromptIcon::Warning, PromptButtons::Ok);
            cmd_.store(USB_None);
            if (const int32_t waiting = model_.UsbRequestedCommand.exchange(0); waiting != 0) {
                postMain(USB_Error, waiting);
                dropForPage(waiting);
            }
            return;
        }
        model_.SoftwareCode.store(static_cast<uint16_t>(kind + 256 * deviceCode));
        const uint16_t version = answer->version;
        // After the message the schedule goes on, so that the identity record
        // and its version are read and the firmware page can check them.
        if (kind == 1 && version < kFirmwareVersionFloor)
            show(kMsgOldFirmware, PromptIcon::Warning, PromptButtons::Ok);
    }
    postMain(USB_ReadSoftwareCode, 1);
    timeout_.store(kIdentityPauseTicks);
    cmd_.store(USB_ReadStatus);
}

// --- writes ----------------------------------------------------------------

size_t UsbWorker::stagePayload(int32_t code, uint8_t* out) {
    // The main window copies read answers over the current records on its
    // thread (under the lock); a write takes its own copy under the same lock
    // so that it never sends a record half old, half new.
    const RecordBytes current = IsWriteCommand(code) ? RecordIn(model_, CommandRecord(code)) : RecordBytes{};
    if (current.data == nullptr) return 0;
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    std::memcpy(out, current.data, current.size);
    return current.size;
}

void UsbWorker::writeRecord(int32_t code) {
    const size_t size = stagePayload(code, payload_);
    if (!link_->writeRecord(code, {payload_, size})) {
        // Told before the failure is posted, so whoever waits for this
        // write sees it with the failure.
        model_.UnconfirmedWrite.store(link_->lastWriteSentWhole() ? code : 0);
        error_ = true;
        return;
    }
    setValidity(code, false);
    postMain(code, 1);
    cmd_.store(USB_ReadStatus);
}

void UsbWorker::writeAll() {
    RecordWrite sequence[std::size(kWriteAllOrder)] = {};
    uint8_t* stage = writeAllStage_;
    for (size_t i = 0; i < std::size(kWriteAllOrder); ++i) {
        sequence[i].code = static_cast<uint8_t>(kWriteAllOrder[i]);
        sequence[i].data = stage;
        sequence[i].size = stagePayload(kWriteAllOrder[i], stage);
        stage += sequence[i].size;
    }
    if (!link_->writeSequence(sequence, [this](uint8_t code) { setValidity(code, false); })) {
        error_ = true;
        return;
    }
    postMain(USB_WriteAll, 1);
    show(kMsgWriteAllDone, PromptIcon::Information, PromptButtons::Ok);
    timeout_.store(kWriteAllPauseTicks);
    cmd_.store(USB_ReadStatus);
}

void UsbWorker::setValidity(int32_t code, bool valid) { SetRecordValid(model_, CommandRecord(code), valid); }

// --- short commands --------------------------------------------------------

void UsbWorker::shortCommand(int32_t code) {
    if (!link_->command(code)) {
        error_ = true;
        return;
    }
    setValidity(code, false);
    timeout_.store(0);
    cmd_.store(USB_ReadStatus);
}

void UsbWorker::reboot() {
    if (!link_->commandUnacknowledged(USB_Reboot)) {
        error_ = true;
        return;
    }
    // The simulated module has nothing to restart.
    if (!link_->restarts()) {
        cmd_.store(USB_ReadStatus);
        return;
    }
    postMain(USB_Reboot, 1);
    DeviceModel& m = model_;
    for (auto* flag : {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid, &m.SntpValid,
                       &m.WdrValid, &m.AppointmentsValid})
        flag->store(false);
    closeDevice();
    timeout_.store(kRestartPauseTicks);
    cmd_.store(USB_ReadStatus);
}

// --- firmware transfer -----------------------------------------------------

void UsbWorker::eraseFlash() {
    const bool ok = link_->command(USB_EraseFlash);
    if (!ok && link_->abandoned()) {
        error_ = true;
        return;
    }
    postPage(USB_EraseFlash, ok ? 1 : 0);
    postMain(USB_EraseFlash, 1);
    if (!ok) {
        error_ = true;
        return;
    }
    timeout_.store(kFirmwareStepPauseTicks);
    cmd_.store(USB_ReadStatus);
}

void UsbWorker::writeBlock() {
    const auto* block = reinterpret_cast<const uint8_t*>(&model_.FirmwareBlock);
    const bool ok = link_->writeRecord(USB_WriteBlock, {block, sizeof(FirmwareBlockData)});
    if (!ok && link_->abandoned()) {
        error_ = true;
        return;
    }
    postPage(USB_WriteBlock, ok ? 1 : 0);
    if (!ok) {
        error_ = true;
        return;
    }
    postMain(USB_WriteBlock, 1);
    timeout_.store(kFirmwareStepPauseTicks);
    cmd_.store(USB_ReadStatus);
}

void UsbWorker::finishUpdate() {
    // A finish command that could not be handed over has not ended the update.
    if (!link_->commandUnacknowledged(USB_FinishUpdate)) {
        error_ = true;
        return;
    }
    postPage(USB_FinishUpdate, 1);
    postMain(USB_FinishUpdate, 1);
    ResetLinkState(model_);
    // The module restarts into its new firmware. While simulating no device
    // is open, and closing changes nothing.
    closeDevice();
    timeout_.store(kRestartPauseTicks);
    cmd_.store(USB_ReadSoftwareCode);
}

// --- the user interface ----------------------------------------------------

void UsbWorker::postMain(int code, int lParam) {
    if (NotificationSink* sink = model_.MainWindow.load()) sink->postUsbNotify(code, lParam);
}

void UsbWorker::postPage(int code, int lParam) {
    if (NotificationSink* sink = model_.FirmwarePageWindow.load()) sink->postUsbNotify(code, lParam);
}

PromptAnswer UsbWorker::show(const char* text, PromptIcon icon, PromptButtons buttons) {
    // Once a stop is asked for, no new box is opened: it takes its default answer.
    if (model_.UsbStopRequest.load())
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    return prompts_.message(QString::fromUtf8(text), icon, buttons);
}

}  // namespace rkv
