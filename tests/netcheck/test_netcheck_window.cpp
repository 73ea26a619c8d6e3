// The network check window, offscreen, against the emulator's network side:
// its lines, the result line, Esc cancelling a running check, a window that
// keeps working while the check runs, simulation mode going nowhere, typed
// values refused with a message; and the way there from the main window's
// menu and from the settings page's button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "tests/netcheck/hostile_peer.h"
#include "tests/netcheck/net_fixture.h"
#include "tests/support/ip_typing_keys.h"
#include "tests/support/locale_guard.h"
#include "tests/support/shown_text.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/ip_address_edit.h"
#include "ui/main/netcheckdialog.h"
#include "ui/pages/settingspage.h"

namespace rkv::test {
namespace {

using ui::NetworkCheckDialog;

// Writes the emulator's address into the model's Ethernet block the way a read from the module
// would leave it: the parsed value's top byte goes to ip[0], so the octets keep their dotted
// order, with a /8 mask, DHCP off and the emulator's BACnet port. value() throws if the emulator's
// address does not parse.
void PutAddress(EthernetBlock& e, const NetworkEmulator& side) {
    const Ipv4Address a = ParseIpv4(side.settings().address).value();
    const uint8_t ip[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    const uint8_t mask[4] = {255, 0, 0, 0};
    std::memcpy(e.ip, ip, 4);
    std::memcpy(e.mask, mask, 4);
    e.dhcp = 0;
    e.bacnetPort = side.bacnetPort();
}

// Text of one cell of the step table. Going by these tests, row 0 is the PC side, row 1 Modbus TCP
// and row 2 BACnet/IP; column 1 is the status, column 2 the milliseconds and column 3 the details.
// The item at that row and column must exist.
QString Cell(const NetworkCheckDialog& d, int row, int column) { return d.stepList()->item(row, column)->text(); }

// Each test starts from the test application and a default-filled model. The destructor clears the
// network target rules, so the loopback-only rule that open() sets does not carry over into the
// next test.
class NetcheckWindow : public ::testing::Test {
protected:
    NetcheckWindow() {
        TestApplication();
        ApplyDefaults(model, false);
    }
    ~NetcheckWindow() override { SetNetworkTargetRules({}); }

    // The model must hold the emulator's address before the dialog is built from it, and the rule
    // must be set before any start, or the loopback address would be checked against no rule.
    // ShortTimeouts keeps a failing step from holding a test for long.
    std::unique_ptr<NetworkCheckDialog> open(const NetworkEmulator& side, NetCheckTimeouts timeouts = ShortTimeouts()) {
        PutAddress(model.ethernet, side);
        // The emulated programs' rule: the emulator's Modbus port, loopback only.
        SetNetworkTargetRules({true, side.modbusPort()});
        // No parent is given, so the returned unique_ptr alone owns and destroys the window.
        auto d = std::make_unique<NetworkCheckDialog>(model, prompts, pc, nullptr, timeouts);
        d->show();
        return d;
    }

    // The model the window reads its address and ports from; tests change it before open() or
    // before building a dialog.
    DeviceModel model;
    // Stands in for message boxes: a test states the expected text with expectMessage before the
    // call that shows it.
    FakePrompts prompts;
    // The PC's interface list for the PC-side step, loopback only.
    FakeInterfaces pc = LoopbackPc();
};

TEST_F(NetcheckWindow, ShowsOneLinePerStepAndTheResultInEachLocale) {
    auto side = StartEmulator(ModuleAddress(71));
    auto d = open(*side);
    // The whole check runs again in each locale, and every expected text is the same Russian text
    // whatever the locale.
    InEachLocale([&] {
        d->checkModule();
        // checkModule fills the fields from the model before it starts, so the edits already hold
        // the emulator's address and ports.
        EXPECT_EQ(d->addressEdit()->address(), ParseIpv4(side->settings().address).value());
        EXPECT_EQ(d->modbusPortEdit()->text(), QString::number(side->modbusPort()));
        EXPECT_EQ(d->bacnetPortEdit()->text(), QString::number(side->bacnetPort()));
        ASSERT_TRUE(PumpUntil([&] { return !d->running(); }));
        EXPECT_EQ(d->resultLabel()->text(), QStringLiteral("Модуль отвечает по сети"));
        // Three steps. Column 2 must be a whole number equal to the step's own ms: toInt clears
        // whole for text such as "12.5" or "12 мс".
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(Cell(*d, row, 1), QStringLiteral("успешно")) << row;
            const QString ms = Cell(*d, row, 2);
            bool whole = false;
            EXPECT_EQ(ms.toInt(&whole), d->check().result().steps[size_t(row)].ms);
            EXPECT_TRUE(whole) << ms.toStdString();
        }
        EXPECT_EQ(Cell(*d, 1, 0), QStringLiteral("Modbus TCP %1:%2").arg(side->settings().address).arg(side->modbusPort()));
        EXPECT_TRUE(Cell(*d, 1, 3).contains(QStringLiteral("изделие «VELTRO-208»"))) << Cell(*d, 1, 3).toStdString();
        EXPECT_EQ(Cell(*d, 2, 3), QStringLiteral("I-Am: устройство 208001, производитель 65535, APDU до 480 байт, "
                                                 "сегментация: нет"));
        // Once the check has ended, the start button is enabled again.
        EXPECT_TRUE(d->startButton()->isEnabled());
    });
}

// A vendor name that is markup stays text: in the details cell and its tool tip.
TEST_F(NetcheckWindow, MarkupInTheIdentificationIsShownLiterally) {
    NetworkSideSettings settings;
    settings.vendor = QStringLiteral("<h1><font color=red>X</font></h1>");
    settings.product = QStringLiteral("<b>P</b>");
    // The settings override only the vendor and product; the emulator's other values stay as they
    // are.
    auto side = StartEmulator(ModuleAddress(82), NetworkFault::None, 2500, settings);
    auto d = open(*side);
    d->checkModule();
    ASSERT_TRUE(PumpUntil([&] { return !d->running(); }));
    const QTableWidgetItem* details = d->stepList()->item(1, 3);
    const struct {
        const char* place;
        QString shown;
    } places[] = {
        {"the details cell", details->text()},
        {"the details cell's tool tip", ShownToolTip(details->toolTip())},
    };
    // Each place must contain the raw markup characters; had the tags been rendered, the text
    // would show only "X" and "P".
    for (const auto& p : places) {
        EXPECT_TRUE(p.shown.contains(settings.vendor)) << p.place << ": " << p.shown.toStdString();
        EXPECT_TRUE(p.shown.contains(settings.product)) << p.place << ": " << p.shown.toStdString();
    }
}

TEST_F(NetcheckWindow, TellsTheCauseOfAFailedStep) {
    // Skipped under Wine for the reason kResetUnderWine gives.
    if (UnderWine()) GTEST_SKIP() << kResetUnderWine;
    auto side = StartEmulator(ModuleAddress(72), NetworkFault::Reset);
    auto d = open(*side);
    d->checkModule();
    ASSERT_TRUE(PumpUntil([&] { return !d->running(); }));
    // Only the Modbus step fails; BACnet still succeeds, and the result line names the failed
    // protocol after a dash.
    EXPECT_EQ(Cell(*d, 1, 1), QStringLiteral("ошибка"));
    EXPECT_EQ(Cell(*d, 1, 3), QStringLiteral("модуль разорвал соединение, не ответив"));
    EXPECT_EQ(Cell(*d, 2, 1), QStringLiteral("успешно"));
    EXPECT_EQ(d->resultLabel()->text(),
              QStringLiteral("Модуль не отвечает по сети: Modbus TCP — модуль разорвал соединение, не ответив"));
}

TEST_F(NetcheckWindow, EscCancelsAndTheWindowKeepsWorkingMeanwhile) {
    auto side = StartEmulator(ModuleAddress(73), NetworkFault::Silent);
    // Waits of 60 s on every step, so only the cancel can end the check in this test.
    auto d = open(*side, {60000, 60000, 60000});
    int ticks = 0;
    // Fires every 5 ms; ticks only go up while the event loop is free, which is what shows the
    // window is not blocked.
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(5);
    d->checkModule();
    // checkModule returns with the check still running, so the wait happens inside the event loop
    // and not inside the call.
    ASSERT_TRUE(d->running());
    EXPECT_FALSE(d->startButton()->isEnabled());
    // While the silent module keeps the check waiting, the window's own
    // events go on: timers fire and typing reaches the edit.
    ASSERT_TRUE(PumpUntil([&] { return side->modbusRequests() == 1 && ticks >= 5; }));
    EXPECT_TRUE(d->running());
    // The port edit stays editable during a check: the new text is taken while the check keeps
    // running on the old values.
    d->bacnetPortEdit()->setFocus();
    d->bacnetPortEdit()->selectAll();
    QTest::keyClicks(d->bacnetPortEdit(), QStringLiteral("47809"));
    EXPECT_EQ(d->bacnetPortEdit()->text(), QStringLiteral("47809"));
    EXPECT_TRUE(d->running());

    // Sent to the dialog itself. The next lines check the result without pumping any events, so
    // the cancel takes effect within the key press.
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->running());
    EXPECT_TRUE(d->isVisible()) << "the first Esc cancels the check, not the window";
    EXPECT_EQ(d->resultLabel()->text(), QStringLiteral("Проверка отменена"));
    // Both unfinished steps are marked cancelled, Modbus in the middle of its wait and BACnet
    // before it started.
    EXPECT_EQ(Cell(*d, 1, 1), QStringLiteral("отменено"));
    EXPECT_EQ(Cell(*d, 2, 1), QStringLiteral("отменено"));
    EXPECT_TRUE(d->startButton()->isEnabled());
    // The Who-Is count stays at zero because the BACnet step never began.
    EXPECT_EQ(side->whoIsReceived(), 0) << "nothing is sent after the cancel";
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible()) << "with no check running Esc closes the window";
}

