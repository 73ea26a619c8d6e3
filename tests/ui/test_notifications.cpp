// The worker's notifications as the main window shows them.
#include <cmath>
#include <cstring>
#include <limits>

#include "model/text.h"
#include "tests/support/locale_guard.h"
#include "tests/ui/ui_fixture.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// Every test here starts with a fresh dialog built by makeDialog in the constructor, so counters,
// labels and lists begin at their defaults. Each test drives the dialog by calling OnUsbNotify
// directly with a command code and a phase, where phase 0 is the start of an exchange and 1 is its
// end.
class NotifyTest : public DialogFixture {
protected:
    NotifyTest() { makeDialog(); }

    // A status answer waiting in the exchange buffer.
    void prepareStatus(const StatusBlock& status) { model.exchange.status = status; }

    // Fills a status answer whose fields sit at edges the window must render: ADC codes above the
    // signed 32-bit range, a DAC code of 65535, a voltage that rounds up to the next whole value,
    // and MAC bytes in mixed case.
    static StatusBlock SampleStatus() {
        StatusBlock s{};
        s.diStates = 0b101001;  // DI1, DI4, DI6 closed
        for (int n = 0; n < 10; ++n) {
            // 4000000000 exceeds the largest signed 32-bit value, so the code column must print
            // these as unsigned to match the texts the first test expects.
            s.adcCodes[n] = 4000000000u + static_cast<uint32_t>(n);
            // Each value ends in .345, so the two-decimal text has to round it: -12.345 is
            // expected as "-12.35" and -3.345 as "-3.35".
            s.values[n] = -12.345f + static_cast<float>(n);
        }
        s.faultBits = 0b1000000110;  // T2, T3, AI6
        s.dacCodes[0] = 0;
        s.dacCodes[1] = 1;
        s.dacCodes[2] = 4095;
        s.dacCodes[3] = 65535;
        s.aoVolts[0] = 0.0f;
        s.aoVolts[1] = 2.5f;
        // 9.999 is expected as "10.00", so two-decimal rounding may carry into the integer part.
        s.aoVolts[2] = 9.999f;
        s.aoVolts[3] = 10.0f;
        // Day in the low byte, month in the next byte, year in the top half; the module-time label
        // reads this back as "2021.03.04".
        s.date = 4u | (3u << 8) | (2021u << 16);
        // Seconds low, minutes next, hours above, read back as "05:07:09" with every field
        // zero-padded to two digits.
        s.time = 9u | (7u << 8) | (5u << 16);
        s.batteryVolts = 3.0f;
        // Mixed-case hex bytes, expected back as upper-case pairs joined by colons.
        const uint8_t mac[6] = {0x0a, 0xBC, 0x01, 0xff, 0x00, 0x7e};
        std::memcpy(s.mac, mac, 6);
        const uint8_t ip[4] = {192, 168, 1, 235}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1},
                      dns[4] = {8, 8, 4, 4};
        std::memcpy(s.ip, ip, 4);
        std::memcpy(s.mask, mask, 4);
        std::memcpy(s.gateway, gw, 4);
        std::memcpy(s.dns, dns, 4);
        return s;
    }
};

