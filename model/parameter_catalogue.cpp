/*
 * Builds the parameter catalogue and the list of bits the configurator carries but does not
 * interpret, each once on first use. It also gives the functions that read, write, print, compare
 * and copy one row's field inside a raw record buffer. A row locates its field by record, byte
 * offset, size and an optional bit mask. ParameterRawValue and SetParameterRawValue read and write
 * that field as a little-endian number shifted down to the mask's lowest set bit, and the text,
 * comparison and copy functions build on them. Groups and limits are constant tables indexed
 * directly by their enumeration values, so each table must stay in enumeration order.
 */
#include "model/module_identity.h"
#include "model/parameter_catalogue.h"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "model/commands.h"
#include "model/device_model.h"
#include "model/numbers.h"
#include "model/text.h"

namespace rkv {

namespace {

// GroupInfo indexes this by the ParamGroup value, so the entries must follow the enumeration's
// order. Ethernet, ModbusRtu and Bacnet share the key "network" and sit next to each other, which
// is what lets SelectionKeys drop repeats by looking only at the last key.
constexpr ParamGroupInfo kGroups[kParamGroupCount] = {
    {ParamGroup::Clock, "Дата и время", "clock", false, false},
    {ParamGroup::TIns, "Датчики температуры (Tx)", "tins", false, false},
    {ParamGroup::AIns, "Аналоговые входы (AIx)", "ains", false, false},
    {ParamGroup::Comment, "Комментарий пользователя", "comment", false, false},
    {ParamGroup::Ethernet, "Ethernet", "network", true, false},
    {ParamGroup::ModbusRtu, "Modbus RTU", "network", true, false},
    {ParamGroup::Bacnet, "BACnet/IP", "network", true, false},
    {ParamGroup::Outputs, "Значение аналоговых выходов AOx", "outputs", false, false},
    {ParamGroup::Descriptions, "Описание (Modbus)", "descriptions", false, false},
    {ParamGroup::Calibration, "Калибровка", "calibration", false, true},
};

// The Cyrillic names are UTF-8 literals, so they must go through fromUtf8; the Latin-1 path used
// for ids would garble them.
QString N(const char* utf8) { return QString::fromUtf8(utf8); }

// A bound with field -1 is a constant. FieldAt stores a byte offset inside the same element, which
// LimitBoundValue reads when the check runs. For example, TInMin's high bound is the element's
// current max, so a MIN above the MAX is refused.
constexpr LimitBound Fixed(float value) { return {value, -1}; }
constexpr LimitBound FieldAt(size_t offset) { return {0.0f, static_cast<int>(offset)}; }

// Every limit, in the order of ParamLimit.
constexpr LimitInfo kLimits[kParamLimitCount] = {
    {ParamLimit::None, "", LimitKind::Whole, {}, {}},
    {ParamLimit::TInMin, "MIN допустимое", LimitKind::Decimal, Fixed(-70), FieldAt(offsetof(TInParams, max))},
    {ParamLimit::TInMax, "MAX допустимое", LimitKind::Decimal, FieldAt(offsetof(TInParams, min)), Fixed(200)},
    {ParamLimit::TInDigitalMin, "MIN допустимое", LimitKind::Decimal, Fixed(-55), Fixed(125)},
    {ParamLimit::TInDigitalMax, "MAX допустимое", LimitKind::Decimal, FieldAt(offsetof(TInParams, min)), Fixed(125)},
    {ParamLimit::AInLow, "0V / 0mA / 4mA", LimitKind::Decimal, Fixed(-99), FieldAt(offsetof(AInParams, highValue))},
    {ParamLimit::AInHigh, "10V / (20mA)", LimitKind::Decimal, FieldAt(offsetof(AInParams, lowValue)), Fixed(999)},
    {ParamLimit::AInMin, "MIN допустимое", LimitKind::Decimal, Fixed(-99), FieldAt(offsetof(AInParams, max))},
    {ParamLimit::AInMax, "MAX значение", LimitKind::Decimal, FieldAt(offsetof(AInParams, min)), Fixed(999)},
    {ParamLimit::Correction, "Коррекция", LimitKind::Decimal, Fixed(-50), Fixed(50)},
    {ParamLimit::AoManual, "AO%1", LimitKind::Decimal, Fixed(0), Fixed(10)},
    {ParamLimit::AoStart, "AO%1 при старте", LimitKind::Decimal, Fixed(0), Fixed(10)},
    {ParamLimit::AoLinkLoss, "AO%1 при отсутствии связи", LimitKind::Decimal, Fixed(0), Fixed(10)},
    {ParamLimit::ModbusAddress, "Адрес Modbus", LimitKind::Whole, Fixed(1), Fixed(240)},
    {ParamLimit::ResponseDelay, "Задержка ответа", LimitKind::Whole, Fixed(0), Fixed(20)},
    {ParamLimit::SerialYear, "Год", LimitKind::Whole, Fixed(0), Fixed(99)},
    {ParamLimit::SerialMonth, "Месяц", LimitKind::Whole, Fixed(1), Fixed(12)},
    {ParamLimit::SerialNumber, "Номер", LimitKind::Whole, Fixed(1), Fixed(999)},
};

// Limit() indexes kLimits by the enumeration value. The static_assert below stops the build if an
// entry is inserted out of order.
constexpr bool LimitsInOrder() {
    for (int i = 0; i < kParamLimitCount; ++i)
        if (static_cast<int>(kLimits[i].limit) != i) return false;
    return true;
}
static_assert(LimitsInOrder(), "kLimits follows the order of ParamLimit");

// Adds the catalogue's rows; each group's rows in a step of their own.
struct CatalogueBuilder {
    using F = ParamFormat;
    using R = ConfigRecord;
    // Rows accumulate in call order and are moved out by BuildCatalogue.
    std::vector<ParameterRow> rows;

