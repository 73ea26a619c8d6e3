// The command and option tables of rkv210-cli: every command and option they
// hold is in the help and in both manual pages, every option parses and lands
// where it belongs, an option of another command and a command that may not
// be chained are refused, and the help made from the tables is the text the
// tool has always printed.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <map>
#include <set>

#include "cli/cli.h"
#include "cli/command_table.h"
#include "cli/options.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

// Paths of the English and Russian manual pages, relative to the source directory.
const char* const kManualPages[] = {"/packaging/man/rkv210-cli.1", "/packaging/man/ru/rkv210-cli.1"};

// RKV210_SOURCE_DIR is a string macro. The page is read from the source tree as UTF-8.
QString ManualPage(const char* page) {
    return QString::fromUtf8(ReadBytes(QStringLiteral(RKV210_SOURCE_DIR) + QString::fromUtf8(page)));
}

// A word as groff writes it ("\-\-all\-rows"), not followed by more of a
// longer word ("\-\-all" is not found in "\-\-all\-rows").
QRegularExpression ManualWord(const char* word) {
    // Each '-' becomes "\-" as groff writes it, and then the whole word is regex-escaped so the
    // backslashes match literally. "--all" turns into a pattern for the text \-\-all.
    QString escaped = QRegularExpression::escape(QString::fromUtf8(word).replace(QLatin1Char('-'), QStringLiteral("\\-")));
    // Right after a font escape ("\fB--all") or after no letter or hyphen.
    return QRegularExpression(QStringLiteral("(?:(?<=\\\\f[BIRP])|(?<![A-Za-z\\\\-]))") + escaped +
                              QStringLiteral("(?![A-Za-z]|\\\\-)"));
}

// The same in the help: not part of a longer option.
QRegularExpression HelpWord(const char* word) {
    // Neither neighbour may be a letter or a hyphen. So "--all" is not found inside "--all-rows",
    // and "-h" is not found inside "--help", where a '-' precedes it.
    return QRegularExpression(QStringLiteral("(?<![A-Za-z-])") + QRegularExpression::escape(QString::fromUtf8(word)) +
                              QStringLiteral("(?![A-Za-z-])"));
}

// The error is cleared first, so a message left from an earlier call is never taken for this one.
std::optional<cli::CliOptions> Parse(const QStringList& args, QString& error) {
    error.clear();
    return cli::ParseOptions(args, error);
}

// Words a command needs after its name to be a whole step.
QStringList SampleStep(const cli::CommandSpec& c) {
    // The fewest words that make a whole step. OneOrTwoFiles gets a single file, serial parts are
    // 24 05 017, and assignments get one pair.
    QStringList words{QString::fromLatin1(c.name)};
    switch (c.arguments) {
    case cli::Arguments::None:
        break;
    case cli::Arguments::File:
    case cli::Arguments::OneOrTwoFiles:
        words << QStringLiteral("a.file");
        break;
    case cli::Arguments::SerialParts:
        words << QStringLiteral("24") << QStringLiteral("05") << QStringLiteral("017");
        break;
    case cli::Arguments::Assignments:
        words << QStringLiteral("comment=a");
        break;
    }
    return words;
}

TEST(CliTables, TheHelpMadeFromTheTablesIsTheToolsHelpByteForByte) {
    // An empty golden file fails here, instead of being compared against the help.
    const QByteArray golden = ReadBytes(QStringLiteral(RKV210_SOURCE_DIR "/tests/cli/golden/help.txt"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(cli::HelpText().toUtf8().toStdString(), golden.toStdString());
}

// For each command in the table: its name appears once, its first help entry has syntax, every
// entry with syntax starts a help line after a two-space indent, the name appears in both manual
// pages as a whole word, and its handlers agree with its module need.
TEST(CliTables, EveryCommandIsInTheHelpAndInBothManualPages) {
    const QString help = cli::HelpText();
    std::set<std::string> names;
    for (const cli::CommandSpec& c : cli::Commands()) {
        // insert returns false in .second when the name is already in the set, which means a
        // duplicate.
        EXPECT_TRUE(names.insert(c.name).second) << "twice in the table: " << c.name;
        ASSERT_NE(c.help[0].syntax, nullptr) << c.name;
        // Each of its entries begins a line of the command list.
        for (const cli::HelpEntry& entry : c.help) {
            if (entry.syntax == nullptr) continue;
            EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + QString::fromUtf8(entry.syntax))) << entry.syntax;
        }
        for (const char* page : kManualPages)
            EXPECT_TRUE(ManualPage(page).contains(ManualWord(c.name))) << page << ": " << c.name;
        // A command runs on a module, over all of them itself, or without any.
        EXPECT_TRUE(c.step != nullptr || c.wholeRun != nullptr || c.module == cli::ModuleNeed::Never) << c.name;
        // An offline handler is present exactly when the command does not always need a module.
        EXPECT_EQ(c.offline != nullptr, c.module != cli::ModuleNeed::Always) << c.name;
    }
}

