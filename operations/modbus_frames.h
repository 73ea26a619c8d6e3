// Modbus TCP frames of the network check: the two read requests it sends
// (Read Device Identification of the basic objects, and Read Holding
// Registers) and the answers it takes apart. An application data unit is
// the MBAP header (transaction id, protocol id 0, the length of what
// follows, unit id) and one PDU; everything is big-endian.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace rkv::modbus {

inline constexpr uint8_t kReadHoldingRegisters = 0x03;
inline constexpr uint8_t kEncapsulatedInterface = 0x2B;
inline constexpr uint8_t kReadDeviceIdentification = 0x0E;
inline constexpr uint8_t kBasicObjects = 0x01;
// The unit id a server reached by its IP address answers to.
inline constexpr uint8_t kDirectUnit = 0xFF;
inline constexpr int kHeaderSize = 7;
// The longest ADU: the 7-byte header and a PDU of at most 253 bytes.
inline constexpr int kMaxAduSize = 260;

QByteArray ReadDeviceIdentificationRequest(uint16_t transactionId, uint8_t unit);
QByteArray ReadHoldingRegistersRequest(uint16_t transactionId, uint8_t unit, uint16_t address, uint16_t count);

struct Adu {
    uint16_t transactionId = 0;
    uint8_t unit = 0;
    QByteArray pdu;
};

enum class TakeResult { NeedMore, Taken, Malformed };
// Takes the first whole ADU from the front of `buffer` (bytes as they came
// from the stream). Malformed: `problem` says what is wrong (Russian).
TakeResult TakeAdu(QByteArray& buffer, Adu& adu, QString& problem);

struct DeviceIdentification {
    QString vendor;    // object 0
    QString product;   // object 1, the product code
    QString revision;  // object 2, the major and minor revision
};

struct Answer {
    enum class Kind { Identification, Registers, Exception } kind = Kind::Exception;
    uint8_t exceptionCode = 0;
    DeviceIdentification identification;
    std::vector<uint16_t> registers;
};

// The answer `pdu` to a request of `function` (0x2B, or 0x03 for
// `registers` registers), or nothing with `problem` set when it is not a
// well-formed answer to it: registers are taken only when there are as many
// as were asked for.
std::optional<Answer> DecodeAnswer(uint8_t function, uint16_t registers, const QByteArray& pdu, QString& problem);

// An identification object's bytes as text: the printable ASCII characters
// (0x20-0x7E) as they are, every other byte as "\xNN" (two lower-case hex
// digits), so that nothing is guessed about an encoding the protocol does
// not give and no control character reaches a terminal or a window.
QString VisibleAscii(const QByteArray& bytes);

// "01 (недопустимая функция)"
QString ExceptionText(uint8_t code);

}  // namespace rkv::modbus
