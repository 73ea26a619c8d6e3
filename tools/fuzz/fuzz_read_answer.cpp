// Assembles arbitrary input reports as the answer of a record read. The first
// byte picks the record; the rest is the script of reports (fuzz_script.h).
// A read either fails or delivers exactly the record's size; it never writes
// past its buffers, asks only for continuations, and ends on the chunk that
// carries all that was still to come.
#include <memory>

#include "tools/fuzz/fuzz_script.h"
#include "usb/report_protocol.h"

namespace {

struct ReadRecordKind {
    uint8_t code;
    size_t size;
};
constexpr ReadRecordKind kRecords[] = {{0x01, 144}, {0x08, 46}, {0x0B, 72},  {0x0C, 40},
                                       {0x0D, 30},  {0x31, 400}, {0x50, 356}};

class ReadTransport final : public rkv::fuzz::ScriptTransport {
public:
    using ScriptTransport::ScriptTransport;
    uint8_t firstCode = 0;
    int continuations = 0;
    bool lastWasFinal = false;

protected:
    void onWrite(const uint8_t* data, size_t) override {
        if (writes() == 1) {
            firstCode = data[1];
        } else {
            rkv::fuzz::Check(data[0] == 0x21 && data[1] == 0x40);
            ++continuations;
        }
    }
    void onReport(const uint8_t* report, size_t n) override {
        lastWasFinal = n >= 5 && (report[2] | (report[3] << 8)) == report[4];
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    if (size == 0)
        return 0;
    const ReadRecordKind& kind = kRecords[data[0] % std::size(kRecords)];
    ReadTransport transport(data + 1, size - 1);
    transport.open(0x0483, 0x5750);
    ReportProtocol protocol(transport);
    protocol.setAnswerWaitSlices(3);
    // Exactly the record's size, so that the sanitizer sees any byte past it.
    const std::unique_ptr<uint8_t[]> out(new uint8_t[kind.size]);
    const bool ok = protocol.readRecord(kind.code, out.get(), kind.size);
    fuzz::Check(transport.firstCode == kind.code);
    // The buffer holds 512 bytes: at most 8 continuations can fit.
    fuzz::Check(transport.continuations <= static_cast<int>(kBufferSize / kChunkCapacity));
    if (ok) {
        fuzz::Check(transport.lastWasFinal);
        fuzz::Check(std::memcmp(out.get(), protocol.buf(), kind.size) == 0);
    }
    return 0;
}
