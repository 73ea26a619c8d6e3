/*
 * Keeps a module's configurations on disk as history files, one folder per serial number, each
 * file named by its timestamp so that name order is time order. save writes the file image of a
 * configuration only when the newest entry's bytes differ, then deletes the oldest entries beyond
 * the limit. entries lists them newest first. ModuleConfigurationForHistory yields the module's
 * last-read records only when the required ones are all present. HistoryRecorder, registered as
 * the model's write observer, takes that copy before a write, saves it after the request, and
 * reports only its first failure.
 */
#include "operations/config_history.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/regular_file.h"

namespace rkv {

namespace {

// Every field is zero-padded to a fixed width, so comparing names as strings orders them by time,
// and the milliseconds keep two saves within one second apart.
const QString kNameFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");

// The whole file image, CRC included, so two entries compare equal only when every byte matches.
QByteArray ImageBytes(const Configuration& c) {
    const ConfigFileImage image = ImageFromConfiguration(c);
    return QByteArray(reinterpret_cast<const char*>(&image), sizeof image);
}

// The entry files of one module folder, oldest first (the names sort by time).
QStringList EntryNames(const QDir& folder) {
    // chopped(4) drops ".cfg". Names whose stem does not parse with the format are dropped, so
    // other .cfg files in the folder are never listed, compared or pruned.
    QStringList names = folder.entryList({QStringLiteral("*.cfg")}, QDir::Files, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) {
                                   return !QDateTime::fromString(n.chopped(4), kNameFormat).isValid();
                               }),
                names.end());
    return names;
}

}  // namespace

QString ConfigHistory::DefaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history");
}

// Year and month get two digits and the number three, zero-padded: year 5, month 12, number 37
// gives "0512037". A wider value is printed whole, which makes the name longer.
QString ConfigHistory::SerialName(const AvsncBlock& avsnc) {
    return QString::asprintf("%02d%02d%03d", avsnc.serialYear, avsnc.serialMonth,
                             static_cast<int>(avsnc.serialNumber));
}

ConfigHistory::SaveResult ConfigHistory::save(const Configuration& configuration, const QString& serial,
                                              QString& error, const QDateTime& now) {
    const QString folderPath = QDir(root_).filePath(serial);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folderPath)) {
        error = QStringLiteral("Не удалось создать папку истории: %1").arg(folderPath);
        return SaveResult::Failed;
    }
    const QDir folder(folderPath);
    const QByteArray bytes = ImageBytes(configuration);
    QStringList names = EntryNames(folder);
    if (!names.isEmpty()) {
        uint8_t newest[kConfigFileSize];
        size_t got = 0;
        // Only the newest entry is compared. A read failure or a file of another size counts as
        // different, so a new entry is written.
        if (ReadRegularFile(folder.filePath(names.last()), newest, sizeof newest, got) && got == sizeof newest &&
            std::memcmp(newest, bytes.constData(), sizeof newest) == 0)
            return SaveResult::Unchanged;
    }
    QString name = now.toString(kNameFormat) + QStringLiteral(".cfg");
    // Two saves within one millisecond (or a clock set back) never replace an entry.
    if (!names.isEmpty() && name <= names.last())
        name = QDateTime::fromString(names.last().chopped(4), kNameFormat).addMSecs(1).toString(kNameFormat) +
               QStringLiteral(".cfg");
    QString reason;
    if (ReplaceFileContents(folder.filePath(name), bytes, reason) != ReplaceResult::Done) {
        error = FileErrorMessage(QStringLiteral("Ошибка при записи файла: %1").arg(folder.filePath(name)), reason);
        return SaveResult::Failed;
    }
    // The new name is last, so pruning removes from the front, the oldest: with 201 names, one
    // file goes.
    names.append(name);
    while (names.size() > kKeepPerModule) QFile::remove(folder.filePath(names.takeFirst()));
    return SaveResult::Saved;
}

std::vector<HistoryEntry> ConfigHistory::entries(const QString& serial) const {
    std::vector<HistoryEntry> list;
    const QDir root(root_);
    // An empty serial takes every subfolder of the root as a module.
    const QStringList serials =
        serial.isEmpty() ? root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name) : QStringList{serial};
    for (const QString& s : serials) {
        const QDir folder(root.filePath(s));
        for (const QString& name : EntryNames(folder))
            list.push_back({folder.filePath(name), s, QDateTime::fromString(name.chopped(4), kNameFormat)});
    }
    std::sort(list.begin(), list.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
        // Newest first; entries with the same time are ordered by serial, ascending.
        return a.when != b.when ? a.when > b.when : a.serial < b.serial;
    });
    return list;
}

std::optional<Configuration> ModuleConfigurationForHistory(DeviceModel& model, QString& serial) {
    // The serial comes from this record, so without it there is no folder to save into.
    if (!model.AvsncValid.load()) return std::nullopt;
    const Configuration c = ConfigurationFromModule(model);
    for (ConfigRecord r : {ConfigRecord::Ethernet, ConfigRecord::TIns, ConfigRecord::AIns, ConfigRecord::Comment,
                           ConfigRecord::Sntp, ConfigRecord::Wdr})
        if (!c.has(r)) return std::nullopt;
    {
        std::lock_guard<std::mutex> lock(model.ExchangeLock);
        // Read under the exchange lock, like the buffers ConfigurationFromModule copies.
        serial = ConfigHistory::SerialName(model.exchange.avsnc);
    }
    return c;
}

HistoryRecorder::HistoryRecorder(DeviceModel& model, QString root, std::function<void(const QString&)> report)
    : model_(model), history_(std::move(root)), report_(std::move(report)) {
    // Replaces whatever observer was registered before.
    model_.WriteObserver.store(this);
}

HistoryRecorder::~HistoryRecorder() {
    ConfigurationWriteObserver* self = this;
    // Clears the registration only while it still points here, so a recorder registered later
    // stays in place.
    model_.WriteObserver.compare_exchange_strong(self, nullptr);
}

void HistoryRecorder::beforeConfigurationWrite(int32_t) {
    // Empty when the module is not completely read; afterConfigurationRequest then saves nothing.
    pending_ = ModuleConfigurationForHistory(model_, pendingSerial_);
}

void HistoryRecorder::afterConfigurationRequest(int32_t) {
    if (!pending_) {
        last_ = ConfigHistory::SaveResult::Unchanged;
        return;
    }
    const Configuration configuration = *pending_;
    // Cleared before saving, so a second request without a new beforeConfigurationWrite saves
    // nothing.
    pending_.reset();
    QString error;
    last_ = history_.save(configuration, pendingSerial_, error);
    if (last_ == ConfigHistory::SaveResult::Failed && !reported_) {
        reported_ = true;
        if (report_)
            report_(QStringLiteral("Конфигурация модуля не сохранена в историю; запись в модуль продолжается.\n%1")
                        .arg(error));
    }
}

}  // namespace rkv
