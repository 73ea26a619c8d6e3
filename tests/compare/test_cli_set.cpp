// rkv210-cli set and the units table (set and restore --units), against the
// module emulator.
#include <QJsonDocument>
#include <QJsonObject>

#include "cli_write_fixture.h"
#include "model/commands.h"
#include "operations/config_history.h"

namespace rkv::test {
namespace {

// Fixture for the set and restore --units tests: it adds emulated modules with chosen serial
// numbers, writes table files into the test directory and picks typed events out of the CLI's JSON
// output.
class CliSet : public CliWriteFixture {
protected:
    // Emulated modules holding the sample configuration, serial numbers
    // 2405017, 2405018, ... in the order of their device paths.
    void addUnits(int count) {
        // Each pass adds one module, so the index i matches the module's position in the order its
        // device path gets.
        for (int i = 0; i < count; ++i) {
            ModuleEmulator& e = addSampleModule();
            // lk keeps the emulator locked for the rest of the pass, while its records are changed
            // in place.
            auto lk = e.lock();
            e.records().avsnc.serialYear = 24;
            e.records().avsnc.serialMonth = 5;
            // Year 24, month 5 and number 17 + i give the serials the tables use: i = 0 is
            // 2405017, i = 1 is 2405018.
            e.records().avsnc.serialNumber = static_cast<uint16_t>(17 + i);
        }
    }
    // A failed write is reported by the EXPECT, but the path is still returned, so the test goes
    // on and fails later with its own message.
    QString writeText(const char* name, const QByteArray& text) {
        EXPECT_TRUE(WriteBytes(file(name), text));
        return file(name);
    }
    // Each non-empty output line is parsed as one JSON object; a line that is not JSON gives an
    // empty object with no "event" and is skipped.
    static std::vector<QJsonObject> Events(const QString& out, const char* event) {
        std::vector<QJsonObject> found;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.value("event").toString() == QLatin1String(event)) found.push_back(o);
        }
        return found;
    }
    static QString Ip(const EthernetBlock& e) {
        return QStringLiteral("%1.%2.%3.%4").arg(e.ip[0]).arg(e.ip[1]).arg(e.ip[2]).arg(e.ip[3]);
    }
};

// Three names that live in three different records are set in one run, and the records nobody
// named must stay byte for byte as they were.
TEST_F(CliSet, WritesOnlyTheChangedRecordsReadsThemBackAndKeepsAHistoryEntryFirst) {
    ModuleEmulator& e = addSampleModule();
    // The snapshot is taken before any run, so the unchanged records are compared with the
    // module's starting state.
    const ModuleEmulator::Records before = recordsOf(0);
    e.setLogging(true);
    // The body runs twice, once per locale; the second pass finds the values already stored, which
    // is why only three write commands and one history entry are expected afterwards.
    InEachLocale([&] {
        // "1,5" uses a decimal comma and must be accepted in both locales; the result event echoes
        // each value as typed, not reformatted.
        const CliRun r = runWithHistory({"--json", "set", "modbus-address=42", "t2.correction=1,5", "comment=Насос"});
        ASSERT_EQ(r.status, 0) << r.out.toStdString();
        const ModuleEmulator::Records after = recordsOf(0);
        EXPECT_EQ(after.ethernet.rtuAddress, 42);
        EXPECT_EQ(after.calibrate.tIns.t[1].correction, 1.5f);
        EXPECT_EQ(FieldText(after.avsnc.comment), QStringLiteral("Насос"));
        EXPECT_TRUE(SameBytes(after.sntp, before.sntp));
        EXPECT_TRUE(SameBytes(after.calibrate.aIns, before.calibrate.aIns));
        const std::vector<QJsonObject> results = Events(r.out, "result");
        ASSERT_EQ(results.size(), 1u);
        const QJsonObject values = results[0].value("values").toObject();
        EXPECT_EQ(values.value("modbus-address").toString(), "42");
        EXPECT_EQ(values.value("t2.correction").toString(), "1,5");
        EXPECT_EQ(values.value("comment").toString(), QStringLiteral("Насос"));
    });
    // Each changed record is written once, in this order, even though the set ran in two locales;
    // the unchanged SNTP and analogue-input records get no command.
    EXPECT_EQ(WriteCommands(e), (std::vector<int>{USB_WriteComment, USB_WriteEthernet, USB_WriteTIns}));
    // The module as it was before the first write; the second run changed nothing.
    const std::vector<HistoryEntry> kept = ConfigHistory(historyRoot()).entries();
    ASSERT_EQ(kept.size(), 1u);
    // Clearing the wire log makes the next WriteCommands see only the repeated set.
    e.clearWireLog();
    // Setting a value the module already holds ends with status 0, a notice on stderr, and no
    // write command.
    const CliRun again = runWithHistory({"set", "modbus-address=42"});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("Модуль уже хранит эти значения; ничего не записано.")) << again.err.toStdString();
    EXPECT_TRUE(WriteCommands(e).empty());
}

