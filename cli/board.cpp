/*
 * Keeps one slot per module under a mutex and writes everything to standard error through the
 * console. On a terminal, the active progress bars stay below the messages. Every message or final
 * line first erases them with an escape sequence, prints, then draws them again, and drawn_ counts
 * the bars on screen. Elsewhere, progress prints a plain line only when the status changes or a
 * new tenth is reached.
 */
#include "cli/board.h"

namespace rkv::cli {

namespace {
constexpr int kBarWidth = 30;
}

Board::Board(Console& console, int modules) : console_(console), terminal_(console.errIsTerminal()) {
    // At least one slot is kept: 0 modules gives one slot, so slot 0 and prefix() still work.
    slots_.resize(static_cast<size_t>(modules > 0 ? modules : 1));
}

void Board::setModules(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // assign resets every slot, dropping labels and progress.
    slots_.assign(static_cast<size_t>(count > 0 ? count : 1), Slot{});
}

void Board::setLabel(int slot, const QString& label) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[static_cast<size_t>(slot)].label = label;
}

QString Board::prefix(int slot) const {
    // Labels appear only with two or more slots; slot -1 marks a message about the whole run.
    if (slot < 0 || slots_.size() < 2) return QString();
    return slots_[static_cast<size_t>(slot)].label + QStringLiteral(": ");
}

void Board::message(int slot, const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLines();
    QString line = prefix(slot) + text;
    if (!line.endsWith(QLatin1Char('\n'))) line += QLatin1Char('\n');
    console_.err(line);
    drawLines();
}

void Board::progress(int slot, const QString& status, const UpdateProgress& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.active = true;
    s.status = status;
    s.progress = p;
    if (terminal_) return;  // drawn by redraw()
    // Integer tenths: 37 of 120 blocks gives 370/120 = 3.
    const int tenth = p.blockCount > 0 ? p.blocksDone * 10 / p.blockCount : 0;
    if (status != s.lastStatus) {
        s.lastStatus = status;
        if (!status.isEmpty()) console_.err(prefix(slot) + status + QLatin1Char('\n'));
    }
    // Nothing is printed at zero blocks, and a repeat of the same tenth is not printed again.
    if (p.blocksDone > 0 && tenth != s.lastTenth) {
        s.lastTenth = tenth;
        console_.err(prefix(slot) + ProgressPlainLine(p) + QLatin1Char('\n'));
    }
}

void Board::finishProgress(int slot, const QString& finalStatus) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[static_cast<size_t>(slot)];
    // Read before the slot changes: a plain status line equal to finalStatus was already printed.
    const bool printed = !terminal_ && s.lastStatus == finalStatus;
    if (s.active) {
        s.active = false;
        if (terminal_) {
            eraseLines();
            // The final state stays on screen as an ordinary line.
            console_.err(prefix(slot) + ProgressBarLine(s.progress, kBarWidth) + QLatin1Char('\n'));
            drawLines();
        }
    }
    if (!finalStatus.isEmpty() && !printed) {
        eraseLines();
        console_.err(prefix(slot) + finalStatus + QLatin1Char('\n'));
        drawLines();
    }
}

void Board::redraw() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!terminal_) return;
    eraseLines();
    drawLines();
}

void Board::eraseLines() {
    if (!terminal_ || drawn_ == 0) return;
    // Up to the first progress line, then clear to the end of the screen.
    console_.err(QStringLiteral("\r\x1b[%1A\x1b[J").arg(drawn_));
    drawn_ = 0;
}

void Board::drawLines() {
    if (!terminal_) return;
    QString text;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (!s.active) continue;
        text += prefix(static_cast<int>(i)) + ProgressBarLine(s.progress, kBarWidth) + QLatin1Char('\n');
        // Counting the drawn bars tells eraseLines how far up to go next time.
        ++drawn_;
    }
    if (!text.isEmpty()) console_.err(text);
}

}  // namespace rkv::cli
