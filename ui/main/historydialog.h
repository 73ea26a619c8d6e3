// "История конфигураций": the configurations kept for the connected module
// (every module in simulation mode), newest first, with the number of
// parameters that changed against the entry before; an entry can be compared
// with the module or restored through the selective write.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "operations/config_history.h"
#include "model/device_model.h"
#include "model/ports.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace rkv::ui {

class HistoryDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Action { None, Compare, Restore };

    // `serial`: the module whose entries are listed; empty: every module.
    HistoryDialog(UserPrompts& prompts, const QString& root, const QString& serial, bool moduleConnected,
                   QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    QPushButton* compareButton() const { return compare_; }
    QPushButton* restoreButton() const { return restore_; }
    const std::vector<HistoryEntry>& entries() const { return entries_; }
    // Parameters changed against the module's entry before (-1: none before).
    const std::vector<int>& changedCounts() const { return changed_; }
    // What the user chose and the entry's path, once the dialog has ended.
    Action chosenAction() const { return action_; }
    QString chosenPath() const { return chosen_; }
    // The chosen entry (its serial and time), once the dialog has ended.
    const HistoryEntry& chosenEntry() const { return chosenEntry_; }

private:
    void fill();
    void choose(Action action);

    UserPrompts& prompts_;
    std::vector<HistoryEntry> entries_;
    std::vector<int> changed_;
    Action action_ = Action::None;
    QString chosen_;
    HistoryEntry chosenEntry_;

    QLabel* heading_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* restore_ = nullptr;
};

}  // namespace rkv::ui
