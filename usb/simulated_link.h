// The simulated module: it answers from its own records in the model
// (DeviceModel::simulated) and keeps what is written to it. Nothing reaches a
// device, nothing waits, and there is nothing to restart.
#pragma once

#include "model/device_model.h"
#include "usb/module_link.h"

namespace rkv {

class SimulatedLink final : public ModuleLink {
public:
    explicit SimulatedLink(DeviceModel& model) : model_(model) {}

    bool isOpen() const override { return true; }
    // The simulated module is known: its identity leaves SoftwareCode alone.
    bool checksIdentity() const override { return false; }
    bool restarts() const override { return false; }
    void dropLateAnswers() override {}
    bool identify(std::optional<Identity>& answer) override;
    bool readRecord(int32_t code, std::span<uint8_t> out, size_t& size) override;
    bool writeRecord(int32_t code, std::span<const uint8_t> bytes) override;
    bool lastWriteSentWhole() const override { return false; }
    bool writeSequence(std::span<const RecordWrite> records,
                       const std::function<void(uint8_t code)>& written) override;
    bool command(int32_t) override { return true; }
    bool commandUnacknowledged(int32_t) override { return true; }
    bool abandoned() const override { return false; }

private:
    DeviceModel& model_;
};

}  // namespace rkv