TEST(CliTables, EveryOptionIsInTheHelpAndInBothManualPages) {
    const QString help = cli::HelpText();
    // Each option's name and alias must appear in the help as whole words. Only the name is looked
    // for in the manual pages.
    for (const cli::OptionSpec& o : cli::Options()) {
        EXPECT_TRUE(help.contains(HelpWord(o.name))) << o.name;
        if (o.alias != nullptr) {
            EXPECT_TRUE(help.contains(HelpWord(o.alias))) << o.alias;
        }
        // An option without its own entry is described in its command's.
        if (o.help == nullptr && o.command != nullptr) {
            const cli::CommandSpec* c = cli::FindCommand(QString::fromLatin1(o.command));
            ASSERT_NE(c, nullptr) << o.command;
            bool described = false;
            for (const cli::HelpEntry& entry : c->help)
                if (entry.syntax != nullptr)
                    described = described || QString::fromUtf8(entry.syntax).contains(HelpWord(o.name)) ||
                                QString::fromUtf8(entry.text).contains(HelpWord(o.name));
            EXPECT_TRUE(described) << o.name << " in the entry of " << o.command;
        }
        for (const char* page : kManualPages)
            EXPECT_TRUE(ManualPage(page).contains(ManualWord(o.name))) << page << ": " << o.name;
    }
}

// One command line per option and what it must leave in the options.
struct OptionCase {
    // A full command line that uses the option, with a command it is allowed on.
    QStringList args;
    // Returns true when the parsed options hold the value the line gave.
    std::function<bool(const cli::CliOptions&)> landed;
};

