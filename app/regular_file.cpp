/*
 * Fills a caller's buffer from the start of a file opened through the platform calls, which refuse
 * anything but a regular file, repeating short reads until the buffer is full or the file ends.
 */
#include "app/regular_file.h"

#include "app/platform_file.h"
#include "app/platform_path.h"

namespace rkv {

bool ReadRegularFile(const QString& path, uint8_t* out, size_t capacity, size_t& got) {
    got = 0;
    platform::File file = platform::OpenRegularForReading(platform::NativePath(path));
    if (!file.isOpen())
        return false;
    while (got < capacity) {
        const long long n = file.read(out + got, capacity - got);
        if (n < 0)
            return false;
        // A zero-byte read is the end of the file, so `got` can stay below `capacity` while the
        // call still succeeds.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace rkv
