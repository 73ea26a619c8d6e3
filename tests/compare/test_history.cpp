// The configuration history: one entry per actual change, none for a write
// that changes nothing, the newest 200 kept, and a history that cannot be
// written never stops the write.
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QStandardPaths>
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
    const Configuration s = SampleConfiguration();
    m.exchange.ethernet = s.ethernet;
    m.exchange.calibrate.tIns = s.tIns;
    m.exchange.calibrate.aIns = s.aIns;
    std::memcpy(m.exchange.avsnc.comment, s.comment, sizeof s.comment);
    m.exchange.avsnc.serialYear = 21;
    m.exchange.avsnc.serialMonth = 1;
    m.exchange.avsnc.serialNumber = 7;
    m.exchange.sntp = s.sntp;
    m.exchange.wdr = s.wdr;
    m.SoftwareCode = 0x8101;
    for (auto* flag : {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid, &m.SntpValid, &m.WdrValid,
                       &m.AppointmentsValid})
        flag->store(true);
}

TEST(History, OneEntryPerActualChangeAndNoneForAnUnchangedWrite) {
    QTemporaryDir dir;
    DeviceModel m;
    FillAsRead(m);
    int reports = 0;
    HistoryRecorder recorder(m, dir.path(), [&](const QString&) { ++reports; });
    ConfigHistory history(dir.path());

    m.requestCommand(USB_WriteTIns);
    ASSERT_EQ(history.entries(QStringLiteral("2101007")).size(), 1u);
    m.requestCommand(USB_WriteAll);  // the module holds the same configuration
    m.requestCommand(USB_WriteSNTP);
    EXPECT_EQ(history.entries().size(), 1u);
    m.requestCommand(USB_SetAOut1);  // not a configuration write
    m.requestCommand(USB_WriteSerialNumber);
    EXPECT_EQ(history.entries().size(), 1u);

    m.exchange.sntp.tzOffset = 0;  // read back after a change
    m.requestCommand(USB_WriteWDR);
    const std::vector<HistoryEntry> entries = history.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_GE(entries[0].when, entries[1].when) << "newest first";
    EXPECT_EQ(reports, 0);

    // An entry is an ordinary configuration file with the module's own
    // Ethernet record in its Ethernet section.
    FakePrompts prompts;
    const std::optional<Configuration> newest = ReadConfigurationFile(prompts, entries[0].path);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->sntp.tzOffset, 0);
    EXPECT_TRUE(newest->has(ConfigRecord::Ethernet));
    EXPECT_EQ(0, std::memcmp(&newest->ethernet, &m.exchange.ethernet, sizeof newest->ethernet));
    EXPECT_EQ(newest->softwareCode, 0x8101);
}

TEST(History, NothingIsKeptBeforeTheModuleHasBeenReadCompletely) {
    QTemporaryDir dir;
    DeviceModel m;
    FillAsRead(m);
    m.EthernetValid = false;
    HistoryRecorder recorder(m, dir.path(), {});
    m.requestCommand(USB_WriteTIns);
    EXPECT_TRUE(ConfigHistory(dir.path()).entries().empty());
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_WriteTIns);
}

TEST(History, TheWriteIsRequestedBeforeTheHistoryFileIsWritten) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DeviceModel m;
    FillAsRead(m);
    int requestedWhenReported = -1;
    HistoryRecorder recorder(m, dir.filePath(QStringLiteral("blocked/history")),
                             [&](const QString&) { requestedWhenReported = m.UsbRequestedCommand.load(); });
    m.requestCommand(USB_WriteAIns);
    EXPECT_EQ(requestedWhenReported, USB_WriteAIns);
    EXPECT_EQ(recorder.lastResult(), ConfigHistory::SaveResult::Failed);
}

TEST(History, TheNewest200AreKeptPerModule) {
    QTemporaryDir dir;
    ConfigHistory history(dir.path());
    Configuration c = SampleConfiguration();
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
    QString error;
    for (int i = 0; i < ConfigHistory::kKeepPerModule + 5; ++i) {
        c.wdr.linkLossTime = static_cast<uint16_t>(i);
        ASSERT_EQ(history.save(c, QStringLiteral("2101007"), error, start.addSecs(i)), ConfigHistory::SaveResult::Saved)
            << error.toStdString();
    }
    ASSERT_EQ(history.save(c, QStringLiteral("2205003"), error, start), ConfigHistory::SaveResult::Saved);
    const std::vector<HistoryEntry> kept = history.entries(QStringLiteral("2101007"));
    ASSERT_EQ(kept.size(), static_cast<size_t>(ConfigHistory::kKeepPerModule));
    EXPECT_EQ(kept.front().when, start.addSecs(ConfigHistory::kKeepPerModule + 4));
    EXPECT_EQ(kept.back().when, start.addSecs(5)) << "the five oldest are gone";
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
    cli::ModuleSession session(std::make_unique<ForwardingTransport>(emulator), false, 1ms, [](const QString&) {});
    QStringList reports;
    HistoryRecorder recorder(session.model(), blocked + QStringLiteral("/history"),
                             [&](const QString& text) { reports << text; });
    ASSERT_TRUE(session.start());
    const auto until = std::chrono::steady_clock::now() + 10s;
    auto waitFor = [&](cli::SessionEvent::Kind kind, int code) {
        while (auto e = session.next(until))
            if (e->kind == kind && e->code == code && (kind != cli::SessionEvent::Kind::Main || e->lParam == 1))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(cli::SessionEvent::Kind::Page, USB_PollBeforeUpdate));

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
        EXPECT_EQ(emulator.records().calibrate.tIns.t[0].max, 124.0f);
    }
    EXPECT_EQ(recorder.lastResult(), ConfigHistory::SaveResult::Failed);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("не сохранена в историю"))) << reports[0].toStdString();
}

}  // namespace
}  // namespace rkv::test

