// Message boxes and file dialogs of the Qt prompts, asked for on the
// user-interface thread and on another thread.
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileSystemModel>
#include <QEventLoop>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QSettings>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "tests/ui/ui_fixture.h"
#include "ui/main/qt_prompts.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// Returns the first visible top-level message box, or null when none is open; boxes that are no
// longer shown are skipped.
QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

TEST(QtPromptsTest, BoxesHaveRussianButtonsDefaultAndEscape) {
    TestApplication();
    // Warning and Exclamation both map to Qt's warning icon. ОК is always the default button, and
    // escape is Отмена when the box has it and ОК otherwise.
    const struct {
        PromptButtons buttons;
        PromptIcon icon;
        QStringList texts;
        QMessageBox::Icon shown;
        const char* escape;
    } cases[] = {
        {PromptButtons::Ok, PromptIcon::Warning, {"ОК"}, QMessageBox::Warning, "ОК"},
        {PromptButtons::Ok, PromptIcon::Exclamation, {"ОК"}, QMessageBox::Warning, "ОК"},
        {PromptButtons::OkCancel, PromptIcon::Question, {"ОК", "Отмена"}, QMessageBox::Question, "Отмена"},
        {PromptButtons::Ok, PromptIcon::Information, {"ОК"}, QMessageBox::Information, "ОК"},
    };
    for (const auto& c : cases) {
        QMessageBox box;
        // The box is set up without being shown, so the checks read its configuration directly.
        QtPrompts::setUpMessageBox(box, QStringLiteral("Текст"), c.icon, c.buttons);
        EXPECT_EQ(box.text(), QStringLiteral("Текст"));
        EXPECT_EQ(box.icon(), c.shown);
        QStringList texts;
        for (QAbstractButton* b : box.buttons()) texts << b->text();
        // Both lists are sorted so the test does not depend on the order in which Qt lays out the
        // buttons.
        texts.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("ОК"));
        EXPECT_EQ(box.escapeButton()->text(), QString::fromUtf8(c.escape));
    }
}

// Each test runs prompts.message on a second thread while the test thread, which is the
// user-interface thread, pumps events or acts from timers.
class OtherThreadTest : public ::testing::Test {
protected:
    OtherThreadTest() { TestApplication(); }
    // A thread still blocked in message would make join wait forever, so any pending prompt is
    // cancelled before joining.
    ~OtherThreadTest() override {
        if (asker.joinable()) {
            prompts.cancelPending();
            asker.join();
        }
    }
    void ask(PromptButtons buttons) {
        asker = std::thread([this, buttons] {
            // The answer is stored before the flag, so a reader that sees answered true also sees
            // the answer; answer keeps -1 until then.
            answer.store(static_cast<int>(
                prompts.message(QStringLiteral("Вопрос из другого потока"), PromptIcon::Question, buttons)));
            answered.store(true);
        });
    }
    QtPrompts prompts;
    std::thread asker;
    std::atomic<bool> answered{false};
    std::atomic<int> answer{-1};
};

// The box runs a loop of its own; the test acts from a timer inside it.
TEST_F(OtherThreadTest, BoxRunsOnTheUserInterfaceThreadAndReturnsTheClickedButton) {
    for (const auto& [button, expected] : {std::pair{"ОК", PromptAnswer::Ok}, std::pair{"Отмена", PromptAnswer::Cancel}}) {
        // The previous round's thread was joined below, which must happen before ask assigns a new
        // one: assigning over a joinable std::thread terminates the program.
        answered.store(false);
        QString seen;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (QMessageBox* box = OpenBox()) {
                seen = box->text();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QString::fromUtf8(button)) b->click();
            }
        });
        // The timer fires every 5 ms, also inside the box's own loop, and clicks this round's
        // button once a box is open.
        clicker.start(5);
        ask(PromptButtons::OkCancel);
        // The request reaches the box only while this thread processes events, which PumpUntil
        // does until the answer arrives.
        ASSERT_TRUE(PumpUntil([&] { return answered.load(); }));
        asker.join();
        EXPECT_EQ(seen, QStringLiteral("Вопрос из другого потока"));
        EXPECT_EQ(answer.load(), static_cast<int>(expected));
    }
}

TEST_F(OtherThreadTest, CancelBeforeTheBoxOpensAnswersTheDefaultAndShowsNothing) {
    for (const auto& [buttons, expected] : {std::pair{PromptButtons::OkCancel, PromptAnswer::Cancel},
                                            std::pair{PromptButtons::Ok, PromptAnswer::Ok}}) {
        answered.store(false);
        ask(buttons);
        // The user-interface thread is busy elsewhere: the request stays queued.
        while (!answered.load()) {
            // The cancel is repeated because the request may not be queued yet on the first call;
            // the sleep keeps the loop from spinning.
            prompts.cancelPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        asker.join();
        // A cancelled prompt answers Cancel when it offers Cancel, and Ok when Ok is its only
        // button.
        EXPECT_EQ(answer.load(), static_cast<int>(expected));
        bool boxSeen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { boxSeen = boxSeen || OpenBox() != nullptr; });
        watch.start(1);
        // Pumps events for 50 ms with a check every millisecond, which gives any request still
        // queued the chance to open a box.
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_FALSE(boxSeen) << "a cancelled prompt never opens its box";
    }
}