// One refused command line: its arguments, the expected exit status and a text that stderr must
// contain.
struct SetRefusal {
    QStringList args;
    int status;
    const char* message;
};

TEST_F(CliSet, ARefusedValueEndsTheRunBeforeAnythingIsWritten) {
    ModuleEmulator& e = addSampleModule();
    e.setLogging(true);
    const SetRefusal cases[] = {
        {{"set", "modbus-address=241"}, 2, "modbus-address: Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240"},
        {{"set", "ip=10.0.0.5", "ao2.start=10,01"}, 2,
         "ao2.start: Значение <AO2 при старте> должно быть в диапазоне:\n от 0  до  10"},
        // The MAX checked against the module's own MIN (-70).
        {{"set", "t1.max=-80"}, 2, "t1.max: Значение <MAX допустимое> должно быть в диапазоне:\n от -70  до  200"},
        {{"set", "speed=9600"}, 2, "Неизвестный параметр: speed (список: set --list)."},
        {{"set"}, 2, "Команде set нужны значения ИМЯ=ЗНАЧЕНИЕ (список имён: set --list)."},
        {{"set", "--list", "ip=10.0.0.1"}, 2, "Опцию --list нельзя сочетать со значениями ИМЯ=ЗНАЧЕНИЕ."},
        {{"status", "--list"}, 2, "Опция --list относится только к команде set."},
        {{"status", "--units", "u.csv"}, 2, "Опция --units относится только к командам set и restore."},
        {{"set", "ip=1.2.3.4", "--units-skip-missing"}, 2, "Опция --units-skip-missing относится только к --units."},
    };
    // All cases are run in both locales, so the range texts and the comma in "10,01" are checked
    // under each.
    InEachLocale([&] {
        for (const SetRefusal& c : cases) {
            const CliRun r = runWithHistory(c.args);
            EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        }
    });
    // No case wrote to the module, and no history entry was made either, so history is only kept
    // when a write is about to happen.
    EXPECT_TRUE(WriteCommands(e).empty());
    EXPECT_TRUE(ConfigHistory(historyRoot()).entries().empty());
}

// The emulator ignores the next Ethernet write, so reading back finds the old address 48. The run
// exits with 7 and names the field by its label.
TEST_F(CliSet, AValueTheModuleDoesNotKeepIsAVerifyMismatch) {
    ModuleEmulator& e = addSampleModule();
    e.dropNextWrite(USB_WriteEthernet);
    const CliRun r = run({"set", "modbus-address=99"});
    EXPECT_EQ(r.status, 7) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Modbus RTU: Адрес"))) << r.err.toStdString();
    EXPECT_EQ(recordsOf(0).ethernet.rtuAddress, 48);
}

