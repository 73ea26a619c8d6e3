// The comparison window driven by its controls offscreen: the rows it marks
// and ticks, "Показать все", the warnings, a record not read yet, and
// "Записать отмеченные" against the emulated module.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "tests/support/modal_watcher.h"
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
using ui::CompareDialog;

// Creates one QApplication the first time it is called and returns that same one every later time.
// argc and argv are static because QApplication keeps references to them for as long as it lives.
// The object is made with new and never deleted, so it outlives every test. Each fixture
// constructor calls this before any widget is built.
QApplication& App() {
    static int argc = 1;
    static char name[] = "compare_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Copies each record of c into the model's exchange area and marks all seven records valid. The
// dialog then sees a module whose records are read and equal to c. A test that clears one flag
// afterwards, as EthernetValid below, gets a record the module has not read yet.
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
    // The validity flags are atomics and are set through pointers to them. A flag left false makes
    // the dialog treat that record as unread.
    for (auto* flag : {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid, &m.SntpValid, &m.WdrValid,
                       &m.AppointmentsValid})
        flag->store(true);
}

class CompareDialogTest : public ::testing::Test {
protected:
    CompareDialogTest() { App(); }
};

// The file differs from the module in four fields: the software code, T1 minimum, the last IP byte
// and the time zone offset. Only three of these are table rows. The software code instead raises
// the microcontroller warning checked below.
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
    CompareDialog dialog(m, prompts, file, QStringLiteral("/plant/boiler.cfg"), [] { return false; });
    dialog.show();

    // The three counted rows are T1: MIN, IP адрес and Часовой пояс. compared is the total number
    // of rows the comparison looked at.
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
    // A differing ordinary row starts ticked and bold. Column 1 holds the module's value (the
    // sample's -70) and column 2 holds the file's value.
    EXPECT_EQ(tMin->checkState(0), Qt::Checked);
    EXPECT_EQ(tMin->text(1), QStringLiteral("-70.00 °C"));
    EXPECT_EQ(tMin->text(2), QStringLiteral("-40.00 °C"));
    EXPECT_TRUE(tMin->font(0).bold());
    // The network row differs, so it is shown, but it starts unticked.
    EXPECT_EQ(ip->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(ip->isHidden());
    // T2: MIN is equal on both sides, so it stays hidden until Показать все is ticked.
    EXPECT_TRUE(t2->isHidden());
    EXPECT_EQ(tMin->parent()->text(0), QStringLiteral("Датчики температуры (Tx)"));
    // A group without a differing row is hidden with its rows.
    QTreeWidgetItem* ains = dialog.itemOfRow(RowIndex(QStringLiteral("AI1: MAX")))->parent();
    EXPECT_TRUE(ains->isHidden());

    // Each click toggles the box. The second click brings back the differences-only view, hiding
    // the equal rows and the group again.
    dialog.showAllBox()->click();
    EXPECT_FALSE(t2->isHidden());
    EXPECT_FALSE(ains->isHidden());
    dialog.showAllBox()->click();
    EXPECT_TRUE(t2->isHidden());
    // IP адрес is missing from the list because network rows start unticked. The two indexes are
    // compared in the order tickedRows returns them, so the test depends on that order as well.
    EXPECT_EQ(dialog.tickedRows(), (std::vector<int>{RowIndex(QStringLiteral("Часовой пояс")),
                                                     RowIndex(QStringLiteral("T1: MIN"))}));
}