    // The brace list fills the members in declaration order up to unit, narrowing offset and size
    // to 16 bits. limit and channel keep their defaults until limited() is called, and id, the
    // last member, is assigned afterwards.
    void add(ParamGroup g, const QString& id, const QString& name, ConfigRecord r, size_t offset, size_t size,
             uint32_t mask, ParamFormat f, bool isSigned = false, const char* unit = "") {
        rows.push_back({g, name, r, static_cast<uint16_t>(offset), static_cast<uint16_t>(size), mask, f, isSigned,
                        unit});
        rows.back().id = id;
    }
    // For ids given as plain ASCII literals; the QString overload is used where the id is built
    // with arg().
    void add(ParamGroup g, const char* id, const QString& name, ConfigRecord r, size_t offset, size_t size,
             uint32_t mask, ParamFormat f, bool isSigned = false, const char* unit = "") {
        add(g, QString::fromLatin1(id), name, r, offset, size, mask, f, isSigned, unit);
    }
    // "ao2.start": a channel's parameter.
    static QString Channel(const char* kind, int n, const char* what) {
        // For example, Channel("ao", 2, "start") gives "ao2.start".
        return QStringLiteral("%1%2.%3").arg(QLatin1String(kind)).arg(n).arg(QLatin1String(what));
    }
    // The range the pages accept for the row just added.
    void limited(ParamLimit limit, int channel) {
        // Acts on rows.back(), so it must directly follow the add() of the row it limits. A
        // channel of 0 marks a row with no input or output number, as the Modbus rows use.
        rows.back().limit = limit;
        rows.back().channel = static_cast<uint8_t>(channel);
    }

    void addClockRows() {
        // Settings page: clock synchronisation.
        add(ParamGroup::Clock, "ntp-auto", N("Получить автоматически"), R::Sntp, offsetof(SntpBlock, autoTime), 2, 0, F::YesNo);
        add(ParamGroup::Clock, "ntp-server", N("NTP сервер"), R::Sntp, offsetof(SntpBlock, ntpServer), 24, 0, F::Text);
        // tzOffset is a four-byte signed count of seconds, shown by the TimeZone format as +H:MM.
        add(ParamGroup::Clock, "time-zone", N("Часовой пояс"), R::Sntp, offsetof(SntpBlock, tzOffset), 4, 0, F::TimeZone, true);
    }

