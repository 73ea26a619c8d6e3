// The settings page in the main window with the real exchange worker on its
// own thread and the module emulator: what the user changes and writes
// arrives in the module's records.
#include <QTemporaryDir>
#include <cstring>

#include "app/config_file.h"
#include "model/commands.h"
#include "model/text.h"
#include "tests/settings_page/page_fixture.h"
#include "tests/ui/window_run.h"
#include "ui/main/dialog_template.h"
#include "usb/usb_worker.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// The question the page asks before the Ethernet, temperature-input and analog-input writes, and
// before writing each record. The comment write asks nothing.
const QString kSave = QStringLiteral("Сохранить параметры в памяти контроллера?");

// Seeds the emulator's records before any dialog exists, so the first poll brings these values
// onto the page.
class SettingsEndToEndTest : public DialogFixture {
protected:
    SettingsEndToEndTest() {
        // Every access to the emulator records in this file is made while holding emulator.lock().
        auto lock = emulator.lock();
        ModuleEmulator::Records& r = emulator.records();
        SetKnownIdentity(r);
        const uint8_t ip[4] = {192, 168, 1, 50}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
        std::memcpy(r.ethernet.ip, ip, 4);
        std::memcpy(r.ethernet.mask, mask, 4);
        std::memcpy(r.ethernet.gateway, gw, 4);
        std::memcpy(r.ethernet.dns, gw, 4);
        r.ethernet.rtuAddress = 1;
        // A byte the page does not show, marked so the tests can check that writes send it back
        // unchanged.
        r.ethernet.spare19 = 0x77;
        r.ethernet.bacnetPort = 47808;
        PutFieldText(r.sntp.ntpServer, "pool.ntp.org");
        // 10800 seconds is three hours, which the time-zone field shows as "+3:00".
        r.sntp.tzOffset = 10800;
        ToDeviceText(QStringLiteral("Щит 1"), r.avsnc.comment, 47);
        // Every temperature input becomes type 7 ("NTC 10k_A"). An input the test never edits can
        // then be told apart after a write, as t[0] is below.
        for (TInParams& t : r.calibrate.tIns.t) {
            t.sensorType = 7;
            t.min = -40.0f;
            t.max = 100.0f;
        }
        for (AInParams& a : r.calibrate.aIns.a) {
            a.mode = 2;
            a.highValue = 10.0f;
            a.min = -1.0f;
            a.max = 14.0f;
        }
    }

    // Valid only after makeDialog has created the dialog.
    CSettingsPage& page() { return dialog->sheet().settingsPage; }
    template <typename T = QWidget>
    T* control(int id) {
        return ControlById<T>(&page(), id);
    }
    // Waits until the emulator's records satisfy `check`.
    template <typename Check>
    bool moduleHas(Check check) {
        return PumpUntil([&] {
            auto lock = emulator.lock();
            return check(emulator.records());
        });
    }
    // Order matters: create the dialog, run its init, then wait until the first poll has
    // completed. Before that, the controls hold no module values.
    void startAndPoll() {
        makeDialog();
        ASSERT_TRUE(dialog->OnInitDialog());
        ASSERT_TRUE(PumpUntil([&] { return PollComplete(model, *dialog); }));
    }
    void doubleClick(int listId, int row) { DoubleClickRow(control<QTableWidget>(listId), row); }
};