// What a screen reader is told of the rows: one that can be ticked is
// checkable (and says whether it is ticked), a differing one says so in
// words as well as in colour, a parameter row is never expanded (a group is).
TEST_F(CompareDialogTest, RowsTellAScreenReaderWhatTheyAre) {
    // The file differs in one ordinary row (T1 MIN) and one network row (IP). The accessible
    // states of the first-column cells are then checked against the table below.
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    Configuration file = module;
    file.tIns.t[0].min = -40.0f;
    file.ethernet.ip[3] = 9;
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, file, QStringLiteral("plant.cfg"), [] { return false; });
    dialog.show();
    // Show all rows first, so the equal T2 row and the calibration row also have accessible cells.
    dialog.showAllBox()->click();
    auto* tree = dialog.findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tree);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Параметры"));
    std::map<QString, QAccessible::State> cells;
    std::map<QString, QString> descriptions;
    // The tree's accessible children include header cells and every column of every row. Only
    // first-column data cells are kept, keyed by their spoken name. A differing row's name carries
    // the ", отличается" suffix.
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* cell = face->child(i);
        if (cell == nullptr || cell->tableCellInterface() == nullptr) continue;
        if (cell->tableCellInterface()->columnIndex() != 0 || cell->role() == QAccessible::ColumnHeader) continue;
        cells[cell->text(QAccessible::Name)] = cell->state();
        descriptions[cell->text(QAccessible::Name)] = cell->text(QAccessible::Description);
    }
    const struct {
        const char* name;
        bool checkable, checked, expandable, expanded;
    } rows[] = {
        {"T1: MIN, отличается", true, true, false, false},
        {"T2: MIN", true, false, false, false},
        {"IP адрес, отличается", true, false, false, false},
        {"Датчики температуры (Tx)", false, false, true, true},
        {"T1: Калибровочный код", false, false, false, false},  // the module's own, never ticked here
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // If a name is missing, the count of collected cells is printed to show whether any rows
        // were exposed at all.
        ASSERT_TRUE(cells.count(QString::fromUtf8(r.name))) << cells.size() << " cells";
        const QAccessible::State st = cells.at(QString::fromUtf8(r.name));
        EXPECT_EQ(bool(st.checkable), r.checkable);
        EXPECT_EQ(bool(st.checked), r.checked);
        EXPECT_EQ(bool(st.expandable), r.expandable);
        EXPECT_EQ(bool(st.expanded), r.expanded);
        // Said in words too, where a platform bridge passes the check only when set.
        EXPECT_EQ(descriptions.at(QString::fromUtf8(r.name)),
                  !r.checkable ? QString() : r.checked ? QStringLiteral("отмечено") : QStringLiteral("не отмечено"));
    }
    // Counting the names that carry the suffix must give exactly the comparison's differing count.
    // This means every differing row, and no equal row, is announced that way.
    int differing = 0;
    for (const auto& [name, state] : cells) differing += name.endsWith(QStringLiteral(", отличается")) ? 1 : 0;
    EXPECT_EQ(differing, dialog.comparison().differing);
    // A tick given and taken is said at once.
    QTreeWidgetItem* t2 = dialog.itemOfRow(RowIndex(QStringLiteral("T2: MIN")));
    ASSERT_NE(t2, nullptr);
    // The tick is set on the item directly. The description role must update at once, with no
    // further event processing.
    t2->setCheckState(0, Qt::Checked);
    EXPECT_EQ(t2->data(0, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("отмечено"));
    dialog.untickAllButton()->click();
    EXPECT_EQ(t2->data(0, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("не отмечено"));
}

// "Записать отмеченные" can be pressed only with a ticked row among
// differences, whichever way the ticks came.
TEST_F(CompareDialogTest, WriteIsEnabledOnlyWithATickedRowAndADifference) {
    // Each case builds a fresh dialog from the same module. atFirst is whether Записать отмеченные
    // is enabled as soon as the dialog opens.
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    const struct {
        const char* what;
        std::function<void(Configuration&)> change;
        bool atFirst;
    } files[] = {
        {"a ticked difference", [](Configuration& c) { c.tIns.t[0].min = -40.0f; }, true},
        {"the network only, not ticked at first", [](Configuration& c) { c.ethernet.ip[3] = 9; }, false},
        {"no difference", [](Configuration&) {}, false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        Configuration file = module;
        f.change(file);
        FakePrompts prompts;
        CompareDialog dialog(m, prompts, file, QStringLiteral("plant.cfg"), [] { return false; });
        dialog.show();
        dialog.showAllBox()->click();
        QPushButton* write = dialog.writeButton();
        EXPECT_EQ(write->isEnabled(), f.atFirst);
        // In the third case nothing differs. Ticking the equal T2 row below then leaves the button
        // disabled. This shows the button needs a tick and also at least one difference in the
        // comparison.
        const bool differs = dialog.comparison().differing > 0;
        // Every tickable row by hand, through the view as a click on its box does.
        dialog.tickAllButton()->click();
        QTreeWidgetItem* t2 = dialog.itemOfRow(RowIndex(QStringLiteral("T2: MIN")));
        ASSERT_TRUE(t2 != nullptr && (t2->flags() & Qt::ItemIsUserCheckable));
        t2->setCheckState(0, Qt::Checked);
        EXPECT_FALSE(dialog.tickedRows().empty());
        EXPECT_EQ(write->isEnabled(), differs) << "ticked";
        dialog.untickAllButton()->click();
        EXPECT_FALSE(write->isEnabled()) << "nothing ticked";
        // IP адрес exists in all three cases once all rows are shown. Ticking it alone enables the
        // write only if something differs: in the first and second cases but not the third.
        if (QTreeWidgetItem* ip = dialog.itemOfRow(RowIndex(QStringLiteral("IP адрес")))) {
            ip->setCheckState(0, Qt::Checked);
            EXPECT_EQ(write->isEnabled(), differs) << "the network ticked";
            ip->setCheckState(0, Qt::Unchecked);
            EXPECT_FALSE(write->isEnabled());
        }
        // Ticking and unticking must never bring up a prompt.
        EXPECT_TRUE(prompts.recorded().empty()) << "nothing asked";
    }
}

// The columns keep their longest texts, titles included, however narrow the
// window is made (the table then scrolls sideways); a wider window gives the
// last column the room left.
TEST_F(CompareDialogTest, ColumnsKeepTheirLongestTextsAtAnyWidth) {
    // Compares the module with a history entry, so column 2's title is the entry's long name
    // rather than a short file name.
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    Configuration file = module;
    // Toggling the bit, instead of setting it, makes that row differ whatever value the sample
    // holds. This gives a bold row with the longest name.
    file.wdr.linkLossMask ^= 0x2;  // "AO2: Значение при отсутствии связи включено", the longest name
    CompareSetup setup;
    setup.mode = CompareMode::ModuleWithHistory;
    setup.nameA = QStringLiteral("В модуле");
    setup.nameB = HistoryEntryName(QDateTime(QDate(2026, 12, 17), QTime(15, 20, 51)));
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, file, setup, setup.nameB, [] { return false; });
    dialog.show();
    // Waits until the window is really shown so the columns have their real geometry before widths
    // are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.showAllBox()->click();
    QTreeWidget* tree = dialog.table();
    const QFontMetrics plain(tree->font());
    QFont boldFont = tree->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // The longest name of the catalogue, and the history entry's title.
    QString longest;
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i) {
            const QString name = tree->topLevelItem(g)->child(i)->text(0);
            if (plain.horizontalAdvance(name) > plain.horizontalAdvance(longest)) longest = name;
        }
    EXPECT_TRUE(longest.startsWith(QStringLiteral("AO"))) << longest.toStdString();
    // Checks the opening width, a very narrow one and a very wide one. At 300 the columns overflow
    // the viewport and the table scrolls sideways. At 2400 the last column is stretched.
    for (int width : {dialog.width(), 300, 2400}) {
        SCOPED_TRACE(width);
        dialog.resize(width, dialog.height());
        // The resize and the column layout take effect only after pending events are handled.
        QCoreApplication::processEvents();
        // Column 0 must hold the longest name plus two indentation widths.
        EXPECT_GE(tree->columnWidth(0), 2 * tree->indentation() + plain.horizontalAdvance(longest));
        EXPECT_GE(tree->columnWidth(2), tree->header()->fontMetrics().horizontalAdvance(setup.nameB));
        QTreeWidgetItem* differing = dialog.itemOfRow(RowIndex(QStringLiteral("AO2: Значение при отсутствии связи включено")));
        ASSERT_NE(differing, nullptr);
        EXPECT_TRUE(differing->font(0).bold());
        // The differing row is bold, and bold text is wider, so column 0 is also checked against
        // the bold width of that name.
        EXPECT_GE(tree->columnWidth(0), 2 * tree->indentation() + bold.horizontalAdvance(differing->text(0)));
        // The sum reaches the viewport width whether the columns overflow it (narrow window) or
        // the last one is stretched to fill it (wide window).
        const int columns = tree->columnWidth(0) + tree->columnWidth(1) + tree->columnWidth(2);
        EXPECT_GE(columns, tree->viewport()->width()) << "the last column fills the room left";
    }
}