    void addTemperatureInputRows() {
        // Temperature inputs.
        for (int n = 0; n < 4; ++n) {
            // Element n of the TIns record starts n element sizes in. For n = 2 the rows are
            // "t3.type" to "t3.correction", named "T3: …", with channel 3 on their limits.
            const size_t base = static_cast<size_t>(n) * sizeof(TInParams);
            const QString p = QStringLiteral("T%1: ").arg(n + 1);
            const QString t = QStringLiteral("t%1.").arg(n + 1);
            add(ParamGroup::TIns, t + "type", p + N("Тип датчика"), R::TIns, base + offsetof(TInParams, sensorType), 2, 0,
                F::SensorType);
            add(ParamGroup::TIns, t + "min", p + N("MIN"), R::TIns, base + offsetof(TInParams, min), 4, 0, F::Fixed2, false, "°C");
            limited(ParamLimit::TInMin, n + 1);
            add(ParamGroup::TIns, t + "max", p + N("MAX"), R::TIns, base + offsetof(TInParams, max), 4, 0, F::Fixed2, false, "°C");
            limited(ParamLimit::TInMax, n + 1);
            add(ParamGroup::TIns, t + "correction", p + N("Коррекция"), R::TIns, base + offsetof(TInParams, correction), 4, 0, F::Fixed2,
                false, "°C");
            limited(ParamLimit::Correction, n + 1);
        }
    }

    void addAnalogInputRows() {
        // Analog inputs.
        for (int n = 0; n < 6; ++n) {
            // The same layout as the temperature inputs, with six AInParams elements and two extra
            // scaling rows (low and high) per input.
            const size_t base = static_cast<size_t>(n) * sizeof(AInParams);
            const QString p = QStringLiteral("AI%1: ").arg(n + 1);
            const QString a = QStringLiteral("ai%1.").arg(n + 1);
            add(ParamGroup::AIns, a + "mode", p + N("Тип датчика"), R::AIns, base + offsetof(AInParams, mode), 2, 0, F::AiMode);
            add(ParamGroup::AIns, a + "low", p + N("0V/0mA/4mA"), R::AIns, base + offsetof(AInParams, lowValue), 4, 0, F::Fixed2);
            limited(ParamLimit::AInLow, n + 1);
            add(ParamGroup::AIns, a + "high", p + N("10V/20mA"), R::AIns, base + offsetof(AInParams, highValue), 4, 0, F::Fixed2);
            limited(ParamLimit::AInHigh, n + 1);
            add(ParamGroup::AIns, a + "min", p + N("MIN"), R::AIns, base + offsetof(AInParams, min), 4, 0, F::Fixed2);
            limited(ParamLimit::AInMin, n + 1);
            add(ParamGroup::AIns, a + "max", p + N("MAX"), R::AIns, base + offsetof(AInParams, max), 4, 0, F::Fixed2);
            limited(ParamLimit::AInMax, n + 1);
            add(ParamGroup::AIns, a + "correction", p + N("Коррекция"), R::AIns, base + offsetof(AInParams, correction), 4, 0, F::Fixed2);
            limited(ParamLimit::Correction, n + 1);
        }
    }

    void addCommentRow() {
        // One row covers the whole comment record, from offset 0 to its full size.
        add(ParamGroup::Comment, "comment", N("Комментарий пользователя"), R::Comment, 0, sizeof(AvsncBlock::comment), 0, F::Text);
    }

