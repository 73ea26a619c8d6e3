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

QString RecordList(const std::vector<ConfigRecord>& records) {
    QStringList names;
    for (ConfigRecord r : records) names << ConfigRecordName(r);
    return names.isEmpty() ? QStringLiteral("ничего") : names.join(QStringLiteral(", "));
}

}  // namespace

WritePlan PlanSelectiveWrite(const Configuration& module, const Configuration& source, const std::vector<int>& chosen,
                             bool withCalibration) {
    WritePlan plan;
    plan.target = module;
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    for (int index : chosen) {
        if (index < 0 || static_cast<size_t>(index) >= catalogue.size()) continue;
        const ParameterRow& row = catalogue[static_cast<size_t>(index)];
        if (ConfigRecordWriteCommand(row.record) == 0) continue;
        if (GroupInfo(row.group).calibration && !withCalibration) continue;
        if (!module.has(row.record) || !source.has(row.record)) continue;
        // Only what changes is written and counted.
        if (ParameterEqual(row, module.bytes(row.record), source.bytes(row.record))) continue;
        CopyParameter(row, plan.target.bytes(row.record), source.bytes(row.record));
        plan.rows.push_back(index);
    }
    for (ConfigRecord r : kWriteOrder) {
        if (!module.has(r)) continue;
        if (std::memcmp(plan.target.bytes(r), module.bytes(r), ConfigRecordSize(r)) != 0) plan.records.push_back(r);
    }
    return plan;
}

std::vector<int> RowsOfKeys(const QStringList& keys) {
    std::vector<int> rows;
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (keys.contains(QString::fromLatin1(GroupInfo(catalogue[i].group).key))) rows.push_back(static_cast<int>(i));
    return rows;
}

SelectiveStart SelectiveWrite::start(const WritePlan& plan, bool updateRunning) {
    if (updateRunning) return SelectiveStart::UpdateRunning;
    if (running()) return SelectiveStart::UpdateRunning;
    plan_ = plan;
    written_.clear();
    confirmed_.clear();
    sentUnacknowledged_.clear();
    mismatched_.clear();
    readBack_ = plan.target;
    model_.UnconfirmedWrite.store(0);
    failedCommand_ = 0;
    next_ = 0;
    for (ConfigRecord r : plan_.records)
        if (!plan_.target.has(r)) return SelectiveStart::NotRead;
    if (plan_.records.empty()) {
        stage_ = SelectiveStage::Idle;
        return SelectiveStart::NothingToWrite;
    }
    stage_ = SelectiveStage::Writing;
    requestNext();
    return SelectiveStart::Started;
}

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
    case ConfigRecord::AoCal: return model_.TInsValid.load() && model_.AInsValid.load();
    case ConfigRecord::Comment: return model_.AvsncValid.load();
    case ConfigRecord::Sntp: return model_.SntpValid.load();
    case ConfigRecord::Wdr: return model_.WdrValid.load();
    case ConfigRecord::Appointments: return model_.AppointmentsValid.load();
    }
    return false;
}

void SelectiveWrite::fail(int command) {
    failedCommand_ = command;
    // Every chunk of this write went out before its last acknowledgement was
    // lost: the module may hold it.
    if (command != 0 && model_.UnconfirmedWrite.exchange(0) == command)
        sentUnacknowledged_.push_back(plan_.records[next_]);
    stage_ = SelectiveStage::Failed;
    // What was read back before the link went is compared all the same.
    for (ConfigRecord r : confirmed_) compareRows(r);
}

void SelectiveWrite::onMainNotify(int code, int lParam) {
    if (!running()) return;
    if (stage_ == SelectiveStage::Writing) {
        const int expected = ConfigRecordWriteCommand(plan_.records[next_]);
        if (code == USB_Error && lParam == expected) {
            // The records before it are in the module; this one is not, or
            // not certainly, and the rest are not.
            noteReadBack();
            fail(expected);
            return;
        }
        if (code == USB_Error) {
            // Another exchange failed while this write waits to be taken: the
            // link is lost and the worker would send it after reconnecting,
            // unreported. Taken back here, it is certain not to go out.
            int32_t pending = expected;
            if (model_.UsbRequestedCommand.compare_exchange_strong(pending, 0)) {
                noteReadBack();
                fail(0);
            }
            return;
        }
        if (code == expected && lParam == 1) {
            written_.push_back(plan_.records[next_]);
            if (++next_ < plan_.records.size()) {
                noteReadBack();
                requestNext();
                return;
            }
            // A write clears its record's flag before it ends; the schedule
            // reads the record back after the next status read.
            stage_ = SelectiveStage::ReadingBack;
        }
        noteReadBack();
        return;
    }
    // Reading back: a lost link ends the write at once, with what was read
    // back and what was not.
    if (code == USB_Error) {
        fail(0);
        return;
    }
    if (lParam == 1) finishIfReadBack();
}

