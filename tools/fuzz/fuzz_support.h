// Shared by the fuzz targets: a private file to hand the input to the readers.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unistd.h>

#include "model/ports.h"
#include "tools/emulator/quiet_prompts.h"

namespace rkv::fuzz {

// A path in a folder of this process's own, made once and removed at exit
// (the fuzzer ends its runs with exit()).
inline QString InputPath(const char* name) {
    static char made[] = "/tmp/rkv-fuzz-XXXXXX";
    static const QString folder = [] {
        if (::mkdtemp(made) == nullptr)
            std::abort();
        std::atexit([] { QDir(QString::fromLocal8Bit(made)).removeRecursively(); });
        return QString::fromLocal8Bit(made);
    }();
    return folder + QLatin1Char('/') + QString::fromUtf8(name);
}

inline void WriteInput(const QString& path, const uint8_t* data, size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
}

}  // namespace rkv::fuzz
