// Texts from the module and from files shown in the window as they are:
// markup in a description, the comment, a file's name or a history folder
// never turns into a heading or a colour in a list, a tool tip, a label or a
// message box.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>
#include <functional>

#include "model/parameter_catalogue.h"
#include "operations/config_compare.h"
#include "operations/config_history.h"
#include "tests/support/shown_text.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/comparedialog.h"
#include "ui/main/historydialog.h"
#include "ui/main/plain_text.h"
#include "ui/main/trend_window.h"
#include "ui/pages/listappointment.h"
#include "ui/pages/settingspage.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// Markup as a module's or a file's text (each fits its field).
const QString kComment = QStringLiteral("<h1><font color=red>X</font></h1>");
const QString kT1 = QStringLiteral("<h1><u>Т1</u></h1>");
const QString kDi1 = QStringLiteral("<font color=red>DI");
const QString kAo1 = QStringLiteral("<b>AO1</b>");
const QString kFileComment = QStringLiteral("<i><font color=blue>Y</font></i>");
const QString kFileName = QStringLiteral("<h1>plant.cfg");
const QString kSerial = QStringLiteral("<b>2211123");

// The catalogue's row of the user's comment.
int CommentRow() {
    const std::vector<ParameterRow>& rows = ParameterCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].group == ParamGroup::Comment) return static_cast<int>(i);
    ADD_FAILURE() << "no comment row";
    return -1;
}

class PlainTextsTest : public DialogFixture {
protected:
    bool pollComplete() const {
        return model.SntpValid.load() && model.AppointmentsValid.load() && model.AvsncValid.load() &&
               dialog->GoodAnswerCount() >= 14;
    }
};

TEST(PlainToolTip, ShowsAnyTextLiterally) {
    const QString texts[] = {kComment, kT1, QStringLiteral("<b>a</b>\n  <i>b</i>"), QStringLiteral("&lt;b&gt; a"),
                             QStringLiteral("a < b > c"), QStringLiteral("Подача"), QString()};
    for (const QString& text : texts) {
        EXPECT_EQ(ShownToolTip(PlainToolTip(text)), text) << text.toStdString();
        // A text no tool tip takes for markup is handed on as it is.
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(PlainToolTip(text), text) << text.toStdString();
        }
    }
}

// The markup of every place at once: each place says what the user reads
// there, which must hold the text as it came.
TEST_F(PlainTextsTest, MarkupFromTheModuleAndFilesIsShownLiterallyEverywhere) {
    {
        auto lock = emulator.lock();
        ModuleEmulator::Records& r = emulator.records();
        SetKnownIdentity(r);
        ToDeviceText(kComment, r.avsnc.comment, sizeof r.avsnc.comment - 1);
        ToDeviceText(kT1, r.appointments.text[0], kAppointmentWidth - 1);
        ToDeviceText(kAo1, r.appointments.text[10], kAppointmentWidth - 1);
        ToDeviceText(kDi1, r.appointments.text[14], kAppointmentWidth - 1);
    }
    makeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] { return pollComplete(); }));
    dialog->menuAction(ID_TRENDS)->trigger();
    ASSERT_NE(dialog->trendWindow(), nullptr);

    // The comparison with a file whose comment is markup, named with markup
    // and without network settings (said in a line above the table).
    Configuration file = ConfigurationFromModule(model);
    ToDeviceText(kFileComment, file.comment, sizeof file.comment - 1);
    file.ethernet = {};
    file.setPresent(ConfigRecord::Ethernet, false);
    CompareDialog compare(model, prompts, file, QDir::temp().filePath(kFileName), [] { return false; }, [] {});
    QTreeWidgetItem* commentRow = compare.itemOfRow(CommentRow());
    ASSERT_NE(commentRow, nullptr);

    // A module's entries in a folder named with markup (no such folder name
    // exists on Windows).
    QTemporaryDir historyRoot;
#ifndef _WIN32
    QString error;
    ASSERT_EQ(ConfigHistory(historyRoot.path()).save(file, kSerial, error), ConfigHistory::SaveResult::Saved)
        << error.toStdString();
#endif
    HistoryDialog history(prompts, historyRoot.path(), kSerial, true);
    QString heading;
    for (const QLabel* label : history.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Модуль"))) heading = ShownText(label->text(), label->textFormat());

    QMessageBox box;
    const QString message = QStringLiteral("Файл %1 повреждён").arg(kFileName);
    QtPrompts::setUpMessageBox(box, message, PromptIcon::Warning, PromptButtons::Ok);

    const auto cellOf = [&](int listId, int row, int column) { return list(listId)->item(row, column); };
    const auto descriptions = [&](DescriptionKind kind) { return dialog->sheet().controlPage.list(kind); };
    const struct {
        const char* place;
        QString shown;
        QString text;
    } places[] = {
        {"T1 in the input list", cellOf(IDC_LIST_AIN, 0, 3)->text(), kT1},
        {"T1's tool tip in the input list", ShownToolTip(cellOf(IDC_LIST_AIN, 0, 3)->toolTip()), kT1},
        {"DI1 in the discrete list", cellOf(IDC_LIST_DI, 0, 1)->text(), kDi1},
        {"DI1's tool tip in the discrete list", ShownToolTip(cellOf(IDC_LIST_DI, 0, 1)->toolTip()), kDi1},
        {"AO1 in the output list", cellOf(IDC_LIST_AOUT, 0, 3)->text(), kAo1},
        {"AO1's tool tip in the output list", ShownToolTip(cellOf(IDC_LIST_AOUT, 0, 3)->toolTip()), kAo1},
        {"DI1 in the descriptions list", descriptions(DescriptionKind::DiscreteInputs)->item(0, 1)->text(), kDi1},
        {"AO1 in the descriptions list", descriptions(DescriptionKind::AnalogOutputs)->item(0, 1)->text(), kAo1},
        {"the comment on the settings page",
         ControlById<QLineEdit>(&dialog->sheet().settingsPage, IDC_COMMENT)->text(), kComment},
        {"T1's tick box in the trends", dialog->trendWindow()->channelBox(0)->text(), kT1},
        {"T1's tool tip in the trends", ShownToolTip(dialog->trendWindow()->channelBox(0)->toolTip()), kT1},
        {"the module's comment compared", commentRow->text(1), kComment},
        {"the file's comment compared", commentRow->text(2), kFileComment},
        {"the file without network settings",
         ShownText(compare.absenceLabel()->text(), compare.absenceLabel()->textFormat()), kFileName},
        {"the history's module", heading, kSerial},
        {"a message box", ShownText(box.text(), box.textFormat()), message},
    };
    for (const auto& p : places) EXPECT_TRUE(p.shown.contains(p.text)) << p.place << ": " << p.shown.toStdString();
#ifndef _WIN32
    ASSERT_EQ(history.list()->topLevelItemCount(), 1);
    EXPECT_EQ(history.list()->topLevelItem(0)->text(1), kSerial);
#endif
}

}  // namespace
}  // namespace rkv::test
