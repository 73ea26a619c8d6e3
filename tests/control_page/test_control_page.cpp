// The control page driven through its control ids: manual analog outputs,
// the analog-output settings write, the refreshes, the description lists,
// their editor and the descriptions write; and the main window's calls into
// the page after its reads.
#include <QHeaderView>
#include <cstring>

#include "model/commands.h"
#include "model/text.h"
#include "tests/control_page/page_fixture.h"
#include "tests/support/locale_guard.h"
#include "ui/main/dialog_template.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// The three description lists, walked in turn by the empty-area test below.
constexpr DescriptionKind kKinds[] = {DescriptionKind::DiscreteInputs, DescriptionKind::AnalogInputs,
                                      DescriptionKind::AnalogOutputs};

// Returns the recorded prompts by value, so the test holds a snapshot that later prompts cannot
// change.
std::vector<RecordedPrompt> Messages(const FakePrompts& prompts) { return prompts.recorded(); }

// The exact range warning the page must show, with the value's name put in; the bounds 0 and 10
// are fixed in the text, so a change of range must change this string too.
QString RangeMessage(const char* name) {
    return QStringLiteral("Значение <%1> должно быть в диапазоне:\n от 0  до  10").arg(QString::fromUtf8(name));
}

// A plain fixture, so each TEST_F below gets a freshly built, shown page over a fresh model and
// prompt script.
class ControlPageTest : public ControlPageFixture {};

// State straight after construction, before any module read: every analog value shows 0 with two
// decimals, RS485 is the selected check mode and the page's record copy already holds mode 1, the
// code RS485 writes back.
TEST_F(ControlPageTest, FirstValuesBeforeAnyRead) {
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(editText(IDC_AO_MANUAL1 + n), QStringLiteral("0.00")) << n;
        EXPECT_EQ(editText(IDC_AO_START1 + n), QStringLiteral("0.00")) << n;
        EXPECT_EQ(editText(IDC_AO_LINK_LOSS1 + n), QStringLiteral("0.00")) << n;
        EXPECT_FALSE(checked(IDC_LINK_LOSS_ENABLE1 + n)) << n;
        EXPECT_EQ(control<QLabel>(IDC_LINK_LOSS_AO_LABEL1 + n)->text(), QStringLiteral("AO%1:").arg(n + 1));
        EXPECT_EQ(control<QAbstractButton>(IDC_AO_SET1 + n)->text(), QStringLiteral("Установить"));
    }
    EXPECT_TRUE(checked(IDC_CHECK_RS485));
    EXPECT_FALSE(checked(IDC_CHECK_ETHERNET));
    EXPECT_FALSE(checked(IDC_CHECK_RS485_ETHERNET));
    EXPECT_EQ(editText(IDC_LINK_LOSS_TIME), QStringLiteral("0"));
    EXPECT_EQ(editText(IDC_BACNET_LINK_LOSS_TIME), QStringLiteral("0"));
    // Times of 0 before the first read: both labels greyed.
    EXPECT_FALSE(control(IDC_LINK_LOSS_TIME_LABEL)->isEnabled());
    EXPECT_FALSE(control(IDC_BACNET_TIME_LABEL)->isEnabled());
    EXPECT_EQ(control<QLabel>(IDC_BACNET_TIME_LABEL)->text(), QStringLiteral("Время отсутствия связи\nBACnet IP:"));
    EXPECT_EQ(control<QLabel>(IDC_CHECK_OFF_NOTE)->text(), QStringLiteral("0 - отключить проверку"));
    EXPECT_EQ(control<QAbstractButton>(IDC_CHECK_RS485_ETHERNET)->text(), QStringLiteral("RS485 и Ethernet"));
    for (int id : {IDC_WRITE_DESCRIPTIONS, IDC_WRITE_WDR}) {
        auto* button = control<PictureButton>(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("  Записать в контроллер"));
        EXPECT_FALSE(button->icon().isNull()) << id;
    }
    EXPECT_EQ(control(IDC_WRITE_WDR)->toolTip(), QStringLiteral("Сохранить параметры в памяти контроллера"));
    // Mode 1 matches the RS485 button selected above; the write test below shows RS485 writes back
    // 1.
    EXPECT_EQ(page->wdrCopy().linkCheckMode, 1);
    EXPECT_EQ(page->caption(), QStringLiteral("Описание и значение входов/выходов"));
}