// The Ethernet record is marked unread while the file differs in the IP address. That row must not
// count as a difference, and its module column shows a dash.
TEST_F(CompareDialogTest, ARecordNotReadYetIsSaidAndTheDialogWaitsForIt) {
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    m.EthernetValid = false;
    Configuration file = module;
    file.ethernet.ip[3] = 9;
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, file, QStringLiteral("plant.cfg"), [] { return false; });
    dialog.show();
    EXPECT_FALSE(dialog.unreadLabel()->isHidden());
    EXPECT_TRUE(dialog.unreadLabel()->text().contains(QStringLiteral("Ethernet")));
    EXPECT_FALSE(dialog.waitButton()->isHidden());
    EXPECT_EQ(dialog.comparison().differing, 0);
    EXPECT_EQ(dialog.itemOfRow(RowIndex(QStringLiteral("IP адрес")))->text(1), QStringLiteral("—"));

    // Pressing the wait button hides it and turns the unread note into a waiting message.
    dialog.waitButton()->click();
    EXPECT_TRUE(dialog.waitButton()->isHidden());
    EXPECT_TRUE(dialog.unreadLabel()->text().startsWith(QStringLiteral("Ожидание чтения")));
    // The flag must be true before the notification arrives. The dialog compares again on
    // USB_ReadEthernet, so the IP row now counts and the note disappears.
    m.EthernetValid = true;
    dialog.onMainNotify(USB_ReadEthernet, 1);
    EXPECT_TRUE(dialog.unreadLabel()->isHidden());
    EXPECT_EQ(dialog.comparison().differing, 1);
}

// The two-file constructor compares files a and b without reading the model. No write is offered,
// the headers show file names without folders, and no row can be ticked.
TEST_F(CompareDialogTest, TwoFilesNeedNoModuleAndOfferNoWrite) {
    DeviceModel m;  // nothing read: no module at all
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    b.wdr.linkLossTime = 5;
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, a, QStringLiteral("/x/a.cfg"), b, QStringLiteral("/x/b.cfg"));
    dialog.show();
    EXPECT_TRUE(dialog.writeButton()->isHidden());
    EXPECT_TRUE(dialog.unreadLabel()->isHidden());
    EXPECT_EQ(dialog.table()->headerItem()->text(1), QStringLiteral("a.cfg"));
    EXPECT_EQ(dialog.table()->headerItem()->text(2), QStringLiteral("b.cfg"));
    EXPECT_EQ(dialog.comparison().differing, 1);
    EXPECT_FALSE(dialog.itemOfRow(RowIndex(QStringLiteral("Время отсутствия связи")))->flags() &
                 Qt::ItemIsUserCheckable);
}

// Runs a real session against the emulated module. The dialog's selective write then goes through
// the worker and is checked at the wire and in the emulator's records.
TEST_F(CompareDialogTest, WriteTickedWritesOnlyTheirRecordsIntoTheModule) {
    ModuleEmulator emulator;
    {
        // The emulator's records are seeded under its lock, because the session's transport reads
        // them from another thread.
        auto lk = emulator.lock();
        const Configuration s = SampleConfiguration();
        ModuleEmulator::Records& r = emulator.records();
        r.ethernet = s.ethernet;
        r.calibrate.tIns = s.tIns;
        r.sntp = s.sntp;
        r.wdr = s.wdr;
    }
    // The callback passed here discards the session's log lines.
    cli::ModuleSession session(std::make_unique<ForwardingTransport>(emulator), false, 1ms, [](const QString&) {});
    ASSERT_TRUE(session.start());
    // One ten-second deadline covers both the wait for the first poll and the wait for the write
    // to finish.
    const auto until = std::chrono::steady_clock::now() + 10s;
    bool polled = false;
    // Waits for the USB_PollBeforeUpdate page event before session.model() is used to build the
    // file.
    while (!polled) {
        auto e = session.next(until);
        ASSERT_TRUE(e.has_value());
        polled = e->kind == cli::SessionEvent::Kind::Page && e->code == USB_PollBeforeUpdate;
    }
    // Takes a snapshot of the records under the lock, to compare the untouched records after the
    // write.
    const ModuleEmulator::Records before = [&] {
        auto lk = emulator.lock();
        return emulator.records();
    }();
    // Clears the wire log so that received() below holds only the frames the dialog's write
    // produced.
    emulator.clearWireLog();

    Configuration file = ConfigurationFromModule(session.model());
    file.tIns.t[0].min = -40.0f;
    file.sntp.tzOffset = 7200;
    file.ethernet.ip[3] = 9;  // not ticked: stays
    FakePrompts prompts;
    // The predicate captures updateRunning by reference, so the dialog reads its current value at
    // each click.
    bool updateRunning = true;
    CompareDialog dialog(session.model(), prompts, file, QStringLiteral("plant.cfg"),
                          [&] { return updateRunning; });
    dialog.show();

    // Nothing is written while a firmware update runs.
    prompts.expectMessage(QStringLiteral("Идёт обновление ПО контроллера: запись невозможна."));
    // While an update is running, the click shows a message and requests no command.
    dialog.writeButton()->click();
    EXPECT_EQ(session.model().UsbRequestedCommand.load(), 0);
    updateRunning = false;

    // Two rows are ticked, T1 MIN and the time zone. The IP row differs but is unticked, so the
    // confirmation counts 2.
    prompts.expectMessage(QStringLiteral("Записать отмеченные параметры (2) в память контроллера?"), PromptAnswer::Ok);
    prompts.expectMessage(QStringLiteral("Записано параметров: 2"));
    dialog.writeButton()->click();
    // The button stays disabled while the write runs, so a second click cannot start another one.
    EXPECT_FALSE(dialog.writeButton()->isEnabled());
    // Session events are handed to the dialog by hand until its selective write ends. Only Main
    // events are forwarded to onMainNotify.
    while (dialog.selectiveWrite().running()) {
        auto e = session.next(until);
        ASSERT_TRUE(e.has_value()) << "the write did not end";
        if (e->kind == cli::SessionEvent::Kind::Main) dialog.onMainNotify(e->code, e->lParam);
    }
    session.stop();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("Записано параметров: 2"));
    // Compared again: only the network row still differs, unticked, so
    // there is nothing to write until it is ticked.
    EXPECT_EQ(dialog.comparison().differing, 1);
    EXPECT_TRUE(dialog.tickedRows().empty());
    EXPECT_FALSE(dialog.writeButton()->isEnabled());
    dialog.itemOfRow(RowIndex(QStringLiteral("IP адрес")))->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(dialog.writeButton()->isEnabled());

    // Keeps frames whose first byte is 0x20 and whose second byte is not 0x80, and collects that
    // second byte. The result is compared with the write command codes.
    std::vector<int> codes;
    for (const auto& r : emulator.received())
        if (r.bytes.size() > 1 && r.bytes[0] == 0x20 && r.bytes[1] != 0x80) codes.push_back(r.bytes[1]);
    // Exactly one write each for the temperature and SNTP records, in that order. There is no
    // Ethernet or watchdog write.
    EXPECT_EQ(codes, (std::vector<int>{USB_WriteTIns, USB_WriteSNTP}));
    auto lk = emulator.lock();
    EXPECT_EQ(emulator.records().calibrate.tIns.t[0].min, -40.0f);
    EXPECT_EQ(emulator.records().sntp.tzOffset, 7200);
    // Ethernet and the watchdog record are checked byte for byte against the snapshot taken before
    // the write.
    EXPECT_EQ(0, std::memcmp(&emulator.records().ethernet, &before.ethernet, sizeof before.ethernet));
    EXPECT_EQ(0, std::memcmp(&emulator.records().wdr, &before.wdr, sizeof before.wdr));
}

