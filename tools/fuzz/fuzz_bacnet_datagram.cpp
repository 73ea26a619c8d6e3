// Takes arbitrary bytes apart as a datagram that came to the check's BACnet
// port. A datagram is an I-Am, another BACnet/IP message or malformed (with
// its problem said); an I-Am taken has its fields within their ranges, and
// the same bytes decode the same way twice.
#include <QByteArray>
#include <QString>

#include "operations/bacnet_frames.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bacnet::IAm iAm;
    QString problem;
    const bacnet::Decoded decoded = bacnet::DecodeDatagram(datagram, iAm, problem);
    switch (decoded) {
    case bacnet::Decoded::IAm:
        Check(iAm.deviceInstance < bacnet::kReservedInstance);
        Check(iAm.maxApdu >= bacnet::kMinMaxApdu && iAm.maxApdu <= bacnet::kMaxMaxApdu);
        Check(iAm.segmentation <= 3);
        Check(static_cast<size_t>(((data[2] << 8) | data[3])) == size);
        break;
    case bacnet::Decoded::Malformed:
        Check(!problem.isEmpty());
        break;
    case bacnet::Decoded::Other:
        Check(size >= 4 && data[0] == bacnet::kBvlcType);
        break;
    }
    bacnet::IAm again;
    QString problemAgain;
    Check(bacnet::DecodeDatagram(datagram, again, problemAgain) == decoded);
    Check(problemAgain == problem);
    if (decoded == bacnet::Decoded::IAm)
        Check(again.deviceInstance == iAm.deviceInstance && again.maxApdu == iAm.maxApdu &&
              again.segmentation == iAm.segmentation && again.vendorId == iAm.vendorId);
    return 0;
}
