// The check's Modbus TCP and BACnet/IP frames from tables of bytes: what it
// sends byte for byte, and how it takes apart well-formed, short and broken
// answers.
#include <gtest/gtest.h>

#include <QByteArray>

#include "operations/bacnet_frames.h"
#include "operations/modbus_frames.h"

namespace rkv::test {
namespace {

// Spaces are stripped before parsing, so the tables can group bytes by field, e.g. "0001 0000
// 0005" reads as six bytes.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A case's name as a test name: letters and digits, the rest '_'.
std::string CaseName(const char* name) {
    // gtest accepts only letters, digits and '_' in parameter names, so every other character
    // becomes '_': "length 1: no function" turns into "length_1__no_function".
    std::string n = name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

// ---- Modbus TCP: requests ------------------------------------------------------

TEST(ModbusFrames, RequestsAreByteForByte) {
    // Transaction 1, protocol 0, length 5 (unit + 4 PDU bytes), unit FF,
    // 2B 0E, read code 01 (basic), from object 00.
    EXPECT_EQ(modbus::ReadDeviceIdentificationRequest(1, 0xFF), Hex("0001 0000 0005 FF 2B 0E 01 00"));
    // A second transaction id and unit show that both are written as given, the id big-endian in
    // the first two bytes.
    EXPECT_EQ(modbus::ReadDeviceIdentificationRequest(0xABCD, 0x01), Hex("ABCD 0000 0005 01 2B 0E 01 00"));
    // Length 6: unit + function + address + count.
    EXPECT_EQ(modbus::ReadHoldingRegistersRequest(2, 0xFF, 0, 1), Hex("0002 0000 0006 FF 03 0000 0001"));
    // Address 0x1234 and count 125 come out big-endian, the count as 007D.
    EXPECT_EQ(modbus::ReadHoldingRegistersRequest(0x0102, 7, 0x1234, 125), Hex("0102 0000 0006 07 03 1234 007D"));
}

// ---- Modbus TCP: the stream cut into ADUs ------------------------------------

struct TakeCase {
    // The case's label, which CaseName turns into the test's name.
    const char* name;
    // The input as hex text for Hex; an empty string gives an empty buffer.
    const char* bytes;
    // What TakeAdu must return; pduSize and leftOver are checked only when it is Taken.
    modbus::TakeResult result;
    int pduSize;     // when taken
    int leftOver;    // bytes left in the buffer when taken
};

class ModbusTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(ModbusTake, CutsTheStream) {
    const TakeCase& c = GetParam();
    // The buffer is handed over by reference: TakeAdu removes the ADU it takes, so leftOver counts
    // the bytes still queued behind it.
    QByteArray buffer = Hex(c.bytes);
    modbus::Adu adu;
    QString problem;
    EXPECT_EQ(modbus::TakeAdu(buffer, adu, problem), c.result);
    // For "with the next one behind", the header's length 3 covers unit FF plus the PDU "AB 01": 6
    // + 3 = 9 bytes go, the PDU has 2, and the trailing "0002" stays.
    if (c.result == modbus::TakeResult::Taken) {
        EXPECT_EQ(adu.pdu.size(), c.pduSize);
        EXPECT_EQ(buffer.size(), c.leftOver);
    }
    // A malformed stream must come with a reason the check can show.
    if (c.result == modbus::TakeResult::Malformed) {
        EXPECT_FALSE(problem.isEmpty());
    }
    // NeedMore must leave the buffer as it was, so that the next bytes read are appended to the
    // partial ADU.
    if (c.result == modbus::TakeResult::NeedMore) {
        EXPECT_EQ(buffer, Hex(c.bytes)) << "nothing taken yet";
    }
}

// Malformed is expected as soon as the bytes already there prove it: "0001 0001" shows protocol 1
// after four bytes, and length 00FF is refused although only two bytes follow it.
INSTANTIATE_TEST_SUITE_P(
    Table, ModbusTake,
    ::testing::Values(TakeCase{"exception", "0001 0000 0003 FF AB 01", modbus::TakeResult::Taken, 2, 0},
                      TakeCase{"with the next one behind", "0001 0000 0003 FF AB 01 0002", modbus::TakeResult::Taken,
                               2, 2},
                      TakeCase{"header only", "0001 0000 0003", modbus::TakeResult::NeedMore, 0, 0},
                      TakeCase{"a byte short", "0001 0000 0003 FF AB", modbus::TakeResult::NeedMore, 0, 0},
                      TakeCase{"nothing", "", modbus::TakeResult::NeedMore, 0, 0},
                      TakeCase{"protocol id 1", "0001 0001 0003 FF AB 01", modbus::TakeResult::Malformed, 0, 0},
                      TakeCase{"protocol id seen early", "0001 0001", modbus::TakeResult::Malformed, 0, 0},
                      TakeCase{"length 1: no function", "0001 0000 0001 FF", modbus::TakeResult::Malformed, 0, 0},
                      TakeCase{"length 0", "0001 0000 0000", modbus::TakeResult::Malformed, 0, 0},
                      TakeCase{"length beyond 254", "0001 0000 00FF FF 03", modbus::TakeResult::Malformed, 0, 0},
                      TakeCase{"HTTP instead", "48545450 2F31 2E31", modbus::TakeResult::Malformed, 0, 0}),
    [](const auto& p) { return CaseName(p.param.name); });

// ---- Modbus TCP: answers -------------------------------------------------------

TEST(ModbusFrames, IdentificationAnswerGivesTheThreeObjects) {
    // 2B 0E, code 01, conformity 01, no more, next 00, 3 objects:
    // 00 "ACME", 01 "VELTRO-208", 02 "3.0".
    const QByteArray pdu = Hex("2B 0E 01 01 00 00 03") + Hex("00 04") + "ACME" + Hex("01 0A") + "VELTRO-208" +
                           Hex("02 03") + "3.0";
    QString problem;
    // The 1 is the register count the request asked for; the function 0x2B must match the PDU's
    // first byte.
    const std::optional<modbus::Answer> a = modbus::DecodeAnswer(0x2B, 1, pdu, problem);
    ASSERT_TRUE(a) << problem.toStdString();
    EXPECT_EQ(a->kind, modbus::Answer::Kind::Identification);
    EXPECT_EQ(a->identification.vendor, QStringLiteral("ACME"));
    EXPECT_EQ(a->identification.product, QStringLiteral("VELTRO-208"));
    EXPECT_EQ(a->identification.revision, QStringLiteral("3.0"));
}

TEST(ModbusFrames, IdentificationWithoutObjectsIsStillAnAnswer) {
    QString problem;
    // A header that announces 0 objects decodes as an identification with empty fields.
    const std::optional<modbus::Answer> a = modbus::DecodeAnswer(0x2B, 1, Hex("2B 0E 01 01 00 00 00"), problem);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->identification.vendor.isEmpty());
}

TEST(ModbusFrames, RegistersAndExceptions) {
    QString problem;
    // Byte count 02 holds exactly the one register asked for, 0x1234.
    std::optional<modbus::Answer> a = modbus::DecodeAnswer(0x03, 1, Hex("03 02 1234"), problem);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, modbus::Answer::Kind::Registers);
    ASSERT_EQ(a->registers.size(), 1u);
    EXPECT_EQ(a->registers[0], 0x1234);
    // Asking for 2 registers, byte count 04 gives both, and FFFF stays 65535 rather than turning
    // negative.
    a = modbus::DecodeAnswer(0x03, 2, Hex("03 04 0001 FFFF"), problem);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->registers, (std::vector<uint16_t>{1, 0xFFFF}));
    // An exception is the asked function with its high bit set (0x2B gives AB, 0x03 gives 83)
    // followed by one code byte; "AB 0B" gives code 11.
    for (const auto& [function, pdu, code] :
         std::vector<std::tuple<uint8_t, const char*, uint8_t>>{{0x2B, "AB 01", 1}, {0x03, "83 02", 2}, {0x2B, "AB 0B", 11}}) {
        a = modbus::DecodeAnswer(function, 1, Hex(pdu), problem);
        ASSERT_TRUE(a) << pdu;
        EXPECT_EQ(a->kind, modbus::Answer::Kind::Exception) << pdu;
        EXPECT_EQ(a->exceptionCode, code) << pdu;
    }
}