TEST_F(NotifyTest, StatusRefreshShowsPicturesValuesClockAndAddresses) {
    prepareStatus(SampleStatus());
    // The end of a status read copies the whole exchange record into model.status and refreshes
    // every list from it.
    dialog->OnUsbNotify(USB_ReadStatus, 1);

    EXPECT_EQ(std::memcmp(&model.status, &model.exchange.status, sizeof(StatusBlock)), 0);
    // diStates 0b101001 has bits 0, 3 and 5 set, so rows 0, 3 and 5 show picture 1 and the others
    // picture 0.
    const int diPictures[6] = {1, 0, 0, 1, 0, 1};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(picture(list(IDC_LIST_DI), n), diPictures[n]) << n;

    QTableWidget* ain = list(IDC_LIST_AIN);
    // faultBits 0b1000000110 has bits 1, 2 and 9 set, so only those analogue-input rows carry
    // fault picture 3.
    const int faultPictures[10] = {0, 3, 3, 0, 0, 0, 0, 0, 0, 3};
    const char* values[10] = {"-12.35", "-11.35", "-10.35", "-9.35", "-8.35",
                              "-7.35",  "-6.35",  "-5.35",  "-4.35", "-3.35"};
    const char* codes[10] = {"4000000000", "4000000001", "4000000002", "4000000003", "4000000004",
                             "4000000005", "4000000006", "4000000007", "4000000008", "4000000009"};
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(picture(ain, n), faultPictures[n]);
        EXPECT_EQ(cell(ain, n, 1), QString::fromLatin1(values[n]));
        EXPECT_EQ(cell(ain, n, 2), QString::fromLatin1(codes[n]));
    }
    // Row 10, after the ten channels, holds the battery voltage with its unit; 3.0 is not below
    // the 2.6 limit tested further down, so it has no picture.
    EXPECT_EQ(cell(ain, 10, 1), QStringLiteral("3.00 V"));
    EXPECT_EQ(picture(ain, 10), 0);

    QTableWidget* aout = list(IDC_LIST_AOUT);
    // 9.999 and 10.0 both print as "10.00", while the DAC column shows the raw codes unchanged.
    const char* volts[4] = {"0.00", "2.50", "10.00", "10.00"};
    const char* dac[4] = {"0", "1", "4095", "65535"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(cell(aout, n, 1), QString::fromLatin1(volts[n]));
        EXPECT_EQ(cell(aout, n, 2), QString::fromLatin1(dac[n]));
    }

    EXPECT_EQ(text(IDC_MODULE_TIME), QStringLiteral("2021.03.04 05:07:09"));
    EXPECT_EQ(text(IDC_IP), QStringLiteral("192.168.1.235"));
    EXPECT_EQ(text(IDC_MASK), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(text(IDC_GATEWAY), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(text(IDC_DNS), QStringLiteral("8.8.4.4"));
    EXPECT_EQ(text(IDC_MAC), QStringLiteral("0A:BC:01:FF:00:7E"));
    // One status end counts as one good answer, and the counter label mirrors the count.
    EXPECT_EQ(dialog->GoodAnswerCount(), 1);
    EXPECT_EQ(text(IDC_GOOD_ANSWERS), QStringLiteral("1"));
}

// A Russian desktop's C library writes "-12,35" and "3,00 V": the lists keep
// the point.
TEST_F(NotifyTest, StatusValuesKeepTheirPointUnderARussianLocale) {
    RussianLocale russian;
    StatusBlock status = SampleStatus();
    // 3.125 is exact in binary, so its two-decimal text lands on a tie; the expected text is "3.12
    // V" with a point, not a comma.
    status.batteryVolts = 3.125f;
    prepareStatus(status);
    dialog->OnUsbNotify(USB_ReadStatus, 1);
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 1), QStringLiteral("-12.35"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 9, 1), QStringLiteral("-3.35"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 10, 1), QStringLiteral("3.12 V"));
    EXPECT_EQ(cell(list(IDC_LIST_AOUT), 1, 1), QStringLiteral("2.50"));
    EXPECT_EQ(cell(list(IDC_LIST_AOUT), 2, 1), QStringLiteral("10.00"));
}

TEST_F(NotifyTest, PicturesFollowTheBitsBackToOpenAndBlank) {
    StatusBlock s = SampleStatus();
    prepareStatus(s);
    // The first refresh sets pictures from the sample bits; the second, with every bit clear, must
    // reset each of them, so pictures are rewritten on every refresh and not only switched on.
    dialog->OnUsbNotify(USB_ReadStatus, 1);
    s.diStates = 0;
    s.faultBits = 0;
    prepareStatus(s);
    dialog->OnUsbNotify(USB_ReadStatus, 1);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(picture(list(IDC_LIST_DI), n), 0);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(picture(list(IDC_LIST_AIN), n), 0);
}

// One battery voltage, the picture the battery row should carry for it, and the text expected in
// its value cell.
struct BatteryCase {
    float volts;
    int picture;
    const char* text;
};

