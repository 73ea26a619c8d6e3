#include "cli/report.h"

#include <QJsonArray>
#include <cmath>

#include "model/status_channels.h"
#include "model/numbers.h"
#include "model/text.h"

namespace rkv::cli {

namespace {

constexpr int kInputCount = 10;
constexpr int kOutputCount = 4;
constexpr int kDiscreteCount = 6;

double Rounded(float value) { return std::round(static_cast<double>(value) * 1000.0) / 1000.0; }

}  // namespace

QString ClockText(const StatusBlock& status) {
    const uint32_t d = status.date;
    const uint32_t t = status.time;
    return QString::asprintf("%02u.%02u.%04u %02u:%02u:%02u", d & 0xFFu, (d >> 8) & 0xFFu, d >> 16, t >> 16,
                             (t >> 8) & 0xFFu, t & 0xFFu);
}

QJsonValue ClockIso(const StatusBlock& status) {
    const uint32_t d = status.date;
    const uint32_t t = status.time;
    const unsigned day = d & 0xFFu, month = (d >> 8) & 0xFFu, year = d >> 16;
    const unsigned hour = t >> 16, minute = (t >> 8) & 0xFFu, second = t & 0xFFu;
    // A clock never set (or one that reads garbage) is no time at all.
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1970 || year > 9999 || hour > 23 || minute > 59 ||
        second > 59)
        return QJsonValue();
    return QString::asprintf("%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour, minute, second);
}


QString MacText(const uint8_t (&m)[6]) {
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

QString StatusTable(const QString& path, const DeviceModel& model) {
    const StatusBlock& s = model.status;
    const AvsncBlock& a = model.avsnc;
    const uint16_t code = model.SoftwareCode.load();
    QString t;
    t += QStringLiteral("Устройство:       %1\n").arg(path);
    t += QStringLiteral("Модель:           %1\n").arg(ModelName(code));
    t += QString::asprintf("Код устройства:   0x%04X\n", code);
    t += QStringLiteral("Версия ПО:        %1\n").arg(FirmwareText(a));
    t += QStringLiteral("Серийный номер:   %1\n").arg(SerialText(a));
    t += QStringLiteral("Часы модуля:      %1\n").arg(ClockText(s));
    t += QStringLiteral("Батарейка:        %1 V\n").arg(FixedText(static_cast<double>(s.batteryVolts), 2));
    t += QStringLiteral("Дискретные входы:\n");
    for (int i = 0; i < kDiscreteCount; ++i)
        t += QStringLiteral("  DI%1   %2\n")
                 .arg(i + 1)
                 .arg((s.diStates >> i) & 1 ? QStringLiteral("замкнут") : QStringLiteral("разомкнут"));
    t += QStringLiteral("Входы:    Значение        ADC  Авария\n");
    for (int i = 0; i < kInputCount; ++i) {
        const bool fault = (s.faultBits >> i) & 1;
        t += QStringLiteral("  %1 %2 %3  ")
                 .arg(ChannelName(i), -5)
                 .arg(FixedText(static_cast<double>(s.values[i]), 2), 10)
                 .arg(s.adcCodes[i], 10);
        t += fault ? QStringLiteral("да\n") : QStringLiteral("нет\n");
    }
    t += QStringLiteral("Выходы:   Значение V      DAC\n");
    for (int i = 0; i < kOutputCount; ++i)
        t += QStringLiteral("  AO%1   %2 %3\n")
                 .arg(i + 1)
                 .arg(FixedText(static_cast<double>(s.aoVolts[i]), 2), 10)
                 .arg(static_cast<unsigned>(s.dacCodes[i]), 10);
    t += QStringLiteral("Сеть:\n");
    t += QStringLiteral("  IP адрес:       %1\n").arg(Ipv4Text(s.ip));
    t += QStringLiteral("  Маска подсети:  %1\n").arg(Ipv4Text(s.mask));
    t += QStringLiteral("  IP адрес шлюза: %1\n").arg(Ipv4Text(s.gateway));
    t += QStringLiteral("  DNS сервер:     %1\n").arg(Ipv4Text(s.dns));
    t += QStringLiteral("  MAC адрес:      %1\n").arg(MacText(s.mac));
    return t;
}

QJsonObject StatusJson(const QString& path, const DeviceModel& model) {
    const StatusBlock& s = model.status;
    const AvsncBlock& a = model.avsnc;
    const uint16_t code = model.SoftwareCode.load();
    QJsonObject o;
    o[QStringLiteral("device")] = path;
    o[QStringLiteral("model")] = ModelName(code);
    o[QStringLiteral("softwareCode")] = QString::asprintf("0x%04X", code);
    o[QStringLiteral("firmware")] = FirmwareText(a);
    o[QStringLiteral("serial")] = SerialText(a);
    o[QStringLiteral("clock")] = ClockIso(s);
    o[QStringLiteral("battery")] = Rounded(s.batteryVolts);
    o[QStringLiteral("batteryUnit")] = QStringLiteral("V");
    QJsonArray di;
    for (int i = 0; i < kDiscreteCount; ++i) di.append(((s.diStates >> i) & 1) != 0);
    o[QStringLiteral("di")] = di;
    QJsonArray inputs;
    for (int i = 0; i < kInputCount; ++i) {
        QJsonObject in;
        in[QStringLiteral("name")] = ChannelName(i);
        in[QStringLiteral("value")] = Rounded(s.values[i]);
        if (i < 4) {
            const uint32_t type = model.calibrate.tIns.t[i].sensorType;
            in[QStringLiteral("sensorType")] = QString::fromUtf8(TInSensorTypeName(type));
            // A temperature input wired as a discrete input reads 0 or 1.
            in[QStringLiteral("unit")] = type == TIn_DiscreteInput ? QJsonValue() : QJsonValue(QStringLiteral("°C"));
        } else {
            const uint32_t mode = model.calibrate.aIns.a[i - 4].mode;
            in[QStringLiteral("sensorType")] = QString::fromUtf8(AInModeName(mode));
            // Scaled to the input's range (lowValue..highValue); the module
            // keeps no unit for it.
            in[QStringLiteral("unit")] = QJsonValue();
        }
        in[QStringLiteral("adc")] = static_cast<qint64>(s.adcCodes[i]);
        in[QStringLiteral("fault")] = ((s.faultBits >> i) & 1) != 0;
        inputs.append(in);
    }
    o[QStringLiteral("inputs")] = inputs;
    QJsonArray outputs;
    for (int i = 0; i < kOutputCount; ++i) {
        QJsonObject out;
        out[QStringLiteral("name")] = QStringLiteral("AO%1").arg(i + 1);
        out[QStringLiteral("volts")] = Rounded(s.aoVolts[i]);
        out[QStringLiteral("unit")] = QStringLiteral("V");
        out[QStringLiteral("dac")] = static_cast<int>(s.dacCodes[i]);
        outputs.append(out);
    }
    o[QStringLiteral("outputs")] = outputs;
    QJsonObject net;
    net[QStringLiteral("ip")] = Ipv4Text(s.ip);
    net[QStringLiteral("mask")] = Ipv4Text(s.mask);
    net[QStringLiteral("gateway")] = Ipv4Text(s.gateway);
    net[QStringLiteral("dns")] = Ipv4Text(s.dns);
    net[QStringLiteral("mac")] = MacText(s.mac);
    o[QStringLiteral("network")] = net;
    return o;
}

QString ListLine(const QString& path, uint16_t vendorId, uint16_t productId, const DeviceModel& model) {
    return QStringLiteral("%1  %2  %3  ПО %4  серийный номер %5\n")
        .arg(path, QString::asprintf("%04x:%04x", vendorId, productId), ModelName(model.SoftwareCode.load()),
             FirmwareText(model.avsnc), SerialText(model.avsnc));
}

double BlockRate(const UpdateProgress& p) {
    if (p.blocksDone <= 0 || p.secondsWriting <= 0) return 0;
    return p.blocksDone / p.secondsWriting;
}

QString TimeLeftText(const UpdateProgress& p) {
    const double rate = BlockRate(p);
    if (rate <= 0) return QStringLiteral("--:--");
    const auto seconds = static_cast<long long>(std::ceil((p.blockCount - p.blocksDone) / rate));
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

QString ProgressBarLine(const UpdateProgress& p, int barWidth) {
    const int filled = p.blockCount > 0 ? p.blocksDone * barWidth / p.blockCount : 0;
    const int percent = p.blockCount > 0 ? p.blocksDone * 100 / p.blockCount : 0;
    QString bar = QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('.'));
    // 128 bytes a block: the rate in KiB/s is blocks/s divided by 8.
    return QStringLiteral("[%1] %2/%3 блоков %4 %  %5 КиБ/с  осталось %6")
        .arg(bar)
        .arg(p.blocksDone)
        .arg(p.blockCount)
        .arg(percent, 3)
        .arg(FixedText(BlockRate(p) / 8.0, 1))
        .arg(TimeLeftText(p));
}

QString ProgressPlainLine(const UpdateProgress& p) {
    const int percent = p.blockCount > 0 ? p.blocksDone * 100 / p.blockCount : 0;
    return QStringLiteral("%1/%2 блоков, %3 %").arg(p.blocksDone).arg(p.blockCount).arg(percent);
}

}  // namespace rkv::cli
