// The floor under the configurator's idle cost: a window that does nothing
// but run a 10 ms timer on the user-interface thread, as the configurator's
// timer 1 does for as long as it runs. tools/idle_cost.sh measures it beside
// the program, so the program's figure can be read against what the timer
// alone costs on the same machine and display.
#include <QApplication>
#include <QWidget>
#include <atomic>

namespace {

class TickingWindow final : public QWidget {
public:
    TickingWindow() {
        setWindowTitle(QStringLiteral("timer floor"));
        resize(320, 200);
        startTimer(10, Qt::PreciseTimer);
    }

protected:
    void timerEvent(QTimerEvent*) override {
        // What the configurator's tick does: lower a shared counter.
        int ticks = pause_.load();
        while (ticks > 0 && !pause_.compare_exchange_weak(ticks, ticks - 1)) {
        }
        if (ticks <= 1) pause_.store(50);
    }

private:
    std::atomic<int> pause_{50};
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TickingWindow window;
    window.show();
    return application.exec();
}