TEST_F(NotifyTest, BatteryPictureBelowTwoPointSix) {
    // Only voltages below 2.6 get picture 3. nextafter gives the smallest float above 2.6f, which
    // still prints "2.60 V" but gets no picture. NaN prints as "nan V" and is expected with
    // picture 0, like a charged battery.
    const BatteryCase cases[] = {
        {2.61f, 0, "2.61 V"},
        {2.59f, 3, "2.59 V"},
        {2.6f, 3, "2.60 V"},  // the float nearest 2.6 lies below the double 2.6
        {std::nextafter(2.6f, 3.0f), 0, "2.60 V"},
        {0.0f, 3, "0.00 V"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "nan V"},
    };
    for (const BatteryCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a fresh sample so that only the battery field differs between
        // rounds.
        StatusBlock s = SampleStatus();
        s.batteryVolts = c.volts;
        prepareStatus(s);
        dialog->OnUsbNotify(USB_ReadStatus, 1);
        EXPECT_EQ(picture(list(IDC_LIST_AIN), 10), c.picture);
        EXPECT_EQ(cell(list(IDC_LIST_AIN), 10, 1), QString::fromLatin1(c.text));
    }
}

TEST_F(NotifyTest, PhaseZeroChangesOnlyTheStatusLabel) {
    // The buffer holds a full status and the AVSNC buffer a firmware major of 7, so any copy made
    // by a start would show up in the checks after the loop.
    prepareStatus(SampleStatus());
    model.exchange.avsnc.fwMajor = 7;
    const struct {
        int code;
        const char* name;
    } cases[] = {{USB_ReadStatus, "USB_ReadStatus"},
                 {USB_ReadAVSNC, "USB_ReadAVSNC"},
                 {USB_ReadAppointments, "USB_ReadAppointments"},
                 {USB_WriteAll, "USB_WriteAll"},
                 {USB_SetAOut3, "USB_SetAOut3"}};
    for (const auto& c : cases) {
        dialog->OnUsbNotify(c.code, 0);
        // A start sets the label to the code's enum name, and ShownUsbCommand returns the code
        // itself.
        EXPECT_EQ(text(IDC_USB_COMMAND), QString::fromLatin1(c.name));
        EXPECT_EQ(dialog->ShownUsbCommand(), c.code);
    }
    EXPECT_EQ(model.status.diStates, 0) << "no record is copied";
    EXPECT_EQ(model.avsnc.fwMajor, 0);
    EXPECT_EQ(dialog->GoodAnswerCount(), 0);
    EXPECT_EQ(dialog->ErrorCount(), 0);
    EXPECT_EQ(picture(list(IDC_LIST_DI), 0), 0);
    // The IP label still shows the zeroed model status, which again proves that no status was
    // copied.
    EXPECT_EQ(text(IDC_IP), QStringLiteral("0.0.0.0"));
}

TEST_F(NotifyTest, ErrorCountsInEitherPhaseAndKeepsTheLabelUntilTheNextStart) {
    const int lParams[] = {0, 1, USB_ReadStatus, USB_WriteAll};
    int expected = 0;
    for (int lParam : lParams) {
        // USB_Error is counted whatever its second argument is, here 0, 1 or a command code.
        dialog->OnUsbNotify(USB_Error, lParam);
        ++expected;
        EXPECT_EQ(dialog->ErrorCount(), expected);
        EXPECT_EQ(text(IDC_ERRORS), QString::number(expected));
        EXPECT_EQ(text(IDC_USB_COMMAND), QStringLiteral("USB_Error"));
        EXPECT_EQ(dialog->ShownUsbCommand(), USB_Error);
    }
    dialog->OnUsbNotify(USB_ReadStatus, 1);  // an end does not change the label
    EXPECT_EQ(dialog->ShownUsbCommand(), USB_Error);
    // Only a start replaces the error label; the earlier end still counted as one good answer.
    dialog->OnUsbNotify(USB_ReadStatus, 0);
    EXPECT_EQ(dialog->ShownUsbCommand(), USB_ReadStatus);
    EXPECT_EQ(dialog->GoodAnswerCount(), 1);
}

