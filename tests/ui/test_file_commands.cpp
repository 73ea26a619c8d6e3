// The main window's file commands without a window: the controller asks
// through the scripted prompts and hands the comparison, the history and the
// settings page to a recording view.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

#include "app/command_line.h"
#include "app/config_file.h"
#include "model/commands.h"
#include "operations/config_compare.h"
#include "tests/support/fake_prompts.h"
#include "ui/main/file_commands.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

constexpr uint16_t kStm = 0x8100;  // STM32F407
constexpr uint16_t kGd = 0x8A00;   // GD32F450

// RecordingViews stands in for the window: each view call is logged by name in calls, in order,
// and the arguments of the latest comparison and history request are kept, so a test checks what
// the commands handed over without opening anything.
class RecordingViews final : public FileCommandViews {
public:
    void showLoadedConfiguration() override { calls.push_back("showLoaded"); }
    void collectForWriteAll() override { calls.push_back("collect"); }
    void compareWithModule(const Configuration& file, const CompareSetup& s, const QString& t) override {
        calls.push_back("compareWithModule");
        compared = file;
        setup = s;
        title = t;
    }
    void compareFiles(const Configuration&, const QString& first, const Configuration&, const QString& second) override {
        calls.push_back("compareFiles");
        paths = {first, second};
    }
    std::optional<HistoryChoice> chooseHistoryEntry(const QString& root, const QString& serial, bool) override {
        calls.push_back("history");
        historyRoot = root;
        historySerial = serial;
        // The answer is whatever the test put in historyChoice; an empty optional plays the
        // history window closed without a choice.
        return historyChoice;
    }

    std::vector<std::string> calls;
    std::optional<Configuration> compared;
    CompareSetup setup;
    QString title;
    QStringList paths;
    QString historyRoot, historySerial;
    std::optional<HistoryChoice> historyChoice;
};

class FileCommandsTest : public ::testing::Test {
protected:
    // Every test starts from a model with default values, and the temporary folder must exist
    // because savedFile writes its files there.
    FileCommandsTest() {
        ApplyDefaults(model);
        EXPECT_TRUE(folder.isValid());
    }

    // A sound configuration file saved from a module of `code`, its T1
    // correction `correction`.
    QString savedFile(const QString& name, uint16_t code, float correction = 0.0f) {
        // A separate model is saved so the test's own model stays as it is; only the software code
        // and the T1 correction differ from the defaults, which makes a loaded file recognisable.
        DeviceModel other;
        ApplyDefaults(other);
        other.SoftwareCode.store(code);
        other.calibrate.tIns.t[0].correction = correction;
        // The save gets its own quiet prompts so none of its messages end up in the test's
        // scripted prompts.
        FakePrompts quiet;
        const QString path = folder.filePath(name);
        EXPECT_TRUE(SaveConfiguration(other, quiet, path));
        return path;
    }

    DeviceModel model;
    FakePrompts prompts;
    RecordingViews views;
    // The commands are built over model, prompts and views, which are declared above them and so
    // are constructed first; moving this member higher would hand them unbuilt objects.
    FileCommands commands{model, prompts, views};
    QTemporaryDir folder;
};

