// The control page in the main window with the real exchange worker on its
// own thread and the module emulator: what the page sends lands in the
// module's records, and what the module holds comes back onto the page.
#include <cstring>

#include "model/commands.h"
#include "model/text.h"
#include "tests/control_page/page_fixture.h"
#include "tests/ui/window_run.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

class ControlPageWorkerTest : public DialogFixture {
protected:
    void SetUp() override {
        {
            // A module whose analog outputs were never set up: all zero,
            // no link-check bit.
            auto lock = emulator.lock();
            emulator.records().wdr = WdrBlock{};
        }
        makeDialog();
        dialog->installEventFilter(&notifications);
        dialog->show();
        page = &dialog->sheet().controlPage;
        dialog->sheet().setCurrentWidget(page);
        ASSERT_TRUE(dialog->OnInitDialog());
        ASSERT_TRUE(PumpUntil([&] { return PollComplete(model, *dialog); }));
    }
    void TearDown() override {
        dialog->done(QDialog::Accepted);
        EXPECT_EQ(dialog->worker().threadResult(), 1);
        EXPECT_EQ(dialog->ErrorCount(), 0);
    }

    QLineEdit* edit(int id) const { return ControlById<QLineEdit>(page, id); }
    void type(int id, const QString& text) {
        QLineEdit* e = edit(id);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        TypeText(e, text);
    }
    void click(int id) { ControlById<QAbstractButton>(page, id)->click(); }
    bool checked(int id) const { return ControlById<QAbstractButton>(page, id)->isChecked(); }
    // Waits until the worker has read `code` again after notification `from`.
    bool readAgain(int code, size_t from) {
        return PumpUntil([&] { return notifications.finished(code, from) > 0; });
    }
    template <typename Check>
    bool moduleHolds(Check check) {
        return PumpUntil([&] {
            auto lock = emulator.lock();
            return check(emulator.records());
        });
    }

    NotifyRecorder notifications;
    CControlPage* page = nullptr;
};