// Saves two entries for one module identifier, a minute apart, with two fields changed in the
// later one. It also saves one entry for another identifier in between.
TEST_F(CompareDialogTest, HistoryListsTheModulesEntriesWithTheirChangeCounts) {
    QTemporaryDir dir;
    ConfigHistory history(dir.path());
    Configuration c = SampleConfiguration();
    QString error;
    const QDateTime t0(QDate(2024, 5, 1), QTime(8, 0));
    ASSERT_EQ(history.save(c, QStringLiteral("2101007"), error, t0), ConfigHistory::SaveResult::Saved);
    c.sntp.tzOffset = 0;
    c.wdr.linkLossTime = 1;
    // The second entry changes tzOffset and linkLossTime, which gives the change count of 2 shown
    // for it.
    ASSERT_EQ(history.save(c, QStringLiteral("2101007"), error, t0.addSecs(60)), ConfigHistory::SaveResult::Saved);
    ASSERT_EQ(history.save(c, QStringLiteral("2205003"), error, t0.addSecs(30)), ConfigHistory::SaveResult::Saved);

    FakePrompts prompts;
    ui::HistoryDialog one(prompts, dir.path(), QStringLiteral("2101007"), true);
    ASSERT_EQ(one.list()->topLevelItemCount(), 2);
    // Entries for the chosen identifier are listed newest first. The top one is the entry saved a
    // minute after the first.
    EXPECT_EQ(one.list()->topLevelItem(0)->text(0), QStringLiteral("01.05.2024 08:01:00"));
    // Column 2 counts the changes against the previous entry. The oldest entry has no predecessor,
    // so it shows a dash.
    EXPECT_EQ(one.list()->topLevelItem(0)->text(2), QStringLiteral("2"));
    EXPECT_EQ(one.list()->topLevelItem(1)->text(2), QStringLiteral("—"));
    // The newest entry is chosen at once: its buttons work without an arrow key.
    EXPECT_EQ(one.list()->currentItem(), one.list()->topLevelItem(0));
    EXPECT_TRUE(one.list()->topLevelItem(0)->isSelected());
    EXPECT_TRUE(one.restoreButton()->isEnabled());
    EXPECT_TRUE(one.compareButton()->isEnabled());
    // Choosing the older entry and pressing restore records both the action and that entry's path.
    one.list()->setCurrentItem(one.list()->topLevelItem(1));
    one.restoreButton()->click();
    EXPECT_EQ(one.chosenAction(), ui::HistoryDialog::Action::Restore);
    EXPECT_EQ(one.chosenPath(), one.entries()[1].path);

    // With no identifier, entries of both modules are listed. With the last argument false, the
    // compare button is hidden.
    ui::HistoryDialog all(prompts, dir.path(), QString(), false);
    EXPECT_EQ(all.list()->topLevelItemCount(), 3);
    EXPECT_TRUE(all.compareButton()->isHidden());
}

