#include "app/parameter_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/config_file.h"
#include "app/file_errors.h"
#include "app/platform_file.h"
#include "app/platform_path.h"
#include "model/module_identity.h"
#include "model/numbers.h"
#include "model/parameter_catalogue.h"
#include "model/text.h"

namespace rkv {

namespace {

// Builds the report: fixed texts are written in UTF-8 here and go out as
// Windows-1251; every "\n" becomes CR LF. Numbers are formatted without the
// process locale, so a decimal point is always a point.
class MapText {
public:
    explicit MapText(MapTexts texts) : texts_(texts) { out_.reserve(4096); }
    // A UTF-8 text of the program, in Windows-1251, with CR LF line ends.
    // Decoded in place: the map is a few hundred such pieces.
    MapText& text(const char* utf8) {
        for (auto p = reinterpret_cast<const unsigned char*>(utf8); *p != 0;) {
            char32_t code = *p++;
            if (code >= 0xC0) {
                int following = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : 1;
                code &= 0x3Fu >> following;
                for (; following > 0 && (*p & 0xC0) == 0x80; --following) code = (code << 6) | (*p++ & 0x3Fu);
            }
            if (code == '\n')
                out_.append('\r');
            out_.append(EncodeCp1251Char(code));
        }
        return *this;
    }
    // Single-byte text written as it is.
    MapText& raw(const QByteArray& bytes) {
        out_.append(bytes);
        return *this;
    }
    // A text field of a record: as it is, or made visible (the escapes are ASCII).
    MapText& field(const QByteArray& bytes) {
        return raw(texts_ == MapTexts::Visible ? EncodeCp1251(VisibleText(DecodeCp1251(bytes))) : bytes);
    }
    // "%Nd": decimal, right-aligned in `width` columns.
    MapText& num(long long value, int width = 0) { return padded(Decimal(value), width, ' '); }
    // "%0Nd": decimal with leading zeros up to `width` digits.
    MapText& zeroPadded(long long value, int width) {
        QByteArray digits = Decimal(value < 0 ? -value : value);
        if (value < 0) {
            out_.append('-');
            --width;
        }
        return padded(digits, width, '0');
    }
    // "%Ns": text right-aligned in `width` columns.
    MapText& right(const QByteArray& bytes, int width) { return padded(bytes, width, ' '); }
    // "%7.1f".
    MapText& fixed71(float value) { return padded(FixedAscii(static_cast<double>(value), 1), 7, ' '); }

    QByteArray take() { return std::move(out_); }

private:
    static QByteArray Decimal(long long value) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        return QByteArray(buffer, static_cast<qsizetype>(result.ptr - buffer));
    }
    MapText& padded(const QByteArray& bytes, int width, char fill) {
        for (qsizetype i = bytes.size(); i < width; ++i)
            out_.append(fill);
        out_.append(bytes);
        return *this;
    }

    MapTexts texts_;
    QByteArray out_;
};

const char* const kSeparator = "---------------------------------------------------------\n";
const char* const kShortRule = "\t\t -----------------------------\n";

void Octets(MapText& map, const char* label, const uint8_t (&octets)[4]) {
    map.text(label).raw(Ipv4Text(octets).toLatin1()).text(" \n");
}

void Descriptions(MapText& map, const DeviceModel& model, const char* line, int first, int count,
                  int numberWidth) {
    for (int n = 1; n <= count; ++n) {
        map.text(line).num(n, numberWidth).text("   | ").field(DescriptionBytes(model, first + n - 1)).text("\n");
    }
}

void EthernetLines(MapText& map, const EthernetBlock& ethernet) {
    if (ethernet.dhcp != 0) {
        map.text("\t Автоматическое определение: \"ДА\"\n");
        return;
    }
    Octets(map, "\t IP адрес      : ", ethernet.ip);
    Octets(map, "\t Маска подсети : ", ethernet.mask);
    Octets(map, "\t IP адрес шлюза: ", ethernet.gateway);
    Octets(map, "\t DNS сервер    : ", ethernet.dns);
    map.text("\t Автоматическое определение: \"НЕТ\"\n");
}

void ClockLines(MapText& map, const SntpBlock& sntp) {
    if (sntp.autoTime == 0) {
        map.text("\t Получить автоматически: \"НЕТ\"\n");
        return;
    }
    map.text("\t Получить автоматически: \"ДА\"\n");
    map.text("\t NTP сервер: ").field(FieldBytes(sntp.ntpServer, sizeof(sntp.ntpServer))).text("\n");
    // 64-bit, so the most negative offset has an absolute value too.
    const long long offset = sntp.tzOffset;
    const long long magnitude = std::llabs(offset);
    map.text("\t Часовой пояс: ")
        .raw(QByteArray(1, offset < 0 ? '-' : '+'))
        .num(magnitude / 3600)
        .text(":")
        .zeroPadded(magnitude % 3600 / 60, 2)
        .text(" \n");
}

}  // namespace

