// The settings page driven through its controls: what a fresh page shows,
// what the refreshes show, and what each button stores and requests.
#include <QDateEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTimeEdit>
#include <array>
#include <cstring>

#include "model/commands.h"
#include "model/text.h"
#include "tests/settings_page/page_fixture.h"
#include "tests/support/ip_typing_keys.h"
#include "ui/main/dialog_template.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// The question asked before each Ethernet or SNTP write; the comment and clock buttons ask
// nothing.
const QString kSave = QStringLiteral("Сохранить параметры в памяти контроллера?");

TEST_F(SettingsPageTest, FreshPageShowsTheTemplateAndTheFirstValues) {
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Параметры VELTRO-208"));
    const struct {
        int id;
        const char* text;
    } buttons[] = {
        {1023, "Установить"}, {1149, "    Синхронизировать с ПК    "}, {1082, "  Записать в контроллер"},
        {1152, "  Записать в контроллер"}, {1150, "  Записать в контроллер"}, {1081, "  Записать в контроллер"},
        {1024, "Записать"}, {1154, " Получить автоматически"}, {1148, " DHCP: автоматическое определение"},
    };
    // Texts are compared exactly, leading and trailing spaces included.
    for (const auto& b : buttons) EXPECT_EQ(control<QAbstractButton>(b.id)->text(), QString::fromUtf8(b.text)) << b.id;
    // These five write and sync buttons must carry an icon, not text alone.
    for (int id : {1149, 1082, 1152, 1150, 1081}) {
        auto* picture = control<PictureButton>(id);
        ASSERT_NE(picture, nullptr) << id;
        EXPECT_FALSE(picture->icon().isNull()) << id;
    }
    const struct {
        int id;
        const char* text;
    } labels[] = {{1220, "IP адрес:"}, {1221, "Маска:"}, {1222, "IP адрес шлюза"}, {1223, "DNS сервер:"}};
    // The address labels start enabled because the DHCP box starts unchecked.
    for (const auto& l : labels) {
        EXPECT_EQ(control<QLabel>(l.id)->text(), QString::fromUtf8(l.text)) << l.id;
        EXPECT_TRUE(control<QLabel>(l.id)->isEnabled()) << l.id;
    }
    const struct {
        int id;
        const char* tip;
    } tips[] = {
        {1023, "Установить дату и время контроллера"},        {1024, "Записать комментарий пользователя"},
        {1149, "Синхронизировать с ПК дату и время контроллера"}, {1082, "Сохранить параметры получения времени"},
        {1152, "Сохранить параметры датчиков температуры Tx"}, {1150, "Сохранить параметры аналоговых входов AIx"},
        {1081, "Сохранить параметры Ethernet и Modbus"},
    };
    for (const auto& t : tips) EXPECT_EQ(control(t.id)->toolTip(), QString::fromUtf8(t.tip)) << t.id;
    const struct {
        int id;
        int limit;
        const char* text;
    } edits[] = {{1074, 23, ""}, {1075, 32767, ""}, {1094, 32767, "1"}, {1097, 32767, "0"},
                 {1095, 32767, "47808"}, {1096, 19, ""}, {1073, 47, ""}};
    // 32767 is QLineEdit's default limit, so only the server (23), password (19) and comment (47)
    // edits set one. Each leaves room for a NUL in its device field.
    for (const auto& e : edits) {
        EXPECT_EQ(edit(e.id)->maxLength(), e.limit) << e.id;
        EXPECT_EQ(edit(e.id)->text(), QString::fromUtf8(e.text)) << e.id;
    }
    EXPECT_EQ(edit(1096)->echoMode(), QLineEdit::Password);
    const struct {
        int id;
        QStringList items;
    } combos[] = {{1151, {"2400", "4800", "9600", "19200", "38400", "57600", "115200"}},
                  {1155, {"NONE", "ODD", "EVEN"}},
                  {1156, {"1", "2"}}};
    for (const auto& c : combos) {
        auto* combo = control<QComboBox>(c.id);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        EXPECT_EQ(items, c.items) << c.id;
        EXPECT_EQ(combo->currentIndex(), 0) << c.id;
    }
    EXPECT_EQ(control<IpAddressEdit>(1145)->address(), 0xC0A801ECu);
    EXPECT_EQ(control<IpAddressEdit>(1146)->address(), 0xFFFFFFFFu);
    EXPECT_EQ(control<IpAddressEdit>(1147)->address(), 0xC0A80101u);
    EXPECT_EQ(control<IpAddressEdit>(1153)->address(), 0xC0A80101u);
    EXPECT_FALSE(control<QCheckBox>(1154)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(1148)->isChecked());
    EXPECT_EQ(control<QTimeEdit>(1037)->time(), QTime(23, 59, 58));
    EXPECT_EQ(page.size(), DluSize(661, 376));
}

