// Runs the exchange worker against a device whose answers are arbitrary
// (fuzz_script.h), with a request stored at a chosen turn. The first two
// bytes pick the request and its turn. Whatever the device answers, the
// worker sends only well-formed reports, sends nothing to a device its
// identity check refused, keeps the identity word to the two module codes,
// and never writes past a buffer.
#include "model/device_model.h"
#include "tools/emulator/quiet_prompts.h"
#include "tools/fuzz/fuzz_script.h"
#include "usb/usb_worker.h"

namespace {

using rkv::fuzz::Check;

constexpr int32_t kRequests[] = {
    0,
    rkv::USB_ReadStatus,
    rkv::USB_ReadAppointments,
    rkv::USB_SetClock,
    rkv::USB_Reboot,
    rkv::USB_SetAOut2,
    rkv::USB_WriteEthernet,
    rkv::USB_WriteAppointments,
    rkv::USB_WriteSerialNumber,
    rkv::USB_CalibrateChannel,
    rkv::USB_DefaultADC,
    rkv::USB_EraseFlash,
    rkv::USB_WriteBlock,
    rkv::USB_FinishUpdate,
    rkv::USB_WriteAll,
    rkv::USB_ReadCalibrate,
};

// A device that may answer anything. Once it answers an identity query with
// a whole answer of another device code, it must receive nothing until the
// worker closes it.
class AnyDevice final : public rkv::fuzz::ScriptTransport {
public:
    using ScriptTransport::ScriptTransport;
    void close() override {
        refused_ = false;
        ScriptTransport::close();
    }

protected:
    void onWrite(const uint8_t*, size_t) override { Check(!refused_); }
    void onReport(const uint8_t* report, size_t n) override {
        const bool answersIdentity = lastId_ == 0x21 && lastCode_ == 0x0F;
        if (answersIdentity && n >= 10 && report[3] != 0x81 && report[3] != 0x8A)
            refused_ = true;
    }

private:
    bool refused_ = false;
};

class CountingSink final : public rkv::NotificationSink {
public:
    void postUsbNotify(int, int) override { ++posts; }
    void postCommand(int) override {}
    int posts = 0;
};

bool KnownOrIdle(int32_t code) {
    if (code == 0)
        return true;
    for (int32_t known : kRequests)
        if (known == code)
            return true;
    return code == rkv::USB_ReadSoftwareCode || code == rkv::USB_ReadAVSNC || code == rkv::USB_ReadEthernet ||
           code == rkv::USB_ReadWDR || code == rkv::USB_ReadSNTP;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    if (size < 2)
        return 0;
    const int32_t request = kRequests[data[0] % std::size(kRequests)];
    const int requestTurn = data[1] % 16;

    DeviceModel model;
    ApplyDefaults(model);
    CountingSink sink;
    model.MainWindow = &sink;
    model.FirmwarePageWindow = &sink;
    QuietPrompts prompts;
    AnyDevice device(data + 2, size - 2);
    UsbWorker worker(model, device, prompts);
    worker.protocol().setAnswerWaitSlices(2);
    worker.protocol().setFlashAckWaitSlices(3);
    worker.setSpinHook([&model] { model.UsbPauseTicks.store(0); });
    Check(worker.startup() == 1);

    for (int turn = 0; turn < 48; ++turn) {
        if (turn == requestTurn && request != 0)
            model.requestCommand(request);
        model.UsbPauseTicks.store(0);
        worker.runTurn();
        const uint16_t code = model.SoftwareCode.load();
        Check(code == 0 || (code >> 8) == 0x81 || (code >> 8) == 0x8A);
        Check(KnownOrIdle(worker.currentCommand()));
        if (device.exhausted() && turn > requestTurn)
            break;
    }
    worker.finish();
    return 0;
}
