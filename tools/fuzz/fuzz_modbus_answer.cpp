// Cuts arbitrary bytes from a Modbus TCP stream into ADUs and takes each
// apart as the answer to the check's request. The first byte picks the
// request (its low bit: Read Device Identification or Read Holding Registers)
// and the number of registers asked for (the rest of it); the others are the
// stream. Every ADU taken is within the protocol's size and leaves the
// stream shorter; an answer taken carries exactly the registers asked for,
// and identification texts hold printable ASCII only.
#include <QByteArray>
#include <QString>

#include "operations/modbus_frames.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool PrintableAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    if (size == 0)
        return 0;
    const uint8_t function = (data[0] & 1) ? modbus::kReadHoldingRegisters : modbus::kEncapsulatedInterface;
    const auto registers = static_cast<uint16_t>(data[0] >> 1);
    QByteArray stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    for (;;) {
        const qsizetype before = stream.size();
        modbus::Adu adu;
        QString problem;
        const modbus::TakeResult taken = modbus::TakeAdu(stream, adu, problem);
        if (taken == modbus::TakeResult::NeedMore) {
            Check(stream.size() == before);
            break;
        }
        if (taken == modbus::TakeResult::Malformed) {
            Check(!problem.isEmpty());
            break;
        }
        Check(stream.size() < before);
        Check(!adu.pdu.isEmpty() && adu.pdu.size() <= modbus::kMaxAduSize - modbus::kHeaderSize);
        const std::optional<modbus::Answer> answer = modbus::DecodeAnswer(function, registers, adu.pdu, problem);
        if (!answer) {
            Check(!problem.isEmpty());
            continue;
        }
        switch (answer->kind) {
        case modbus::Answer::Kind::Registers:
            Check(function == modbus::kReadHoldingRegisters);
            Check(answer->registers.size() == registers);
            break;
        case modbus::Answer::Kind::Identification:
            Check(function == modbus::kEncapsulatedInterface);
            Check(PrintableAscii(answer->identification.vendor) && PrintableAscii(answer->identification.product) &&
                  PrintableAscii(answer->identification.revision));
            break;
        case modbus::Answer::Kind::Exception:
            Check(adu.pdu.size() == 2 && static_cast<uint8_t>(adu.pdu[0]) == (function | 0x80));
            break;
        }
    }
    return 0;
}