// One answer that DecodeAnswer must refuse; `why` is printed when it is accepted.
struct BrokenAnswer {
    uint8_t function;
    const char* pdu;
    const char* why;
    // Only the 0x03 cases use it: the byte count must equal twice this number.
    uint16_t registers = 1;  // asked for with 0x03
};

class ModbusBrokenAnswer : public ::testing::TestWithParam<BrokenAnswer> {};

TEST_P(ModbusBrokenAnswer, IsRefusedWithAProblem) {
    QString problem;
    // Refusal alone is not enough: the problem text must also be filled.
    EXPECT_FALSE(modbus::DecodeAnswer(GetParam().function, GetParam().registers, Hex(GetParam().pdu), problem))
        << GetParam().why;
    EXPECT_FALSE(problem.isEmpty());
}

// The last three cases are well laid out; only the register count differs from the one asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, ModbusBrokenAnswer,
    ::testing::Values(BrokenAnswer{0x2B, "", "empty PDU"},
                      BrokenAnswer{0x2B, "03 02 0000", "another function's answer"},
                      BrokenAnswer{0x03, "AB 01", "another function's exception"},
                      BrokenAnswer{0x2B, "AB", "exception without its code"},
                      BrokenAnswer{0x2B, "AB 01 00", "exception too long"},
                      BrokenAnswer{0x2B, "2B 0E 01 01 00", "identification header cut"},
                      BrokenAnswer{0x2B, "2B 0D 01 01 00 00 00", "another MEI type"},
                      BrokenAnswer{0x2B, "2B 0E 01 01 00 00 02 00 01 41", "second object missing"},
                      BrokenAnswer{0x2B, "2B 0E 01 01 00 00 01 00 05 41", "object longer than the answer"},
                      BrokenAnswer{0x2B, "2B 0E 01 01 00 00 01 00 01 41 42", "a byte after the objects"},
                      BrokenAnswer{0x03, "03 02 00", "byte count beyond the answer"},
                      BrokenAnswer{0x03, "03 01 00", "odd byte count"},
                      BrokenAnswer{0x03, "03 02 0000 00", "a byte after the registers"},
                      BrokenAnswer{0x03, "03", "no byte count"},
                      // Registers the request did not ask for, in a well-laid-out answer.
                      BrokenAnswer{0x03, "03 00", "no register for one"},
                      BrokenAnswer{0x03, "03 04 0000 0000", "two registers for one"},
                      BrokenAnswer{0x03, "03 02 0000", "one register for two", 2}));

