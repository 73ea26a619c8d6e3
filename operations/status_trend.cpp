/*
 * Each status goes into the ring before any CSV write, so a failed write still leaves the sample
 * in the trend, while rows_ grows only on a write that succeeded. startRecording stops any earlier
 * recording first, then resets the row count and the format for the new file.
 */
#include "operations/status_trend.h"

#include "operations/status_rows.h"

namespace rkv {

StatusTrend::StatusTrend(size_t capacity) : ring_(capacity) {}

bool StatusTrend::addStatus(const StatusBlock& status, const QDateTime& when, QString& error) {
    ring_.push(SampleFromStatus(status, when.toMSecsSinceEpoch()));
    bool ok = true;
    if (recorder_.recording()) {
        ok = recorder_.write(CsvRow(when, status, nullptr, format_).toUtf8(), error);
        if (ok) ++rows_;
    }
    return ok;
}

void StatusTrend::linkLost() { ring_.markLinkLost(); }

bool StatusTrend::startRecording(const QString& path, const AppointmentsBlock& descriptions, QString& error,
                                 CsvFormat format) {
    stopRecording();
    if (!recorder_.open(path, error)) return false;
    rows_ = 0;
    format_ = format;
    // The file start and the header go in one write, and they are not counted in recordedRows.
    return recorder_.write(CsvFileStart(format) + CsvHeader(&descriptions, false, format).toUtf8(), error);
}

void StatusTrend::stopRecording() { recorder_.close(); }

}  // namespace rkv