// Each list must be the same widget the page hands out for its kind, with two columns and one row
// per channel: 6, 10 and 4 rows.
TEST_F(ControlPageTest, DescriptionListsHaveTheirColumnsRowsAndDashes) {
    const struct {
        DescriptionKind kind;
        int id;
        const char* firstTitle;
        std::vector<const char*> rows;
    } lists[] = {
        {DescriptionKind::DiscreteInputs, IDC_DESCRIPTIONS_DI, "Вход", {"DI1", "DI2", "DI3", "DI4", "DI5", "DI6"}},
        {DescriptionKind::AnalogInputs, IDC_DESCRIPTIONS_TAI, "Вход",
         {"T1", "T2", "T3", "T4", "AI1", "AI2", "AI3", "AI4", "AI5", "AI6"}},
        {DescriptionKind::AnalogOutputs, IDC_DESCRIPTIONS_AO, "Выход", {"AO1", "AO2", "AO3", "AO4"}},
    };
    for (const auto& l : lists) {
        CListAppointment* shown = control<CListAppointment>(l.id);
        // The control found by id and the page's list accessor must be the same widget, or double
        // clicks and refreshes would act on different lists.
        ASSERT_EQ(shown, list(l.kind));
        EXPECT_EQ(shown->kind(), l.kind);
        ASSERT_EQ(shown->columnCount(), 2);
        EXPECT_EQ(shown->horizontalHeaderItem(0)->text(), QString::fromUtf8(l.firstTitle));
        EXPECT_EQ(shown->horizontalHeaderItem(1)->text(), QStringLiteral("Описание"));
        // 65 and 220 px with the font the layouts are tuned to; a wider
        // dialog font (Windows draws DejaVu a little wider) widens them as
        // it widens the dialog unit.
        EXPECT_EQ(shown->columnWidth(0), ScaledPixels(65));
        EXPECT_EQ(shown->columnWidth(1), ScaledPixels(220));
        ASSERT_EQ(shown->rowCount(), static_cast<int>(l.rows.size()));
        for (int row = 0; row < shown->rowCount(); ++row) {
            EXPECT_EQ(shown->item(row, 0)->text(), QString::fromUtf8(l.rows[row]));
            EXPECT_EQ(shown->item(row, 1)->text(), QStringLiteral("---"));
            // Four bytes are compared so the terminating NUL after the dashes is checked too, not
            // only what the cell shows.
            EXPECT_EQ(std::memcmp(shown->descriptionSlots()[row].data(), "---\0", 4), 0);
        }
    }
}

// ---- Manual analog outputs -------------------------------------------------

struct ManualCase {
    // Index of the output, added to the first id of each control group and to the first set
    // command.
    int output;  // 0..3
    const char* typed;
    float sent;
    const char* shown;
};

// Runs ValueGoesToItsCellAndCommand once for each ManualCase listed below.
class ManualOutputTest : public ControlPageFixture, public ::testing::WithParamInterface<ManualCase> {};

// A valid manual value is sent without any confirmation, lands only in its own output's cell, and
// requests the set command of that output.
TEST_P(ManualOutputTest, ValueGoesToItsCellAndCommand) {
    const ManualCase& c = GetParam();
    type(IDC_AO_MANUAL1 + c.output, QString::fromUtf8(c.typed));
    click(IDC_AO_SET1 + c.output);
    EXPECT_TRUE(prompts.recorded().empty()) << "no confirmation";
    EXPECT_FLOAT_EQ(model.AoSetValue[c.output].load(), c.sent);
    for (int n = 0; n < 4; ++n) {
        if (n != c.output) {
            EXPECT_EQ(model.AoSetValue[n].load(), 0.0f) << n;
        }
    }
    // The four set commands are consecutive, so output 2 requests USB_SetAOut1 + 2.
    EXPECT_EQ(requested(), USB_SetAOut1 + c.output);
    EXPECT_EQ(editText(IDC_AO_MANUAL1 + c.output), QString::fromUtf8(c.shown));
}

// The cases cover the top bound 10 itself, a decimal comma, text that is not a number (sent as 0
// with no warning) and a third decimal, which is sent unrounded but shown rounded to two places,
// as in 3.456 shown as 3.46.
INSTANTIATE_TEST_SUITE_P(Values, ManualOutputTest,
                         ::testing::Values(ManualCase{0, "10", 10.0f, "10.00"}, ManualCase{1, "7,25", 7.25f, "7.25"},
                                           ManualCase{2, "абв", 0.0f, "0.00"}, ManualCase{3, "3.456", 3.456f, "3.46"}));

// Values just past either bound are refused with one OK-only warning naming the output; nothing is
// stored or requested, and the edit gets the focus with all its text selected for retyping.
TEST_F(ControlPageTest, ManualValueOutsideTheRangeIsRefusedAndNothingSent) {
    const struct {
        int output;
        const char* typed;
        const char* name;
    } cases[] = {{0, "10.01", "AO1"}, {3, "-0.5", "AO4"}};
    for (const auto& c : cases) {
        // Clearing per case keeps the earlier case's prompt out of this case's count.
        prompts.clear();
        prompts.expectMessage(RangeMessage(c.name));
        type(IDC_AO_MANUAL1 + c.output, QString::fromUtf8(c.typed));
        click(IDC_AO_SET1 + c.output);
        const std::vector<RecordedPrompt> shown = Messages(prompts);
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].icon, PromptIcon::Exclamation);
        EXPECT_EQ(shown[0].buttons, PromptButtons::Ok);
        EXPECT_EQ(model.AoSetValue[c.output].load(), 0.0f);
        EXPECT_EQ(requested(), 0) << c.name;
        QLineEdit* edit = control<QLineEdit>(IDC_AO_MANUAL1 + c.output);
        EXPECT_EQ(page->focusWidget(), edit) << c.name;
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(c.typed)) << "the whole text is selected";
    }
}

