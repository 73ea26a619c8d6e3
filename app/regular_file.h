// Reading a file the user picked, without ever blocking on it.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace rkv {

// Reads at most `capacity` bytes from the start of the file at `path` into
// `out`; `got` is the count read (less than `capacity` only at the file's
// end). Only a regular file is read: a FIFO, a device, a directory or a
// socket is refused before any read, and opening never waits for a writer.
// False when the file cannot be opened, is not a regular file, or a read fails.
bool ReadRegularFile(const QString& path, uint8_t* out, size_t capacity, size_t& got);

}  // namespace rkv
