// Writes the parameter map of arbitrary records (the text only; the file is
// a thin step after it). The input fills the records the map reads, one
// after another. Whatever they hold, the text is bounded, every section is
// there in its order, and no text field is read past its end.
#include <cstring>

#include "app/parameter_map.h"
#include "model/device_model.h"
#include "model/text.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Copies input bytes over a record; what the input does not reach is zero.
template <typename Record>
void Fill(Record& record, const uint8_t*& data, size_t& size) {
    const size_t n = std::min(size, sizeof(Record));
    std::memset(&record, 0, sizeof(Record));
    std::memcpy(&record, data, n);
    data += n;
    size -= n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rkv;
    static DeviceModel model;
    static const QByteArray sections[] = {
        EncodeCp1251(QStringLiteral("Контроллер VELTRO-208\r\n")),
        EncodeCp1251(QStringLiteral("Описание Входов/Выходов:\r\n")),
        EncodeCp1251(QStringLiteral("Параметры Входов/Выходов:\r\n")),
        EncodeCp1251(QStringLiteral("Параметры Ethernet:\r\n")),
        EncodeCp1251(QStringLiteral("Параметры Modbus RTU:\r\n")),
        EncodeCp1251(QStringLiteral("Параметры BACnet/IP:\r\n")),
        EncodeCp1251(QStringLiteral("Дата и время:\r\n")),
    };
    Fill(model.avsnc, data, size);
    Fill(model.appointments, data, size);
    Fill(model.calibrate, data, size);
    Fill(model.ethernet, data, size);
    Fill(model.sntp, data, size);

    const QByteArray text = ParameterMapText(model);
    // Fixed lines, 20 descriptions of at most 20 bytes, numbers of bounded width.
    Check(text.size() < 16384);
    Check(text.endsWith("\r\n"));
    qsizetype from = 0;
    for (const QByteArray& section : sections) {
        const qsizetype at = text.indexOf(section, from);
        Check(at >= from);
        from = at + section.size();
    }
    Check(text.startsWith(sections[0]));
    return 0;
}