QByteArray ParameterMapText(const DeviceModel& model, MapTexts texts) {
    MapText map(texts);
    const AvsncBlock& avsnc = model.avsnc;

    map.text("Контроллер VELTRO-208\n");
    map.text("ПО: \"\" (Версия: ").raw(FirmwareText(avsnc).toLatin1()).text(")\n");
    map.text("Серийный номер: ")
        .num(avsnc.serialYear)
        .zeroPadded(avsnc.serialMonth, 2)
        .zeroPadded(avsnc.serialNumber, 3)
        .text("\n");
    map.text(kSeparator);

    map.text("Описание Входов/Выходов:\n");
    map.text("\tАналоговые входы T1 - T4:\n");
    map.text("\t\t Tx   | Описание\n");
    map.text(kShortRule);
    Descriptions(map, model, "\t\t T", 0, 4, 0);
    map.text("\tАналоговые входы AI1 - AI6:\n");
    map.text("\t\t AIx   | Описание\n");
    map.text(kShortRule);
    Descriptions(map, model, "\t\t AI", 4, 6, 0);
    map.text("\tАналоговые выходы AO1 - AO4:\n");
    map.text("\t\t AOx   | Описание\n");
    map.text(kShortRule);
    Descriptions(map, model, "\t\t AO", 10, 4, 0);
    map.text("\tДискретные входы DI1 - DI6:\n");
    map.text("\t\t DIx    | Описание\n");
    map.text(kShortRule);
    Descriptions(map, model, "\t\t DI", 14, 6, 2);
    map.text(kSeparator);

    map.text("Параметры Входов/Выходов:\n");
    map.text("\tАналоговые входы T1 - T4:\n");
    map.text("\t\t Tx   |   Тип датчика   |   MIN   |   MAX   | Коррекция  \n");
    map.text("\t\t ---------------------------------------------------------\n");
    for (uint16_t i = 0; i < 4; ++i) {
        const TInParams& t = model.tIns().t[i];
        map.text("\t\t T").num(i + 1).text("   | ").right(GetTSensorTypeName(model, i), 15);
        map.text(" | ").fixed71(t.min).text(" | ").fixed71(t.max).text(" | ").fixed71(t.correction).text("\n");
    }
    map.text("\tАналоговые входы AI1 - AI6:\n");
    map.text("\t\t AIx  |   Тип датчика   | 0V/0mA/4mA |  10V/20mA |   MIN   |   MAX   | Коррекция\n");
    map.text("\t\t --------------------------------------------------------------------------------\n");
    for (uint16_t i = 0; i < 6; ++i) {
        const AInParams& a = model.aIns().a[i];
        map.text("\t\t AI").num(i + 1).text("  | ").right(GetAiModeName(model, i), 15);
        map.text(" |   ").fixed71(a.lowValue).text("  |  ").fixed71(a.highValue).text("  | ");
        map.fixed71(a.min).text(" | ").fixed71(a.max).text(" | ").fixed71(a.correction).text("\n");
    }
    map.text(kSeparator);

    const EthernetBlock& ethernet = model.ethernet;
    map.text("Параметры Ethernet:\n");
    EthernetLines(map, ethernet);
    map.text(kSeparator);

    map.text("Параметры Modbus RTU:\n");
    map.text("\t Адрес: ").num(ethernet.rtuAddress).text("\n");
    const unsigned settings = ethernet.rtuSettings;
    map.text("\t Скорость обмена: ").text(BaudRateText(settings & 7u));
    map.text("\n\t Контроль четности: ").text(ParityText((settings >> 4) & 3u));
    map.text("\n\t Стоп-биты: ").text((settings & 0x40u) != 0 ? "2" : "1");
    map.text("\n\t Задержка ответа: ").num(settings >> 8).text(" мсек");
    map.text("\n");
    map.text(kSeparator);

    map.text("Параметры BACnet/IP:\n");
    map.text("\t Порт: ").num(ethernet.bacnetPort).text("\n");
    // The password itself never leaves the module's record.
    map.text("\t Пароль: ").text(ethernet.bacnetPassword[0] != '\0' ? "********" : "").text("\n");
    map.text(kSeparator);

    map.text("Дата и время:\n");
    ClockLines(map, model.sntp);
    return map.take();
}

