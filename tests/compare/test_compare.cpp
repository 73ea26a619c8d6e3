// Comparison of two configurations row by row.
#include <QTemporaryDir>
#include <set>

#include "compare_fixture.h"
#include "operations/selective_write.h"
#include "support/fake_prompts.h"

namespace rkv::test {
namespace {

// Collects the catalogue names of the differing rows; r.row indexes ParameterCatalogue().
std::set<QString> DifferingNames(const Comparison& c) {
    std::set<QString> names;
    for (const CompareRow& r : c.rows)
        if (r.differs) names.insert(ParameterCatalogue()[r.row].name);
    return names;
}

// Looks a row up by its catalogue name; this relies on c.rows being in catalogue order, one row
// per catalogue entry.
const CompareRow& RowOf(const Comparison& c, const char* name) { return c.rows[RowIndex(QString::fromUtf8(name))]; }

// Fields are changed across several records. Only interpreted fields may give rows: the reserved
// bytes and the spare field are changed too and must add nothing.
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
    // Ten changed interpreted fields give ten differing rows; the two uninterpreted ones add none.
    EXPECT_EQ(c.differing, 10);
    // When both sides hold every record, every catalogue row is compared.
    EXPECT_EQ(c.compared, static_cast<int>(ParameterCatalogue().size()));
    EXPECT_EQ(DifferenceCountText(c), QStringLiteral("Отличается: 10 из %1").arg(c.compared));
    // Values are shown with two decimals: the sample's 14 on one side and the new 20 on the other.
    EXPECT_EQ(RowOf(c, "AI3: MAX").a, QStringLiteral("14.00"));
    EXPECT_EQ(RowOf(c, "AI3: MAX").b, QStringLiteral("20.00"));
    EXPECT_TRUE(c.variantWarning.isEmpty());
}

// The ordinary row T1: MIN starts ticked. The network rows and the calibration rows differ but
// start unticked, and the output DAC calibration cannot be written at all.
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
    // The comparison also marks that network and calibration rows are among the differences.
    EXPECT_TRUE(c.networkDiffers);
    EXPECT_TRUE(c.calibrationDiffers);
    // Equal rows are never ticked.
    EXPECT_FALSE(RowOf(c, "T2: MIN").ticked);
}

// The module is complete, but the file's Ethernet section is zeroed. Such a file is read as having
// neither the Ethernet nor the Appointments record.
TEST(Compare, AnAllZeroEthernetSectionHoldsNoNetworkSettings) {
    Configuration module = SampleConfiguration();
    ConfigFileImage image = ImageFromConfiguration(SampleConfiguration());
    std::memset(&image.ethernet, 0, sizeof image.ethernet);
    const Configuration file = ConfigurationFromImage(image);
    EXPECT_FALSE(file.has(ConfigRecord::Ethernet));
    EXPECT_FALSE(file.has(ConfigRecord::Appointments));
    // Rows of an absent record are kept but not filled on that side: inB is false, the text is
    // empty and the row never differs.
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

// Two different software codes give a warning that names both microcontrollers.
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
    // With the last argument false, the different code 0x8100 gives no warning either.
    file.softwareCode = 0x8100;
    EXPECT_TRUE(CompareConfigurations(module, file, false).variantWarning.isEmpty());
}

// Only records flagged valid in the model become present in the configuration; UnreadRecords
// returns those of the requested list that are absent.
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

// Turning a configuration into a file image and back keeps every row and the software code.
TEST(Compare, ImageRoundTripKeepsEveryRecordTheFileHolds) {
    const Configuration a = SampleConfiguration();
    const ConfigFileImage image = ImageFromConfiguration(a);
    const Configuration b = ConfigurationFromImage(image);
    const Comparison c = CompareConfigurations(a, b, false);
    EXPECT_EQ(c.differing, 0);
    EXPECT_EQ(b.softwareCode, a.softwareCode);
}

// ReadConfigurationFile reports through the prompts and returns nothing, both for a corrupt file
// and for a missing one.
TEST(Compare, ReadingAFileRunsTheLoadersChecks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.cfg"));
    ConfigFileImage image = ImageFromConfiguration(SampleConfiguration());
    image.sntp.tzOffset += 1;  // CRC no longer matches
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The raw image is written after the change, so the stored checksum is not updated and the
    // loader's check fails.
    f.write(reinterpret_cast<const char*>(&image), sizeof image);
    f.close();
    // FakePrompts is told the exact message to expect before each read.
    FakePrompts prompts;
    prompts.expectMessage(QStringLiteral("Ошибка!\n Некорректный формат файла: %1").arg(path));
    EXPECT_FALSE(ReadConfigurationFile(prompts, path).has_value());
    prompts.expectMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(dir.filePath("none.cfg")));
    EXPECT_FALSE(ReadConfigurationFile(prompts, dir.filePath("none.cfg")).has_value());
}

}  // namespace
}  // namespace rkv::test

