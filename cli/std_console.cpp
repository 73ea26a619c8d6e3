#include "cli/std_console.h"

#include <cerrno>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rkv::cli {

namespace {

// Writes and flushes; the system error when either fails, else 0.
int Write(FILE* stream, const QByteArray& bytes) {
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    int error = written == static_cast<size_t>(bytes.size()) ? 0 : errno;
    if (std::fflush(stream) != 0 && error == 0) error = errno;
    if (error == 0 && std::ferror(stream)) error = EIO;
    // The stream stays usable for the next write (which fails again or not).
    std::clearerr(stream);
    return error;
}

}  // namespace

void HoldClosedStdDescriptors() {
#ifndef _WIN32
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
#endif
}

StdConsole::StdConsole() {
#ifndef _WIN32
    HoldClosedStdDescriptors();
    // A reader that went away is a failed write (EPIPE), told and counted
    // like a full disk, not a silent end of the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void StdConsole::out(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int error = outFinished_ ? EBADF : Write(stdout, text.toUtf8());
    if (outError_ == 0) outError_ = error;
}

void StdConsole::err(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int error = Write(stderr, text.toUtf8());
    if (errError_ == 0) errError_ = error;
}

bool StdConsole::errIsTerminal() const { return isatty(STDERR_FILENO) != 0; }

bool StdConsole::outIsTerminal() const { return isatty(STDOUT_FILENO) != 0; }

void StdConsole::outBytes(const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const int error = outFinished_ ? EBADF : Write(stdout, bytes);
    if (outError_ == 0) outError_ = error;
}

int StdConsole::outError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outError_;
}

int StdConsole::errError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errError_;
}

void StdConsole::finishOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (outFinished_) return;
    outFinished_ = true;
    errno = 0;
    int error = std::fflush(stdout) != 0 ? errno : 0;
#ifndef _WIN32
    // A file on a network share may report a failed write only when it is
    // closed; a copy of the descriptor is closed, so that standard output
    // itself stays a descriptor nobody else takes.
    if (const int copy = ::dup(STDOUT_FILENO); copy >= 0) {
        errno = 0;
        if (::close(copy) != 0 && error == 0 && errno != EINTR) error = errno;
    }
#endif
    if (outError_ == 0) outError_ = error;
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
