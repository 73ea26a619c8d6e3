// Checks of a file a step reads (restore, diff) that name the cause, as the
// writes do: "это папка", "нет такого файла или папки".
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace rkv::cli {

// Why the file at `path` cannot be read as a configuration file (missing,
// a folder, a FIFO, a device), or empty when it can be tried.
QString ReadRefusalReason(const QString& path);

// The warning for a configuration file (its bytes) written into a module of
// `moduleCode`, when the file was saved from the other microcontroller;
// empty otherwise.
QString OtherVariantWarning(const QByteArray& fileBytes, uint16_t moduleCode);

}  // namespace rkv::cli