TEST_F(SettingsPageTest, FreshListsShowTheirColumnsAndZeroRows) {
    const struct {
        int id;
        QStringList titles;
        std::vector<int> widths;
        std::vector<Qt::Alignment> alignments;
        QStringList firstRow;
        int rows;
    } lists[] = {
        {1142, {"Tx", "Тип датчика", "MIN", "MAX", "Коррекция"}, {50, 100, 65, 65, 80},
         {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter},
         {"T1", "Pt1000 (1,385)", "0.00", "0.00", "0.00"}, 4},
        {1143, {"AIx", "Тип датчика", "0V/0mA/4mA", "10V/20mA", "MIN", "MAX", "Коррекция"},
         {50, 80, 80, 80, 65, 65, 80},
         {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter,
          Qt::AlignHCenter},
         {"AI1", "0-10V", "0.00", "0.00", "0.00", "0.00", "0.00"}, 6},
    };
    for (const auto& l : lists) {
        QTableWidget* table = list(l.id);
        // Asserted, not expected, so the column and row loops below never index past the table.
        ASSERT_EQ(table->columnCount(), l.titles.size()) << l.id;
        ASSERT_EQ(table->rowCount(), l.rows) << l.id;
        for (int c = 0; c < table->columnCount(); ++c) {
            EXPECT_EQ(table->horizontalHeaderItem(c)->text(), l.titles.at(c)) << l.id << " " << c;
            // The pixel widths of the font the layouts are tuned to, widened
            // with a wider dialog font as the dialog unit is.
            EXPECT_EQ(table->columnWidth(c), ui::ScaledPixels(l.widths[static_cast<size_t>(c)])) << l.id << " " << c;
            // Vertical alignment bits are masked off, so only the horizontal alignment is
            // compared.
            EXPECT_EQ(table->item(0, c)->textAlignment() & Qt::AlignHorizontal_Mask,
                      static_cast<int>(l.alignments[static_cast<size_t>(c)]))
                << l.id << " " << c;
        }
        EXPECT_EQ(row(l.id, 0), l.firstRow) << l.id;
        // The last row's name shows the row count: T4 for four temperature inputs, AI6 for six
        // analog inputs.
        EXPECT_EQ(cell(l.id, l.rows - 1, 0), l.id == 1142 ? QStringLiteral("T4") : QStringLiteral("AI6"));
        EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_TRUE(table->showGrid());
        EXPECT_FALSE(table->verticalHeader()->isVisible());
        EXPECT_FALSE(table->verticalScrollBar()->isVisible()) << l.id << ": every row fits";
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << l.id << ": every column fits";
    }
}

// A module Ethernet record with every field set and the spare byte marked.
EthernetBlock ModuleEthernet() {
    // Every field differs from the fresh page's values, so each one the refresh shows can be
    // traced to this record.
    EthernetBlock e{};
    const uint8_t ip[4] = {10, 1, 2, 3}, mask[4] = {255, 255, 0, 0}, gw[4] = {10, 1, 0, 1}, dns[4] = {8, 8, 4, 4};
    std::memcpy(e.ip, ip, 4);
    std::memcpy(e.mask, mask, 4);
    std::memcpy(e.gateway, gw, 4);
    std::memcpy(e.dns, dns, 4);
    e.dhcp = 1;
    e.rtuAddress = 17;
    e.spare19 = 0x5A;
    e.rtuSettings = 0xC8FF;  // baud 7, parity 3, two stop bits, delay 200, bits 3 and 7 set
    e.bacnetPort = 47809;
    std::memset(e.bacnetPassword, 'p', sizeof e.bacnetPassword);  // no NUL in the field
    return e;
}

