// The parameter catalogue against the record layouts and the formats the
// pages and the parameter map use.
#include <QRegularExpression>
#include <QSet>
#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "app/config_file.h"
#include "compare_fixture.h"
#include "model/commands.h"

namespace rkv::test {
namespace {

// A zero mask means the whole field: size 1 gives 0xFF, size 2 gives 0xFFFF, size 3 gives
// 0xFFFFFF. Size 4 or more returns all 32 bits directly, because shifting a 32-bit value by 32 is
// undefined.
uint32_t FieldMask(uint16_t size, uint32_t mask) {
    if (mask != 0) return mask;
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

// Counts how often each bit of each record is claimed, by rows and by the
// list of parts not interpreted.
std::map<ConfigRecord, std::vector<int>> ClaimedBits() {
    // One counter per bit of each record, all starting at zero.
    std::map<ConfigRecord, std::vector<int>> bits;
    for (int r = 0; r < kConfigRecordCount; ++r) {
        const auto record = static_cast<ConfigRecord>(r);
        bits[record].assign(ConfigRecordSize(record) * 8, 0);
    }
    // A failing ASSERT inside this void lambda leaves only the lambda, so the remaining rows are
    // still counted.
    auto claim = [&](ConfigRecord record, uint16_t offset, uint16_t size, uint32_t mask) {
        std::vector<int>& b = bits[record];
        ASSERT_LE(size_t(offset) + size, ConfigRecordSize(record));
        // Texts and arrays longer than 4 bytes are claimed whole, so they must not carry a mask.
        if (size > 4) {
            ASSERT_EQ(mask, 0u) << "a mask on a field longer than 4 bytes";
            for (size_t i = size_t(offset) * 8; i < (size_t(offset) + size) * 8; ++i) ++b[i];
            return;
        }
        const uint32_t m = FieldMask(size, mask);
        // A mask must stay inside its field; for example, a 2-byte field with mask 0x10000 fails.
        ASSERT_EQ(m & ~FieldMask(size, 0), 0u) << "mask beyond the field";
        // For example, a 2-byte field at offset 4 with mask 0x0020 adds one to bit 37 only (4 × 8
        // + 5).
        for (int bit = 0; bit < 8 * size; ++bit)
            if ((m >> bit) & 1u) ++b[size_t(offset) * 8 + size_t(bit)];
    };
    for (const ParameterRow& row : ParameterCatalogue()) claim(row.record, row.offset, row.size, row.mask);
    for (const UninterpretedPart& part : UninterpretedParts()) claim(part.record, part.offset, part.size, part.mask);
    return bits;
}

// A count of 0 means a bit nothing accounts for; 2 or more means rows overlap.
TEST(Catalogue, EveryCarriedBitBelongsToExactlyOneRowOrIsListedAsNotInterpreted) {
    for (const auto& [record, bits] : ClaimedBits()) {
        for (size_t i = 0; i < bits.size(); ++i)
            EXPECT_EQ(bits[i], 1) << ConfigRecordName(record).toStdString() << " byte " << i / 8 << " bit " << i % 8;
    }
}

TEST(Catalogue, RecordsAreWhatTheFileAndTheWriteCommandsCarry) {
    // The file's sections between the header and the CRC are exactly the
    // Ethernet, clock, output, calibration and comment records.
    size_t fileBytes = 0;
    for (ConfigRecord r : {ConfigRecord::Ethernet, ConfigRecord::Sntp, ConfigRecord::Wdr, ConfigRecord::TIns,
                           ConfigRecord::AIns, ConfigRecord::AoCal, ConfigRecord::Comment})
        fileBytes += ConfigRecordSize(r);
    // The seven record sizes must add up to the file bytes from the Ethernet section up to the
    // CRC-covered end, so the records lie back to back with no gaps.
    EXPECT_EQ(fileBytes, kConfigCrcSpan - offsetof(ConfigFileImage, ethernet));
    // Each configuration write command has its record; the write-all
    // sequence's commands all appear.
    QSet<int> commands;
    for (int r = 0; r < kConfigRecordCount; ++r) commands.insert(ConfigRecordWriteCommand(static_cast<ConfigRecord>(r)));
    for (int code : {USB_WriteComment, USB_WriteEthernet, USB_WriteAppointments, USB_WriteTIns, USB_WriteAIns,
                     USB_WriteSNTP, USB_WriteWDR})
        EXPECT_TRUE(commands.contains(code)) << code;
    // The output calibration is carried in the file but has no write command of its own.
    EXPECT_EQ(ConfigRecordWriteCommand(ConfigRecord::AoCal), 0);
}

TEST(Catalogue, NamesAreThePagesAndUnique) {
    QSet<QString> names;
    for (const ParameterRow& row : ParameterCatalogue()) {
        EXPECT_FALSE(names.contains(row.name)) << row.name.toStdString();
        names.insert(row.name);
    }
    for (const char* name : {"T1: Тип датчика", "AI3: MAX", "IP адрес", "Modbus RTU: Скорость обмена", "Часовой пояс",
                             "AO2: При отсутствии связи", "Комментарий пользователя", "DI6: Описание",
                             "AI1: 0V/0mA/4mA", "BACnet/IP: Порт", "Время отсутствия связи BACnet IP"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    int descriptions = 0;
    for (const ParameterRow& row : ParameterCatalogue()) descriptions += row.group == ParamGroup::Descriptions;
    // Twenty description rows, matching the ids description.1 to description.20 below.
    EXPECT_EQ(descriptions, 20);
}

TEST(Catalogue, EveryRowHasAUniqueAsciiNameThatFindsItAgain) {
    // Ids use only lower-case ASCII letters, digits, '.' and '-'.
    const QRegularExpression form(QStringLiteral("^[a-z0-9.-]+$"));
    const std::vector<ParameterRow>& rows = ParameterCatalogue();
    QSet<QString> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString& id = rows[i].id;
        EXPECT_TRUE(form.match(id).hasMatch()) << rows[i].name.toStdString() << ": \"" << id.toStdString() << '"';
        EXPECT_FALSE(ids.contains(id)) << id.toStdString();
        ids.insert(id);
        // Looking an id up must give back its own row index, while unknown and empty ids give -1.
        EXPECT_EQ(ParameterIndexById(id), static_cast<int>(i)) << id.toStdString();
    }
    EXPECT_EQ(ParameterIndexById(QStringLiteral("no-such-name")), -1);
    EXPECT_EQ(ParameterIndexById(QString()), -1);
    // The names a plant's tables are written with, on the rows they stand for.
    const struct {
        const char* id;
        const char* name;
    } kKnown[] = {{"ip", "IP адрес"},
                  {"mask", "Маска подсети"},
                  {"gateway", "IP адрес шлюза"},
                  {"dns", "DNS сервер"},
                  {"dhcp", "Автоматическое определение"},
                  {"modbus-address", "Modbus RTU: Адрес"},
                  {"modbus-speed", "Modbus RTU: Скорость обмена"},
                  {"modbus-parity", "Modbus RTU: Контроль четности"},
                  {"modbus-stop-bits", "Modbus RTU: Стоп-биты"},
                  {"modbus-delay", "Modbus RTU: Задержка ответа"},
                  {"bacnet-port", "BACnet/IP: Порт"},
                  {"bacnet-password", "BACnet/IP: Пароль"},
                  {"ntp-auto", "Получить автоматически"},
                  {"ntp-server", "NTP сервер"},
                  {"time-zone", "Часовой пояс"},
                  {"comment", "Комментарий пользователя"},
                  {"description.1", "T1: Описание"},
                  {"description.5", "AI1: Описание"},
                  {"description.11", "AO1: Описание"},
                  {"description.20", "DI6: Описание"},
                  {"t1.type", "T1: Тип датчика"},
                  {"t4.min", "T4: MIN"},
                  {"ai3.mode", "AI3: Тип датчика"},
                  {"ai6.correction", "AI6: Коррекция"},
                  {"ao2.start", "AO2: При старте"},
                  {"ao4.link-loss", "AO4: При отсутствии связи"},
                  {"ao1.link-loss-on", "AO1: Значение при отсутствии связи включено"},
                  {"t2.cal-code", "T2: Калибровочный код"}};
    for (const auto& k : kKnown) {
        const int index = ParameterIndexById(QString::fromLatin1(k.id));
        ASSERT_GE(index, 0) << k.id;
        EXPECT_EQ(rows[static_cast<size_t>(index)].name, QString::fromUtf8(k.name)) << k.id;
    }
}

struct FormatCase {
    const char* row;
    // Copied into a zero-filled record at the row's offset, so an empty list leaves the field all
    // zeros.
    std::vector<uint8_t> fieldBytes;  // written at the row's offset
    const char* shown;
};

class CatalogueFormat : public ::testing::TestWithParam<FormatCase> {};

template <typename T>
std::vector<uint8_t> Le(T value) {
    // memcpy copies the host's byte order, which matches the record layout on a little-endian
    // host.
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

TEST_P(CatalogueFormat, ShowsAsTheMapAndPagesDo) {
    const FormatCase& c = GetParam();
    const ParameterRow& row = Row(QString::fromUtf8(c.row));
    std::vector<uint8_t> record(ConfigRecordSize(row.record), 0);
    if (!c.fieldBytes.empty()) std::memcpy(record.data() + row.offset, c.fieldBytes.data(), c.fieldBytes.size());
    EXPECT_EQ(ParameterDisplayText(row, record.data()).toStdString(), c.shown);
    {
        // Inside this scope the same text must come out, so formatting may not depend on the
        // locale's decimal separator.
        RussianDesktop russian;
        EXPECT_EQ(ParameterDisplayText(row, record.data()).toStdString(), c.shown) << "under ru_RU.UTF-8";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueFormat,
    ::testing::Values(FormatCase{"Часовой пояс", Le<int32_t>(-12600), "-3:30"},
                      FormatCase{"Часовой пояс", Le<int32_t>(10800), "+3:00"},
                      FormatCase{"Часовой пояс", Le<int32_t>(0), "+0:00"},
                      FormatCase{"Modbus RTU: Скорость обмена", Le<uint16_t>(0x1547), "9600"},
                      FormatCase{"Modbus RTU: Контроль четности", Le<uint16_t>(0x1547), "NONE"},
                      FormatCase{"Modbus RTU: Контроль четности", Le<uint16_t>(0x0020), "EVEN"},
                      FormatCase{"Modbus RTU: Стоп-биты", Le<uint16_t>(0x1547), "2"},
                      FormatCase{"Modbus RTU: Задержка ответа", Le<uint16_t>(0x1547), "21 мсек"},
                      FormatCase{"T1: Тип датчика", Le<uint16_t>(20), "???"},
                      FormatCase{"T2: Тип датчика", Le<uint16_t>(11), "DS18B20"},
                      FormatCase{"AI2: Тип датчика", Le<uint16_t>(7), "0 - 10V"},
                      FormatCase{"T3: MIN", Le<float>(-70.5f), "-70.50 °C"},
                      FormatCase{"AI3: MAX", Le<float>(1234.567f), "1234.57"},
                      FormatCase{"AO2: При отсутствии связи", Le<float>(7.25f), "7.25 V"},
                      FormatCase{"IP адрес", {10, 0, 200, 1}, "10.0.200.1"},
                      FormatCase{"Автоматическое определение", Le<uint16_t>(1), "ДА"},
                      FormatCase{"BACnet/IP: Пароль", {'s', 'e', 'c'}, "********"},
                      FormatCase{"BACnet/IP: Пароль", {}, ""},
                      FormatCase{"AO3: Значение при отсутствии связи включено", Le<uint16_t>(0x0004), "ДА"},
                      FormatCase{"AO4: Значение при отсутствии связи включено", Le<uint16_t>(0x0004), "НЕТ"},
                      FormatCase{"Проверка связи Modbus TCP/RTU", Le<uint16_t>(4), "RS485 и Ethernet"},
                      FormatCase{"AO1: Калибровка ЦАП", Le<int32_t>(-17), "-17"},
                      FormatCase{"Комментарий пользователя", {0xCA, 0xEE, 0xF2, 0xE5, 0xEB}, "Котел"}));

TEST(Catalogue, CopyTakesOnlyTheRowsBits) {
    const ParameterRow& parity = Row(QStringLiteral("Modbus RTU: Контроль четности"));
    EthernetBlock to{}, from{};
    // Copying parity changes only the bits its mask covers. Here the results differ by 0x0020, so
    // 0x1547 becomes 0x1567. The delay bits of `to` stay at 21, so the delay row still differs
    // from `from`'s 10.
    to.rtuSettings = 0x1547;    // delay 21, stop 2, parity 0, baud 7
    from.rtuSettings = 0x0A22;  // delay 10, parity EVEN, baud 2
    CopyParameter(parity, reinterpret_cast<uint8_t*>(&to), reinterpret_cast<const uint8_t*>(&from));
    EXPECT_EQ(to.rtuSettings, 0x1567);
    EXPECT_TRUE(ParameterEqual(parity, reinterpret_cast<uint8_t*>(&to), reinterpret_cast<const uint8_t*>(&from)));
    EXPECT_FALSE(ParameterEqual(Row(QStringLiteral("Modbus RTU: Задержка ответа")), reinterpret_cast<uint8_t*>(&to),
                                reinterpret_cast<const uint8_t*>(&from)));
}

TEST(Catalogue, TextsCompareUpToTheirFirstNul) {
    const ParameterRow& row = Row(QStringLiteral("T1: Описание"));
    AppointmentsBlock a{}, b{};
    std::strcpy(a.text[0], "Supply");
    std::strcpy(b.text[0], "Supply");
    // Bytes after the first NUL do not count. A case change before it does.
    b.text[0][15] = 'x';  // after the NUL: not part of the text
    EXPECT_TRUE(ParameterEqual(row, reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&b)));
    b.text[0][0] = 's';
    EXPECT_FALSE(ParameterEqual(row, reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&b)));
}

TEST(Catalogue, SelectionKeysAreListedOnceInPageOrder) {
    std::vector<QString> keys = SelectionKeys();
    // Each key appears once, in the order of the pages.
    std::vector<QString> expected = {"clock", "tins", "ains", "comment", "network", "outputs", "descriptions",
                                     "calibration"};
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace rkv::test
