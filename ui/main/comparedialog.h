// The comparison window: the module's records as last read (or a first file)
// against a configuration file, one row per parameter of the catalogue,
// grouped as the pages group them; the differing rows are marked and ticked,
// and "Записать отмеченные" writes only the ticked values into the module.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "operations/config_compare.h"
#include "operations/selective_write.h"
#include "model/device_model.h"
#include "model/ports.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rkv::ui {

class CompareDialog final : public QDialog {
    Q_OBJECT
public:
    // The module against a file. `updateRunning` tells whether a firmware
    // update is under way (nothing is written then); `beforeWrite` runs just
    // before the first write is requested.
    CompareDialog(DeviceModel& model, UserPrompts& prompts, const Configuration& file, const QString& filePath,
                   std::function<bool()> updateRunning, std::function<void()> beforeWrite = {},
                   QWidget* parent = nullptr);
    // The module against a file or a history entry with the rules of
    // `setup` (what may be ticked, what is ticked at first); the window is
    // titled `title` and the entry's column is named setup.nameB, a file's
    // "В файле".
    CompareDialog(DeviceModel& model, UserPrompts& prompts, const Configuration& file, const CompareSetup& setup,
                   const QString& title, std::function<bool()> updateRunning, std::function<void()> beforeWrite = {},
                   QWidget* parent = nullptr);
    // Two files, no module.
    CompareDialog(DeviceModel& model, UserPrompts& prompts, const Configuration& first, const QString& firstPath,
                   const Configuration& second, const QString& secondPath, QWidget* parent = nullptr);

    // Every notification of the main window, after the window has handled it.
    void onMainNotify(int code, int lParam);
    // Closing waits for a selective write under way: the rest of it would
    // be sent without anyone told.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QTreeWidget* table() const { return table_; }
    QCheckBox* showAllBox() const { return showAll_; }
    QPushButton* writeButton() const { return write_; }
    QPushButton* waitButton() const { return wait_; }
    QLabel* countLabel() const { return count_; }
    QLabel* warningLabel() const { return warning_; }
    // "Файл a.cfg не содержит сетевых настроек: они не сравниваются", above the table.
    QLabel* absenceLabel() const { return absence_; }
    // "Отличий нет", in place of an empty table.
    QLabel* noDifferenceLabel() const { return noDifference_; }
    QPushButton* tickAllButton() const { return tickAll_; }
    QPushButton* untickAllButton() const { return untickAll_; }
    QPushButton* closeButton() const { return close_; }
    const CompareSetup& setup() const { return setup_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* unreadLabel() const { return unread_; }
    QLabel* statusLabel() const { return status_; }
    const Comparison& comparison() const { return comparison_; }
    const SelectiveWrite& selectiveWrite() const { return writer_; }
    // The item of a catalogue row, or none.
    QTreeWidgetItem* itemOfRow(int row) const;
    // The catalogue rows ticked now.
    std::vector<int> tickedRows() const;
    // "Отметить все": ticks every differing row that may be ticked, but the
    // module's calibration, which is only ever ticked one row at a time.
    void tickAllDiffering();
    // "Снять все".
    void untickAll();

private:
    void build(const QString& headerA, const QString& headerB);
    void setTicked(bool (*which)(const CompareRow&), bool on);
    // The note below the table, from the ticks as they are now.
    void showNote();
    // Each row that can be ticked tells a screen reader whether it is.
    void describeTicks();
    void fitColumns();
    // The last column: the room the first two leave, at least its own text.
    void stretchLastColumn();
    // The table's width with every column at its fitted width.
    int fittedTableWidth() const;
    void fitToScreen();
    // Compares again (the module's records as they are now) and refills the table.
    void refresh();
    void fill();
    void applyFilter();
    void showUnread();
    void onWrite();
    void onWait();
    void finishWrite();

    DeviceModel& model_;
    UserPrompts& prompts_;
    const bool withModule_;
    CompareSetup setup_;
    Configuration a_;
    Configuration b_;
    std::function<bool()> updateRunning_;
    std::function<void()> beforeWrite_;
    Comparison comparison_;
    SelectiveWrite writer_;
    bool waiting_ = false;

    QLabel* warning_ = nullptr;
    QLabel* absence_ = nullptr;
    QLabel* noDifference_ = nullptr;
    QPushButton* tickAll_ = nullptr;
    QPushButton* untickAll_ = nullptr;
    QPushButton* close_ = nullptr;
    bool filling_ = false;
    QLabel* note_ = nullptr;
    QLabel* unread_ = nullptr;
    QPushButton* wait_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QCheckBox* showAll_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* write_ = nullptr;
    // Each column's width for its longest text (fitColumns).
    int fitted_[3] = {0, 0, 0};
};

}  // namespace rkv::ui
