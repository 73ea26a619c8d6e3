/*
 * Builds Configuration snapshots from a saved file image or from the live module model, keeps in
 * the `present` bitmask which records each snapshot holds, and compares two snapshots row by row
 * along ParameterCatalogue. Each CompareRow carries both display texts, whether the values differ
 * and whether the user may tick it for writing; RowTickable and RowTickedAtFirst decide this from
 * the CompareSetup (a module involved, service mode, restoring the module's own history). The
 * remaining functions turn a Comparison and the row indices the user ticked into the Russian notes
 * and questions shown before a write, with calibration rows asked about separately.
 */
#include "operations/config_compare.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/regular_file.h"
#include "model/module_identity.h"
#include "model/text.h"

namespace rkv {

void Configuration::setPresent(ConfigRecord record, bool on) {
    // Record r owns bit r: a record whose enum value is 3 sets 0x8, and clearing it leaves the
    // other records' bits as they were.
    const uint32_t bit = 1u << static_cast<int>(record);
    present = on ? (present | bit) : (present & ~bit);
}

// Returns where a record's raw bytes start, for ParameterDisplayText and ParameterEqual to read at
// the catalogue row's offset; aoCal and comment are arrays, so they are taken without `&`. A value
// outside the enumerators gives nullptr.
const uint8_t* Configuration::bytes(ConfigRecord record) const {
    switch (record) {
    case ConfigRecord::Ethernet: return reinterpret_cast<const uint8_t*>(&ethernet);
    case ConfigRecord::TIns: return reinterpret_cast<const uint8_t*>(&tIns);
    case ConfigRecord::AIns: return reinterpret_cast<const uint8_t*>(&aIns);
    case ConfigRecord::AoCal: return reinterpret_cast<const uint8_t*>(aoCal);
    case ConfigRecord::Comment: return reinterpret_cast<const uint8_t*>(comment);
    case ConfigRecord::Sntp: return reinterpret_cast<const uint8_t*>(&sntp);
    case ConfigRecord::Wdr: return reinterpret_cast<const uint8_t*>(&wdr);
    case ConfigRecord::Appointments: return reinterpret_cast<const uint8_t*>(&appointments);
    }
    return nullptr;
}

uint8_t* Configuration::bytes(ConfigRecord record) {
    // The cast removes only the const this call added, because `*this` is non-const in this
    // overload.
    return const_cast<uint8_t*>(static_cast<const Configuration*>(this)->bytes(record));
}

namespace {

bool AllZero(const void* data, size_t size) {
    // Scans byte by byte; a size of 0 counts as all zero.
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

// Appointments is neither copied nor marked here, so a comparison shows the appointment rows as
// absent on the file's side.
Configuration ConfigurationFromImage(const ConfigFileImage& image) {
    Configuration c;
    c.softwareCode = image.softwareCode;
    std::memcpy(&c.ethernet, &image.ethernet, sizeof c.ethernet);
    std::memcpy(&c.tIns, &image.calibrate.tIns, sizeof c.tIns);
    std::memcpy(&c.aIns, &image.calibrate.aIns, sizeof c.aIns);
    std::memcpy(c.aoCal, image.calibrate.aoCal, sizeof c.aoCal);
    std::memcpy(c.comment, image.comment, sizeof c.comment);
    std::memcpy(&c.sntp, &image.sntp, sizeof c.sntp);
    std::memcpy(&c.wdr, &image.wdr, sizeof c.wdr);
    // What the window saves before any load: no network settings at all.
    c.setPresent(ConfigRecord::Ethernet, !AllZero(&image.ethernet, sizeof image.ethernet));
    // The six records always have a place in the file image, so they count as present whatever
    // their bytes.
    for (ConfigRecord r : {ConfigRecord::TIns, ConfigRecord::AIns, ConfigRecord::AoCal, ConfigRecord::Comment,
                           ConfigRecord::Sntp, ConfigRecord::Wdr})
        c.setPresent(r);
    return c;
}

ConfigFileImage ImageFromConfiguration(const Configuration& c) {
    ConfigFileImage image;
    // Zero-filling first makes bytes outside the copied fields, and the whole network block of a
    // configuration without Ethernet, zero; such an image reads back through
    // ConfigurationFromImage without Ethernet, as it was saved.
    std::memset(&image, 0, sizeof image);
    image.softwareCode = c.softwareCode;
    image.version = kConfigFileVersion;
    if (c.has(ConfigRecord::Ethernet)) std::memcpy(&image.ethernet, &c.ethernet, sizeof image.ethernet);
    std::memcpy(&image.sntp, &c.sntp, sizeof image.sntp);
    std::memcpy(&image.wdr, &c.wdr, sizeof image.wdr);
    std::memcpy(&image.calibrate.tIns, &c.tIns, sizeof c.tIns);
    std::memcpy(&image.calibrate.aIns, &c.aIns, sizeof c.aIns);
    std::memcpy(image.calibrate.aoCal, c.aoCal, sizeof c.aoCal);
    std::memcpy(image.comment, c.comment, sizeof image.comment);
    // The CRC must come last, after every field is set, since it covers the first kConfigCrcSpan
    // bytes of the image.
    image.crc = Crc32(&image, kConfigCrcSpan);
    return image;
}

Configuration ConfigurationFromModule(DeviceModel& model) {
    Configuration c;
    c.softwareCode = model.SoftwareCode.load();
    // The flags first: a record read after them is newer still, never older.
    const bool tIns = model.TInsValid.load();
    const bool aIns = model.AInsValid.load();
    const bool ethernet = model.EthernetValid.load();
    const bool avsnc = model.AvsncValid.load();
    const bool sntp = model.SntpValid.load();
    const bool wdr = model.WdrValid.load();
    const bool appointments = model.AppointmentsValid.load();
    {
        // The records are copied under ExchangeLock, so that one is not read while another holder
        // of the lock is halfway through changing it.
        std::lock_guard<std::mutex> lock(model.ExchangeLock);
        const ExchangeBuffers& x = model.exchange;
        c.ethernet = x.ethernet;
        c.tIns = x.calibrate.tIns;
        c.aIns = x.calibrate.aIns;
        std::memcpy(c.aoCal, x.calibrate.aoCal, sizeof c.aoCal);
        std::memcpy(c.comment, x.avsnc.comment, sizeof c.comment);
        c.sntp = x.sntp;
        c.wdr = x.wdr;
        c.appointments = x.appointments;
    }
    c.setPresent(ConfigRecord::Ethernet, ethernet);
    c.setPresent(ConfigRecord::TIns, tIns);
    c.setPresent(ConfigRecord::AIns, aIns);
    // The output calibration lives in the calibrate block with tIns and aIns, so it counts as read
    // only when both flags were set.
    c.setPresent(ConfigRecord::AoCal, tIns && aIns);
    c.setPresent(ConfigRecord::Comment, avsnc);
    c.setPresent(ConfigRecord::Sntp, sntp);
    c.setPresent(ConfigRecord::Wdr, wdr);
    c.setPresent(ConfigRecord::Appointments, appointments);
    return c;
}

// Keeps the order of `wanted`, including any repeats; an empty result means everything wanted has
// been read from the module.
std::vector<ConfigRecord> UnreadRecords(const Configuration& module, const std::vector<ConfigRecord>& wanted) {
    std::vector<ConfigRecord> unread;
    for (ConfigRecord r : wanted)
        if (!module.has(r)) unread.push_back(r);
    return unread;
}

std::optional<Configuration> ReadConfigurationFile(UserPrompts& prompts, const QString& path) {
    uint8_t bytes[kConfigFileSize];
    size_t got = 0;
    // `got` may be less than kConfigFileSize; the loader then judges the actual count.
    if (!ReadRegularFile(path, bytes, sizeof bytes, got)) {
        prompts.message(QStringLiteral("Ошибка при открытии файла: %1").arg(path), PromptIcon::Warning,
                        PromptButtons::Ok);
        return std::nullopt;
    }
    return ReadConfigurationBytes(prompts, path, bytes, got);
}

std::optional<Configuration> ReadConfigurationBytes(UserPrompts& prompts, const QString& name, const uint8_t* data,
                                                    size_t size) {
    // The loader's checks and messages, on a scratch model.
    DeviceModel scratch;
    // Running the loader on a throwaway DeviceModel gives the same checks and prompts as a real
    // load without touching the module's model; when it refuses, it has already told the user, so
    // only nullopt is returned.
    if (!LoadConfigurationBytes(scratch, prompts, name, data, size)) return std::nullopt;
    ConfigFileImage image;
    std::memcpy(&image, data, sizeof image);
    return ConfigurationFromImage(image);
}

// Only rows that can be written to a module: a module is on side A, the record has a write command
// and both sides hold it. Calibration rows qualify only in service mode.
bool RowTickable(const CompareRow& row, const CompareSetup& setup) {
    if (!setup.withModule() || !row.writable || !row.inA || !row.inB) return false;
    const ParamGroupInfo& group = GroupInfo(ParameterCatalogue()[static_cast<size_t>(row.row)].group);
    return !group.calibration || setup.serviceMode;
}

// Only differing tickable rows start ticked. Calibration never does; network rows do only when the
// module's own history is being restored.
bool RowTickedAtFirst(const CompareRow& row, const CompareSetup& setup) {
    if (!row.differs || !RowTickable(row, setup)) return false;
    const ParamGroupInfo& group = GroupInfo(ParameterCatalogue()[static_cast<size_t>(row.row)].group);
    if (group.calibration) return false;
    if (group.network) return setup.mode == CompareMode::RestoreHistory && setup.ownHistory;
    return true;
}

Comparison CompareConfigurations(const Configuration& a, const Configuration& b, bool aIsModule) {
    CompareSetup setup;
    // Builds a setup with only the mode set; the names, service mode and history flags keep their
    // CompareSetup defaults.
    setup.mode = aIsModule ? CompareMode::ModuleWithFile : CompareMode::TwoFiles;
    return CompareConfigurations(a, b, setup);
}

Comparison CompareConfigurations(const Configuration& a, const Configuration& b, const CompareSetup& setup) {
    const bool aIsModule = setup.withModule();
    Comparison result;
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    result.rows.reserve(catalogue.size());
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const ParameterRow& p = catalogue[i];
        const ParamGroupInfo& group = GroupInfo(p.group);
        CompareRow row;
        // The row keeps its catalogue index; TickNote, CalibrationRowsOf and
        // CalibrationWriteQuestion match ticked indices against it.
        row.row = static_cast<int>(i);
        row.inA = a.has(p.record);
        row.inB = b.has(p.record);
        if (row.inA) row.a = ParameterDisplayText(p, a.bytes(p.record));
        if (row.inB) row.b = ParameterDisplayText(p, b.bytes(p.record));
        row.writable = ConfigRecordWriteCommand(p.record) != 0;
        if (row.inA && row.inB) {
            // `compared` counts only rows both sides hold, and only these can differ. Example: 38
            // rows on both sides with 3 of them different give "Отличается: 3 из 38".
            ++result.compared;
            row.differs = !ParameterEqual(p, a.bytes(p.record), b.bytes(p.record));
        }
        if (row.differs) {
            ++result.differing;
            if (group.network) result.networkDiffers = true;
            if (group.calibration) result.calibrationDiffers = true;
        }
        row.tickable = RowTickable(row, setup);
        row.ticked = RowTickedAtFirst(row, setup);
        result.rows.push_back(row);
    }
    // The module's side is never absent this way: a record it has not been
    // read for yet is named apart.
    if (!aIsModule && !a.has(ConfigRecord::Ethernet)) result.absenceNotes << NetworkAbsenceNote(setup.nameA);
    // Side B is checked in either mode because it is a file even when side A is the module.
    if (!b.has(ConfigRecord::Ethernet)) result.absenceNotes << NetworkAbsenceNote(setup.nameB);
    const QString va = VariantMcuName(a.softwareCode);
    const QString vb = VariantMcuName(b.softwareCode);
    // No warning when either code maps to no known microcontroller or both map to the same one.
    if (!va.isEmpty() && !vb.isEmpty() && va != vb) {
        result.variantWarning =
            aIsModule ? FileVariantWarning(b.softwareCode, a.softwareCode)
                      : QStringLiteral("Внимание: файлы сохранены с модулей на разных микроконтроллерах (%1 и %2).")
                            .arg(va, vb);
    }
    return result;
}

QString FileVariantWarning(uint16_t fileCode, uint16_t moduleCode) {
    const QString file = VariantMcuName(fileCode);
    const QString module = VariantMcuName(moduleCode);
    // Empty unless both codes name known microcontrollers and they differ.
    if (file.isEmpty() || module.isEmpty() || file == module) return QString();
    return QStringLiteral("Внимание: файл сохранён с модуля на микроконтроллере %1, а этот модуль построен на %2.")
        .arg(file, module);
}

QString DifferenceCountText(const Comparison& comparison) {
    return QStringLiteral("Отличается: %1 из %2").arg(comparison.differing).arg(comparison.compared);
}

QString NetworkAbsenceNote(const QString& name) {
    return QStringLiteral("Файл %1 не содержит сетевых настроек: они не сравниваются").arg(name);
}

namespace {

bool Contains(const std::vector<int>& rows, int row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); }

// Group titles in page order, each once.
QString GroupTitles(const std::vector<ParamGroup>& groups) {
    QStringList titles;
    for (ParamGroup g : groups) {
        const QString title = QString::fromUtf8(GroupInfo(g).title);
        if (!titles.contains(title)) titles << title;
    }
    return titles.join(QStringLiteral(", "));
}

}  // namespace

QString TickNote(const Comparison& comparison, const std::vector<int>& ticked, const CompareSetup& setup) {
    // Nothing can be written between two files, so there is nothing to note.
    if (!setup.withModule()) return QString();
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    std::vector<ParamGroup> networkTicked, networkLeft;
    QStringList calibrationTicked;
    bool calibrationDiffers = false;
    for (const CompareRow& r : comparison.rows) {
        const ParameterRow& p = catalogue[static_cast<size_t>(r.row)];
        const ParamGroupInfo& g = GroupInfo(p.group);
        // A ticked row whose values are equal writes nothing.
        const bool isTicked = r.tickable && r.differs && Contains(ticked, r.row);
        if (g.network) {
            if (isTicked)
                networkTicked.push_back(p.group);
            else if (r.differs)
                networkLeft.push_back(p.group);
        } else if (g.calibration) {
            if (isTicked) calibrationTicked << p.name;
            if (r.differs) calibrationDiffers = true;
        }
    }
    QStringList lines;
    // Three cases: ticked network groups are named together with any differing ones left unticked;
    // when none is ticked, the unticked differing ones carry the warning themselves; when no
    // network row differs, no line is added.
    if (!networkTicked.empty()) {
        lines << QStringLiteral("Отмечены сетевые настройки (%1): их запись может отключить модуль от сети.")
                     .arg(GroupTitles(networkTicked));
        if (!networkLeft.empty())
            lines << QStringLiteral("Не отмечены сетевые настройки (%1).").arg(GroupTitles(networkLeft));
    } else if (!networkLeft.empty()) {
        lines << QStringLiteral("Сетевые настройки (%1) не отмечены: их запись может отключить модуль от сети.")
                     .arg(GroupTitles(networkLeft));
    }
    // Ticked calibration rows are named; otherwise a differing calibration gets a line that,
    // outside service mode, says it is not written at all, since RowTickable refuses it there.
    if (!calibrationTicked.isEmpty())
        lines << QStringLiteral("Отмечена калибровка модуля (%1): перед записью будет задан отдельный вопрос.")
                     .arg(calibrationTicked.join(QStringLiteral(", ")));
    else if (calibrationDiffers)
        lines << (setup.serviceMode ? QStringLiteral("Калибровка принадлежит модулю и не отмечена.")
                                    : QStringLiteral("Калибровка принадлежит модулю и не записывается."));
    return lines.join(QLatin1Char('\n'));
}

std::vector<int> CalibrationRowsOf(const std::vector<int>& rows) {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    std::vector<int> calibration;
    // Indices outside the catalogue are dropped; order and repeats of `rows` are kept.
    for (int r : rows)
        if (r >= 0 && static_cast<size_t>(r) < catalogue.size() &&
            GroupInfo(catalogue[static_cast<size_t>(r)].group).calibration)
            calibration.push_back(r);
    return calibration;
}

QString CalibrationWriteQuestion(const Comparison& comparison, const std::vector<int>& calibrationRows) {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    QStringList lines;
    lines << QStringLiteral("Калибровка принадлежит модулю. Будут заменены:");
    // An index with no row in the comparison adds no line; each line reads name: side A's value →
    // side B's value.
    for (int index : calibrationRows) {
        for (const CompareRow& r : comparison.rows) {
            if (r.row != index) continue;
            lines << QStringLiteral("  %1: %2 → %3").arg(catalogue[static_cast<size_t>(index)].name, r.a, r.b);
        }
    }
    lines << QStringLiteral("Записать калибровку в модуль?");
    return lines.join(QLatin1Char('\n'));
}

QString WriteQuestion(const Comparison& comparison, size_t tickedCount) {
    const QString question =
        QStringLiteral("Записать отмеченные параметры (%1) в память контроллера?").arg(tickedCount);
    if (comparison.variantWarning.isEmpty()) return question;
    // The microcontroller warning, if any, comes first, separated from the question by a blank
    // line.
    return comparison.variantWarning + QStringLiteral("\n\n") + question;
}

QString HistoryEntryName(const QDateTime& when) {
    // The C locale keeps the date format the same whatever the system locale, e.g. "Запись истории
    // от 05.03.2024 14:07:09".
    return QStringLiteral("Запись истории от %1")
        .arg(QLocale::c().toString(when, QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

}  // namespace rkv