TEST_F(ControlPageTest, ManualSetShowsAllBoundValuesAgain) {
    // The set reads every control first, so what was typed elsewhere is kept
    // in the page's values and shown again, not lost.
    type(IDC_AO_START1 + 2, QStringLiteral("4,5"));
    type(IDC_AO_MANUAL1, QStringLiteral("1"));
    click(IDC_AO_SET1);
    // The start edit keeps the text exactly as typed, comma included, while only the manual edit
    // that was set is rewritten with two decimals.
    EXPECT_EQ(editText(IDC_AO_START1 + 2), QStringLiteral("4,5"));
    EXPECT_EQ(editText(IDC_AO_MANUAL1), QStringLiteral("1.00"));
}

// On a Russian desktop the C library reads "2.5" as 2 and prints "2,50": the
// four manual outputs must do neither, and must refuse what lies outside.
TEST_F(ControlPageTest, ManualValuesUnderARussianLocale) {
    // Held for the whole test, so every parse and print below runs under the Russian locale.
    RussianLocale russian;
    const struct {
        const char* typed;
        float sent;
        const char* shown;
    } accepted[] = {{"2.5", 2.5f, "2.50"}, {"2,5", 2.5f, "2.50"}, {"9.99", 9.99f, "9.99"}, {"0,25", 0.25f, "0.25"}};
    for (int output = 0; output < 4; ++output) {
        for (const auto& c : accepted) {
            // Resetting the command to 0 and the cell to -1 before each value proves that this
            // click, not an earlier one, stored and requested.
            model.UsbRequestedCommand.store(0);
            model.AoSetValue[output].store(-1.0f);
            type(IDC_AO_MANUAL1 + output, QString::fromUtf8(c.typed));
            click(IDC_AO_SET1 + output);
            EXPECT_TRUE(prompts.recorded().empty()) << c.typed;
            EXPECT_EQ(model.AoSetValue[output].load(), c.sent) << output << " " << c.typed;
            EXPECT_EQ(requested(), USB_SetAOut1 + output) << c.typed;
            EXPECT_EQ(editText(IDC_AO_MANUAL1 + output), QString::fromUtf8(c.shown)) << c.typed;
        }
        for (const char* typed : {"10.01", "10,01", "-0.5", "-0,5"}) {
            prompts.clear();
            model.UsbRequestedCommand.store(0);
            model.AoSetValue[output].store(-1.0f);
            // The warning's name is built as AO plus the one-based output, as AO3 for output 2.
            const QByteArray name = "AO" + QByteArray::number(output + 1);
            prompts.expectMessage(RangeMessage(name.constData()));
            type(IDC_AO_MANUAL1 + output, QString::fromUtf8(typed));
            click(IDC_AO_SET1 + output);
            EXPECT_TRUE(prompts.scriptDone()) << output << " " << typed;
            // The cell still holds -1, so a refused value writes nothing, not even a clamped 10.
            EXPECT_EQ(model.AoSetValue[output].load(), -1.0f) << output << " " << typed;
            EXPECT_EQ(requested(), 0) << output << " " << typed;
        }
        prompts.clear();
    }
}

// The same locale rules for the eight values taken by the settings write; 10 as a start value is
// accepted, the bound being inclusive.
TEST_F(ControlPageTest, StartAndLinkLossValuesUnderARussianLocale) {
    RussianLocale russian;
    const char* starts[] = {"2.5", "0,25", "9.99", "10"};
    const char* losses[] = {"0.5", "7,75", "0", "3.5"};
    for (int n = 0; n < 4; ++n) {
        type(IDC_AO_START1 + n, QString::fromUtf8(starts[n]));
        type(IDC_AO_LINK_LOSS1 + n, QString::fromUtf8(losses[n]));
    }
    prompts.expectMessage(AskSave(), PromptAnswer::Ok);
    click(IDC_WRITE_WDR);
    EXPECT_TRUE(prompts.scriptDone());
    const float startValues[] = {2.5f, 0.25f, 9.99f, 10.0f};
    const float lossValues[] = {0.5f, 7.75f, 0.0f, 3.5f};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(model.wdr.aoStart[n], startValues[n]) << n;
        EXPECT_EQ(model.wdr.aoLinkLoss[n], lossValues[n]) << n;
    }
    EXPECT_EQ(requested(), USB_WriteWDR);

    // What the module holds is shown with a point.
    moduleWdrRead(model.wdr);
    const char* shownStarts[] = {"2.50", "0.25", "9.99", "10.00"};
    const char* shownLosses[] = {"0.50", "7.75", "0.00", "3.50"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(editText(IDC_AO_START1 + n), QString::fromUtf8(shownStarts[n])) << n;
        EXPECT_EQ(editText(IDC_AO_LINK_LOSS1 + n), QString::fromUtf8(shownLosses[n])) << n;
    }

    // A value just past 10 V is refused, not cut to 10.
    prompts.clear();
    model.UsbRequestedCommand.store(0);
    type(IDC_AO_LINK_LOSS1 + 2, QStringLiteral("10.01"));
    // A refused link-loss value is named by its output plus a suffix distinct from the start-value
    // suffix, so the warning tells which of the two edits failed.
    prompts.expectMessage(RangeMessage("AO3 при отсутствии связи"));
    click(IDC_WRITE_WDR);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(requested(), 0);
}