namespace rkv::test {
namespace {

// One differing row of each kind: an ordinary one, a network one, a
// calibration one with a write command, and the outputs' calibration that no
// command writes.
struct Differences {
    Configuration module = SampleConfiguration();
    Configuration file = SampleConfiguration();
    Differences() {
        // The module's code 500 against the file's 0 gives the "500 → 0" text the calibration
        // question test expects.
        module.tIns.t[0].calCode = 500;
        file.tIns.t[0].calCode = 0;   // T1: Калибровочный код
        file.tIns.t[0].min = -40.0f;  // T1: MIN
        file.ethernet.rtuAddress = 7; // Modbus RTU: Адрес
        file.aoCal[0].dacCal = 99;    // AO1: Калибровка ЦАП
    }
};

// One mode of the compare dialog, with the tick rules expected for the three kinds of row in
// Differences.
struct TickCase {
    const char* name;
    CompareMode mode;
    bool serviceMode;
    bool ownHistory;
    // tickable / ticked at first for: ordinary, network, calibration
    bool ordinaryTickable, ordinaryTicked;
    bool networkTickable, networkTicked;
    // Calibration has no "ticked at first" field: it must never be ticked at first in any mode.
    bool calibrationTickable;
};

class TickRules : public ::testing::TestWithParam<TickCase> {};

// The names a.cfg and b.cfg are what the notes use for the two sides.
CompareSetup SetupOf(const TickCase& c) {
    CompareSetup s;
    s.mode = c.mode;
    s.serviceMode = c.serviceMode;
    s.ownHistory = c.ownHistory;
    s.nameA = QStringLiteral("a.cfg");
    s.nameB = QStringLiteral("b.cfg");
    return s;
}

// Rows ticked when the comparison is built, in catalogue order.
std::vector<int> TickedAtFirst(const Comparison& c) {
    std::vector<int> rows;
    for (const CompareRow& r : c.rows)
        if (r.ticked) rows.push_back(r.row);
    return rows;
}

// Every row the user may tick, standing in for ticking all of them by hand.
std::vector<int> EveryTickable(const Comparison& c) {
    std::vector<int> rows;
    for (const CompareRow& r : c.rows)
        if (r.tickable) rows.push_back(r.row);
    return rows;
}

TEST_P(TickRules, WhatMayBeTickedWhatIsTickedAtFirstAndTheNoteAgree) {
    const TickCase& tc = GetParam();
    const Differences d;
    const CompareSetup setup = SetupOf(tc);
    const Comparison c = CompareConfigurations(d.module, d.file, setup);
    const CompareRow& ordinary = c.rows[RowIndex(QStringLiteral("T1: MIN"))];
    const CompareRow& network = c.rows[RowIndex(QStringLiteral("Modbus RTU: Адрес"))];
    const CompareRow& calibration = c.rows[RowIndex(QStringLiteral("T1: Калибровочный код"))];
    const CompareRow& aoCal = c.rows[RowIndex(QStringLiteral("AO1: Калибровка ЦАП"))];
    // All four rows must differ, or the tick checks below would pass trivially.
    ASSERT_TRUE(ordinary.differs && network.differs && calibration.differs && aoCal.differs);

    EXPECT_EQ(ordinary.tickable, tc.ordinaryTickable);
    EXPECT_EQ(ordinary.ticked, tc.ordinaryTicked);
    EXPECT_EQ(network.tickable, tc.networkTickable);
    EXPECT_EQ(network.ticked, tc.networkTicked);
    EXPECT_EQ(calibration.tickable, tc.calibrationTickable);
    EXPECT_FALSE(calibration.ticked) << "calibration is never ticked at first";
    EXPECT_FALSE(aoCal.tickable) << "no command writes the outputs' calibration";
    // Nothing is ticked at first that may not be ticked, and nothing equal.
    for (const CompareRow& r : c.rows) {
        if (r.ticked) {
            EXPECT_TRUE(r.tickable && r.differs) << ParameterCatalogue()[r.row].name.toStdString();
        }
    }

    // The note follows the ticks: at first, and with every tickable row ticked by hand.
    const QString first = TickNote(c, TickedAtFirst(c), setup);
    const QString all = TickNote(c, EveryTickable(c), setup);
    const QString none = TickNote(c, {}, setup);
    // Without a module the notes stay empty in every tick state, since nothing is written.
    if (!setup.withModule()) {
        EXPECT_TRUE(first.isEmpty() && all.isEmpty() && none.isEmpty()) << "two files: nothing is written";
        return;
    }
    const QString networkTicked = QStringLiteral("Отмечены сетевые настройки (Modbus RTU)");
    const QString networkLeft = QStringLiteral("Сетевые настройки (Modbus RTU) не отмечены");
    EXPECT_EQ(first.contains(networkTicked), tc.networkTicked) << first.toStdString();
    EXPECT_EQ(first.contains(networkLeft), !tc.networkTicked) << first.toStdString();
    EXPECT_TRUE(all.contains(networkTicked)) << all.toStdString();
    EXPECT_FALSE(all.contains(networkLeft)) << all.toStdString();
    EXPECT_TRUE(none.contains(networkLeft)) << none.toStdString();
    const QString calibrationTicked = QStringLiteral("Отмечена калибровка модуля (T1: Калибровочный код)");
    EXPECT_FALSE(first.contains(calibrationTicked));
    EXPECT_EQ(all.contains(calibrationTicked), tc.calibrationTickable) << all.toStdString();
    // A calibration row that may not be ticked is explained as never written; one that may be
    // ticked is explained as left unticked.
    if (!tc.calibrationTickable) {
        EXPECT_TRUE(all.contains(QStringLiteral("Калибровка принадлежит модулю и не записывается.")));
    } else {
        EXPECT_TRUE(none.contains(QStringLiteral("Калибровка принадлежит модулю и не отмечена.")));
    }
    // A row that may not be ticked changes no note, even when named.
    std::vector<int> forced = EveryTickable(c);
    forced.push_back(calibration.row);
    if (!tc.calibrationTickable) {
        EXPECT_EQ(TickNote(c, forced, setup), all);
    }
}

// Fields after the mode are service mode, own history, then tickable and ticked-at-first for the
// ordinary row, the same for the network row, and calibration tickable. In these cases the network
// row starts ticked only when restoring from the module's own history. Calibration is tickable in
// service mode with a module, and never with two files.
INSTANTIATE_TEST_SUITE_P(
    Modes, TickRules,
    ::testing::Values(
        TickCase{"CompareWithFile", CompareMode::ModuleWithFile, false, false, true, true, true, false, false},
        TickCase{"CompareWithFileService", CompareMode::ModuleWithFile, true, false, true, true, true, false, true},
        TickCase{"TwoFiles", CompareMode::TwoFiles, false, false, false, false, false, false, false},
        TickCase{"TwoFilesService", CompareMode::TwoFiles, true, false, false, false, false, false, false},
        TickCase{"HistoryCompare", CompareMode::ModuleWithHistory, false, true, true, true, true, false, false},
        TickCase{"HistoryRestore", CompareMode::RestoreHistory, false, true, true, true, true, true, false},
        TickCase{"HistoryRestoreService", CompareMode::RestoreHistory, true, true, true, true, true, true, true},
        TickCase{"RestoreOtherModulesEntry", CompareMode::RestoreHistory, false, false, true, true, true, false,
                 false}),
    [](const ::testing::TestParamInfo<TickCase>& param) { return std::string(param.param.name); });

// Every calibration row differs and every other field changed in the same records differs too, so
// one plan can show calibration kept apart from the rest of its record.
TEST(Compare, CalibrationNeverReachesAWritePlanUnlessAllowed) {
    // Every calibration row differs, and every row is chosen.
    Configuration module = SampleConfiguration();
    Configuration file = module;
    for (int n = 0; n < 4; ++n) {
        module.tIns.t[n].calCode = static_cast<uint16_t>(500 + n);
        file.tIns.t[n].calCode = static_cast<uint16_t>(n);
        file.tIns.t[n].max = 100.0f;
    }
    for (int n = 0; n < 6; ++n) {
        module.aIns.a[n].calCode = static_cast<uint16_t>(700 + n);
        file.aIns.a[n].calCode = static_cast<uint16_t>(n);
        file.aIns.a[n].max = 20.0f;
    }
    std::vector<int> every;
    for (size_t i = 0; i < ParameterCatalogue().size(); ++i) every.push_back(static_cast<int>(i));
    const std::vector<int> calibration = CalibrationRowsOf(every);
    // 14 is the number of calibration rows in the whole catalogue.
    EXPECT_EQ(calibration.size(), 14u);

    // Without permission the plan takes the file's other fields but keeps the module's calibration
    // codes in the records it writes.
    const WritePlan plain = PlanSelectiveWrite(module, file, every);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(plain.target.tIns.t[n].calCode, module.tIns.t[n].calCode) << "T" << n + 1;
        EXPECT_EQ(plain.target.tIns.t[n].max, 100.0f) << "the rest of the record is written";
    }
    for (int n = 0; n < 6; ++n) EXPECT_EQ(plain.target.aIns.a[n].calCode, module.aIns.a[n].calCode) << "AI" << n + 1;
    // No calibration row is reported as planned.
    for (int row : plain.rows) EXPECT_TRUE(CalibrationRowsOf({row}).empty()) << row;