TEST_F(SettingsPageTest, RefreshEthernetShowsTheModuleRecord) {
    model.ethernet = ModuleEthernet();
    page.RefreshEthernet();
    EXPECT_EQ(control<IpAddressEdit>(1145)->address(), 0x0A010203u);
    EXPECT_EQ(control<IpAddressEdit>(1146)->address(), 0xFFFF0000u);
    EXPECT_EQ(control<IpAddressEdit>(1147)->address(), 0x0A010001u);
    EXPECT_EQ(control<IpAddressEdit>(1153)->address(), 0x08080404u);
    EXPECT_TRUE(control<QCheckBox>(1148)->isChecked());
    // With DHCP on, only the labels are greyed; the address edits stay enabled.
    for (int id : {1220, 1221, 1222, 1223}) EXPECT_FALSE(control(id)->isEnabled()) << id;
    for (int id : {1145, 1146, 1147, 1153}) EXPECT_TRUE(control(id)->isEnabled()) << id;
    EXPECT_EQ(edit(1094)->text(), QStringLiteral("17"));
    // The out-of-list settings in 0xC8FF are shown as the test expects: baud 7 as the last speed,
    // 115200, and parity 3 as NONE.
    EXPECT_EQ(control<QComboBox>(1151)->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(control<QComboBox>(1155)->currentText(), QStringLiteral("NONE"));
    EXPECT_EQ(control<QComboBox>(1156)->currentText(), QStringLiteral("2"));
    // The stored delay of 200 is shown as 20, the top of the delay's 0..20 range.
    EXPECT_EQ(edit(1097)->text(), QStringLiteral("20"));
    EXPECT_EQ(edit(1095)->text(), QStringLiteral("47809"));
    // The password field holds no NUL. The page's copy ends with a NUL at index 19, so 19
    // characters are shown.
    EXPECT_EQ(edit(1096)->text(), QString(19, u'p'));
    EXPECT_EQ(page.ethernetCopy().bacnetPassword[19], '\0');

    // With DHCP off, the same refresh enables the labels again.
    model.ethernet.dhcp = 0;
    page.RefreshEthernet();
    for (int id : {1220, 1221, 1222, 1223}) EXPECT_TRUE(control(id)->isEnabled()) << id;
}

TEST_F(SettingsPageTest, WriteEthernetStoresTheTypedValuesAndRequests) {
    model.ethernet = ModuleEthernet();
    page.RefreshEthernet();
    const EthernetBlock before = model.ethernet;
    model.ethernet.rtuAddress = 99;  // the module's record changes meanwhile; the page sends its own
    TypeIp(control<IpAddressEdit>(1145), QStringLiteral("192.168.5.20"));
    TypeIp(control<IpAddressEdit>(1146), QStringLiteral("255.255.255.0"));
    click(1148);  // DHCP off
    TypeInto(edit(1094), QStringLiteral("240"));
    control<QComboBox>(1151)->setCurrentIndex(2);
    control<QComboBox>(1155)->setCurrentIndex(2);
    control<QComboBox>(1156)->setCurrentIndex(0);
    TypeInto(edit(1097), QStringLiteral("20"));
    // 70000 does not fit 16 bits; the stored port is 70000 - 65536 = 4464.
    TypeInto(edit(1095), QStringLiteral("70000"));
    TypeInto(edit(1096), QStringLiteral("секрет1"));
    prompts.expectMessage(kSave, PromptAnswer::Ok);
    click(1081);

    const EthernetBlock& e = model.ethernet;
    const uint8_t ip[4] = {192, 168, 5, 20}, mask[4] = {255, 255, 255, 0};
    EXPECT_EQ(0, std::memcmp(e.ip, ip, 4));
    EXPECT_EQ(0, std::memcmp(e.mask, mask, 4));
    // The gateway was not typed, so it keeps the refreshed value.
    EXPECT_EQ(0, std::memcmp(e.gateway, before.gateway, 4));
    EXPECT_EQ(e.dhcp, 0);
    EXPECT_EQ(e.rtuAddress, 240);
    EXPECT_EQ(e.spare19, 0x5A) << "a byte the page does not show goes back unchanged";
    // Baud index 2, plus parity 2 times 16, plus stop index 0 times 64, plus delay 20 times 256: 2
    // + 32 + 0 + 5120 = 5154. Bits 3 and 7 of the old 0xC8FF are not carried over.
    EXPECT_EQ(e.rtuSettings, 2 + 2 * 16 + 0 * 64 + 20 * 256);
    EXPECT_EQ(e.bacnetPort, 4464u);
    // Each of the seven typed characters becomes one byte, and a NUL follows them.
    EXPECT_EQ(QByteArray(e.bacnetPassword, 8), QByteArray("\xF1\xE5\xEA\xF0\xE5\xF2" "1\0", 8));
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteEthernet);
    const auto shown = prompts.recorded();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, PromptIcon::Question);
    EXPECT_EQ(shown[0].buttons, PromptButtons::OkCancel);
    for (int id : {1220, 1221, 1222, 1223}) EXPECT_TRUE(control(id)->isEnabled()) << id;
}

