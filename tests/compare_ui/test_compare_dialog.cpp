// The comparison window driven by its controls offscreen: the rows it marks
// and ticks, "Показать все", the warnings, a record not read yet, and
// "Записать отмеченные" against the emulated module.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "operations/config_history.h"
#include "cli/session.h"
#include "compare/compare_fixture.h"
#include "model/commands.h"
#include "support/fake_prompts.h"
#include "tools/emulator/forwarding_transport.h"
#include "tools/emulator/module_emulator.h"
#include "ui/main/comparedialog.h"
#include "ui/main/dialog_units.h"
#include "ui/main/historydialog.h"
#include "ui/main/rkv210dlg.h"
#include <QFile>
#include <QTimer>
#include <map>

namespace rkv::test {
namespace {

using namespace std::chrono_literals;
using ui::CCompareDialog;

QApplication& App() {
    static int argc = 1;
    static char name[] = "compare_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void FillAsRead(DeviceModel& m, const Configuration& c) {
    m.exchange.ethernet = c.ethernet;
    m.exchange.calibrate.tIns = c.tIns;
    m.exchange.calibrate.aIns = c.aIns;
    std::memcpy(m.exchange.calibrate.aoCal, c.aoCal, sizeof c.aoCal);
    std::memcpy(m.exchange.avsnc.comment, c.comment, sizeof c.comment);
    m.exchange.sntp = c.sntp;
    m.exchange.wdr = c.wdr;
    m.exchange.appointments = c.appointments;
    m.SoftwareCode = c.softwareCode;
    for (auto* flag : {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid, &m.SntpValid, &m.WdrValid,
                       &m.AppointmentsValid})
        flag->store(true);
}

class CompareDialogTest : public ::testing::Test {
protected:
    CompareDialogTest() { App(); }
};

TEST_F(CompareDialogTest, DifferingRowsAreMarkedAndTickedNetworkIsNotEqualRowsWaitBehindShowAll) {
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    Configuration file = module;
    file.softwareCode = 0x8A01;
    file.tIns.t[0].min = -40.0f;
    file.ethernet.ip[3] = 9;
    file.sntp.tzOffset = 7200;
    FakePrompts prompts;
    CCompareDialog dialog(m, prompts, file, QStringLiteral("/plant/boiler.cfg"), [] { return false; });
    dialog.show();

    EXPECT_EQ(dialog.countLabel()->text(),
              QStringLiteral("Отличается: 3 из %1").arg(dialog.comparison().compared));
    EXPECT_FALSE(dialog.warningLabel()->isHidden());
    EXPECT_TRUE(dialog.warningLabel()->text().contains(QStringLiteral("GD32F450")));
    EXPECT_FALSE(dialog.noteLabel()->isHidden());
    EXPECT_TRUE(dialog.noteLabel()->text().contains(QStringLiteral("Сетевые настройки")));
    EXPECT_TRUE(dialog.unreadLabel()->isHidden());

    QTreeWidgetItem* tMin = dialog.itemOfRow(RowIndex(QStringLiteral("T1: MIN")));
    QTreeWidgetItem* ip = dialog.itemOfRow(RowIndex(QStringLiteral("IP адрес")));
    QTreeWidgetItem* t2 = dialog.itemOfRow(RowIndex(QStringLiteral("T2: MIN")));
    ASSERT_TRUE(tMin && ip && t2);
    EXPECT_EQ(tMin->checkState(0), Qt::Checked);
    EXPECT_EQ(tMin->text(1), QStringLiteral("-70.00 °C"));
    EXPECT_EQ(tMin->text(2), QStringLiteral("-40.00 °C"));
    EXPECT_TRUE(tMin->font(0).bold());
    EXPECT_EQ(ip->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(ip->isHidden());
    EXPECT_TRUE(t2->isHidden());
    EXPECT_EQ(tMin->parent()->text(0), QStringLiteral("Датчики температуры (Tx)"));
    // A group without a differing row is hidden with its rows.
    QTreeWidgetItem* ains = dialog.itemOfRow(RowIndex(QStringLiteral("AI1: MAX")))->parent();
    EXPECT_TRUE(ains->isHidden());

    dialog.showAllBox()->click();
    EXPECT_FALSE(t2->isHidden());
    EXPECT_FALSE(ains->isHidden());
    dialog.showAllBox()->click();
    EXPECT_TRUE(t2->isHidden());
    EXPECT_EQ(dialog.tickedRows(), (std::vector<int>{RowIndex(QStringLiteral("Часовой пояс")),
                                                     RowIndex(QStringLiteral("T1: MIN"))}));
}

// What a screen reader is told of the rows: one that can be ticked is
// checkable (and says whether it is ticked), a differing one says so in
// words as well as in colour, a parameter row is never expanded (a group is).
TEST_F(CompareDialogTest, RowsTellAScreenReaderWhatTheyAre) {
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    Configuration file = module;
    file.tIns.t[0].min = -40.0f;
    file.ethernet.ip[3] = 9;
    FakePrompts prompts;
    CCompareDialog dialog(m, prompts, file, QStringLiteral("plant.cfg"), [] { return false; });
    dialog.show();
    dialog.showAllBox()->click();
    auto* tree = dialog.findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tree);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Параметры"));
    std::map<QString, QAccessible::State> cells;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* cell = face->child(i);
        if (cell == nullptr || cell->tableCellInterface() == nullptr) continue;
        if (cell->tableCellInterface()->columnIndex() != 0 || cell->role() == QAccessible::ColumnHeader) continue;
        cells[cell->text(QAccessible::Name)] = cell->state();
    }
    const struct {
        const char* name;
        bool checkable, checked, expandable, expanded;
    } rows[] = {
        {"T1: MIN, отличается", true, true, false, false},
        {"T2: MIN", true, false, false, false},
        {"IP адрес, отличается", true, false, false, false},
        {"Датчики температуры (Tx)", false, false, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(cells.count(QString::fromUtf8(r.name))) << cells.size() << " cells";
        const QAccessible::State st = cells.at(QString::fromUtf8(r.name));
        EXPECT_EQ(bool(st.checkable), r.checkable);
        EXPECT_EQ(bool(st.checked), r.checked);
        EXPECT_EQ(bool(st.expandable), r.expandable);
        EXPECT_EQ(bool(st.expanded), r.expanded);
    }
    int differing = 0;
    for (const auto& [name, state] : cells) differing += name.endsWith(QStringLiteral(", отличается")) ? 1 : 0;
    EXPECT_EQ(differing, dialog.comparison().differing);
}

TEST_F(CompareDialogTest, ARecordNotReadYetIsSaidAndTheDialogWaitsForIt) {
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    m.EthernetValid = false;
    Configuration file = module;
    file.ethernet.ip[3] = 9;
    FakePrompts prompts;
    CCompareDialog dialog(m, prompts, file, QStringLiteral("plant.cfg"), [] { return false; });
    dialog.show();
    EXPECT_FALSE(dialog.unreadLabel()->isHidden());
    EXPECT_TRUE(dialog.unreadLabel()->text().contains(QStringLiteral("Ethernet")));
    EXPECT_FALSE(dialog.waitButton()->isHidden());
    EXPECT_EQ(dialog.comparison().differing, 0);
    EXPECT_EQ(dialog.itemOfRow(RowIndex(QStringLiteral("IP адрес")))->text(1), QStringLiteral("—"));

    dialog.waitButton()->click();
    EXPECT_TRUE(dialog.waitButton()->isHidden());
    EXPECT_TRUE(dialog.unreadLabel()->text().startsWith(QStringLiteral("Ожидание чтения")));
    m.EthernetValid = true;
    dialog.onMainNotify(USB_ReadEthernet, 1);
    EXPECT_TRUE(dialog.unreadLabel()->isHidden());
    EXPECT_EQ(dialog.comparison().differing, 1);
}

TEST_F(CompareDialogTest, TwoFilesNeedNoModuleAndOfferNoWrite) {
    DeviceModel m;  // nothing read: no module at all
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    b.wdr.linkLossTime = 5;
    FakePrompts prompts;
    CCompareDialog dialog(m, prompts, a, QStringLiteral("/x/a.cfg"), b, QStringLiteral("/x/b.cfg"));
    dialog.show();
    EXPECT_TRUE(dialog.writeButton()->isHidden());
    EXPECT_TRUE(dialog.unreadLabel()->isHidden());
    EXPECT_EQ(dialog.table()->headerItem()->text(1), QStringLiteral("a.cfg"));
    EXPECT_EQ(dialog.table()->headerItem()->text(2), QStringLiteral("b.cfg"));
    EXPECT_EQ(dialog.comparison().differing, 1);
    EXPECT_FALSE(dialog.itemOfRow(RowIndex(QStringLiteral("Время отсутствия связи")))->flags() &
                 Qt::ItemIsUserCheckable);
}

TEST_F(CompareDialogTest, WriteTickedWritesOnlyTheirRecordsIntoTheModule) {
    ModuleEmulator emulator;
    {
        auto lk = emulator.lock();
        const Configuration s = SampleConfiguration();
        ModuleEmulator::Records& r = emulator.records();
        r.ethernet = s.ethernet;
        r.calibrate.tIns = s.tIns;
        r.sntp = s.sntp;
        r.wdr = s.wdr;
    }
    cli::ModuleSession session(std::make_unique<ForwardingTransport>(emulator), false, 1ms, [](const QString&) {});
    ASSERT_TRUE(session.start());
    const auto until = std::chrono::steady_clock::now() + 10s;
    bool polled = false;
    while (!polled) {
        auto e = session.next(until);
        ASSERT_TRUE(e.has_value());
        polled = e->kind == cli::SessionEvent::Kind::Page && e->code == USB_PollBeforeUpdate;
    }
    const ModuleEmulator::Records before = [&] {
        auto lk = emulator.lock();
        return emulator.records();
    }();
    emulator.clearWireLog();

    Configuration file = ConfigurationFromModule(session.model());
    file.tIns.t[0].min = -40.0f;
    file.sntp.tzOffset = 7200;
    file.ethernet.ip[3] = 9;  // not ticked: stays
    FakePrompts prompts;
    bool updateRunning = true;
    CCompareDialog dialog(session.model(), prompts, file, QStringLiteral("plant.cfg"),
                          [&] { return updateRunning; });
    dialog.show();

    // Nothing is written while a firmware update runs.
    prompts.expectMessage(QStringLiteral("Идёт обновление ПО контроллера: запись невозможна."));
    dialog.writeButton()->click();
    EXPECT_EQ(session.model().UsbRequestedCommand.load(), 0);
    updateRunning = false;

    prompts.expectMessage(QStringLiteral("Записать отмеченные параметры (2) в память контроллера?"), PromptAnswer::Ok);
    prompts.expectMessage(QStringLiteral("Записано параметров: 2"));
    dialog.writeButton()->click();
    EXPECT_FALSE(dialog.writeButton()->isEnabled());
    while (dialog.selectiveWrite().running()) {
        auto e = session.next(until);
        ASSERT_TRUE(e.has_value()) << "the write did not end";
        if (e->kind == cli::SessionEvent::Kind::Main) dialog.onMainNotify(e->code, e->lParam);
    }
    session.stop();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(dialog.writeButton()->isEnabled());
    EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("Записано параметров: 2"));
    // Compared again: only the network row still differs, unticked.
    EXPECT_EQ(dialog.comparison().differing, 1);
    EXPECT_TRUE(dialog.tickedRows().empty());

