// Parameters set by name: values typed as text into a configuration with the
// pages' rules and messages, and the units table read and checked whole.
#include "cli/cli_fixture.h"
#include "compare_fixture.h"
#include "operations/units_table.h"
#include "rules/parameter_values.h"

namespace rkv::test {
namespace {

// Looks up the catalogue row for a parameter id. An unknown id fails the EXPECT but still returns
// the pair, so the failing case names the id.
TypedValue Typed(const char* name, const QString& text) {
    const int row = ParameterIndexById(QString::fromLatin1(name));
    EXPECT_GE(row, 0) << name;
    return {row, text};
}

// Indexes the catalogue without a range check, so only ids that exist may be passed in.
const ParameterRow& RowNamed(const char* name) {
    return ParameterCatalogue()[static_cast<size_t>(ParameterIndexById(QString::fromLatin1(name)))];
}

// Renders a parameter's value from the raw bytes of its record, giving the text that the pages
// display.
QString Shown(const Configuration& c, const char* name) {
    const ParameterRow& row = RowNamed(name);
    return ParameterValueText(row, c.bytes(row.record));
}

struct Accepted {
    const char* name;
    const char* typed;
    const char* shown;  // as the pages and the map show the value after
};

TEST(ParameterValues, TypedValuesGoInAsThePagesShowThem) {
    // Each case types one value into a fresh sample configuration and reads back the displayed
    // text. Surrounding spaces are dropped, "017" shows as 17, on and off match in any case, and a
    // comma or a dot decimal shows with two places. A sensor type given by index ("2") shows by
    // name, "-5" shows as "-5:00", and a password shows masked.
    const Accepted cases[] = {
        {"ip", "10.0.0.17", "10.0.0.17"},
        {"mask", " 255.255.0.0 ", "255.255.0.0"},
        {"dhcp", "on", "ДА"},
        {"dhcp", "OFF", "НЕТ"},
        {"modbus-address", "240", "240"},
        {"modbus-address", "017", "17"},
        {"modbus-speed", "115200", "115200"},
        {"modbus-parity", "even", "EVEN"},
        {"modbus-stop-bits", "2", "2"},
        {"modbus-delay", "20", "20"},
        {"bacnet-port", "47809", "47809"},
        {"bacnet-password", "s3cret", "********"},
        {"ntp-auto", "off", "НЕТ"},
        {"ntp-server", "time.example.org", "time.example.org"},
        {"time-zone", "+3:30", "+3:30"},
        {"time-zone", "-5", "-5:00"},
        {"comment", "Котельная 2", "Котельная 2"},
        {"description.11", "Клапан", "Клапан"},
        {"t1.type", "2", "Pt500 (1,385)"},
        {"t2.type", "Pt100 (1,385)", "Pt100 (1,385)"},
        {"t1.correction", "1,5", "1.50"},
        {"t3.max", "150.25", "150.25"},
        {"ai3.mode", "1", "0 - 20mA"},
        {"ai2.low", "-2,5", "-2.50"},
        {"ai6.correction", "-0.75", "-0.75"},
        {"ao2.start", "7,25", "7.25"},
        {"ao4.link-loss", "10", "10.00"},
        {"ao1.link-loss-on", "off", "НЕТ"},
        {"link-check", "both", "RS485 и Ethernet"},
        {"link-loss-time", "65535", "65535"},
    };
    // The cases run once for each locale the helper sets, so parsing and display must not depend
    // on the locale.
    InEachLocale([&] {
        for (const Accepted& c : cases) {
            // Each case starts from a fresh configuration, so one case's value cannot leak into
            // the next.
            Configuration config = SampleConfiguration();
            // PutTypedValues returns a refusal text, or nothing when every value was stored.
            const std::optional<QString> refused = PutTypedValues(config, {Typed(c.name, QString::fromUtf8(c.typed))});
            EXPECT_FALSE(refused.has_value()) << c.name << "=" << c.typed << ": " << refused.value_or("").toStdString();
            EXPECT_EQ(Shown(config, c.name), QString::fromUtf8(c.shown)) << c.name << "=" << c.typed;
        }
    });
}

TEST(ParameterValues, OnlyTheNamedFieldChanges) {
    const Configuration before = SampleConfiguration();
    Configuration after = before;
    // Two values in different records are set in one call.
    ASSERT_FALSE(PutTypedValues(after, {Typed("modbus-delay", "7"), Typed("t2.min", "-10")}));
    // The delay's bits of the RS485 word, the rest of the word as it was.
    EXPECT_EQ(after.ethernet.rtuSettings, static_cast<uint16_t>((before.ethernet.rtuSettings & 0x00FF) | (7 << 8)));
    EXPECT_EQ(after.tIns.t[1].min, -10.0f);
    // The two changed fields are restored, so the whole-record comparisons below prove that no
    // other byte moved.
    after.ethernet.rtuSettings = before.ethernet.rtuSettings;
    after.tIns.t[1].min = before.tIns.t[1].min;
    EXPECT_TRUE(SameBytes(after.ethernet, before.ethernet));
    EXPECT_TRUE(SameBytes(after.tIns, before.tIns));
}

struct Refused {
    std::vector<std::pair<const char*, const char*>> values;
    const char* message;
};

TEST(ParameterValues, ARefusalNamesTheParameterWithThePagesMessageAndStoresNothing) {
    // In the paired T1 cases, t1.max 100 is refused with a range starting at 150, the MIN typed
    // with it. In the other pair, t1.max 100 passes and only the correction is refused. The last
    // case pairs a valid ip with a bad address.
    const Refused cases[] = {
        {{{"modbus-address", "0"}}, "modbus-address: Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
        {{{"modbus-address", "241"}}, "modbus-address: Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
        {{{"modbus-delay", "21"}}, "modbus-delay: Значение <Задержка ответа> должно быть в диапазоне:\n от 0  до  20"},
        {{{"ao2.start", "10,5"}}, "ao2.start: Значение <AO2 при старте> должно быть в диапазоне:\n от 0  до  10"},
        {{{"ao3.link-loss", "-1"}},
         "ao3.link-loss: Значение <AO3 при отсутствии связи> должно быть в диапазоне:\n от 0  до  10"},
        // The sample's T1 allows -70 to 200; a MIN over the MAX being set
        // with it is checked against the MAX as it stands, as the editor does.
        {{{"t1.min", "-71"}}, "t1.min: Значение <MIN допустимое> должно быть в диапазоне:\n от -70  до  200"},
        {{{"t1.max", "100"}, {"t1.min", "150"}},
         "t1.max: Значение <MAX допустимое> должно быть в диапазоне:\n от 150  до  200"},
        {{{"t1.max", "100"}, {"t1.correction", "51"}},
         "t1.correction: Значение <Коррекция> должно быть в диапазоне:\n от -50  до  50"},
        {{{"ai1.high", "1000"}}, "ai1.high: Значение <10V / (20mA)> должно быть в диапазоне:\n от 0  до  999"},
        {{{"link-loss-time", "65536"}},
         "link-loss-time: Значение <Время отсутствия связи> должно быть в диапазоне:\n от 0  до  65535"},
        {{{"ip", "300.1.1.1"}}, "ip: значение \"300.1.1.1\" не подходит (A.B.C.D)"},
        {{{"ip", "10.0.0"}}, "ip: значение \"10.0.0\" не подходит (A.B.C.D)"},
        {{{"modbus-address", "12x"}}, "modbus-address: значение \"12x\" не подходит (1..240)"},
        {{{"t1.min", "1.5.0"}}, "t1.min: значение \"1.5.0\" не подходит (-70..t1.max)"},
        {{{"modbus-speed", "1200"}},
         "modbus-speed: значение \"1200\" не подходит (2400|4800|9600|19200|38400|57600|115200)"},
        {{{"dhcp", "maybe"}}, "dhcp: значение \"maybe\" не подходит (on|off)"},
        {{{"description.3", "12345678901234567"}}, "description.3: текст длиннее 16 символов"},
        {{{"bacnet-password", "01234567890123456789"}}, "bacnet-password: текст длиннее 19 символов"},
        {{{"ip", "10.0.0.5"}, {"modbus-address", "999"}},
         "modbus-address: Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
    };
    InEachLocale([&] {
        for (const Refused& c : cases) {
            std::vector<TypedValue> values;
            // Names come from the table, so an unknown name would already fail inside Typed.
            for (const auto& [name, text] : c.values) values.push_back(Typed(name, QString::fromUtf8(text)));
            const Configuration before = SampleConfiguration();
            Configuration config = before;
            const std::optional<QString> refused = PutTypedValues(config, values);
            ASSERT_TRUE(refused.has_value()) << c.message;
            // The texts are compared as std::string, so a mismatch prints readable text.
            EXPECT_EQ(refused->toStdString(), std::string(c.message));
            // A refusal stores nothing. For the case led by a valid ip, the Ethernet record
            // staying unchanged proves the ip typed alongside was not kept either.
            if (values.size() == 1 || c.values[0].first == std::string("ip")) {
                EXPECT_TRUE(SameBytes(config.ethernet, before.ethernet)) << c.message;
            }
        }
    });
}

TEST(ParameterValues, TheSettingsPagesOwnChecksRefuseWithTheirMessages) {
    Configuration config = SampleConfiguration();
    // The time zone +15 is refused by the settings page's own check, and the message is prefixed
    // with the parameter name.
    const std::optional<QString> zone = PutTypedValues(config, {Typed("time-zone", "+15")});
    ASSERT_TRUE(zone.has_value());
    EXPECT_TRUE(zone->startsWith("time-zone: ")) << zone->toStdString();
    // The server check refuses a name with capitals. The value shown afterwards is that name in
    // lower case.
    const std::optional<QString> server = PutTypedValues(config, {Typed("ntp-server", "Pool.ntp.org")});
    ASSERT_TRUE(server.has_value());
    EXPECT_TRUE(server->startsWith("ntp-server: ")) << server->toStdString();
    EXPECT_EQ(Shown(config, "ntp-server"), "pool.ntp.org");
}

TEST(ParameterValues, APasswordIsNeverRepeated) {
    // The too-long text contains "secret", so the refusal can be checked for not repeating it.
    const TypedValue v = Typed("bacnet-password", "top secret that is far too long");
    const std::optional<QString> refused = CheckTypedValue(v);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->contains("secret"));
    // ShownValue hides a password's text completely, while other rows such as the comment show the
    // text as given.
    EXPECT_EQ(ShownValue(RowNamed("bacnet-password"), "hunter2"), "***");
    EXPECT_EQ(ShownValue(RowNamed("comment"), "hunter2"), "hunter2");
    Configuration config = SampleConfiguration();
    ASSERT_FALSE(PutTypedValues(config, {Typed("bacnet-password", "hunter2")}));
    // Reading the stored record back through TypedValueText also gives the mask, so the stored
    // password never appears.
    EXPECT_EQ(TypedValueText(RowNamed("bacnet-password"), config.bytes(ConfigRecord::Ethernet)), "***");
}

TEST(ParameterValues, AssignmentsNameKnownParametersAndCalibrationOnlyInServiceMode) {
    QString error;
    const std::optional<TypedValue> ip = ParseAssignment("ip=10.0.0.5", false, error);
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(RowNamed("ip").name, ParameterCatalogue()[static_cast<size_t>(ip->row)].name);
    EXPECT_EQ(ip->text, "10.0.0.5");
    // Only the first '=' splits the assignment, so the value itself may contain '='.
    EXPECT_EQ(ParseAssignment("comment=a=b", false, error)->text, "a=b");
    EXPECT_FALSE(ParseAssignment("ipp=1", false, error));
    EXPECT_EQ(error, "Неизвестный параметр: ipp (список: set --list).");
    EXPECT_FALSE(ParseAssignment("ip", false, error));
    EXPECT_EQ(error, "Ожидается ИМЯ=ЗНАЧЕНИЕ: ip");
    // Calibration parameters are refused unless the service-mode flag, the second argument, is
    // true.
    EXPECT_FALSE(ParseAssignment("t1.cal-code=5", false, error));
    EXPECT_EQ(error, "Параметр t1.cal-code доступен только в сервисном режиме (--service).");
    EXPECT_TRUE(ParseAssignment("t1.cal-code=5", true, error));
}

// --- the units table ------------------------------------------------------------

TEST(UnitsTable, ReadsEitherSeparatorWithOrWithoutAByteOrderMark) {
    // The same table appears in two forms: semicolons with LF, and commas with CRLF behind a UTF-8
    // byte order mark. The quoted comment holds a semicolon, which must not split the cell.
    const QByteArray tables[] = {
        "serial;ip;modbus-address;comment\n2405017;10.0.0.17;17;\"Насос; подвал\"\n2405018;10.0.0.18;18;\n",
        "\xEF\xBB\xBFserial,ip,modbus-address,comment\r\n2405017,10.0.0.17,17,\"Насос; подвал\"\r\n2405018,10.0.0.18,18,\r\n",
    };
    for (const QByteArray& bytes : tables) {
        QString error;
        const std::optional<UnitsTable> t = ReadUnitsTable("units.csv", bytes, false, error);
        ASSERT_TRUE(t.has_value()) << error.toStdString();
        ASSERT_EQ(t->rows.size(), 2u);
        const UnitRow* row = t->find("2405017");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->line, 2);
        // The serial column is not a value, so ip, modbus-address and comment make three values.
        ASSERT_EQ(row->values.size(), 3u);
        // Values follow column order, and each one points at its catalogue row.
        EXPECT_EQ(row->values[0].row, ParameterIndexById("ip"));
        EXPECT_EQ(row->values[0].text, "10.0.0.17");
        EXPECT_EQ(row->values[2].text, "Насос; подвал");
        // An empty cell leaves the parameter as the unit holds it.
        EXPECT_EQ(t->find("2405018")->values.size(), 2u);
        // A serial that is not in the table gives nullptr.
        EXPECT_EQ(t->find("2405019"), nullptr);
    }
}

struct BadTable {
    const char* csv;
    const char* message;
};

TEST(UnitsTable, EveryFaultIsRefusedNamingRowAndColumn) {
    const BadTable cases[] = {
        {"", "units.csv: таблица пуста (нужна строка заголовка: serial;имя;...)"},
        {"unit;ip\n1;10.0.0.1\n", "units.csv, строка 1, столбец 1: первый столбец должен называться serial, а не \"unit\""},
        {"serial;ip;speed\n1;10.0.0.1;9600\n", "units.csv, строка 1, столбец speed: неизвестный параметр"},
        {"serial;ip;ip\n1;10.0.0.1;10.0.0.2\n", "units.csv, строка 1, столбец ip: столбец повторяется"},
        {"serial;t1.cal-code\n1;5\n", "units.csv, строка 1, столбец t1.cal-code: неизвестный параметр"},
        {"serial;modbus-address\n1;17\n2;0\n",
         "units.csv, строка 3, столбец modbus-address: modbus-address: Значение <Адрес Modbus> должно быть в "
         "диапазоне:\n от 1  до  240"},
        {"serial;ip\n1;10.0.0.1\n2;10.0.0.256\n",
         "units.csv, строка 3, столбец ip: ip: значение \"10.0.0.256\" не подходит (A.B.C.D)"},
        {"serial;ip\n2405017;10.0.0.1\n2405018;10.0.0.2\n2405017;10.0.0.3\n",
         "units.csv, строка 4, столбец serial: серийный номер 2405017 уже есть в строке 2"},
        {"serial;ip\n1;10.0.0.1\n2;10.0.0.2\n3;10.0.0.01\n",
         "units.csv, строка 4, столбец ip: значение 10.0.0.1 уже есть в строке 2"},
        {"serial;modbus-address\n1;17\n2;18\n3;017\n",
         "units.csv, строка 4, столбец modbus-address: значение 17 уже есть в строке 2"},
        {"serial;modbus-line;modbus-address\n1;A;17\n2;B;17\n3;B;17\n",
         "units.csv, строка 4, столбец modbus-address: значение 17 уже есть в строке 3"},
        {"serial;ip\n1;10.0.0.1;x\n", "units.csv, строка 2: ячеек больше, чем столбцов (2)"},
        {"serial;ip\n;10.0.0.1\n", "units.csv, строка 2, столбец serial: нет серийного номера"},
    };
    InEachLocale([&] {
        for (const BadTable& c : cases) {
            QString error;
            // A refusal returns no table and leaves the message in error.
            EXPECT_FALSE(ReadUnitsTable("units.csv", QByteArray(c.csv), false, error).has_value()) << c.csv;
            EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.csv;
        }
    });
}

TEST(UnitsTable, AddressesMayRepeatWhereNoUnitOwnsThem) {
    // One Modbus address on two RS485 lines; one IP address taken from DHCP.
    const QByteArray csv =
        "serial;modbus-line;modbus-address;dhcp;ip\n1;A;17;on;10.0.0.1\n2;B;17;on;10.0.0.1\n3;A;18;off;10.0.0.3\n";
    QString error;
    EXPECT_TRUE(ReadUnitsTable("units.csv", csv, false, error).has_value()) << error.toStdString();
    QString service;
    // With service mode true, the calibration column refused above is accepted.
    EXPECT_TRUE(ReadUnitsTable("u.csv", "serial;t1.cal-code\n1;5\n", true, service).has_value()) << service.toStdString();
}

TEST(UnitsTable, TheSettingsPageFindsThisModulesRowOrSaysItIsNotThere) {
    const QByteArray csv = "serial;ip;modbus-address\n2405017;10.0.0.17;17\n2405018;10.0.0.18;18\n";
    // LookUpUnitRow reads the table and picks one serial's row, returning either its values or a
    // refusal text.
    const UnitRowLookup found = LookUpUnitRow("units.csv", csv, "2405018");
    EXPECT_FALSE(found.refusal.has_value());
    ASSERT_EQ(found.values.size(), 2u);
    EXPECT_EQ(found.values[0].text, "10.0.0.18");
    EXPECT_EQ(found.values[1].text, "18");
    const UnitRowLookup missing = LookUpUnitRow("units.csv", csv, "2405019");
    // A serial that is not in the table gives no values and a refusal naming both the serial and
    // the file.
    EXPECT_TRUE(missing.values.empty());
    EXPECT_EQ(missing.refusal.value_or(QString()), "Модуля с серийным номером 2405019 нет в таблице units.csv.");
    const UnitRowLookup bad = LookUpUnitRow("units.csv", "serial;speed\n2405018;1\n", "2405018");
    // A faulty table gives the same message that ReadUnitsTable gives, even though the serial is
    // present.
    EXPECT_EQ(bad.refusal.value_or(QString()), "units.csv, строка 1, столбец speed: неизвестный параметр");
}

}  // namespace
}  // namespace rkv::test