TEST_F(SettingsPageTest, EthernetValuesOutOfRangeAreRefusedAndNothingIsStored) {
    const struct {
        int id;
        const char* typed;
        const char* message;
    } cases[] = {
        {1094, "0", "Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
        {1094, "241", "Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
        {1094, "300", "Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
        {1094, "abc", "Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
        {1097, "21", "Значение <Задержка ответа> должно быть в диапазоне:\n от 0  до  20"},
        {1097, "260", "Значение <Задержка ответа> должно быть в диапазоне:\n от 0  до  20"},
        {1097, "-1", "Значение <Задержка ответа> должно быть в диапазоне:\n от 0  до  20"},
    };
    for (const auto& c : cases) {
        // Each round starts clean: no prompts and no command. The whole record is set to 0x11, so
        // any store shows.
        prompts.clear();
        model.UsbRequestedCommand.store(0);
        std::memset(&model.ethernet, 0x11, sizeof model.ethernet);
        // Both fields get a valid 5 first, so only the field under test can be refused.
        TypeInto(edit(1094), QStringLiteral("5"));
        TypeInto(edit(1097), QStringLiteral("5"));
        // "abc" reads 0, below the address's lower bound of 1.
        TypeInto(edit(c.id), QString::fromUtf8(c.typed));
        prompts.expectMessage(QString::fromUtf8(c.message), PromptAnswer::Ok);
        click(1081);
        EXPECT_TRUE(prompts.scriptDone()) << c.typed;
        EXPECT_EQ(prompts.recorded().size(), 1u) << c.typed;
        EXPECT_EQ(prompts.recorded().at(0).icon, PromptIcon::Exclamation);
        EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << c.typed;
        // rtuAddress still 0x11 proves that nothing from the page reached the record.
        EXPECT_EQ(model.ethernet.rtuAddress, 0x11) << c.typed;
        // The refused field gets the focus with its whole text selected, ready to be retyped.
        EXPECT_EQ(page.focusWidget(), edit(c.id)) << c.typed;
        EXPECT_EQ(edit(c.id)->selectedText(), QString::fromUtf8(c.typed)) << c.typed;
    }
    // A text without digits reads 0, which the delay accepts.
    prompts.clear();
    // "мало" has no digits and reads 0, inside the delay's 0..20, so this write goes through.
    TypeInto(edit(1097), QStringLiteral("мало"));
    prompts.expectMessage(kSave, PromptAnswer::Ok);
    click(1081);
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteEthernet);
    // The delay sits in the high byte of rtuSettings, so shifting by 8 gives the stored 0.
    EXPECT_EQ(model.ethernet.rtuSettings >> 8, 0);
}

TEST_F(SettingsPageTest, CancelledEthernetQuestionSendsNothingButKeepsTheValuesForWriteAll) {
    TypeInto(edit(1094), QStringLiteral("33"));
    TypeInto(edit(1095), QStringLiteral("47810"));
    prompts.expectMessage(kSave, PromptAnswer::Cancel);
    click(1081);
    // Cancelling requests nothing and leaves the model's record untouched. The page's own copy
    // already holds the typed 33.
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_EQ(model.ethernet.rtuAddress, 0);
    EXPECT_EQ(page.ethernetCopy().rtuAddress, 33);

    // CollectForWriteAll moves the page's copy into the model without requesting any write.
    page.CollectForWriteAll();
    EXPECT_EQ(model.ethernet.rtuAddress, 33);
    EXPECT_EQ(model.ethernet.bacnetPort, 47810u);
    // The address was never typed, so it is the fresh page's 192.168.1.236.
    const uint8_t ip[4] = {192, 168, 1, 236};
    EXPECT_EQ(0, std::memcmp(model.ethernet.ip, ip, 4));
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "collecting requests nothing";
}

TEST_F(SettingsPageTest, RefreshSntpShowsServerFlagAndZone) {
    const struct {
        int32_t offset;
        const char* shown;
    } zones[] = {{10800, "+3:00"}, {-12600, "-3:30"}, {0, "+0:00"}, {53940, "+14:59"}};
    for (const auto& z : zones) {
        model.sntp.autoTime = 1;
        PutFieldText(model.sntp.ntpServer, "ntp1.example.ru");
        model.sntp.tzOffset = z.offset;
        page.RefreshSntp();
        EXPECT_EQ(edit(1075)->text(), QString::fromUtf8(z.shown));
        EXPECT_EQ(edit(1074)->text(), QStringLiteral("ntp1.example.ru"));
        EXPECT_TRUE(control<QCheckBox>(1154)->isChecked());
    }
}

// The checks run in order: server text first (the capital P is outside the allowed set), then zone
// (+15 is past +14:00), and only then the question. Each refusal stops the write before the next
// check.
TEST_F(SettingsPageTest, WriteSntpChecksServerThenZoneThenAsks) {
    model.sntp.tzOffset = 3600;
    page.RefreshSntp();
    const QString serverMessage = QStringLiteral(
        "Недопустимый символ в <NTP сервер> должно быть в диапазоне:\n \"abcdefghijklmnopqrstuvwxyz0123456789.-_\"");
    const QString zoneMessage =
        QStringLiteral("Недопустимое значение в <Часовой пояс> должно быть в диапазоне:\n от -14:00  до +14:00");

    TypeInto(edit(1074), QStringLiteral("Pool.ntp.org"));
    TypeInto(edit(1075), QStringLiteral("+15"));
    prompts.expectMessage(serverMessage);
    click(1082);
    EXPECT_EQ(page.focusWidget(), edit(1074));
    EXPECT_EQ(edit(1074)->selectedText(), QStringLiteral("Pool.ntp.org"));

    TypeInto(edit(1074), QStringLiteral("pool.ntp.org"));
    prompts.expectMessage(zoneMessage);
    click(1082);
    EXPECT_EQ(page.focusWidget(), edit(1075));
    EXPECT_EQ(edit(1075)->selectedText(), QStringLiteral("+15"));
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    // The refused zone leaves the page's stored offset at the refreshed 3600.
    EXPECT_EQ(page.sntpCopy().tzOffset, 3600);

    // "UTC - 3:30" is accepted, rewritten in the field as "-3:30" and stored as -12600 seconds.
    TypeInto(edit(1075), QStringLiteral("UTC - 3:30"));
    click(1154);
    prompts.expectMessage(kSave, PromptAnswer::Ok);
    click(1082);
    EXPECT_EQ(edit(1075)->text(), QStringLiteral("-3:30"));
    EXPECT_EQ(model.sntp.tzOffset, -12600);
    EXPECT_EQ(model.sntp.autoTime, 1);
    EXPECT_EQ(QByteArray(model.sntp.ntpServer), QByteArray("pool.ntp.org"));
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteSNTP);
    EXPECT_TRUE(prompts.scriptDone());
    // Three prompts in all: the two refusals and the final question.
    EXPECT_EQ(prompts.recorded().size(), 3u);
}

// A module may hold a 24-character server name with no NUL in its 24-byte
// field: it is shown whole and a write (its own or "write all") sends it back
// whole; typing still stops at 23 characters.
TEST_F(SettingsPageTest, FullLengthServerNameIsShownAndWrittenBackWhole) {
    const char full[] = "ntp-24.characters.longer";
    // The name is as long as the field, so no NUL follows it in the record.
    ASSERT_EQ(sizeof full - 1, sizeof model.sntp.ntpServer);
    std::memcpy(model.sntp.ntpServer, full, sizeof model.sntp.ntpServer);
    model.sntp.tzOffset = 10800;
    page.RefreshSntp();
    EXPECT_EQ(edit(1074)->text(), QString::fromLatin1(full));

    prompts.expectMessage(kSave, PromptAnswer::Ok);
    click(1082);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteSNTP);
    // The write sends all 24 bytes, not the name cut to the 23-character typing limit.
    EXPECT_EQ(QByteArray(model.sntp.ntpServer, sizeof model.sntp.ntpServer), QByteArray(full));
    page.CollectForWriteAll();
    EXPECT_EQ(QByteArray(model.sntp.ntpServer, sizeof model.sntp.ntpServer), QByteArray(full));

    // The whole name can be shortened and edited, but not lengthened.
    edit(1074)->setFocus();
    // From the end, Backspace leaves 23 characters. Typing "xy" then adds only the x: while a
    // full-length name is shown, the limit is 24.
    edit(1074)->end(false);
    QTest::keyClick(edit(1074), Qt::Key_Backspace);
    TypeKeys(edit(1074), QStringLiteral("xy"));
    EXPECT_EQ(edit(1074)->text(), QStringLiteral("ntp-24.characters.longex"));

    // A shorter name brings the typing limit back.
    PutFieldText(model.sntp.ntpServer, "pool.ntp.org");
    page.RefreshSntp();
    // After a shorter name is refreshed, the 23-character limit returns, so 30 typed characters
    // keep 23.
    TypeInto(edit(1074), QString(30, QLatin1Char('a')));
    EXPECT_EQ(edit(1074)->text(), QString(23, QLatin1Char('a')));
    prompts.expectMessage(kSave, PromptAnswer::Ok);
    click(1082);
    EXPECT_EQ(QByteArray(model.sntp.ntpServer), QByteArray(23, 'a'));
    // A 23-character name leaves the last byte of the field as its NUL.
    EXPECT_EQ(model.sntp.ntpServer[23], '\0');
}

TEST_F(SettingsPageTest, CancelledSntpQuestionKeepsOnlyTheOffset) {
    PutFieldText(model.sntp.ntpServer, "old.server");
    page.RefreshSntp();
    TypeInto(edit(1074), QStringLiteral("new.server"));
    // "-0:00" is a valid zone, equal to offset 0.
    TypeInto(edit(1075), QStringLiteral("-0:00"));
    click(1154);
    prompts.expectMessage(kSave, PromptAnswer::Cancel);
    click(1082);
    EXPECT_EQ(edit(1075)->text(), QStringLiteral("-0:00"));
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    // The offset is stored, the server name and the flag are not.
    page.CollectForWriteAll();
    EXPECT_EQ(model.sntp.tzOffset, 0);
    EXPECT_EQ(QByteArray(model.sntp.ntpServer), QByteArray("old.server"));
    EXPECT_EQ(model.sntp.autoTime, 0);
    // A refresh replaces the "-0:00" text with the model's own offset.
    model.sntp.tzOffset = 7200;
    page.RefreshSntp();
    EXPECT_EQ(edit(1075)->text(), QStringLiteral("+2:00"));
}

TEST_F(SettingsPageTest, WriteCommentTouchesOnlyTheCommentField) {
    // Every byte is set to 0x33, so any byte the comment write touches outside the comment stands
    // out.
    std::memset(&model.avsnc, 0x33, sizeof model.avsnc);
    PutFieldText(model.avsnc.comment, "old");
    page.RefreshComment();
    EXPECT_EQ(edit(1073)->text(), QStringLiteral("old"));
    AvsncBlock expected = model.avsnc;
    // Changed after the refresh. The write must leave the model's current value, not put back the
    // page's earlier copy.
    model.avsnc.serialNumber = 777;  // the module's identity moves on meanwhile
    expected.serialNumber = 777;
    TypeInto(edit(1073), QStringLiteral("Котельная №2"));
    click(1024);
    std::memset(expected.comment, 0, sizeof expected.comment);
    // Each character of the typed comment becomes one byte, and zeros fill the rest of the field.
    const QByteArray text("\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF \xB9" "2");
    std::memcpy(expected.comment, text.constData(), static_cast<size_t>(text.size()));
    EXPECT_EQ(QByteArray(model.avsnc.comment, 48), QByteArray(expected.comment, 48));
    // The first 24 bytes of the record must also match, so the write changed nothing there.
    EXPECT_EQ(0, std::memcmp(&model.avsnc, &expected, 24));
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_WriteComment);
    EXPECT_TRUE(prompts.recorded().empty()) << "no question before the comment";
}