TEST_F(NetcheckWindow, SimulationModeHasNoNetworkSideToReach) {
    auto side = StartEmulator(ModuleAddress(74));
    // SimulationMode is atomic; store(1) must come before open() so that checkModule sees it.
    model.SimulationMode.store(1);
    auto d = open(*side);
    d->checkModule();
    // Refused at once: nothing starts, and the start button is disabled, unlike the
    // missing-address case where it stays enabled.
    EXPECT_FALSE(d->running());
    EXPECT_EQ(d->resultLabel()->text(), QString::fromUtf8(ui::kNoNetworkSideInSimulation));
    EXPECT_FALSE(d->startButton()->isEnabled());
    // About twenty short event rounds give any stray request time to reach the emulator before the
    // counts are checked.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(side->modbusRequests(), 0);
    EXPECT_EQ(side->whoIsReceived(), 0);
}

TEST_F(NetcheckWindow, BeforeTheModuleIsReadItAsksForAnAddress) {
    // Zeroed Ethernet and status blocks leave the model as if nothing had been read from the
    // module yet.
    std::memset(&model.ethernet, 0, sizeof model.ethernet);
    std::memset(&model.status, 0, sizeof model.status);
    // Built directly, without open(): no emulator, no target rule and the default timeouts.
    NetworkCheckDialog d(model, prompts, pc);
    d.show();
    d.checkModule();
    EXPECT_FALSE(d.running());
    EXPECT_EQ(d.resultLabel()->text(), QString::fromUtf8(ui::kNoModuleAddressYet));
    // The start button stays enabled so the user can type an address and start.
    EXPECT_TRUE(d.startButton()->isEnabled());
}

