// The catalogue of the module's parameters: one row per parameter a
// configuration holds, with the group and name the pages and the parameter
// map use, the record and bits it lives in, how its value is shown, and the
// range the pages accept for it. Comparison, selective write, the history
// view and the command line read this one table; nothing else keeps a list
// of parameters or of their limits.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace rkv {

// The records a configuration holds. TIns and AIns are the two parts of the
// CalibrateBlock that have write commands; AoCal is its output calibration,
// which a configuration file carries but no write command sends.
enum class ConfigRecord : uint8_t { Ethernet, TIns, AIns, AoCal, Comment, Sntp, Wdr, Appointments };
inline constexpr int kConfigRecordCount = 8;

size_t ConfigRecordSize(ConfigRecord record);
// The write command that sends the record; 0 for none.
int ConfigRecordWriteCommand(ConfigRecord record);
// The record's name in messages ("Ethernet", "входы T1-T4", ...).
QString ConfigRecordName(ConfigRecord record);

// Groups as the pages group the parameters, in page order.
enum class ParamGroup : uint8_t {
    Clock,         // "Дата и время"
    TIns,          // "Датчики температуры (Tx)"
    AIns,          // "Аналоговые входы (AIx)"
    Comment,       // "Комментарий пользователя"
    Ethernet,      // "Ethernet"
    ModbusRtu,     // "Modbus RTU"
    Bacnet,        // "BACnet/IP"
    Outputs,       // "Значение аналоговых выходов AOx"
    Descriptions,  // "Описание (Modbus)"
    Calibration,   // "Калибровка"
};
inline constexpr int kParamGroupCount = 10;

struct ParamGroupInfo {
    ParamGroup group;
    const char* title;   // as the pages show it
    const char* key;     // the name the command line's --only takes
    bool network;        // writing it can cut the module off its network
    bool calibration;    // belongs to the module, not to a configuration
};
const ParamGroupInfo& GroupInfo(ParamGroup group);
// The selection keys, each once, in page order: clock, tins, ains, comment,
// network, outputs, descriptions, calibration.
std::vector<QString> SelectionKeys();

enum class ParamFormat : uint8_t {
    Integer,        // decimal (int32 fields signed)
    Fixed2,         // float, two decimals
    Text,           // single-byte text up to the first NUL
    Password,       // "********" when set, empty otherwise
    Ipv4,           // four octets, first at the lowest offset
    YesNo,          // "ДА" / "НЕТ"
    SensorType,     // TInSensorType name
    AiMode,         // AInMode name
    Baud,           // rtuSettings bits 0-2
    Parity,         // rtuSettings bits 4-5
    StopBits,       // rtuSettings bit 6
    TimeZone,       // seconds east of UTC as +H:MM
    LinkCheckMode,  // 1 RS485, 2 Ethernet, 4 both
};

// ---- Limits -----------------------------------------------------------------

// The ranges the pages and the command line check typed values against, each
// with the name its range message gives the value. Values that no
// configuration holds (the outputs set by hand, the serial number's parts)
// have their limits here too, so every limit is written once.
enum class ParamLimit : uint8_t {
    None,
    TInMin,         // temperature input MIN, analog sensors
    TInMax,
    TInDigitalMin,  // the same for the digital sensors (types 11 and 12)
    TInDigitalMax,
    AInLow,         // analog input scaling: value at 0 V / 0 mA / 4 mA
    AInHigh,        // value at 10 V / 20 mA
    AInMin,
    AInMax,
    Correction,     // the correction of either kind of input
    AoManual,       // an output value set by hand
    AoStart,        // an output's start value
    AoLinkLoss,     // an output's value while the link is lost
    ModbusAddress,
    ResponseDelay,
    SerialYear,
    SerialMonth,
    SerialNumber,
};
inline constexpr int kParamLimitCount = 18;

// How a range message prints the bounds: as whole numbers ("%d") or as floats
// without decimals ("%.f").
enum class LimitKind : uint8_t { Whole, Decimal };