    void addNetworkRows() {
        // Network settings (the Ethernet record).
        add(ParamGroup::Ethernet, "ip", N("IP адрес"), R::Ethernet, offsetof(EthernetBlock, ip), 4, 0, F::Ipv4);
        add(ParamGroup::Ethernet, "mask", N("Маска подсети"), R::Ethernet, offsetof(EthernetBlock, mask), 4, 0, F::Ipv4);
        add(ParamGroup::Ethernet, "gateway", N("IP адрес шлюза"), R::Ethernet, offsetof(EthernetBlock, gateway), 4, 0, F::Ipv4);
        add(ParamGroup::Ethernet, "dns", N("DNS сервер"), R::Ethernet, offsetof(EthernetBlock, dns), 4, 0, F::Ipv4);
        add(ParamGroup::Ethernet, "dhcp", N("Автоматическое определение"), R::Ethernet, offsetof(EthernetBlock, dhcp), 2, 0,
            F::YesNo);
        // A single byte, so its raw value is at most 255, and the ModbusAddress limit narrows it
        // further to 1–240.
        add(ParamGroup::ModbusRtu, "modbus-address", N("Modbus RTU: Адрес"), R::Ethernet, offsetof(EthernetBlock, rtuAddress), 1, 0,
            F::Integer);
        limited(ParamLimit::ModbusAddress, 0);
        // The next four rows share the two-byte rtuSettings field and are told apart by their
        // masks; bits 3 and 7 are listed as uninterpreted. For example, 0x0512 reads as baud index
        // 2 ("9600"), parity 1 ("ODD"), stop bits 0 ("1") and delay 5 ("5 мсек").
        const size_t rtu = offsetof(EthernetBlock, rtuSettings);
        add(ParamGroup::ModbusRtu, "modbus-speed", N("Modbus RTU: Скорость обмена"), R::Ethernet, rtu, 2, 0x0007, F::Baud);
        add(ParamGroup::ModbusRtu, "modbus-parity", N("Modbus RTU: Контроль четности"), R::Ethernet, rtu, 2, 0x0030, F::Parity);
        add(ParamGroup::ModbusRtu, "modbus-stop-bits", N("Modbus RTU: Стоп-биты"), R::Ethernet, rtu, 2, 0x0040, F::StopBits);
        add(ParamGroup::ModbusRtu, "modbus-delay", N("Modbus RTU: Задержка ответа"), R::Ethernet, rtu, 2, 0xFF00, F::Integer, false,
            "мсек");
        limited(ParamLimit::ResponseDelay, 0);
        add(ParamGroup::Bacnet, "bacnet-port", N("BACnet/IP: Порт"), R::Ethernet, offsetof(EthernetBlock, bacnetPort), 4, 0,
            F::Integer);
        add(ParamGroup::Bacnet, "bacnet-password", N("BACnet/IP: Пароль"), R::Ethernet, offsetof(EthernetBlock, bacnetPassword), 20, 0,
            F::Password);
    }

    void addOutputRows() {
        // Control page: analog-output behaviour.
        for (int n = 0; n < 4; ++n) {
            // The start values are consecutive four-byte floats, so channel n sits 4·n bytes after
            // aoStart.
            add(ParamGroup::Outputs, Channel("ao", n + 1, "start"), QStringLiteral("AO%1: При старте").arg(n + 1), R::Wdr,
                offsetof(WdrBlock, aoStart) + 4 * static_cast<size_t>(n), 4, 0, F::Fixed2, false, "V");
            limited(ParamLimit::AoStart, n + 1);
        }
        for (int n = 0; n < 4; ++n) {
            add(ParamGroup::Outputs, Channel("ao", n + 1, "link-loss"), QStringLiteral("AO%1: При отсутствии связи").arg(n + 1), R::Wdr,
                offsetof(WdrBlock, aoLinkLoss) + 4 * static_cast<size_t>(n), 4, 0, F::Fixed2, false, "V");
            limited(ParamLimit::AoLinkLoss, n + 1);
        }
        // Each output's switch is one bit of linkLossMask; for AO3 the mask is 0x0004, so the raw
        // value is 0 or 1. Bits 4–15 are listed as uninterpreted.
        for (int n = 0; n < 4; ++n)
            add(ParamGroup::Outputs, Channel("ao", n + 1, "link-loss-on"),
                QStringLiteral("AO%1: Значение при отсутствии связи включено").arg(n + 1), R::Wdr,
                offsetof(WdrBlock, linkLossMask), 2, 1u << n, F::YesNo);
        add(ParamGroup::Outputs, "link-check", N("Проверка связи Modbus TCP/RTU"), R::Wdr, offsetof(WdrBlock, linkCheckMode), 2, 0,
            F::LinkCheckMode);
        add(ParamGroup::Outputs, "link-loss-time", N("Время отсутствия связи"), R::Wdr, offsetof(WdrBlock, linkLossTime), 2, 0, F::Integer,
            false, "сек");
        add(ParamGroup::Outputs, "bacnet-link-loss-time", N("Время отсутствия связи BACnet IP"), R::Wdr, offsetof(WdrBlock, bacnetLinkLossTime), 2,
            0, F::Integer, false, "сек");
    }