    // Only the calibration chosen: nothing to write at all.
    EXPECT_TRUE(PlanSelectiveWrite(module, file, calibration).records.empty());

    // Allowed (ticked by hand in service mode and confirmed): written.
    const WritePlan allowed = PlanSelectiveWrite(module, file, calibration, true);
    // With permission the file's codes are written, but only the chosen rows: T1's MAX stays at
    // the module's value.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(allowed.target.tIns.t[n].calCode, file.tIns.t[n].calCode);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(allowed.target.aIns.a[n].calCode, file.aIns.a[n].calCode);
    EXPECT_EQ(allowed.target.tIns.t[0].max, module.tIns.t[0].max) << "only the chosen rows";
    // The records are listed with TIns before AIns.
    EXPECT_EQ(allowed.records, (std::vector<ConfigRecord>{ConfigRecord::TIns, ConfigRecord::AIns}));
}

// Each calibration row is named with the module's value, an arrow and the file's value.
TEST(Compare, TheCalibrationQuestionNamesEachRowWithBothValues) {
    const Differences d;
    CompareSetup setup;
    setup.serviceMode = true;
    const Comparison c = CompareConfigurations(d.module, d.file, setup);
    const QString q = CalibrationWriteQuestion(c, {RowIndex(QStringLiteral("T1: Калибровочный код"))});
    EXPECT_TRUE(q.contains(QStringLiteral("T1: Калибровочный код: 500 → 0"))) << q.toStdString();
}

// The count passed in, 3, is shown in the question. A variant warning is put in front, and the
// question itself stays the same.
TEST(Compare, TheWriteQuestionRepeatsTheOtherMicrocontrollersWarning) {
    const Differences d;
    Configuration other = d.file;
    other.softwareCode = 0x8A01;
    const Comparison same = CompareConfigurations(d.module, d.file, CompareSetup{});
    EXPECT_EQ(WriteQuestion(same, 3), QStringLiteral("Записать отмеченные параметры (3) в память контроллера?"));
    const Comparison c = CompareConfigurations(d.module, other, CompareSetup{});
    ASSERT_FALSE(c.variantWarning.isEmpty());
    const QString q = WriteQuestion(c, 3);
    EXPECT_TRUE(q.startsWith(c.variantWarning)) << q.toStdString();
    EXPECT_TRUE(q.endsWith(QStringLiteral("Записать отмеченные параметры (3) в память контроллера?")));
}

// One side or both may lack the Ethernet record; notes lists the texts expected in absenceNotes,
// in this order.
struct AbsenceCase {
    const char* name;
    CompareMode mode;
    bool aHasNetwork;
    bool bHasNetwork;
    QStringList notes;
};

class NetworkAbsence : public ::testing::TestWithParam<AbsenceCase> {};

// b's Modbus address differs from a's, so the row differs only when both sides hold the network
// record.
TEST_P(NetworkAbsence, ASideWithoutNetworkSettingsIsNamed) {
    const AbsenceCase& tc = GetParam();
    Configuration a = SampleConfiguration();
    Configuration b = a;
    b.ethernet.rtuAddress = 9;  // would differ, were it there
    a.setPresent(ConfigRecord::Ethernet, tc.aHasNetwork);
    b.setPresent(ConfigRecord::Ethernet, tc.bHasNetwork);
    CompareSetup setup;
    setup.mode = tc.mode;
    setup.nameA = QStringLiteral("a.cfg");
    setup.nameB = QStringLiteral("b.cfg");
    const Comparison c = CompareConfigurations(a, b, setup);
    EXPECT_EQ(c.absenceNotes, tc.notes);
    EXPECT_EQ(c.rows[RowIndex(QStringLiteral("Modbus RTU: Адрес"))].differs, tc.aHasNetwork && tc.bHasNetwork);
}

// In ModuleWithFile, a is the module and b is the file, so only b is named as a file.
INSTANTIATE_TEST_SUITE_P(
    Sides, NetworkAbsence,
    ::testing::Values(
        AbsenceCase{"Both", CompareMode::TwoFiles, true, true, {}},
        AbsenceCase{"FirstFileLacks", CompareMode::TwoFiles, false, true,
                    {QStringLiteral("Файл a.cfg не содержит сетевых настроек: они не сравниваются")}},
        AbsenceCase{"SecondFileLacks", CompareMode::TwoFiles, true, false,
                    {QStringLiteral("Файл b.cfg не содержит сетевых настроек: они не сравниваются")}},
        AbsenceCase{"NeitherFile", CompareMode::TwoFiles, false, false,
                    {QStringLiteral("Файл a.cfg не содержит сетевых настроек: они не сравниваются"),
                     QStringLiteral("Файл b.cfg не содержит сетевых настроек: они не сравниваются")}},
        AbsenceCase{"FileAgainstModule", CompareMode::ModuleWithFile, true, false,
                    {QStringLiteral("Файл b.cfg не содержит сетевых настроек: они не сравниваются")}},
        // The module's unread record is named apart, not as a file.
        AbsenceCase{"ModuleUnread", CompareMode::ModuleWithFile, false, true, {}}),
    [](const ::testing::TestParamInfo<AbsenceCase>& param) { return std::string(param.param.name); });

// One pair of values for T1: MIN and AO1 at start, and whether their rows must differ.
struct FloatCase {
    const char* name;
    float a;
    float b;
    bool differs;
};

// The float cases run in both locales, so the shown texts are compared with a point and with a
// comma.
class FloatRows : public ::testing::TestWithParam<FloatCase> {};

// The body in the C locale, then under the Russian desktop's (decimal comma).
template <typename Body>
void InEachLocale(Body body) {
    {
        // The trace label tells which locale pass a failure came from.
        SCOPED_TRACE("locale C");
        body();
    }
    {
        SCOPED_TRACE("ru_RU.UTF-8");
        // russian exists only in this block, so only the second pass runs under the Russian
        // locale.
        RussianLocale russian;
        body();
    }
}

// A row differs exactly when its two shown texts differ. For example, 2.004 and 1.996 both show as
// 2.00, while 100000.02f shows as 100000.02 against 100000.00.
TEST_P(FloatRows, AMarkedRowNeverShowsTheSameTextOnBothSides) {
    const FloatCase& tc = GetParam();
    InEachLocale([&] {
        Configuration a = SampleConfiguration();
        Configuration b = a;
        a.tIns.t[0].min = tc.a;
        b.tIns.t[0].min = tc.b;
        a.wdr.aoStart[0] = tc.a;
        b.wdr.aoStart[0] = tc.b;
        const Comparison c = CompareConfigurations(a, b, true);
        for (const char* name : {"T1: MIN", "AO1: При старте"}) {
            const CompareRow& r = c.rows[RowIndex(QString::fromUtf8(name))];
            EXPECT_EQ(r.differs, tc.differs) << name << ": " << r.a.toStdString() << " / " << r.b.toStdString();
            // This ties differs to the texts, so a marked row never shows the same text on both
            // sides.
            EXPECT_EQ(r.differs, r.a != r.b) << name;
        }
        // Equal at the shown precision: nothing to write either.
        const WritePlan plan = PlanSelectiveWrite(a, b, {RowIndex(QStringLiteral("T1: MIN"))});
        EXPECT_EQ(plan.rows.empty(), !tc.differs);
    });
}

INSTANTIATE_TEST_SUITE_P(Values, FloatRows,
                         ::testing::Values(FloatCase{"Same", 1.25f, 1.25f, false},
                                           FloatCase{"NextFloatUp", 0.0f, 1e-30f, false},
                                           FloatCase{"NoiseBelowTheShownDecimals", 0.1f, 0.1f + 1e-6f, false},
                                           FloatCase{"RoundsTheSame", 2.004f, 1.996f, false},
                                           FloatCase{"LastShownDecimal", 2.00f, 2.01f, true},
                                           FloatCase{"Sign", 5.0f, -5.0f, true},
                                           FloatCase{"Large", 100000.0f, 100000.02f, true}),
                         [](const ::testing::TestParamInfo<FloatCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace rkv::test