// Writes the raw bytes of the configuration image to a file in dir and returns its path. EXPECT is
// used instead of ASSERT because the helper returns a value.
QString WriteConfigFile(const QTemporaryDir& dir, const char* name, const Configuration& c) {
    const ConfigFileImage image = ImageFromConfiguration(c);
    QFile f(dir.filePath(QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(&image), sizeof image);
    return f.fileName();
}

// Builds two files that differ in one analog input maximum. The files are then compared through
// the main window's menu command with simulation mode on.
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
    // The fake prompts answer the two file choices in order, first a then b.
    prompts.expectChooseFile(pa).expectChooseFile(pb);
    QString seen;
    // Called for each modal dialog the command opens. It records the comparison's count text and
    // rejects the dialog so that OnCommand can return.
    ModalWatcher watcher([&](QDialog* modal) {
        if (auto* shown = qobject_cast<CompareDialog*>(modal)) {
            seen = shown->countLabel()->text();
            shown->reject();
        } else {
            modal->reject();  // not the comparison: the check below fails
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
    // Flips one bit inside the saved file, so the loader rejects it as malformed.
    bytes[70] = static_cast<char>(bytes[70] ^ 1);
    {
        QFile f(pb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The single-file comparison picks the damaged file. It must show only the loader's format
    // error, with the file's path.
    prompts.expectChooseFile(pb).expectMessage(QStringLiteral("Ошибка!\n Некорректный формат файла: %1").arg(pb));
    EXPECT_TRUE(window.OnCommand(ui::ID_COMPARE_FILE));
    EXPECT_TRUE(prompts.scriptDone());
}

// The main window's write-all command is tested twice: once with a history folder that can be made
// and once with one that cannot.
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
    // A confirmed write-all requests USB_WriteAll and first saves one history entry.
    EXPECT_TRUE(window.OnCommand(ui::ID_WRITE_CONFIG));
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_WriteAll);
    EXPECT_EQ(ConfigHistory(dir.filePath(QStringLiteral("history"))).entries().size(), 1u);

    // A history folder that cannot be made: the write is requested, the
    // failure is told once, after the request.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window.setHistoryRoot(dir.filePath(QStringLiteral("blocked/history")));
    // The requested command is reset so that the next check sees a new request.
    m.UsbRequestedCommand = 0;
    prompts.expectMessage(QStringLiteral("Записать все параметры в память контроллера?"), PromptAnswer::Ok);
    EXPECT_TRUE(window.OnCommand(ui::ID_WRITE_CONFIG));
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_WriteAll);
    prompts.expectMessage(QString());  // the report, whatever its wording
    // The failure report is handled only once pending events run, which is after the write has
    // already been requested.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.scriptDone());
    // A third write into the same folder that cannot be made shows only the question. The script
    // finishes without a second report.
    prompts.expectMessage(QStringLiteral("Записать все параметры в память контроллера?"), PromptAnswer::Ok);
    EXPECT_TRUE(window.OnCommand(ui::ID_WRITE_CONFIG));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.scriptDone()) << "reported once";
}

}  // namespace
}  // namespace rkv::test

namespace rkv::test {
namespace {

// The module as read, and a file that differs in an ordinary row, a network
// row and a calibration row.
struct DialogCase {
    const char* name;
    CompareMode mode;
    bool serviceMode;
    bool ownHistory;
    // Whether the differing network row starts ticked in this mode.
    bool networkTickedAtFirst;
};

class CompareDialogModes : public ::testing::TestWithParam<DialogCase> {
protected:
    CompareDialogModes() { App(); }
};

// The file differs from the module in three kinds of row: an ordinary value (T1 MIN), a network
// value (RTU address) and the module's calibration code.
TEST_P(CompareDialogModes, TheNoteAlwaysSaysWhatIsTickedAndCalibrationIsTickableOnlyInServiceMode) {
    const DialogCase& tc = GetParam();
    DeviceModel m;
    Configuration module = SampleConfiguration();
    module.tIns.t[0].calCode = 500;
    FillAsRead(m, module);
    Configuration file = module;
    file.tIns.t[0].calCode = 0;
    file.tIns.t[0].min = -40.0f;
    file.ethernet.rtuAddress = 7;
    FakePrompts prompts;
    CompareSetup setup;
    setup.mode = tc.mode;
    setup.serviceMode = tc.serviceMode;
    setup.ownHistory = tc.ownHistory;
    setup.nameA = QStringLiteral("В модуле");
    setup.nameB = QStringLiteral("Запись истории от 17.12.2026 02:14:19");
    CompareDialog dialog(m, prompts, file, setup, setup.nameB, [] { return false; });
    dialog.show();

    QTreeWidgetItem* ordinary = dialog.itemOfRow(RowIndex(QStringLiteral("T1: MIN")));
    QTreeWidgetItem* network = dialog.itemOfRow(RowIndex(QStringLiteral("Modbus RTU: Адрес")));
    QTreeWidgetItem* calibration = dialog.itemOfRow(RowIndex(QStringLiteral("T1: Калибровочный код")));
    ASSERT_TRUE(ordinary && network && calibration);
    EXPECT_EQ(ordinary->checkState(0), Qt::Checked);
    EXPECT_EQ(network->checkState(0), tc.networkTickedAtFirst ? Qt::Checked : Qt::Unchecked);
    // The calibration row can be ticked only in service mode, and even then it starts unticked.
    EXPECT_EQ(bool(calibration->flags() & Qt::ItemIsUserCheckable), tc.serviceMode);
    if (tc.serviceMode) {
        EXPECT_EQ(calibration->checkState(0), Qt::Unchecked) << "never ticked at first";
    }

    const QString networkTicked = QStringLiteral("Отмечены сетевые настройки (Modbus RTU)");
    const QString networkLeft = QStringLiteral("Сетевые настройки (Modbus RTU) не отмечены");
    // Works out from tickedRows whether the network and calibration rows are ticked. The note must
    // then name exactly those and stay visible in every state.
    const auto noteAgrees = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<int> ticked = dialog.tickedRows();
        const bool net = std::count(ticked.begin(), ticked.end(), RowIndex(QStringLiteral("Modbus RTU: Адрес"))) > 0;
        const bool cal = std::count(ticked.begin(), ticked.end(), RowIndex(QStringLiteral("T1: Калибровочный код"))) > 0;
        const QString note = dialog.noteLabel()->text();
        EXPECT_EQ(note.contains(networkTicked), net) << note.toStdString();
        EXPECT_EQ(note.contains(networkLeft), !net) << note.toStdString();
        EXPECT_EQ(note.contains(QStringLiteral("Отмечена калибровка модуля (T1: Калибровочный код)")), cal)
            << note.toStdString();
        EXPECT_FALSE(dialog.noteLabel()->isHidden());
    };
    noteAgrees("at first");
    dialog.untickAllButton()->click();
    EXPECT_TRUE(dialog.tickedRows().empty());
    noteAgrees("after Снять все");
    // Отметить все ticks the ordinary and network rows, but never the calibration row.
    dialog.tickAllButton()->click();
    EXPECT_EQ(ordinary->checkState(0), Qt::Checked);
    EXPECT_EQ(network->checkState(0), Qt::Checked);
    if (tc.serviceMode) {
        EXPECT_EQ(calibration->checkState(0), Qt::Unchecked) << "calibration only one by one";
    }
    noteAgrees("after Отметить все");
    network->setCheckState(0, Qt::Unchecked);
    noteAgrees("network unticked by hand");
    if (tc.serviceMode) {
        calibration->setCheckState(0, Qt::Checked);
        noteAgrees("calibration ticked by hand");
    }
}

// The network row starts ticked only when restoring from this module's own history. Restoring
// another module's entry, or comparing, leaves it unticked. Each case's test name comes from its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Modes, CompareDialogModes,
    ::testing::Values(DialogCase{"CompareWithFile", CompareMode::ModuleWithFile, false, false, false},
                      DialogCase{"ServiceMode", CompareMode::ModuleWithFile, true, false, false},
                      DialogCase{"HistoryCompare", CompareMode::ModuleWithHistory, false, true, false},
                      DialogCase{"HistoryRestore", CompareMode::RestoreHistory, false, true, true},
                      DialogCase{"HistoryRestoreService", CompareMode::RestoreHistory, true, true, true},
                      DialogCase{"RestoreOtherModule", CompareMode::RestoreHistory, false, false, false}),
    [](const ::testing::TestParamInfo<DialogCase>& param) { return std::string(param.param.name); });