TEST_F(SettingsPageTest, CommentRefreshCutsTheLastByte) {
    // A full field with no NUL: the page keeps 47 characters and drops the last byte.
    std::memset(model.avsnc.comment, 'z', sizeof model.avsnc.comment);
    page.RefreshComment();
    EXPECT_EQ(edit(1073)->text(), QString(47, u'z'));
}

TEST_F(SettingsPageTest, ClockButtonsStoreTheClockAndRequestWithoutAQuestion) {
    // Year, month, day, hour, minute, second of the stored clock setting.
    using ClockFields = std::array<int, 6>;
    // Reads the stored clock setting as six numbers, so it compares in one assertion.
    const auto StoredClock = [this] {
        const ClockSettingData c = model.ClockSetting;
        return ClockFields{c.year, c.month, c.day, c.hour, c.minute, c.second};
    };
    control<QDateEdit>(1036)->setDate(QDate(2021, 3, 4));
    control<QTimeEdit>(1037)->setTime(QTime(5, 7, 9));
    click(1023);
    EXPECT_EQ(StoredClock(), (ClockFields{2021, 3, 4, 5, 7, 9}));
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_SetClock);

    model.UsbRequestedCommand.store(0);
    // A fixed clock source makes the sync button store a known time instead of the PC's current
    // one.
    page.setClockSource([] { return QDateTime(QDate(2025, 12, 31), QTime(13, 14, 15)); });
    click(1149);
    EXPECT_EQ(StoredClock(), (ClockFields{2025, 12, 31, 13, 14, 15}));
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_SetClock);
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(SettingsPageTest, DhcpBoxGreysTheLabelsAndSendsNothing) {
    // Ticking DHCP greys the labels and sets the page's value at once. Unticking undoes both, and
    // neither requests a write or asks a question.
    click(1148);
    for (int id : {1220, 1221, 1222, 1223}) EXPECT_FALSE(control(id)->isEnabled()) << id;
    EXPECT_EQ(page.values().dhcp, 1);
    click(1148);
    for (int id : {1220, 1221, 1222, 1223}) EXPECT_TRUE(control(id)->isEnabled()) << id;
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
    EXPECT_TRUE(prompts.recorded().empty());
}

