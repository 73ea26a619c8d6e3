/*
 * Reads the NAME=VALUE assignments of the command line and the parameter table, checks them
 * against the parameter catalogue and stores them in a Configuration. It also gives each
 * parameter's type, range and value as text. ParseAssignment finds the row, and CheckTypedValue
 * checks one value on its own. PutTypedValues first checks every value's form. It then stores each
 * field outside the sensor inputs through CheckAndPut, and gathers each input's fields to pass
 * through that input's editor rules together.
 */
#include "rules/parameter_values.h"

#include <QRegularExpression>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "model/device_model.h"
#include "model/numbers.h"
#include "rules/control_rules.h"
#include "rules/sensor_rules.h"
#include "rules/settings_rules.h"
#include "rules/value_rules.h"

namespace rkv {

namespace {

// v.row is the catalogue index that ParseAssignment resolved.
const ParameterRow& RowOf(const TypedValue& v) { return ParameterCatalogue()[static_cast<size_t>(v.row)]; }

// A refusal names the parameter as the command line and the table write it.
QString Refusal(const ParameterRow& row, const QString& message) { return row.id + QStringLiteral(": ") + message; }

// Sensor rows are the temperature and analog-input fields, which are checked together per input
// rather than one by one.
bool IsSensorRow(const ParameterRow& row) {
    return row.group == ParamGroup::TIns || row.group == ParamGroup::AIns;
}

size_t ElementSize(const ParameterRow& row) {
    // Any record other than the temperature inputs is measured as an analog-input element, so the
    // result is meaningful only for sensor rows.
    return row.record == ConfigRecord::TIns ? sizeof(TInParams) : sizeof(AInParams);
}

// The input a sensor row belongs to (from 1), by where its field lies.
int InputOf(const ParameterRow& row) { return static_cast<int>(row.offset / ElementSize(row)) + 1; }

// A number as typed: digits with an optional sign, and for a decimal a
// fraction after a point or a comma. The pages read the longest number at
// the start of a field; a value on the command line or in a table must be a
// number as a whole, so that "12x" is refused rather than taken as 12.
std::optional<double> ReadTypedNumber(const QString& text, bool whole) {
    // The patterns only let a text through when it is a number as a whole. The decimal form takes
    // "5.", ".5" and "5,5" but not "5e3".
    static const QRegularExpression wholeForm(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    static const QRegularExpression decimalForm(QStringLiteral("^\\s*[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)\\s*$"));
    if (!(whole ? wholeForm : decimalForm).match(text).hasMatch()) return std::nullopt;
    if (!whole) return static_cast<double>(ReadDecimalFloat(text));
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    // A whole number too long for long long fails toLongLong and is refused here.
    if (!ok) return std::nullopt;
    return static_cast<double>(value);
}

std::optional<uint32_t> ReadIpv4(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    uint32_t address = 0;
    for (int i = 1; i <= 4; ++i) {
        const int octet = m.captured(i).toInt();
        if (octet > 255) return std::nullopt;
        address = (address << 8) | static_cast<uint32_t>(octet);
    }
    return address;
}

// Spellings and typed text are compared trimmed and lower-cased, so "ON" and " Да " both read.
QString Folded(const QString& text) { return text.trimmed().toLower(); }

// The texts a choice is typed as, by raw value (several spellings each).
std::vector<std::pair<uint32_t, QStringList>> Choices(const ParameterRow& row) {
    // Formats without a case here get no choices, so ReadChoice refuses every text for them.
    // LinkCheckMode's raw values 1, 2 and 4 are the mode words LinkCheckMode writes.
    std::vector<std::pair<uint32_t, QStringList>> choices;
    switch (row.format) {
    case ParamFormat::YesNo:
        choices = {{1, {QStringLiteral("on"), QStringLiteral("1"), QStringLiteral("да")}},
                   {0, {QStringLiteral("off"), QStringLiteral("0"), QStringLiteral("нет")}}};
        break;
    case ParamFormat::SensorType:
        for (uint32_t t = 0; t < TInSensorTypeCount; ++t)
            choices.push_back({t, {QString::number(t), SensorTypeText(t), QString::fromUtf8(TInSensorTypeName(t))}});
        break;
    case ParamFormat::AiMode:
        for (uint32_t m = 0; m < 3; ++m)
            choices.push_back({m, {QString::number(m), AInModeText(m), QString::fromUtf8(AInModeName(m))}});
        break;
    case ParamFormat::Baud:
        for (uint32_t b = 0; b < 7; ++b) choices.push_back({b, {QString::fromLatin1(BaudRateText(b))}});
        break;
    case ParamFormat::Parity:
        for (uint32_t p = 0; p < 3; ++p) choices.push_back({p, {QString::fromLatin1(ParityText(p))}});
        break;
    case ParamFormat::StopBits:
        choices = {{0, {QStringLiteral("1")}}, {1, {QStringLiteral("2")}}};
        break;
    case ParamFormat::LinkCheckMode:
        choices = {{1, {QStringLiteral("rs485"), QStringLiteral("1")}},
                   {2, {QStringLiteral("ethernet"), QStringLiteral("2")}},
                   {4, {QStringLiteral("both"), QStringLiteral("4"), QStringLiteral("RS485 и Ethernet")}}};
        break;
    default:
        break;
    }
    return choices;
}

std::optional<uint32_t> ReadChoice(const ParameterRow& row, const QString& text) {
    const QString typed = Folded(text);
    // The first spelling that matches wins; for example, "2" for StopBits reads as raw 1.
    for (const auto& [raw, spellings] : Choices(row))
        for (const QString& s : spellings)
            if (Folded(s) == typed) return raw;
    return std::nullopt;
}

// The whole range of an integer row without a catalogue limit: a signed
// field its int32 range; an unsigned one the values of its bits, at most
// 0..65535 (the pages take such a field's number modulo 65536).
std::pair<long long, long long> WholeRange(const ParameterRow& row) {
    // A row with a catalogue limit takes that limit's low and high values.
    if (row.limit != ParamLimit::None) {
        const LimitInfo& info = Limit(row.limit);
        return {static_cast<long long>(info.low.value), static_cast<long long>(info.high.value)};
    }
    if (row.isSigned) return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    // Without its own mask, a field's mask comes from its width: 1 byte gives 0xFF, 2 bytes
    // 0xFFFF, and 4 bytes all 32 bits.
    const uint32_t mask = row.mask != 0 ? row.mask : (row.size >= 4 ? 0xFFFFFFFFu : (1u << (8 * row.size)) - 1u);
    const int bits = std::popcount(mask);
    // Examples: mask 0x0F0 has 4 bits and gives 0..15; a one-byte field gives 0..255; a 4-byte
    // unsigned field is cut to 0..65535.
    return {0, bits >= 16 ? 65535 : (1LL << bits) - 1};
}

// The longest text a text row takes: what the page lets one type, else the
// field's width less its NUL.
int TextLimit(const ParameterRow& row) {
    if (row.group == ParamGroup::Descriptions) return kDescriptionMaxChars;
    if (row.id == QLatin1String("ntp-server")) return kNtpServerTypingLimit;
    // One byte of the field is kept for its NUL.
    return row.size - 1;
}

QString FormRefusal(const ParameterRow& row, const QString& text) {
    // A password is never repeated, not even in a refusal.
    const QString shown = row.format == ParamFormat::Password ? QStringLiteral("***") : text;
    return Refusal(row, QStringLiteral("значение \"%1\" не подходит (%2)").arg(shown, ValueRangeText(row)));
}

// The widest element of an input for the checks without a module: every
// bound that is another field stands at that field's farthest limit.
const uint8_t* WidestElement(const ParameterRow& row) {
    // Built once; every field not set here is zero.
    static const TInParams tIn = [] {
        TInParams p{};
        p.min = -70;
        p.max = 200;
        return p;
    }();
    static const AInParams aIn = [] {
        AInParams p{};
        p.lowValue = -99;
        p.highValue = 999;
        p.min = -99;
        p.max = 999;
        return p;
    }();
    if (row.group == ParamGroup::TIns) return reinterpret_cast<const uint8_t*>(&tIn);
    if (row.group == ParamGroup::AIns) return reinterpret_cast<const uint8_t*>(&aIn);
    // Other rows have no element, and CheckAndPut then passes nullptr to LimitMessage.
    return nullptr;
}

// Checks one value and, with `record`, stores it; a sensor row's limit is
// checked against `element` (its input's record), or the widest one.
std::optional<QString> CheckAndPut(const ParameterRow& row, const QString& text, uint8_t* record,
                                   const uint8_t* element) {
    // With a null record only the checks run; each branch stores only after its value has passed.
    switch (row.format) {
    case ParamFormat::Integer:
    case ParamFormat::Fixed2: {
        const bool whole = row.format == ParamFormat::Integer;
        const std::optional<double> value = ReadTypedNumber(text, whole);
        if (!value) return FormRefusal(row, text);
        // A catalogue limit is checked against the element, and an integer row without a limit
        // gets its WholeRange. A Fixed2 row without a limit takes any number.
        if (row.limit != ParamLimit::None) {
            if (std::optional<QString> m = LimitMessage(row.limit, *value, row.channel, element))
                return Refusal(row, *m);
        } else if (whole) {
            const auto [low, high] = WholeRange(row);
            // WholeRange without a limit already lies within int32; the clamps keep the casts to
            // int defined.
            if (std::optional<QString> m = ByteRangeMessage(row.name, static_cast<long long>(*value),
                                                            static_cast<int>(std::max<long long>(low, INT32_MIN)),
                                                            static_cast<int>(std::min<long long>(high, INT32_MAX))))
                return Refusal(row, *m);
        }
        if (record == nullptr) return std::nullopt;
        if (whole) {
            // A negative integer goes in as its two's complement: -5 becomes 0xFFFFFFFB before
            // SetParameterRawValue.
            SetParameterRawValue(row, record, static_cast<uint32_t>(static_cast<long long>(*value)));
        } else {
            const auto f = static_cast<float>(*value);
            // A Fixed2 field holds a float's 4 bytes at its offset; the value is narrowed from
            // double first.
            std::memcpy(record + row.offset, &f, sizeof f);
        }
        return std::nullopt;
    }
    case ParamFormat::Text:
    case ParamFormat::Password: {
        // The length counts QString code units before encoding and is compared with TextLimit.
        if (text.size() > TextLimit(row))
            return Refusal(row, QStringLiteral("текст длиннее %1 символов").arg(TextLimit(row)));
        if (row.id == QLatin1String("ntp-server"))
            if (std::optional<QString> m = CheckNtpServer(text)) return Refusal(row, *m);
        if (record != nullptr) EncodeDeviceField(text, reinterpret_cast<char*>(record + row.offset), row.size);
        return std::nullopt;
    }
    case ParamFormat::Ipv4: {
        const std::optional<uint32_t> address = ReadIpv4(text);
        if (!address) return FormRefusal(row, text);
        if (record != nullptr) {
            uint8_t octets[4];
            IpToOctets(*address, octets);
            std::memcpy(record + row.offset, octets, 4);
        }
        return std::nullopt;
    }
    case ParamFormat::TimeZone: {
        const std::optional<TimeZone> zone = ParseTimeZone(text);
        // A time zone is stored as its offset in seconds, converted to a raw value.
        if (!zone) return Refusal(row, TimeZoneMessage());
        if (record != nullptr) SetParameterRawValue(row, record, static_cast<uint32_t>(zone->offsetSeconds));
        return std::nullopt;
    }
    // Every other format is a choice, and its raw value goes through SetParameterRawValue like an
    // integer.
    default: {
        const std::optional<uint32_t> raw = ReadChoice(row, text);
        if (!raw) return FormRefusal(row, text);
        if (record != nullptr) SetParameterRawValue(row, record, *raw);
        return std::nullopt;
    }
    }
}

// A float field's text that reads back as the same float.
QString Exact(float value) { return QString::number(static_cast<double>(value), 'g', 9); }

// The field of an input the row stands for, by the part of its name after
// the channel ("t1.min" -> "min").
QString FieldOf(const ParameterRow& row) { return row.id.section(QLatin1Char('.'), 1); }

// Example: TIns, 3, "min" looks up "t3.min", and AIns, 2, "low" looks up "ai2.low"; an id missing
// from the catalogue gives nullptr.
const ParameterRow* SensorRow(ParamGroup group, int channel, const char* field) {
    const QString id = QStringLiteral("%1%2.%3")
                           .arg(group == ParamGroup::TIns ? QStringLiteral("t") : QStringLiteral("ai"))
                           .arg(channel)
                           .arg(QLatin1String(field));
    const int index = ParameterIndexById(id);
    return index < 0 ? nullptr : &ParameterCatalogue()[static_cast<size_t>(index)];
}

// The editor's control a failure names, as the field of the row.
const char* FieldOfControl(int controlId) {
    // Any other control is named as the "type" field.
    switch (controlId) {
    case IDC_SENSOR_MIN: return "min";
    case IDC_SENSOR_MAX: return "max";
    case IDC_SENSOR_CORRECTION: return "correction";
    case IDC_SENSOR_LOW: return "low";
    case IDC_SENSOR_HIGH: return "high";
    default: return "type";
    }
}

// One input's values given, by field.
using ChannelValues = std::map<QString, QString>;

// The text of a field: as given, or the value the input holds.
QString GivenOr(const ChannelValues& given, const char* field, float current) {
    // A field not given is passed as the exact text of the value the input holds, so the editor
    // reads back the same float and its checks see the held value.
    const auto it = given.find(QLatin1String(field));
    return it != given.end() ? it->second : Exact(current);
}

// The sensor type or mode: as given (its form checked before), or as held.
int ChoiceGivenOr(const ChannelValues& given, ParamGroup group, int channel, const char* field, uint16_t current) {
    const auto it = given.find(QLatin1String(field));
    if (it == given.end()) return current;
    // A given choice whose text does not read keeps the held value; PutTypedValues has already
    // refused such a text before this runs.
    return static_cast<int>(ReadChoice(*SensorRow(group, channel, field), it->second).value_or(current));
}

// An editor's refusal, naming the row of the field it refused.
QString EditorRefusal(ParamGroup group, int channel, const RangeFailure& f) {
    // The refusal names the row of the failing field and rebuilds the range message from the
    // failure's name, value and bounds.
    return Refusal(*SensorRow(group, channel, FieldOfControl(f.controlId)),
                   FloatRangeMessage(f.name, f.value, f.low, f.high).value_or(QString()));
}

std::optional<QString> PutTemperatureInput(TInParams& params, int channel, const ChannelValues& given) {
    TInTyped typed;
    typed.selectedType = ChoiceGivenOr(given, ParamGroup::TIns, channel, "type", params.sensorType);
    typed.min = GivenOr(given, "min", params.min);
    typed.max = GivenOr(given, "max", params.max);
    typed.correction = GivenOr(given, "correction", params.correction);
    // All four fields go to ApplyTInEdit at once, so min, max and correction are checked against
    // each other and the chosen type. params change only when the edit is accepted.
    const TInOkResult result = ApplyTInEdit(params, typed);
    if (result.failure) return EditorRefusal(ParamGroup::TIns, channel, *result.failure);
    params = result.copy;
    return std::nullopt;
}

std::optional<QString> PutAnalogInput(AInParams& params, int channel, const ChannelValues& given) {
    AInTyped typed;
    typed.selectedMode = ChoiceGivenOr(given, ParamGroup::AIns, channel, "mode", params.mode);
    typed.low = GivenOr(given, "low", params.lowValue);
    typed.high = GivenOr(given, "high", params.highValue);
    typed.min = GivenOr(given, "min", params.min);
    typed.max = GivenOr(given, "max", params.max);
    typed.correction = GivenOr(given, "correction", params.correction);
    // The same holds for an analog input, with its mode and six fields.
    const AInOkResult result = ApplyAInEdit(params, typed);
    if (result.failure) return EditorRefusal(ParamGroup::AIns, channel, *result.failure);
    params = result.copy;
    return std::nullopt;
}

}  // namespace

// Rows of a calibration group are settable only in service mode. -1 stands both for an unknown
// name and for a hidden one, and ParseAssignment tells the two apart.
int SettableRow(const QString& name, bool service) {
    const int index = ParameterIndexById(name);
    if (index < 0) return -1;
    const ParameterRow& row = ParameterCatalogue()[static_cast<size_t>(index)];
    if (GroupInfo(row.group).calibration && !service) return -1;
    return index;
}

std::optional<TypedValue> ParseAssignment(const QString& word, bool service, QString& error) {
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    // A word with no '=' at all, or with nothing before it, is refused: both "abc" and "=5" fail.
    // The message quotes the text before the '=', which is empty for "=5".
    if (eq <= 0) {
        error = QStringLiteral("Ожидается ИМЯ=ЗНАЧЕНИЕ: %1").arg(word.left(eq < 0 ? word.size() : eq));
        return std::nullopt;
    }
    const QString name = word.left(eq).trimmed();
    const int row = SettableRow(name, service);
    if (row < 0) {
        const int known = ParameterIndexById(name);
        error = known >= 0 ? QStringLiteral("Параметр %1 доступен только в сервисном режиме (--service).").arg(name)
                           : QStringLiteral("Неизвестный параметр: %1 (список: set --list).").arg(name);
        return std::nullopt;
    }
    // The name is trimmed, and the value is kept as typed after the first '=': "a= b=c" gives the
    // value " b=c".
    return TypedValue{row, word.mid(eq + 1)};
}

std::optional<QString> CheckTypedValue(const TypedValue& value) {
    const ParameterRow& row = RowOf(value);
    // Without a record nothing is stored; a sensor row's limits that refer to other fields are
    // checked against the widest element.
    return CheckAndPut(row, value.text, nullptr, WidestElement(row));
}

std::optional<QString> PutTypedValues(Configuration& target, const std::vector<TypedValue>& values) {
    // Every value's form first, so that nothing is stored when any is refused;
    // an input's limits are its editor's to check, against its own fields.
    for (const TypedValue& v : values) {
        const ParameterRow& row = RowOf(v);
        // For a sensor row only the form is checked now: a Fixed2 row must read as a number, and
        // any other sensor row as one of its choices.
        const bool formOk = row.format == ParamFormat::Fixed2 ? ReadTypedNumber(v.text, false).has_value()
                                                              : ReadChoice(row, v.text).has_value();
        if (IsSensorRow(row) && !formOk) return FormRefusal(row, v.text);
        // Every other value is checked here with the same checks CheckAndPut repeats when storing
        // it.
        if (!IsSensorRow(row))
            if (std::optional<QString> refused = CheckTypedValue(v)) return refused;
    }
    // Keyed by group and input, so each input's fields are gathered in one map; a field given
    // twice keeps the later text.
    std::map<std::pair<ParamGroup, int>, ChannelValues> inputs;
    for (const TypedValue& v : values) {
        const ParameterRow& row = RowOf(v);
        if (IsSensorRow(row)) {
            inputs[{row.group, InputOf(row)}][FieldOf(row)] = v.text;
            continue;
        }
        if (std::optional<QString> refused = CheckAndPut(row, v.text, target.bytes(row.record), nullptr))
            return refused;
    }
    for (const auto& [input, given] : inputs) {
        const auto [group, channel] = input;
        // Inputs are numbered from 1 in row ids and from 0 in the arrays.
        const size_t n = static_cast<size_t>(channel - 1);
        const std::optional<QString> refused = group == ParamGroup::TIns
                                                   ? PutTemperatureInput(target.tIns.t[n], channel, given)
                                                   : PutAnalogInput(target.aIns.a[n], channel, given);
        if (refused) return refused;
    }
    return std::nullopt;
}

QString CanonicalValue(const TypedValue& value) {
    const ParameterRow& row = RowOf(value);
    if (row.format == ParamFormat::Ipv4)
        if (const std::optional<uint32_t> a = ReadIpv4(value.text))
            return QStringLiteral("%1.%2.%3.%4").arg(*a >> 24).arg((*a >> 16) & 255).arg((*a >> 8) & 255).arg(*a & 255);
    if (row.format == ParamFormat::Integer)
        if (const std::optional<double> n = ReadTypedNumber(value.text, true))
            return QString::number(static_cast<long long>(*n));
    return value.text.trimmed();
}

// Only a YesNo row can read as on, under any of its spellings "on", "1" or "да".
bool ReadsAsOn(const TypedValue& value) {
    const ParameterRow& row = RowOf(value);
    return row.format == ParamFormat::YesNo && ReadChoice(row, value.text) == 1u;
}

QString ValueTypeText(const ParameterRow& row) {
    switch (row.format) {
    case ParamFormat::Integer: return QStringLiteral("целое");
    case ParamFormat::Fixed2: return QStringLiteral("число");
    case ParamFormat::Text: return QStringLiteral("текст");
    case ParamFormat::Password: return QStringLiteral("пароль");
    case ParamFormat::Ipv4: return QStringLiteral("IP-адрес");
    case ParamFormat::YesNo: return QStringLiteral("on/off");
    case ParamFormat::TimeZone: return QStringLiteral("часовой пояс");
    default: return QStringLiteral("выбор");
    }
}

QString ValueRangeText(const ParameterRow& row) {
    switch (row.format) {
    case ParamFormat::Integer: {
        const auto [low, high] = WholeRange(row);
        return QStringLiteral("%1..%2").arg(low).arg(high);
    }
    case ParamFormat::Fixed2: {
        const LimitInfo& info = Limit(row.limit);
        if (row.limit == ParamLimit::None) return QString();
        // A bound that is another field of the input: that field's name.
        const size_t element = ElementSize(row);
        // base is the start of the input's element, so b.field, an offset within the element,
        // finds the other field of the same input.
        const size_t base = row.offset - row.offset % element;
        const auto bound = [&](const LimitBound& b) {
            // A bound that is not a field prints as its fixed value without decimals.
            if (b.field < 0) return FixedText(b.value, 0);
            for (const ParameterRow& other : ParameterCatalogue())
                if (other.record == row.record && other.offset == base + static_cast<size_t>(b.field)) return other.id;
            return QString();
        };
        return QStringLiteral("%1..%2").arg(bound(info.low), bound(info.high));
    }
    case ParamFormat::Text:
    case ParamFormat::Password:
        return QStringLiteral("до %1 символов").arg(TextLimit(row));
    case ParamFormat::Ipv4: return QStringLiteral("A.B.C.D");
    case ParamFormat::TimeZone: return QStringLiteral("-14:00..+14:00");
    default: {
        QStringList names;
        // SensorType and AiMode list "number (page text)". The other formats list their first
        // spelling, for example "on|off" or "rs485|ethernet|both".
        for (const auto& [raw, spellings] : Choices(row))
            names << (row.format == ParamFormat::SensorType || row.format == ParamFormat::AiMode
                          ? spellings[0] + QStringLiteral(" (") + spellings[1] + QLatin1Char(')')
                          : spellings[0]);
        return names.join(QLatin1Char('|'));
    }
    }
}

QString TypedValueText(const ParameterRow& row, const uint8_t* record) {
    const uint32_t raw = ParameterRawValue(row, record);
    switch (row.format) {
    case ParamFormat::Password:
        // A password shows only whether one is set: a non-zero first byte gives "***".
        return record[row.offset] != 0 ? QStringLiteral("***") : QString();
    case ParamFormat::YesNo:
        return raw != 0 ? QStringLiteral("on") : QStringLiteral("off");
    case ParamFormat::SensorType:
    case ParamFormat::AiMode:
        // Types and modes print as numbers, which ReadChoice reads back.
        return QString::number(raw);
    case ParamFormat::LinkCheckMode:
        for (const auto& [value, spellings] : Choices(row))
            if (value == raw) return spellings[0];
        // A mode word other than 1, 2 or 4 prints as its number.
        return QString::number(raw);
    default:
        return ParameterValueText(row, record);
    }
}

QString ShownValue(const ParameterRow& row, const QString& text) {
    return row.format == ParamFormat::Password ? QStringLiteral("***") : text;
}

}  // namespace rkv