TEST_F(SettingsEndToEndTest, EachGroupsWriteReachesTheModule) {
    startAndPoll();
    // The first poll shows the module's settings.
    EXPECT_EQ(control<IpAddressEdit>(IDC_IP_ADDRESS)->address(), 0xC0A80132u);
    // The seeded 10800-second offset is shown as "+3:00"; the address above is the seeded
    // 192.168.1.50.
    EXPECT_EQ(control<QLineEdit>(IDC_TIME_ZONE)->text(), QStringLiteral("+3:00"));
    EXPECT_EQ(control<QLineEdit>(IDC_COMMENT)->text(), QStringLiteral("Щит 1"));
    // Row 1 is T2, and column 1 holds its type text.
    EXPECT_EQ(control<QTableWidget>(IDC_LIST_TINS)->item(1, 1)->text(), QStringLiteral("NTC 10k_A"));

    // Ethernet and Modbus RTU.
    TypeIp(control<IpAddressEdit>(IDC_IP_ADDRESS), QStringLiteral("10.20.30.40"));
    TypeInto(control<QLineEdit>(IDC_MODBUS_ADDRESS), QStringLiteral("17"));
    control<QComboBox>(IDC_BAUD)->setCurrentIndex(3);
    control<QComboBox>(IDC_PARITY)->setCurrentIndex(1);
    control<QComboBox>(IDC_STOP_BITS)->setCurrentIndex(1);
    TypeInto(control<QLineEdit>(IDC_RESPONSE_DELAY), QStringLiteral("5"));
    prompts.expectMessage(kSave, PromptAnswer::Ok);
    control<QAbstractButton>(IDC_WRITE_ETHERNET)->click();
    ASSERT_TRUE(moduleHas([](const ModuleEmulator::Records& r) {
        const uint8_t ip[4] = {10, 20, 30, 40};
        return std::memcmp(r.ethernet.ip, ip, 4) == 0;
    }));
    {
        auto lock = emulator.lock();
        const EthernetBlock& e = emulator.records().ethernet;
        EXPECT_EQ(e.rtuAddress, 17);
        // Baud index 3, plus parity index 1 times 16, plus stop-bit index 1 times 64, plus delay 5
        // times 256: 3 + 16 + 64 + 1280 = 1363.
        EXPECT_EQ(e.rtuSettings, 3 + 16 + 64 + 5 * 256);
        // The page does not show spare19 or the BACnet port, so both must come back as seeded.
        EXPECT_EQ(e.spare19, 0x77);
        EXPECT_EQ(e.bacnetPort, 47808u);
    }

    // The comment.
    TypeInto(control<QLineEdit>(IDC_COMMENT), QStringLiteral("Котельная"));
    control<QAbstractButton>(IDC_WRITE_COMMENT)->click();
    ASSERT_TRUE(moduleHas([](const ModuleEmulator::Records& r) {
        return FieldText(r.avsnc.comment) == QStringLiteral("Котельная");
    }));

    // T2's type.
    {
        // Runs on the editor that the double click opens. Control 1143 there is the type combo,
        // and index 15 arrives as sensorType 15; button 1 accepts the edit.
        ModalWatcher watcher([](QDialog* editor) {
            ControlById<QComboBox>(editor, 1143)->setCurrentIndex(15);
            ControlById<QPushButton>(editor, 1)->click();
        });
        doubleClick(IDC_LIST_TINS, 1);
        // Exactly one editor must have opened; otherwise the edit never happened.
        ASSERT_EQ(watcher.opened(), 1);
    }
    prompts.expectMessage(kSave, PromptAnswer::Ok);
    control<QAbstractButton>(IDC_WRITE_TINS)->click();
    ASSERT_TRUE(moduleHas([](const ModuleEmulator::Records& r) { return r.calibrate.tIns.t[1].sensorType == 15; }));

    // AI3's range.
    {
        ModalWatcher watcher([](QDialog* editor) {
            // In the analog editor, 1075 and 1076 are the low and high fields. "-2,5" is read with
            // its comma, and 600 lies inside high's range of new low..999.
            TypeInto(ControlById<QLineEdit>(editor, 1075), QStringLiteral("-2,5"));
            TypeInto(ControlById<QLineEdit>(editor, 1076), QStringLiteral("600"));
            ControlById<QPushButton>(editor, 1)->click();
        });
        doubleClick(IDC_LIST_AINS, 2);
        ASSERT_EQ(watcher.opened(), 1);
    }
    prompts.expectMessage(kSave, PromptAnswer::Ok);
    control<QAbstractButton>(IDC_WRITE_AINS)->click();
    // Waits on highValue only; lowValue is checked below because it travels in the same record
    // write.
    ASSERT_TRUE(moduleHas([](const ModuleEmulator::Records& r) { return r.calibrate.aIns.a[2].highValue == 600.0f; }));
    {
        auto lock = emulator.lock();
        const ModuleEmulator::Records& r = emulator.records();
        EXPECT_FLOAT_EQ(r.calibrate.aIns.a[2].lowValue, -2.5f);
        // The inputs write carries every input, so the untouched T1 must still be the polled type
        // 7.
        EXPECT_EQ(r.calibrate.tIns.t[0].sensorType, 7) << "the other inputs went back as they were";
        EXPECT_EQ(FieldText(r.avsnc.comment), QStringLiteral("Котельная"));
    }
    EXPECT_EQ(dialog->ErrorCount(), 0);
    EXPECT_TRUE(prompts.scriptDone());
    dialog->done(QDialog::Accepted);
}