TEST_F(SettingsPageTest, RefreshReplacesTextTypedButNotRead) {
    model.ethernet.rtuAddress = 9;
    TypeInto(edit(1073), QStringLiteral("typed"));
    // Refreshing Ethernet also puts back the stored comment, which is empty here, over the typed
    // text.
    page.RefreshEthernet();
    EXPECT_EQ(edit(1094)->text(), QStringLiteral("9"));
    EXPECT_EQ(edit(1073)->text(), QString()) << "the stored comment comes back";
}

TEST_F(SettingsPageTest, CollectForWriteAllCopiesEveryRecordWithoutReadingControls) {
    // Marker bytes 0x21 in the input records, with two fields changed, let the collected copy be
    // checked byte for byte.
    std::memset(&model.calibrate, 0x21, sizeof model.calibrate);
    model.tIns().t[1].sensorType = 7;
    model.aIns().a[2].max = 55.0f;
    std::memset(&model.avsnc, 0x44, sizeof model.avsnc);
    PutFieldText(model.avsnc.comment, "stored");
    page.RefreshTIns();
    page.RefreshAIns();
    page.RefreshComment();
    page.RefreshEthernet();
    page.RefreshSntp();
    const CalibrateBlock pageInputs = model.calibrate;

    // The model's input records and comment are cleared, so only the page's copies can fill them
    // again.
    std::memset(&model.calibrate, 0, sizeof model.calibrate.tIns + sizeof model.calibrate.aIns);
    std::memset(model.avsnc.comment, 0, sizeof model.avsnc.comment);
    // Typed text must not be collected: the comment comes from the last refresh.
    TypeInto(edit(1073), QStringLiteral("not read"));
    page.CollectForWriteAll();
    EXPECT_EQ(0, std::memcmp(&model.calibrate, &pageInputs, sizeof(TInsBlock) + sizeof(AInsBlock)));
    EXPECT_EQ(QByteArray(model.avsnc.comment), QByteArray("stored"));
    // The rest of the identity record keeps the 0x44 fill.
    EXPECT_EQ(model.avsnc.fwMajor, 0x44) << "only the comment field of the identity record is written";
}

