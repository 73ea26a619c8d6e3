/*
 * Plans and carries out a write of chosen catalogue rows. PlanSelectiveWrite lays the chosen
 * values over a copy of the module's records and lists the records that differ, in kWriteOrder's
 * order. SelectiveWrite copies each listed record into the shared DeviceModel under its
 * ExchangeLock and requests that record's write command; the next one is requested only after the
 * previous one succeeds. onMainNotify must see every main-window notification. After the last
 * write it waits until each written record is flagged valid again, then reads the module back and
 * compares the chosen rows. The stage goes Idle, Writing, ReadingBack, Done, or from Writing to
 * Failed.
 */
#include "operations/selective_write.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/commands.h"

namespace rkv {

namespace {

// The write-all order, so a selective write sends what it sends in the order
// the module is used to.
constexpr ConfigRecord kWriteOrder[] = {ConfigRecord::Comment, ConfigRecord::Ethernet, ConfigRecord::Appointments,
                                        ConfigRecord::TIns,    ConfigRecord::AIns,     ConfigRecord::Sntp,
                                        ConfigRecord::Wdr};

// The current record a write command takes its payload from.
uint8_t* CurrentRecord(DeviceModel& model, ConfigRecord record) {
    // Each pointer is into the model's live record, which requestNext overwrites under
    // ExchangeLock. A value not listed in the switch gives nullptr.
    switch (record) {
    case ConfigRecord::Ethernet: return reinterpret_cast<uint8_t*>(&model.ethernet);
    case ConfigRecord::TIns: return reinterpret_cast<uint8_t*>(&model.calibrate.tIns);
    case ConfigRecord::AIns: return reinterpret_cast<uint8_t*>(&model.calibrate.aIns);
    case ConfigRecord::AoCal: return reinterpret_cast<uint8_t*>(model.calibrate.aoCal);
    case ConfigRecord::Comment: return reinterpret_cast<uint8_t*>(model.avsnc.comment);
    case ConfigRecord::Sntp: return reinterpret_cast<uint8_t*>(&model.sntp);
    case ConfigRecord::Wdr: return reinterpret_cast<uint8_t*>(&model.wdr);
    case ConfigRecord::Appointments: return reinterpret_cast<uint8_t*>(&model.appointments);
    }
    return nullptr;
}

// An empty list reads "ничего", so the failure text says, for example, "Записано: ничего."
QString RecordList(const std::vector<ConfigRecord>& records) {
    QStringList names;
    for (ConfigRecord r : records) names << ConfigRecordName(r);
    return names.isEmpty() ? QStringLiteral("ничего") : names.join(QStringLiteral(", "));
}

}  // namespace

// Out-of-range indices are skipped. CopyParameter changes only the row's own part of the target's
// record, so other parameters in the same record keep the module's values. Two chosen rows in one
// record add two rows but one record, written once.
WritePlan PlanSelectiveWrite(const Configuration& module, const Configuration& source, const std::vector<int>& chosen) {
    WritePlan plan;
    plan.target = module;
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    for (int index : chosen) {
        if (index < 0 || static_cast<size_t>(index) >= catalogue.size()) continue;
        const ParameterRow& row = catalogue[static_cast<size_t>(index)];
        if (ConfigRecordWriteCommand(row.record) == 0) continue;
        if (!module.has(row.record) || !source.has(row.record)) continue;
        // Only what changes is written and counted.
        if (ParameterEqual(row, module.bytes(row.record), source.bytes(row.record))) continue;
        CopyParameter(row, plan.target.bytes(row.record), source.bytes(row.record));
        plan.rows.push_back(index);
    }
    // Records are compared whole against the module's bytes, and only those named in kWriteOrder
    // are considered.
    for (ConfigRecord r : kWriteOrder) {
        if (!module.has(r)) continue;
        if (std::memcmp(plan.target.bytes(r), module.bytes(r), ConfigRecordSize(r)) != 0) plan.records.push_back(r);
    }
    return plan;
}

// Rows come out in catalogue order whatever the key order. The key match is case-sensitive, and an
// unknown key matches nothing.
std::vector<int> RowsOfKeys(const QStringList& keys) {
    std::vector<int> rows;
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (keys.contains(QString::fromLatin1(GroupInfo(catalogue[i].group).key))) rows.push_back(static_cast<int>(i));
    return rows;
}

SelectiveStart SelectiveWrite::start(const WritePlan& plan, bool updateRunning) {
    // A write already under way also answers UpdateRunning, and nothing is restarted.
    if (updateRunning) return SelectiveStart::UpdateRunning;
    if (running()) return SelectiveStart::UpdateRunning;
    plan_ = plan;
    written_.clear();
    mismatched_.clear();
    failedCommand_ = 0;
    next_ = 0;
    // On NotRead the stage is left as it was, though the counters above are already reset.
    for (ConfigRecord r : plan_.records)
        if (!plan_.target.has(r)) return SelectiveStart::NotRead;
    // Idle with NothingToWrite: no command is requested.
    if (plan_.records.empty()) {
        stage_ = SelectiveStage::Idle;
        return SelectiveStart::NothingToWrite;
    }
    stage_ = SelectiveStage::Writing;
    requestNext();
    return SelectiveStart::Started;
}

// The plan's bytes must be in the model's current record before the command is requested, because
// the worker's write takes its payload from there.
void SelectiveWrite::requestNext() {
    const ConfigRecord record = plan_.records[next_];
    {
        // The worker copies a write's payload under the same lock.
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        std::memcpy(CurrentRecord(model_, record), plan_.target.bytes(record), ConfigRecordSize(record));
    }
    model_.requestCommand(ConfigRecordWriteCommand(record));
}

bool SelectiveWrite::recordValid(ConfigRecord record) const {
    switch (record) {
    case ConfigRecord::Ethernet: return model_.EthernetValid.load();
    case ConfigRecord::TIns: return model_.TInsValid.load();
    case ConfigRecord::AIns: return model_.AInsValid.load();
    // The AoCal record counts as valid only when both TIns and AIns are flagged valid.
    case ConfigRecord::AoCal: return model_.TInsValid.load() && model_.AInsValid.load();
    case ConfigRecord::Comment: return model_.AvsncValid.load();
    case ConfigRecord::Sntp: return model_.SntpValid.load();
    case ConfigRecord::Wdr: return model_.WdrValid.load();
    case ConfigRecord::Appointments: return model_.AppointmentsValid.load();
    }
    return false;
}

// While writing, only the current command matters: a notification equal to it with lParam 1 is its
// success, and USB_Error with lParam equal to it is its failure. While reading back, any
// notification with lParam 1 retries finishIfReadBack.
void SelectiveWrite::onMainNotify(int code, int lParam) {
    if (stage_ == SelectiveStage::Writing) {
        const int expected = ConfigRecordWriteCommand(plan_.records[next_]);
        if (code == USB_Error && lParam == expected) {
            // The records before it are in the module; this one and the rest are not.
            failedCommand_ = expected;
            stage_ = SelectiveStage::Failed;
            return;
        }
        if (code == USB_Error) {
            // Another exchange failed while this write waits to be taken: the
            // worker reconnects and would send it later, unreported. Taken
            // back here, it is certain not to go out.
            int32_t pending = expected;
            // The exchange clears the request only if it still holds this command. If the worker
            // has already taken it, the stage stays Writing and its own result decides.
            if (model_.UsbRequestedCommand.compare_exchange_strong(pending, 0)) {
                failedCommand_ = expected;
                stage_ = SelectiveStage::Failed;
            }
            return;
        }
        if (code != expected || lParam != 1) return;
        written_.push_back(plan_.records[next_]);
        // Example with records {Comment, Ethernet}: Comment's success sets next_ to 1 and requests
        // Ethernet; Ethernet's success sets next_ to 2, which equals the size, so the write moves
        // to reading back.
        if (++next_ < plan_.records.size()) {
            requestNext();
            return;
        }
        stage_ = SelectiveStage::ReadingBack;
        // A write clears its record's flag before it ends; the schedule reads
        // the record back after the next status read.
        return;
    }
    // A link error while reading back ends nothing: the worker reconnects and
    // reads every record again.
    if (stage_ == SelectiveStage::ReadingBack && lParam == 1) finishIfReadBack();
}

// Returns unchanged until every planned record is valid, and later notifications call it again.
// Only the planned rows are compared, not the rest of each record.
void SelectiveWrite::finishIfReadBack() {
    for (ConfigRecord r : plan_.records)
        if (!recordValid(r)) return;
    readBack_ = ConfigurationFromModule(model_);
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    for (int index : plan_.rows) {
        const ParameterRow& row = catalogue[static_cast<size_t>(index)];
        if (!ParameterEqual(row, readBack_.bytes(row.record), plan_.target.bytes(row.record)))
            mismatched_.push_back(index);
    }
    stage_ = SelectiveStage::Done;
}

// The planned records not yet written, in plan order; after a failure these include the failed
// one.
std::vector<ConfigRecord> SelectiveWrite::notWritten() const {
    std::vector<ConfigRecord> rest;
    for (ConfigRecord r : plan_.records)
        if (std::find(written_.begin(), written_.end(), r) == written_.end()) rest.push_back(r);
    return rest;
}

QString SelectiveWrite::resultText() const {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    switch (stage_) {
    case SelectiveStage::Done: {
        // The count is the number of planned rows, not of records.
        if (mismatched_.empty()) return QStringLiteral("Записано параметров: %1").arg(plan_.rows.size());
        QStringList lines;
        lines << QStringLiteral("Модуль хранит не то, что записано:");
        for (int index : mismatched_) {
            const ParameterRow& row = catalogue[static_cast<size_t>(index)];
            lines << QStringLiteral("  %1: записано %2, в модуле %3")
                         .arg(row.name, ParameterDisplayText(row, plan_.target.bytes(row.record)),
                              ParameterDisplayText(row, readBack_.bytes(row.record)));
        }
        return lines.join(QLatin1Char('\n'));
    }
    case SelectiveStage::Failed:
        return QStringLiteral("Ошибка связи с модулем при записи.\nЗаписано: %1.\nНе записано: %2.")
            .arg(RecordList(written_), RecordList(notWritten()));
    case SelectiveStage::Writing:
        return QStringLiteral("Запись...");
    case SelectiveStage::ReadingBack:
        return QStringLiteral("Чтение записанных параметров...");
    // Idle, and any stage not listed, gives an empty string.
    case SelectiveStage::Idle:
        break;
    }
    return QString();
}

}  // namespace rkv