    std::vector<int> codes;
    for (const auto& r : emulator.received())
        if (r.bytes.size() > 1 && r.bytes[0] == 0x20 && r.bytes[1] != 0x80) codes.push_back(r.bytes[1]);
    EXPECT_EQ(codes, (std::vector<int>{USB_WriteTIns, USB_WriteSNTP}));
    auto lk = emulator.lock();
    EXPECT_EQ(emulator.records().calibrate.tIns.t[0].min, -40.0f);
    EXPECT_EQ(emulator.records().sntp.tzOffset, 7200);
    EXPECT_EQ(0, std::memcmp(&emulator.records().ethernet, &before.ethernet, sizeof before.ethernet));
    EXPECT_EQ(0, std::memcmp(&emulator.records().wdr, &before.wdr, sizeof before.wdr));
}

TEST_F(CompareDialogTest, HistoryListsTheModulesEntriesWithTheirChangeCounts) {
    QTemporaryDir dir;
    ConfigHistory history(dir.path());
    Configuration c = SampleConfiguration();
    QString error;
    const QDateTime t0(QDate(2024, 5, 1), QTime(8, 0));
    ASSERT_EQ(history.save(c, QStringLiteral("2101007"), error, t0), ConfigHistory::SaveResult::Saved);
    c.sntp.tzOffset = 0;
    c.wdr.linkLossTime = 1;
    ASSERT_EQ(history.save(c, QStringLiteral("2101007"), error, t0.addSecs(60)), ConfigHistory::SaveResult::Saved);
    ASSERT_EQ(history.save(c, QStringLiteral("2205003"), error, t0.addSecs(30)), ConfigHistory::SaveResult::Saved);

    FakePrompts prompts;
    ui::CHistoryDialog one(prompts, dir.path(), QStringLiteral("2101007"), true);
    ASSERT_EQ(one.list()->topLevelItemCount(), 2);
    EXPECT_EQ(one.list()->topLevelItem(0)->text(0), QStringLiteral("01.05.2024 08:01:00"));
    EXPECT_EQ(one.list()->topLevelItem(0)->text(2), QStringLiteral("2"));
    EXPECT_EQ(one.list()->topLevelItem(1)->text(2), QStringLiteral("—"));
    EXPECT_FALSE(one.restoreButton()->isEnabled());
    one.list()->topLevelItem(1)->setSelected(true);
    one.restoreButton()->click();
    EXPECT_EQ(one.chosenAction(), ui::CHistoryDialog::Action::Restore);
    EXPECT_EQ(one.chosenPath(), one.entries()[1].path);

    ui::CHistoryDialog all(prompts, dir.path(), QString(), false);
    EXPECT_EQ(all.list()->topLevelItemCount(), 3);
    EXPECT_TRUE(all.compareButton()->isHidden());
}

QString WriteConfigFile(const QTemporaryDir& dir, const char* name, const Configuration& c) {
    const ConfigFileImage image = ImageFromConfiguration(c);
    QFile f(dir.filePath(QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(&image), sizeof image);
    return f.fileName();
}

TEST_F(CompareDialogTest, TheFileMenuComparesTwoFilesWithoutAModule) {
    QTemporaryDir dir;
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    b.aIns.a[2].max = 20.0f;
    const QString pa = WriteConfigFile(dir, "a.cfg", a);
    const QString pb = WriteConfigFile(dir, "b.cfg", b);

    DeviceModel m;
    ApplyDefaults(m);
    m.SimulationMode = 1;
    ModuleEmulator emulator;
    FakePrompts prompts;
    ui::CRKV210Dlg window(m, emulator, prompts);
    prompts.expectChooseFile(pa).expectChooseFile(pb);
    QString seen;
    QTimer::singleShot(0, [&] {
        if (auto* shown = qobject_cast<CCompareDialog*>(QApplication::activeModalWidget())) {
            seen = shown->countLabel()->text();
            shown->reject();
        }
    });
    EXPECT_TRUE(window.OnCommand(ui::ID_COMPARE_FILES));
    EXPECT_TRUE(seen.startsWith(QStringLiteral("Отличается: 1 из "))) << seen.toStdString();
    EXPECT_TRUE(prompts.scriptDone());

    // A damaged file gets the loader's message and no comparison.
    QByteArray bytes;
    {
        QFile f(pb);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    bytes[70] = static_cast<char>(bytes[70] ^ 1);
    {
        QFile f(pb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    prompts.expectChooseFile(pb).expectMessage(QStringLiteral("Ошибка!\n Некорректный формат файла: %1").arg(pb));
    EXPECT_TRUE(window.OnCommand(ui::ID_COMPARE_FILE));
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_F(CompareDialogTest, TheWindowKeepsTheHistoryBeforeWriteAllAndReportsAFailureOnceWithoutStoppingIt) {
    QTemporaryDir dir;
    DeviceModel m;
    ApplyDefaults(m);
    FillAsRead(m, SampleConfiguration());
    ModuleEmulator emulator;
    FakePrompts prompts;
    ui::CRKV210Dlg window(m, emulator, prompts);
    window.setHistoryRoot(dir.filePath(QStringLiteral("history")));

    prompts.expectMessage(QStringLiteral("Записать все параметры в память контроллера?"), PromptAnswer::Ok);
    EXPECT_TRUE(window.OnCommand(ui::ID_WRITE_CONFIG));
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_WriteAll);
    EXPECT_EQ(ConfigHistory(dir.filePath(QStringLiteral("history"))).entries().size(), 1u);

    // A history folder that cannot be made: the write is requested, the
    // failure is told once, after the request.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window.setHistoryRoot(dir.filePath(QStringLiteral("blocked/history")));
    m.UsbRequestedCommand = 0;
    prompts.expectMessage(QStringLiteral("Записать все параметры в память контроллера?"), PromptAnswer::Ok);
    EXPECT_TRUE(window.OnCommand(ui::ID_WRITE_CONFIG));
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_WriteAll);
    prompts.expectMessage(QString());  // the report, whatever its wording
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.scriptDone());
    prompts.expectMessage(QStringLiteral("Записать все параметры в память контроллера?"), PromptAnswer::Ok);
    EXPECT_TRUE(window.OnCommand(ui::ID_WRITE_CONFIG));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.scriptDone()) << "reported once";
}

}  // namespace
}  // namespace rkv::test