// The comparison window against the emulated module through the real worker.
class CompareDialogWrite : public ::testing::Test {
protected:
    CompareDialogWrite() { App(); }
    // Seeds distinct calibration codes, 500+n for each temperature input and 700+n for each analog
    // input. A write that overwrote them would show in the records.
    void SetUp() override {
        {
            auto lk = emulator.lock();
            const Configuration s = SampleConfiguration();
            ModuleEmulator::Records& r = emulator.records();
            r.ethernet = s.ethernet;
            r.calibrate.tIns = s.tIns;
            r.calibrate.aIns = s.aIns;
            for (int n = 0; n < 4; ++n) r.calibrate.tIns.t[n].calCode = static_cast<uint16_t>(500 + n);
            for (int n = 0; n < 6; ++n) r.calibrate.aIns.a[n].calCode = static_cast<uint16_t>(700 + n);
            r.sntp = s.sntp;
            r.wdr = s.wdr;
        }
        session = std::make_unique<cli::ModuleSession>(std::make_unique<ForwardingTransport>(emulator), false, 1ms,
                                                       [](const QString&) {});
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(waitPoll());
        // Logging is turned on and the log cleared only after the first poll, so the log holds
        // just the frames of the test's own write.
        emulator.setLogging(true);
        emulator.clearWireLog();
    }
    void TearDown() override {
        if (session) session->stop();
    }
    // Returns false if the deadline passes without a USB_PollBeforeUpdate page event.
    bool waitPoll() {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (auto e = session->next(until))
            if (e->kind == cli::SessionEvent::Kind::Page && e->code == USB_PollBeforeUpdate) return true;
        return false;
    }
    // Forwards the session's Main events to the dialog until its selective write ends. It fails if
    // the session goes quiet before the deadline.
    void drive(CompareDialog& dialog) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (dialog.selectiveWrite().running()) {
            auto e = session->next(until);
            ASSERT_TRUE(e.has_value()) << "the write did not end";
            if (e->kind == cli::SessionEvent::Kind::Main) dialog.onMainNotify(e->code, e->lParam);
        }
    }
    // Every calibration code and one ordinary value of each input differ.
    Configuration fileOfAnotherModule() {
        Configuration file = ConfigurationFromModule(session->model());
        for (int n = 0; n < 4; ++n) {
            file.tIns.t[n].calCode = static_cast<uint16_t>(n);
            file.tIns.t[n].min = -40.0f;
        }
        for (int n = 0; n < 6; ++n) {
            file.aIns.a[n].calCode = static_cast<uint16_t>(n);
            file.aIns.a[n].max = 20.0f;
        }
        return file;
    }
    // Same frame filter as the earlier write test: the second byte of frames starting 0x20,
    // excluding 0x80.
    std::vector<int> writeCommands() const {
        std::vector<int> codes;
        for (const auto& r : emulator.received())
            if (r.bytes.size() > 1 && r.bytes[0] == 0x20 && r.bytes[1] != 0x80) codes.push_back(r.bytes[1]);
        return codes;
    }
    // Copies the records under the emulator's lock, since the transport thread may be using them.
    ModuleEmulator::Records records() {
        auto lk = emulator.lock();
        return emulator.records();
    }

    ModuleEmulator emulator;
    std::unique_ptr<cli::ModuleSession> session;
};

// In normal mode, Отметить все ticks the 4 + 6 ordinary rows. That gives the 10 in the question,
// and the calibration rows cannot be ticked.
TEST_F(CompareDialogWrite, NoCalibrationByteReachesTheModuleFromARestoreInTheNormalMode) {
    CompareSetup setup;
    setup.mode = CompareMode::RestoreHistory;
    setup.ownHistory = true;
    setup.nameB = QStringLiteral("Запись истории от 17.12.2026 02:14:19");
    FakePrompts prompts;
    CompareDialog dialog(session->model(), prompts, fileOfAnotherModule(), setup, setup.nameB, [] { return false; });
    dialog.tickAllButton()->click();
    // Even forced, a calibration row is not offered for a write.
    for (int n = 1; n <= 4; ++n) {
        QTreeWidgetItem* item = dialog.itemOfRow(RowIndex(QStringLiteral("T%1: Калибровочный код").arg(n)));
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable);
    }
    prompts.expectMessage(QStringLiteral("Записать отмеченные параметры (10) в память контроллера?"), PromptAnswer::Ok);
    prompts.expectMessage(QStringLiteral("Записано параметров: 10"));
    dialog.writeButton()->click();
    drive(dialog);
    EXPECT_TRUE(prompts.scriptDone());
    // One write per record. The ten changed values reach the module while each calibration code
    // keeps the module's value. The written records therefore combine the ticked fields with the
    // module's own values.
    EXPECT_EQ(writeCommands(), (std::vector<int>{USB_WriteTIns, USB_WriteAIns}));
    const ModuleEmulator::Records after = records();
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(after.calibrate.tIns.t[n].calCode, 500 + n);
        EXPECT_EQ(after.calibrate.tIns.t[n].min, -40.0f);
    }
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(after.calibrate.aIns.a[n].calCode, 700 + n);
        EXPECT_EQ(after.calibrate.aIns.a[n].max, 20.0f);
    }
}

