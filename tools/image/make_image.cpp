// rkv210-make-image: writes a firmware image file (".rkv") for either module
// variant with a given version, for trying the firmware page and
// `rkv210-cli flash` against the emulator. The image is a pseudo-random
// pattern, not a firmware: never flash it into a real module.
//
//   rkv210-make-image STM32F407|GD32F450 MAJOR.MINOR FILE [SEED]
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "model/text.h"
#include "operations/firmware_image.h"

namespace {

// Prints the usage to stderr and returns 2, which main passes on as the exit status for every
// argument it rejects.
int Usage() {
    std::fputs("Использование: rkv210-make-image STM32F407|GD32F450 ВЕРСИЯ ФАЙЛ [ЗЕРНО]\n"
               "  например: rkv210-make-image STM32F407 3.4 fw-3.4.rkv\n"
               "Образ ПО для проверки программы с эмулятором; не для настоящего модуля.\n",
               stderr);
    return 2;
}

// Accepts only text that is wholly a decimal number within low..high: empty text, trailing
// characters such as "3x" (ptr stops before end) and out-of-range values all give false.
bool Number(const QString& text, int low, int high, int& value) {
    const QByteArray bytes = text.toLatin1();
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    return !bytes.isEmpty() && ec == std::errc() && ptr == end && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The arguments exclude the program name: variant, version and file are required, and the seed
    // is optional.
    if (args.size() < 3 || args.size() > 4) return Usage();
    uint32_t mcuCode = 0;
    // The variant is taken by name in any letter case, or as the high byte of the module's
    // software code, matched exactly.
    if (args[0].compare(QLatin1String("STM32F407"), Qt::CaseInsensitive) == 0 || args[0] == QLatin1String("81"))
        mcuCode = 0x3144CFA2u;
    else if (args[0].compare(QLatin1String("GD32F450"), Qt::CaseInsensitive) == 0 || args[0] == QLatin1String("8A"))
        mcuCode = 0x3144CF34u;
    else
        return Usage();
    // A code with no known variant gives null, which the check below turns into the usage message.
    const rkv::FirmwareVariant* variant = rkv::FindFirmwareVariant(mcuCode);
    const QStringList version = args[1].split(QLatin1Char('.'));
    int major = 0, minor = 0, seed = 1;
    // The version must be exactly two dot-separated parts, each 0..255 so it fits the byte-wide
    // header fields. The seed defaults to 1.
    if (variant == nullptr || version.size() != 2 || !Number(version[0], 0, 255, major) ||
        !Number(version[1], 0, 255, minor) || (args.size() == 4 && !Number(args[3], 0, 1 << 30, seed)))
        return Usage();

    // The image is exactly the variant's image size, and the same seed always gives the same
    // bytes.
    std::vector<uint8_t> image(variant->flash->imageSize);
    std::mt19937 random(static_cast<unsigned>(seed));
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    // Zero-initialised, so header fields not set below are 0.
    rkv::ImageFileHeader h{};
    h.headerLength = rkv::kImageHeaderSize;
    h.mcuCode = mcuCode;
    h.signature = rkv::kImageSignature;
    h.versionMajor = static_cast<uint8_t>(major);
    h.versionMinor = static_cast<uint8_t>(minor);
    h.imageLength = static_cast<uint32_t>(image.size());
    h.extraLength = 0;
    QByteArray bytes(reinterpret_cast<const char*>(&h), sizeof h);
    bytes.append(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    // The checksum covers the header and image together and goes last, after them.
    const uint32_t crc = rkv::Crc32(bytes.constData(), static_cast<size_t>(bytes.size()));
    bytes.append(reinterpret_cast<const char*>(&crc), sizeof crc);

    // The file it writes must be one the program accepts.
    rkv::FirmwareImage check;
    // The software code is the variant's device code in the high byte with a zero low byte, e.g.
    // 0x81 gives 0x8100.
    if (!check.readBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                         static_cast<uint16_t>(variant->flash->deviceCode << 8))) {
        std::fputs("rkv210-make-image: образ не прошёл проверку\n", stderr);
        return 1;
    }
    QFile file(args[2]);
    // A short write counts as a failure, like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "rkv210-make-image: файл не записан: %s\n", args[2].toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s: %s, версия %d.%d\n", args[2].toLocal8Bit().constData(), variant->modelText, major, minor);
    return 0;
}
