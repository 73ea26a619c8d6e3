/*
 * Builds the unicast Who-Is datagram the network check sends and takes a received datagram apart
 * into an I-Am. WhoIsUnicast assembles the APDU first so that the BVLC length can count it, then
 * puts the BVLC header and a two-byte NPDU in front. DecodeDatagram moves one cursor, `at`,
 * through the BVLC header, the NPDU's optional addresses and the APDU; TakeApplication moves the
 * same cursor through the I-Am's four application-tagged fields. The result is Other for
 * well-formed traffic that is not an I-Am, and Malformed with a Russian `problem` text otherwise.
 * `iAm` is written only when the result is IAm.
 */
#include "operations/bacnet_frames.h"

namespace rkv::bacnet {

namespace {

// The cast to uint8_t keeps octets from 0x80 up from turning negative when shifted or compared;
// callers check `at` against the size before each call.
uint8_t ByteAt(const QByteArray& bytes, qsizetype at) { return static_cast<uint8_t>(bytes[at]); }

// A context-tagged unsigned number in the fewest octets.
void PutContextUnsigned(QByteArray& bytes, uint8_t tag, uint32_t value) {
    // Example: tag 1, value 300 needs 2 octets, so the tag octet is 0x10 | 0x08 (context class) |
    // 2 = 0x1A, followed by 0x01 0x2C.
    int length = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFF ? 3 : 4;
    bytes.append(static_cast<char>((tag << 4) | 0x08 | length));
    // Most significant octet first.
    for (int i = length - 1; i >= 0; --i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One application-tagged value of an I-Am.
struct Tagged {
    // The tag number from the tag octet's high nibble: 12 for an object identifier, 2 for
    // unsigned, 9 for enumerated.
    uint8_t tag = 0;
    uint32_t value = 0;
};

// Reads one application-tagged value at `at` and leaves `at` just past it; on failure `at` may
// have moved and `problem` names the field `what`. Example: the octet 0xC4 gives tag 12 with 4
// value octets, and 0x21 gives tag 2 with 1. A low nibble of 5 means the length follows in the
// next octet; any length outside 1 to 4 is refused, so the value always fits 32 bits.
bool TakeApplication(const QByteArray& d, qsizetype& at, Tagged& out, QString& problem, const char* what) {
    if (at >= d.size()) {
        problem = QStringLiteral("I-Am обрывается перед полем «%1»").arg(QString::fromUtf8(what));
        return false;
    }
    const uint8_t head = ByteAt(d, at++);
    if (head & 0x08) {
        problem = QStringLiteral("поле «%1» I-Am с контекстным тегом").arg(QString::fromUtf8(what));
        return false;
    }
    out.tag = head >> 4;
    uint32_t length = head & 0x07;
    if (length == 5) {
        if (at >= d.size()) {
            problem = QStringLiteral("I-Am обрывается в поле «%1»").arg(QString::fromUtf8(what));
            return false;
        }
        length = ByteAt(d, at++);
    }
    if (length < 1 || length > 4 || at + length > d.size()) {
        problem = QStringLiteral("длина поля «%1» I-Am %2 байт").arg(QString::fromUtf8(what)).arg(length);
        return false;
    }
    out.value = 0;
    // Big-endian accumulation: 0x01 0x2C gives 300.
    for (uint32_t i = 0; i < length; ++i) out.value = (out.value << 8) | ByteAt(d, at++);
    return true;
}

}  // namespace

// Without a range the result is the 8 bytes 81 0A 00 08 01 00 10 08; with a range each bound adds
// 2 to 5 bytes.
QByteArray WhoIsUnicast(std::optional<InstanceRange> range) {
    QByteArray apdu;
    apdu.append(static_cast<char>(kUnconfirmedRequest));
    apdu.append(static_cast<char>(kServiceWhoIs));
    if (range) {
        PutContextUnsigned(apdu, 0, range->low);
        PutContextUnsigned(apdu, 1, range->high);
    }
    QByteArray d;
    d.append(static_cast<char>(kBvlcType));
    d.append(static_cast<char>(kOriginalUnicast));
    // 4 bytes of BVLC header plus 2 of NPDU plus the APDU: the BVLC length counts the whole
    // datagram, sent big-endian.
    const int length = 4 + 2 + static_cast<int>(apdu.size());
    d.append(static_cast<char>(length >> 8));
    d.append(static_cast<char>(length & 0xFF));
    d.append('\x01');  // NPDU version
    d.append('\x00');  // control: a plain message, no reply expected, no network addresses
    d.append(apdu);
    return d;
}

Decoded DecodeDatagram(const QByteArray& d, IAm& iAm, QString& problem) {
    if (d.size() < 4 || ByteAt(d, 0) != kBvlcType) {
        problem = QStringLiteral("нет заголовка BVLC");
        return Decoded::Malformed;
    }
    // The length must equal the size exactly, so a datagram cut short on receipt is Malformed here
    // rather than read past its end.
    const int length = (ByteAt(d, 2) << 8) | ByteAt(d, 3);
    if (length != d.size()) {
        problem = QStringLiteral("длина BVLC %1 при датаграмме %2 байт").arg(length).arg(d.size());
        return Decoded::Malformed;
    }
    qsizetype at = 4;
    const uint8_t function = ByteAt(d, 1);
    if (function == kForwardedNpdu) {
        // A 4-byte IPv4 address and a 2-byte port.
        at += 6;  // the original sender's address and port
    } else if (function != kOriginalUnicast && function != kOriginalBroadcast) {
        return Decoded::Other;  // BVLC results, registrations and the like
    }
    // Checks room for both the version and the control octet; this also catches a forwarded
    // datagram too short for its 6 address bytes.
    if (at + 2 > d.size() || ByteAt(d, at) != 0x01) {
        problem = QStringLiteral("нет NPDU версии 1");
        return Decoded::Malformed;
    }
    const uint8_t control = ByteAt(d, at + 1);
    at += 2;
    // The destination is 2 bytes of network number, a length octet and that many address bytes; a
    // length of 0 (a broadcast) skips just 3.
    if (control & 0x20) {  // destination network, length, address; hop count after the source
        if (at + 3 > d.size()) {
            problem = QStringLiteral("NPDU обрывается в адресе получателя");
            return Decoded::Malformed;
        }
        at += 3 + ByteAt(d, at + 2);
    }
    if (control & 0x08) {  // source network, length, address
        if (at + 3 > d.size()) {
            problem = QStringLiteral("NPDU обрывается в адресе отправителя");
            return Decoded::Malformed;
        }
        at += 3 + ByteAt(d, at + 2);
    }
    // The hop count of a destination-addressed NPDU comes after the source fields, so it is
    // skipped only now.
    if (control & 0x20) at += 1;
    // The address lengths come from the datagram itself and no byte inside them is read, so one
    // check after all the skips is enough.
    if (at > d.size()) {
        problem = QStringLiteral("NPDU длиннее датаграммы");
        return Decoded::Malformed;
    }
    if (control & 0x80) return Decoded::Other;  // a network layer message
    if (at + 2 > d.size()) {
        problem = QStringLiteral("нет APDU");
        return Decoded::Malformed;
    }
    // Anything but an unconfirmed I-Am, including confirmed requests, counts as Other and not
    // Malformed.
    if (ByteAt(d, at) != kUnconfirmedRequest || ByteAt(d, at + 1) != kServiceIAm) return Decoded::Other;
    at += 2;
    Tagged object, maxApdu, segmentation, vendor;
    if (!TakeApplication(d, at, object, problem, "идентификатор объекта")) return Decoded::Malformed;
    if (object.tag != 12) {
        problem = QStringLiteral("первое поле I-Am не идентификатор объекта (тег %1)").arg(object.tag);
        return Decoded::Malformed;
    }
    // The object identifier holds the object type in its top 10 bits and the instance in the low
    // 22: device 1234 arrives as (8 << 22) | 1234 = 0x020004D2.
    if ((object.value >> 22) != kObjectTypeDevice) {
        problem = QStringLiteral("I-Am не от объекта Device (тип %1)").arg(object.value >> 22);
        return Decoded::Malformed;
    }
    if (!TakeApplication(d, at, maxApdu, problem, "максимальная длина APDU")) return Decoded::Malformed;
    if (!TakeApplication(d, at, segmentation, problem, "сегментация")) return Decoded::Malformed;
    if (!TakeApplication(d, at, vendor, problem, "идентификатор производителя")) return Decoded::Malformed;
    // Tag 2 is unsigned and tag 9 enumerated; all four fields are read before their types are
    // checked, so a short I-Am reports the missing field first.
    if (maxApdu.tag != 2 || segmentation.tag != 9 || vendor.tag != 2) {
        problem = QStringLiteral("типы полей I-Am не те (теги %1, %2, %3)")
                      .arg(maxApdu.tag)
                      .arg(segmentation.tag)
                      .arg(vendor.tag);
        return Decoded::Malformed;
    }
    if (segmentation.value > 3) {
        problem = QStringLiteral("сегментация %1 вне 0-3").arg(segmentation.value);
        return Decoded::Malformed;
    }
    // The I-Am must fill the datagram exactly; bytes left over make it Malformed.
    if (at != d.size()) {
        problem = QStringLiteral("лишние байты после I-Am");
        return Decoded::Malformed;
    }
    if ((object.value & kMaxInstance) == kReservedInstance) {
        problem = QStringLiteral("номер устройства %1 вне 0-%2").arg(kReservedInstance).arg(kReservedInstance - 1);
        return Decoded::Malformed;
    }
    if (maxApdu.value < kMinMaxApdu || maxApdu.value > kMaxMaxApdu) {
        problem = QStringLiteral("максимальная длина APDU %1 вне %2-%3").arg(maxApdu.value).arg(kMinMaxApdu).arg(kMaxMaxApdu);
        return Decoded::Malformed;
    }
    iAm.deviceInstance = object.value & kMaxInstance;
    iAm.maxApdu = maxApdu.value;
    iAm.segmentation = segmentation.value;
    iAm.vendorId = vendor.value;
    return Decoded::IAm;
}

// Values 0 to 2 get their own text; the default gives the 3 that DecodeDatagram lets through and
// any other value the same "none" text.
QString SegmentationText(uint32_t s) {
    switch (s) {
    case 0: return QStringLiteral("сегментация: передача и приём");
    case 1: return QStringLiteral("сегментация: только передача");
    case 2: return QStringLiteral("сегментация: только приём");
    default: return QStringLiteral("сегментация: нет");
    }
}

}  // namespace rkv::bacnet
