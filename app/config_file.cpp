#include "app/config_file.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/file_errors.h"
#include "app/regular_file.h"
#include "model/text.h"

namespace rkv {

namespace {

void Warn(UserPrompts& prompts, const QString& text) {
    prompts.message(text, PromptIcon::Warning, PromptButtons::Ok);
}

uint32_t ImageCrc(const ConfigFileImage& image) {
    return Crc32(&image, kConfigCrcSpan);
}

// Copies one record under the ExchangeLock: the worker copies the current
// records (the payload of a write) and the simulated module on its own thread
// under the same lock, so it never sees half a record.
template <typename Record>
void StoreUnderLock(DeviceModel& model, Record& target, const Record& source) {
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    std::memcpy(&target, &source, sizeof(Record));
}

}  // namespace

QString FileErrorMessage(const QString& headline, const QString& reason) {
    if (reason.isEmpty())
        return headline;
    return headline + QLatin1Char('\n') + reason;
}

ConfigFileImage BuildConfigFileImage(const DeviceModel& model) {
    ConfigFileImage image;
    std::memset(&image, 0, sizeof(image));
    image.softwareCode = model.SoftwareCode.load();
    image.version = kConfigFileVersion;
    std::memcpy(&image.ethernet, &model.ConfigEthernet, sizeof(image.ethernet));
    std::memcpy(&image.sntp, &model.sntp, sizeof(image.sntp));
    std::memcpy(&image.wdr, &model.wdr, sizeof(image.wdr));
    std::memcpy(&image.calibrate, &model.calibrate, sizeof(image.calibrate));
    std::memcpy(image.comment, model.avsnc.comment, sizeof(image.comment));
    image.crc = ImageCrc(image);
    return image;
}

ReplaceResult ReplaceFileContents(const QString& path, const QByteArray& bytes, QString& reason) {
    // Unbuffered, so that a short write shows at once: a buffered QSaveFile
    // can lose a failed flush and still commit a truncated file.
    // A folder, a FIFO or a device at the path is never replaced by a
    // regular file: the rename would destroy it (a device node) or cut off
    // whoever reads it (a FIFO).
    reason = RefusedTargetReason(path);
    if (!reason.isEmpty())
        return ReplaceResult::Refused;
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int error = errno;
        reason = error != 0 ? SystemErrorText(error) : file.errorString();
        return ReplaceResult::CreateFailed;
    }
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        errno = 0;
        const qint64 n = file.write(data, left);
        if (n <= 0) {
            const int error = errno;
            reason = error != 0 ? SystemErrorText(error) : file.errorString();
            file.cancelWriting();
            return ReplaceResult::WriteFailed;
        }
        data += n;
        left -= n;
    }
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        reason = error != 0 ? SystemErrorText(error) : file.errorString();
        return ReplaceResult::WriteFailed;
    }
    return ReplaceResult::Done;
}

bool SaveConfiguration(DeviceModel& model, UserPrompts& prompts, const QString& path) {
    const ConfigFileImage image = BuildConfigFileImage(model);
    const QByteArray bytes(reinterpret_cast<const char*>(&image), sizeof(image));
    QString reason;
    switch (ReplaceFileContents(path, bytes, reason)) {
    case ReplaceResult::Refused:
    case ReplaceResult::CreateFailed:
        Warn(prompts, FileErrorMessage(QStringLiteral("Ошибка при создании файла: %1").arg(path), reason));
        return false;
    case ReplaceResult::WriteFailed:
        Warn(prompts, FileErrorMessage(QStringLiteral("Ошибка при записи файла: %1").arg(path), reason));
        return false;
    case ReplaceResult::Done:
        break;
    }
    model.ConfigPath = path;
    return true;
}

bool LoadConfiguration(DeviceModel& model, UserPrompts& prompts, const QString& path) {
    uint8_t bytes[kConfigFileSize];
    size_t got = 0;
    // Only the first 528 bytes count; a longer file is read no further.
    if (!ReadRegularFile(path, bytes, sizeof bytes, got)) {
        Warn(prompts, QStringLiteral("Ошибка при открытии файла: %1").arg(path));
        return false;
    }
    return LoadConfigurationBytes(model, prompts, path, bytes, got);
}

bool LoadConfigurationBytes(DeviceModel& model, UserPrompts& prompts, const QString& path, const uint8_t* data,
                            size_t size) {
    ConfigFileImage image;
    if (size < sizeof(image)) {
        Warn(prompts, QStringLiteral("Ошибка!\n Некорректная длина файла: %1").arg(path));
        return false;
    }
    std::memcpy(&image, data, sizeof(image));
    if (image.version != kConfigFileVersion) {
        Warn(prompts, QStringLiteral("Некорректная версия ПО файла конфигурации %1.%2.")
                          .arg(image.version >> 8)
                          .arg(image.version & 0xFF));
        return false;
    }
    if (ImageCrc(image) != image.crc) {
        Warn(prompts, QStringLiteral("Ошибка!\n Некорректный формат файла: %1").arg(path));
        return false;
    }

    std::memcpy(&model.ConfigEthernet, &image.ethernet, sizeof(image.ethernet));
    StoreUnderLock(model, model.sntp, image.sntp);
    StoreUnderLock(model, model.wdr, image.wdr);
    StoreUnderLock(model, model.calibrate, image.calibrate);
    StoreUnderLock(model, model.avsnc.comment, image.comment);
    model.ConfigPath = path;

    if (model.SimulationMode.load() != 0) {
        SimulatedModule& sim = model.simulated;
        // The simulated module keeps its Modbus address and byte 19 in its
        // AvsncBlock; the bytes of its own Ethernet record stay as they were.
        EthernetBlock ethernet = image.ethernet;
        ethernet.rtuAddress = sim.ethernet.rtuAddress;
        ethernet.spare19 = sim.ethernet.spare19;
        StoreUnderLock(model, sim.ethernet, ethernet);
        StoreUnderLock(model, sim.sntp, image.sntp);
        StoreUnderLock(model, sim.wdr, image.wdr);
        StoreUnderLock(model, sim.calibrate, image.calibrate);
    }
    return true;
}

}  // namespace rkv