// ---- Analog-output settings ------------------------------------------------

TEST_F(ControlPageTest, WriteStoresEveryFieldAndRequestsTheWrite) {
    // An empty start edit and the non-numeric text in the fourth loss edit are both stored as 0
    // without a warning.
    const char* starts[] = {"1", "2,5", "", "10"};
    const char* losses[] = {"0.25", "9.99", "5", "нет"};
    for (int n = 0; n < 4; ++n) {
        type(IDC_AO_START1 + n, QString::fromUtf8(starts[n]));
        type(IDC_AO_LINK_LOSS1 + n, QString::fromUtf8(losses[n]));
    }
    // Ticking the second and fourth enable boxes sets bits 1 and 3 of the mask, giving 0b1010
    // below.
    click(IDC_LINK_LOSS_ENABLE1 + 1);
    click(IDC_LINK_LOSS_ENABLE1 + 3);
    click(IDC_CHECK_RS485_ETHERNET);
    type(IDC_LINK_LOSS_TIME, QStringLiteral("70000"));
    type(IDC_BACNET_LINK_LOSS_TIME, QStringLiteral("45"));
    // The save question is answered OK; the write goes out only after it.
    prompts.expectMessage(AskSave(), PromptAnswer::Ok);
    click(IDC_WRITE_WDR);

    const std::vector<RecordedPrompt> shown = Messages(prompts);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, PromptIcon::Question);
    EXPECT_EQ(shown[0].buttons, PromptButtons::OkCancel);
    WdrBlock expected{};
    const float startValues[] = {1.0f, 2.5f, 0.0f, 10.0f};
    const float lossValues[] = {0.25f, 9.99f, 5.0f, 0.0f};
    std::memcpy(expected.aoStart, startValues, sizeof startValues);
    std::memcpy(expected.aoLinkLoss, lossValues, sizeof lossValues);
    expected.linkLossMask = 0b1010;
    expected.linkCheckMode = 4;
    // 4464 is 70000 minus 65536: the typed time is wrapped to sixteen bits rather than refused.
    expected.linkLossTime = 4464;
    expected.bacnetLinkLossTime = 45;
    // The whole record is compared byte for byte against a zeroed one, so any field the write
    // should not touch must stay zero.
    EXPECT_EQ(std::memcmp(&model.wdr, &expected, sizeof expected), 0);
    EXPECT_EQ(requested(), USB_WriteWDR);
}

// Values are checked and copied output by output: AO1 and AO2 reach the page's copy before AO3's
// start value fails, and AO3's link-loss value, checked later, is never stored.
TEST_F(ControlPageTest, FailedStartValueOfAo3KeepsAo1AndAo2InTheCopyAndSendsNothing) {
    const WdrBlock before = model.wdr;
    type(IDC_AO_START1 + 0, QStringLiteral("1.5"));
    type(IDC_AO_LINK_LOSS1 + 0, QStringLiteral("2.5"));
    type(IDC_AO_START1 + 1, QStringLiteral("3.5"));
    type(IDC_AO_LINK_LOSS1 + 1, QStringLiteral("4.5"));
    type(IDC_AO_START1 + 2, QStringLiteral("11"));
    type(IDC_AO_LINK_LOSS1 + 2, QStringLiteral("6"));
    click(IDC_LINK_LOSS_ENABLE1);
    prompts.expectMessage(RangeMessage("AO3 при старте"));
    click(IDC_WRITE_WDR);

    // One message only: a refused value ends the write before the save question is asked.
    ASSERT_EQ(prompts.messageTexts().size(), 1u) << "no question after a refused value";
    EXPECT_EQ(prompts.recorded()[0].icon, PromptIcon::Exclamation);
    const WdrBlock& copy = page->wdrCopy();
    EXPECT_EQ(copy.aoStart[0], 1.5f);
    EXPECT_EQ(copy.aoLinkLoss[0], 2.5f);
    EXPECT_EQ(copy.aoStart[1], 3.5f);
    EXPECT_EQ(copy.aoLinkLoss[1], 4.5f);
    EXPECT_EQ(copy.aoStart[2], 0.0f);
    EXPECT_EQ(copy.aoLinkLoss[2], 0.0f);
    EXPECT_EQ(copy.linkLossMask, 0) << "the mask is stored only after every value passed";
    // The model's record is untouched, so a failed check sends nothing and leaves the module's
    // record as it was.
    EXPECT_EQ(std::memcmp(&model.wdr, &before, sizeof before), 0);
    EXPECT_EQ(requested(), 0);
    EXPECT_EQ(page->focusWidget(), control(IDC_AO_START1 + 2));
}

