// What the hidapi transport hands to the library: every output report at the
// full length, padded with zeros, whatever form it has.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "usb/hidapi_transport.h"
#include "usb/report_protocol.h"

namespace rkv {
namespace {

using Bytes = std::vector<uint8_t>;

// The library's side of the seam: one pretend device that records every
// report written to it and answers writes with a result the test sets.
struct FakeLibrary {
    static inline std::vector<Bytes> written;
    static inline int writeResult = 0;  // 0: the count handed over
    static inline char device = 0;

    static HidapiFunctions Functions() {
        HidapiFunctions f{};
        f.init = [] { return 0; };
        f.exit = [] { return 0; };
        f.open = [](unsigned short, unsigned short, const wchar_t*) {
            return reinterpret_cast<hid_device_*>(&device);
        };
        f.enumerate = [](unsigned short, unsigned short) -> hid_device_info* { return nullptr; };
        f.freeEnumeration = [](hid_device_info*) {};
        f.setNonblocking = [](hid_device_*, int) { return 0; };
        f.write = [](hid_device_*, const unsigned char* data, size_t length) {
            written.emplace_back(data, data + length);
            return writeResult != 0 ? writeResult : static_cast<int>(length);
        };
        f.readTimeout = [](hid_device_*, unsigned char*, size_t, int) { return 0; };
        f.close = [](hid_device_*) {};
        return f;
    }
};

class HidapiSeam : public ::testing::Test {
protected:
    void SetUp() override {
        FakeLibrary::written.clear();
        FakeLibrary::writeResult = 0;
        ASSERT_EQ(transport.open(0x0483, 0x5750), OpenResult::Opened);
    }
    HidapiTransport transport{FakeLibrary::Functions()};
    ReportProtocol protocol{transport};
};

// Each form of output report, as the protocol hands it to the transport:
// the library receives it at 64 bytes, its own bytes first, zeros after.
TEST_F(HidapiSeam, EveryFormReachesTheLibraryAtFullLength) {
    const uint8_t argument[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    protocol.commandUnacknowledged(0x17);      // plain request, 2 bytes
    protocol.command4(0x18, argument, 1);      // 6 bytes
    protocol.command8(0x11, argument);         // 10 bytes
    const uint8_t record[4] = {22, 6, 42, 0};  // one data chunk, 64 bytes
    protocol.writeRecord(0x3F, record, sizeof record);

    const std::vector<Bytes> heads = {
        {0x21, 0x17},
        {0x22, 0x18, 1, 2, 3, 4},
        {0x23, 0x11, 1, 2, 3, 4, 5, 6, 7, 8},
        {0x20, 0x3F, 4, 0, 4, 22, 6, 42, 0},
    };
    ASSERT_EQ(FakeLibrary::written.size(), heads.size());
    for (size_t i = 0; i < heads.size(); ++i) {
        const Bytes& report = FakeLibrary::written[i];
        ASSERT_EQ(report.size(), kOutputReportLength) << "report " << i;
        Bytes expected = heads[i];
        expected.resize(kOutputReportLength, 0);
        EXPECT_EQ(report, expected) << "report " << i;
    }
}

TEST_F(HidapiSeam, PaddingDoesNotLeakEarlierReports) {
    const uint8_t full[64] = {0x20, 0x28, 46, 0, 46, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const uint8_t shortReport[2] = {0x21, 0x01};
    transport.write(full, sizeof full);
    transport.write(shortReport, sizeof shortReport);
    ASSERT_EQ(FakeLibrary::written.size(), 2u);
    Bytes expected(kOutputReportLength, 0);
    expected[0] = 0x21;
    expected[1] = 0x01;
    EXPECT_EQ(FakeLibrary::written[1], expected);
}

TEST_F(HidapiSeam, FailedWriteFailsTheExchange) {
    FakeLibrary::writeResult = -1;
    const uint8_t argument[4] = {};
    EXPECT_FALSE(protocol.commandUnacknowledged(0xC4));
    EXPECT_FALSE(protocol.command4(0x18, argument));
    EXPECT_EQ(transport.write(argument, 2), -1);
}

}  // namespace
}  // namespace rkv
