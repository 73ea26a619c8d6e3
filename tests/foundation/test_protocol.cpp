/*
 * Checks ReportProtocol's exchanges against the ModuleEmulator and against scripted transports. A
 * read sends 0x21 and the record code, then 0x21 0x40 after each answered chunk but the last.
 * Every data chunk carries, at bytes 2–3, the little-endian count of bytes still to come and, at
 * byte 4, its own data count of at most 59. A write sends 64-byte chunks starting with 0x20, the
 * record code in the first chunk and 0x80 in the rest, and takes one acknowledgement per chunk.
 * The scripted transports count their reads and writes, so the fault tests check wait bounds, the
 * stop flag, failed writes and malformed chunk heads without timing anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <vector>

#include "tools/emulator/module_emulator.h"
#include "usb/report_protocol.h"

namespace rkv {
namespace {

using Bytes = std::vector<uint8_t>;

// Head of a report: (bytes still to come, data bytes in this chunk).
std::pair<int, int> ChunkHead(const Bytes& r) { return {r[2] | (r[3] << 8), r[4]}; }

// A transport that answers from a script, for answers the emulator would not give.
class ScriptedTransport : public HidTransport {
public:
    // Each readTimeout takes one answer from the front; an empty queue makes the read return 0,
    // which the protocol sees as a wait that brought nothing.
    std::deque<Bytes> answers;
    std::vector<Bytes> written;
    // Counts every readTimeout call, empty ones included, so a test can check how many wait slices
    // an exchange used.
    int reads = 0;
    bool init() override { return true; }
    OpenResult open(uint16_t, uint16_t) override { return OpenResult::Opened; }
    void setNonBlocking(bool) override {}
    // Keeps a copy of every report handed over and reports the whole length as written.
    int write(const uint8_t* d, size_t n) override {
        written.emplace_back(d, d + n);
        return static_cast<int>(n);
    }
    int readTimeout(uint8_t* d, size_t n, int) override {
        ++reads;
        if (answers.empty()) return 0;
        Bytes a = answers.front();
        answers.pop_front();
        // An answer shorter than the buffer returns only its own length, which is how tests hand
        // the protocol a truncated report; an empty answer copies nothing and returns 0.
        const size_t k = std::min(n, a.size());
        if (k != 0) std::memcpy(d, a.data(), k);
        return static_cast<int>(k);
    }
    void close() override {}
    bool isOpen() const override { return true; }
    void exit() override {}
};

// Builds a 64-byte answer in data-chunk form, with bytes 0–1 left zero and the data counting up
// from fill; Chunk(118, 59, 0) gives 118, 0, 59 at bytes 2–4 and then 0..58.
Bytes Chunk(int still, int n, uint8_t fill) {
    Bytes r(64, 0);
    r[2] = static_cast<uint8_t>(still & 0xFF);
    // The high byte of the count; 600, for example, becomes 0x58 then 0x02.
    r[3] = static_cast<uint8_t>(still >> 8);
    r[4] = static_cast<uint8_t>(n);
    // The bound stops the data at byte 63 when n claims more than fits, as Chunk(255, 255, 0)
    // does, while byte 4 still claims n.
    for (int i = 0; i < n && 5 + i < 64; ++i) r[5 + i] = static_cast<uint8_t>(fill + i);
    return r;
}

// Opens the emulator before each test, so every exchange is checked from both sides: received()
// holds what the module got and sent() holds what it answered.
class Wire : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OpenModule(emu), OpenResult::Opened); }
    std::vector<Bytes> received() const {
        std::vector<Bytes> out;
        for (const auto& r : emu.received()) out.push_back(r.bytes);
        return out;
    }
    std::vector<Bytes> sent() const {
        std::vector<Bytes> out;
        for (const auto& r : emu.sent()) out.push_back(r.bytes);
        return out;
    }
    ModuleEmulator emu;
    // Declared after emu, so emu is built before the protocol that is bound to it.
    ReportProtocol protocol{emu};
};

// 144 status bytes arrive in chunks of 59, 59 and 26: the count still to come goes 144, 85 (144 −
// 59), then 26 (85 − 59), and only the first two chunks are followed by a continuation.
TEST_F(Wire, StatusReadIsThreeChunksWithContinuations) {
    StatusBlock out{};
    ASSERT_TRUE(protocol.readRecord(0x01, &out, sizeof out));
    EXPECT_EQ(std::memcmp(&out, &emu.records().status, sizeof out), 0);
    const auto rx = received();
    ASSERT_EQ(rx.size(), 3u);
    EXPECT_EQ(rx[0], (Bytes{0x21, 0x01}));
    EXPECT_EQ(rx[1], (Bytes{0x21, 0x40}));
    EXPECT_EQ(rx[2], (Bytes{0x21, 0x40}));
    const auto tx = sent();
    ASSERT_EQ(tx.size(), 3u);
    EXPECT_EQ(ChunkHead(tx[0]), std::make_pair(144, 59));
    EXPECT_EQ(ChunkHead(tx[1]), std::make_pair(85, 59));
    EXPECT_EQ(ChunkHead(tx[2]), std::make_pair(26, 26));
}

TEST_F(Wire, SingleChunkRecords) {
    SntpBlock sntp{};
    ASSERT_TRUE(protocol.readRecord(0x0D, &sntp, sizeof sntp));
    EXPECT_EQ(std::memcmp(&sntp, &emu.records().sntp, sizeof sntp), 0);
    ASSERT_EQ(sent().size(), 1u);
    // The 30-byte record fits in one chunk, so the request is the only report and no continuation
    // is sent.
    EXPECT_EQ(ChunkHead(sent()[0]), std::make_pair(30, 30));
    EXPECT_EQ(received().size(), 1u);
}

// 118 is exactly two chunks: the second announces 59 and brings 59, so the read ends there without
// a third request; out[117] is 100 + 58 = 158.
TEST(WireScripted, MultipleOf59EndsOnEquality) {
    ScriptedTransport t;
    t.answers = {Chunk(118, 59, 0), Chunk(59, 59, 100)};
    ReportProtocol p(t);
    uint8_t out[118] = {};
    ASSERT_TRUE(p.readRecord(0x31, out, sizeof out));
    ASSERT_EQ(t.written.size(), 2u);  // the request and one continuation, nothing after the last chunk
    EXPECT_EQ(t.written[1], (Bytes{0x21, 0x40}));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[58], 58);
    EXPECT_EQ(out[59], 100);
    EXPECT_EQ(out[117], 158);
}

// The first read fills the buffer; the second changes every status byte to 0x77 and cuts chunks to
// 30 data bytes.
TEST_F(Wire, ShortChunksLeaveGapsFromTheEarlierRead) {
    StatusBlock first{};
    ASSERT_TRUE(protocol.readRecord(0x01, &first, sizeof first));
    {
        auto lock = emu.lock();
        std::memset(&emu.records().status, 0x77, sizeof(StatusBlock));
    }
    emu.setShortChunks(30);
    StatusBlock second{};
    ASSERT_TRUE(protocol.readRecord(0x01, &second, sizeof second));
    const auto* a = reinterpret_cast<const uint8_t*>(&first);
    const auto* b = reinterpret_cast<const uint8_t*>(&second);
    for (size_t i = 0; i < sizeof second; ++i) {
        // The chunks still land at 0, 59 and 118, so bytes 30–58 and 89–117 keep what the first
        // read put there; the last chunk's 26 bytes fit within 30 and leave no gap.
        const bool gap = (i >= 30 && i < 59) || (i >= 89 && i < 118);
        EXPECT_EQ(b[i], gap ? a[i] : 0x77) << "byte " << i;
    }
}

TEST(WireScripted, EarlyEndKeepsTheRestOfTheBuffer) {
    ScriptedTransport t;
    ReportProtocol p(t);
    t.answers = {Chunk(144, 59, 1), Chunk(85, 59, 2), Chunk(26, 26, 3)};
    uint8_t first[144];
    ASSERT_TRUE(p.readRecord(0x01, first, sizeof first));
    // An answer whose first chunk announces only 30 bytes ends the read after those 30, and the
    // rest of the 144-byte buffer is left as it was.
    t.answers = {Chunk(30, 30, 200)};
    uint8_t second[144];
    ASSERT_TRUE(p.readRecord(0x01, second, sizeof second));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(second[i], static_cast<uint8_t>(200 + i));
    EXPECT_EQ(std::memcmp(second + 30, first + 30, 144 - 30), 0);
}

// A record code, the record's size and the (still to come, data in this chunk) head each write
// chunk must carry.
struct WriteCase {
    uint8_t code;
    size_t size;
    std::vector<std::pair<int, int>> heads;
};

class WireWrite : public Wire, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WireWrite, ChunksAnnounceWhatIsStillToSend) {
    const WriteCase& c = GetParam();
    Bytes data(c.size);
    // Distinct, shifting values make any misplaced or dropped byte show in the joined comparison.
    for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i * 3 + 1);
    ASSERT_TRUE(protocol.writeRecord(c.code, data.data(), data.size()));
    const auto rx = received();
    ASSERT_EQ(rx.size(), c.heads.size());
    Bytes joined;
    for (size_t k = 0; k < rx.size(); ++k) {
        ASSERT_EQ(rx[k].size(), 64u);
        EXPECT_EQ(rx[k][0], 0x20);
        EXPECT_EQ(rx[k][1], k == 0 ? c.code : 0x80) << "chunk " << k;
        EXPECT_EQ(ChunkHead(rx[k]), c.heads[k]) << "chunk " << k;
        // Joins each chunk's data from byte 5 for the count at byte 4, so the chunks must rebuild
        // the record exactly.
        joined.insert(joined.end(), rx[k].begin() + 5, rx[k].begin() + 5 + rx[k][4]);
    }
    EXPECT_EQ(joined, data);
    EXPECT_EQ(sent().size(), c.heads.size());  // one acknowledgement per chunk
}

// The sizes trace the splitting: 46 fits one chunk; 96 is 59 + 37; 400 is six chunks of 59 (354)
// plus 46; 132 is 59 + 59 + 14.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WireWrite,
    ::testing::Values(WriteCase{0x28, 46, {{46, 46}}}, WriteCase{0x29, 96, {{96, 59}, {37, 37}}},
                      WriteCase{0x32, 400, {{400, 59}, {341, 59}, {282, 59}, {223, 59}, {164, 59}, {105, 59}, {46, 46}}},
                      WriteCase{0xC1, 132, {{132, 59}, {73, 59}, {14, 14}}}));

TEST_F(Wire, WrittenRecordsLandInTheModule) {
    EthernetBlock eth{};
    eth.rtuAddress = 99;
    eth.bacnetPort = 1234;
    ASSERT_TRUE(protocol.writeRecord(0x28, &eth, sizeof eth));
    AppointmentsBlock app{};
    std::memset(&app, 'x', sizeof app);
    ASSERT_TRUE(protocol.writeRecord(0x32, &app, sizeof app));
    // Holds the emulator's lock while its records are compared.
    auto lock = emu.lock();
    EXPECT_EQ(std::memcmp(&emu.records().ethernet, &eth, sizeof eth), 0);
    EXPECT_EQ(std::memcmp(&emu.records().appointments, &app, sizeof app), 0);
}

TEST_F(Wire, SerialNumberWriteIsExactlyOneChunk) {
    const uint8_t serial[4] = {23, 11, 0x2C, 0x01};  // year 23, month 11, number 300
    ASSERT_TRUE(protocol.writeRecord(0x3F, serial, 4));
    const auto rx = received();
    ASSERT_EQ(rx.size(), 1u);
    const Bytes head(rx[0].begin(), rx[0].begin() + 9);
    // The head is 0x20, the code, the count still to come (4, low byte first), the chunk's data
    // count 4, then the four bytes.
    EXPECT_EQ(head, (Bytes{0x20, 0x3F, 0x04, 0x00, 0x04, 23, 11, 0x2C, 0x01}));
    EXPECT_EQ(emu.records().avsnc.serialNumber, 300);
}

TEST_F(Wire, ShortCommandForms) {
    const float volts = 7.5f;
    uint8_t arg4[4];
    std::memcpy(arg4, &volts, 4);
    ASSERT_TRUE(protocol.command4(0x1A, arg4));
    const ClockSettingData clock{4, 3, 2021, 9, 7, 5};
    ASSERT_TRUE(protocol.command8(0x11, reinterpret_cast<const uint8_t*>(&clock)));
    ASSERT_TRUE(protocol.command(0x53));
    const auto rx = received();
    ASSERT_EQ(rx.size(), 3u);
    EXPECT_EQ(rx[0], (Bytes{0x22, 0x1A, arg4[0], arg4[1], arg4[2], arg4[3]}));
    // The year 2021 is 0x07E5 and goes low byte first as 0xE5, 0x07; the eighth argument byte is
    // zero.
    EXPECT_EQ(rx[1], (Bytes{0x23, 0x11, 4, 3, 0xE5, 0x07, 9, 7, 5, 0}));
    EXPECT_EQ(rx[2], (Bytes{0x21, 0x53}));
    EXPECT_FLOAT_EQ(emu.aoValue(2), 7.5f);
    EXPECT_EQ(emu.clock().year, 2021);
}

TEST_F(Wire, UnacknowledgedCommandReadsNothing) {
    protocol.commandUnacknowledged(0x17);
    // An unacknowledged command is the two-byte request alone, and the module sends nothing back.
    EXPECT_EQ(received(), (std::vector<Bytes>{{0x21, 0x17}}));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(emu.rebootCount(), 1);
}

TEST_F(Wire, IdentityAnswer) {
    emu.setIdentity(1, 0x8A, 0x0305);
    uint8_t answer[10] = {};
    ASSERT_TRUE(protocol.identity(answer));
    EXPECT_EQ(answer[2], 1);
    EXPECT_EQ(answer[3], 0x8A);
    // The last two arguments of setIdentity come back low byte first at answer bytes 4 and 5.
    EXPECT_EQ(answer[4] | (answer[5] << 8), 0x0305);
    EXPECT_EQ(received(), (std::vector<Bytes>{{0x21, 0x0F}}));
}

TEST_F(Wire, WriteSequenceStopsAtFirstFailure) {
    CalibrateBlock cal{};
    std::memset(&cal, 0x3C, sizeof cal);
    AvsncBlock avsnc{};
    std::memset(avsnc.comment, 'c', sizeof avsnc.comment);
    EthernetBlock eth{};
    eth.rtuAddress = 5;
    AppointmentsBlock app{};
    // The comment (48 bytes) and Ethernet (46 bytes) records each take one chunk and the
    // descriptions (400 bytes) take seven, so the fourth report is the second chunk of the
    // descriptions.
    const RecordWrite records[] = {
        {0x2B, avsnc.comment, 48}, {0x28, &eth, 46}, {0x32, &app, 400}, {0x29, &cal.tIns, 96}};
    // Comment (1 chunk) and Ethernet (1 chunk) go through; the module is
    // unplugged during the third chunk of the descriptions.
    emu.unplugAfterReports(4);
    std::vector<uint8_t> done;
    EXPECT_FALSE(protocol.writeSequence(records, 4, [&](uint8_t code) { done.push_back(code); }));
    // The callback fires only for records whose every chunk went through, so the descriptions and
    // the calibration are not reported.
    EXPECT_EQ(done, (std::vector<uint8_t>{0x2B, 0x28}));
    EXPECT_EQ(emu.records().ethernet.rtuAddress, 5);
    EXPECT_EQ(emu.records().avsnc.comment[0], 'c');
    // The calibration record comes after the failure and is never sent, so its bytes are not the
    // 0x3C fill.
    EXPECT_NE(emu.records().calibrate.tIns.t[0].sensorType, 0x3C3C);
    EXPECT_EQ(emu.receivedCount(), 4u);  // nothing was sent after the failure
}

TEST_F(Wire, DrainDropsAnswersAlreadyWaiting) {
    // The waiting acknowledgement would otherwise be read as the first answer of the next read.
    protocol.commandUnacknowledged(0x53);  // its acknowledgement stays unread
    protocol.drainInput();
    SntpBlock sntp{};
    ASSERT_TRUE(protocol.readRecord(0x0D, &sntp, sizeof sntp));
    EXPECT_EQ(std::memcmp(&sntp, &emu.records().sntp, sizeof sntp), 0);
}

// The waits are counted, so the bound is checked without measuring time.
TEST(Faults, SilentModuleFailsAfterTheBound) {
    ScriptedTransport t;
    ReportProtocol p(t);
    // With an empty transport every exchange spends its whole bound, so the read count equals the
    // number of slices.
    p.setAnswerWaitSlices(7);
    StatusBlock out{};
    EXPECT_FALSE(p.readRecord(0x01, &out, sizeof out));
    EXPECT_EQ(t.reads, 7);
    t.reads = 0;
    EXPECT_FALSE(p.command(0x53));
    EXPECT_EQ(t.reads, 7);
    t.reads = 0;
    // A slice count passed to command overrides the answer bound for that one exchange.
    EXPECT_FALSE(p.command(0xC0, kEraseWaitSlices));
    EXPECT_EQ(t.reads, kEraseWaitSlices);
    // Record writes make the module write its flash: their bound is its own.
    p.setFlashAckWaitSlices(9);
    t.reads = 0;
    const uint8_t data[4] = {};
    EXPECT_FALSE(p.writeRecord(0x3F, data, 4));
    EXPECT_EQ(t.reads, 9);
    t.reads = 0;
    EXPECT_FALSE(p.command4(0x52, data, p.flashAckWaitSlices()));
    EXPECT_EQ(t.reads, 9);
    t.reads = 0;
    // command4 without a slice count falls back to the answer bound of 7, not the flash bound.
    EXPECT_FALSE(p.command4(0x18, data));
    EXPECT_EQ(t.reads, 7);
    uint8_t id[10];
    EXPECT_FALSE(p.identity(id));
}

// A report shorter than the 5-byte head of a data answer, or than the
// 10-byte identity answer, is a failed read, even when the buffer still
// holds a complete earlier answer.
class ShortAnswer : public ::testing::TestWithParam<size_t> {};

TEST_P(ShortAnswer, DataAnswerShorterThanItsHeadFails) {
    ScriptedTransport t;
    ReportProtocol p(t);
    p.setAnswerWaitSlices(3);
    t.answers = {Chunk(30, 30, 7)};
    SntpBlock first{};
    // This first read leaves a complete earlier answer in the buffer, which the truncated report
    // that follows must not be read through.
    ASSERT_TRUE(p.readRecord(0x0D, &first, sizeof first));

    // The short report repeats the head of the earlier one as far as it goes.
    Bytes report = Chunk(30, 30, 7);
    report.resize(GetParam());
    t.answers = {report};
    SntpBlock second{};
    std::memset(&second, 0xEE, sizeof second);
    EXPECT_FALSE(p.readRecord(0x0D, &second, sizeof second));
    // A failed read leaves every byte of the output as it was.
    for (size_t i = 0; i < sizeof second; ++i) ASSERT_EQ(reinterpret_cast<const uint8_t*>(&second)[i], 0xEE);
}

TEST_P(ShortAnswer, IdentityAnswerShorterThanTenBytesFails) {
    ScriptedTransport t;
    ReportProtocol p(t);
    p.setAnswerWaitSlices(3);
    Bytes report = {0x01, 0x0F, 0x01, 0x81, 0x01, 0x02, 0, 0, 0, 0};
    t.answers = {report};
    uint8_t id[10] = {};
    ASSERT_TRUE(p.identity(id));
    report.resize(GetParam());
    t.answers = {report};
    EXPECT_FALSE(p.identity(id));
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortAnswer, ::testing::Values(0u, 1u, 2u, 3u, 4u));

TEST(Faults, IdentityAnswerOfNineBytesFails) {
    ScriptedTransport t;
    ReportProtocol p(t);
    t.answers = {Bytes{0x01, 0x0F, 0x01, 0x81, 0x01, 0x02, 0, 0, 0}};
    uint8_t id[10] = {};
    EXPECT_FALSE(p.identity(id));
}

TEST(Faults, ChunkClaimingMoreThanItDeliversFails) {
    ScriptedTransport t;
    ReportProtocol p(t);
    Bytes report = Chunk(30, 30, 7);
    // The report claims 30 data bytes but holds only 29 after its 5-byte head; with all 30
    // present, the same report reads.
    report.resize(5 + 29);
    t.answers = {report};
    SntpBlock out{};
    EXPECT_FALSE(p.readRecord(0x0D, &out, sizeof out));
    report = Chunk(30, 30, 7);
    report.resize(5 + 30);
    t.answers = {report};
    EXPECT_TRUE(p.readRecord(0x0D, &out, sizeof out));
}

// A transport whose writes fail from a given write on, as hid_write does
// once the device has gone.
class FailingWrites final : public ScriptedTransport {
public:
    // The number of writes that succeed; the next write and every later one return -1.
    int failFrom = 0;
    int writes = 0;
    int write(const uint8_t* d, size_t n) override {
        // The failing write is counted too, so an exchange that stops at once leaves writes at
        // failFrom + 1.
        if (++writes > failFrom) return -1;
        return ScriptedTransport::write(d, n);
    }
};

struct FailedWriteCase {
    const char* name;
    int failFrom;  // writes that still go through
    bool (*exchange)(ReportProtocol&);
};

class FailedWrite : public ::testing::TestWithParam<FailedWriteCase> {};

TEST_P(FailedWrite, FailsTheExchangeWithoutWaiting) {
    FailingWrites t;
    t.failFrom = GetParam().failFrom;
    // Answers for every wait: only the failed hand-over can fail the exchange.
    for (int i = 0; i < 8; ++i) t.answers.push_back(Chunk(144 - 59 * (i % 3), i % 3 == 2 ? 26 : 59, 0));
    ReportProtocol p(t);
    EXPECT_FALSE(GetParam().exchange(p));
    EXPECT_EQ(t.writes, t.failFrom + 1) << "nothing is handed over after the failed report";
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, FailedWrite,
    ::testing::Values(
        FailedWriteCase{"Unacknowledged", 0, [](ReportProtocol& p) { return p.commandUnacknowledged(0xC4); }},
        FailedWriteCase{"Plain", 0, [](ReportProtocol& p) { return p.command(0x53); }},
        FailedWriteCase{"Argument4", 0,
                        [](ReportProtocol& p) {
                            const uint8_t a[4] = {};
                            return p.command4(0x18, a);
                        }},
        FailedWriteCase{"Argument8", 0,
                        [](ReportProtocol& p) {
                            const uint8_t a[8] = {};
                            return p.command8(0x11, a);
                        }},
        FailedWriteCase{"ReadRequest", 0,
                        [](ReportProtocol& p) {
                            StatusBlock s{};
                            return p.readRecord(0x01, &s, sizeof s);
                        }},
        FailedWriteCase{"ReadContinuation", 1,
                        [](ReportProtocol& p) {
                            StatusBlock s{};
                            return p.readRecord(0x01, &s, sizeof s);
                        }},
        FailedWriteCase{"SecondDataChunk", 1,
                        [](ReportProtocol& p) {
                            // 96 bytes take two chunks; the first goes through and the second
                            // fails.
                            const uint8_t record[96] = {};
                            return p.writeRecord(0x29, record, sizeof record);
                        }},
        FailedWriteCase{"Identity", 0,
                        [](ReportProtocol& p) {
                            uint8_t id[10];
                            return p.identity(id);
                        }}),
    [](const ::testing::TestParamInfo<FailedWriteCase>& param) { return std::string(param.param.name); });

// A transport that sets the stop flag after a number of empty waits.
class StoppingTransport final : public ScriptedTransport {
public:
    std::atomic<bool> stop{false};
    int stopAfter = 0;
    int readTimeout(uint8_t* d, size_t n, int ms) override {
        const int got = ScriptedTransport::readTimeout(d, n, ms);
        // The flag is set after the read that brings the count to stopAfter, so the protocol sees
        // it before its next slice.
        if (reads == stopAfter) stop.store(true);
        return got;
    }
};

TEST(Faults, StopEndsAWaitAtTheNextSlice) {
    StoppingTransport t;
    t.stopAfter = 4;
    ReportProtocol p(t);
    p.setStopFlag(&t.stop);
    EXPECT_FALSE(p.command(0xC0, kEraseWaitSlices));
    EXPECT_TRUE(p.abandoned());
    EXPECT_EQ(t.reads, 4);

    // A stop already set ends the next exchange before its first wait.
    t.reads = 0;
    StatusBlock s{};
    EXPECT_FALSE(p.readRecord(0x01, &s, sizeof s));
    EXPECT_EQ(t.reads, 0);
    EXPECT_TRUE(p.abandoned());

    // An exchange that fails otherwise is not abandoned.
    t.stop.store(false);
    // reads is at least 1 whenever it is compared, so -1 never sets the flag and the exchange runs
    // out its two slices instead.
    t.stopAfter = -1;
    t.reads = 0;
    p.setAnswerWaitSlices(2);
    EXPECT_FALSE(p.readRecord(0x01, &s, sizeof s));
    EXPECT_FALSE(p.abandoned());
}

TEST(Faults, SilentEmulatorFailsTheExchange) {
    ModuleEmulator emu;
    ASSERT_EQ(OpenModule(emu), OpenResult::Opened);
    emu.setSilent(true);
    ReportProtocol p(emu);
    WdrBlock wdr{};
    EXPECT_FALSE(p.readRecord(0x0C, &wdr, sizeof wdr));
    // Only the request reaches the silent module; no continuation follows an unanswered request.
    EXPECT_EQ(emu.receivedCount(), 1u);
}

struct BadAnswerCase {
    const char* name;
    std::vector<Bytes> answers;
};

class BadAnswer : public ::testing::TestWithParam<BadAnswerCase> {};

TEST_P(BadAnswer, FailsWithoutWritingPastTheRecord) {
    ScriptedTransport t;
    for (const auto& a : GetParam().answers) t.answers.push_back(a);
    ReportProtocol p(t);
    // The canary after the record shows whether a bad answer made the protocol write past the 144
    // bytes it was given.
    struct {
        uint8_t record[144];
        uint8_t canary[64];
    } out;
    std::memset(&out, 0xEE, sizeof out);
    EXPECT_FALSE(p.readRecord(0x01, out.record, sizeof out.record));
    for (uint8_t b : out.record) ASSERT_EQ(b, 0xEE);
    for (uint8_t b : out.canary) ASSERT_EQ(b, 0xEE);
}

std::string BadAnswerName(const ::testing::TestParamInfo<BadAnswerCase>& param) {
    std::string n = param.param.name;
    // gtest test names may hold only letters, digits and underscores, so every other character
    // becomes '_'.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

std::vector<Bytes> EndlessChunks() {
    std::vector<Bytes> v;
    // Twelve copies supply an answer for every continuation the protocol might send before it
    // gives up.
    for (int i = 0; i < 12; ++i) v.push_back(Chunk(500, 59, 0));  // never ends, claims it fits
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadAnswer,
                         ::testing::Values(BadAnswerCase{"announces 600", {Chunk(600, 59, 0)}},
                                           BadAnswerCase{"announces 513", {Chunk(513, 59, 0)}},
                                           BadAnswerCase{"claims 60 data bytes", {Chunk(144, 60, 0)}},
                                           BadAnswerCase{"claims 255 data bytes", {Chunk(255, 255, 0)}},
                                           BadAnswerCase{"never ends", EndlessChunks()},
                                           // The count of bytes still to come must follow the chunk before.
                                           BadAnswerCase{"repeats a chunk",
                                                         {Chunk(144, 59, 0), Chunk(144, 59, 0), Chunk(85, 59, 0)}},
                                           BadAnswerCase{"repeats the middle chunk",
                                                         {Chunk(144, 59, 0), Chunk(85, 59, 0), Chunk(85, 59, 0)}},
                                           BadAnswerCase{"skips a chunk", {Chunk(144, 59, 0), Chunk(26, 26, 0)}},
                                           BadAnswerCase{"count grows", {Chunk(144, 59, 0), Chunk(200, 59, 0)}},
                                           BadAnswerCase{"count off by one",
                                                         {Chunk(144, 59, 0), Chunk(84, 59, 0), Chunk(25, 25, 0)}},
                                           BadAnswerCase{"ends short of its count",
                                                         {Chunk(144, 59, 0), Chunk(85, 59, 0), Chunk(26, 20, 0)}}),
                         BadAnswerName);

// Each fault is set on its own: first an announced size that is too large, then a chunk claiming
// 64 data bytes, more than 59.
TEST(Faults, EmulatorAnnouncingTooMuchIsAFailedRead) {
    ModuleEmulator emu;
    ASSERT_EQ(OpenModule(emu), OpenResult::Opened);
    ReportProtocol p(emu);
    emu.setAnnounceTooMuch(true);
    AppointmentsBlock app{};
    EXPECT_FALSE(p.readRecord(0x31, &app, sizeof app));
    emu.setAnnounceTooMuch(false);
    emu.setChunkClaim(64);
    EXPECT_FALSE(p.readRecord(0x31, &app, sizeof app));
}

// Every record read in more than one chunk, with its read code.
struct MultiChunkRecord {
    uint8_t code;
    size_t size;
};
const MultiChunkRecord kMultiChunkRecords[] = {{0x01, sizeof(StatusBlock)},
                                               {0x0B, sizeof(AvsncBlock)},
                                               {0x31, sizeof(AppointmentsBlock)},
                                               {0x50, sizeof(CalibrateBlock)}};

TEST(Faults, AChunkSentTwiceFailsTheReadOfEveryMultiChunkRecordAndTheNextReadIsWhole) {
    for (const MultiChunkRecord& record : kMultiChunkRecords) {
        ASSERT_GT(record.size, kChunkCapacity) << int(record.code);
        // Rounds up: 144 status bytes give (144 + 58) / 59 = 3 chunks.
        const int chunks = static_cast<int>((record.size + kChunkCapacity - 1) / kChunkCapacity);
        // Every chunk but the last: a repeat of the last one comes after the
        // answer has ended and is drained before the next command.
        for (int chunk = 0; chunk + 1 < chunks; ++chunk) {
            SCOPED_TRACE(testing::Message() << "record 0x" << std::hex << int(record.code) << std::dec << ", chunk "
                                            << chunk);
            ModuleEmulator emu;
            ASSERT_EQ(OpenModule(emu), OpenResult::Opened);
            {
                auto lk = emu.lock();
                auto* bytes = reinterpret_cast<uint8_t*>(&emu.records());
                // Fills every emulator record with bytes that change from one position to the
                // next, so a chunk placed at the wrong offset on the re-read shows.
                for (size_t i = 0; i < sizeof(ModuleEmulator::Records); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
            }
            ReportProtocol p(emu);
            std::vector<uint8_t> out(record.size, 0xEE);
            emu.duplicateNextChunk(record.code, chunk);
            EXPECT_FALSE(p.readRecord(record.code, out.data(), out.size()));
            EXPECT_EQ(emu.duplicatesSent(), 1);
            EXPECT_EQ(std::count(out.begin(), out.end(), uint8_t{0xEE}), static_cast<long>(out.size()))
                << "nothing of a failed read is handed out";
            // Read again: whole and in place.
            p.drainInput();
            ASSERT_TRUE(p.readRecord(record.code, out.data(), out.size()));
            std::vector<uint8_t> expected(record.size);
            {
                auto lk = emu.lock();
                const ModuleEmulator::Records& r = emu.records();
                // Picks the emulator record that matches the read code, so the re-read is compared
                // with the module's own bytes.
                const void* from = record.code == 0x01   ? static_cast<const void*>(&r.status)
                                   : record.code == 0x0B ? static_cast<const void*>(&r.avsnc)
                                   : record.code == 0x31 ? static_cast<const void*>(&r.appointments)
                                                         : static_cast<const void*>(&r.calibrate);
                std::memcpy(expected.data(), from, record.size);
            }
            EXPECT_EQ(out, expected);
        }
    }
}

TEST(Faults, UnplugFailsTheExchange) {
    ModuleEmulator emu;
    ASSERT_EQ(OpenModule(emu), OpenResult::Opened);
    ReportProtocol p(emu);
    // After two reports the emulator is gone, and the second continuation fails.
    emu.unplugAfterReports(2);  // the request and the first continuation
    StatusBlock out{};
    EXPECT_FALSE(p.readRecord(0x01, &out, sizeof out));
    EXPECT_FALSE(emu.isOpen());
    EXPECT_EQ(OpenModule(emu), OpenResult::NotFound);
    emu.setPresent(true);
    // The same protocol object works again once the module is opened anew.
    EXPECT_EQ(OpenModule(emu), OpenResult::Opened);
    EXPECT_TRUE(p.readRecord(0x01, &out, sizeof out));
}

TEST(Open, IdentitiesInOrderAndPermission) {
    ModuleEmulator emu;
    // The module answers to the second identity in the list, and opening still finds it.
    emu.setIdentityIndex(1);
    EXPECT_EQ(OpenModule(emu), OpenResult::Opened);
    emu.close();
    emu.setNoPermission(true);
    // A module that is present but cannot be opened is reported apart from one that is absent.
    EXPECT_EQ(OpenModule(emu), OpenResult::NoPermission);
    emu.setPresent(false);
    EXPECT_EQ(OpenModule(emu), OpenResult::NotFound);
}

}  // namespace
}  // namespace rkv