TEST_F(NotifyTest, UnlistedCodesChangeNothing) {
    prepareStatus(SampleStatus());
    // Sets the label to USB_ReadSoftwareCode first, and every later code is checked against it.
    dialog->OnUsbNotify(USB_ReadSoftwareCode, 0);
    // Commands this window does not react to, plus values outside the command set, both negative
    // and above 255; each one is sent in both phases.
    const int codes[] = {USB_SetClock, USB_Reboot, USB_WriteEthernet, USB_WriteComment, USB_WriteWDR,
                         USB_WriteAppointments, USB_WriteSerialNumber, USB_FinishUpdate, USB_PollBeforeUpdate,
                         0, 2, 254, 256, -1};
    for (int code : codes) {
        for (int phase : {0, 1}) {
            dialog->OnUsbNotify(code, phase);
            EXPECT_EQ(dialog->ShownUsbCommand(), USB_ReadSoftwareCode) << code;
            EXPECT_EQ(text(IDC_USB_COMMAND), QStringLiteral("USB_ReadSoftwareCode")) << code;
        }
    }
    EXPECT_EQ(dialog->GoodAnswerCount(), 0);
    EXPECT_EQ(dialog->ErrorCount(), 0);
    // The exchange buffer still holds the sample status, yet the model status stays zero, so none
    // of these codes copied it.
    EXPECT_EQ(model.status.diStates, 0);
}

TEST_F(NotifyTest, EndsWithoutRecordCountOnly) {
    // Ten commands whose end carries no record to copy; each end still adds one good answer, so
    // the count reaches 10.
    for (int code : {USB_SetAOut1, USB_WriteTIns, USB_WriteAIns, USB_WriteSNTP, USB_CalibrateChannel,
                     USB_DefaultADC, USB_DefaultDAC, USB_EraseFlash, USB_WriteBlock, USB_WriteAll})
        dialog->OnUsbNotify(code, 1);
    EXPECT_EQ(dialog->GoodAnswerCount(), 10);
    EXPECT_EQ(text(IDC_GOOD_ANSWERS), QStringLiteral("10"));
}

TEST_F(NotifyTest, ModelLabelFromTheHighByteOfTheSoftwareCode) {
    const struct {
        uint16_t code;
        const char* text;
    } cases[] = {{0x8101, "Модель: VELTRO-208 (STM32F407)"}, {0x8100, "Модель: VELTRO-208 (STM32F407)"},
                 {0x8A01, "Модель: VELTRO-208 (GD32F450)"},  {0x0000, "Модель: ???"},
                 {0x0181, "Модель: ???"},                    {0xFF8A, "Модель: ???"}};
    for (const auto& c : cases) {
        model.SoftwareCode.store(c.code);
        dialog->OnUsbNotify(USB_ReadSoftwareCode, 1);
        EXPECT_EQ(text(IDC_MODEL), QString::fromUtf8(c.text)) << c.code;
        EXPECT_EQ(dialog->modelText(), QString::fromUtf8(c.text));
    }
}

TEST_F(NotifyTest, IdentityLabelsFromTheAvsncAnswer) {
    const struct {
        uint8_t major, minor, year, month;
        uint16_t number;
        const char* version;
        const char* serial;
    } cases[] = {{3, 0, 21, 1, 1, "Версия ПО: 3.0", "Серийный №: 2101001"},
                 {2, 17, 9, 12, 999, "Версия ПО: 2.17", "Серийный №: 0912999"},
                 {0, 0, 0, 0, 0, "Версия ПО: 0.0", "Серийный №: 0000000"}};
    // The version reads major.minor without padding, as in "2.17". The serial joins year and month
    // as two digits each and the number as three: 21, 1, 1 gives "2101001" and 9, 12, 999 gives
    // "0912999".
    for (const auto& c : cases) {
        model.exchange.avsnc.fwMajor = c.major;
        model.exchange.avsnc.fwMinor = c.minor;
        model.exchange.avsnc.serialYear = c.year;
        model.exchange.avsnc.serialMonth = c.month;
        model.exchange.avsnc.serialNumber = c.number;
        dialog->OnUsbNotify(USB_ReadAVSNC, 1);
        EXPECT_EQ(text(IDC_FW_VERSION), QString::fromUtf8(c.version));
        EXPECT_EQ(text(IDC_SERIAL), QString::fromUtf8(c.serial));
        // The end also copies the record, so the model holds the serial number afterwards.
        EXPECT_EQ(model.avsnc.serialNumber, c.number);
    }
}

