/*
 * Runs the monitor command. RunMonitor starts one thread per module, each with a ModuleMonitor
 * owning its session, and all threads share one RowSink. The sink writes status rows to standard
 * output, as text or JSON, or to a CSV file. A ModuleMonitor connects until the module's records
 * are read, then its watch turns status reads into rows spaced by the interval. It stops on an
 * interrupt, the row count, a timeout, a link error or a failed write. The run's status is the
 * first non-OK result in module order.
 */
#include "cli/monitor.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <mutex>
#include <thread>

#include "cli/interrupt.h"
#include "operations/status_recorder.h"
#include "operations/status_rows.h"
#include "cli/report.h"
#include "cli/session.h"
#include "model/numbers.h"
#include "model/text.h"
#include "usb/usb_worker.h"

namespace rkv::cli {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Where the rows go: standard output, or the CSV file. One writer for every
// module's thread, so rows never interleave.
class RowSink {
public:
    // withOrigin_ is set when several modules are watched. Rows then carry the device and serial,
    // and the header has no descriptions.
    RowSink(Console& console, const CliOptions& o, bool withOrigin)
        : console_(console), o_(o), withOrigin_(withOrigin) {}

    bool openFile(QString& error) { return recorder_.open(o_.csv, error); }

    // The CSV header, once, with the descriptions of the first module ready.
    bool header(const AppointmentsBlock& descriptions, QString& error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (o_.csv.isEmpty() || headerDone_) return true;
        headerDone_ = true;
        const CsvFormat format = o_.csvFormat.value_or(CsvFormat::Excel);
        return write(CsvFileStart(format) +
                         CsvHeader(withOrigin_ ? nullptr : &descriptions, withOrigin_, format).toUtf8(),
                     error);
    }

    // Once any write has failed, every thread's next row is refused, so all modules stop.
    bool row(const QDateTime& when, const StatusBlock& status, const RowOrigin* origin, QString& error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) return false;
        if (!o_.csv.isEmpty())
            return write(CsvRow(when, status, origin, o_.csvFormat.value_or(CsvFormat::Excel)).toUtf8(), error);
        console_.out(o_.json ? JsonRow(when, status, origin) : TextRow(when, status, origin));
        // Standard output that takes no more rows ends the run (the cause
        // is told once, at its end).
        if (console_.outError() != 0) {
            failed_ = true;
            error.clear();
            return false;
        }
        return true;
    }

    void close() { recorder_.close(); }

private:
    // A CSV write failure also sets failed_, ending the other modules' rows.
    bool write(const QByteArray& bytes, QString& error) {
        if (!recorder_.write(bytes, error)) {
            failed_ = true;
            return false;
        }
        return true;
    }

    Console& console_;
    const CliOptions& o_;
    const bool withOrigin_;
    std::mutex mutex_;
    StatusRecorder recorder_;
    bool headerDone_ = false;
    bool failed_ = false;
};

// One module's part of the run.
class ModuleMonitor {
public:
    // session_ is declared last, so o_ and the other members are set before its callback can run.
    ModuleMonitor(const CliOptions& o, const ModuleEntry& entry, ModuleSource& source, Console& console,
                  RowSink& sink, const RunSettings& settings, bool many)
        : o_(o), entry_(entry), console_(console), sink_(sink), many_(many),
          session_(o.simulate ? std::unique_ptr<HidTransport>(new SimulationTransport) : source.transportFor(entry),
                   o.simulate, settings.tick, [this](const QString& text) { workerMessage(text); }) {}

    int run() {
        if (!session_.start()) {
            say(QStringLiteral("Не удалось запустить поток обмена с модулем."));
            return kExitModuleError;
        }
        int status = connect();
        if (status == kExitOk) status = watch();
        session_.stop();
        return status;
    }

private:
    // With --json, standard output carries the message as an event; otherwise it goes to standard
    // error, prefixed by the device path when several modules run.
    void say(const QString& text) {
        if (o_.json) {
            // Standard output carries the JSON Lines and nothing else: a
            // message is an event among the rows.
            QJsonObject o;
            o[QStringLiteral("event")] = QStringLiteral("message");
            o[QStringLiteral("device")] = entry_.path;
            o[QStringLiteral("text")] = text;
            console_.out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
            return;
        }
        console_.err((many_ ? entry_.path + QStringLiteral(": ") : QString()) + VisibleLines(text) +
                     QLatin1Char('\n'));
    }

    // The offer of simulation mode is kept as the last message but not printed.
    void workerMessage(const QString& text) {
        if (text == QString::fromUtf8(kMsgOfferSimulation)) {
            lastMessage_ = text;
            return;
        }
        lastMessage_ = text;
        say(text);
    }