// Built once on first call and keyed by option name or alias. The parsing test fails for any
// option word without a case here. "2,5" expecting 2.5 shows that a comma decimal is accepted.
// --restore and --skip-same must affect only the step they follow.
const std::map<std::string, OptionCase>& OptionCases() {
    using O = cli::CliOptions;
    static const std::map<std::string, OptionCase> cases = {
        {"--device", {{"status", "--device", "/dev/hidraw7"}, [](const O& o) { return o.device == "/dev/hidraw7"; }}},
        {"--all", {{"status", "--all"}, [](const O& o) { return o.all; }}},
        {"--simulate", {{"status", "--simulate"}, [](const O& o) { return o.simulate; }}},
        {"--timeout", {{"status", "--timeout", "45"}, [](const O& o) { return o.timeoutSeconds == 45; }}},
        {"--json", {{"status", "--json"}, [](const O& o) { return o.json; }}},
        {"--log", {{"status", "--log", "logs"}, [](const O& o) { return o.logDir == "logs"; }}},
        {"--service", {{"--service", "serial", "24", "05", "017"}, [](const O& o) { return o.service; }}},
        {"--serial-from",
         {{"--service", "--all", "--serial-from", "12", "serial", "24", "05"}, [](const O& o) { return o.serialFrom == 12; }}},
        {"--force", {{"--service", "--force", "serial", "24", "05", "017"}, [](const O& o) { return o.force; }}},
        {"--interval", {{"monitor", "--interval", "2,5"}, [](const O& o) { return o.intervalSeconds == 2.5; }}},
        {"--count", {{"monitor", "--count", "3"}, [](const O& o) { return o.count == 3; }}},
        {"--csv", {{"monitor", "--csv", "rows.csv"}, [](const O& o) { return o.csv == "rows.csv"; }}},
        {"--version", {{"--version"}, [](const O& o) { return o.version; }}},
        {"--help", {{"--help"}, [](const O& o) { return o.help; }}},
        {"-h", {{"-h"}, [](const O& o) { return o.help; }}},
        {"--restore",
         {{"flash", "a.rkv", "then", "flash", "b.rkv", "--restore"},
          [](const O& o) { return !o.steps[0].restore && o.steps[1].restore; }}},
        {"--skip-same",
         {{"flash", "a.rkv", "--skip-same", "then", "flash", "b.rkv"},
          [](const O& o) { return o.steps[0].skipSame && !o.steps[1].skipSame; }}},
        {"--all-rows", {{"diff", "a.cfg", "--all-rows"}, [](const O& o) { return o.allRows; }}},
        {"--only",
         {{"restore", "a.cfg", "--only", "tins,ains"},
          [](const O& o) { return o.only == QStringList{"tins", "ains"}; }}},
        {"--csv-format",
         {{"monitor", "--csv", "rows.csv", "--csv-format", "plain"},
          [](const O& o) { return o.csvFormat == CsvFormat::Plain; }}},
        {"--ip", {{"netcheck", "--ip", "127.0.0.9/16"}, [](const O& o) { return o.ip == "127.0.0.9/16"; }}},
        {"--modbus-port", {{"netcheck", "--modbus-port", "1502"}, [](const O& o) { return o.modbusPort == 1502; }}},
        {"--bacnet-port", {{"netcheck", "--bacnet-port", "47809"}, [](const O& o) { return o.bacnetPort == 47809; }}},
        {"--list", {{"set", "--list"}, [](const O& o) { return o.list; }}},
        {"--units", {{"set", "--units", "u.csv"}, [](const O& o) { return o.units == "u.csv"; }}},
        {"--units-skip-missing",
         {{"restore", "a.cfg", "--units", "u.csv", "--units-skip-missing"},
          [](const O& o) { return o.unitsSkipMissing && o.units == "u.csv"; }}},
        {"--station", {{"status", "--station", "line-2"}, [](const O& o) { return o.station == "line-2"; }}},
        {"--operator", {{"status", "--operator", "Иванов"}, [](const O& o) { return o.operatorName == "Иванов"; }}},
        {"--since", {{"records", "log", "--since", "2026-12-01"}, [](const O& o) { return o.since == "2026-12-01"; }}},
    };
    return cases;
}

TEST(CliTables, EveryOptionParsesAndLandsWhereItBelongs) {
    // The whole check runs once per locale InEachLocale applies, so number parsing such as "2,5"
    // cannot depend on the locale.
    InEachLocale([] {
        for (const cli::OptionSpec& option : cli::Options()) {
            for (const char* word : {option.name, option.alias}) {
                if (word == nullptr) continue;
                const auto found = OptionCases().find(word);
                ASSERT_NE(found, OptionCases().end()) << "no case for " << word;
                // Makes sure the case really uses this word, so an alias is not passed by a line
                // that holds only the main name.
                EXPECT_TRUE(found->second.args.contains(QString::fromLatin1(word))) << word;
                QString error;
                const std::optional<cli::CliOptions> o = Parse(found->second.args, error);
                ASSERT_TRUE(o.has_value()) << word << ": " << error.toStdString();
                EXPECT_TRUE(found->second.landed(*o)) << word;
            }
        }
    });
}

TEST(CliTables, AnOptionWithoutItsValueIsRefusedNamingIt) {
    for (const cli::OptionSpec& option : cli::Options()) {
        if (option.valueName == nullptr) continue;
        QString error;
        // The option is placed last, so it has no value after it. The message must name it
        // exactly.
        EXPECT_FALSE(Parse({"status", QString::fromLatin1(option.name)}, error)) << option.name;
        EXPECT_EQ(error, QStringLiteral("Опции %1 нужно значение.").arg(QString::fromLatin1(option.name))) << option.name;
    }
}

