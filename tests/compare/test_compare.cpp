// Comparison of two configurations row by row.
#include <QTemporaryDir>
#include <set>

#include "compare_fixture.h"
#include "support/fake_prompts.h"

namespace rkv::test {
namespace {

std::set<QString> DifferingNames(const Comparison& c) {
    std::set<QString> names;
    for (const CompareRow& r : c.rows)
        if (r.differs) names.insert(ParameterCatalogue()[r.row].name);
    return names;
}

const CompareRow& RowOf(const Comparison& c, const char* name) { return c.rows[RowIndex(QString::fromUtf8(name))]; }

TEST(Compare, AFewDifferingFieldsPerGroupGiveExactlyThoseRows) {
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    b.tIns.t[0].sensorType = 11;
    b.tIns.t[3].correction = 1.5f;
    b.aIns.a[2].max = 20.0f;
    b.ethernet.ip[3] = 7;
    b.ethernet.rtuSettings = 0x0022;  // parity EVEN, baud unchanged
    b.sntp.tzOffset = 7200;
    b.wdr.aoLinkLoss[1] = 5.0f;
    b.wdr.linkLossMask = 13;  // AO2 off
    std::strcpy(b.comment, "Other");
    std::strcpy(b.appointments.text[19], "Alarm");
    b.tIns.t[1].reserved[3] = 0x55;  // not interpreted: no row
    b.ethernet.spare19 = 9;          // not interpreted: no row

    const Comparison c = CompareConfigurations(a, b, true);
    const std::set<QString> expected = {
        "T1: Тип датчика", "T4: Коррекция", "AI3: MAX", "IP адрес", "Modbus RTU: Контроль четности",
        "Часовой пояс", "AO2: При отсутствии связи", "AO2: Значение при отсутствии связи включено",
        "Комментарий пользователя", "DI6: Описание"};
    EXPECT_EQ(DifferingNames(c), expected);
    EXPECT_EQ(c.differing, 10);
    EXPECT_EQ(c.compared, static_cast<int>(ParameterCatalogue().size()));
    EXPECT_EQ(DifferenceCountText(c), QStringLiteral("Отличается: 10 из %1").arg(c.compared));
    EXPECT_EQ(RowOf(c, "AI3: MAX").a, QStringLiteral("14.00"));
    EXPECT_EQ(RowOf(c, "AI3: MAX").b, QStringLiteral("20.00"));
    EXPECT_TRUE(c.variantWarning.isEmpty());
}

TEST(Compare, DifferingRowsAreTickedButNetworkAndCalibrationAreNot) {
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    b.tIns.t[0].min = -50.0f;
    b.ethernet.ip[3] = 7;
    b.ethernet.bacnetPort = 47809;
    b.ethernet.rtuAddress = 5;
    b.tIns.t[0].calCode = 1234;
    b.aoCal[2].dacCal = 99;
    const Comparison c = CompareConfigurations(a, b, true);
    EXPECT_TRUE(RowOf(c, "T1: MIN").ticked);
    for (const char* name : {"IP адрес", "BACnet/IP: Порт", "Modbus RTU: Адрес", "T1: Калибровочный код",
                             "AO3: Калибровка ЦАП"}) {
        EXPECT_TRUE(RowOf(c, name).differs) << name;
        EXPECT_FALSE(RowOf(c, name).ticked) << name;
    }
    EXPECT_FALSE(RowOf(c, "AO3: Калибровка ЦАП").writable);
    EXPECT_TRUE(c.networkDiffers);
    EXPECT_TRUE(c.calibrationDiffers);
    // Equal rows are never ticked.
    EXPECT_FALSE(RowOf(c, "T2: MIN").ticked);
}

TEST(Compare, AnAllZeroEthernetSectionHoldsNoNetworkSettings) {
    Configuration module = SampleConfiguration();
    ConfigFileImage image = ImageFromConfiguration(SampleConfiguration());
    std::memset(&image.ethernet, 0, sizeof image.ethernet);
    const Configuration file = ConfigurationFromImage(image);
    EXPECT_FALSE(file.has(ConfigRecord::Ethernet));
    EXPECT_FALSE(file.has(ConfigRecord::Appointments));
    const Comparison c = CompareConfigurations(module, file, true);
    EXPECT_EQ(c.differing, 0);
    EXPECT_FALSE(RowOf(c, "IP адрес").inB);
    EXPECT_TRUE(RowOf(c, "IP адрес").b.isEmpty());
    EXPECT_FALSE(RowOf(c, "IP адрес").differs);
    EXPECT_FALSE(c.networkDiffers);
    // Network and descriptions are not counted as compared.
    int expected = 0;
    for (const ParameterRow& row : ParameterCatalogue())
        expected += row.record != ConfigRecord::Ethernet && row.record != ConfigRecord::Appointments;
    EXPECT_EQ(c.compared, expected);
}

TEST(Compare, AnotherMicrocontrollerVariantIsWarnedAbout) {
    Configuration module = SampleConfiguration();
    module.softwareCode = 0x8101;
    Configuration file = module;
    file.softwareCode = 0x8A01;
    const Comparison c = CompareConfigurations(module, file, true);
    EXPECT_TRUE(c.variantWarning.contains(QStringLiteral("GD32F450")));
    EXPECT_TRUE(c.variantWarning.contains(QStringLiteral("STM32F407")));
    // A file saved before any module answered names no variant.
    file.softwareCode = 0;
    EXPECT_TRUE(CompareConfigurations(module, file, true).variantWarning.isEmpty());
    file.softwareCode = 0x8100;
    EXPECT_TRUE(CompareConfigurations(module, file, false).variantWarning.isEmpty());
}

TEST(Compare, ModuleRecordsNotYetReadAreAbsent) {
    DeviceModel model;
    model.exchange.sntp.tzOffset = 10800;
    model.SntpValid = true;
    const Configuration c = ConfigurationFromModule(model);
    EXPECT_TRUE(c.has(ConfigRecord::Sntp));
    EXPECT_EQ(c.sntp.tzOffset, 10800);
    const std::vector<ConfigRecord> unread = UnreadRecords(c, {ConfigRecord::Sntp, ConfigRecord::TIns});
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0], ConfigRecord::TIns);
}

TEST(Compare, ImageRoundTripKeepsEveryRecordTheFileHolds) {
    const Configuration a = SampleConfiguration();
    const ConfigFileImage image = ImageFromConfiguration(a);
    const Configuration b = ConfigurationFromImage(image);
    const Comparison c = CompareConfigurations(a, b, false);
    EXPECT_EQ(c.differing, 0);
    EXPECT_EQ(b.softwareCode, a.softwareCode);
}

TEST(Compare, ReadingAFileRunsTheLoadersChecks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.cfg"));
    ConfigFileImage image = ImageFromConfiguration(SampleConfiguration());
    image.sntp.tzOffset += 1;  // CRC no longer matches
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(&image), sizeof image);
    f.close();
    FakePrompts prompts;
    prompts.expectMessage(QStringLiteral("Ошибка!\n Некорректный формат файла: %1").arg(path));
    EXPECT_FALSE(ReadConfigurationFile(prompts, path).has_value());
    prompts.expectMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(dir.filePath("none.cfg")));
    EXPECT_FALSE(ReadConfigurationFile(prompts, dir.filePath("none.cfg")).has_value());
}

}  // namespace
}  // namespace rkv::test
