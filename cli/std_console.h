// Standard output and standard error of the process as a Console (UTF-8
// text, one lock for both so lines of several modules never interleave).
#pragma once

#include <mutex>

#include "cli/cli.h"

namespace rkv::cli {

class StdConsole final : public Console {
public:
    void out(const QString& text) override;
    void err(const QString& text) override;
    bool errIsTerminal() const override;
    void outBytes(const QByteArray& bytes) override;
    std::optional<QByteArray> readIn(qint64 limit) override;

private:
    std::mutex mutex_;
};

}  // namespace rkv::cli