// Each option tied to a command is moved onto set-clock. Parsing must fail with a message that
// names the option and ends by naming its own command.
TEST(CliTables, AnOptionOfAnotherCommandIsRefusedNamingItsCommand) {
    for (const cli::OptionSpec& option : cli::Options()) {
        if (option.command == nullptr) continue;
        // The option's own sample line with its command put back to set-clock.
        QStringList args = OptionCases().at(option.name).args;
        const QString command = QString::fromLatin1(option.command);
        // A step's option is refused on the step it follows.
        const qsizetype at = option.scope == cli::OptionScope::Step
                                 ? args.lastIndexOf(command, args.indexOf(QString::fromLatin1(option.name)))
                                 : args.indexOf(command);
        ASSERT_GE(at, 0) << option.name;
        args.replace(at, QStringLiteral("set-clock"));
        // set-clock takes no words: those of the command it replaced go.
        const cli::CommandSpec& own = *cli::FindCommand(QString::fromLatin1(option.command));
        const QStringList words = SampleStep(own);
        // Removes at most the command's sample word count less one, and stops at a word starting
        // with '-'. "restore a.cfg --only tins,ains" becomes "set-clock --only tins,ains".
        for (qsizetype i = 1; i < words.size() && at + 1 < args.size() && !args[at + 1].startsWith('-'); ++i)
            args.removeAt(at + 1);
        QString error;
        EXPECT_FALSE(Parse(args, error)) << option.name << " in " << args.join(' ').toStdString();
        // The name must stand as a word in the message, followed by a space or a comma.
        EXPECT_TRUE(error.contains(QStringLiteral(" %1 ").arg(QString::fromLatin1(option.name))) ||
                    error.contains(QStringLiteral(" %1,").arg(QString::fromLatin1(option.name))))
            << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("только к команде %1.").arg(QString::fromLatin1(option.command))))
            << option.name << ": " << error.toStdString();
    }
}

// Every command is tried both as the first and as the second step beside status. --service is
// given so that service commands parse. A non-chainable command must fail with the exact message.
TEST(CliTables, OnlyTheCommandsThatMayBeChainedStandInAChain) {
    for (const cli::CommandSpec& c : cli::Commands()) {
        for (const bool first : {true, false}) {
            QStringList args{"--service"};
            if (first)
                args << SampleStep(c) << "then" << "status";
            else
                args << "status" << "then" << SampleStep(c);
            QString error;
            const std::optional<cli::CliOptions> o = Parse(args, error);
            if (c.chainable) {
                EXPECT_TRUE(o.has_value()) << c.name << ": " << error.toStdString();
            } else {
                EXPECT_FALSE(o.has_value()) << c.name;
                EXPECT_EQ(error, QStringLiteral("Команду %1 нельзя сочетать с другими через then.").arg(c.name));
            }
        }
    }
}

class CliTablesRun : public CliFixture {};

// Through the running tool, a non-chainable command gives usage status, its message starts stderr,
// and stdout stays empty.
TEST_F(CliTablesRun, ACommandThatMayNotBeChainedIsRefusedWithStatusTwoBeforeAnyModuleIsOpened) {
    modules.add();
    for (const cli::CommandSpec& c : cli::Commands()) {
        if (c.chainable) continue;
        const CliRun r = run(QStringList{"status", "then"} + SampleStep(c));
        EXPECT_EQ(r.status, cli::kExitUsage) << c.name;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("Команду %1 нельзя сочетать").arg(c.name))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(CliTablesRun, EveryStepOfAChainShowsItsOutputInOrder) {
    modules.add();
    // The backup is of the same module, so diff reports 0 differing rows.
    ASSERT_EQ(run({"backup", file("own.cfg")}).status, cli::kExitOk);
    const CliRun r = run({"diff", file("own.cfg"), "then", "status"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    const qsizetype count = r.out.indexOf(QStringLiteral("Отличается: 0 из "));
    // The status table of the emulator's first device must come after the diff count, which shows
    // the steps print in chain order.
    const qsizetype table = r.out.indexOf(QStringLiteral("Устройство:       /dev/hidraw-emu0\n"));
    EXPECT_GE(count, 0) << r.out.toStdString();
    EXPECT_GT(table, count) << r.out.toStdString();
}

}  // namespace
}  // namespace rkv::test
