// The JSON renderers: the objects the JSON Lines and the log carry for each
// kind of result. Numbers never depend on the locale.
#include <QJsonArray>
#include <cmath>

#include "cli/render.h"
#include "cli/report.h"
#include "model/module_identity.h"
#include "model/parameter_catalogue.h"
#include "model/status_channels.h"

namespace rkv::cli {

namespace {

// Input indices 0..3 are temperature inputs read through tInTypes; indices 4..9 map to aInModes
// 0..5.
constexpr int kInputCount = 10;
constexpr int kOutputCount = 4;
constexpr int kDiscreteCount = 6;

// Rounds to three decimals, so 1.23456f gives 1.235.
double Rounded(float value) { return std::round(static_cast<double>(value) * 1000.0) / 1000.0; }

// Index i picks the channel name, the value, the ADC code and bit i of faultBits.
QJsonObject InputJson(const StatusSnapshot& snapshot, int i) {
    const StatusBlock& s = snapshot.status;
    QJsonObject in;
    in[QStringLiteral("name")] = ChannelName(i);
    in[QStringLiteral("value")] = Rounded(s.values[i]);
    // Below 4 the input is a temperature input; the rest are analogue inputs.
    if (i < 4) {
        const uint32_t type = snapshot.tInTypes[static_cast<size_t>(i)];
        in[QStringLiteral("sensorType")] = QString::fromUtf8(TInSensorTypeName(type));
        // A temperature input wired as a discrete input reads 0 or 1.
        in[QStringLiteral("unit")] = type == TIn_DiscreteInput ? QJsonValue() : QJsonValue(QStringLiteral("°C"));
    } else {
        const uint32_t mode = snapshot.aInModes[static_cast<size_t>(i - 4)];
        in[QStringLiteral("sensorType")] = QString::fromUtf8(AInModeName(mode));
        // Scaled to the input's range (lowValue..highValue); the module
        // keeps no unit for it.
        in[QStringLiteral("unit")] = QJsonValue();
    }
    in[QStringLiteral("adc")] = static_cast<qint64>(s.adcCodes[i]);
    // faultBits 0b100 marks only input index 2 as faulted.
    in[QStringLiteral("fault")] = ((s.faultBits >> i) & 1) != 0;
    return in;
}

QJsonArray OutputsJson(const StatusBlock& s) {
    QJsonArray outputs;
    for (int i = 0; i < kOutputCount; ++i) {
        QJsonObject out;
        // Outputs are named from one: index 0 is AO1.
        out[QStringLiteral("name")] = QStringLiteral("AO%1").arg(i + 1);
        out[QStringLiteral("volts")] = Rounded(s.aoVolts[i]);
        out[QStringLiteral("unit")] = QStringLiteral("V");
        out[QStringLiteral("dac")] = static_cast<int>(s.dacCodes[i]);
        outputs.append(out);
    }
    return outputs;
}

QJsonObject NetworkJson(const StatusBlock& s) {
    QJsonObject net;
    net[QStringLiteral("ip")] = Ipv4Text(s.ip);
    net[QStringLiteral("mask")] = Ipv4Text(s.mask);
    net[QStringLiteral("gateway")] = Ipv4Text(s.gateway);
    net[QStringLiteral("dns")] = Ipv4Text(s.dns);
    net[QStringLiteral("mac")] = MacText(s.mac);
    return net;
}

// One netcheck row. Identification, exception, I-Am fields, other devices and the hidden-answer
// count are added only when the step holds them.
QJsonObject NetStepJson(const NetStep& s) {
    QJsonObject o;
    o[QStringLiteral("check")] = QStringLiteral("netcheck");
    o[QStringLiteral("step")] = StepKey(s.id);
    o[QStringLiteral("title")] = s.title;
    o[QStringLiteral("result")] = OutcomeKey(s.outcome);
    o[QStringLiteral("ms")] = s.ms;
    o[QStringLiteral("text")] = s.text;
    // A step without a cause gets null, not an empty key.
    o[QStringLiteral("cause")] = s.cause == NetCause::None ? QJsonValue() : QJsonValue(CauseKey(s.cause));
    if (s.identification) {
        o[QStringLiteral("vendor")] = s.identification->vendor;
        o[QStringLiteral("product")] = s.identification->product;
        o[QStringLiteral("revision")] = s.identification->revision;
    }
    // Present whenever the optional is set, a code of 0 included.
    if (s.exceptionCode) o[QStringLiteral("exception")] = *s.exceptionCode;
    if (s.iAm) {
        o[QStringLiteral("deviceInstance")] = static_cast<qint64>(s.iAm->deviceInstance);
        o[QStringLiteral("vendorId")] = static_cast<qint64>(s.iAm->vendorId);
        o[QStringLiteral("maxApdu")] = static_cast<qint64>(s.iAm->maxApdu);
        o[QStringLiteral("segmentation")] = static_cast<qint64>(s.iAm->segmentation);
    }
    if (!s.otherDevices.isEmpty()) o[QStringLiteral("otherDevices")] = QJsonArray::fromStringList(s.otherDevices);
    // Written only when some answers were left out, so 0 leaves the key absent.
    if (s.otherAnswersNotShown > 0) o[QStringLiteral("otherAnswersNotShown")] = s.otherAnswersNotShown;
    return o;
}

}  // namespace

// The whole snapshot as one object: identity first, then battery, discrete inputs, inputs, outputs
// and network.
QJsonObject StatusJson(const StatusSnapshot& snapshot) {
    const StatusBlock& s = snapshot.status;
    QJsonObject o;
    o[QStringLiteral("device")] = snapshot.device;
    o[QStringLiteral("model")] = ModelName(snapshot.softwareCode);
    // Four upper-case hex digits, so 0x1A becomes "0x001A".
    o[QStringLiteral("softwareCode")] = QString::asprintf("0x%04X", snapshot.softwareCode);
    o[QStringLiteral("firmware")] = FirmwareText(snapshot.avsnc);
    o[QStringLiteral("serial")] = SerialText(snapshot.avsnc);
    o[QStringLiteral("clock")] = ClockIso(s);
    o[QStringLiteral("battery")] = Rounded(s.batteryVolts);
    o[QStringLiteral("batteryUnit")] = QStringLiteral("V");
    QJsonArray di;
    // Bit i of diStates becomes di[i]: 5 gives true, false, true, false, false, false.
    for (int i = 0; i < kDiscreteCount; ++i) di.append(((s.diStates >> i) & 1) != 0);
    o[QStringLiteral("di")] = di;
    QJsonArray inputs;
    for (int i = 0; i < kInputCount; ++i) inputs.append(InputJson(snapshot, i));
    o[QStringLiteral("inputs")] = inputs;
    o[QStringLiteral("outputs")] = OutputsJson(s);
    o[QStringLiteral("network")] = NetworkJson(s);
    return o;
}

// Only differing rows are kept unless allRows is set. r.row must be a valid catalogue index.
std::vector<QJsonObject> DiffRows(const ComparisonOutput& c) {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    std::vector<QJsonObject> rows;
    for (const CompareRow& r : c.comparison.rows) {
        if (!c.allRows && !r.differs) continue;
        const ParameterRow& p = catalogue[static_cast<size_t>(r.row)];
        const ParamGroupInfo& g = GroupInfo(p.group);
        QJsonObject o;
        o[QStringLiteral("group")] = QString::fromUtf8(g.title);
        o[QStringLiteral("key")] = QString::fromLatin1(g.key);
        o[QStringLiteral("parameter")] = p.name;
        o[QStringLiteral("name")] = p.id;
        // A side that lacks the parameter gives null, which tells it apart from an empty value.
        o[QStringLiteral("a")] = r.inA ? QJsonValue(r.a) : QJsonValue();
        o[QStringLiteral("b")] = r.inB ? QJsonValue(r.b) : QJsonValue();
        o[QStringLiteral("differs")] = r.differs;
        rows.push_back(o);
    }
    return rows;
}

QJsonArray HistoryJson(const HistoryOutput& h) {
    QJsonArray entries;
    for (const HistoryRow& row : h.rows) {
        QJsonObject o;
        o[QStringLiteral("date")] = row.when.toString(Qt::ISODateWithMs);
        o[QStringLiteral("serial")] = row.serial;
        // damaged wins over a count, and no count (the oldest entry) gives null.
        o[QStringLiteral("changed")] = row.damaged   ? QJsonValue(QStringLiteral("damaged"))
                                       : row.changed ? QJsonValue(*row.changed)
                                                     : QJsonValue();
        o[QStringLiteral("path")] = row.path;
        entries.append(o);
    }
    return entries;
}

std::vector<QJsonObject> NetcheckRows(const NetCheckResult& n) {
    std::vector<QJsonObject> rows;
    for (const NetStep& s : n.steps) rows.push_back(NetStepJson(s));
    QJsonObject summary;
    summary[QStringLiteral("check")] = QStringLiteral("netcheck");
    summary[QStringLiteral("step")] = QStringLiteral("result");
    // The verdict rests on answered alone, not on the outcomes of the single steps.
    summary[QStringLiteral("result")] = n.answered ? QStringLiteral("ok") : QStringLiteral("failed");
    summary[QStringLiteral("text")] = n.line;
    rows.push_back(summary);
    return rows;
}

std::vector<QJsonObject> ParameterListRows(const ParameterList& l) {
    std::vector<QJsonObject> rows;
    for (const ParameterListRow& row : l.rows) {
        QJsonObject o;
        o[QStringLiteral("check")] = QStringLiteral("set-list");
        o[QStringLiteral("name")] = row.name;
        o[QStringLiteral("group")] = row.group;
        o[QStringLiteral("type")] = row.type;
        o[QStringLiteral("range")] = row.range;
        o[QStringLiteral("unit")] = row.unit;
        o[QStringLiteral("value")] = row.value;
        rows.push_back(o);
    }
    return rows;
}

// One object per unit, then exactly one summary object last.
std::vector<QJsonObject> RecordsRows(const RecordsSummary& r) {
    std::vector<QJsonObject> rows;
    for (const UnitResult& u : r.units) {
        QJsonObject o;
        o[QStringLiteral("check")] = QStringLiteral("records");
        o[QStringLiteral("serial")] = u.serial;
        o[QStringLiteral("finishedAt")] = u.finishedAt;
        o[QStringLiteral("station")] = u.station;
        o[QStringLiteral("operator")] = u.operatorName;
        o[QStringLiteral("attempt")] = u.attempt;
        o[QStringLiteral("result")] = u.result;
        o[QStringLiteral("exitStatus")] = u.exitStatus;
        // An empty cause is written as null.
        o[QStringLiteral("cause")] = u.cause.isEmpty() ? QJsonValue() : QJsonValue(u.cause);
        o[QStringLiteral("firmware")] = u.firmware;
        o[QStringLiteral("imageSha256")] = u.imageSha256;
        o[QStringLiteral("configCrc")] = u.configCrc;
        QJsonObject values;
        // When names repeat, the later value overwrites the earlier one in the JSON object.
        for (const auto& [name, value] : u.values) values[name] = value;
        o[QStringLiteral("values")] = values;
        rows.push_back(o);
    }
    QJsonObject summary;
    summary[QStringLiteral("check")] = QStringLiteral("records-summary");
    // units counts the listed units, each the latest result of one file.
    summary[QStringLiteral("units")] = static_cast<int>(r.units.size());
    QJsonObject outcomes, causes;
    for (const auto& [outcome, count] : r.byOutcome) outcomes[outcome] = count;
    for (const auto& [cause, count] : r.byCause) causes[cause] = count;
    summary[QStringLiteral("byOutcome")] = outcomes;
    summary[QStringLiteral("byCause")] = causes;
    // The count of records skipped as not yet whole, across all files.
    summary[QStringLiteral("incomplete")] = r.incomplete;
    rows.push_back(summary);
    return rows;
}

// The variant holds one alternative, so the order of these checks does not change the result;
// status, history and the other outputs give no rows.
std::vector<QJsonObject> OutputRows(const StepOutput& output) {
    if (const auto* r = std::get_if<RecordsSummary>(&output)) return RecordsRows(*r);
    if (const auto* l = std::get_if<ParameterList>(&output)) return ParameterListRows(*l);
    if (const auto* c = std::get_if<ComparisonOutput>(&output)) return DiffRows(*c);
    if (const auto* n = std::get_if<NetCheckResult>(&output)) return NetcheckRows(*n);
    return {};
}

}  // namespace rkv::cli
