// Standard output and standard error of the process as a Console (UTF-8
// text, one lock for both so lines of several modules never interleave).
// Every write is checked: the first failure of each stream is kept (a full
// disk, a closed pipe, a descriptor that was closed when the program began).
#pragma once

#include <mutex>

#include "cli/cli.h"

namespace rkv::cli {

// A standard descriptor that is closed when the program begins is taken by
// one that refuses every write, so that no file opened later (by the
// program or by Qt) gets its number and receives standard output. Called
// first thing in main, before anything opens a file.
void HoldClosedStdDescriptors();

class StdConsole final : public Console {
public:
    StdConsole();
    void out(const QString& text) override;
    void err(const QString& text) override;
    bool errIsTerminal() const override;
    bool outIsTerminal() const override;
    void outBytes(const QByteArray& bytes) override;
    std::optional<QByteArray> readIn(qint64 limit) override;
    int outError() const override;
    int errError() const override;
    void finishOut() override;

private:
    mutable std::mutex mutex_;
    int outError_ = 0;
    int errError_ = 0;
    bool outFinished_ = false;
};

}  // namespace rkv::cli
