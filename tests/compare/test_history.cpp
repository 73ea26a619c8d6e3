// The configuration history: one entry per actual change, none for a write
// that changes nothing, the newest 200 kept, and a history that cannot be
// written never stops the write.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "operations/config_history.h"
#include "cli/session.h"
#include "compare_fixture.h"
#include "support/fake_prompts.h"
#include "tools/emulator/forwarding_transport.h"
#include "tools/emulator/module_emulator.h"

namespace rkv::test {
namespace {

using namespace std::chrono_literals;

// A model whose every record has been read from a module.
void FillAsRead(DeviceModel& m) {
    // The model's exchange area is filled from the sample configuration, so each record holds the
    // same values that a configuration file built from that sample carries.
    const Configuration s = SampleConfiguration();
    m.exchange.ethernet = s.ethernet;
    m.exchange.calibrate.tIns = s.tIns;
    m.exchange.calibrate.aIns = s.aIns;
    // The comment is a fixed-size character array, so it is copied byte for byte rather than
    // assigned.
    std::memcpy(m.exchange.avsnc.comment, s.comment, sizeof s.comment);
    // Together with the month and number below, these serial fields give the module key the tests
    // query, "2101007": year 21, month 01, number 007.
    m.exchange.avsnc.serialYear = 21;
    m.exchange.avsnc.serialMonth = 1;
    m.exchange.avsnc.serialNumber = 7;
    m.exchange.sntp = s.sntp;
    m.exchange.wdr = s.wdr;
    // This is checked later as the softwareCode of the saved history entry.
    m.SoftwareCode = 0x8101;
    // Every validity flag is set because the recorder keeps nothing until all of these records
    // count as read, as the next test shows by clearing one flag.
    for (auto* flag : {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid, &m.SntpValid, &m.WdrValid,
                       &m.AppointmentsValid})
        flag->store(true);
}

TEST(History, OneEntryPerActualChangeAndNoneForAnUnchangedWrite) {
    QTemporaryDir dir;
    DeviceModel m;
    FillAsRead(m);
    int reports = 0;
    // The recorder watches the model's requestCommand. Its callback counts reports that the
    // history could not be written, and that count must stay at zero in this test.
    HistoryRecorder recorder(m, dir.path(), [&](const QString&) { ++reports; });
    ConfigHistory history(dir.path());

    // The first configuration write makes the first entry, filed under the module's serial key.
    m.requestCommand(USB_WriteTIns);
    ASSERT_EQ(history.entries(QStringLiteral("2101007")).size(), 1u);
    // USB_WriteAll and USB_WriteSNTP carry the same configuration that the newest entry already
    // holds, so neither of them adds an entry.
    m.requestCommand(USB_WriteAll);  // the module holds the same configuration
    m.requestCommand(USB_WriteSNTP);
    EXPECT_EQ(history.entries().size(), 1u);
    // Neither an output command nor a serial-number write counts as a configuration change.
    m.requestCommand(USB_SetAOut1);  // not a configuration write
    m.requestCommand(USB_WriteSerialNumber);
    EXPECT_EQ(history.entries().size(), 1u);

    // After this change the next write's snapshot differs from the newest entry. A second entry
    // appears even though the command that triggers it writes the WDR record.
    m.exchange.sntp.tzOffset = 0;  // read back after a change
    m.requestCommand(USB_WriteWDR);
    const std::vector<HistoryEntry> entries = history.entries();
    ASSERT_EQ(entries.size(), 2u);
    // entries() lists the newest first. The check uses GE because two saves made in quick
    // succession may carry the same time.
    EXPECT_GE(entries[0].when, entries[1].when) << "newest first";
    EXPECT_EQ(reports, 0);

    // An entry is an ordinary configuration file with the module's own
    // Ethernet record in its Ethernet section.
    FakePrompts prompts;
    // The entry is read back by the same function that reads any configuration file.
    const std::optional<Configuration> newest = ReadConfigurationFile(prompts, entries[0].path);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->sntp.tzOffset, 0);
    EXPECT_TRUE(newest->has(ConfigRecord::Ethernet));
    // The record is compared as raw bytes because it is copied whole from the model.
    EXPECT_EQ(0, std::memcmp(&newest->ethernet, &m.exchange.ethernet, sizeof newest->ethernet));
    EXPECT_EQ(newest->softwareCode, 0x8101);
}

TEST(History, NothingIsKeptBeforeTheModuleHasBeenReadCompletely) {
    QTemporaryDir dir;
    DeviceModel m;
    FillAsRead(m);
    // With the Ethernet record not yet read, the snapshot would be incomplete, so the recorder
    // saves nothing.
    m.EthernetValid = false;
    HistoryRecorder recorder(m, dir.path(), {});
    m.requestCommand(USB_WriteTIns);
    EXPECT_TRUE(ConfigHistory(dir.path()).entries().empty());
    // The command is still requested: recording history never holds back a write.
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_WriteTIns);
}