    void addDescriptionRows() {
        // Control page: channel descriptions.
        static const struct {
            const char* prefix;
            int count;
        } kChannels[] = {{"T", 4}, {"AI", 6}, {"AO", 4}, {"DI", 6}};
        // entry runs on across all four kinds, so the 20 descriptions sit back to back in the
        // record. For example, DI1 is entry 14, at offset 14·kAppointmentWidth, with id
        // "description.15".
        size_t entry = 0;
        for (const auto& c : kChannels)
            for (int n = 1; n <= c.count; ++n, ++entry)
                add(ParamGroup::Descriptions, QStringLiteral("description.%1").arg(entry + 1),
                    QStringLiteral("%1%2: Описание").arg(QLatin1String(c.prefix)).arg(n),
                    R::Appointments, entry * kAppointmentWidth, kAppointmentWidth, 0, F::Text);
    }

    void addCalibrationRows() {
        // Calibration page: the module's own calibration values.
        for (int n = 0; n < 4; ++n)
            add(ParamGroup::Calibration, Channel("t", n + 1, "cal-code"), QStringLiteral("T%1: Калибровочный код").arg(n + 1), R::TIns,
                static_cast<size_t>(n) * sizeof(TInParams) + offsetof(TInParams, calCode), 2, 0, F::Integer);
        for (int n = 0; n < 6; ++n)
            add(ParamGroup::Calibration, Channel("ai", n + 1, "cal-code"), QStringLiteral("AI%1: Калибровочный код").arg(n + 1), R::AIns,
                static_cast<size_t>(n) * sizeof(AInParams) + offsetof(AInParams, calCode), 2, 0, F::Integer);
        for (int n = 0; n < 4; ++n)
            add(ParamGroup::Calibration, Channel("ao", n + 1, "dac-cal"), QStringLiteral("AO%1: Калибровка ЦАП").arg(n + 1), R::AoCal,
                static_cast<size_t>(n) * sizeof(AoCalEntry) + offsetof(AoCalEntry, dacCal), 4, 0, F::Integer, true);

    }
};

// The order of these calls is the order of the rows in the catalogue.
std::vector<ParameterRow> BuildCatalogue() {
    CatalogueBuilder b;
    b.addClockRows();
    b.addTemperatureInputRows();
    b.addAnalogInputRows();
    b.addCommentRow();
    b.addNetworkRows();
    b.addOutputRows();
    b.addDescriptionRows();
    b.addCalibrationRows();
    return std::move(b.rows);
}

// Each part is given as a record, an offset, a size and a mask, where mask 0 stands for every bit.
// The repeated parts step through the elements the same way the catalogue rows do.
std::vector<UninterpretedPart> BuildUninterpreted() {
    std::vector<UninterpretedPart> parts;
    using R = ConfigRecord;
    parts.push_back({R::Ethernet, offsetof(EthernetBlock, spare19), 1, 0, "Ethernet: байт 19"});
    parts.push_back({R::Ethernet, offsetof(EthernetBlock, rtuSettings), 2, 0x0088, "Modbus RTU: биты 3 и 7"});
    for (int n = 0; n < 4; ++n)
        parts.push_back({R::TIns, static_cast<uint16_t>(n * sizeof(TInParams) + offsetof(TInParams, reserved)), 8, 0,
                         "TInParams: резерв"});
    for (int n = 0; n < 6; ++n)
        parts.push_back({R::AIns, static_cast<uint16_t>(n * sizeof(AInParams) + offsetof(AInParams, reserved)), 16,
                         0, "AInParams: резерв"});
    for (int n = 0; n < 4; ++n)
        parts.push_back({R::AoCal, static_cast<uint16_t>(n * sizeof(AoCalEntry)), 1, 0, "AoCalEntry: байт 0"});
    parts.push_back({R::Wdr, offsetof(WdrBlock, linkLossMask), 2, 0xFFF0, "linkLossMask: биты 4-15"});
    return parts;
}

// The little-endian value of a field of up to 4 bytes.
uint32_t FieldValue(const uint8_t* field, size_t size) {
    // Reads from the highest byte down, so the bytes 34 12 give 0x1234. A size of 0 gives 0;
    // callers keep the size at 4 or less.
    uint32_t value = 0;
    for (size_t i = size; i > 0; --i) value = (value << 8) | field[i - 1];
    return value;
}

// The size-4 case is split off because shifting a 32-bit 1 by 32 is undefined. A size of 2 gives
// 0xFFFF.
uint32_t WholeMask(size_t size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u; }

uint32_t EffectiveMask(const ParameterRow& row) { return row.mask != 0 ? row.mask : WholeMask(row.size); }

// std::to_chars ignores the locale. 24 characters hold any long long, which needs at most 20
// including the sign.
QString Decimal(long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// Prints fixed-point with two decimals regardless of the locale, so 2.5f prints "2.50". If
// to_chars reports an error, it returns "?".
QString Fixed2(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return QStringLiteral("?");
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// The two formats whose fields are byte strings compared up to the first NUL rather than as
// numbers.
bool IsTextFormat(ParamFormat format) { return format == ParamFormat::Text || format == ParamFormat::Password; }

}  // namespace

// A value outside the enumeration falls through to 0.
size_t ConfigRecordSize(ConfigRecord record) {
    switch (record) {
    case ConfigRecord::Ethernet: return sizeof(EthernetBlock);
    case ConfigRecord::TIns: return sizeof(TInsBlock);
    case ConfigRecord::AIns: return sizeof(AInsBlock);
    case ConfigRecord::AoCal: return sizeof(CalibrateBlock::aoCal);
    case ConfigRecord::Comment: return sizeof(AvsncBlock::comment);
    case ConfigRecord::Sntp: return sizeof(SntpBlock);
    case ConfigRecord::Wdr: return sizeof(WdrBlock);
    case ConfigRecord::Appointments: return sizeof(AppointmentsBlock);
    }
    return 0;
}

int ConfigRecordWriteCommand(ConfigRecord record) {
    switch (record) {
    case ConfigRecord::Ethernet: return USB_WriteEthernet;
    case ConfigRecord::TIns: return USB_WriteTIns;
    case ConfigRecord::AIns: return USB_WriteAIns;
    // AoCal has no write command, so callers get 0, which the header defines as "none".
    case ConfigRecord::AoCal: return 0;
    case ConfigRecord::Comment: return USB_WriteComment;
    case ConfigRecord::Sntp: return USB_WriteSNTP;
    case ConfigRecord::Wdr: return USB_WriteWDR;
    case ConfigRecord::Appointments: return USB_WriteAppointments;
    }
    return 0;
}

QString ConfigRecordName(ConfigRecord record) {
    switch (record) {
    case ConfigRecord::Ethernet: return QStringLiteral("Ethernet");
    case ConfigRecord::TIns: return QStringLiteral("входы T1-T4");
    case ConfigRecord::AIns: return QStringLiteral("входы AI1-AI6");
    case ConfigRecord::AoCal: return QStringLiteral("калибровка выходов");
    case ConfigRecord::Comment: return QStringLiteral("комментарий");
    case ConfigRecord::Sntp: return QStringLiteral("часы (SNTP)");
    case ConfigRecord::Wdr: return QStringLiteral("выходы (WDR)");
    case ConfigRecord::Appointments: return QStringLiteral("описания каналов");
    }
    return QString();
}

const ParamGroupInfo& GroupInfo(ParamGroup group) { return kGroups[static_cast<int>(group)]; }

const LimitInfo& Limit(ParamLimit limit) { return kLimits[static_cast<int>(limit)]; }

// Only names containing "%1" take the channel. AoStart with channel 2 gives "AO2 при старте",
// while "MIN допустимое" is returned unchanged whatever the channel.
QString LimitRangeName(ParamLimit limit, int channel) {
    const QString name = QString::fromUtf8(Limit(limit).rangeName);
    return name.contains(QLatin1String("%1")) ? name.arg(channel) : name;
}

// Truncates the fixed high bound, so SerialNumber gives 999. A field bound stores a value of 0 and
// so gives 0.
int HighestWhole(ParamLimit limit) { return static_cast<int>(Limit(limit).high.value); }

float LimitBoundValue(const LimitBound& bound, const uint8_t* element) {
    if (bound.field < 0) return bound.value;
    float value = 0.0f;
    // memcpy reads the float without relying on the element's alignment. With no element, a field
    // bound reads 0.
    if (element != nullptr) std::memcpy(&value, element + bound.field, sizeof value);
    return value;
}

QString RangeMessage(const QString& name, LimitKind kind, double low, double high) {
    // Whole bounds are truncated to integers; Decimal bounds are printed with no decimals through
    // the locale-free FixedText. ModbusAddress gives "от 1  до  240".
    const auto bound = [kind](double value) {
        return kind == LimitKind::Whole ? Decimal(static_cast<long long>(value)) : FixedText(value, 0);
    };
    return QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3").arg(name, bound(low), bound(high));
}

QString ParameterRangeName(const ParameterRow& row) {
    // A row with no limit gets an empty name.
    return row.limit == ParamLimit::None ? QString() : LimitRangeName(row.limit, row.channel);
}

std::vector<QString> SelectionKeys() {
    std::vector<QString> keys;
    // Ten groups give eight keys, because the three adjacent "network" groups collapse into one.
    for (const ParamGroupInfo& g : kGroups) {
        const QString key = QString::fromLatin1(g.key);
        if (keys.empty() || keys.back() != key) keys.push_back(key);
    }
    return keys;
}

const std::vector<ParameterRow>& ParameterCatalogue() {
    // Built on the first call; C++ guarantees a function-local static is initialised once, even
    // when threads race for it.
    static const std::vector<ParameterRow> rows = BuildCatalogue();
    return rows;
}

// A linear search that returns the first row with a matching id, or -1 for an unknown id.
int ParameterIndexById(const QString& id) {
    const std::vector<ParameterRow>& rows = ParameterCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return static_cast<int>(i);
    return -1;
}

const std::vector<UninterpretedPart>& UninterpretedParts() {
    static const std::vector<UninterpretedPart> parts = BuildUninterpreted();
    return parts;
}

const char* BaudRateText(unsigned index) {
    // The index is masked to three bits, so every value maps to a rate; 7 reads as "9600", the
    // same as 2.
    static const char* const kBaud[8] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200", "9600"};
    return kBaud[index & 7u];
}

const char* ParityText(unsigned value) {
    // Masked to two bits; 3 reads as "NONE", the same as 0.
    static const char* const kParity[4] = {"NONE", "ODD", "EVEN", "NONE"};
    return kParity[value & 3u];
}

uint32_t ParameterRawValue(const ParameterRow& row, const uint8_t* record) {
    // Fields longer than four bytes, such as text and passwords, have no number and give 0.
    if (row.size > 4) return 0;
    const uint32_t mask = EffectiveMask(row);
    // Shifts the masked bits down by the mask's count of trailing zeros. For mask 0xFF00 and a
    // field of 0x0512, this gives 0x0500 >> 8 = 5.
    return (FieldValue(record + row.offset, row.size) & mask) >> std::countr_zero(mask);
}

void SetParameterRawValue(const ParameterRow& row, uint8_t* record, uint32_t value) {
    if (row.size > 4) return;
    const uint32_t mask = EffectiveMask(row);
    // Clears the row's bits, then puts the value in place; bits of the value beyond the mask are
    // dropped, so writing 9 to the baud bits (0x0007) stores 1. Only row.size bytes are written
    // back, lowest byte first.
    const uint32_t field =
        (FieldValue(record + row.offset, row.size) & ~mask) | ((value << std::countr_zero(mask)) & mask);
    for (size_t i = 0; i < row.size; ++i) record[row.offset + i] = static_cast<uint8_t>(field >> (8 * i));
}

QString ParameterValueText(const ParameterRow& row, const uint8_t* record) {
    const char* field = reinterpret_cast<const char*>(record + row.offset);
    // These formats read the field's bytes directly; every other format goes through the masked
    // raw value below.
    switch (row.format) {
    case ParamFormat::Text:
        return FieldText(field, row.size);
    case ParamFormat::Password:
        // Shows stars when the first byte is not NUL, so the stored password never appears in the
        // text.
        return field[0] != '\0' ? QStringLiteral("********") : QString();
    case ParamFormat::Ipv4:
        return Ipv4Text(record + row.offset);
    case ParamFormat::Fixed2: {
        float value;
        std::memcpy(&value, record + row.offset, sizeof value);
        return Fixed2(value);
    }
    default:
        break;
    }
    const uint32_t raw = ParameterRawValue(row, record);
    switch (row.format) {
    case ParamFormat::Integer:
        // A signed value is reinterpreted as a 32-bit two's complement number; every signed row in
        // the catalogue is four bytes wide.
        return Decimal(row.isSigned ? static_cast<long long>(static_cast<int32_t>(raw)) : static_cast<long long>(raw));
    case ParamFormat::YesNo:
        return raw != 0 ? QStringLiteral("ДА") : QStringLiteral("НЕТ");
    case ParamFormat::SensorType:
        return QString::fromUtf8(TInSensorTypeName(raw));
    case ParamFormat::AiMode:
        return QString::fromUtf8(AInModeName(raw));
    case ParamFormat::Baud:
        return QString::fromLatin1(BaudRateText(raw));
    case ParamFormat::Parity:
        return QString::fromLatin1(ParityText(raw));
    case ParamFormat::StopBits:
        return raw != 0 ? QStringLiteral("2") : QStringLiteral("1");
    case ParamFormat::TimeZone: {
        // The offset is in seconds; seconds below a whole minute are dropped. For example, -19800
        // gives a magnitude of 19800, which is 5 hours and 30 minutes, so "-5:30", and 10800 gives
        // "+3:00".
        const long long offset = static_cast<int32_t>(raw);
        const long long magnitude = std::llabs(offset);
        const long long minutes = magnitude % 3600 / 60;
        return QString(QLatin1Char(offset < 0 ? '-' : '+')) + Decimal(magnitude / 3600) + QLatin1Char(':') +
               (minutes < 10 ? QStringLiteral("0") : QString()) + Decimal(minutes);
    }
    case ParamFormat::LinkCheckMode:
        switch (raw) {
        case 1: return QStringLiteral("RS485");
        case 2: return QStringLiteral("Ethernet");
        case 4: return QStringLiteral("RS485 и Ethernet");
        // Codes other than 1, 2 and 4 print as their number, so 3 gives "3".
        default: return Decimal(raw);
        }
    default:
        return QString();
    }
}

QString ParameterDisplayText(const ParameterRow& row, const uint8_t* record) {
    const QString value = ParameterValueText(row, record);
    // With a unit, the value and unit are joined by a space, as in "25.00 °C".
    if (row.unit[0] == '\0') return value;
    return value + QLatin1Char(' ') + QString::fromUtf8(row.unit);
}

bool ParameterEqual(const ParameterRow& row, const uint8_t* a, const uint8_t* b) {
    // Texts compare only up to the first NUL, so differing bytes after the terminator do not count
    // as a change.
    if (IsTextFormat(row.format)) {
        const char* fa = reinterpret_cast<const char*>(a + row.offset);
        const char* fb = reinterpret_cast<const char*>(b + row.offset);
        return FieldBytes(fa, row.size) == FieldBytes(fb, row.size);
    }
    if (row.size > 4) return std::memcmp(a + row.offset, b + row.offset, row.size) == 0;
    // A float is compared at the precision it is shown and entered with (two
    // decimals): bits that differ below it are not a difference anyone can see
    // or type, and a row never shows the same text on both sides as different.
    if (row.format == ParamFormat::Fixed2) return ParameterValueText(row, a) == ParameterValueText(row, b);
    // Only the row's own bits are compared, so two records that differ in parity alone are still
    // equal on the baud row.
    const uint32_t mask = EffectiveMask(row);
    return (FieldValue(a + row.offset, row.size) & mask) == (FieldValue(b + row.offset, row.size) & mask);
}

void CopyParameter(const ParameterRow& row, uint8_t* to, const uint8_t* from) {
    // Fields with no mask, including floats and texts, are copied byte for byte. A masked field
    // copies only its own bits, leaving the other rows that share it, such as those in
    // rtuSettings, as they were in `to`.
    if (row.size > 4 || row.mask == 0) {
        std::memcpy(to + row.offset, from + row.offset, row.size);
        return;
    }
    SetParameterRawValue(row, to, ParameterRawValue(row, from));
}

}  // namespace rkv
