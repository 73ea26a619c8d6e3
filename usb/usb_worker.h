// The USB exchange worker: one thread that owns the connection to the module,
// polls it, runs the requested commands and reports through notifications.
// Its turn is a plain function (runTurn) so that tests can drive it turn by
// turn; start() runs the same start-up and turns on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "model/device_model.h"
#include "model/ports.h"
#include "usb/hid_transport.h"
#include "usb/module_link.h"
#include "usb/report_link.h"
#include "usb/report_protocol.h"
#include "usb/simulated_link.h"

namespace rkv {

// Messages the worker shows.
inline constexpr const char* kMsgHidMissing = "Отсутствует библиотека: hid.dll";
inline constexpr const char* kMsgOfferSimulation =
    "Невозможно открыть утройство:\nВключить режим имитации опроса контроллера?";
inline constexpr const char* kMsgWrongDevice =
    "Устройство не является модулем расширения: \"VELTRO-208\"";
inline constexpr const char* kMsgOldFirmware = "Обновите ПО контроллера до версии 1.0 и выше";
inline constexpr const char* kMsgWriteAllDone = "Данные в контроллер успешно записаны";
inline constexpr const char* kMsgNoPermission =
    "Нет доступа к USB-устройству модуля VELTRO-208.\n"
    "Установите правило udev и подключите модуль заново: sudo install -m 644 packaging/70-veltro208.rules "
    "/etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm trigger";

// Pauses the worker leaves, in ticks of timer 1 (10 ms).
inline constexpr int32_t kStartupPauseTicks = 20;
inline constexpr int32_t kIdentityPauseTicks = 10;
inline constexpr int32_t kPollPauseTicks = 50;
inline constexpr int32_t kReopenPauseTicks = 100;
inline constexpr int32_t kRestartPauseTicks = 400;
inline constexpr int32_t kFirmwareStepPauseTicks = 2;
inline constexpr int32_t kWriteAllPauseTicks = 10;

class UsbWorker {
public:
    UsbWorker(DeviceModel& model, HidTransport& transport, UserPrompts& prompts);
    ~UsbWorker();  // stops the thread if still running
    UsbWorker(const UsbWorker&) = delete;
    UsbWorker& operator=(const UsbWorker&) = delete;

    // Clears UsbStopRequest and UsbWorkerRunning and creates the thread
    // (start-up, then the loop). Returns whether the thread was created.
    bool start();
    // Asks the thread to end and joins it. While it waits it keeps making
    // the worker's open message boxes return their default answer, so a box
    // never holds the stop; every exchange is bounded, so the stop is too.
    // Returns whether a thread was stopped.
    bool stop();
    // Result of the thread: 1 after an orderly stop, 0 when the HID services
    // are missing, -1 while no thread has ended.
    int threadResult() const { return threadResult_.load(); }

    // Start-up on the caller's thread: 1 normally, 0 when hid_init failed.
    int startup();
    // One turn of the loop on the caller's thread.
    void runTurn();
    // The loop ends at the top of a turn once a stop is requested.
    bool loopShouldEnd() const;
    // What the thread does after the loop: close, hid_exit, clear
    // UsbWorkerRunning and, as its last act, UsbStopRequest.
    void finish();

    // The start-up wait spins until timer 1 has brought UsbPauseTicks to 0;
    // each spin calls this hook (by default a yield). Tests tick from it.
    void setSpinHook(std::function<void()> hook) { spinHook_ = std::move(hook); }

    int32_t currentCommand() const { return cmd_.load(); }
    int32_t currentTimeout() const { return timeout_.load(); }
    bool deviceOpen() const { return report_.isOpen(); }
    ReportProtocol& protocol() { return report_.protocol(); }

private:
    void threadMain();
    struct IdleWait {
        std::chrono::microseconds bound;
        DeviceModel::WakeOn on;
    };
    // How long the loop may sleep before its next turn, and what wakes it.
    IdleWait idleWait() const;
    bool openDevice();
    void closeDevice();
    void reportOpenFailure(OpenResult result);
    // Tells the firmware page that a step it requested was not done.
    void dropForPage(int32_t code);
    void runCommand(int32_t code);
    void waitStartupPause();

    // Commands.
    void readStatus();
    void readRecord(int32_t code);
    void readSoftwareCode();
    void shortCommand(int32_t code);
    void reboot();
    void writeRecord(int32_t code);
    void eraseFlash();
    void writeBlock();
    void finishUpdate();
    void writeAll();
    void pollSchedule();

    void storeExchange(int32_t code, const uint8_t* data, size_t size);
    // Copies the payload of a write into `out` under the ExchangeLock; its size.
    size_t stagePayload(int32_t code, uint8_t* out);
    void setValidity(int32_t code, bool valid);

    void postMain(int code, int lParam);
    void postPage(int code, int lParam);
    PromptAnswer show(const char* text, PromptIcon icon, PromptButtons buttons);
    bool simulating() const { return model_.SimulationMode.load() != 0; }
    // The link of the current mode: the simulated module or the USB device.
    ModuleLink& modeLink() { return simulating() ? static_cast<ModuleLink&>(simulated_) : report_; }
    // Whether the device just (re)opened must answer the identity query before
    // a request may run.
    bool identityDue(const ModuleLink& link) const {
        return link.checksIdentity() && cmd_.load() == USB_ReadSoftwareCode;
    }

    DeviceModel& model_;
    HidTransport& transport_;
    UserPrompts& prompts_;
    ReportLink report_;
    SimulatedLink simulated_;
    // The link the current turn took (the mode is taken once per turn).
    ModuleLink* link_ = &report_;

    std::atomic<int32_t> cmd_{USB_ReadSoftwareCode};
    std::atomic<int32_t> timeout_{0};
    bool error_ = false;
    bool permissionTold_ = false;
    // hid_init failed and simulation was accepted: the transport is never used.
    bool hidMissing_ = false;
    // The open device answered the identity query with another device code.
    bool refused_ = false;
    std::function<void()> spinHook_;

    uint8_t record_[kBufferSize] = {};
    uint8_t payload_[kBufferSize] = {};
    // The records of the write-all sequence, one after another.
    uint8_t writeAllStage_[sizeof(AvsncBlock::comment) + sizeof(EthernetBlock) + sizeof(AppointmentsBlock) +
                           sizeof(TInsBlock) + sizeof(AInsBlock) + sizeof(SntpBlock) + sizeof(WdrBlock)] = {};

    std::thread thread_;
    std::atomic<bool> threadDone_{true};
    std::atomic<int> threadResult_{-1};
};

}  // namespace rkv
