#include "cli/diff_command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

#include "app/selective_write.h"
#include "cli/session.h"
#include "model/parameter_catalogue.h"

namespace rkv::cli {

namespace {

// Prints each message of a file check on standard error.
class ConsolePrompts final : public UserPrompts {
public:
    explicit ConsolePrompts(Console& console) : console_(console) {}
    PromptAnswer message(const QString& text, PromptIcon, PromptButtons buttons) override {
        console_.err(text + QLatin1Char('\n'));
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }

private:
    Console& console_;
};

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

}  // namespace

QStringList RestoreKeys() {
    QStringList keys;
    for (const QString& key : SelectionKeys())
        if (key != QLatin1String("calibration")) keys << key;
    return keys;
}

QString DiffText(const Comparison& comparison, const QString& headerA, const QString& headerB, bool allRows,
                 bool json) {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    QString out;
    if (json) {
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
            out += QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
        }
        return out;
    }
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
    out += DifferenceCountText(comparison) + QLatin1Char('\n');
    return out;
}

int RunOfflineDiff(const CliOptions& o, Console& console) {
    ConsolePrompts prompts(console);
    const std::optional<Configuration> a = ReadConfigurationFile(prompts, o.file);
    if (!a) return kExitBadFile;
    const std::optional<Configuration> b = ReadConfigurationFile(prompts, o.file2);
    if (!b) return kExitBadFile;
    const Comparison c = CompareConfigurations(*a, *b, false);
    if (!c.variantWarning.isEmpty()) console.err(c.variantWarning + QLatin1Char('\n'));
    console.out(DiffText(c, o.file, o.file2, o.allRows, o.json));
    return DiffStatus(c);
}

int ModuleDiff(ModuleSession& session, const CliOptions& o, QString& output,
               const std::function<void(const QString&)>& say) {
    SayingPrompts prompts(say);
    const std::optional<Configuration> file = ReadConfigurationFile(prompts, o.file);
    if (!file) return kExitBadFile;
    const Configuration module = ConfigurationFromModule(session.model());
    const Comparison c = CompareConfigurations(module, *file, true);
    SayNotes(c, say);
    output = DiffText(c, QStringLiteral("В модуле"), QStringLiteral("В файле"), o.allRows, o.json);
    return DiffStatus(c);
}

int RestoreOnly(ModuleSession& session, const CliOptions& o, const std::function<void(const QString&)>& say,
                const std::function<int()>& timedOut) {
    SayingPrompts prompts(say);
    const std::optional<Configuration> file = ReadConfigurationFile(prompts, o.file);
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
