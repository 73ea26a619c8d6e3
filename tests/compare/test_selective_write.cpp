// Writing only the chosen parameters into the emulated module through the
// real worker thread, watched on the emulator's wire log.
#include <memory>
#include <set>

#include "operations/selective_write.h"
#include "cli/session.h"
#include "compare_fixture.h"
#include "model/commands.h"
#include "tools/emulator/forwarding_transport.h"
#include "tools/emulator/module_emulator.h"

namespace rkv::test {
namespace {

// Compares two records of one type byte for byte, padding included.
template <typename T>
bool SameRecord(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Pulls the cable as the first chunk of one write command goes out: that
// report never arrives.
class UnpluggingTransport final : public ForwardingTransport {
public:
    // unplugOn is shared with the test, which sets it to a command code. A value of 0 never
    // unplugs.
    UnpluggingTransport(ModuleEmulator& emulator, std::atomic<int>& unplugOn)
        : ForwardingTransport(emulator), emulator_(emulator), unplugOn_(unplugOn) {}
    int write(const uint8_t* data, size_t length) override {
        const int code = unplugOn_.load();
        // The emulator is marked absent before the matching chunk is forwarded, so that chunk goes
        // to a module that has already gone.
        if (code != 0 && length > 1 && data[0] == 0x20 && data[1] == code) emulator_.setPresent(false);
        return ForwardingTransport::write(data, length);
    }

private:
    ModuleEmulator& emulator_;
    std::atomic<int>& unplugOn_;
};

class SelectiveWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The emulator holds the sample configuration before the session starts, so the first poll
        // reads that configuration into the model.
        LoadIntoEmulator(emulator, SampleConfiguration());
        session = std::make_unique<cli::ModuleSession>(std::make_unique<UnpluggingTransport>(emulator, unplugOn), false, 1ms,
                                                       [](const QString&) {});
        ASSERT_TRUE(session->start());
        // After the first complete poll the model holds every record, which
        // ConfigurationFromModule needs.
        ASSERT_TRUE(waitPage(USB_PollBeforeUpdate)) << "the first complete poll";
        // This snapshot of the module after the poll is the baseline that each test compares
        // against.
        before = moduleRecords();
        // Clearing the wire log drops the poll's traffic, so writeCommandsOnWire sees only what
        // the write sends.
        emulator.clearWireLog();
    }
    void TearDown() override {
        // session is null only if SetUp stopped before creating it.
        if (session) session->stop();
    }

    bool waitPage(int code) {
        const auto until = Clock::now() + 10s;
        // next yields nothing once the deadline passes, which ends the loop with false.
        while (auto e = session->next(until))
            if (e->kind == cli::SessionEvent::Kind::Page && e->code == code) return true;
        return false;
    }
    // Feeds the main window's notifications to the write until it ends.
    void drive(SelectiveWrite& write) {
        const auto until = Clock::now() + 10s;
        // The write advances only on the Main notifications passed to it here. Page events are
        // drained and ignored.
        while (write.running()) {
            const auto e = session->next(until);
            // A missing event means the deadline passed while the write was still running.
            ASSERT_TRUE(e.has_value()) << "the write did not end in time";
            if (e->kind == cli::SessionEvent::Kind::Main) write.onMainNotify(e->code, e->lParam);
        }
    }
    // The write commands that crossed the wire (first chunks), in order.
    std::vector<int> writeCommandsOnWire() const {
        std::vector<int> codes;
        for (const auto& r : emulator.received())
            if (r.bytes.size() > 1 && r.bytes[0] == 0x20 && r.bytes[1] != 0x80) codes.push_back(r.bytes[1]);
        return codes;
    }
    ModuleEmulator::Records moduleRecords() {
        // The emulator's lock is held while its records are copied.
        auto lk = emulator.lock();
        return emulator.records();
    }