TEST_F(ControlPageTest, FailedLinkLossValueNamesItsOutput) {
    type(IDC_AO_LINK_LOSS1 + 1, QStringLiteral("10.5"));
    prompts.expectMessage(RangeMessage("AO2 при отсутствии связи"));
    click(IDC_WRITE_WDR);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(requested(), 0);
    EXPECT_EQ(page->focusWidget(), control(IDC_AO_LINK_LOSS1 + 1));
}

// A cancelled save question still leaves the typed values and the Ethernet choice (mode 2) in the
// page's copy, while the model and the command stay untouched.
TEST_F(ControlPageTest, CancelledWriteKeepsTheNewValuesInTheCopyOnly) {
    const WdrBlock before = model.wdr;
    type(IDC_AO_START1 + 3, QStringLiteral("8"));
    type(IDC_LINK_LOSS_TIME, QStringLiteral("12"));
    click(IDC_CHECK_ETHERNET);
    prompts.expectMessage(AskSave(), PromptAnswer::Cancel);
    click(IDC_WRITE_WDR);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(page->wdrCopy().aoStart[3], 8.0f);
    EXPECT_EQ(page->wdrCopy().linkLossTime, 12);
    EXPECT_EQ(page->wdrCopy().linkCheckMode, 2);
    EXPECT_EQ(std::memcmp(&model.wdr, &before, sizeof before), 0);
    EXPECT_EQ(requested(), 0);
}

// ---- Refresh after a read ----------------------------------------------------

TEST_F(ControlPageTest, RefreshShowsTheModuleRecord) {
    WdrBlock wdr{};
    for (int n = 0; n < 4; ++n) {
        // Gives starts 1.25, 2.5, 3.75 and 5.0 and losses 9.5, 8.5, 7.5 and 6.5, shown below with
        // two decimals.
        wdr.aoStart[n] = 1.25f * static_cast<float>(n + 1);
        wdr.aoLinkLoss[n] = 9.5f - static_cast<float>(n);
    }
    // Bits 0 and 2 set, so the first and third enable boxes end up ticked and the two ticked by
    // hand are cleared.
    wdr.linkLossMask = 0b0101;
    wdr.linkCheckMode = 2;
    wdr.linkLossTime = 30;
    wdr.bacnetLinkLossTime = 60;
    // Ticks and typing the refresh must replace.
    click(IDC_LINK_LOSS_ENABLE1 + 1);
    click(IDC_LINK_LOSS_ENABLE1 + 3);
    type(IDC_AO_START1, QStringLiteral("7"));
    moduleWdrRead(wdr);

    const char* starts[] = {"1.25", "2.50", "3.75", "5.00"};
    const char* losses[] = {"9.50", "8.50", "7.50", "6.50"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(editText(IDC_AO_START1 + n), QString::fromUtf8(starts[n])) << n;
        EXPECT_EQ(editText(IDC_AO_LINK_LOSS1 + n), QString::fromUtf8(losses[n])) << n;
    }
    EXPECT_TRUE(checked(IDC_LINK_LOSS_ENABLE1 + 0));
    EXPECT_FALSE(checked(IDC_LINK_LOSS_ENABLE1 + 1));
    EXPECT_TRUE(checked(IDC_LINK_LOSS_ENABLE1 + 2));
    EXPECT_FALSE(checked(IDC_LINK_LOSS_ENABLE1 + 3));
    EXPECT_EQ(editText(IDC_LINK_LOSS_TIME), QStringLiteral("30"));
    EXPECT_EQ(editText(IDC_BACNET_LINK_LOSS_TIME), QStringLiteral("60"));
    EXPECT_TRUE(control(IDC_LINK_LOSS_TIME_LABEL)->isEnabled());
    EXPECT_TRUE(control(IDC_BACNET_TIME_LABEL)->isEnabled());
    // After a refresh the page's copy equals the module's record byte for byte.
    EXPECT_EQ(std::memcmp(&page->wdrCopy(), &wdr, sizeof wdr), 0);
}