TEST(ModbusFrames, RegisterCountMismatchSaysBoth) {
    QString problem;
    // One register asked means 2 bytes are expected, but the answer gives byte count 0.
    EXPECT_FALSE(modbus::DecodeAnswer(0x03, 1, Hex("03 00"), problem));
    // The text names both numbers, the count found (0) and the one expected (2).
    EXPECT_EQ(problem, QStringLiteral("число байт регистров 0 вместо 2"));
}

// Each case pairs raw object bytes with the text they must be shown as.
TEST(ModbusFrames, IdentificationBytesOutsideAsciiAreShownNotGuessed) {
    const struct {
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {"VELTRO 3.0 ~", "VELTRO 3.0 ~"},
        {QByteArray("\\x41", 4), "\\x41"},  // printable bytes as they are, a backslash too
        {QByteArray("\xC0\xD2", 2), "\\xc0\\xd2"},                 // Windows-1251 letters, not guessed
        {QByteArray("\xD0\x92", 2), "\\xd0\\x92"},                 // nor UTF-8
        {QByteArray("A\x00" "B", 3), "A\\x00B"},
        {QByteArray("\x1B[8m\r\n\b\t\x7F", 9), "\\x1b[8m\\x0d\\x0a\\x08\\x09\\x7f"},
        {QByteArray("\x80\x9B\xFF", 3), "\\x80\\x9b\\xff"},    // C1 controls and 0xFF
    };
    // Each case is checked twice: through VisibleAscii directly and through the decoder's handling
    // of object 00, which fills the vendor.
    for (const auto& c : cases) {
        EXPECT_EQ(modbus::VisibleAscii(c.bytes), QString::fromLatin1(c.text)) << c.text;
        // The decoder shows the object the same way.
        const QByteArray pdu = Hex("2B 0E 01 01 00 00 01 00") + char(c.bytes.size()) + c.bytes;
        QString problem;
        const std::optional<modbus::Answer> a = modbus::DecodeAnswer(0x2B, 1, pdu, problem);
        ASSERT_TRUE(a) << problem.toStdString();
        EXPECT_EQ(a->identification.vendor, QString::fromLatin1(c.text));
    }
}

TEST(ModbusFrames, ExceptionTextsNameTheCode) {
    // Known codes get their number in two hex digits plus a description.
    EXPECT_EQ(modbus::ExceptionText(1), QStringLiteral("01 (недопустимая функция)"));
    EXPECT_EQ(modbus::ExceptionText(0x0B), QStringLiteral("0B (шлюз: устройство не ответило)"));
    // A code without a description shows only its two uppercase hex digits.
    EXPECT_EQ(modbus::ExceptionText(0x7F), QStringLiteral("7F"));
}

// ---- BACnet/IP -------------------------------------------------------------------