    // Until the module is identified and its records read (its serial
    // number and descriptions are needed for the rows and the header).
    int connect() {
        const auto until = Clock::now() + std::chrono::seconds(o_.timeoutSeconds);
        while (!InterruptRequested()) {
            const std::optional<SessionEvent> e = session_.next(std::min(until, Clock::now() + 100ms));
            if (!e) {
                if (Clock::now() >= until) {
                    say(QStringLiteral("Модуль не ответил за %1 с.").arg(o_.timeoutSeconds));
                    return kExitModuleError;
                }
                continue;
            }
            if (e->kind == SessionEvent::Kind::Message) {
                const int status = WorkerMessageStatus(e->text);
                if (status == kExitNoModule) say(QStringLiteral("Модуль VELTRO-208 не найден."));
                if (status != kExitOk) return status;
            } else if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) {
                return lost();
            } else if (e->kind == SessionEvent::Kind::Page && e->code == USB_PollBeforeUpdate) {
                origin_ = {entry_.path, SerialText(session_.model().avsnc)};
                return kExitOk;
            }
        }
        return kExitOk;
    }

    int lost() {
        say(QStringLiteral("Связь с модулем потеряна."));
        return kExitModuleError;
    }

    // With a 1 s interval and reads every 0.25 s from t=0, the read at 0 gives a row and sets due
    // to 1. Reads at 0.25 to 0.75 are skipped, and the read at 1 gives a row with due 2. With
    // interval 0, every read gives a row.
    int watch() {
        QString error;
        if (!sink_.header(session_.model().appointments, error)) {
            say(error);
            return kExitBadFile;
        }
        // The interval in seconds is converted to the clock's own duration.
        const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.intervalSeconds));
        Clock::time_point due{};
        auto lastRead = Clock::now();
        long long rows = 0;
        while (!InterruptRequested() && (o_.count == 0 || rows < o_.count)) {
            const std::optional<SessionEvent> e = session_.next(Clock::now() + 100ms);
            const auto now = Clock::now();
            // The row's time is the moment the spacing is decided on, so
            // rows' times keep the interval's grid however late one is written.
            const QDateTime stamp = QDateTime::currentDateTime();
            if (!e) {
                // The timeout runs from the last status read, not from the last event of any kind.
                if (now - lastRead > std::chrono::seconds(o_.timeoutSeconds)) {
                    say(QStringLiteral("Модуль не ответил за %1 с.").arg(o_.timeoutSeconds));
                    return kExitModuleError;
                }
                continue;
            }
            if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) return lost();
            // Only a status read with data (lParam 1) counts as a read.
            if (e->kind != SessionEvent::Kind::Main || e->code != USB_ReadStatus || e->lParam != 1) continue;
            lastRead = now;
            if (now < due) continue;
            due = (due == Clock::time_point{} || interval.count() == 0 ? now : due) + interval;
            // With due 1, interval 1 and a read at 3.5, due becomes 2, which is behind, so it is
            // reset to 4.5.
            if (due < now) due = now + interval;  // a late read does not bring a burst of rows
            if (!sink_.row(stamp, session_.model().status, many_ ? &origin_ : nullptr, error)) {
                if (error.isEmpty()) return kExitOk;  // standard output failed: the run's end tells it
                say(error);
                return kExitBadFile;
            }
            ++rows;
        }
        return kExitOk;
    }

    const CliOptions& o_;
    const ModuleEntry& entry_;
    Console& console_;
    RowSink& sink_;
    const bool many_;
    RowOrigin origin_;
    QString lastMessage_;
    ModuleSession session_;
};

}  // namespace

// The same flag the other commands' interrupt handlers set.
std::atomic<bool>& MonitorInterrupted() { return InterruptFlag(); }

int RunMonitor(const CliOptions& o, const std::vector<ModuleEntry>& modules, ModuleSource& source, Console& console,
               const RunSettings& settings) {
    InstallInterruptHandlers();
    // With --all the rows carry their origin even when only one module is found.
    const bool many = modules.size() > 1 || o.all;
    RowSink sink(console, o, many);
    if (!o.csv.isEmpty()) {
        QString error;
        if (!sink.openFile(error)) {
            console.err(error + QLatin1Char('\n'));
            return kExitBadFile;
        }
    }
    // The module tells its state once a status period: a shorter interval
    // gives no more rows, which is said once.
    const double period = kPollPauseTicks * std::chrono::duration<double>(settings.tick).count();
    if (o.intervalSeconds > 0 && o.intervalSeconds < period) {
        const QString note = QStringLiteral("Модуль сообщает состояние раз в %1 с: строки идут не чаще.")
                                 .arg(FixedText(period, period < 0.1 ? 2 : 1));
        if (o.json) {
            QJsonObject m;
            m[QStringLiteral("event")] = QStringLiteral("message");
            // The note concerns the whole run, so its device is null.
            m[QStringLiteral("device")] = QJsonValue();
            m[QStringLiteral("text")] = note;
            console.out(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        } else {
            console.err(note + QLatin1Char('\n'));
        }
    }
    std::vector<int> results(modules.size(), kExitOk);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < modules.size(); ++i) {
        // Each thread writes only its own slot of results, and all are joined before the slots are
        // read.
        threads.emplace_back([&, i] {
            ModuleMonitor m(o, modules[i], source, console, sink, settings, many);
            results[i] = m.run();
        });
    }
    for (std::thread& t : threads) t.join();
    sink.close();
    int status = kExitOk;
    // The first non-OK status in module order is returned, not the first to occur in time.
    for (const int r : results)
        if (status == kExitOk) status = r;
    return status;
}

}  // namespace rkv::cli