TEST_F(NetcheckWindow, BadPortsAndRefusedAddressesGetAMessageAndSendNothing) {
    auto side = StartEmulator(ModuleAddress(75));
    auto d = open(*side);
    // One full check first, so the request count taken next already includes its requests and only
    // the refused starts are measured.
    d->checkModule();
    ASSERT_TRUE(PumpUntil([&] { return !d->running(); }));
    const int requests = side->modbusRequests();
    InEachLocale([&] {
        // Out of range on both sides, empty, a decimal comma, a sign, letters and an exponent;
        // each gets the same range message.
        for (const char* typed : {"0", "65536", "", "1,5", "-1", "абв", "1e3"}) {
            d->modbusPortEdit()->setText(QString::fromUtf8(typed));
            // The expected message is stated before startCheck because startCheck shows it.
            prompts.expectMessage(QStringLiteral("Значение <Порт Modbus TCP> должно быть в диапазоне:\n от 1  до  65535"));
            EXPECT_FALSE(d->startCheck()) << typed;
            // Focus returns to the offending edit, unless the offscreen window is not the active
            // one, in which case no widget can hold focus.
            EXPECT_TRUE(d->modbusPortEdit()->hasFocus() || !d->isActiveWindow());
            EXPECT_EQ(d->modbusPortEdit()->text(), QString::fromUtf8(typed)) << "the typed text stays";
        }
    });
    // A valid Modbus port again, so that the BACnet port is the only field refused next.
    d->modbusPortEdit()->setText(QString::number(side->modbusPort()));
    d->bacnetPortEdit()->setText(QStringLiteral("99999"));
    prompts.expectMessage(QStringLiteral("Значение <Порт BACnet/IP> должно быть в диапазоне:\n от 1  до  65535"));
    EXPECT_FALSE(d->startCheck());
    // The simulated module's address, typed in an emulated program: refused.
    d->bacnetPortEdit()->setText(QString::number(side->bacnetPort()));
    d->addressEdit()->setAddress(0xC0A801EBu);
    prompts.expectMessage(QStringLiteral("С эмулятором проверяются только адреса 127.0.0.0/8; адрес 192.168.1.235 не "
                                         "проверяется."));
    EXPECT_FALSE(d->startCheck());
    // None of the refused starts sent a request to the emulator.
    EXPECT_EQ(side->modbusRequests(), requests);
}

