// The limits of the parameter catalogue are the ones the rules enforce: for
// every limit a value typed at each bound passes, a value just beyond it is
// refused with the exact range message, in the C locale and under
// ru_RU.UTF-8 (where a typed comma is the decimal mark too).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "model/parameter_catalogue.h"
#include "rules/control_rules.h"
#include "rules/sensor_rules.h"
#include "rules/settings_rules.h"
#include "rules/stend_rules.h"
#include "rules/value_rules.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

TInParams TIn(uint16_t type, float min, float max) {
    TInParams p{};
    p.sensorType = type;
    p.min = min;
    p.max = max;
    return p;
}

AInParams AIn(float low, float high, float min, float max) {
    AInParams p{};
    p.mode = 2;
    p.lowValue = low;
    p.highValue = high;
    p.min = min;
    p.max = max;
    return p;
}

// The message a sensor editor shows for its first failing check.
std::optional<QString> EditorMessage(const std::optional<RangeFailure>& failure) {
    if (!failure) return std::nullopt;
    return failure->message();
}

// A rule as a page applies it to one typed value: the message it shows, or
// nothing when the value is stored.
using Rule = std::function<std::optional<QString>(const QString& typed)>;

struct LimitCase {
    ParamLimit limit;
    // The range as the module's pages accept it (with the fixture's stored
    // values for the bounds that are other fields) and the message's name.
    double low;
    double high;
    const char* message;
    Rule rule;
};

std::vector<LimitCase> Cases() {
    // The other edits hold values that pass, so the case's field fails first.
    const auto tin = [](uint16_t type, TInParams working, int field, const char* max) -> Rule {
        return [=](const QString& text) {
            TInTyped typed{type, QStringLiteral("-10"), QString::fromLatin1(max), QStringLiteral("0")};
            QString* edits[] = {&typed.min, &typed.max, &typed.correction};
            *edits[field] = text;
            return EditorMessage(ApplyTInEdit(working, typed).failure);
        };
    };
    const auto ain = [](AInParams working, int field) -> Rule {
        return [=](const QString& text) {
            AInTyped typed{2, QStringLiteral("-5"), QStringLiteral("20"), QStringLiteral("-1"), QStringLiteral("14"),
                           QStringLiteral("0")};
            QString* edits[] = {&typed.low, &typed.high, &typed.min, &typed.max, &typed.correction};
            *edits[field] = text;
            return EditorMessage(ApplyAInEdit(working, typed).failure);
        };
    };
    const auto output = [](ParamLimit limit, int channel) -> Rule {
        return [=](const QString& text) { return LimitMessage(limit, ReadAoVolts(text), channel); };
    };
    const auto whole = [](ParamLimit limit) -> Rule {
        return [=](const QString& text) { return LimitMessage(limit, ReadDecimalInt(text)); };
    };
    const auto serial = [](int part) -> Rule {
        return [=](const QString& text) -> std::optional<QString> {
            std::array<QString, 3> texts{QStringLiteral("24"), QStringLiteral("5"), QStringLiteral("17")};
            texts[static_cast<size_t>(part)] = text;
            AvsncBlock identity{};
            const std::optional<SerialPartFailure> failure = StoreSerialNumber(texts, identity);
            if (!failure) return std::nullopt;
            EXPECT_EQ(failure->part, part);
            return failure->message;
        };
    };
    return {
        // Analog temperature sensor, stored MAX 150: MIN up to it, MAX from the new MIN (-10).
        {ParamLimit::TInMin, -70, 150, "MIN допустимое", tin(0, TIn(0, 0, 150), 0, "200")},
        {ParamLimit::TInMax, -10, 200, "MAX допустимое", tin(0, TIn(0, 0, 150), 1, "")},
        // Digital sensor: MIN within -55..125 while the stored MAX lies above 125.
        {ParamLimit::TInDigitalMin, -55, 125, "MIN допустимое", tin(11, TIn(11, 0, 150), 0, "125")},
        {ParamLimit::TInDigitalMax, -10, 125, "MAX допустимое", tin(12, TIn(12, 0, 100), 1, "")},
        {ParamLimit::Correction, -50, 50, "Коррекция", tin(0, TIn(0, 0, 150), 2, "100")},
        // Analog input, stored high value 12 and MAX 14.
        {ParamLimit::AInLow, -99, 12, "0V / 0mA / 4mA", ain(AIn(0, 12, -1, 14), 0)},
        {ParamLimit::AInHigh, -5, 999, "10V / (20mA)", ain(AIn(0, 12, -1, 14), 1)},
        {ParamLimit::AInMin, -99, 14, "MIN допустимое", ain(AIn(0, 12, -1, 14), 2)},
        {ParamLimit::AInMax, -1, 999, "MAX значение", ain(AIn(0, 12, -1, 14), 3)},
        {ParamLimit::Correction, -50, 50, "Коррекция", ain(AIn(0, 12, -1, 14), 4)},
        {ParamLimit::AoManual, 0, 10, "AO2", output(ParamLimit::AoManual, 2)},
        {ParamLimit::AoStart, 0, 10, "AO3 при старте", output(ParamLimit::AoStart, 3)},
        {ParamLimit::AoLinkLoss, 0, 10, "AO4 при отсутствии связи", output(ParamLimit::AoLinkLoss, 4)},
        {ParamLimit::ModbusAddress, 1, 240, "Адрес Modbus", whole(ParamLimit::ModbusAddress)},
        {ParamLimit::ResponseDelay, 0, 20, "Задержка ответа", whole(ParamLimit::ResponseDelay)},
        {ParamLimit::SerialYear, 0, 99, "Год", serial(0)},
        {ParamLimit::SerialMonth, 1, 12, "Месяц", serial(1)},
        {ParamLimit::SerialNumber, 1, 999, "Номер", serial(2)},
    };
}