// Loading a file of the other microcontroller asks first, with the
// comparison's warning; a file of the same or an unknown microcontroller
// loads at once.
TEST_F(FileCommandsTest, LoadWarnsOfAFileOfTheOtherMicrocontroller) {
    // This exact text is checked only when the module is the STM one (see the check against
    // question below); the other direction names the two microcontrollers the other way round.
    const QString question = QStringLiteral(
        "Внимание: файл сохранён с модуля на микроконтроллере GD32F450, а этот модуль построен на STM32F407.\n\n"
        "Загрузить конфигурацию из файла?");
    // Each case gives the module's code, the file's code, whether a question is expected, the
    // answer scripted for it and whether the file's values reach the model.
    const struct {
        uint16_t module, file;
        bool asked;
        PromptAnswer answer;
        bool loaded;
    } cases[] = {
        {kStm, kGd, true, PromptAnswer::Cancel, false},
        {kStm, kGd, true, PromptAnswer::Ok, true},
        {kGd, kStm, true, PromptAnswer::Ok, true},
        {kStm, kStm, false, PromptAnswer::Ok, true},
        {0, kGd, false, PromptAnswer::Ok, true},       // no module has told its variant
        {kStm, 0x1200, false, PromptAnswer::Ok, true},  // a file of no known variant
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Each case saves its own file (f0.cfg, f1.cfg, ...) with correction 7.5 while the model
        // is reset to 0 and a known path, so a load shows as 7.5 and a changed ConfigPath.
        const QString path = savedFile(QStringLiteral("f%1.cfg").arg(n++), c.file, 7.5f);
        model.SoftwareCode.store(c.module);
        model.calibrate.tIns.t[0].correction = 0.0f;
        model.ConfigPath = QStringLiteral("RKV210.cfg");
        views.calls.clear();
        prompts.clear();
        prompts.expectChooseFile(path);
        // The question is scripted only where one is expected; scriptDone then fails if it is not
        // asked, and the count of shown messages fails if an unscripted one appears.
        if (c.asked) prompts.expectMessage(QString(), c.answer);
        commands.loadConfiguration();
        EXPECT_TRUE(prompts.scriptDone());
        const std::vector<QString> shown = prompts.messageTexts();
        ASSERT_EQ(shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const RecordedPrompt asked = prompts.recorded().back();  // a copy: recorded() returns by value
            EXPECT_EQ(asked.icon, PromptIcon::Warning);
            EXPECT_EQ(asked.buttons, PromptButtons::OkCancel);
            if (c.module == kStm) EXPECT_EQ(asked.text, question);
            // The same words as the comparison's red warning for this file.
            Configuration module;
            module.softwareCode = c.module;
            std::optional<Configuration> file = ReadConfigurationFile(prompts, path);
            ASSERT_TRUE(file);
            const QString warning =
                CompareConfigurations(module, *file, CompareSetup{}).variantWarning + QStringLiteral("\n\n");
            EXPECT_EQ(asked.text.left(warning.size()), warning);
        }
        // A loaded file brings its 7.5 correction and its path and shows the page once; a
        // cancelled one leaves the model, the path and the views untouched.
        EXPECT_EQ(model.calibrate.tIns.t[0].correction, c.loaded ? 7.5f : 0.0f);
        EXPECT_EQ(model.ConfigPath, c.loaded ? path : QStringLiteral("RKV210.cfg"));
        EXPECT_EQ(views.calls, c.loaded ? std::vector<std::string>{"showLoaded"} : std::vector<std::string>{});
    }
}

// A damaged file is named by the loader's own message; nothing is asked,
// loaded or shown.
TEST_F(FileCommandsTest, DamagedFileIsToldOnceAndNothingLoads) {
    const QString path = savedFile(QStringLiteral("bad.cfg"), kGd, 7.5f);
    // Opening for ReadWrite keeps the rest of the file, so only the one byte at offset 100 is
    // overwritten.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write("\xFF", 1);
    file.close();
    // Both with a known module and with one that has not told its variant, the single message is
    // the loader's error: no microcontroller question comes before it.
    for (uint16_t module : {kStm, uint16_t(0)}) {
        SCOPED_TRACE(module);
        model.SoftwareCode.store(module);
        prompts.clear();
        prompts.expectChooseFile(path);
        prompts.expectMessage(QStringLiteral("Ошибка!\n Некорректный формат файла: %1").arg(path));
        commands.loadConfiguration();
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_EQ(prompts.messageTexts().size(), 1u);
        EXPECT_EQ(model.calibrate.tIns.t[0].correction, 0.0f);
        EXPECT_TRUE(views.calls.empty());
    }
}

TEST_F(FileCommandsTest, WriteLoadedCollectsThePageThenRequestsOnlyOnOk) {
    for (PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::Ok}) {
        // The requested command is cleared each round, so a request can only come from that
        // round's answer: Cancel first, then Ok.
        model.UsbRequestedCommand.store(0);
        views.calls.clear();
        prompts.clear();
        prompts.expectMessage(QStringLiteral("Записать все параметры в память контроллера?"), answer);
        commands.writeLoadedConfiguration();
        const bool ok = answer == PromptAnswer::Ok;
        EXPECT_EQ(model.UsbRequestedCommand.load(), ok ? USB_WriteAll : 0);
        EXPECT_EQ(views.calls, ok ? std::vector<std::string>{"collect"} : std::vector<std::string>{});
    }
}

// The comparison with a file is named by the file; service mode lets the
// calibration be ticked by hand.
TEST_F(FileCommandsTest, CompareWithFileOpensTheComparisonNamedByTheFile) {
    for (bool service : {false, true}) {
        SCOPED_TRACE(service);
        // StendMode is what the comparison setup's serviceMode follows.
        model.StendMode = service ? 1 : 0;
        // A file name with a space checks that the name reaches nameB and the title exactly as it
        // is.
        const QString path = savedFile(QStringLiteral("module a.cfg"), kStm, 2.5f);
        views.calls.clear();
        prompts.clear();
        prompts.expectChooseFile(path);
        commands.compareWithFile();
        ASSERT_EQ(views.calls, std::vector<std::string>{"compareWithModule"});
        // The first recorded prompt is the file chooser, checked here by its title.
        EXPECT_EQ(prompts.recorded().front().request.title, QStringLiteral("Открыть Файл..."));
        EXPECT_EQ(views.setup.mode, CompareMode::ModuleWithFile);
        EXPECT_EQ(views.setup.serviceMode, service);
        EXPECT_EQ(views.setup.nameA, QStringLiteral("В модуле"));
        EXPECT_EQ(views.setup.nameB, QStringLiteral("module a.cfg"));
        EXPECT_EQ(views.title, QStringLiteral("Сравнение с файлом: module a.cfg"));
        ASSERT_TRUE(views.compared);
        EXPECT_EQ(views.compared->tIns.t[0].correction, 2.5f);
    }
}

