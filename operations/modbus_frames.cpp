/*
 * Builds the two Modbus TCP requests the network check sends and takes apart what comes back. Each
 * request is assembled as a PDU, then wrapped by MakeAdu in the 7-byte MBAP header. Incoming
 * stream bytes go through TakeAdu, which splits off one ADU per call. DecodeAnswer then checks
 * that ADU's PDU against the function that was asked. No state is kept between calls: the caller
 * holds the stream buffer and knows which function is pending.
 */
#include "operations/modbus_frames.h"

namespace rkv::modbus {

namespace {

// High byte first, so 0x1234 is appended as 0x12, 0x34.
void PutWord(QByteArray& bytes, uint16_t value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}

// Big-endian word from bytes at and at+1; the caller must have checked that both exist.
uint16_t WordAt(const QByteArray& bytes, qsizetype at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]));
}

uint8_t ByteAt(const QByteArray& bytes, qsizetype at) { return static_cast<uint8_t>(bytes[at]); }

// Two upper-case digits, e.g. 10 gives "0A", unlike the lower-case digits of VisibleAscii.
QString HexByte(uint8_t value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// The length field counts the unit byte plus the PDU. A 4-byte identification PDU gives length 5
// and an 11-byte ADU (7 header bytes and 4).
QByteArray MakeAdu(uint16_t transactionId, uint8_t unit, const QByteArray& pdu) {
    QByteArray bytes;
    PutWord(bytes, transactionId);
    PutWord(bytes, 0);
    PutWord(bytes, static_cast<uint16_t>(pdu.size() + 1));
    bytes.append(static_cast<char>(unit));
    bytes.append(pdu);
    return bytes;
}

}  // namespace

// The PDU is four bytes: 2B, 0E, the basic-objects read code and start object 0.
QByteArray ReadDeviceIdentificationRequest(uint16_t transactionId, uint8_t unit) {
    QByteArray pdu;
    pdu.append(static_cast<char>(kEncapsulatedInterface));
    pdu.append(static_cast<char>(kReadDeviceIdentification));
    pdu.append(static_cast<char>(kBasicObjects));
    pdu.append('\0');  // from object 0, the vendor name
    return MakeAdu(transactionId, unit, pdu);
}

// Five PDU bytes, e.g. address 0 and count 1 give 03 00 00 00 01, so the MBAP length is 6.
QByteArray ReadHoldingRegistersRequest(uint16_t transactionId, uint8_t unit, uint16_t address, uint16_t count) {
    QByteArray pdu;
    pdu.append(static_cast<char>(kReadHoldingRegisters));
    PutWord(pdu, address);
    PutWord(pdu, count);
    return MakeAdu(transactionId, unit, pdu);
}

TakeResult TakeAdu(QByteArray& buffer, Adu& adu, QString& problem) {
    // The protocol id is checked as soon as its 4 bytes are there, so a stream that is not Modbus
    // TCP fails before its length field is waited for.
    if (buffer.size() >= 4 && WordAt(buffer, 2) != 0) {
        problem = QStringLiteral("идентификатор протокола %1 вместо 0").arg(WordAt(buffer, 2));
        return TakeResult::Malformed;
    }
    // NeedMore leaves the buffer untouched; the caller appends the next bytes and calls again.
    if (buffer.size() < 6) return TakeResult::NeedMore;
    const uint16_t length = WordAt(buffer, 4);
    // The unit id and at least a function code; a PDU of at most 253 bytes.
    if (length < 2 || length > kMaxAduSize - 6) {
        problem = QStringLiteral("длина в заголовке MBAP %1").arg(length);
        return TakeResult::Malformed;
    }
    // The whole ADU must be present, e.g. length 5 needs 11 bytes in the buffer.
    if (buffer.size() < 6 + length) return TakeResult::NeedMore;
    adu.transactionId = WordAt(buffer, 0);
    adu.unit = ByteAt(buffer, 6);
    // The PDU starts after the unit byte at offset 7; length - 1 leaves out that unit byte.
    adu.pdu = buffer.mid(kHeaderSize, length - 1);
    // Only this ADU is removed; any bytes after it stay for the next call.
    buffer.remove(0, 6 + length);
    return TakeResult::Taken;
}

QString VisibleAscii(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte <= 0x7E)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