void SelectiveWrite::compareRows(ConfigRecord record) {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    for (int index : plan_.rows) {
        const ParameterRow& row = catalogue[static_cast<size_t>(index)];
        if (row.record != record) continue;
        if (!ParameterEqual(row, readBack_.bytes(row.record), plan_.target.bytes(row.record)))
            mismatched_.push_back(index);
    }
}

void SelectiveWrite::noteReadBack() {
    // A record written earlier and valid again has been read since its write
    // (the write cleared its flag before it was reported). Its bytes are
    // taken now: a failure later clears every flag.
    for (ConfigRecord r : written_) {
        if (std::find(confirmed_.begin(), confirmed_.end(), r) != confirmed_.end() || !recordValid(r)) continue;
        const Configuration now = ConfigurationFromModule(model_);
        if (!now.has(r)) continue;
        std::memcpy(readBack_.bytes(r), now.bytes(r), ConfigRecordSize(r));
        confirmed_.push_back(r);
    }
}

void SelectiveWrite::finishIfReadBack() {
    noteReadBack();
    if (confirmed_.size() < plan_.records.size()) return;
    // Every record read back: the full picture of the module as it is now.
    readBack_ = ConfigurationFromModule(model_);
    for (ConfigRecord r : plan_.records) compareRows(r);
    stage_ = SelectiveStage::Done;
}

std::vector<ConfigRecord> SelectiveWrite::unconfirmed() const {
    std::vector<ConfigRecord> rest;
    for (ConfigRecord r : written_)
        if (std::find(confirmed_.begin(), confirmed_.end(), r) == confirmed_.end()) rest.push_back(r);
    for (ConfigRecord r : sentUnacknowledged_) rest.push_back(r);
    return rest;
}

std::vector<ConfigRecord> SelectiveWrite::notWritten() const {
    std::vector<ConfigRecord> rest;
    for (ConfigRecord r : plan_.records)
        if (std::find(written_.begin(), written_.end(), r) == written_.end() &&
            std::find(sentUnacknowledged_.begin(), sentUnacknowledged_.end(), r) == sentUnacknowledged_.end())
            rest.push_back(r);
    return rest;
}

QString SelectiveWrite::resultText() const {
    switch (stage_) {
    case SelectiveStage::Done: {
        if (mismatched_.empty()) return QStringLiteral("Записано параметров: %1").arg(plan_.rows.size());
        return mismatchText().join(QLatin1Char('\n'));
    }
    case SelectiveStage::Failed: {
        QStringList lines;
        lines << QStringLiteral("Ошибка связи с модулем при записи.");
        lines << QStringLiteral("Записано и прочитано: %1.").arg(RecordList(confirmed_));
        const std::vector<ConfigRecord> open = unconfirmed();
        if (!open.empty())
            lines << QStringLiteral("Записано, но не подтверждено (не прочитано обратно): %1.").arg(RecordList(open));
        lines << QStringLiteral("Не записано: %1.").arg(RecordList(notWritten()));
        if (!mismatched_.empty()) lines << mismatchText();
        return lines.join(QLatin1Char('\n'));
    }
    case SelectiveStage::Writing:
        return QStringLiteral("Запись...");
    case SelectiveStage::ReadingBack:
        return QStringLiteral("Чтение записанных параметров...");
    case SelectiveStage::Idle:
        break;
    }
    return QString();
}

QStringList SelectiveWrite::mismatchText() const {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    QStringList lines;
    lines << QStringLiteral("Модуль хранит не то, что записано:");
    for (int index : mismatched_) {
        const ParameterRow& row = catalogue[static_cast<size_t>(index)];
        lines << QStringLiteral("  %1: записано %2, в модуле %3")
                     .arg(row.name, ParameterDisplayText(row, plan_.target.bytes(row.record)),
                          ParameterDisplayText(row, readBack_.bytes(row.record)));
    }
    return lines;
}

}  // namespace rkv