// The plain listing has one line per visible row; --service adds the calibration rows; --simulate
// lists without any device.
TEST_F(CliSet, ListShowsEveryNameWithItsValue) {
    addSampleModule();
    const CliRun text = run({"set", "--list"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every row but the calibration, which only service mode lists.
    int calibration = 0;
    // Counts the calibration rows, since they are left out of the listing without --service.
    for (const ParameterRow& row : ParameterCatalogue()) calibration += row.group == ParamGroup::Calibration;
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(ParameterCatalogue().size()) - calibration);
    // A row is its name, current value, type with range, and the group in brackets; the sample
    // module's Modbus address is 48.
    EXPECT_TRUE(text.out.contains(QRegularExpression(QStringLiteral("^modbus-address +48 +целое 1..240  \\[Modbus RTU\\]$"),
                                                     QRegularExpression::MultilineOption)))
        << text.out.toStdString();
    EXPECT_FALSE(text.out.contains("t1.cal-code"));

    // With --service the JSON listing has one "row" event for every catalogue row, calibration
    // included.
    const CliRun json = run({"--json", "--service", "set", "--list"});
    ASSERT_EQ(json.status, 0) << json.out.toStdString();
    const std::vector<QJsonObject> rows = Events(json.out, "row");
    ASSERT_EQ(rows.size(), ParameterCatalogue().size());
    for (const QJsonObject& row : rows) {
        if (row.value("name").toString() != QLatin1String("t1.min")) continue;
        EXPECT_EQ(row.value("group").toString(), QStringLiteral("Датчики температуры (Tx)"));
        EXPECT_EQ(row.value("type").toString(), QStringLiteral("число"));
        // The range of t1.min ends at the name t1.max instead of a number, because the bound
        // depends on the other field.
        EXPECT_EQ(row.value("range").toString(), QStringLiteral("-70..t1.max"));
        EXPECT_EQ(row.value("unit").toString(), QStringLiteral("°C"));
        EXPECT_EQ(row.value("value").toString(), QStringLiteral("-70.00"));
    }
    // The simulated module needs no device.
    const CliRun simulated = run({"--simulate", "set", "--list"});
    EXPECT_EQ(simulated.status, 0) << simulated.err.toStdString();
    EXPECT_TRUE(simulated.out.contains("bacnet-password")) << simulated.out.toStdString();
}

// The password is never given on the command line: "=@path" reads it from a file, "=-" from
// standard input, and it must not appear in stdout, stderr or the log.
TEST_F(CliSet, ThePasswordComesFromAFileOrStandardInputAndIsNeverShown) {
    addSampleModule();
    const QString secretFile = writeText("bacnet.txt", "Tr0ub4dor&3\n");
    // The file ends with "\n", yet the stored password below has no newline, so the line end is
    // dropped.
    const CliRun fromFile = run({"--json", "--log", dir.path(), "set", "bacnet-password=@" + secretFile});
    ASSERT_EQ(fromFile.status, 0) << fromFile.out.toStdString();
    EXPECT_EQ(FieldText(recordsOf(0).ethernet.bacnetPassword), QStringLiteral("Tr0ub4dor&3"));
    EXPECT_FALSE(fromFile.out.contains("Tr0ub4dor")) << fromFile.out.toStdString();
    // The result event shows the password as "***".
    EXPECT_EQ(Events(fromFile.out, "result")[0].value("values").toObject().value("bacnet-password").toString(), "***");
    const QByteArray log = ReadBytes(dir.filePath("2206042.jsonl"));
    EXPECT_TRUE(log.contains("\"bacnet-password\":\"***\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("Tr0ub4dor"));

    // The third argument feeds standard input; the CRLF after the password is dropped, as the
    // stored value shows.
    const CliRun fromInput = run({"set", "bacnet-password=-", "comment=x"}, false, "s3cr3t-pass\r\n");
    ASSERT_EQ(fromInput.status, 0) << fromInput.err.toStdString();
    EXPECT_EQ(FieldText(recordsOf(0).ethernet.bacnetPassword), QStringLiteral("s3cr3t-pass"));
    EXPECT_FALSE(fromInput.err.contains("s3cr3t")) << fromInput.err.toStdString();
    EXPECT_FALSE(fromInput.out.contains("s3cr3t"));

    // A missing password file ends the run with status 5.
    const CliRun missing = run({"set", "bacnet-password=@" + file("none.txt")});
    EXPECT_EQ(missing.status, 5) << missing.err.toStdString();
}

// With several modules, one IP address or Modbus address for all of them is refused with status 2
// and a hint to use --units.
TEST_F(CliSet, OneAddressForSeveralModulesIsRefusedWithoutATable) {
    addUnits(2);
    for (const char* value : {"ip=10.0.0.5", "modbus-address=5"}) {
        const CliRun r = run({"--all", "set", value});
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_TRUE(r.err.contains(QStringLiteral("используйте таблицу --units"))) << r.err.toStdString();
    }
    // The refusal came before any write: the first module still has the sample address 48.
    EXPECT_EQ(recordsOf(0).ethernet.rtuAddress, 48);
    // The same time zone for every module is what a plant wants.
    const CliRun common = run({"--all", "set", "time-zone=+5", "then", "diff", writeConfig("p.cfg", SampleConfiguration())});
    EXPECT_EQ(common.status, 1) << common.err.toStdString();
    EXPECT_EQ(recordsOf(0).sntp.tzOffset, 5 * 3600);
    EXPECT_EQ(recordsOf(1).sntp.tzOffset, 5 * 3600);
}

// The table starts with a UTF-8 BOM, uses semicolons and CRLF, and its rows are matched to modules
// by serial number, not by order.
TEST_F(CliSet, EachModuleGetsTheRowOfItsSerialNumber) {
    addUnits(3);
    const QString units = writeText("units.csv",
                                    "\xEF\xBB\xBFserial;ip;modbus-address;comment\r\n"
                                    "2405017;127.0.0.17;17;Насос 1\r\n"
                                    "2405018;127.0.0.18;18;\r\n"
                                    "2405019;127.0.0.19;19;Насос 3\r\n");
    // time-zone=+2 is given on the command line, so it goes to every module along with its own
    // row.
    const CliRun r = run({"--all", "--json", "--log", dir.path(), "set", "--units", units, "time-zone=+2"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    for (int i = 0; i < 3; ++i) {
        const ModuleEmulator::Records m = recordsOf(static_cast<size_t>(i));
        EXPECT_EQ(Ip(m.ethernet), QStringLiteral("127.0.0.%1").arg(17 + i));
        EXPECT_EQ(m.ethernet.rtuAddress, 17 + i);
        EXPECT_EQ(m.sntp.tzOffset, 2 * 3600);
    }
    // The empty comment cell in the second row leaves that module's own comment in place.
    EXPECT_EQ(FieldText(recordsOf(1).avsnc.comment), QStringLiteral("Boiler room"));
    EXPECT_EQ(FieldText(recordsOf(2).avsnc.comment), QStringLiteral("Насос 3"));
    // The log of module 2405018 lists only the values written to it; the empty comment cell adds
    // no key.
    const QByteArray log = ReadBytes(dir.filePath("2405018.jsonl"));
    EXPECT_TRUE(log.contains("\"values\":{\"ip\":\"127.0.0.18\",\"modbus-address\":\"18\",\"time-zone\":\"+2\"}"))
        << log.toStdString();
}

// The restored file gives every module the time zone -3600, and each module's row then sets its
// own IP and Modbus address. This table uses commas and LF, with no BOM.
TEST_F(CliSet, RestoreWritesTheFileThenTheUnitsRow) {
    addUnits(2);
    Configuration plant = SampleConfiguration();
    plant.sntp.tzOffset = -3600;
    const QString cfg = writeConfig("plant.cfg", plant);
    const QString units = writeText("units.csv", "serial,ip,modbus-address\n2405017,127.0.0.21,21\n2405018,127.0.0.22,22\n");
    const CliRun r = run({"--all", "restore", cfg, "--units", units});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    for (int i = 0; i < 2; ++i) {
        const ModuleEmulator::Records m = recordsOf(static_cast<size_t>(i));
        EXPECT_EQ(m.sntp.tzOffset, -3600);
        EXPECT_EQ(Ip(m.ethernet), QStringLiteral("127.0.0.%1").arg(21 + i));
        EXPECT_EQ(m.ethernet.rtuAddress, 21 + i);
    }
}

// One bad table: its CSV text and the message expected on stderr, with "units.csv" standing for
// the real path.
struct TableRefusal {
    const char* csv;
    const char* message;
};

TEST_F(CliSet, ABadTableTouchesNoModule) {
    addUnits(2);
    modules[0].setLogging(true);
    modules[1].setLogging(true);
    const TableRefusal cases[] = {
        {"serial;ipaddr\n2405017;127.0.0.1\n", "units.csv, строка 1, столбец ipaddr: неизвестный параметр"},
        {"serial;modbus-address\n2405017;1\n2405018;300\n",
         "units.csv, строка 3, столбец modbus-address: modbus-address: Значение <Адрес Modbus> должно быть в диапазоне:"},
        {"serial;ip\n2405017;127.0.0.1\n2405017;127.0.0.2\n",
         "units.csv, строка 3, столбец serial: серийный номер 2405017 уже есть в строке 2"},
        {"serial;ip\n2405017;127.0.0.1\n2405018;127.0.0.1\n",
         "units.csv, строка 3, столбец ip: значение 127.0.0.1 уже есть в строке 2"},
        {"serial;modbus-address\n2405017;9\n2405018;9\n",
         "units.csv, строка 3, столбец modbus-address: значение 9 уже есть в строке 2"},
    };
    for (const TableRefusal& c : cases) {
        const QString units = writeText("units.csv", c.csv);
        const CliRun r = run({"--all", "set", "--units", units});
        EXPECT_EQ(r.status, 2) << c.csv;
        // The message names the table by its full path, so the short name is replaced before the
        // search.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message).replace("units.csv", units))) << r.err.toStdString();
    }
    // Each bad table was refused as a whole before either module got any write.
    EXPECT_TRUE(WriteCommands(modules[0]).empty());
    EXPECT_TRUE(WriteCommands(modules[1]).empty());
}

// The table has a row only for 2405017, so module 2405018 has none.
TEST_F(CliSet, AModuleMissingFromTheTableStopsEveryModuleUnlessSkipped) {
    addUnits(2);
    const QString units = writeText("units.csv", "serial;modbus-address\n2405017;31\n");
    const CliRun r = run({"--all", "set", "--units", units});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Модуля с серийным номером 2405018 нет в таблице %1.").arg(units)))
        << r.err.toStdString();
    // The first module was not written either, even though it has a row: one missing module stops
    // them all.
    EXPECT_EQ(recordsOf(0).ethernet.rtuAddress, 48);

    // With --units-skip-missing the listed module gets its row, and the missing one still gets the
    // common comment but keeps address 48.
    const CliRun skipped = run({"--all", "set", "--units", units, "--units-skip-missing", "comment=Цех"});
    EXPECT_EQ(skipped.status, 0) << skipped.err.toStdString();
    EXPECT_EQ(recordsOf(0).ethernet.rtuAddress, 31);
    EXPECT_EQ(recordsOf(1).ethernet.rtuAddress, 48);
    EXPECT_EQ(FieldText(recordsOf(1).avsnc.comment), QStringLiteral("Цех"));
}

}  // namespace
}  // namespace rkv::test