std::optional<Answer> DecodeAnswer(uint8_t function, uint16_t registers, const QByteArray& pdu, QString& problem) {
    if (pdu.isEmpty()) {
        problem = QStringLiteral("пустой ответ");
        return std::nullopt;
    }
    const uint8_t code = ByteAt(pdu, 0);
    Answer a;
    // An exception answer carries the function with its high bit set (0x83 for 0x03) and exactly
    // one exception code byte.
    if (code == (function | 0x80)) {
        if (pdu.size() != 2) {
            problem = QStringLiteral("исключение длиной %1 байт вместо 2").arg(pdu.size());
            return std::nullopt;
        }
        a.kind = Answer::Kind::Exception;
        a.exceptionCode = ByteAt(pdu, 1);
        return a;
    }
    if (code != function) {
        problem = QStringLiteral("функция 0x%1 в ответе на запрос 0x%2").arg(HexByte(code), HexByte(function));
        return std::nullopt;
    }
    if (function == kReadHoldingRegisters) {
        // The byte count must be even and match the rest of the PDU: one register comes as 03 02
        // hi lo, 4 bytes.
        if (pdu.size() < 2 || ByteAt(pdu, 1) % 2 != 0 || pdu.size() != 2 + ByteAt(pdu, 1)) {
            problem = QStringLiteral("число байт регистров не совпадает с длиной ответа");
            return std::nullopt;
        }
        // A well-formed answer with a different number of registers than requested is still
        // rejected, e.g. 4 bytes when 1 register (2 bytes) was asked.
        if (ByteAt(pdu, 1) != 2 * registers) {
            problem = QStringLiteral("число байт регистров %1 вместо %2").arg(ByteAt(pdu, 1)).arg(2 * registers);
            return std::nullopt;
        }
        a.kind = Answer::Kind::Registers;
        // Words at offsets 2, 4, ... until the end of the PDU.
        for (qsizetype i = 2; i + 1 < pdu.size(); i += 2) a.registers.push_back(WordAt(pdu, i));
        return a;
    }
    // 2B 0E, the read code, conformity level, more follows, next object id,
    // number of objects, then each object as id, length, value.
    if (pdu.size() < 7 || ByteAt(pdu, 1) != kReadDeviceIdentification) {
        problem = QStringLiteral("ответ идентификации короче заголовка");
        return std::nullopt;
    }
    a.kind = Answer::Kind::Identification;
    // The object count sits at offset 6, and the objects follow from offset 7.
    const int objects = ByteAt(pdu, 6);
    qsizetype at = 7;
    for (int i = 0; i < objects; ++i) {
        // Each object needs its 2-byte id and length head, then that many value bytes inside the
        // PDU. With at = 7 and length 3, the PDU must be at least 12 bytes.
        if (at + 2 > pdu.size() || at + 2 + ByteAt(pdu, at + 1) > pdu.size()) {
            problem = QStringLiteral("объект %1 идентификации выходит за конец ответа").arg(i + 1);
            return std::nullopt;
        }
        const uint8_t id = ByteAt(pdu, at);
        const QString value = VisibleAscii(pdu.mid(at + 2, ByteAt(pdu, at + 1)));
        // Ids other than 0, 1 and 2 are skipped; a repeated id overwrites the earlier value.
        if (id == 0) a.identification.vendor = value;
        if (id == 1) a.identification.product = value;
        if (id == 2) a.identification.revision = value;
        at += 2 + ByteAt(pdu, at + 1);
    }
    // The declared objects must end exactly at the end of the PDU.
    if (at != pdu.size()) {
        problem = QStringLiteral("лишние байты после объектов идентификации");
        return std::nullopt;
    }
    return a;
}

QString ExceptionText(uint8_t code) {
    const char* name = nullptr;
    switch (code) {
    case 1: name = "недопустимая функция"; break;
    case 2: name = "недопустимый адрес данных"; break;
    case 3: name = "недопустимое значение"; break;
    case 4: name = "отказ устройства"; break;
    case 6: name = "устройство занято"; break;
    case 10: name = "шлюз: путь недоступен"; break;
    case 11: name = "шлюз: устройство не ответило"; break;
    default: break;
    }
    // Known codes get their name, e.g. 2 gives "02 (недопустимый адрес данных)". Others, such as
    // 5, give just "05".
    const QString number = HexByte(code);
    return name ? QStringLiteral("%1 (%2)").arg(number, QString::fromUtf8(name)) : number;
}

}  // namespace rkv::modbus