namespace rkv::test {
namespace {

// The program's names and Qt's test locations for one test; the folders it
// makes there are removed afterwards.
class DefaultHistoryFolders : public ::testing::Test {
protected:
    void SetUp() override {
        organization_ = QCoreApplication::organizationName();
        application_ = QCoreApplication::applicationName();
        QCoreApplication::setOrganizationName(QString::fromUtf8(kHistoryOrganizationName));
        QCoreApplication::setApplicationName(QString::fromUtf8(kHistoryApplicationName));
        QStandardPaths::setTestModeEnabled(true);
        Clean();
    }
    void TearDown() override {
        Clean();
        QStandardPaths::setTestModeEnabled(false);
        QCoreApplication::setOrganizationName(organization_);
        QCoreApplication::setApplicationName(application_);
    }
    static void Clean() {
        QDir(ConfigHistory::DefaultRoot()).removeRecursively();
        QDir(ConfigHistory::OlderDefaultRoot()).removeRecursively();
    }

private:
    QString organization_;
    QString application_;
};

TEST_F(DefaultHistoryFolders, HaveNamesWindowsAccepts) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString root = ConfigHistory::DefaultRoot();
    ASSERT_TRUE(root.startsWith(base)) << root.toStdString();
    const QString made = root.mid(base.size());
    for (QChar bad : {QLatin1Char('"'), QLatin1Char(':'), QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('|'),
                      QLatin1Char('?'), QLatin1Char('*')})
        EXPECT_FALSE(made.contains(bad)) << made.toStdString();
    EXPECT_TRUE(made.contains(QStringLiteral("RKV210"))) << made.toStdString();

    // A save there makes the folders.
    QString error;
    ConfigHistory history(root);
    ASSERT_EQ(history.save(SampleConfiguration(), QStringLiteral("2101007"), error),
              ConfigHistory::SaveResult::Saved)
        << error.toStdString();
    EXPECT_EQ(history.entries().size(), 1u);
    EXPECT_TRUE(QDir(root + QStringLiteral("/2101007")).exists());
}

TEST_F(DefaultHistoryFolders, EntriesKeptByOlderVersionsAreStillRead) {
    const QString older = ConfigHistory::OlderDefaultRoot();
    ASSERT_NE(QDir::cleanPath(older), QDir::cleanPath(ConfigHistory::DefaultRoot()));
    // Older versions kept the history under the settings key's name; where
    // the file system refuses that name (Windows) there is nothing to read.
    if (!QDir().mkpath(older + QStringLiteral("/2101007")))
        GTEST_SKIP() << "this file system has no folder named by the settings key";
    QString error;
    ConfigHistory olderHistory(older);
    const QDateTime then(QDate(2024, 5, 6), QTime(7, 8, 9));
    ASSERT_EQ(olderHistory.save(SampleConfiguration(), QStringLiteral("2101007"), error, then),
              ConfigHistory::SaveResult::Saved);

    ConfigHistory history(ConfigHistory::DefaultRoot());
    ASSERT_EQ(history.olderRoots(), QStringList{older});
    std::vector<HistoryEntry> entries = history.entries(QStringLiteral("2101007"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].when, then);
    EXPECT_TRUE(entries[0].path.startsWith(older));

    // The same configuration again is no new entry; a changed one goes into
    // the new folder only, and both are listed, newest first.
    EXPECT_EQ(history.save(SampleConfiguration(), QStringLiteral("2101007"), error, then.addDays(1)),
              ConfigHistory::SaveResult::Unchanged);
    Configuration changed = SampleConfiguration();
    changed.sntp.tzOffset += 1;
    ASSERT_EQ(history.save(changed, QStringLiteral("2101007"), error, then.addDays(2)),
              ConfigHistory::SaveResult::Saved);
    entries = history.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].path.startsWith(ConfigHistory::DefaultRoot()));
    EXPECT_TRUE(entries[1].path.startsWith(older));
    EXPECT_EQ(olderHistory.entries().size(), 1u) << "nothing new is written into the older folder";

    // Another root reads only itself.
    QTemporaryDir other;
    EXPECT_TRUE(ConfigHistory(other.path()).olderRoots().isEmpty());
}

}  // namespace
}  // namespace rkv::test