// Only the T2 calibration row is ticked, by hand. Its module value 501 (500+1) and file value 1
// appear in the second question.
TEST_F(CompareDialogWrite, InServiceModeCalibrationTickedByHandAsksASecondQuestionNamingTheRows) {
    CompareSetup setup;
    setup.mode = CompareMode::ModuleWithFile;
    setup.serviceMode = true;
    setup.nameB = QStringLiteral("other.cfg");
    FakePrompts prompts;
    CompareDialog dialog(session->model(), prompts, fileOfAnotherModule(), setup, QStringLiteral("x"),
                          [] { return false; });
    dialog.untickAllButton()->click();
    QTreeWidgetItem* t2 = dialog.itemOfRow(RowIndex(QStringLiteral("T2: Калибровочный код")));
    ASSERT_TRUE(t2);
    t2->setCheckState(0, Qt::Checked);
    const QString question = QStringLiteral(
        "Калибровка принадлежит модулю. Будут заменены:\n  T2: Калибровочный код: 501 → 1\nЗаписать калибровку в модуль?");

    // Declined: nothing at all is written.
    prompts.expectMessage(QStringLiteral("Записать отмеченные параметры (1) в память контроллера?"), PromptAnswer::Ok);
    prompts.expectMessage(question, PromptAnswer::Cancel);
    dialog.writeButton()->click();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_FALSE(dialog.selectiveWrite().running());
    EXPECT_EQ(session->model().UsbRequestedCommand.load(), 0);

    // Confirmed: that one code, and nothing else of the record.
    prompts.expectMessage(QStringLiteral("Записать отмеченные параметры (1) в память контроллера?"), PromptAnswer::Ok);
    prompts.expectMessage(question, PromptAnswer::Ok);
    prompts.expectMessage(QStringLiteral("Записано параметров: 1"));
    // After both questions are confirmed, only the temperature record is written.
    dialog.writeButton()->click();
    drive(dialog);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(writeCommands(), (std::vector<int>{USB_WriteTIns}));
    const ModuleEmulator::Records after = records();
    // Only T2's code changes. T1's code stays 500, and T2's minimum keeps the module's -70 because
    // that row was unticked.
    EXPECT_EQ(after.calibrate.tIns.t[1].calCode, 1);
    EXPECT_EQ(after.calibrate.tIns.t[0].calCode, 500);
    EXPECT_EQ(after.calibrate.tIns.t[1].min, -70.0f);
}

// The file carries the other software code, so the write question begins with the comparison's
// variant warning and a blank line. It is asked with a warning icon.
TEST_F(CompareDialogTest, AFileOfTheOtherMicrocontrollerRepeatsItsWarningInTheQuestion) {
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    Configuration file = module;
    file.softwareCode = 0x8A01;
    file.wdr.linkLossTime = 45;
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, file, QStringLiteral("gd.cfg"), [] { return false; });
    prompts.expectMessage(dialog.comparison().variantWarning +
                              QStringLiteral("\n\nЗаписать отмеченные параметры (1) в память контроллера?"),
                          PromptAnswer::Cancel);
    dialog.writeButton()->click();
    EXPECT_TRUE(prompts.scriptDone());
    ASSERT_FALSE(prompts.recorded().empty());
    EXPECT_EQ(prompts.recorded().back().icon, PromptIcon::Warning);
    // Cancelling leaves no command requested.
    EXPECT_EQ(m.UsbRequestedCommand.load(), 0);
}

// File b lacks the Ethernet record, so nothing differs. The table is hidden behind the "no
// differences" label, and a note names the file without network settings.
TEST_F(CompareDialogTest, NoDifferencesSaySoAFileWithoutNetworkIsNamedAboveTheTable) {
    DeviceModel m;
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    b.setPresent(ConfigRecord::Ethernet, false);
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, a, QStringLiteral("/x/a.cfg"), b, QStringLiteral("/x/b.cfg"));
    dialog.show();
    EXPECT_FALSE(dialog.noDifferenceLabel()->isHidden());
    EXPECT_EQ(dialog.noDifferenceLabel()->text(), QStringLiteral("Отличий нет"));
    EXPECT_TRUE(dialog.table()->isHidden());
    EXPECT_FALSE(dialog.absenceLabel()->isHidden());
    EXPECT_EQ(dialog.absenceLabel()->text(),
              QStringLiteral("Файл b.cfg не содержит сетевых настроек: они не сравниваются"));
    // Showing all rows brings the table back and hides the "no differences" label.
    dialog.showAllBox()->click();
    EXPECT_TRUE(dialog.noDifferenceLabel()->isHidden());
    EXPECT_FALSE(dialog.table()->isHidden());

    Configuration c = a;
    c.wdr.linkLossTime = 5;
    // A file that has its Ethernet record and one difference shows neither label.
    CompareDialog differing(m, prompts, a, QStringLiteral("/x/a.cfg"), c, QStringLiteral("/x/c.cfg"));
    differing.show();
    EXPECT_TRUE(differing.noDifferenceLabel()->isHidden());
    EXPECT_TRUE(differing.absenceLabel()->isHidden());
}

