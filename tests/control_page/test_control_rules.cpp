// The control page's rules without a window: link-check mode, enable mask,
// link-loss times, analog-output value checks, the descriptions record and
// the editor's captions.
#include <gtest/gtest.h>

#include <cstring>

#include "model/text.h"
#include "tests/support/locale_guard.h"
#include "rules/control_rules.h"

namespace rkv {
namespace {

// Each case pairs a module mode word with the button it selects and the word written back. A word
// with several bits set, or none, is rewritten as a single bit, so 6 becomes 2.
struct ModeCase {
    uint16_t moduleMode;
    LinkCheck selected;
    uint16_t writtenBack;  // the mode written when the radios are left alone
};

class LinkCheckModeTest : public ::testing::TestWithParam<ModeCase> {};

// Checks the button chosen for the word. It then expands that button into the 0/1 array of
// kLinkCheckChoices entries and sums the entries to prove exactly one is set. Last, it folds the
// array back through LinkCheckMode to get the word the page would write.
TEST_P(LinkCheckModeTest, SelectsOneButtonAndWritesItsModeBack) {
    const ModeCase& c = GetParam();
    EXPECT_EQ(LinkCheckForMode(c.moduleMode), c.selected);
    const std::array<int, kLinkCheckChoices> choices = LinkCheckChoices(LinkCheckForMode(c.moduleMode));
    int selectedCount = 0;
    for (int choice : choices) selectedCount += choice;
    EXPECT_EQ(selectedCount, 1) << "exactly one button is selected";
    EXPECT_EQ(LinkCheckMode(choices), c.writtenBack);
}

// By these cases the lowest of bits 0 to 2 decides and higher bits are ignored. For 3 (bits 0 and
// 1) RS485 wins; for 6 (bits 1 and 2) Ethernet wins; 0xFFFC has bit 2 as its lowest of the three,
// so it selects both; 0 and 8 carry none of them and fall back to RS485.
INSTANTIATE_TEST_SUITE_P(ModuleWords, LinkCheckModeTest,
                         ::testing::Values(ModeCase{0, LinkCheck::Rs485, 1}, ModeCase{1, LinkCheck::Rs485, 1},
                                           ModeCase{2, LinkCheck::Ethernet, 2}, ModeCase{4, LinkCheck::Rs485AndEthernet, 4},
                                           ModeCase{6, LinkCheck::Ethernet, 2}, ModeCase{3, LinkCheck::Rs485, 1},
                                           ModeCase{8, LinkCheck::Rs485, 1}, ModeCase{0xFFFC, LinkCheck::Rs485AndEthernet, 4}));

// The array order is RS485, Ethernet, both, giving modes 1, 2 and 4. The first nonzero entry wins,
// so {0,1,1} gives 2 and {1,1,1} gives 1. An all-zero array still yields 1 rather than 0.
TEST(LinkCheckMode, ChoicesGiveTheFirstSelectedModeOrRs485) {
    struct {
        std::array<int, kLinkCheckChoices> choices;
        uint16_t mode;
    } cases[] = {
        {{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{0, 0, 1}, 4}, {{0, 0, 0}, 1}, {{0, 1, 1}, 2}, {{1, 1, 1}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkCheckMode(c.choices), c.mode) << c.choices[0] << c.choices[1] << c.choices[2];
}

// Bit n of the mask maps to entry n for n from 0 to 3 only, so 0xFFF0 expands to all zeros.
// LinkLossMask packs the four entries back into those bits, and 15 survives the round trip.
TEST(LinkLossMask, BothWays) {
    EXPECT_EQ(LinkLossEnabled(0b0101), (std::array<int, 4>{1, 0, 1, 0}));
    EXPECT_EQ(LinkLossEnabled(0b1010), (std::array<int, 4>{0, 1, 0, 1}));
    EXPECT_EQ(LinkLossEnabled(0xFFF0), (std::array<int, 4>{0, 0, 0, 0})) << "bits above 3 mean nothing";
    EXPECT_EQ(LinkLossMask({1, 0, 1, 0}), 0b0101);
    EXPECT_EQ(LinkLossMask({0, 0, 0, 1}), 0b1000);
    EXPECT_EQ(LinkLossMask({0, 0, 0, 0}), 0);
    EXPECT_EQ(LinkLossMask(LinkLossEnabled(15)), 15);
}

// The typed number wraps into 16 bits: 70000 - 65536 = 4464, the value the worker test expects in
// the module, and -1 gives 65535. Leading spaces and trailing non-digit text are dropped, so "
// 12сек" reads 12, and empty text reads 0.
TEST(LinkLossTime, TakenModulo65536) {
    struct {
        const char* text;
        uint16_t seconds;
    } cases[] = {
        {"0", 0}, {"30", 30}, {"65535", 65535}, {"65536", 0}, {"70000", 4464}, {" 12сек", 12}, {"", 0}, {"-1", 65535},
    };
    for (const auto& c : cases) EXPECT_EQ(LinkLossTime(QString::fromUtf8(c.text)), c.seconds) << c.text;
}

// The label is disabled at 0 and enabled for any other value. The text is plain decimal with no
// unit.
TEST(LinkLossTime, LabelGreyOnlyAtZero) {
    EXPECT_FALSE(LinkLossLabelEnabled(0));
    EXPECT_TRUE(LinkLossLabelEnabled(1));
    EXPECT_TRUE(LinkLossLabelEnabled(4464));
    EXPECT_EQ(LinkLossTimeText(60), QStringLiteral("60"));
    EXPECT_EQ(LinkLossTimeText(0), QStringLiteral("0"));
}

// Indices are zero-based: index 0 names AO1. The start and link-loss names append their own suffix
// to the same AOn name.
TEST(AoValues, NamesOfTheThreeChecks) {
    EXPECT_EQ(ManualAoName(0), QStringLiteral("AO1"));
    EXPECT_EQ(ManualAoName(3), QStringLiteral("AO4"));
    EXPECT_EQ(StartAoName(1), QStringLiteral("AO2 при старте"));
    EXPECT_EQ(LinkLossAoName(2), QStringLiteral("AO3 при отсутствии связи"));
}

// Holds the typed text, the value it must parse to, and whether the 0 to 10 range check passes.
struct AoCase {
    const char* text;
    float volts;
    bool accepted;
};

class AoValueTest : public ::testing::TestWithParam<AoCase> {};

// Each case runs under every locale InEachLocale sets up, so both '.' and ',' must parse whatever
// the locale's separator is. AoVoltsMessage returns nothing for an accepted value; otherwise it
// returns the range message carrying the AO3 start name.
TEST_P(AoValueTest, ReadAndChecked) {
    const AoCase& c = GetParam();
    test::InEachLocale([&] {
        const float volts = ReadAoVolts(QString::fromUtf8(c.text));
        EXPECT_FLOAT_EQ(volts, c.volts);
        const std::optional<QString> message = AoVoltsMessage(StartAoName(2), volts);
        EXPECT_EQ(!message.has_value(), c.accepted);
        if (message) {
            EXPECT_EQ(*message,
                      QStringLiteral("Значение <AO3 при старте> должно быть в диапазоне:\n от 0  до  10"));
        }
    });
}

// The range is inclusive, so 10 passes while 10.01 and -0.5 fail. Unparsable text such as "вольт"
// reads as 0 and is accepted. Each fractional value appears with both separators.
INSTANTIATE_TEST_SUITE_P(Texts, AoValueTest,
                         ::testing::Values(AoCase{"10", 10.0f, true}, AoCase{"10.01", 10.01f, false},
                                           AoCase{"-0.5", -0.5f, false}, AoCase{"вольт", 0.0f, true},
                                           AoCase{"", 0.0f, true}, AoCase{"2,5", 2.5f, true}, AoCase{"0", 0.0f, true},
                                           AoCase{"2.5", 2.5f, true}, AoCase{"9.99", 9.99f, true},
                                           AoCase{"10,01", 10.01f, false}, AoCase{"-0,5", -0.5f, false}));

// Output always uses '.' and two decimals in every locale. Rounding carries 9.999 up to 10.00.
TEST(AoValues, ShownWithTwoDecimals) {
    test::InEachLocale([] {
        EXPECT_EQ(VoltsText(0.0f), QStringLiteral("0.00"));
        EXPECT_EQ(VoltsText(2.5f), QStringLiteral("2.50"));
        EXPECT_EQ(VoltsText(9.999f), QStringLiteral("10.00"));
        EXPECT_EQ(VoltsText(-0.5f), QStringLiteral("-0.50"));
    });
}

// Each record slot gets a text naming it, so a slot landing elsewhere shows.
AppointmentsBlock NamedRecord() {
    AppointmentsBlock block{};
    for (int slot = 0; slot < kAppointmentCount; ++slot) {
        std::memset(block.text[slot], 'a' + slot, kAppointmentWidth);  // no NUL: all 20 bytes count
        // The capital first byte marks where each slot starts, so an offset check needs one byte:
        // slot 4 begins with 'E'.
        block.text[slot][0] = static_cast<char>('A' + slot);
    }
    return block;
}

TEST(Descriptions, SplitPutsEveryRecordSlotIntoItsRow) {
    const AppointmentsBlock block = NamedRecord();
    DescriptionLists lists;
    // Every slot starts as '#', so a row the split never writes still shows '#' afterwards. These
    // loops imply each list holds at least 10 slots.
    for (DescriptionSlots* listSlots : {&lists.di, &lists.analogInputs, &lists.ao})
        for (DescriptionSlot& slot : *listSlots) slot.fill('#');
    // The split copies 20-byte slots by position: record slots 0-9 into analog-input rows, 10-13
    // into AO rows and 14-19 into DI rows.
    SplitAppointments(block, lists);
    // Record order: T1-T4, AI1-AI6 (0-9), AO1-AO4 (10-13), DI1-DI6 (14-19).
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(std::memcmp(lists.analogInputs[row].data(), block.text[row], 20), 0) << "T/AI row " << row;
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(std::memcmp(lists.ao[row].data(), block.text[10 + row], 20), 0) << "AO row " << row;
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(std::memcmp(lists.di[row].data(), block.text[14 + row], 20), 0) << "DI row " << row;
    // Slots that belong to no row are left alone.
    for (int row = 6; row < 10; ++row) EXPECT_EQ(lists.di[row][0], '#') << row;
    for (int row = 4; row < 10; ++row) EXPECT_EQ(lists.ao[row][0], '#') << row;
}

TEST(Descriptions, AssembleIsTheInverseOfSplitAtEveryOffset) {
    const AppointmentsBlock block = NamedRecord();
    DescriptionLists lists;
    SplitAppointments(block, lists);
    // Unused slots must not leak into the record.
    lists.di[6].fill('X');
    lists.ao[4].fill('Y');
    const AppointmentsBlock assembled = AssembleAppointments(lists);
    EXPECT_EQ(std::memcmp(&assembled, &block, sizeof block), 0);
    // Byte offsets as the module lays them out.
    const auto* bytes = reinterpret_cast<const char*>(&assembled);
    // Slot n starts at byte 20 * n: 80 / 20 = 4 gives 'E', and 380 / 20 = 19 gives 'T', the last
    // slot.
    const struct {
        int offset;
        char first;
    } offsets[] = {{0, 'A'}, {60, 'D'}, {80, 'E'}, {180, 'J'}, {200, 'K'}, {260, 'N'}, {280, 'O'}, {380, 'T'}};
    for (const auto& o : offsets) EXPECT_EQ(bytes[o.offset], o.first) << "offset " << o.offset;
}

TEST(Descriptions, AssembledFromTheListsSlots) {
    DescriptionLists lists;
    EncodeDescription(QStringLiteral("Насос"), lists.ao[2]);
    EncodeDescription(QStringLiteral("Дверь"), lists.di[5]);
    EncodeDescription(QStringLiteral("AI6 вход"), lists.analogInputs[9]);
    // Row to slot: AO row 2 goes to slot 12, DI row 5 to slot 19, analog-input row 9 to slot 9.
    // Slot 0 was never encoded and reads back as empty text.
    const AppointmentsBlock block = AssembleAppointments(lists);
    EXPECT_EQ(FieldText(block.text[12]), QStringLiteral("Насос"));
    EXPECT_EQ(FieldText(block.text[19]), QStringLiteral("Дверь"));
    EXPECT_EQ(FieldText(block.text[9]), QStringLiteral("AI6 вход"));
    EXPECT_EQ(FieldText(block.text[0]), QString());
}

TEST(Descriptions, EncodingKeepsTheBytesAfterTheNul) {
    DescriptionSlot slot;
    slot.fill('z');
    const QString text = QStringLiteral("Ввод3Zab");
    // Writes the code-page bytes of the eight characters and then one NUL, nine bytes in all.
    // Bytes 9 to 19 keep their 'z', and DescriptionText stops at the NUL, so the text round-trips.
    EncodeDescription(text, slot);
    const uint8_t expected[] = {0xC2, 0xE2, 0xEE, 0xE4, '3', 'Z', 'a', 'b', 0};
    EXPECT_EQ(std::memcmp(slot.data(), expected, sizeof expected), 0);
    for (size_t i = sizeof expected; i < slot.size(); ++i) EXPECT_EQ(slot[i], 'z') << i;
    EXPECT_EQ(DescriptionText(slot), text);
}

TEST(Descriptions, SixteenCharactersGoOutAsSixteenBytesAndANul) {
    DescriptionSlot slot{};
    const QString text = QStringLiteral("АбвгдЯя12345Zxyz");
    ASSERT_EQ(text.size(), kDescriptionMaxChars);
    // At the editor's limit of 16 characters the NUL lands at index 16, leaving 3 of the 20 bytes
    // unwritten.
    EncodeDescription(text, slot);
    const uint8_t expected[] = {0xC0, 0xE1, 0xE2, 0xE3, 0xE4, 0xDF, 0xFF, '1', '2', '3', '4', '5', 'Z', 'x', 'y', 'z', 0};
    EXPECT_EQ(std::memcmp(slot.data(), expected, sizeof expected), 0);
    EXPECT_EQ(DescriptionText(slot), text);
}

TEST(Descriptions, ACharacterOutsideTheBasicPlaneIsOneByte) {
    // Two UTF-16 units, one character outside the code page, one '?': the
    // bytes after the NUL stay the slot's.
    DescriptionSlot slot;
    slot.fill('z');
    EncodeDescription(QStringLiteral("A") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("B"), slot);
    const uint8_t expected[] = {'A', '?', 'B', 0, 'z', 'z'};
    EXPECT_EQ(std::memcmp(slot.data(), expected, sizeof expected), 0);
}

TEST(Descriptions, ALongTextStaysInsideItsSlot) {
    // Only the editor's limit keeps texts at 16 characters; the slot must
    // hold even without it. The guard bytes around it stay untouched.
    struct {
        char before[4];
        DescriptionSlot slot;
        char after[4];
    } guarded;
    std::memset(&guarded, 0x55, sizeof guarded);
    // With 30 characters the slot is filled with 20 'q' and gets no NUL, and neither guard array
    // changes. DescriptionText with no NUL reads all 20 bytes.
    EncodeDescription(QString(30, QLatin1Char('q')), guarded.slot);
    for (char c : guarded.slot) EXPECT_EQ(c, 'q');
    for (char c : guarded.after) EXPECT_EQ(c, 0x55);
    for (char c : guarded.before) EXPECT_EQ(c, 0x55);
    EXPECT_EQ(DescriptionText(guarded.slot), QString(20, QLatin1Char('q')));

    // Nineteen characters still leave room for the NUL in the last byte.
    EncodeDescription(QString(19, QLatin1Char('w')), guarded.slot);
    EXPECT_EQ(guarded.slot[19], '\0');
    EXPECT_EQ(DescriptionText(guarded.slot), QString(19, QLatin1Char('w')));
}

// Analog-input rows 0-3 are T1-T4 and rows 4-9 are AI1-AI6. Each caption prefixes the row name
// with its kind. The row counts 6, 10 and 4 match the slot ranges the split uses.
TEST(Descriptions, RowNamesAndEditorCaptions) {
    struct {
        DescriptionKind kind;
        int row;
        const char* name;
        const char* caption;
    } cases[] = {
        {DescriptionKind::DiscreteInputs, 0, "DI1", "Дискретный вход DI1"},
        {DescriptionKind::DiscreteInputs, 5, "DI6", "Дискретный вход DI6"},
        {DescriptionKind::AnalogInputs, 0, "T1", "Аналоговый вход T1"},
        {DescriptionKind::AnalogInputs, 3, "T4", "Аналоговый вход T4"},
        {DescriptionKind::AnalogInputs, 4, "AI1", "Аналоговый вход AI1"},
        {DescriptionKind::AnalogInputs, 9, "AI6", "Аналоговый вход AI6"},
        {DescriptionKind::AnalogOutputs, 0, "AO1", "Аналоговый выход AO1"},
        {DescriptionKind::AnalogOutputs, 3, "AO4", "Аналоговый выход AO4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescriptionRowName(c.kind, c.row), QString::fromUtf8(c.name));
        EXPECT_EQ(DescriptionEditorCaption(c.kind, c.row), QString::fromUtf8(c.caption));
    }
    EXPECT_EQ(DescriptionRows(DescriptionKind::DiscreteInputs), 6);
    EXPECT_EQ(DescriptionRows(DescriptionKind::AnalogInputs), 10);
    EXPECT_EQ(DescriptionRows(DescriptionKind::AnalogOutputs), 4);
}

}  // namespace
}  // namespace rkv
