// Parameters set by name: a value typed as text for a catalogue row (the
// command line's NAME=VALUE, a cell of a units table), read as the pages read
// their fields and checked with the pages' rules and messages, then put into
// a configuration's records. No widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/parameter_catalogue.h"
#include "operations/config_compare.h"

namespace rkv {

// A value typed for one catalogue row.
struct TypedValue {
    int row = -1;
    QString text;
};

// "NAME=VALUE" split at its first "=" with the name looked up; nothing with
// `error` set when the word has no "=" or the name is not a parameter's.
// Calibration rows are known only with `service`.
std::optional<TypedValue> ParseAssignment(const QString& word, bool service, QString& error);
// The row of `name` for the command line (calibration only with `service`),
// or -1.
int SettableRow(const QString& name, bool service);

// Puts the typed values into `target` (the module's records as read) with
// the pages' rules: a temperature or analog input goes through its editor's
// OK rule with every value of the channel given and the others as `target`
// holds them; the other rows are checked against their limits and choices.
// The first refusal, as "name: message" with the message the page gives;
// nothing when every value went in.
std::optional<QString> PutTypedValues(Configuration& target, const std::vector<TypedValue>& values);

// The same check for one value without a module (a table read before any
// module is opened): the form, the choices and the limits, a bound that is
// another field of the input taken at its widest.
std::optional<QString> CheckTypedValue(const TypedValue& value);

// The value in a canonical text for comparing typed values of two rows
// (two static IP addresses, two Modbus addresses): "192.168.1.10" for
// " 192.168.001.010", "17" for "017"; the text trimmed when it does not read.
QString CanonicalValue(const TypedValue& value);

// Whether an on/off value reads as on ("dhcp=on").
bool ReadsAsOn(const TypedValue& value);

// For "set --list": how the row's value is typed ("число", "IP-адрес",
// "текст", "выбор", ...), its range or choices, and its current value in the
// form `set` takes back (a password: "***" when set).
QString ValueTypeText(const ParameterRow& row);
QString ValueRangeText(const ParameterRow& row);
QString TypedValueText(const ParameterRow& row, const uint8_t* record);

// The text a result or a log shows for a value written: the password as "***".
QString ShownValue(const ParameterRow& row, const QString& text);

}  // namespace rkv