TEST_F(CompareDialogTest, ReturnOnAFocusedButtonPressesItInTheComparisonAndHistoryWindows) {
    DeviceModel m;
    const Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    Configuration file = module;
    file.wdr.linkLossTime = 45;
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, file, QStringLiteral("plant.cfg"), [] { return false; });
    dialog.show();
    // The dialog is made the active window so that focus and the key clicks reach its buttons.
    QApplication::setActiveWindow(&dialog);
    ASSERT_FALSE(dialog.tickedRows().empty());
    dialog.untickAllButton()->setFocus();
    QTest::keyClick(dialog.untickAllButton(), Qt::Key_Return);
    EXPECT_TRUE(dialog.tickedRows().empty());
    dialog.tickAllButton()->setFocus();
    QTest::keyClick(dialog.tickAllButton(), Qt::Key_Enter);
    EXPECT_FALSE(dialog.tickedRows().empty());
    // Return in the table presses nothing.
    dialog.table()->setFocus();
    // Return in the table neither closes the dialog nor starts a write. No prompt is shown, so the
    // script stays done.
    QTest::keyClick(dialog.table(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(prompts.scriptDone());
    dialog.closeButton()->setFocus();
    QTest::keyClick(dialog.closeButton(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    // The close button rejects the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    QTemporaryDir dir;
    QString error;
    // One history entry is saved so that the history dialog has an entry to restore.
    ASSERT_EQ(ConfigHistory(dir.path()).save(module, QStringLiteral("2101007"), error,
                                             QDateTime(QDate(2026, 12, 17), QTime(2, 14, 19))),
              ConfigHistory::SaveResult::Saved);
    ui::HistoryDialog history(prompts, dir.path(), QStringLiteral("2101007"), true);
    history.show();
    QApplication::setActiveWindow(&history);
    history.restoreButton()->setFocus();
    // Return on the focused restore button accepts the dialog with that entry chosen.
    QTest::keyClick(history.restoreButton(), Qt::Key_Return);
    EXPECT_EQ(history.result(), QDialog::Accepted);
    EXPECT_EQ(history.chosenAction(), ui::HistoryDialog::Action::Restore);
    EXPECT_EQ(history.chosenEntry().when, QDateTime(QDate(2026, 12, 17), QTime(2, 14, 19)));
}

// After Показать все, columns 0 and 1 must be wide enough for every row's text. Each text is
// measured in its own font when it has one (bold for differing rows), otherwise in the table font.
TEST_F(CompareDialogTest, ColumnsFitEveryRowShownAfterShowAll) {
    DeviceModel m;
    const Configuration module = SampleConfiguration();  // T1-T4 "Pt1000 (1,385)"
    FillAsRead(m, module);
    Configuration file = module;
    file.wdr.linkLossTime = 45;  // one differing row, short texts
    FakePrompts prompts;
    CompareDialog dialog(m, prompts, file, QStringLiteral("plant.cfg"), [] { return false; });
    dialog.show();
    dialog.showAllBox()->click();
    int checked = 0;
    for (int g = 0; g < dialog.table()->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = dialog.table()->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            ASSERT_FALSE(item->isHidden());
            for (int c = 0; c < 2; ++c) {
                const QVariant font = item->data(c, Qt::FontRole);
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : dialog.table()->font());
                const int needed = metrics.horizontalAdvance(item->text(c)) +
                                   (c == 0 ? dialog.table()->indentation() : 0);
                EXPECT_GE(dialog.table()->columnWidth(c), needed) << item->text(c).toStdString();
                ++checked;
            }
        }
    }
    // More than 100 cells are checked, so the test cannot pass by checking only a few rows.
    EXPECT_GT(checked, 100);
    // The sensor type text appears whole in the module column.
    EXPECT_EQ(dialog.itemOfRow(RowIndex(QStringLiteral("T1: Тип датчика")))->text(1),
              QStringLiteral("Pt1000 (1,385)"));
}

// Goes through the main window's history command: restore the saved entry, then read the
// comparison dialog that opens for it.
TEST_F(CompareDialogTest, TheHistoryRestoreIsNamedByTheEntrysTimeAndTicksItsNetwork) {
    QTemporaryDir dir;
    DeviceModel m;
    ApplyDefaults(m, 0);
    Configuration module = SampleConfiguration();
    FillAsRead(m, module);
    // The serial fields are set so that the window finds the saved entry as this module's own
    // history. The restore then ticks the network row.
    m.exchange.avsnc.serialYear = 21;
    m.exchange.avsnc.serialMonth = 1;
    m.exchange.avsnc.serialNumber = 7;
    Configuration entry = module;
    entry.ethernet.rtuAddress = 9;
    entry.wdr.linkLossTime = 45;
    QString error;
    const QString root = dir.filePath(QStringLiteral("history"));
    ASSERT_EQ(ConfigHistory(root).save(entry, QStringLiteral("2101007"), error,
                                       QDateTime(QDate(2026, 12, 17), QTime(2, 14, 19))),
              ConfigHistory::SaveResult::Saved);
    ModuleEmulator emulator;
    FakePrompts prompts;
    ui::CRKV210Dlg window(m, emulator, prompts);
    window.setHistoryRoot(root);
    QString title, column, note;
    bool networkTicked = false;
    std::function<void()> step;
    // OnCommand runs nested modal loops, so the dialogs are driven from a timer. When history is
    // shown it presses restore and looks again. When the comparison is shown it records the title,
    // column, note and tick, then rejects. Otherwise it retries after 10 ms.
    step = [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (auto* history = qobject_cast<ui::HistoryDialog*>(shown)) {
            history->restoreButton()->click();
            QTimer::singleShot(0, step);
        } else if (auto* compare = qobject_cast<CompareDialog*>(shown)) {
            title = compare->windowTitle();
            column = compare->table()->headerItem()->text(2);
            note = compare->noteLabel()->text();
            networkTicked =
                compare->itemOfRow(RowIndex(QStringLiteral("Modbus RTU: Адрес")))->checkState(0) == Qt::Checked;
            compare->reject();
        } else {
            QTimer::singleShot(10, step);
        }
    };
    QTimer::singleShot(0, step);
    EXPECT_TRUE(window.OnCommand(ui::ID_CONFIG_HISTORY));
    // The window title and column 2 are both named after the entry's time.
    EXPECT_EQ(title, QStringLiteral("Запись истории от 17.12.2026 02:14:19"));
    EXPECT_EQ(column, QStringLiteral("Запись истории от 17.12.2026 02:14:19"));
    EXPECT_TRUE(networkTicked);
    EXPECT_TRUE(note.contains(QStringLiteral("Отмечены сетевые настройки (Modbus RTU)"))) << note.toStdString();
}

}  // namespace
}  // namespace rkv::test