TEST_F(SettingsEndToEndTest, LoadedConfigurationIsWrittenWithThePagesEthernetAndClock) {
    // A configuration file with its own inputs, comment, clock settings and outputs.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plant.cfg"));
    {
        // A separate model, saved to the file, so the values loaded later can differ from the
        // module's.
        DeviceModel source;
        for (TInParams& t : source.tIns().t) {
            t.sensorType = 11;
            t.min = -55.0f;
            t.max = 125.0f;
        }
        for (AInParams& a : source.aIns().a) {
            a.mode = 0;
            a.highValue = 100.0f;
            a.max = 100.0f;
        }
        ToDeviceText(QStringLiteral("Из файла"), source.avsnc.comment, 47);
        PutFieldText(source.sntp.ntpServer, "file.server");
        source.sntp.tzOffset = -3600;
        // A field the settings page does not show. It must still reach the module through the
        // write-all at the end.
        source.wdr.linkLossTime = 99;
        const uint8_t fileIp[4] = {172, 16, 0, 9};
        // The file's own address, which loading must not put on the page (see the check below).
        std::memcpy(source.ConfigEthernet.ip, fileIp, 4);
        ASSERT_TRUE(SaveConfiguration(source, prompts, path));
    }
    startAndPoll();

    // Answers the next file-choice prompt with the saved file.
    prompts.expectChooseFile(path);
    ASSERT_TRUE(dialog->OnCommand(ID_LOAD_CONFIG));
    EXPECT_EQ(control<QLineEdit>(IDC_COMMENT)->text(), QStringLiteral("Из файла"));
    EXPECT_EQ(control<QTableWidget>(IDC_LIST_TINS)->item(0, 1)->text(), QStringLiteral("DS18B20"));
    // Row 5 is AI6, and column 3 is its 10V/20mA value, the file's highValue 100.
    EXPECT_EQ(control<QTableWidget>(IDC_LIST_AINS)->item(5, 3)->text(), QStringLiteral("100.00"));
    EXPECT_EQ(control<IpAddressEdit>(IDC_IP_ADDRESS)->address(), 0xC0A80132u) << "the module's Ethernet stays";
    EXPECT_EQ(control<QLineEdit>(IDC_TIME_ZONE)->text(), QStringLiteral("+3:00")) << "the clock fields stay";

    // The user changes the Ethernet settings but cancels their own write.
    TypeIp(control<IpAddressEdit>(IDC_IP_ADDRESS), QStringLiteral("10.0.0.99"));
    // A cancelled Ethernet write still leaves the typed address in the page's copy, which
    // write-all then sends.
    prompts.expectMessage(kSave, PromptAnswer::Cancel);
    control<QAbstractButton>(IDC_WRITE_ETHERNET)->click();

    // Write-all shows two prompts: the question, then the completion message. Waiting for the
    // script to finish waits for the second one.
    prompts.expectMessage(QStringLiteral("Записать все параметры в память контроллера?"), PromptAnswer::Ok);
    prompts.expectMessage(QString::fromUtf8(kMsgWriteAllDone), PromptAnswer::Ok);
    ASSERT_TRUE(dialog->OnCommand(ID_WRITE_CONFIG));
    ASSERT_TRUE(PumpUntil([&] { return prompts.scriptDone(); }));
    {
        auto lock = emulator.lock();
        const ModuleEmulator::Records& r = emulator.records();
        EXPECT_EQ(r.calibrate.tIns.t[3].sensorType, 11);
        EXPECT_FLOAT_EQ(r.calibrate.aIns.a[0].highValue, 100.0f);
        EXPECT_EQ(FieldText(r.avsnc.comment), QStringLiteral("Из файла"));
        EXPECT_EQ(r.wdr.linkLossTime, 99);
        // The page's Ethernet settings (with the cancelled address), not the file's.
        const uint8_t ip[4] = {10, 0, 0, 99};
        EXPECT_EQ(0, std::memcmp(r.ethernet.ip, ip, 4));
        EXPECT_EQ(r.ethernet.spare19, 0x77);
        // The page's clock settings, not the file's.
        EXPECT_EQ(r.sntp.tzOffset, 10800);
        EXPECT_EQ(FieldText(r.sntp.ntpServer), QStringLiteral("pool.ntp.org"));
    }
    EXPECT_EQ(dialog->ErrorCount(), 0);
    dialog->done(QDialog::Accepted);
}

}  // namespace
}  // namespace rkv::test
