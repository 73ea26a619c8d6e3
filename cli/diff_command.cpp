#include "cli/diff_command.h"

#include <QJsonObject>
#include <chrono>

#include "operations/selective_write.h"
#include "cli/reporter.h"
#include "cli/session.h"
#include "model/parameter_catalogue.h"

namespace rkv::cli {

namespace {

// Collects the messages of a check for the caller to print.
class SayingPrompts final : public UserPrompts {
public:
    explicit SayingPrompts(const std::function<void(const QString&)>& say) : say_(say) {}
    PromptAnswer message(const QString& text, PromptIcon, PromptButtons buttons) override {
        say_(text);
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }

private:
    const std::function<void(const QString&)>& say_;
};

const QString kAbsent = QStringLiteral("—");

QString Padded(const QString& text, qsizetype width) {
    return text + QString(std::max<qsizetype>(0, width - text.size()), QLatin1Char(' '));
}

void SayNotes(const Comparison& c, const std::function<void(const QString&)>& say) {
    if (!c.variantWarning.isEmpty()) say(c.variantWarning);
}

int DiffStatus(const Comparison& c) { return c.differing == 0 ? kExitOk : kExitDifferent; }

// A step's configuration file, or standard input for "-".
std::optional<Configuration> ReadStepFile(UserPrompts& prompts, const QString& file, const QByteArray& input) {
    if (file == QLatin1String("-"))
        return ReadConfigurationBytes(prompts, QStringLiteral("стандартный ввод"),
                                      reinterpret_cast<const uint8_t*>(input.constData()),
                                      static_cast<size_t>(input.size()));
    return ReadConfigurationFile(prompts, file);
}

}  // namespace

QStringList RestoreKeys() {
    QStringList keys;
    for (const QString& key : SelectionKeys())
        if (key != QLatin1String("calibration")) keys << key;
    return keys;
}

DiffOutput DiffReport(const Comparison& comparison, const QString& headerA, const QString& headerB, bool allRows) {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    DiffOutput result;
    for (const CompareRow& r : comparison.rows) {
        if (!allRows && !r.differs) continue;
        const ParameterRow& p = catalogue[static_cast<size_t>(r.row)];
        const ParamGroupInfo& g = GroupInfo(p.group);
        QJsonObject o;
        o[QStringLiteral("group")] = QString::fromUtf8(g.title);
        o[QStringLiteral("key")] = QString::fromLatin1(g.key);
        o[QStringLiteral("parameter")] = p.name;
        o[QStringLiteral("a")] = r.inA ? QJsonValue(r.a) : QJsonValue();
        o[QStringLiteral("b")] = r.inB ? QJsonValue(r.b) : QJsonValue();
        o[QStringLiteral("differs")] = r.differs;
        result.rows.push_back(o);
    }
    result.count = DifferenceCountText(comparison);
    QString& out = result.text;
    const QString nameHeader = QStringLiteral("Параметр");
    qsizetype wName = nameHeader.size(), wA = headerA.size();
    std::vector<const CompareRow*> shown;
    for (const CompareRow& r : comparison.rows) {
        if (!allRows && !r.differs) continue;
        shown.push_back(&r);
        wName = std::max(wName, catalogue[static_cast<size_t>(r.row)].name.size());
        wA = std::max(wA, (r.inA ? r.a : kAbsent).size());
    }
    if (!shown.empty()) {
        out += QStringLiteral("  ") + Padded(nameHeader, wName) + QStringLiteral(" | ") + Padded(headerA, wA) +
               QStringLiteral(" | ") + headerB + QLatin1Char('\n');
        ParamGroup group{};
        bool first = true;
        for (const CompareRow* r : shown) {
            const ParameterRow& p = catalogue[static_cast<size_t>(r->row)];
            if (first || p.group != group) {
                out += QStringLiteral("[%1]\n").arg(QString::fromUtf8(GroupInfo(p.group).title));
                group = p.group;
                first = false;
            }
            out += (r->differs ? QStringLiteral("* ") : QStringLiteral("  ")) + Padded(p.name, wName) +
                   QStringLiteral(" | ") + Padded(r->inA ? r->a : kAbsent, wA) + QStringLiteral(" | ") +
                   (r->inB ? r->b : kAbsent) + QLatin1Char('\n');
        }
    }
    out += result.count + QLatin1Char('\n');
    return result;
}

int RunOfflineDiff(const Step& step, const CliOptions& o, const QByteArray& input, Reporter& reporter,
                   DiffOutput& out) {
    ReportingPrompts prompts(reporter);
    const std::optional<Configuration> a = ReadStepFile(prompts, step.file, input);
    if (!a) return kExitBadFile;
    const std::optional<Configuration> b = ReadStepFile(prompts, step.file2, input);
    if (!b) return kExitBadFile;
    const Comparison c = CompareConfigurations(*a, *b, false);
    if (!c.variantWarning.isEmpty()) reporter.message(-1, c.variantWarning);
    out = DiffReport(c, step.file, step.file2, o.allRows);
    return DiffStatus(c);
}

int ModuleDiff(ModuleSession& session, const Step& step, const CliOptions& o, const QByteArray& input,
               DiffOutput& out, const std::function<void(const QString&)>& say) {
    SayingPrompts prompts(say);
    const std::optional<Configuration> file = ReadStepFile(prompts, step.file, input);
    if (!file) return kExitBadFile;
    const Configuration module = ConfigurationFromModule(session.model());
    const Comparison c = CompareConfigurations(module, *file, true);
    SayNotes(c, say);
    out = DiffReport(c, QStringLiteral("В модуле"), QStringLiteral("В файле"), o.allRows);
    return DiffStatus(c);
}

int RestoreOnly(ModuleSession& session, const Step& step, const CliOptions& o, const QByteArray& input,
                const std::function<void(const QString&)>& say, const std::function<int()>& timedOut) {
    SayingPrompts prompts(say);
    const std::optional<Configuration> file = ReadStepFile(prompts, step.file, input);
    if (!file) return kExitBadFile;
    DeviceModel& m = session.model();
    const Configuration module = ConfigurationFromModule(m);
    const Comparison c = CompareConfigurations(module, *file, true);
    SayNotes(c, say);
    const WritePlan plan = PlanSelectiveWrite(module, *file, RowsOfKeys(o.only));
    SelectiveWrite write(m);
    switch (write.start(plan, false)) {
    case SelectiveStart::NothingToWrite:
        say(QStringLiteral("Модуль уже хранит эти параметры файла; ничего не записано."));
        return kExitOk;
    case SelectiveStart::NotRead:
    case SelectiveStart::UpdateRunning:
        say(QStringLiteral("Параметры модуля ещё не прочитаны; ничего не записано."));
        return kExitModuleError;
    case SelectiveStart::Started:
        break;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeoutSeconds);
    while (write.running()) {
        const std::optional<SessionEvent> e = session.next(until);
        if (!e) {
            const int status = timedOut();
            say(QStringLiteral("Записано: %1.").arg(write.written().empty() ? QStringLiteral("ничего") : [&] {
                QStringList names;
                for (ConfigRecord r : write.written()) names << ConfigRecordName(r);
                return names.join(QStringLiteral(", "));
            }()));
            return status;
        }
        if (e->kind == SessionEvent::Kind::Main) write.onMainNotify(e->code, e->lParam);
    }
    say(write.resultText());
    if (write.stage() == SelectiveStage::Failed) return kExitModuleError;
    return write.succeeded() ? kExitOk : kExitVerifyMismatch;
}

}  // namespace rkv::cli
