/*
 * Builds the history window and, while it is constructed, reads every listed entry once to count
 * the parameters that changed against the same module's previous entry. The Compare and Restore
 * buttons follow the selection. choose() records the selected entry and its action and then
 * accepts, so the caller reads chosenAction and chosenEntry after the dialog ends. Closing leaves
 * the action at None.
 */
#include "ui/main/historydialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "operations/config_compare.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/main/plain_text.h"
#include "ui/main/screen_place.h"

namespace rkv::ui {

HistoryDialog::HistoryDialog(UserPrompts& prompts, const QString& root, const QString& serial,
                               bool moduleConnected, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    setWindowTitle(QStringLiteral("История конфигураций"));
    setFont(DialogFont());
    auto* layout = new QVBoxLayout(this);
    heading_ = NewPlainLabel(
        serial.isEmpty() ? QStringLiteral("Все модули") : QStringLiteral("Модуль %1").arg(serial), this);
    layout->addWidget(heading_);

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Дата и время"), QStringLiteral("Модуль"),
                            QStringLiteral("Изменено параметров")});
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The minimum size is in dialog units, so it grows with a larger dialog font.
    list_->setMinimumSize(DluSize(300, 160));
    list_->setAccessibleName(QStringLiteral("Записи истории"));
    layout->addWidget(list_, 1);

    // Return on a focused button presses it, as in the main window.
    auto* buttons = new QDialogButtonBox(this);
    compare_ = new PushButton(QStringLiteral("Сравнить с модулем"), this);
    restore_ = new PushButton(QStringLiteral("Восстановить..."), this);
    auto* close = new PushButton(QStringLiteral("Закрыть"), this);
    buttons->addButton(compare_, QDialogButtonBox::ActionRole);
    buttons->addButton(restore_, QDialogButtonBox::ActionRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    compare_->setEnabled(false);
    restore_->setEnabled(false);
    // Without a connected module both buttons are hidden, and the list can only be viewed.
    compare_->setVisible(moduleConnected);
    restore_->setVisible(moduleConnected);
    layout->addWidget(buttons);
    KeepInsideScreen(this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(compare_, &QPushButton::clicked, this, [this] { choose(Action::Compare); });
    connect(restore_, &QPushButton::clicked, this, [this] { choose(Action::Restore); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool one = !list_->selectedItems().isEmpty();
        compare_->setEnabled(one);
        restore_->setEnabled(one);
    });

    // The entries must be in place before fill(), which builds the rows and counts from them.
    entries_ = ConfigHistory(root).entries(serial);
    fill();
    // The newest entry is chosen at once, so the buttons work without an
    // arrow key first.
    if (list_->topLevelItemCount() > 0) {
        list_->setCurrentItem(list_->topLevelItem(0));
        list_->topLevelItem(0)->setSelected(true);
    }
}

void HistoryDialog::fill() {
    // Entries come newest first; each is compared with the module's entry
    // before it, which comes later in the list.
    SilentPrompts silent;
    std::vector<std::optional<Configuration>> read;
    read.reserve(entries_.size());
    for (const HistoryEntry& e : entries_) read.push_back(ReadConfigurationFile(silent, e.path));
    changed_.assign(entries_.size(), -1);
    std::map<QString, size_t> older;  // serial -> index of the entry seen last (the older one)
    // Walks from the oldest (last) entry to the newest, so `older` always holds the next older
    // entry of the same serial; for [A3, B2, A1], A1 and B2 get -1 and A3 is compared with A1.
    for (size_t i = entries_.size(); i-- > 0;) {
        const auto before = older.find(entries_[i].serial);
        // If the older file is unreadable, the count stays -1 and shows "—", while the newer
        // entry's own file reads fine.
        if (before != older.end() && read[i] && read[before->second])
            changed_[i] = CompareConfigurations(*read[before->second], *read[i], false).differing;
        // Updated even for an unreadable entry, so the next newer entry of that module is compared
        // with it and shows "—".
        older[entries_[i].serial] = i;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        // The C locale keeps the date format the same whatever the system language.
        const QString when = QLocale::c().toString(entries_[i].when, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const QString changed = !read[i]          ? QStringLiteral("файл повреждён")
                                : changed_[i] < 0 ? QStringLiteral("—")
                                                  : QString::number(changed_[i]);
        auto* item = new QTreeWidgetItem(list_, {when, entries_[i].serial, changed});
        // choose() maps the selected row back to entries_ through this stored index, not through
        // the row's position.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
    if (entries_.empty()) heading_->setText(heading_->text() + QStringLiteral(": сохранённых конфигураций нет"));
}

void HistoryDialog::choose(Action action) {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    // With single selection the first selected item is the only one.
    chosenEntry_ = entries_[static_cast<size_t>(selected.first()->data(0, Qt::UserRole).toInt())];
    chosen_ = chosenEntry_.path;
    action_ = action;
    // Accepting ends the dialog with the action set; the Close button rejects and leaves the
    // action at None.
    accept();
}

}  // namespace rkv::ui