// "IP адрес" typed from the keyboard (reached by Tab, over the address read
// from the module, pasted, corrected with Backspace) is the address the
// Ethernet write puts into the module's record.
TEST_F(SettingsPageTest, TypedIpAddressIsTheAddressWritten) {
    model.ethernet = ModuleEthernet();
    page.RefreshEthernet();
    // The window must be active before typing starts, so the key events reach the address edit.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto* ip = control<IpAddressEdit>(IDC_IP_ADDRESS);
    TypeEachIpCase(ip, [&](const IpTypingCase& c) {
        prompts.expectMessage(kSave, PromptAnswer::Ok);
        click(IDC_WRITE_ETHERNET);
        // The address read back from the record must match the text the case expects after its
        // keystrokes.
        EXPECT_EQ(Ipv4Text(Ipv4FromOctets(model.ethernet.ip)), QString::fromUtf8(c.after));
        // exchange(0) reads the request and clears it, so each case proves its own write.
        EXPECT_EQ(model.UsbRequestedCommand.exchange(0), USB_WriteEthernet);
    });
}

TEST_F(SettingsPageTest, FillFromUnitsTakesThisModulesRowIntoTheFieldsAndWritesNothing) {
    model.ethernet = ModuleEthernet();
    page.RefreshEthernet();
    // Year 24, month 5 and number 18 make the serial 2405018: two digits each for year and month,
    // then three for the number.
    model.avsnc.serialYear = 24;
    model.avsnc.serialMonth = 5;
    model.avsnc.serialNumber = 18;
    QTemporaryDir dir;
    const QString path = dir.filePath("units.csv");
    QFile table(path);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("serial;ip;modbus-address;modbus-speed;comment\n2405017;10.0.0.17;17;9600;A\n"
                "2405018;10.0.0.18;18;19200;Насос 18\n");
    table.close();
    // The table has no delay column, so this typed value must survive.
    TypeInto(edit(1097), QStringLiteral("7"));  // typed before, not in the table: stays
    const EthernetBlock before = model.ethernet;
    model.UsbRequestedCommand.store(0);
    prompts.expectChooseFile(path);
    click(1302);
    EXPECT_EQ(control<IpAddressEdit>(1145)->address(), 0x0A000012u);
    EXPECT_EQ(edit(1094)->text(), QStringLiteral("18"));
    EXPECT_EQ(control<QComboBox>(1151)->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(edit(1073)->text(), QStringLiteral("Насос 18"));
    EXPECT_EQ(edit(1097)->text(), QStringLiteral("7"));
    // Only the fields change; the model's record and the requested command stay as they were.
    EXPECT_EQ(std::memcmp(&model.ethernet, &before, sizeof before), 0) << "nothing is written";
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);

    // A module the table does not hold is told so, and the fields stay.
    model.avsnc.serialNumber = 19;
    prompts.expectChooseFile(path);
    prompts.expectMessage(QStringLiteral("Модуля с серийным номером 2405019 нет в таблице %1.").arg(path));
    click(1302);
    EXPECT_EQ(edit(1094)->text(), QStringLiteral("18"));
}

}  // namespace
}  // namespace rkv::test
