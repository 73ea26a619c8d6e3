// The module as the worker reaches it. Two links stand behind one interface:
// the report protocol over the USB transport (ReportLink) and the simulated
// module, which answers from its own records (SimulatedLink). The worker runs
// the same schedule and commands over either; what goes on the wire, how
// long an answer may take and how a record is kept are the link's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "usb/report_protocol.h"

namespace rkv {

class ModuleLink {
public:
    virtual ~ModuleLink() = default;

    // The identity query's answer: the kind of software (1 the firmware, else
    // the loader), the device code and the firmware version.
    struct Identity {
        uint8_t kind = 0;
        uint8_t deviceCode = 0;
        uint16_t version = 0;
    };

    // Whether a module can be spoken to now (the simulated one always can).
    virtual bool isOpen() const = 0;
    // Whether the module behind the link must prove its identity before any
    // request reaches it: a USB identity is shared with other devices.
    virtual bool checksIdentity() const = 0;
    // Whether the module restarts on USB_Reboot, ending the connection.
    virtual bool restarts() const = 0;

    // Drops answers still waiting from an earlier exchange, so that a late
    // one cannot pass for the next exchange's.
    virtual void dropLateAnswers() = 0;
    // The identity query. False when it failed; `answer` stays empty when the
    // link has nothing to check (the simulated module is known).
    virtual bool identify(std::optional<Identity>& answer) = 0;
    // Reads the record of read command `code` into `out` (as large as the
    // exchange buffer); `size` is the record's size. False on a failure.
    virtual bool readRecord(int32_t code, std::span<uint8_t> out, size_t& size) = 0;
    // Writes the bytes of a record write (or a firmware block) under `code`.
    virtual bool writeRecord(int32_t code, std::span<const uint8_t> bytes) = 0;
    // The last failed writeRecord handed every byte over: the module may hold
    // the record although its acknowledgement never came.
    virtual bool lastWriteSentWhole() const = 0;
    // Writes the records in order and stops at the first failure; `written`
    // is called after each record that went out whole. Whether all did.
    virtual bool writeSequence(std::span<const RecordWrite> records,
                               const std::function<void(uint8_t code)>& written) = 0;
    // A short command (clock, outputs, calibration, serial checks) or the
    // flash erase, acknowledged; its argument is taken from the model.
    virtual bool command(int32_t code) = 0;
    // A request the module does not acknowledge (restart, end of an update).
    // False when it could not be handed over.
    virtual bool commandUnacknowledged(int32_t code) = 0;
    // The last failed exchange was abandoned because the program is ending.
    virtual bool abandoned() const = 0;
};

}  // namespace rkv