// Each mode word read from the module selects exactly one button, and a following write sends that
// button's code: 0 falls back to RS485 (1), and 6, with both bits 2 and 4 set, selects Ethernet
// (2).
TEST_F(ControlPageTest, ModeWordSelectsOneButtonAndWritesBackItsChoice) {
    const struct {
        uint16_t mode;
        int selected;
        uint16_t written;
    } cases[] = {{0, IDC_CHECK_RS485, 1}, {1, IDC_CHECK_RS485, 1}, {2, IDC_CHECK_ETHERNET, 2},
                 {4, IDC_CHECK_RS485_ETHERNET, 4}, {6, IDC_CHECK_ETHERNET, 2}};
    for (const auto& c : cases) {
        // Start from another selection, so the refresh has to change it.
        click(c.selected == IDC_CHECK_RS485 ? IDC_CHECK_RS485_ETHERNET : IDC_CHECK_RS485);
        WdrBlock wdr{};
        wdr.linkCheckMode = c.mode;
        moduleWdrRead(wdr);
        for (int id : {IDC_CHECK_RS485, IDC_CHECK_ETHERNET, IDC_CHECK_RS485_ETHERNET})
            EXPECT_EQ(checked(id), id == c.selected) << "mode " << c.mode << ", button " << id;
        prompts.expectMessage(AskSave(), PromptAnswer::Ok);
        click(IDC_WRITE_WDR);
        EXPECT_EQ(model.wdr.linkCheckMode, c.written) << "mode " << c.mode;
        EXPECT_EQ(requested(), USB_WriteWDR);
    }
}

// The two time labels are enabled only by a nonzero time in the record last refreshed; typed times
// change them only after a write is read back.
TEST_F(ControlPageTest, TimeLabelsFollowTheRefreshNotTheTyping) {
    WdrBlock wdr{};
    wdr.linkLossTime = 30;
    wdr.bacnetLinkLossTime = 0;
    moduleWdrRead(wdr);
    EXPECT_TRUE(control(IDC_LINK_LOSS_TIME_LABEL)->isEnabled());
    EXPECT_FALSE(control(IDC_BACNET_TIME_LABEL)->isEnabled());

    type(IDC_LINK_LOSS_TIME, QStringLiteral("0"));
    type(IDC_BACNET_LINK_LOSS_TIME, QStringLiteral("15"));
    prompts.expectMessage(AskSave(), PromptAnswer::Ok);
    click(IDC_WRITE_WDR);
    EXPECT_EQ(model.wdr.linkLossTime, 0);
    EXPECT_TRUE(control(IDC_LINK_LOSS_TIME_LABEL)->isEnabled()) << "written but not yet read back";
    EXPECT_FALSE(control(IDC_BACNET_TIME_LABEL)->isEnabled());

    moduleWdrRead(model.wdr);  // the module answers with what was written
    EXPECT_FALSE(control(IDC_LINK_LOSS_TIME_LABEL)->isEnabled());
    EXPECT_TRUE(control(IDC_BACNET_TIME_LABEL)->isEnabled());
}

// ---- Descriptions ------------------------------------------------------------

TEST_F(ControlPageTest, DescriptionsWrittenBeforeAnyReadAreDashesEverywhere) {
    // Filling the record with 0x7E makes any byte the write fails to set stand out.
    std::memset(&model.appointments, 0x7E, sizeof model.appointments);
    prompts.expectMessage(AskSave(), PromptAnswer::Ok);
    click(IDC_WRITE_DESCRIPTIONS);
    const std::vector<RecordedPrompt> shown = Messages(prompts);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, PromptIcon::Question);
    EXPECT_EQ(shown[0].buttons, PromptButtons::OkCancel);
    for (int slot = 0; slot < kAppointmentCount; ++slot) {
        // The initialiser zero-fills the rest of the slot, so each slot must be three dashes
        // followed by zero bytes.
        char expected[kAppointmentWidth] = {'-', '-', '-'};
        EXPECT_EQ(std::memcmp(model.appointments.text[slot], expected, kAppointmentWidth), 0) << "slot " << slot;
    }
    EXPECT_EQ(requested(), USB_WriteAppointments);
}

TEST_F(ControlPageTest, CancelledDescriptionsWriteSendsNothing) {
    const AppointmentsBlock before = model.appointments;
    prompts.expectMessage(AskSave(), PromptAnswer::Cancel);
    click(IDC_WRITE_DESCRIPTIONS);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(std::memcmp(&model.appointments, &before, sizeof before), 0);
    EXPECT_EQ(requested(), 0);
}

TEST_F(ControlPageTest, RefreshPutsEveryRecordSlotIntoItsRow) {
    for (int slot = 0; slot < kAppointmentCount; ++slot)
        ToDeviceText(QStringLiteral("Канал %1").arg(slot), model.appointments.text[slot], 19);
    page->RefreshAppointments();
    // Record order: T1-T4, AI1-AI6, AO1-AO4, DI1-DI6.
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(list(DescriptionKind::AnalogInputs)->item(row, 1)->text(), QStringLiteral("Канал %1").arg(row));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list(DescriptionKind::AnalogOutputs)->item(row, 1)->text(), QStringLiteral("Канал %1").arg(10 + row));
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(list(DescriptionKind::DiscreteInputs)->item(row, 1)->text(), QStringLiteral("Канал %1").arg(14 + row));
    // The refresh also keeps a byte-for-byte copy of the whole record for later writes.
    EXPECT_EQ(std::memcmp(&page->descriptionsCopy(), &model.appointments, sizeof model.appointments), 0);
}