TEST_F(ControlPageWorkerTest, WhatThePageWritesLandsInTheModuleAndComesBack) {
    // The module's own values after the first poll are on the page.
    EXPECT_EQ(edit(IDC_LINK_LOSS_TIME)->text(), QStringLiteral("0"));
    EXPECT_TRUE(checked(IDC_CHECK_RS485)) << "a mode word of 0 shows RS485";

    // AO2 by hand.
    type(IDC_AO_MANUAL1 + 1, QStringLiteral("6,75"));
    click(IDC_AO_SET1 + 1);
    ASSERT_TRUE(PumpUntil([&] { return emulator.aoValue(1) == 6.75f; }));

    // Start and link-loss values, mask, link check and times.
    type(IDC_AO_START1 + 0, QStringLiteral("1.5"));
    type(IDC_AO_START1 + 3, QStringLiteral("9"));
    type(IDC_AO_LINK_LOSS1 + 1, QStringLiteral("2,25"));
    type(IDC_AO_LINK_LOSS1 + 2, QStringLiteral("10"));
    click(IDC_LINK_LOSS_ENABLE1 + 1);
    click(IDC_LINK_LOSS_ENABLE1 + 2);
    click(IDC_CHECK_ETHERNET);
    type(IDC_LINK_LOSS_TIME, QStringLiteral("70000"));
    type(IDC_BACNET_LINK_LOSS_TIME, QStringLiteral("90"));
    WdrBlock expected{};
    expected.aoStart[0] = 1.5f;
    expected.aoStart[3] = 9.0f;
    expected.aoLinkLoss[1] = 2.25f;
    expected.aoLinkLoss[2] = 10.0f;
    expected.linkLossMask = 0b0110;
    expected.linkCheckMode = 2;
    expected.linkLossTime = 4464;
    expected.bacnetLinkLossTime = 90;
    size_t from = notifications.seen.size();
    prompts.expectMessage(AskSave(), PromptAnswer::Ok);
    click(IDC_WRITE_WDR);
    ASSERT_TRUE(moduleHolds([&](const ModuleEmulator::Records& r) {
        return std::memcmp(&r.wdr, &expected, sizeof expected) == 0;
    }));
    // The write makes the worker read the record back; the page shows it.
    ASSERT_TRUE(readAgain(USB_ReadWDR, from));
    EXPECT_EQ(edit(IDC_LINK_LOSS_TIME)->text(), QStringLiteral("4464"));
    EXPECT_EQ(edit(IDC_AO_LINK_LOSS1 + 1)->text(), QStringLiteral("2.25"));
    EXPECT_TRUE(checked(IDC_CHECK_ETHERNET));

    // Two descriptions through the editor.
    CListAppointment* ai = page->list(DescriptionKind::AnalogInputs);
    CListAppointment* di = page->list(DescriptionKind::DiscreteInputs);
    ASSERT_TRUE(DoubleClickList(ai, RowPoint(ai, 4), TypeAndOk(QStringLiteral("Давление №2"))).opened);
    ASSERT_TRUE(DoubleClickList(di, RowPoint(di, 5), TypeAndOk(QStringLiteral("Dver 6"))).opened);
    AppointmentsBlock before;
    {
        auto lock = emulator.lock();
        before = emulator.records().appointments;
    }
    from = notifications.seen.size();
    prompts.expectMessage(AskSave(), PromptAnswer::Ok);
    click(IDC_WRITE_DESCRIPTIONS);
    ASSERT_TRUE(moduleHolds([&](const ModuleEmulator::Records& r) {
        return FieldText(r.appointments.text[4]) == QStringLiteral("Давление №2") &&
               FieldText(r.appointments.text[19]) == QStringLiteral("Dver 6");
    }));
    {
        auto lock = emulator.lock();
        const AppointmentsBlock& held = emulator.records().appointments;
        // "Давление №2": Windows-1251 bytes and a NUL at AI1's offset 80.
        const uint8_t ai1[] = {0xC4, 0xE0, 0xE2, 0xEB, 0xE5, 0xED, 0xE8, 0xE5, ' ', 0xB9, '2', 0};
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&held) + 80, ai1, sizeof ai1), 0);
        // The rows not edited go back as the module gave them.
        for (int slot = 0; slot < kAppointmentCount; ++slot) {
            if (slot == 4 || slot == 19) continue;
            EXPECT_EQ(std::memcmp(held.text[slot], before.text[slot], kAppointmentWidth), 0) << "slot " << slot;
        }
    }
    ASSERT_TRUE(readAgain(USB_ReadAppointments, from));

    // The module changes on its own; a fresh read shows it on the page.
    {
        auto lock = emulator.lock();
        ModuleEmulator::Records& r = emulator.records();
        r.wdr.aoStart[2] = 3.25f;
        r.wdr.linkLossMask = 0b1001;
        r.wdr.linkCheckMode = 4;
        r.wdr.linkLossTime = 0;
        ToDeviceText(QStringLiteral("Клапан"), r.appointments.text[12], 19);
    }
    from = notifications.seen.size();
    ASSERT_TRUE(dialog->OnCommand(ID_READ_ALL));
    ASSERT_TRUE(readAgain(USB_ReadWDR, from));
    ASSERT_TRUE(readAgain(USB_ReadAppointments, from));
    EXPECT_EQ(edit(IDC_AO_START1 + 2)->text(), QStringLiteral("3.25"));
    EXPECT_EQ(edit(IDC_AO_START1 + 0)->text(), QStringLiteral("1.50"));
    for (int n = 0; n < 4; ++n) EXPECT_EQ(checked(IDC_LINK_LOSS_ENABLE1 + n), n == 0 || n == 3) << n;
    EXPECT_TRUE(checked(IDC_CHECK_RS485_ETHERNET));
    EXPECT_FALSE(ControlById(page, IDC_LINK_LOSS_TIME_LABEL)->isEnabled());
    EXPECT_EQ(page->list(DescriptionKind::AnalogOutputs)->item(2, 1)->text(), QStringLiteral("Клапан"));
    EXPECT_EQ(ai->item(4, 1)->text(), QStringLiteral("Давление №2"));
    EXPECT_EQ(di->item(5, 1)->text(), QStringLiteral("Dver 6"));
    EXPECT_TRUE(prompts.scriptDone());
}

}  // namespace
}  // namespace rkv::test