TEST(History, TheWriteIsRequestedBeforeTheHistoryFileIsWritten) {
    QTemporaryDir dir;
    // A regular file named "blocked" means "blocked/history" cannot be created as a folder, so
    // every save fails.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DeviceModel m;
    FillAsRead(m);
    // The value -1 means the failure was never reported, since no command code is negative.
    int requestedWhenReported = -1;
    // The callback stores the command that was requested when the failure was reported. Seeing
    // USB_WriteAIns there proves that the command was stored before the history save was tried.
    HistoryRecorder recorder(m, dir.filePath(QStringLiteral("blocked/history")),
                             [&](const QString&) { requestedWhenReported = m.UsbRequestedCommand.load(); });
    m.requestCommand(USB_WriteAIns);
    EXPECT_EQ(requestedWhenReported, USB_WriteAIns);
    // lastResult keeps the outcome of the most recent save attempt.
    EXPECT_EQ(recorder.lastResult(), ConfigHistory::SaveResult::Failed);
}

TEST(History, TheNewest200AreKeptPerModule) {
    QTemporaryDir dir;
    ConfigHistory history(dir.path());
    Configuration c = SampleConfiguration();
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
    QString error;
    // The loop makes kKeepPerModule + 5 saves, each one second later than the last. Each save has
    // its own linkLossTime, so none of them counts as unchanged.
    for (int i = 0; i < ConfigHistory::kKeepPerModule + 5; ++i) {
        c.wdr.linkLossTime = static_cast<uint16_t>(i);
        ASSERT_EQ(history.save(c, QStringLiteral("2101007"), error, start.addSecs(i)), ConfigHistory::SaveResult::Saved)
            << error.toStdString();
    }
    // A second module with a single entry shows that the limit applies to each serial and not to
    // the whole history.
    ASSERT_EQ(history.save(c, QStringLiteral("2205003"), error, start), ConfigHistory::SaveResult::Saved);
    const std::vector<HistoryEntry> kept = history.entries(QStringLiteral("2101007"));
    ASSERT_EQ(kept.size(), static_cast<size_t>(ConfigHistory::kKeepPerModule));
    // With 205 saves at seconds 0 to 204, the newest entry kept is at start + 204, which is
    // kKeepPerModule + 4. The oldest entry kept is at start + 5.
    EXPECT_EQ(kept.front().when, start.addSecs(ConfigHistory::kKeepPerModule + 4));
    EXPECT_EQ(kept.back().when, start.addSecs(5)) << "the five oldest are gone";
    // The unfiltered list holds the 200 entries of the first module plus the 1 entry of the
    // second.
    EXPECT_EQ(history.entries().size(), static_cast<size_t>(ConfigHistory::kKeepPerModule + 1));
    // Saving the same configuration again adds nothing.
    EXPECT_EQ(history.save(c, QStringLiteral("2101007"), error, start.addSecs(999)),
              ConfigHistory::SaveResult::Unchanged);
}

TEST(History, AHistoryThatCannotBeWrittenDoesNotStopTheWriteAndIsReportedOnce) {
    QTemporaryDir dir;
    // A regular file where the history folder should be: nobody can create it.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ModuleEmulator emulator;
    // The session drives the emulator through a ForwardingTransport, so the write reaches the
    // emulated module.
    cli::ModuleSession session(std::make_unique<ForwardingTransport>(emulator), false, 1ms, [](const QString&) {});
    QStringList reports;
    HistoryRecorder recorder(session.model(), blocked + QStringLiteral("/history"),
                             [&](const QString& text) { reports << text; });
    ASSERT_TRUE(session.start());
    // One 10-second deadline is shared by every wait below, so a stalled step fails the test
    // instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // waitFor consumes events until one matches the kind and code. For Main events it also
    // requires lParam to be 1, and it returns false once next yields nothing.
    auto waitFor = [&](cli::SessionEvent::Kind kind, int code) {
        while (auto e = session.next(until))
            if (e->kind == kind && e->code == code && (kind != cli::SessionEvent::Kind::Main || e->lParam == 1))
                return true;
        return false;
    };
    // The first complete poll marks every record as read, so the recorder will attempt a save.
    ASSERT_TRUE(waitFor(cli::SessionEvent::Kind::Page, USB_PollBeforeUpdate));

    // The changed value makes this write a real change, so a save is attempted and fails.
    session.model().calibrate.tIns.t[0].max = 123.0f;
    session.model().requestCommand(USB_WriteTIns);
    ASSERT_TRUE(waitFor(cli::SessionEvent::Kind::Main, USB_WriteTIns));
    EXPECT_EQ(recorder.lastResult(), ConfigHistory::SaveResult::Failed);
    // Read back, then a second write: its failure is not reported again.
    ASSERT_TRUE(waitFor(cli::SessionEvent::Kind::Main, USB_ReadCalibrate));
    session.model().calibrate.tIns.t[0].max = 124.0f;
    session.model().requestCommand(USB_WriteTIns);
    ASSERT_TRUE(waitFor(cli::SessionEvent::Kind::Main, USB_WriteTIns));
    session.stop();
    {
        auto lk = emulator.lock();
        // The emulator holds the second value even though both history saves failed.
        EXPECT_EQ(emulator.records().calibrate.tIns.t[0].max, 124.0f);
    }
    EXPECT_EQ(recorder.lastResult(), ConfigHistory::SaveResult::Failed);
    // Only the first failure is reported.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("не сохранена в историю"))) << reports[0].toStdString();
}

}  // namespace
}  // namespace rkv::test
