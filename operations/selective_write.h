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
// without a write command, or equal on both sides are left out.
WritePlan PlanSelectiveWrite(const Configuration& module, const Configuration& source, const std::vector<int>& chosen);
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
    // module holds otherwise, or what was and was not written when the link
    // failed.
    QString resultText() const;
    const std::vector<ConfigRecord>& written() const { return written_; }
    std::vector<ConfigRecord> notWritten() const;
    const std::vector<int>& mismatchedRows() const { return mismatched_; }
    // The module as read back (valid once Done).
    const Configuration& readBack() const { return readBack_; }

private:
    void requestNext();
    void finishIfReadBack();
    bool recordValid(ConfigRecord record) const;

    DeviceModel& model_;
    WritePlan plan_;
    SelectiveStage stage_ = SelectiveStage::Idle;
    size_t next_ = 0;  // index into plan_.records of the write under way
    std::vector<ConfigRecord> written_;
    int failedCommand_ = 0;
    std::vector<int> mismatched_;
    Configuration readBack_;
};

}  // namespace rkv
