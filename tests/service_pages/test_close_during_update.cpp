// Closing the main window while a firmware update runs: every way of closing
// asks first; OK closes, Cancel keeps the window, the worker and the update.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "tests/service_pages/image_files.h"
#include "tests/service_pages/run_until.h"
#include "tests/ui/window_run.h"
#include "ui/service/loadpage.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

struct CloseWay {
    const char* how;
    void (*close)(CRKV210Dlg& dialog);
};

const CloseWay kCloseWays[] = {
    {"Esc", [](CRKV210Dlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    {"close box / window manager",
     [](CRKV210Dlg& d) {
         QCloseEvent event;
         QCoreApplication::sendEvent(&d, &event);
     }},
    {"close()", [](CRKV210Dlg& d) { d.close(); }},
    {"reject()", [](CRKV210Dlg& d) { d.reject(); }},
    {"done()", [](CRKV210Dlg& d) { d.done(QDialog::Accepted); }},
};

class CloseDuringUpdateTest : public DialogFixture {
protected:
    ~CloseDuringUpdateTest() override { dialog.reset(); }
    CLoadPage& page() { return dialog->sheet().loadPage; }
    // The window shown, with an update whose erase is requested (no worker
    // takes it, so the update stays where it is).
    void startUpdate() {
        makeDialog();
        model.SoftwareCode = 0x8101;
        model.FirmwareVersion = 0x0201;
        prompts.expectChooseFile(WriteImageFile(dir.filePath("a.rkv"), kStm32, MakeImage(kStm32, 8), 1, 0));
        ControlById<QPushButton>(&page(), IDC_BROWSE)->click();
        dialog->show();
        ControlById<QPushButton>(&page(), IDC_UPDATE)->click();
        ASSERT_EQ(page().update().stage(), UpdateStage::Erasing);
    }
    QTemporaryDir dir;
};

TEST_F(CloseDuringUpdateTest, EveryWayOfClosingAsksCancelKeepsOkCloses) {
    const QString question = QString::fromUtf8(kQuestionCloseWhileWriting);
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.how);
        prompts.clear();
        ASSERT_NO_FATAL_FAILURE(startUpdate());

        prompts.expectMessage(question, PromptAnswer::Cancel);
        way.close(*dialog);
        EXPECT_TRUE(prompts.scriptDone()) << "the question was asked";
        EXPECT_TRUE(dialog->isVisible()) << "Cancel keeps the window";
        EXPECT_EQ(page().update().stage(), UpdateStage::Erasing);
        EXPECT_EQ(model.UsbRequestedCommand.load(), USB_EraseFlash);

        prompts.expectMessage(question, PromptAnswer::Ok);
        way.close(*dialog);
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_FALSE(dialog->isVisible()) << "OK closes";
        const std::vector<RecordedPrompt> shown = prompts.recorded();
        ASSERT_EQ(shown.size(), 3u);  // the file dialog and the two questions
        EXPECT_EQ(shown[1].icon, PromptIcon::Question);
        EXPECT_EQ(shown[1].buttons, PromptButtons::OkCancel);
        dialog.reset();
    }
}

TEST_F(CloseDuringUpdateTest, NoQuestionWithoutAnUpdateOrBeforeItsErase) {
    makeDialog();
    dialog->show();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);  // an unexpected prompt fails the test
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(prompts.recorded().empty());
}

}  // namespace
}  // namespace rkv::test