TEST_F(OtherThreadTest, CancelWhileTheBoxIsOpenClosesIt) {
    bool cancelled = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        // The flag makes the cancel happen once, and only after the box is actually up.
        if (!cancelled && OpenBox()) {
            prompts.cancelPending();
            cancelled = true;
        }
    });
    canceller.start(5);
    ask(PromptButtons::OkCancel);
    // Waits until the box is gone too, so the cancel must close the box and not merely answer the
    // thread.
    ASSERT_TRUE(PumpUntil([&] { return answered.load() && cancelled && !OpenBox(); }));
    asker.join();
    EXPECT_EQ(answer.load(), static_cast<int>(PromptAnswer::Cancel));
}

TEST(QtPromptsFileTest, FileDialogTakesTitleFiltersExtensionAndName) {
    TestApplication();
    FileDialogRequest request;
    // A save request gives AcceptSave without an overwrite confirmation; the open mode below uses
    // AnyFile as well.
    request.save = true;
    request.title = QStringLiteral("Сохранить как...");
    request.filters = {{QStringLiteral("RKV save (*.cfg)"), QStringLiteral("*.cfg")},
                       {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};
    request.defaultExtension = QStringLiteral("*.cfg");
    request.initialName = QStringLiteral("RKV210.cfg");
    QFileDialog dialog;
    QtPrompts::setUpFileDialog(dialog, request);
    EXPECT_EQ(dialog.windowTitle(), request.title);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    // The entries read as given; "all files" lists every file, with or without a dot.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), QStringLiteral("RKV save (*.cfg)"));
    EXPECT_EQ(types->itemText(1), QStringLiteral("Все файлы (*.*)"));
    // Each name filter is the given label followed by its pattern in parentheses, and "*.*"
    // becomes "*" so that names without a dot also match.
    EXPECT_EQ(dialog.nameFilters(),
              (QStringList{QStringLiteral("RKV save (*.cfg) (*.cfg)"), QStringLiteral("Все файлы (*.*) (*)")}));
    // The extension "*.cfg" becomes the suffix "cfg", which the dialog appends to a name typed
    // without one.
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("cfg"));
    // The date column holds a whole date and time at the dialog font.
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    // A date and time with two-digit fields and a late hour, in the locale's short style, stands
    // for the widest text the date column must hold.
    const QString date = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    // Section 3 of the detail view is the date column; its width must exceed that text measured at
    // the dialog's font.
    EXPECT_GT(details->header()->sectionSize(3), QFontMetrics(dialog.font()).horizontalAdvance(date));
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Сохранить"));
    EXPECT_EQ(dialog.labelText(QFileDialog::Reject), QStringLiteral("Отмена"));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("RKV210.cfg"));

    // The same request reused for opening changes only the accept mode and the button text.
    request.save = false;
    QFileDialog open;
    QtPrompts::setUpFileDialog(open, request);
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode(), QFileDialog::AnyFile) << "no check that the file exists";
    EXPECT_EQ(open.labelText(QFileDialog::Accept), QStringLiteral("Открыть"));
}

TEST(QtPromptsFileTest, AllFilesEntryListsNamesWithoutDot) {
    TestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.cfg", "noext", "b.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Открыть Файл...");
    request.filters = {{QStringLiteral("RKV save (*.cfg)"), QStringLiteral("*.cfg")},
                       {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}};
    QFileDialog dialog;
    QtPrompts::setUpFileDialog(dialog, request);
    // The dialog's own file-system model, whose rows include entries the filter hides.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QEventLoop loop;
    // The folder asked for: the dialog may load the one it starts in first.
    const QString folder = QDir(dir.path()).canonicalPath();
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& path) {
        if (QDir(path).canonicalPath() == folder) loop.quit();
    });
    // A guard only, so that a model that never reports cannot hang the test.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    dialog.setDirectory(dir.path());
    // The label with its pattern, as setUpFileDialog builds it, selects the all-files entry.
    dialog.selectNameFilter(QStringLiteral("Все файлы (*.*) (*)"));
    loop.exec();
    // Lets updates queued after the load reach the model before its rows are read.
    QCoreApplication::processEvents();
    QStringList shown;
    const QModelIndex root = model->index(dir.path());
    for (int i = 0; i < model->rowCount(root); ++i) {
        const QModelIndex index = model->index(i, 0, root);
        // The dialog hides what its filter rejects; the model keeps it disabled.
        if (model->flags(index) & Qt::ItemIsEnabled) shown << model->fileName(index);
    }
    shown.sort();
    // noext is listed, so the all-files entry matches names that have no dot.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("a.cfg"), QStringLiteral("b.txt"), QStringLiteral("noext")}));
}

TEST(QtPromptsFileTest, FileDialogHistoryStaysInTheScratchFolder) {
    TestApplication();
#ifdef Q_OS_WIN
    GTEST_SKIP() << "On Windows Qt keeps the file dialog's history in the user's registry, as Windows' own "
                    "dialogs keep theirs; no folder can take it";
#endif
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // User-scope settings are pointed at the scratch folder; the check then asks where the
    // QtProject settings, which the file dialog writes to, would be stored.
    KeepUserSettingsIn(scratch.path());
    // The settings the file dialog writes its history to.
    const QSettings dialogSettings(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_TRUE(dialogSettings.fileName().startsWith(scratch.path())) << dialogSettings.fileName().toStdString();
}

}  // namespace
}  // namespace rkv::test