TEST_F(FileCommandsTest, CompareFilesNeedsBothFiles) {
    const QString a = savedFile(QStringLiteral("a.cfg"), kStm);
    const QString b = savedFile(QStringLiteral("b.cfg"), kGd);
    // Cancel at the second file: no comparison.
    prompts.expectChooseFile(a).expectChooseFile(std::nullopt);
    commands.compareFiles();
    EXPECT_TRUE(views.calls.empty());
    prompts.clear();
    prompts.expectChooseFile(a).expectChooseFile(b);
    commands.compareFiles();
    ASSERT_EQ(views.calls, std::vector<std::string>{"compareFiles"});
    EXPECT_EQ(views.paths, QStringList({a, b}));
    // Only the two choosers are recorded, in order, and each says which file it asks for.
    const std::vector<RecordedPrompt> asked = prompts.recorded();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Первый файл для сравнения..."));
    EXPECT_EQ(asked[1].text, QStringLiteral("Второй файл для сравнения..."));
}

TEST_F(FileCommandsTest, HistoryWithoutARootSaysSoAndOpensNothing) {
    // No history root has been set in this test, so the commands only inform and open no view.
    prompts.expectMessage(QStringLiteral("История конфигураций не ведётся."));
    commands.showHistory();
    EXPECT_EQ(prompts.recorded().front().icon, PromptIcon::Information);
    EXPECT_TRUE(views.calls.empty());
}

// An entry chosen in the history window opens the comparison titled by its
// date; "Восстановить..." opens it to go back, and the module's own entry
// takes its network along.
TEST_F(FileCommandsTest, HistoryEntryOpensTheComparisonOfItsKind) {
    // The root names a folder inside the temporary one; the test only checks that the commands
    // pass it on.
    commands.setHistoryRoot(folder.filePath(QStringLiteral("history")));
    const QString entry = savedFile(QStringLiteral("entry.cfg"), kStm, 1.5f);
    model.AvsncValid.store(true);
    // Year 22, month 11 and number 123 make the serial "2211123" that the history window is asked
    // for.
    model.exchange.avsnc.serialYear = 22;
    model.exchange.avsnc.serialMonth = 11;
    model.exchange.avsnc.serialNumber = 123;
    // A fixed time lets the comparison's title and nameB be compared with HistoryEntryName for the
    // same time.
    const QDateTime when(QDate(2026, 12, 17), QTime(2, 14, 19));
    // The third case's entry has another serial than the module, so it is not the module's own
    // entry and the setup's ownHistory is false.
    const struct {
        bool restore;
        const char* serial;
        CompareMode mode;
        bool own;
    } cases[] = {
        {false, "2211123", CompareMode::ModuleWithHistory, true},
        {true, "2211123", CompareMode::RestoreHistory, true},
        {true, "2101001", CompareMode::RestoreHistory, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        views.calls.clear();
        // The chosen entry is the saved file, carrying the case's serial and the fixed time,
        // together with the case's restore flag.
        views.historyChoice = FileCommandViews::HistoryChoice{{entry, QString::fromUtf8(c.serial), when}, c.restore};
        commands.showHistory();
        ASSERT_EQ(views.calls, (std::vector<std::string>{"history", "compareWithModule"}));
        EXPECT_EQ(views.historySerial, QStringLiteral("2211123")) << "the connected module's entries";
        EXPECT_EQ(views.setup.mode, c.mode);
        EXPECT_EQ(views.setup.ownHistory, c.own);
        EXPECT_EQ(views.setup.nameB, HistoryEntryName(when));
        EXPECT_EQ(views.title, HistoryEntryName(when));
    }
    // In simulation mode every module's entries; closed without a choice: nothing.
    model.SimulationMode.store(1);
    views.calls.clear();
    views.historyChoice.reset();
    commands.showHistory();
    EXPECT_EQ(views.calls, std::vector<std::string>{"history"});
    EXPECT_TRUE(views.historySerial.isEmpty());
}

}  // namespace
}  // namespace rkv::test