TEST_F(ControlPageTest, EditedDescriptionGoesOutAsWindows1251AndReadsBackTheSame) {
    // 16 characters mixing Cyrillic and ASCII; the extra word typed after them must be cut off by
    // the editor's limit.
    const QString text = QStringLiteral("ДатчикЯя09AbcXyz");
    ASSERT_EQ(text.size(), 16);
    CListAppointment* ai = list(DescriptionKind::AnalogInputs);
    const EditorSeen seen = DoubleClickList(ai, RowPoint(ai, 5), TypeAndOk(text + QStringLiteral("лишнее")));
    ASSERT_TRUE(seen.opened);
    // Row 5 of the analog list is AI2, after the four T rows and AI1.
    EXPECT_EQ(seen.caption, QStringLiteral("Аналоговый вход AI2"));
    EXPECT_EQ(seen.text, QStringLiteral("---"));
    EXPECT_EQ(seen.maxLength, 16);
    // The editor's limit of 16 characters is what keeps the extra word out.
    EXPECT_EQ(ai->item(5, 1)->text(), text) << "the edit takes 16 characters";
    EXPECT_EQ(page->focusWidget(), ai) << "the focus goes back to the list";

    prompts.expectMessage(AskSave(), PromptAnswer::Ok);
    click(IDC_WRITE_DESCRIPTIONS);
    // AI2 is record slot 5, bytes 100-119.
    const uint8_t expected[] = {0xC4, 0xE0, 0xF2, 0xF7, 0xE8, 0xEA, 0xDF, 0xFF, '0', '9',
                                'A',  'b',  'c',  'X',  'y',  'z',  0,    0,    0,    0};
    EXPECT_EQ(std::memcmp(model.appointments.text[5], expected, sizeof expected), 0);
    // Offset 100 is slot 5 times 20 bytes, so the slots lie back to back in the record.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&model.appointments) + 100, expected, 20), 0);
    EXPECT_EQ(requested(), USB_WriteAppointments);

    // Refreshing from the bytes just written gives the same text again, so the encoding
    // round-trips.
    page->RefreshAppointments();
    EXPECT_EQ(ai->item(5, 1)->text(), text);
}

// The caption names the kind of channel and the row's label, as row 3 of the analog list is T4.
TEST_F(ControlPageTest, EditorCaptionsOfEachList) {
    const struct {
        DescriptionKind kind;
        int row;
        const char* caption;
    } cases[] = {{DescriptionKind::DiscreteInputs, 2, "Дискретный вход DI3"},
                 {DescriptionKind::AnalogInputs, 3, "Аналоговый вход T4"},
                 {DescriptionKind::AnalogOutputs, 3, "Аналоговый выход AO4"}};
    for (const auto& c : cases) {
        CListAppointment* shown = list(c.kind);
        const EditorSeen seen = DoubleClickList(shown, RowPoint(shown, c.row), [](CSetAppointment& editor) {
            ControlById<QAbstractButton>(&editor, IDC_APPOINTMENT_CANCEL)->click();
        });
        ASSERT_TRUE(seen.opened) << c.caption;
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
    }
}