TEST(BacnetFrames, WhoIsIsUnicastAndByteForByte) {
    // BVLC 81, Original-Unicast-NPDU 0A (never the broadcast 0B), length 8;
    // NPDU version 1, control 0; unconfirmed request 10, Who-Is 08.
    EXPECT_EQ(bacnet::WhoIsUnicast(), Hex("81 0A 0008 01 00 10 08"));
    // With a range: context tags 0 and 1 in the fewest octets.
    EXPECT_EQ(bacnet::WhoIsUnicast(bacnet::InstanceRange{5, 5}), Hex("81 0A 000C 01 00 10 08 09 05 19 05"));
    // 300 is 0x012C and needs two octets, so its tag is 0A; 0x3FFFFF needs three, so 1B. The
    // length comes to 8 + 3 + 4 = 15 (000F), as 8 + 2 + 2 = 12 (000C) did for {5, 5}.
    EXPECT_EQ(bacnet::WhoIsUnicast(bacnet::InstanceRange{300, 0x3FFFFF}),
              Hex("81 0A 000F 01 00 10 08 0A 012C 1B 3FFFFF"));
}

// The field values DecodeDatagram must find in `bytes`.
struct IAmCase {
    const char* name;
    const char* bytes;
    uint32_t instance, maxApdu, segmentation, vendor;
};

class BacnetIAm : public ::testing::TestWithParam<IAmCase> {};

TEST_P(BacnetIAm, DecodesTheFields) {
    const IAmCase& c = GetParam();
    bacnet::IAm iAm;
    QString problem;
    // The assert stops the case at once if the datagram is not taken for an I-Am, printing the
    // decoder's problem.
    ASSERT_EQ(bacnet::DecodeDatagram(Hex(c.bytes), iAm, problem), bacnet::Decoded::IAm) << problem.toStdString();
    EXPECT_EQ(iAm.deviceInstance, c.instance);
    EXPECT_EQ(iAm.maxApdu, c.maxApdu);
    EXPECT_EQ(iAm.segmentation, c.segmentation);
    EXPECT_EQ(iAm.vendorId, c.vendor);
}

// The cases vary the BVLC function, the width of each unsigned field (tags 21, 22, 24) and the
// NPDU control, while the fields stay the same.
INSTANTIATE_TEST_SUITE_P(
    Table, BacnetIAm,
    ::testing::Values(
        // Device 208001 (0x032C81): object id 0x02032C81; APDU 480 (01E0),
        // segmentation 3, vendor 65535.
        IAmCase{"unicast", "81 0A 0015 01 00 10 00 C4 02032C81 22 01E0 91 03 22 FFFF", 208001, 480, 3, 65535},
        IAmCase{"broadcast, one-byte fields", "81 0B 0013 01 00 10 00 C4 02000007 21 32 91 00 21 05", 7, 50, 0, 5},
        IAmCase{"four-byte APDU length", "81 0A 0016 01 00 10 00 C4 023FFFFE 24 000005C2 91 01 21 00", 0x3FFFFE,
                1474, 1, 0},
        // The ends of the ranges: instance 0, APDU 50 and 65535.
        IAmCase{"smallest values", "81 0A 0013 01 00 10 00 C4 02000000 21 32 91 03 21 00", 0, 50, 3, 0},
        IAmCase{"largest APDU", "81 0A 0014 01 00 10 00 C4 02000001 22 FFFF 91 03 21 00", 1, 65535, 3, 0},
        // Forwarded-NPDU: the original sender's 6 bytes before the NPDU.
        IAmCase{"forwarded", "81 04 001B C0A801EB BAC0 01 00 10 00 C4 02000001 22 05C4 91 03 22 0104", 1, 1476, 3,
                260},
        // NPDU with a source network (SNET 5, SLEN 1, SADR 09).
        IAmCase{"from a routed network", "81 0A 0018 01 08 0005 01 09 10 00 C4 02000002 22 01E0 91 03 21 10", 2, 480,
                3, 16}),
    [](const auto& p) { return CaseName(p.param.name); });

// A datagram that is no I-Am, with the kind the decoder must report.
struct NotIAmCase {
    const char* name;
    const char* bytes;
    bacnet::Decoded decoded;
};

class BacnetNotIAm : public ::testing::TestWithParam<NotIAmCase> {};

TEST_P(BacnetNotIAm, IsToldApart) {
    bacnet::IAm iAm;
    QString problem;
    // Other is a well-formed datagram that is simply no I-Am; Malformed is a broken one.
    EXPECT_EQ(bacnet::DecodeDatagram(Hex(GetParam().bytes), iAm, problem), GetParam().decoded);
    // Only Malformed needs a problem text; Other may leave it empty.
    if (GetParam().decoded == bacnet::Decoded::Malformed) {
        EXPECT_FALSE(problem.isEmpty());
    }
}