// "IP адрес модуля" typed from the keyboard is the address read back, and a
// typed address is the one checked.
TEST_F(NetcheckWindow, TypedAddressIsTheAddressChecked) {
    // Seen under Wine 8 on the offscreen platform: the dialog never becomes
    // the active window, so no key reaches it. The rules' table runs there.
    if (UnderWine()) GTEST_SKIP() << "the window never becomes active under Wine's offscreen platform";
    // Opens over the default model, with no emulator and no rule; nothing is started in this first
    // part.
    NetworkCheckDialog d(model, prompts, pc);
    d.show();
    d.activateWindow();
    // Keys only reach the fields once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Types each keyboard case into the address edit; the callback adds no check of its own.
    TypeEachIpCase(d.addressEdit(), [](const IpTypingCase&) {});

    d.close();

    // A window that opens over the module's address (192.168.1.235) takes an
    // address typed at once, and checks that one.
    auto side = StartEmulator(ModuleAddress(77));
    // The rule is set only now, because the first part sends nothing.
    SetNetworkTargetRules({true, side->modbusPort()});
    NetworkCheckDialog fresh(model, prompts, pc);
    fresh.addressEdit()->setAddress(0xC0A801EBu);
    fresh.modbusPortEdit()->setText(QString::number(side->modbusPort()));
    fresh.bacnetPortEdit()->setText(QString::number(side->bacnetPort()));
    fresh.show();
    fresh.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
    // Focus must start in the first octet field, so the typed keystrokes fill the address from its
    // start.
    ASSERT_EQ(QApplication::focusWidget(), fresh.addressEdit()->field(0));
    TypeIpSteps(side->settings().address.toUtf8().constData());
    ASSERT_EQ(Ipv4Text(fresh.addressEdit()->address()), side->settings().address);
    // Clicking the button starts the check with the address now in the edit; row 1 names that
    // address.
    fresh.startButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !fresh.running(); }));
    EXPECT_EQ(Cell(fresh, 1, 0), QStringLiteral("Modbus TCP %1:%2").arg(side->settings().address).arg(side->modbusPort()));
    EXPECT_EQ(fresh.resultLabel()->text(), QStringLiteral("Модуль отвечает по сети"));
}

// Counts the paint events of the widget it watches.
class PaintCounter final : public QObject {
public:
    // Number of paint events seen since the filter was installed.
    int paints = 0;

protected:
    // Only counts. QObject::eventFilter returns false, so each paint event still reaches the
    // watched widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Forty devices send I-Ams at full speed for far longer than the step's
// wait: meanwhile the window's timers fire and it repaints; the check ends
// at its deadline, and the result line, short, sits below the steps.
TEST_F(NetcheckWindow, AFloodOfIAmsLeavesTheWindowResponsiveAndTheResultInPlace) {
    // Seen under Wine 8: the step ends before the window's timer has fired
    // ten times during the flood, and the label is not repainted meanwhile.
    // The command line's and the check's own flood tests run there.
    if (UnderWine()) GTEST_SKIP() << "Wine 8 ends the flooded step before the window's timer fires ten times";
    // A scripted peer at ModuleAddress(77) that answers Modbus with the given byte strings,
    // leaving the Modbus step to pass and the BACnet step to be flooded.
    HostileScript script{ModuleAddress(77), {{Hex("AB 01")}, {Hex("03 02 0000")}}, {}, 0, {}};
    // The flood comes from forty devices starting at ModuleAddress(78).
    script.flood = {ModuleAddress(78), 40, 50000000, 30000};
    HostilePeer peer(script);
    SetNetworkTargetRules({true, peer.modbusPort()});
    // The third value is the BACnet wait, 1500 ms here, the deadline at which the flooded step
    // must end.
    auto d = std::make_unique<NetworkCheckDialog>(model, prompts, pc, nullptr, NetCheckTimeouts{800, 800, 1500});
    d->show();
    PaintCounter counter;
    d->resultLabel()->installEventFilter(&counter);
    int ticks = 0;
    int paintsAtFirstTick = -1;
    QTimer beat;
    // Counts only while the BACnet step (index 2) is running and the peer is still flooding, so
    // ticks and paints measure the flood alone.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (!d->running() || !peer.flooding() || d->check().result().steps[2].outcome != NetOutcome::Running) return;
        // Paint count at the first such tick; later paints are counted from there.
        if (paintsAtFirstTick < 0) paintsAtFirstTick = counter.paints;
        ++ticks;
        // Asks for a repaint on each tick; the paint count grows only if the loop processes those
        // repaints during the flood.
        d->resultLabel()->update();
    });
    beat.start(10);
    d->addressEdit()->setAddress(ParseIpv4(peer.address()).value());
    d->modbusPortEdit()->setText(QString::number(peer.modbusPort()));
    d->bacnetPortEdit()->setText(QString::number(peer.bacnetPort()));
    // The fields are typed by hand here, so startCheck is called instead of checkModule, which
    // would refill them from the model.
    ASSERT_TRUE(d->startCheck());
    ASSERT_TRUE(PumpUntil([&] { return !d->running(); }));
    // Read before stopping, to show the check ended at its own deadline while the flood was still
    // running.
    const bool stillFlooding = peer.flooding();
    peer.stopFlood();
    EXPECT_TRUE(stillFlooding) << "the check ended while the flood went on";
    EXPECT_GE(ticks, 10) << "the window's timer fired during the flood";
    EXPECT_GE(counter.paints - paintsAtFirstTick, 5) << "the window repainted during the flood";

    const NetStep& b = d->check().result().steps[2];
    // Only other addresses sent I-Ams, and the list is cut at kOtherDevicesShown however many of
    // the forty answered.
    EXPECT_EQ(b.cause, NetCause::OtherAddress);
    EXPECT_EQ(b.otherDevices.size(), kOtherDevicesShown);
    EXPECT_EQ(Cell(*d, 2, 3), b.text);
    QLabel* result = d->resultLabel();
    EXPECT_EQ(result->text(), d->check().result().line);
    // The result line stays under 600 characters despite forty devices.
    EXPECT_LT(result->text().size(), 600);
    // Lets the layout settle before the geometries are compared.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result->geometry().intersects(d->stepList()->geometry()))
        << "the result line does not overlap the steps";
    // The label is at least as tall as its wrapped text needs, so no line is clipped.
    EXPECT_GE(result->height(), result->heightForWidth(result->width())) << "the whole result line is seen";
}