TEST_F(NotifyTest, DescriptionColumnsFromTheAppointments) {
    AppointmentsBlock& a = model.exchange.appointments;
    // Entries left unwritten stay all zero and must show as empty cells, as T2 does in row 1.
    std::memset(&a, 0, sizeof a);
    // Converts a text into one fixed-width entry the way the module would hold it, with 19 as the
    // limit passed.
    const auto put = [&](int entry, const QString& text) { ToDeviceText(text, a.text[entry], 19); };
    put(0, QStringLiteral("Улица"));            // T1
    put(3, QStringLiteral("Обратка"));          // T4
    put(4, QStringLiteral("Давление №1"));      // AI1
    put(9, QStringLiteral("AI six"));           // AI6
    put(10, QStringLiteral("Клапан"));          // AO1
    put(13, QStringLiteral("Насос"));           // AO4
    put(14, QStringLiteral("Авария"));          // DI1
    put(19, QStringLiteral("Дверь"));           // DI6
    std::memset(a.text[5], 'x', kAppointmentWidth);  // AI2: no NUL in its field
    dialog->OnUsbNotify(USB_ReadAppointments, 1);

    // The input list's description column takes entries 0 to 9 in order, T1 to T4 then AI1 to AI6.
    // Entries from 10 go to the output list and entries from 14 to the discrete list, where the
    // description is in column 1.
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 3), QStringLiteral("Улица"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 3, 3), QStringLiteral("Обратка"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 4, 3), QStringLiteral("Давление №1"));
    // A field with no NUL is read up to its width and no further, so the cell holds exactly
    // kAppointmentWidth x's.
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 5, 3), QString(kAppointmentWidth, QLatin1Char('x')));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 9, 3), QStringLiteral("AI six"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 1, 3), QString());
    EXPECT_EQ(cell(list(IDC_LIST_AOUT), 0, 3), QStringLiteral("Клапан"));
    EXPECT_EQ(cell(list(IDC_LIST_AOUT), 3, 3), QStringLiteral("Насос"));
    EXPECT_EQ(cell(list(IDC_LIST_DI), 0, 1), QStringLiteral("Авария"));
    EXPECT_EQ(cell(list(IDC_LIST_DI), 5, 1), QStringLiteral("Дверь"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 10, 3), QString()) << "the battery row has no description";
}

TEST_F(NotifyTest, RecordsAreCopiedWholeOnTheirEnd) {
    // Each exchange block gets its own fill byte, so a block copied into the wrong record, or only
    // partly copied, would fail its compare.
    std::memset(&model.exchange.calibrate, 0x5A, sizeof(CalibrateBlock));
    std::memset(&model.exchange.ethernet, 0x11, sizeof(EthernetBlock));
    std::memset(&model.exchange.sntp, 0x22, sizeof(SntpBlock));
    std::memset(&model.exchange.wdr, 0x33, sizeof(WdrBlock));
    dialog->OnUsbNotify(USB_ReadCalibrate, 1);
    dialog->OnUsbNotify(USB_ReadEthernet, 1);
    dialog->OnUsbNotify(USB_ReadSNTP, 1);
    dialog->OnUsbNotify(USB_ReadWDR, 1);
    EXPECT_EQ(std::memcmp(&model.calibrate, &model.exchange.calibrate, sizeof(CalibrateBlock)), 0);
    EXPECT_EQ(std::memcmp(&model.ethernet, &model.exchange.ethernet, sizeof(EthernetBlock)), 0);
    EXPECT_EQ(std::memcmp(&model.sntp, &model.exchange.sntp, sizeof(SntpBlock)), 0);
    EXPECT_EQ(std::memcmp(&model.wdr, &model.exchange.wdr, sizeof(WdrBlock)), 0);
    // Four read ends count as four good answers.
    EXPECT_EQ(dialog->GoodAnswerCount(), 4);
}