// The two BVLC length cases use the same bytes as a good I-Am with 0016 and 0013 in place of 0015,
// so a length that disagrees in either direction is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, BacnetNotIAm,
    ::testing::Values(
        NotIAmCase{"a Who-Is", "81 0A 0008 01 00 10 08", bacnet::Decoded::Other},
        NotIAmCase{"a BVLC result", "81 00 0006 0000", bacnet::Decoded::Other},
        NotIAmCase{"a network layer message", "81 0A 0009 01 80 00 0005", bacnet::Decoded::Other},
        NotIAmCase{"not BVLC", "82 0A 0008 01 00 10 08", bacnet::Decoded::Malformed},
        NotIAmCase{"too short for BVLC", "81 0A 00", bacnet::Decoded::Malformed},
        NotIAmCase{"BVLC length too long", "81 0A 0016 01 00 10 00 C4 02032C81 22 01E0 91 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"BVLC length too short", "81 0A 0013 01 00 10 00 C4 02032C81 22 01E0 91 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"NPDU version 2", "81 0A 0015 02 00 10 00 C4 02032C81 22 01E0 91 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"I-Am cut after the object", "81 0A 000D 01 00 10 00 C4 02032C81", bacnet::Decoded::Malformed},
        NotIAmCase{"object of another type", "81 0A 0015 01 00 10 00 C4 00032C81 22 01E0 91 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"segmentation as unsigned", "81 0A 0015 01 00 10 00 C4 02032C81 22 01E0 21 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"segmentation 4", "81 0A 0015 01 00 10 00 C4 02032C81 22 01E0 91 04 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"context tag for the APDU length", "81 0A 0015 01 00 10 00 C4 02032C81 2A 01E0 91 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"a byte after the vendor", "81 0A 0016 01 00 10 00 C4 02032C81 22 01E0 91 03 22 FFFF 00",
                   bacnet::Decoded::Malformed},
        // Values out of range: the reserved instance, an APDU no device takes.
        NotIAmCase{"reserved instance 4194303", "81 0A 0015 01 00 10 00 C4 023FFFFF 22 01E0 91 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"APDU 0", "81 0A 0014 01 00 10 00 C4 02000001 21 00 91 03 22 FFFF", bacnet::Decoded::Malformed},
        NotIAmCase{"APDU 49", "81 0A 0014 01 00 10 00 C4 02000001 21 31 91 03 22 FFFF", bacnet::Decoded::Malformed},
        NotIAmCase{"APDU 65536", "81 0A 0016 01 00 10 00 C4 02000001 23 010000 91 03 22 FFFF",
                   bacnet::Decoded::Malformed},
        NotIAmCase{"field longer than the datagram", "81 0A 0014 01 00 10 00 C4 02032C81 22 01E0 91 03 24 FF",
                   bacnet::Decoded::Malformed}),
    [](const auto& p) { return CaseName(p.param.name); });

TEST(BacnetFrames, OutOfRangeSaysWhichAndTheRange) {
    bacnet::IAm iAm;
    QString problem;
    // Instance 4194303 is refused although it fits in 22 bits.
    EXPECT_EQ(bacnet::DecodeDatagram(Hex("81 0A 0015 01 00 10 00 C4 023FFFFF 22 01E0 91 03 22 FFFF"), iAm, problem),
              bacnet::Decoded::Malformed);
    // The message gives the value found and the allowed range.
    EXPECT_EQ(problem, QStringLiteral("номер устройства 4194303 вне 0-4194302"));
    EXPECT_EQ(bacnet::DecodeDatagram(Hex("81 0A 0014 01 00 10 00 C4 02000001 21 00 91 03 22 FFFF"), iAm, problem),
              bacnet::Decoded::Malformed);
    // APDU 0 is refused by the same kind of message, against the range 50-65535.
    EXPECT_EQ(problem, QStringLiteral("максимальная длина APDU 0 вне 50-65535"));
}

TEST(BacnetFrames, SegmentationTexts) {
    // Each of the four segmentation values 0 to 3 gets its own text.
    EXPECT_EQ(bacnet::SegmentationText(0), QStringLiteral("сегментация: передача и приём"));
    EXPECT_EQ(bacnet::SegmentationText(1), QStringLiteral("сегментация: только передача"));
    EXPECT_EQ(bacnet::SegmentationText(2), QStringLiteral("сегментация: только приём"));
    EXPECT_EQ(bacnet::SegmentationText(3), QStringLiteral("сегментация: нет"));
}

}  // namespace
}  // namespace rkv::test
