// rkv210-cli-emulated, the program itself: the command line against emulated
// modules set up by the environment (count, faults), as a trainer runs it.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFile>
#include <QJsonArray>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/under_wine.h"

namespace {

struct Ran {
    int status = -1;
    QString out;
    QString err;
};

Ran RunEmulated(const QStringList& args, const QStringList& environment) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : environment) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(RKV210_CLI_EMULATED), args);
    EXPECT_TRUE(process.waitForFinished(60000));
    Ran r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

std::vector<QJsonObject> Results(const QString& out) {
    std::vector<QJsonObject> results;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o["event"].toString() == "result") results.push_back(o);
    }
    return results;
}

TEST(CliEmulated, TwoModulesEachWithItsSerialAndPath) {
    const Ran r = RunEmulated({"list"}, {"RKV210_EMULATED_MODULES=2"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("/dev/hidraw-emu0") && r.out.contains("серийный номер 2206001")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("/dev/hidraw-emu1") && r.out.contains("серийный номер 2206002")) << r.out.toStdString();
    const Ran one = RunEmulated({"--device", "/dev/hidraw-emu1", "--json", "status"}, {"RKV210_EMULATED_MODULES=2"});
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(Results(one.out).size(), 1u);
    EXPECT_EQ(Results(one.out)[0]["serial"].toString(), "2206002");
}

TEST(CliEmulated, OneOfTwoUnpluggedFailsAloneWithStatusSix) {
    const Ran r = RunEmulated({"--all", "--json", "status"},
                              {"RKV210_EMULATED_MODULES=2", "RKV210_EMULATOR_UNPLUG_AFTER=2:3"});
    EXPECT_EQ(r.status, 6) << r.out.toStdString();
    const auto results = Results(r.out);
    ASSERT_EQ(results.size(), 2u) << r.out.toStdString();
    for (const QJsonObject& o : results) {
        if (o["device"].toString() == "/dev/hidraw-emu1") {
            EXPECT_EQ(o["exitStatus"].toInt(), 6);
            EXPECT_FALSE(o["error"].toString().isEmpty());
        } else {
            EXPECT_EQ(o["exitStatus"].toInt(), 0);
            EXPECT_EQ(o["serial"].toString(), "2206001");
        }
    }
}

TEST(CliEmulated, NamedFaultsGiveTheirExitStatus) {
    EXPECT_EQ(RunEmulated({"status"}, {"RKV210_EMULATOR_NO_ACCESS=1"}).status, 4);
    EXPECT_EQ(RunEmulated({"--timeout", "1", "status"}, {"RKV210_EMULATOR_SILENT=1"}).status, 6);
}

TEST(CliEmulated, ABuildingsPassGivesEachUnitItsRowAndEachAnswersOnItsAddress) {
#if defined(__SANITIZE_THREAD__)
    // The emulated modules' network sides run in Qt threads and are started
    // and stopped through Qt's queued calls, whose locks ThreadSanitizer
    // cannot see (Qt is not built for it): every handshake reads as a race.
    // The release and AddressSanitizer builds run this test.
    GTEST_SKIP() << "Qt's cross-thread calls under ThreadSanitizer";
#endif
    // Wine 8 binds a UDP socket on 127.0.0.2 and above to every address, so
    // an emulated module there answers Who-Is from 127.0.0.1 and its check
    // fails; on Windows and Linux each answers from its own address.
    if (rkv::test::UnderWine()) GTEST_SKIP() << "Wine answers UDP on 127.0.0.2 and above from 127.0.0.1";
    QTemporaryDir dir;
    const QStringList env{"RKV210_EMULATED_MODULES=3", "RKV210_EMULATOR_FIXED=1"};
    const QString plant = dir.filePath("plant.cfg");
    ASSERT_EQ(RunEmulated({"--device", "/dev/hidraw-emu0", "backup", plant}, env).status, 0);
    // The emulated modules answer on the network at 127.0.0.2, .3 and .4.
    QFile units(dir.filePath("units.csv"));
    ASSERT_TRUE(units.open(QIODevice::WriteOnly));
    units.write("serial;ip;mask;modbus-address;comment\n"
                "2206001;127.0.0.2;255.0.0.0;11;Насос 1\n"
                "2206002;127.0.0.3;255.0.0.0;12;Насос 2\n"
                "2206003;127.0.0.4;255.0.0.0;13;Вентиляция\n");
    units.close();
    const Ran r = RunEmulated({"--all", "--json", "restore", plant, "--units", units.fileName(), "then", "netcheck"}, env);
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    const auto results = Results(r.out);
    ASSERT_EQ(results.size(), 3u);
    for (const QJsonObject& o : results) {
        const int n = o["serial"].toString().right(1).toInt();
        const QJsonObject values = o["values"].toObject();
        EXPECT_EQ(values["ip"].toString(), QStringLiteral("127.0.0.%1").arg(n + 1));
        EXPECT_EQ(values["modbus-address"].toString(), QString::number(10 + n));
        EXPECT_EQ(o["steps"].toArray().at(1).toObject()["exitStatus"].toInt(), 0);
    }
    EXPECT_EQ(r.out.count(QStringLiteral("\"step\":\"result\"")), 3) << r.out.toStdString();
}

}  // namespace
