/*
 * Checks how status records become text. Covered are NumberText and LocalTimeText, CSV rows with
 * ';' and decimal comma or in the Plain form with ',' and a point, JSON and readable lines, and
 * CSV headers. The StatusRows fixture runs each case under both the C and the Russian locale with
 * TZ fixed at UTC+3, so any output that leaned on the process or Qt locale or the local zone would
 * differ between runs. StatusRecorder tests cover rows becoming readable at once, a full disk
 * through /dev/full, and refusal of paths that are not regular files.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include "tests/support/locale_guard.h"
#include "model/status_channels.h"
#include "operations/status_recorder.h"
#include "operations/status_rows.h"

namespace rkv {
namespace {

// Rows of a few status records, under the C and the Russian locale: the
// numbers must come out the same.
class StatusRows : public testing::TestWithParam<const char*> {
protected:
    // tzset after setenv makes the C library read the new zone. The locale is asserted so that a
    // missing locale fails with a hint instead of quietly testing C twice.
    void SetUp() override {
        setenv("TZ", "MSK-3", 1);  // UTC+3 without summer time
        tzset();
        ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr)
            << "locale " << GetParam() << " is missing (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8)";
        // Qt keeps its own default locale apart from the C one, so both are switched.
        QLocale::setDefault(QString::fromLatin1(GetParam()) == QLatin1String("C") ? QLocale::c()
                                                                                   : QLocale(QLocale::Russian));
    }
    // Restoring C for both keeps the locale of one case from leaking into later tests.
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }

    static QDateTime When() {
        // 2026-12-16 19:52:01.500 UTC, 22:52:01.500 in Moscow.
        return QDateTime::fromMSecsSinceEpoch(1797450721500LL, Qt::UTC);
    }
    // Fault bits 1 and 6 blank T2 and AI3 although values are set. The negative AI1 tests sign and
    // rounding, AI6 tests that large values get no exponent, and diStates 0b101001 sets DI1, DI4
    // and DI6.
    static StatusBlock Status() {
        StatusBlock s{};
        for (int i = 0; i < 10; ++i) s.values[i] = 20.5f + static_cast<float>(i);
        s.values[4] = -0.125f;
        s.values[9] = 1234567.0f;
        s.aoVolts[0] = 3.1f;
        s.aoVolts[1] = 0.0f;
        s.aoVolts[2] = 10.0f;
        s.aoVolts[3] = 0.05f;
        s.batteryVolts = 3.05f;
        s.faultBits = (1u << 1) | (1u << 6);  // T2, AI3
        s.diStates = 0b101001;
        return s;
    }
};

// NumberText prints the shortest form with no trailing zeros and turns -0 into 0. The second
// argument is the decimal mark, and a NaN or infinity gives an empty string.
TEST_P(StatusRows, NumbersAreTheSameUnderEveryLocale) {
    const struct {
        float value;
        const char* point;
        const char* comma;
    } cases[] = {
        {20.5f, "20.5", "20,5"},   {3.1f, "3.1", "3,1"},     {-0.125f, "-0.125", "-0,125"},
        {0.0f, "0", "0"},          {-0.0f, "0", "0"},        {1234567.0f, "1234567", "1234567"},
        {0.0001f, "0.0001", "0,0001"}, {2.6f, "2.6", "2,6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value), QString::fromLatin1(c.point));
        EXPECT_EQ(NumberText(c.value, ','), QString::fromLatin1(c.comma));
    }
    EXPECT_EQ(NumberText(std::numeric_limits<float>::quiet_NaN()), QString());
    EXPECT_EQ(NumberText(std::numeric_limits<float>::infinity()), QString());
    EXPECT_EQ(LocalTimeText(When()), QStringLiteral("2026-12-16T22:52:01.500+03:00"));
}

// Cells follow channel order, with the time first. A fault gives an empty cell; -0.125 at two
// decimals shows as -0,12.
TEST_P(StatusRows, CsvRowHasEveryChannelAndEmptyCellsForFaults) {
    // Each value with the two decimals the window shows, a DI as 0 or 1.
    EXPECT_EQ(CsvRow(When(), Status()),
              QStringLiteral("2026-12-16T22:52:01.500+03:00;20,50;;22,50;23,50;-0,12;25,50;;27,50;28,50;1234567,00;"
                             "3,10;0,00;10,00;0,05;3,05;1;0;0;1;0;1\r\n"));
    EXPECT_EQ(CsvRow(When(), Status(), nullptr, CsvFormat::Plain),
              QStringLiteral("2026-12-16T22:52:01.500+03:00,20.50,,22.50,23.50,-0.12,25.50,,27.50,28.50,1234567.00,"
                             "3.10,0.00,10.00,0.05,3.05,1,0,0,1,0,1\r\n"));
    // A row origin puts the device path and the serial between the time and the first value.
    const RowOrigin origin{QStringLiteral("/dev/hidraw3"), QStringLiteral("2101001")};
    EXPECT_TRUE(CsvRow(When(), Status(), &origin)
                    .startsWith(QStringLiteral("2026-12-16T22:52:01.500+03:00;/dev/hidraw3;2101001;20,50;;")));
}

// JSON keeps the shortest number form and writes null for each fault; each row ends in a single
// newline.
TEST_P(StatusRows, JsonRowHasNullsForFaults) {
    const QString row = JsonRow(When(), Status());
    EXPECT_EQ(row,
              QStringLiteral("{\"event\":\"sample\",\"time\":\"2026-12-16T22:52:01.500+03:00\",\"T1\":20.5,\"T2\":null,\"T3\":22.5,"
                             "\"T4\":23.5,\"AI1\":-0.125,\"AI2\":25.5,\"AI3\":null,\"AI4\":27.5,\"AI5\":28.5,"
                             "\"AI6\":1234567,\"AO1\":3.1,\"AO2\":0,\"AO3\":10,\"AO4\":0.05,\"battery\":3.05,"
                             "\"DI1\":1,\"DI2\":0,\"DI3\":0,\"DI4\":1,\"DI5\":0,\"DI6\":1}\n"));
    // The quote inside the device name must come out as \", or it would end the JSON string early.
    const RowOrigin origin{QStringLiteral("/dev/hid\"raw"), QStringLiteral("2101001")};
    EXPECT_TRUE(JsonRow(When(), Status(), &origin)
                    .contains(QStringLiteral("\"device\":\"/dev/hid\\\"raw\",\"serial\":\"2101001\",\"T1\":20.5")));
}

// The readable line shows the time without milliseconds. Its DI field lists DI1 first, so 0b101001
// is written 100101.
TEST_P(StatusRows, ReadableLineRoundsToTwoDecimals) {
    const QString line = TextRow(When(), Status());
    EXPECT_TRUE(line.startsWith(QStringLiteral("22:52:01 T1=20.50 T2=обрыв T3=22.50"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" AO4=0.05 battery=3.05 DI=100101\n"))) << line.toStdString();
}

// A value as a cell: the window's decimals (float noise such as 0.36424088
// rounded away), the format's decimal mark, no "-0,00", nothing in fault.
TEST_P(StatusRows, CsvValuesHaveTheWindowsPrecision) {
    // -0.004 rounds to 0,00, never -0,00; 9.999 carries to 10,00; DI channels give a bare 0 or 1.
    const struct {
        int channel;
        float value;
        const char* excel;
        const char* plain;
    } cases[] = {
        {0, 0.36424088f, "0,36", "0.36"},       {4, -0.004f, "0,00", "0.00"},
        {4, -0.006f, "-0,01", "-0.01"},         {10, 9.999f, "10,00", "10.00"},
        {kBatteryChannel, 3.0f, "3,00", "3.00"}, {0, -273.15f, "-273,15", "-273.15"},
        {kFirstDiChannel, 1.0f, "1", "1"},      {kFirstDiChannel + 5, 0.0f, "0", "0"},
        {1, std::numeric_limits<float>::quiet_NaN(), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvValueText(c.channel, c.value, ','), QString::fromLatin1(c.excel)) << c.value;
        EXPECT_EQ(CsvValueText(c.channel, c.value, '.'), QString::fromLatin1(c.plain)) << c.value;
    }
}

// Every TEST_P above runs once per locale listed here.
INSTANTIATE_TEST_SUITE_P(Locales, StatusRows, testing::Values("C", rkv::test::kRussianLocale));

// A header cell is the name, the unit in parentheses when the channel has one (AI channels here
// have none), then the description. Passing true adds the device and serial columns, and a null
// table leaves every description out.
TEST(CsvHeader, NamesUnitsAndDescriptions) {
    AppointmentsBlock a{};
    std::strcpy(a.text[0], "\xCF\xEE\xE4\xE0\xF7\xE0");  // "Подача" in Windows-1251
    std::strcpy(a.text[4], "P; bar");                     // a separator inside: quoted
    std::strcpy(a.text[14], "=1+1");                      // not a formula
    const QString header = CsvHeader(&a, false);
    EXPECT_TRUE(header.startsWith(QStringLiteral("Время;T1 (°C) Подача;T2 (°C);T3 (°C);T4 (°C);\"AI1 P; bar\";AI2;")))
        << header.toStdString();
    EXPECT_TRUE(header.contains(QStringLiteral(";AO4 (V);Батарейка (V);DI1 (0/1) =1+1;DI2 (0/1);")));
    EXPECT_TRUE(header.endsWith(QStringLiteral(";DI6 (0/1)\r\n")));
    // 22 cells (time plus 21 channels) need 21 separators, and one more ';' sits quoted inside the
    // AI1 cell.
    EXPECT_EQ(header.count(QLatin1Char(';')) - 1, 21);  // one separator is inside a quoted cell
    EXPECT_TRUE(CsvHeader(nullptr, true).startsWith(QStringLiteral("Время;Устройство;Серийный №;T1 (°C);")));
    // A description that begins like a formula is kept as text.
    std::strcpy(a.text[1], "=SUM(A1)");
    EXPECT_TRUE(CsvHeader(&a, false).contains(QStringLiteral(";T2 (°C) =SUM(A1);")));
    // The mark is UTF-8's byte-order mark.
    EXPECT_EQ(CsvByteOrderMark(), QByteArray("\xEF\xBB\xBF"));
}

// The plain format: ',' between cells (a cell holding one is quoted), the
// same header with its units, no byte-order mark.
TEST(CsvHeader, PlainFormatSeparatesWithCommas) {
    // Only the active separator forces quoting, so in Plain "P, bar" is quoted but "P; bar" is
    // not.
    AppointmentsBlock a{};
    std::strcpy(a.text[4], "P, bar");
    std::strcpy(a.text[5], "P; bar");
    const QString header = CsvHeader(&a, false, CsvFormat::Plain);
    EXPECT_TRUE(header.startsWith(QStringLiteral("Время,T1 (°C),T2 (°C),T3 (°C),T4 (°C),\"AI1 P, bar\",AI2 P; bar,")))
        << header.toStdString();
    EXPECT_TRUE(header.contains(QStringLiteral(",AO4 (V),Батарейка (V),DI1 (0/1),")));
    EXPECT_TRUE(CsvHeader(nullptr, true, CsvFormat::Plain).startsWith(QStringLiteral("Время,Устройство,Серийный №,")));
    // Only the ';' format starts its file with the byte-order mark.
    EXPECT_EQ(CsvFileStart(CsvFormat::Excel), CsvByteOrderMark());
    EXPECT_TRUE(CsvFileStart(CsvFormat::Plain).isEmpty());
    const struct {
        const char* name;
        std::optional<CsvFormat> format;
    } names[] = {{"excel", CsvFormat::Excel}, {"plain", CsvFormat::Plain}, {"Excel", std::nullopt},
                 {"", std::nullopt}, {"csv", std::nullopt}};
    // Format names match exactly in lower case; any other spelling, or an empty one, gives
    // nullopt.
    for (const auto& n : names) EXPECT_EQ(CsvFormatNamed(QString::fromLatin1(n.name)), n.format) << n.name;
}

// The second readAll returns only the bytes added since the first, which shows each write reaches
// the file before close.
TEST(StatusRecorder, WritesRowsAndKeepsThemReadable) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("запись.csv"));
    StatusRecorder recorder;
    QString error;
    ASSERT_TRUE(recorder.open(path, error)) << error.toStdString();
    ASSERT_TRUE(recorder.write(CsvByteOrderMark() + QByteArray("a;b\r\n"), error));
    // Each row is in the file as soon as it is written, before any close.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(reader.readAll(), QByteArray("\xEF\xBB\xBF" "a;b\r\n"));
    ASSERT_TRUE(recorder.write(QByteArray("1;2\r\n"), error));
    EXPECT_EQ(reader.readAll(), QByteArray("1;2\r\n"));
    recorder.close();
    EXPECT_FALSE(recorder.recording());
}

// Every write to /dev/full fails for lack of space. openOn takes an open descriptor and the path
// to show in messages.
TEST(StatusRecorder, FullDiskStopsTheRecordingWithAMessage) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    StatusRecorder recorder;
    QString error;
    ASSERT_TRUE(recorder.openOn(platform::File(fd), QStringLiteral("/media/stick/trend.csv"), error));
    EXPECT_FALSE(recorder.write(QByteArray("1;2\r\n"), error));
    EXPECT_FALSE(recorder.recording());
    // Nothing was written: no rows are said to be kept.
    EXPECT_EQ(error, QStringLiteral("Запись в файл остановлена: /media/stick/trend.csv\nнет места на диске\n"
                                    "Ни одна строка не записана."));
    // Nothing more is attempted.
    EXPECT_FALSE(recorder.write(QByteArray("3;4\r\n"), error));
}

// A FIFO, /dev/null and a directory are refused, and so is a path whose folder is missing, which
// ends the message with the system's reason.
TEST(StatusRecorder, RefusesWhatIsNotARegularFile) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    StatusRecorder recorder;
    QString error;
    EXPECT_FALSE(recorder.open(fifo, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Запись в файл невозможна: ") + fifo)) << error.toStdString();
    EXPECT_FALSE(recorder.open(QStringLiteral("/dev/null"), error));
    EXPECT_FALSE(recorder.open(dir.path(), error));
    EXPECT_FALSE(recorder.open(dir.filePath(QStringLiteral("no/such/folder.csv")), error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("нет такого файла или папки"))) << error.toStdString();
}

}  // namespace
}  // namespace rkv