// ---- from the main window ---------------------------------------------------------

class NetcheckFromMainWindow : public DialogFixture {
protected:
    // The rule set by the test is cleared with the fixture.
    ~NetcheckFromMainWindow() override { SetNetworkTargetRules({}); }
};

TEST_F(NetcheckFromMainWindow, MenuAndSettingsButtonOpenTheCheckOfTheModuleAsRead) {
    auto side = StartEmulator(ModuleAddress(76));
    SetNetworkTargetRules({true, side->modbusPort()});
    {
        // The braces release the emulator's lock before the main window is made and starts reading
        // the records.
        auto lock = emulator.lock();
        PutAddress(emulator.records().ethernet, *side);
    }
    makeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    const Ipv4Address address = ParseIpv4(side->settings().address).value();
    // Waits until the main window's polling has read the Ethernet block into the model, so the
    // check uses the address as read.
    ASSERT_TRUE(PumpUntil([&] { return model.EthernetValid.load() && Ipv4FromOctets(model.ethernet.ip) == address; }));

    QAction* action = dialog->menuAction(ui::ID_NETWORK_CHECK);
    ASSERT_NE(action, nullptr);
    action->trigger();
    // The check window is a child of the main window, so findChild finds it.
    auto* d = dialog->findChild<NetworkCheckDialog*>();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->addressEdit()->address(), address);
    ASSERT_TRUE(PumpUntil([&] { return !d->running(); }));
    EXPECT_EQ(d->resultLabel()->text(), QStringLiteral("Модуль отвечает по сети"));
    // The worker kept polling the module over USB meanwhile.
    const int answers = dialog->GoodAnswerCount();
    ASSERT_TRUE(PumpUntil([&] { return dialog->GoodAnswerCount() > answers; }));

    d->close();
    auto* button = ui::ControlById<QAbstractButton>(&dialog->sheet().settingsPage, ui::IDC_NETWORK_CHECK);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Проверить связь по сети..."));
    button->click();
    // The settings button shows the same window again; no second one is made.
    EXPECT_EQ(dialog->findChildren<NetworkCheckDialog*>().size(), 1) << "one window, opened again";
    EXPECT_TRUE(d->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return !d->running(); }));
    // Each opening ran exactly one check: two identification requests, two Who-Is, and no writes.
    EXPECT_EQ(side->modbusRequests(), 2);
    EXPECT_EQ(side->whoIsReceived(), 2);
    EXPECT_EQ(side->writesRefused(), 0);
}

}  // namespace
}  // namespace rkv::test