// Neither the Cancel button nor Esc changes the slot or the shown dashes, even after text was
// typed.
TEST_F(ControlPageTest, CancelledEditorKeepsTheSlotAndEscCancelsToo) {
    CListAppointment* di = list(DescriptionKind::DiscreteInputs);
    const DescriptionSlot before = di->descriptionSlots()[1];
    EditorSeen seen = DoubleClickList(di, RowPoint(di, 1), [](CSetAppointment& editor) {
        auto* edit = ControlById<QLineEdit>(&editor, IDC_APPOINTMENT_TEXT);
        TypeText(edit, QStringLiteral("Авария"));
        ControlById<QAbstractButton>(&editor, IDC_APPOINTMENT_CANCEL)->click();
    });
    ASSERT_TRUE(seen.opened);
    seen = DoubleClickList(di, RowPoint(di, 1), [](CSetAppointment& editor) {
        auto* edit = ControlById<QLineEdit>(&editor, IDC_APPOINTMENT_TEXT);
        TypeText(edit, QStringLiteral("Пожар"));
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(di->descriptionSlots()[1], before);
    EXPECT_EQ(di->item(1, 1)->text(), QStringLiteral("---"));
}

// Return acts as OK; the typed text replaces the dashes because the editor opens with its text
// selected.
TEST_F(ControlPageTest, EnterInTheEditorIsOk) {
    CListAppointment* ao = list(DescriptionKind::AnalogOutputs);
    const EditorSeen seen = DoubleClickList(ao, RowPoint(ao, 0), [](CSetAppointment& editor) {
        auto* edit = ControlById<QLineEdit>(&editor, IDC_APPOINTMENT_TEXT);
        TypeText(edit, QStringLiteral("Клапан"));  // replaces the selected "---"
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(ao->item(0, 1)->text(), QStringLiteral("Клапан"));
}

TEST_F(ControlPageTest, EditorKeepsTheBytesAfterTheNul) {
    // A module text shorter than what was in its slot before: the bytes
    // after its NUL travel on unchanged.
    std::memset(model.appointments.text[10], 'x', kAppointmentWidth);
    std::memcpy(model.appointments.text[10], "AB\0", 3);
    page->RefreshAppointments();
    CListAppointment* ao = list(DescriptionKind::AnalogOutputs);
    const EditorSeen seen = DoubleClickList(ao, RowPoint(ao, 0), TypeAndOk(QStringLiteral("Z")));
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.text, QStringLiteral("AB"));
    const DescriptionSlot& slot = ao->descriptionSlots()[0];
    // Writing Z puts only Z and its NUL over the slot: the B becomes NUL and every byte after the
    // old NUL stays as it was.
    EXPECT_EQ(std::memcmp(slot.data(), "Z\0\0xxxxxxxxxxxxxxxxx", 20), 0);
}

// A point 3 px from the viewport's right edge, at row 0's height, lies past both columns; a double
// click there opens no editor and changes no slot.
TEST_F(ControlPageTest, DoubleClickOnTheEmptyAreaOpensNothing) {
    for (DescriptionKind kind : kKinds) {
        CListAppointment* shown = list(kind);
        const QPoint beside(shown->viewport()->width() - 3, RowPoint(shown, 0).y());
        ASSERT_FALSE(shown->indexAt(beside).isValid()) << "the point lies beside the columns";
        const DescriptionSlots before = shown->descriptionSlots();
        const EditorSeen seen = DoubleClickList(shown, beside, TypeAndOk(QStringLiteral("никогда")));
        EXPECT_FALSE(seen.opened) << static_cast<int>(kind);
        EXPECT_EQ(shown->descriptionSlots(), before);
    }
}

// ---- The main window's calls -------------------------------------------------

class ControlPageInWindowTest : public DialogFixture {};

// Drives the page through the main window, as the worker's notifications reach it.
TEST_F(ControlPageInWindowTest, ReadsOfTheWorkerRefreshThePage) {
    makeDialog();
    CControlPage& page = dialog->sheet().controlPage;
    ASSERT_TRUE(page.initialised()) << "the page's window exists before the worker starts";
    // The values are set in the exchange record; only the notifications below bring them to the
    // page.
    model.exchange.wdr.linkCheckMode = 4;
    model.exchange.wdr.linkLossMask = 0b1000;
    model.exchange.wdr.aoStart[1] = 6.5f;
    model.exchange.wdr.linkLossTime = 20;
    // Slot 11 is AO2 and slot 19 is DI6 in the record order T1-T4, AI1-AI6, AO1-AO4, DI1-DI6.
    ToDeviceText(QStringLiteral("Насос"), model.exchange.appointments.text[11], 19);
    ToDeviceText(QStringLiteral("Дверь"), model.exchange.appointments.text[19], 19);

    dialog->OnUsbNotify(USB_ReadWDR, 0);
    // Phase 0 of the read leaves the page unrefreshed; phase 1 refreshes it.
    EXPECT_EQ(ControlById<QLineEdit>(&page, IDC_AO_START1 + 1)->text(), QStringLiteral("0.00")) << "phase 0 shows only";
    dialog->OnUsbNotify(USB_ReadWDR, 1);
    EXPECT_EQ(ControlById<QLineEdit>(&page, IDC_AO_START1 + 1)->text(), QStringLiteral("6.50"));
    EXPECT_TRUE(ControlById<QAbstractButton>(&page, IDC_CHECK_RS485_ETHERNET)->isChecked());
    EXPECT_TRUE(ControlById<QAbstractButton>(&page, IDC_LINK_LOSS_ENABLE1 + 3)->isChecked());
    EXPECT_EQ(ControlById<QLineEdit>(&page, IDC_LINK_LOSS_TIME)->text(), QStringLiteral("20"));
    EXPECT_TRUE(ControlById(&page, IDC_LINK_LOSS_TIME_LABEL)->isEnabled());

    dialog->OnUsbNotify(USB_ReadAppointments, 1);
    EXPECT_EQ(page.list(DescriptionKind::AnalogOutputs)->item(1, 1)->text(), QStringLiteral("Насос"));
    EXPECT_EQ(page.list(DescriptionKind::DiscreteInputs)->item(5, 1)->text(), QStringLiteral("Дверь"));
    // A zeroed slot shows as an empty cell, not as dashes.
    EXPECT_EQ(page.list(DescriptionKind::AnalogInputs)->item(0, 1)->text(), QString()) << "an empty module text";
    // The main window's own description columns still follow the same read.
    EXPECT_EQ(cell(list(IDC_LIST_AOUT), 1, 3), QStringLiteral("Насос"));
    // Two good answers are counted after the three notifications above.
    EXPECT_EQ(dialog->GoodAnswerCount(), 2);
}

}  // namespace
}  // namespace rkv::test
