// The output of a run over one or more modules: messages, one progress line
// per module, and the lines a command prints. On a terminal the progress
// lines are redrawn in place (one per module, below the messages); otherwise
// each module prints a plain line at every tenth of its update.
#pragma once

#include <QString>
#include <mutex>
#include <vector>

#include "cli/cli.h"
#include "cli/report.h"

namespace rkv::cli {

class Board {
public:
    Board(Console& console, int modules);

    // A message about module `slot` (-1: about the run); prefixed with the
    // module's label when the run has more than one module.
    void message(int slot, const QString& text);
    void setLabel(int slot, const QString& label);
    // The run goes on with `count` modules (before any progress is shown).
    void setModules(int count);
    // Progress of module `slot`'s update; `status` is the update's status line.
    void progress(int slot, const QString& status, const UpdateProgress& p);
    // Ends module `slot`'s progress line; then prints `finalStatus` (when
    // not empty) unless the plain progress lines printed it last already.
    void finishProgress(int slot, const QString& finalStatus = QString());
    // Redraws the progress lines (terminal only; called now and then).
    void redraw();
    bool many() const { return slots_.size() > 1; }

private:
    struct Slot {
        QString label;
        QString status;
        UpdateProgress progress;
        bool active = false;
        int lastTenth = -1;
        QString lastStatus;
    };
    QString prefix(int slot) const;
    void eraseLines();  // under the lock
    void drawLines();   // under the lock

    Console& console_;
    const bool terminal_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
    int drawn_ = 0;  // progress lines on screen
};

}  // namespace rkv::cli
