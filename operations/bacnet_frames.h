// BACnet/IP frames of the network check: the unicast Who-Is it sends and
// the I-Am it takes apart. A datagram is a BVLC header (type 0x81, function,
// the length of the whole datagram), an NPDU (version 1, control, optional
// network addresses) and an APDU.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace rkv::bacnet {

inline constexpr uint8_t kBvlcType = 0x81;
inline constexpr uint8_t kOriginalUnicast = 0x0A;
inline constexpr uint8_t kOriginalBroadcast = 0x0B;
inline constexpr uint8_t kForwardedNpdu = 0x04;
inline constexpr uint8_t kUnconfirmedRequest = 0x10;
inline constexpr uint8_t kServiceIAm = 0x00;
inline constexpr uint8_t kServiceWhoIs = 0x08;
inline constexpr uint32_t kObjectTypeDevice = 8;
inline constexpr uint32_t kMaxInstance = 0x3FFFFF;
// 4194303 stands for "no instance" (a wildcard); no device holds it.
inline constexpr uint32_t kReservedInstance = kMaxInstance;
// A device takes APDUs of at least 50 bytes; a BVLC length of 16 bits
// carries none longer than 65535.
inline constexpr uint32_t kMinMaxApdu = 50;
inline constexpr uint32_t kMaxMaxApdu = 65535;
// The longest datagram taken whole: a BACnet/IP datagram on Ethernet is at
// most 1497 bytes; a longer one is cut and then fails its BVLC length.
inline constexpr int kMaxDatagramSize = 2048;

struct InstanceRange {
    uint32_t low = 0;
    uint32_t high = kMaxInstance;
};

// A Who-Is sent to one address (Original-Unicast-NPDU); without a range
// every device there answers.
QByteArray WhoIsUnicast(std::optional<InstanceRange> range = std::nullopt);

struct IAm {
    uint32_t deviceInstance = 0;
    uint32_t maxApdu = 0;
    uint32_t segmentation = 0;
    uint32_t vendorId = 0;
};

enum class Decoded {
    IAm,        // an I-Am, in `iAm`
    Other,      // a well-formed BACnet/IP message that is not an I-Am
    Malformed,  // not a BACnet/IP message as the standard lays it out, or an I-Am whose
                // device instance or maximum APDU length is out of range; `problem` says why
};
Decoded DecodeDatagram(const QByteArray& datagram, IAm& iAm, QString& problem);

// "сегментация: нет" and the like (Russian).
QString SegmentationText(uint32_t segmentation);

}  // namespace rkv::bacnet