// One end of a range: a fixed number, or the float field at byte `field` of
// the same element (a TInParams, an AInParams) as it stands when the check
// runs. The editors check and store their fields in order, so a field before
// the checked one already holds its new value, a field after it the value
// before the edit.
struct LimitBound {
    float value = 0;
    int field = -1;  // -1: `value`
};

struct LimitInfo {
    ParamLimit limit;
    const char* rangeName;  // the name in the range message; "%1": the channel number
    LimitKind kind;
    LimitBound low;
    LimitBound high;
};

// The row of every limit, in the order of the enumeration.
const LimitInfo& Limit(ParamLimit limit);
// The name of the value in its range message ("MIN допустимое", "AO2 при
// старте"); `channel` counts from 1 and fills the "%1" of output names.
QString LimitRangeName(ParamLimit limit, int channel = 0);
// The fixed high bound of a whole limit (the highest serial number, 999).
int HighestWhole(ParamLimit limit);
// A bound's value; a field bound reads the float at its offset in `element`
// (0 when there is no element).
float LimitBoundValue(const LimitBound& bound, const uint8_t* element);
// "Значение <name> должно быть в диапазоне:\n от low  до  high", the bounds
// printed as `kind` prints them.
QString RangeMessage(const QString& name, LimitKind kind, double low, double high);

struct ParameterRow {
    ParamGroup group;
    QString name;          // "T1: Тип датчика", "IP адрес", ...
    ConfigRecord record;
    uint16_t offset;       // in the record
    uint16_t size;         // bytes of the field
    uint32_t mask;         // bits of the field's little-endian value (fields up to 4 bytes); 0: all
    ParamFormat format;
    bool isSigned = false; // integer fields read as two's complement
    const char* unit = ""; // "°C", "V", "сек", "мсек": as the pages write them
    ParamLimit limit = ParamLimit::None;  // the range the pages accept
    uint8_t channel = 0;   // the input or output number the row belongs to (from 1); 0: none
    // The stable ASCII name the command line, the units tables and the JSON
    // output use ("ip", "modbus-address", "t1.min", "description.7"):
    // lower-case letters, digits, "." and "-", unique in the catalogue.
    QString id;
};

// Every row, in page order.
const std::vector<ParameterRow>& ParameterCatalogue();

// The index of the row whose `id` is `id`, or -1.
int ParameterIndexById(const QString& id);

// Bits the configurator carries but does not interpret.
struct UninterpretedPart {
    ConfigRecord record;
    uint16_t offset;
    uint16_t size;
    uint32_t mask;  // 0: all bits
    const char* what;
};
const std::vector<UninterpretedPart>& UninterpretedParts();

// The name of the row's value in its range message; empty without a limit.
QString ParameterRangeName(const ParameterRow& row);

// The field's value as a number (masked and shifted down); fields up to 4 bytes.
uint32_t ParameterRawValue(const ParameterRow& row, const uint8_t* record);
// Puts `value` into the field's bits; other bits stay. Fields up to 4 bytes.
void SetParameterRawValue(const ParameterRow& row, uint8_t* record, uint32_t value);
// The value as the pages and the map show it, numbers in the C locale.
QString ParameterValueText(const ParameterRow& row, const uint8_t* record);
// The value with its unit.
QString ParameterDisplayText(const ParameterRow& row, const uint8_t* record);
// Whether two records hold the same value of the row (texts up to the first
// NUL, floats at the two decimals they are shown with).
bool ParameterEqual(const ParameterRow& row, const uint8_t* a, const uint8_t* b);
// Copies the row's bits from one record to another; other bits stay.
void CopyParameter(const ParameterRow& row, uint8_t* to, const uint8_t* from);

// Texts of the enumerations, shared with every view.
const char* BaudRateText(unsigned index);
const char* ParityText(unsigned value);

}  // namespace rkv
