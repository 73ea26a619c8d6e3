// Why a file could not be used, in Russian: one table of the system errors
// the program can meet and of the kinds of things a path can name, shared by
// the window and the command line. A message names the file the user chose
// and gives one of these causes, never the system's English text.
#pragma once

#include <QString>

#include "app/platform_file.h"

namespace rkv {

// The cause for an error of the platform's file calls (platform::LastError()).
QString SystemErrorText(int error);
QString ErrorKindText(platform::ErrorKind kind);

// "это папка", "это канал (FIFO)", "это устройство", ...; empty for a
// regular file and for nothing at all.
QString PathKindText(platform::PathKind kind);

// Empty when a save may put a file at `path`: nothing is there, or a regular
// file (or a symbolic link to one). Otherwise the cause why it is refused: a
// save never replaces a folder, a FIFO, a device or a socket.
QString RefusedTargetReason(const QString& path);

}  // namespace rkv
