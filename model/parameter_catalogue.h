// The catalogue of the module's parameters: one row per parameter a
// configuration holds, with the group and name the pages and the parameter
// map use, the record and bits it lives in, and how its value is shown.
// Comparison, selective write, the history view and the command line read
// this one table; nothing else keeps a list of parameters.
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
};

// Every row, in page order.
const std::vector<ParameterRow>& ParameterCatalogue();

// Bits the configurator carries but does not interpret.
struct UninterpretedPart {
    ConfigRecord record;
    uint16_t offset;
    uint16_t size;
    uint32_t mask;  // 0: all bits
    const char* what;
};
const std::vector<UninterpretedPart>& UninterpretedParts();

// The field's value as a number (masked and shifted down); fields up to 4 bytes.
uint32_t ParameterRawValue(const ParameterRow& row, const uint8_t* record);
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
