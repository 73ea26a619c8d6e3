// What rkv210-cli prints, from the records alone.
#include <gtest/gtest.h>

#include "cli/report.h"
#include "cli/reporter.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

using cli::UpdateProgress;

TEST(CliText, IdentityTexts) {
    AvsncBlock a{};
    a.fwMajor = 2;
    a.fwMinor = 15;
    a.serialYear = 21;
    a.serialMonth = 1;
    a.serialNumber = 1;
    // The minor version is printed without padding. The serial pads the month to two digits and
    // the number to three.
    EXPECT_EQ(FirmwareText(a), "2.15");
    EXPECT_EQ(SerialText(a), "2101001");
    a.serialNumber = 999;
    a.serialMonth = 12;
    // The largest month and number still fit into seven digits.
    EXPECT_EQ(SerialText(a), "2112999");

    const struct {
        uint16_t code;
        const char* name;
    } models[] = {{0x8101, "VELTRO-208 (STM32F407)"}, {0x8A01, "VELTRO-208 (GD32F450)"}, {0x8100, "VELTRO-208 (STM32F407)"},
                  {0x0000, "?"}, {0x0181, "?"}};
    // Codes outside the table read "?", and that includes 0x0181, the byte-swapped form of a known
    // code.
    for (const auto& m : models) EXPECT_EQ(ModelName(m.code), QString::fromUtf8(m.name)) << m.code;
}

TEST(CliText, ClockAndAddresses) {
    StatusBlock s{};
    // date packs the day in bits 0-7, the month in bits 8-15 and the year from bit 16. time packs
    // the second, minute and hour the same way.
    s.date = 31u | (12u << 8) | (2024u << 16);
    s.time = 59u | (58u << 8) | (23u << 16);
    EXPECT_EQ(cli::ClockText(s), "31.12.2024 23:58:59");
    const uint8_t ip[4] = {192, 168, 1, 235};
    EXPECT_EQ(Ipv4Text(ip), "192.168.1.235");
    const uint8_t mac[6] = {0xAB, 0x01, 0, 0xFF, 0x10, 0x9};
    // Each byte becomes two upper-case hex digits, so 0x9 prints as "09".
    EXPECT_EQ(cli::MacText(mac), "AB:01:00:FF:10:09");
}

// The bar has one '#' per full tenth, and the percentage is floored: 4095/4096 is 99.98, shown as
// 99. The rates imply 128-byte blocks, since 189.5*128/1024 = 23.7 KiB/s. The time left is rounded
// up: 13.6 s shows 0:14, and the 0.01 s for the last block shows 0:01.
TEST(CliText, ProgressLines) {
    const struct {
        UpdateProgress p;
        const char* bar;
        const char* plain;
    } cases[] = {
        // Nothing written yet: no rate, no estimate.
        {{0, 4096, 0.0}, "[..........] 0/4096 блоков   0 %  0.0 КиБ/с  осталось --:--", "0/4096 блоков, 0 %"},
        // 1516 of 4096 in 8 s: 37 %, 189.5 blocks/s (23.7 KiB/s), 2580 left: 13.6 s, shown as 0:14.
        {{1516, 4096, 8.0}, "[###.......] 1516/4096 блоков  37 %  23.7 КиБ/с  осталось 0:14", "1516/4096 блоков, 37 %"},
        // The last block but one reads 99 %.
        {{4095, 4096, 40.95}, "[#########.] 4095/4096 блоков  99 %  12.5 КиБ/с  осталось 0:01", "4095/4096 блоков, 99 %"},
        {{8192, 8192, 100.0}, "[##########] 8192/8192 блоков 100 %  10.2 КиБ/с  осталось 0:00", "8192/8192 блоков, 100 %"},
        // Slow: 12 blocks a second leaves 8180 blocks, 681.7 s: 11:22.
        {{12, 8192, 1.0}, "[..........] 12/8192 блоков   0 %  1.5 КиБ/с  осталось 11:22", "12/8192 блоков, 0 %"},
    };
    // The expected text uses '.' as the decimal point under every locale the helper applies.
    InEachLocale([&] {
        for (const auto& c : cases) {
            EXPECT_EQ(cli::ProgressBarLine(c.p, 10), QString::fromUtf8(c.bar));
            EXPECT_EQ(cli::ProgressPlainLine(c.p), QString::fromUtf8(c.plain));
        }
    });
}

// A message may quote a module's or a file's text; the cause in the
// summary is the first line of such a message.
TEST(CliText, MessagesAndCausesShowTheControlsTheyQuoteLineByLine) {
    CapturingConsole console;
    // The reporter covers two modules, labelled by index, and the command "restore".
    cli::TextReporter reporter(console, 2, QStringLiteral("restore"));
    reporter.setLabel(0, QStringLiteral("/dev/hidraw1"));
    reporter.setLabel(1, QStringLiteral("/dev/hidraw2"));
    // A newline splits the message into lines. The other control characters appear as written
    // escapes in the raw-string expectations: ESC, CR and BEL.
    reporter.message(0, QStringLiteral("В модуле: Boiler\x1b[8m\nВ файле: ok\rFAIL"));
    cli::ModuleResult failed;
    failed.device = QStringLiteral("/dev/hidraw2");
    failed.status = cli::kExitVerifyMismatch;
    failed.error = QStringLiteral("Модуль хранит «\x1b]0;t\x07»\nвторая строка");
    cli::ModuleResult good;
    good.device = QStringLiteral("/dev/hidraw1");
    reporter.summary({good, failed}, cli::kExitVerifyMismatch);
    const QString err = console.errText();
    EXPECT_TRUE(err.startsWith(QStringLiteral(R"(/dev/hidraw1: В модуле: Boiler\x1b[8m)") + QLatin1Char('\n') +
                               QStringLiteral(R"(В файле: ok\rFAIL)") + QLatin1Char('\n')))
        << err.toStdString();
    // The cause shows the status code 7 and only the first line of the error, with its controls
    // written out as escapes.
    EXPECT_TRUE(err.contains(QStringLiteral(R"(/dev/hidraw2: ошибка (код 7): Модуль хранит «\x1b]0;t\x07»)") +
                             QLatin1Char('\n')))
        << err.toStdString();
}

}  // namespace
}  // namespace rkv::test