QString Expected(const char* name, double low, double high) {
    return QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3")
        .arg(QString::fromUtf8(name), QString::number(static_cast<int>(low)), QString::number(static_cast<int>(high)));
}

// Typed texts of a number: "150", "-70.01"; with `comma` the decimal mark a
// Russian desktop types.
QString Typed(double value, bool decimal, bool comma) {
    QString text = decimal ? QString::number(value, 'f', 2) : QString::number(static_cast<long long>(value));
    if (comma) text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

TEST(CatalogueLimits, EachBoundPassesAndJustBeyondItIsRefusedWithItsMessage) {
    InEachLocale([] {
        for (const LimitCase& c : Cases()) {
            const bool decimal = Limit(c.limit).kind == LimitKind::Decimal;
            const double step = decimal ? 0.01 : 1;
            const QString message = Expected(c.message, c.low, c.high);
            for (const bool comma : {false, true}) {
                if (comma && !decimal) continue;
                for (const double inside : {c.low, c.high})
                    EXPECT_FALSE(c.rule(Typed(inside, decimal, comma)).has_value())
                        << c.message << " " << Typed(inside, decimal, comma).toStdString();
                for (const double outside : {c.low - step, c.high + step})
                    EXPECT_EQ(c.rule(Typed(outside, decimal, comma)), std::optional<QString>(message))
                        << c.message << " " << Typed(outside, decimal, comma).toStdString();
            }
        }
    });
}

// The catalogue's own numbers are the ones above: a fixed bound is that
// number, a field bound names the field the case stored its value in.
TEST(CatalogueLimits, FixedBoundsAndFieldBoundsAsThePagesGiveThem) {
    for (const LimitCase& c : Cases()) {
        const LimitInfo& info = Limit(c.limit);
        EXPECT_EQ(info.limit, c.limit);
        for (const auto& [bound, expected] : {std::pair{info.low, c.low}, std::pair{info.high, c.high}})
            if (bound.field < 0) {
                EXPECT_EQ(bound.value, expected) << c.message;
            }
    }
    EXPECT_EQ(Limit(ParamLimit::TInMin).high.field, static_cast<int>(offsetof(TInParams, max)));
    EXPECT_EQ(Limit(ParamLimit::TInMax).low.field, static_cast<int>(offsetof(TInParams, min)));
    EXPECT_EQ(Limit(ParamLimit::TInDigitalMax).low.field, static_cast<int>(offsetof(TInParams, min)));
    EXPECT_EQ(Limit(ParamLimit::AInLow).high.field, static_cast<int>(offsetof(AInParams, highValue)));
    EXPECT_EQ(Limit(ParamLimit::AInHigh).low.field, static_cast<int>(offsetof(AInParams, lowValue)));
    EXPECT_EQ(Limit(ParamLimit::AInMin).high.field, static_cast<int>(offsetof(AInParams, max)));
    EXPECT_EQ(Limit(ParamLimit::AInMax).low.field, static_cast<int>(offsetof(AInParams, min)));
    EXPECT_EQ(HighestWhole(ParamLimit::SerialNumber), 999);
    EXPECT_EQ(HighestWhole(ParamLimit::ResponseDelay), 20);
}

// Every limit but None has a case above, so no limit goes untested.
TEST(CatalogueLimits, EveryLimitIsCovered) {
    std::set<int> covered;
    for (const LimitCase& c : Cases()) covered.insert(static_cast<int>(c.limit));
    for (int l = 1; l < kParamLimitCount; ++l) EXPECT_EQ(covered.count(l), 1u) << "limit " << l;
}

// The rows that carry a limit, and the name their range message gives them.
TEST(CatalogueLimits, RowsCarryTheirLimitAndRangeName) {
    const struct {
        const char* row;
        ParamLimit limit;
        const char* rangeName;
    } expected[] = {
        {"T1: MIN", ParamLimit::TInMin, "MIN допустимое"},
        {"T4: MAX", ParamLimit::TInMax, "MAX допустимое"},
        {"T2: Коррекция", ParamLimit::Correction, "Коррекция"},
        {"AI1: 0V/0mA/4mA", ParamLimit::AInLow, "0V / 0mA / 4mA"},
        {"AI6: 10V/20mA", ParamLimit::AInHigh, "10V / (20mA)"},
        {"AI3: MIN", ParamLimit::AInMin, "MIN допустимое"},
        {"AI3: MAX", ParamLimit::AInMax, "MAX значение"},
        {"AI5: Коррекция", ParamLimit::Correction, "Коррекция"},
        {"Modbus RTU: Адрес", ParamLimit::ModbusAddress, "Адрес Modbus"},
        {"Modbus RTU: Задержка ответа", ParamLimit::ResponseDelay, "Задержка ответа"},
        {"AO1: При старте", ParamLimit::AoStart, "AO1 при старте"},
        {"AO4: При отсутствии связи", ParamLimit::AoLinkLoss, "AO4 при отсутствии связи"},
        {"T1: Тип датчика", ParamLimit::None, ""},
        {"BACnet/IP: Порт", ParamLimit::None, ""},
        {"Время отсутствия связи", ParamLimit::None, ""},
    };
    int limited = 0;
    for (const ParameterRow& row : ParameterCatalogue()) {
        if (row.limit != ParamLimit::None) ++limited;
        for (const auto& e : expected) {
            if (row.name != QString::fromUtf8(e.row)) continue;
            EXPECT_EQ(row.limit, e.limit) << e.row;
            EXPECT_EQ(ParameterRangeName(row), QString::fromUtf8(e.rangeName)) << e.row;
        }
    }
    // 3 per temperature input, 5 per analog input, 2 per output, address and delay.
    EXPECT_EQ(limited, 4 * 3 + 6 * 5 + 4 * 2 + 2);
}

// The Modbus RTU word shows at most the longest delay the page accepts.
TEST(CatalogueLimits, DecodedDelayStopsAtTheLimit) {
    for (const int delay : {0, 20, 21, 255}) {
        const RtuSettings s = DecodeRtuSettings(static_cast<uint16_t>(delay << 8));
        EXPECT_EQ(s.delay, std::min(delay, HighestWhole(ParamLimit::ResponseDelay))) << delay;
    }
}

}  // namespace
}  // namespace rkv::test
