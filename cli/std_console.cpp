#include "cli/std_console.h"

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

namespace rkv::cli {

namespace {

void Write(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

void StdConsole::out(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Write(stdout, text.toUtf8());
}

void StdConsole::err(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Write(stderr, text.toUtf8());
}

bool StdConsole::errIsTerminal() const { return isatty(STDERR_FILENO) != 0; }

void StdConsole::outBytes(const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Write(stdout, bytes);
}

std::optional<QByteArray> StdConsole::readIn(qint64 limit) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        bytes.append(chunk, static_cast<qsizetype>(n));
        // One byte more than the limit tells the reader the input is longer.
        if (bytes.size() > limit) return bytes.left(limit + 1);
        if (n < sizeof chunk) break;
    }
    if (std::ferror(stdin)) return std::nullopt;
    return bytes;
}

}  // namespace rkv::cli