    ModuleEmulator emulator;
    std::atomic<int> unplugOn{0};
    std::unique_ptr<cli::ModuleSession> session;
    ModuleEmulator::Records before;
};

TEST_F(SelectiveWriteTest, OnlyTheChangedRecordsAreWrittenAndReadBack) {
    DeviceModel& m = session->model();
    const Configuration module = ConfigurationFromModule(m);
    Configuration file = module;
    file.tIns.t[0].min = -40.0f;
    file.sntp.tzOffset = 7200;
    file.ethernet.ip[3] = 99;   // network: shown, not ticked
    file.aIns.a[0].max = 50.0f; // differs but the user unticks it
    // The ticked rows are the comparison's proposal. The loop then drops AI1: MAX, leaving the T1
    // MIN and time zone rows.
    const Comparison c = CompareConfigurations(module, file, true);
    std::vector<int> chosen;
    for (const CompareRow& r : c.rows)
        if (r.ticked && ParameterCatalogue()[r.row].name != QStringLiteral("AI1: MAX")) chosen.push_back(r.row);
    ASSERT_EQ(chosen.size(), 2u);

    SelectiveWrite write(m);
    // PlanSelectiveWrite turns the chosen rows into record writes. The false argument says that no
    // firmware update is running.
    ASSERT_EQ(write.start(PlanSelectiveWrite(module, file, chosen), false), SelectiveStart::Started);
    drive(write);
    EXPECT_TRUE(write.succeeded()) << write.resultText().toStdString();
    EXPECT_EQ(write.resultText(), QStringLiteral("Записано параметров: 2"));

    // There is one command per changed record, TIns before SNTP, and nothing for the Ethernet or
    // AI rows.
    EXPECT_EQ(writeCommandsOnWire(), (std::vector<int>{USB_WriteTIns, USB_WriteSNTP}));
    const ModuleEmulator::Records after = moduleRecords();
    EXPECT_EQ(after.calibrate.tIns.t[0].min, -40.0f);
    EXPECT_EQ(after.sntp.tzOffset, 7200);
    // Everything else as it was.
    ModuleEmulator::Records expected = before;
    expected.calibrate.tIns.t[0].min = -40.0f;
    expected.sntp.tzOffset = 7200;
    EXPECT_TRUE(SameRecord(after.ethernet, expected.ethernet));
    EXPECT_TRUE(SameRecord(after.calibrate, expected.calibrate));
    EXPECT_TRUE(SameRecord(after.sntp, expected.sntp));
    EXPECT_TRUE(SameRecord(after.wdr, expected.wdr));
    EXPECT_TRUE(SameRecord(after.avsnc, expected.avsnc));
    EXPECT_TRUE(SameRecord(after.appointments, expected.appointments));
    // The comparison after the read-back finds the written rows equal.
    const Comparison again = CompareConfigurations(write.readBack(), file, true);
    // again.rows is indexed by catalogue row, the same numbers that chosen holds.
    for (int row : chosen) EXPECT_FALSE(again.rows[row].differs);
}

TEST_F(SelectiveWriteTest, ABitFieldIsWrittenWithoutTheOtherBitsOfItsWord) {
    DeviceModel& m = session->model();
    const Configuration module = ConfigurationFromModule(m);
    Configuration file = module;
    file.ethernet.rtuSettings = 0x0A26;  // delay 10, parity EVEN, baud 6
    SelectiveWrite write(m);
    const std::vector<int> chosen = {RowIndex(QStringLiteral("Modbus RTU: Контроль четности"))};
    ASSERT_EQ(write.start(PlanSelectiveWrite(module, file, chosen), false), SelectiveStart::Started);
    drive(write);
    EXPECT_TRUE(write.succeeded()) << write.resultText().toStdString();
    // The parity row belongs to the Ethernet record, so that record is written whole.
    EXPECT_EQ(writeCommandsOnWire(), (std::vector<int>{USB_WriteEthernet}));
    // Of 0x0A26, only the parity bit 0x0020 reaches the module. The file's delay 0x0A in the high
    // byte and its other bits are not written.
    EXPECT_EQ(moduleRecords().ethernet.rtuSettings, before.ethernet.rtuSettings | 0x0020);
}

TEST_F(SelectiveWriteTest, ALinkLossPartWayIsReportedWithWhatWasAndWasNotWritten) {
    DeviceModel& m = session->model();
    const Configuration module = ConfigurationFromModule(m);
    Configuration file = module;
    std::strcpy(file.comment, "New comment");  // written first
    file.wdr.linkLossTime = 90;                 // written last
    const std::vector<int> chosen = {RowIndex(QStringLiteral("Комментарий пользователя")),
                                     RowIndex(QStringLiteral("Время отсутствия связи"))};
    // The comment is written; the cable goes as the WDR write begins.
    unplugOn = USB_WriteWDR;
    SelectiveWrite write(m);
    ASSERT_EQ(write.start(PlanSelectiveWrite(module, file, chosen), false), SelectiveStart::Started);
    drive(write);
    // Stage Failed: written lists the comment record, which went out before the cable was pulled,
    // and notWritten lists WDR.
    EXPECT_EQ(write.stage(), SelectiveStage::Failed);
    ASSERT_EQ(write.written().size(), 1u);
    EXPECT_EQ(write.written()[0], ConfigRecord::Comment);
    ASSERT_EQ(write.notWritten().size(), 1u);
    EXPECT_EQ(write.notWritten()[0], ConfigRecord::Wdr);
    EXPECT_EQ(write.resultText(), QStringLiteral("Ошибка связи с модулем при записи.\nЗаписано: комментарий.\n"
                                                 "Не записано: выходы (WDR)."));
    // The module still holds its old link-loss time.
    EXPECT_EQ(moduleRecords().wdr.linkLossTime, before.wdr.linkLossTime);
}

TEST_F(SelectiveWriteTest, AWriteWaitingWhenAnotherExchangeFailsIsTakenBackAndReportedNotWritten) {
    DeviceModel m;  // no worker: the write stays waiting to be taken
    Configuration module = SampleConfiguration();
    Configuration file = module;
    file.sntp.tzOffset = 0;
    SelectiveWrite write(m);
    ASSERT_EQ(write.start(PlanSelectiveWrite(module, file, {RowIndex(QStringLiteral("Часовой пояс"))}), false),
              SelectiveStart::Started);
    // start requests the SNTP write at once, and with no worker it stays requested.
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_WriteSNTP);
    // A USB_Error notification for USB_ReadStatus, another exchange, fails the waiting write and
    // withdraws its request, which resets the command to 0.
    write.onMainNotify(USB_Error, USB_ReadStatus);
    EXPECT_EQ(write.stage(), SelectiveStage::Failed);
    EXPECT_EQ(m.UsbRequestedCommand.load(), 0);
    EXPECT_TRUE(write.written().empty());
    EXPECT_EQ(write.resultText(),
              QStringLiteral("Ошибка связи с модулем при записи.\nЗаписано: ничего.\nНе записано: часы (SNTP)."));
}

