// The trend of the live channels on the window's side, without widgets: every
// status read the window receives goes into the ring (with the PC's time of
// its arrival) and, while a recording runs, into its CSV file; a lost link
// breaks the lines. A view draws from ring() and is told of new samples.
#pragma once

#include <QDateTime>
#include <QString>

#include "operations/status_recorder.h"
#include "operations/status_rows.h"
#include "model/records.h"
#include "model/status_ring.h"

namespace rkv {

class StatusTrend {
public:
    explicit StatusTrend(size_t capacity = StatusRing::kDayCapacity);

    // A status read arrived at `when`. False when the recording failed on
    // this row (it is then stopped; `error` says why).
    bool addStatus(const StatusBlock& status, const QDateTime& when, QString& error);
    // The link was lost: the lines break before the next sample.
    void linkLost();

    // Starts recording into `path` in `format`: the file's start and the
    // header with the descriptions the module holds now. False after a
    // failure (`error`).
    bool startRecording(const QString& path, const AppointmentsBlock& descriptions, QString& error,
                        CsvFormat format = CsvFormat::Excel);
    void stopRecording();
    bool recording() const { return recorder_.recording(); }
    QString recordingPath() const { return recorder_.path(); }
    int64_t recordedRows() const { return rows_; }

    const StatusRing& ring() const { return ring_; }

private:
    StatusRing ring_;
    StatusRecorder recorder_;
    int64_t rows_ = 0;
    CsvFormat format_ = CsvFormat::Excel;
};

}  // namespace rkv
