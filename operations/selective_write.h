// Writing only the chosen parameters: the chosen values go over the module's
// records as last read, only the records that change are written (one write
// command each, never write-all), the worker reads them back, and the chosen
// rows are compared again.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "operations/config_compare.h"
#include "model/device_model.h"

namespace rkv {

struct WritePlan {
    Configuration target;                // the module's records with the chosen values
    std::vector<ConfigRecord> records;   // the records that change, in the write-all order
    std::vector<int> rows;               // the chosen catalogue rows whose values change
};

// `module`: the module as last read; `source`: where the chosen values come
// from; `chosen`: catalogue rows. Rows of records missing on either side,
// without a write command, or equal on both sides are left out, and so are
// the module's calibration rows unless `withCalibration` (ticked by hand in
// service mode and confirmed): the module's calibration bytes go back as the
// module holds them.
WritePlan PlanSelectiveWrite(const Configuration& module, const Configuration& source, const std::vector<int>& chosen,
                             bool withCalibration = false);
// The catalogue rows of these selection keys ("clock", "network", ...).
std::vector<int> RowsOfKeys(const QStringList& keys);

enum class SelectiveStart { Started, NothingToWrite, UpdateRunning, NotRead };
enum class SelectiveStage { Idle, Writing, ReadingBack, Done, Failed };

class SelectiveWrite {
public:
    explicit SelectiveWrite(DeviceModel& model) : model_(model) {}

    // Requests the first write. `updateRunning`: a firmware update is under
    // way, and nothing is written then.
    SelectiveStart start(const WritePlan& plan, bool updateRunning);
    // Every notification of the main window, after the window has handled it.
    void onMainNotify(int code, int lParam);

    SelectiveStage stage() const { return stage_; }
    bool running() const { return stage_ == SelectiveStage::Writing || stage_ == SelectiveStage::ReadingBack; }
    bool succeeded() const { return stage_ == SelectiveStage::Done && mismatched_.empty(); }
    // What happened, for the user: "Записано параметров: N", the rows the
    // module holds otherwise, or, when the link failed, what was written and
    // read back, what was written but not read back ("не подтверждено") and
    // what was not written.
    QString resultText() const;
    // Records acknowledged by the module.
    const std::vector<ConfigRecord>& written() const { return written_; }
    // Records written and read back.
    const std::vector<ConfigRecord>& confirmed() const { return confirmed_; }
    // Records that may be in the module but were not read back: written and
    // not read back before the link failed, or sent whole with the last
    // acknowledgement lost.
    std::vector<ConfigRecord> unconfirmed() const;
    // Records certainly not written.
    std::vector<ConfigRecord> notWritten() const;
    const std::vector<int>& mismatchedRows() const { return mismatched_; }
    // The module as read back (valid once Done).
    const Configuration& readBack() const { return readBack_; }

private:
    void requestNext();
    void noteReadBack();
    void finishIfReadBack();
    void fail(int command);
    bool recordValid(ConfigRecord record) const;
    void compareRows(ConfigRecord record);
    QStringList mismatchText() const;

    DeviceModel& model_;
    WritePlan plan_;
    SelectiveStage stage_ = SelectiveStage::Idle;
    size_t next_ = 0;  // index into plan_.records of the write under way
    std::vector<ConfigRecord> written_;
    std::vector<ConfigRecord> confirmed_;
    std::vector<ConfigRecord> sentUnacknowledged_;
    int failedCommand_ = 0;
    std::vector<int> mismatched_;
    Configuration readBack_;
};

}  // namespace rkv