TEST_F(SelectiveWriteTest, AValueTheModuleDidNotKeepIsNamed) {
    DeviceModel& m = session->model();
    const Configuration module = ConfigurationFromModule(m);
    Configuration file = module;
    file.sntp.tzOffset = -12600;
    // The emulator drops the next SNTP write, so the read-back shows the old zone. Here -12600
    // seconds is shown as -3:30 against the module's +3:00.
    emulator.dropNextWrite(USB_WriteSNTP);
    SelectiveWrite write(m);
    ASSERT_EQ(write.start(PlanSelectiveWrite(module, file, {RowIndex(QStringLiteral("Часовой пояс"))}), false),
              SelectiveStart::Started);
    drive(write);
    // The sequence completes as Done, but succeeded is false because the read-back differs from
    // what was written.
    EXPECT_EQ(write.stage(), SelectiveStage::Done);
    EXPECT_FALSE(write.succeeded());
    EXPECT_EQ(write.resultText(),
              QStringLiteral("Модуль хранит не то, что записано:\n  Часовой пояс: записано -3:30, в модуле +3:00"));
}

TEST_F(SelectiveWriteTest, NothingIsWrittenWhileAFirmwareUpdateRuns) {
    DeviceModel& m = session->model();
    const Configuration module = ConfigurationFromModule(m);
    Configuration file = module;
    file.sntp.tzOffset = 0;
    SelectiveWrite write(m);
    // With true, start refuses with UpdateRunning and requests no command.
    EXPECT_EQ(write.start(PlanSelectiveWrite(module, file, {RowIndex(QStringLiteral("Часовой пояс"))}), true),
              SelectiveStart::UpdateRunning);
    EXPECT_FALSE(write.running());
    EXPECT_EQ(m.UsbRequestedCommand.load(), 0);
    // Equal values write nothing at all.
    EXPECT_EQ(write.start(PlanSelectiveWrite(module, module, {RowIndex(QStringLiteral("Часовой пояс"))}), false),
              SelectiveStart::NothingToWrite);
    EXPECT_EQ(m.UsbRequestedCommand.load(), 0);
}

}  // namespace
}  // namespace rkv::test
