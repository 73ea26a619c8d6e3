// The parameter map: a Windows-1251 text report of the configuration the
// model holds, written through a temporary file "tmp.txt".
#pragma once

#include <QByteArray>
#include <QString>

#include "model/device_model.h"
#include "model/ports.h"

namespace rkv {

inline constexpr const char* kParameterMapTempName = "tmp.txt";

// How the module's own texts (descriptions, time server) go into the report:
// byte for byte (the file), or with their control characters made visible
// (VisibleText), for a person reading it on a terminal.
enum class MapTexts { AsHeld, Visible };

// The whole report as it goes into the file: Windows-1251, CR LF line ends.
QByteArray ParameterMapText(const DeviceModel& model, MapTexts texts = MapTexts::AsHeld);

// Which file the failure messages name: the window's name the temporary
// "tmp.txt" where the failure is with it; the command line, which keeps the
// temporary file in a scratch folder of its own, always names the target.
enum class MapMessages { NameTemporary, NameTarget };

// Writes the report into "tmp.txt" in `tempDir` (empty: the current
// directory), then replaces the file at `path` with it. A "tmp.txt" that is a
// symbolic link or not a regular file is never written through; a target that
// exists and is not a regular file (a folder, a FIFO, a device) is refused
// before anything is written. Causes are given in Russian. False after a
// message, or without one when the written temporary file cannot be read back.
bool WriteParameterMap(const DeviceModel& model, UserPrompts& prompts, const QString& path,
                       const QString& tempDir = QString(), MapMessages messages = MapMessages::NameTemporary);

}  // namespace rkv