namespace {

void Warn(UserPrompts& prompts, const QString& text) {
    prompts.message(text, PromptIcon::Warning, PromptButtons::Ok);
}

QString SystemReason(int error) {
    return SystemErrorText(error);
}

// Moves the written temporary file over the target. Across file systems a
// rename cannot work, so the text is then copied into the target folder and
// renamed there, and the temporary file is removed.
bool MoveOver(const std::string& from, const std::string& to, const QString& toName, const QByteArray& text,
              QString& reason) {
    switch (platform::ReplaceByRename(from, to)) {
    case platform::MoveResult::Moved:
        return true;
    case platform::MoveResult::Failed:
        reason = SystemReason(platform::LastError());
        return false;
    case platform::MoveResult::CrossDevice:
        break;
    }
    if (ReplaceFileContents(toName, text, reason) != ReplaceResult::Done)
        return false;
    platform::RemoveFile(from);
    return true;
}

// The file a path names once symbolic links are followed, as the
// configuration save writes through them; the path itself when it is no
// link (or the links go round in a circle).
QString FollowLinks(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
        if (!info.isSymLink())
            return info.filePath();
    }
    return path;
}

}  // namespace

bool WriteParameterMap(const DeviceModel& model, UserPrompts& prompts, const QString& path, const QString& tempDir,
                       MapMessages messages) {
    const QString tempName = QString::fromLatin1(kParameterMapTempName);
    const QString tempPath = tempDir.isEmpty() ? tempName : QDir(tempDir).filePath(tempName);
    const QByteArray text = ParameterMapText(model);
    const bool nameTarget = messages == MapMessages::NameTarget;
    const QString writeFailed = QStringLiteral("Ошибка при записи файла: %1").arg(path);

    // A folder, a FIFO or a device at the target is never deleted or
    // replaced: refused before anything is written.
    if (const QString refused = RefusedTargetReason(path); !refused.isEmpty()) {
        Warn(prompts, FileErrorMessage(writeFailed, refused));
        return false;
    }

    const std::string temp = platform::NativePath(tempPath);
    // "tmp.txt" is created or reused without following a symbolic link, only
    // as a regular file of our own with no other name (a hard link would let
    // another file be overwritten), and held exclusively so that a second
    // writer cannot interleave; it stays so until the text has been moved.
    platform::File file = platform::CreateExclusive(temp);
    if (!file.isOpen()) {
        if (nameTarget)
            Warn(prompts, FileErrorMessage(writeFailed, SystemReason(platform::LastError())));
        else
            Warn(prompts, QStringLiteral("Ошибка при создании файла: %1").arg(tempName));
        return false;
    }
    // A short write (full disk) must not replace the target with half a map.
    if (!file.writeAll(text.constData(), static_cast<size_t>(text.size())) || !file.flush()) {
        Warn(prompts, FileErrorMessage(nameTarget ? writeFailed : QStringLiteral("Ошибка при записи файла: %1").arg(tempName),
                                       SystemReason(platform::LastError())));
        return false;
    }

    // Where an open file cannot be moved, the exclusive hold ends with the
    // writing; elsewhere the lock is kept until the text has been moved.
    if (!platform::kOpenFileCanBeMoved)
        file.close();
    if (!platform::CanOpenForReading(temp, false))
        return false;

    // A symbolic link at the target is written through, not replaced.
    const QString finalPath = FollowLinks(path);
    const std::string target = platform::NativePath(finalPath);
    // The target may be "tmp.txt" itself: deleting it would lose the map
    // just written, and it already holds the text.
    if (platform::SameFile(temp, target))
        return true;
    // A regular file nobody may write (the read-only attribute of the
    // platform the program comes from) is not deleted to make room for the map.
    if (platform::IsReadOnlyFile(target)) {
        Warn(prompts, FileErrorMessage(QStringLiteral("Ошибка при удалении файла: %1").arg(path),
                                       SystemReason(platform::AccessDeniedError())));
        return false;
    }
    if (platform::CanOpenForReading(target, true) && !platform::RemoveFile(target)) {
        Warn(prompts, FileErrorMessage(QStringLiteral("Ошибка при удалении файла: %1").arg(path),
                                       SystemReason(platform::LastError())));
        return false;
    }
    QString reason;
    if (!MoveOver(temp, target, finalPath, text, reason)) {
        Warn(prompts, FileErrorMessage(nameTarget ? writeFailed
                                                  : QStringLiteral("Ошибка при переименовании файла %1 в %2").arg(tempName, path),
                                       reason));
        return false;
    }
    return true;
}

}  // namespace rkv