TEST_F(NotifyTest, PostedNotificationsArriveThroughTheEventQueue) {
    prepareStatus(SampleStatus());
    NotificationSink* sink = nullptr;
    // The window registers itself only when it starts the worker; take the
    // same posting path through a sink aimed at it.
    PostedNotificationSink posted(dialog.get());
    sink = &posted;
    // The posts only queue events; nothing runs until the queue is flushed, which is what the
    // check just below relies on.
    sink->postUsbNotify(USB_ReadStatus, 0);
    sink->postUsbNotify(USB_ReadStatus, 1);
    sink->postUsbNotify(USB_Error, USB_ReadStatus);
    EXPECT_EQ(dialog->GoodAnswerCount(), 0) << "posted, not sent";
    // Flushing runs the events in the order they were posted: the start, the end that copies the
    // status and counts a good answer, then the error.
    QCoreApplication::sendPostedEvents(dialog.get());
    EXPECT_EQ(dialog->GoodAnswerCount(), 1);
    EXPECT_EQ(dialog->ErrorCount(), 1);
    EXPECT_EQ(text(IDC_MODULE_TIME), QStringLiteral("2021.03.04 05:07:09"));
}

// --- label colours ---------------------------------------------------------

struct ColourCase {
    // Stored into the model's SimulationMode before the notification is sent.
    int simulation;
    int shown;  // a code shown by a phase-0 notification, or USB_Error
    QColor text;
    QColor background;
};

TEST_F(NotifyTest, StatusLabelColours) {
    // Without simulation the command label is black on green after a normal start and white on red
    // after an error; with simulation it is black on pale yellow in both cases.
    const ColourCase cases[] = {
        {0, USB_ReadStatus, Qt::black, kGreen},
        {0, USB_Error, Qt::white, kRed},
        {1, USB_ReadStatus, Qt::black, kPaleYellow},
        {1, USB_Error, Qt::black, kPaleYellow},  // simulation wins even after an error
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.simulation << " " << c.shown);
        model.SimulationMode.store(c.simulation);
        // An error is sent with phase 1 and other codes with phase 0, since only a start or an
        // error changes the label.
        dialog->OnUsbNotify(c.shown, c.shown == USB_Error ? 1 : 0);
        const std::optional<CtlColours> colours = dialog->OnCtlColor(IDC_USB_COMMAND);
        ASSERT_TRUE(colours);
        EXPECT_EQ(colours->text, c.text);
        EXPECT_EQ(colours->background, c.background);
        // And as drawn.
        const QImage drawn = ControlById(dialog.get(), IDC_USB_COMMAND)->grab().toImage();
        // The pixel two in from the bottom-right corner lies in the label's background, away from
        // its text, so it shows the fill that was actually painted.
        EXPECT_EQ(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2), c.background);
    }
    // The counter labels keep fixed colours in either mode, and the clock and model labels return
    // no colours, which leaves their defaults.
    for (int simulation : {0, 1}) {
        model.SimulationMode.store(simulation);
        EXPECT_EQ(dialog->OnCtlColor(IDC_GOOD_ANSWERS)->background, kGreen);
        EXPECT_EQ(dialog->OnCtlColor(IDC_GOOD_ANSWERS)->text, QColor(Qt::black));
        EXPECT_EQ(dialog->OnCtlColor(IDC_ERRORS)->background, kRed);
        EXPECT_EQ(dialog->OnCtlColor(IDC_ERRORS)->text, QColor(Qt::white));
        EXPECT_FALSE(dialog->OnCtlColor(IDC_MODULE_TIME).has_value());
        EXPECT_FALSE(dialog->OnCtlColor(IDC_MODEL).has_value());
    }
    const QImage errors = ControlById(dialog.get(), IDC_ERRORS)->grab().toImage();
    EXPECT_EQ(errors.pixelColor(1, errors.height() - 2), kRed);
}

TEST_F(NotifyTest, SimulationSwitchedOnFromTheMenuTurnsAnErrorLabelPaleYellow) {
    dialog->OnUsbNotify(USB_Error, USB_ReadStatus);
    EXPECT_EQ(dialog->OnCtlColor(IDC_USB_COMMAND)->background, kRed);
    // Switching simulation on from the menu must repaint the label at once; no further
    // notification is sent before the grab.
    dialog->menuAction(ID_SIMULATION_ON)->trigger();
    EXPECT_EQ(dialog->OnCtlColor(IDC_USB_COMMAND)->background, kPaleYellow);
    const QImage drawn = ControlById(dialog.get(), IDC_USB_COMMAND)->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(2, drawn.height() - 2), kPaleYellow);
}

}  // namespace
}  // namespace rkv::test
