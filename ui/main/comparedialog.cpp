/*
 * Compares two configurations row by row: the module's records against a file or history entry, or
 * one file against another. refresh re-reads the module side when there is one, then
 * CompareConfigurations builds comparison_ and fill turns it into a tree with one group item per
 * parameter group and one child per catalogue row. Each child keeps its catalogue row under
 * kRowRole, and the filter, tick and write code finds its CompareRow through that number. filling_
 * mutes the table's itemChanged reactions while the code itself changes items. onWrite starts a
 * SelectiveWrite, and onMainNotify then drives it notification by notification until finishWrite
 * reports the result.
 */
#include "ui/main/comparedialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/commands.h"
#include "model/parameter_catalogue.h"
#include "ui/main/dialog_template.h"
#include "ui/main/dialog_units.h"
#include "ui/main/plain_text.h"
#include "ui/main/screen_place.h"

namespace rkv::ui {

namespace {

// Column 0's data role that holds a row's catalogue number. applyFilter, setTicked, itemOfRow and
// tickedRows read it back.
constexpr int kRowRole = Qt::UserRole + 1;
// Background of all three cells of a differing row; fill also sets those cells in bold.
const QColor kDifferingBackground(255, 255, 128);

// Every record a row of the table can come from.
std::vector<ConfigRecord> AllRecords() {
    std::vector<ConfigRecord> records;
    // The records in their enum order, 0 to kConfigRecordCount - 1; showUnread passes the whole
    // list to UnreadRecords.
    for (int r = 0; r < kConfigRecordCount; ++r) records.push_back(static_cast<ConfigRecord>(r));
    return records;
}

// Shown in a cell when that side has no value for the parameter (inA or inB false).
QString Absent() { return QStringLiteral("—"); }

}  // namespace

namespace {

// Side A is the module; side B is named by the file's name without its folder. Service mode
// follows a non-zero StendMode, and onWrite uses it to decide whether ticked calibration rows are
// asked about a second time.
CompareSetup FileSetup(const DeviceModel& model, const QString& filePath) {
    CompareSetup setup;
    setup.mode = CompareMode::ModuleWithFile;
    setup.serviceMode = model.StendMode != 0;
    setup.nameA = QStringLiteral("В модуле");
    setup.nameB = QFileInfo(filePath).fileName();
    return setup;
}

// Both sides are named by their files; serviceMode keeps its default.
CompareSetup FilesSetup(const QString& firstPath, const QString& secondPath) {
    CompareSetup setup;
    setup.mode = CompareMode::TwoFiles;
    setup.nameA = QFileInfo(firstPath).fileName();
    setup.nameB = QFileInfo(secondPath).fileName();
    return setup;
}

}  // namespace

// Hands on to the setup constructor, with the file's name in the title.
CompareDialog::CompareDialog(DeviceModel& model, UserPrompts& prompts, const Configuration& file,
                               const QString& filePath, std::function<bool()> updateRunning,
                               std::function<void()> beforeWrite, QWidget* parent)
    : CompareDialog(model, prompts, file, FileSetup(model, filePath),
                     QStringLiteral("Сравнение с файлом: %1").arg(QFileInfo(filePath).fileName()),
                     std::move(updateRunning), std::move(beforeWrite), parent) {}

// a_ stays empty here; refresh fills it from the module before anything compares. Column B is
// headed "В файле" in ModuleWithFile mode and setup.nameB otherwise.
CompareDialog::CompareDialog(DeviceModel& model, UserPrompts& prompts, const Configuration& file,
                               const CompareSetup& setup, const QString& title, std::function<bool()> updateRunning,
                               std::function<void()> beforeWrite, QWidget* parent)
    : QDialog(parent), model_(model), prompts_(prompts), withModule_(true), setup_(setup), b_(file),
      updateRunning_(std::move(updateRunning)), beforeWrite_(std::move(beforeWrite)), writer_(model) {
    setWindowTitle(title);
    build(QStringLiteral("В модуле"),
          setup_.mode == CompareMode::ModuleWithFile ? QStringLiteral("В файле") : setup_.nameB);
    refresh();
    // Comes after refresh, because fitToScreen reads the fitted_ widths that fill leaves behind.
    fitToScreen();
}

// With no module, withModule_ is false, so the write and tick buttons stay hidden and there is no
// update check or beforeWrite callback.
CompareDialog::CompareDialog(DeviceModel& model, UserPrompts& prompts, const Configuration& first,
                               const QString& firstPath, const Configuration& second, const QString& secondPath,
                               QWidget* parent)
    : QDialog(parent), model_(model), prompts_(prompts), withModule_(false), setup_(FilesSetup(firstPath, secondPath)),
      a_(first), b_(second), writer_(model) {
    setWindowTitle(QStringLiteral("Сравнение файлов"));
    build(setup_.nameA, setup_.nameB);
    refresh();
    fitToScreen();
}

// Stacks, top to bottom: the variant warning, the absence notes, the unread row, the table or the
// "no difference" label (applyFilter shows only one of the two), the tick note, the filter row,
// the status line and the buttons.
void CompareDialog::build(const QString& headerA, const QString& headerB) {
    setFont(DialogFont());
    auto* layout = new QVBoxLayout(this);

    // The labels quote files' names and the sides' values: plain text.
    warning_ = NewPlainLabel(this);
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    layout->addWidget(warning_);

    absence_ = NewPlainLabel(this);
    absence_->setWordWrap(true);
    layout->addWidget(absence_);

    auto* unreadRow = new QHBoxLayout;
    unread_ = NewPlainLabel(this);
    unread_->setWordWrap(true);
    wait_ = new PushButton(QStringLiteral("Подождать"), this);
    wait_->setToolTip(QStringLiteral("Дождаться чтения из модуля и сравнить снова"));
    unreadRow->addWidget(unread_, 1);
    unreadRow->addWidget(wait_);
    layout->addLayout(unreadRow);
    connect(wait_, &QPushButton::clicked, this, &CompareDialog::onWait);

    table_ = new QTreeWidget(this);
    table_->setColumnCount(3);
    table_->setHeaderLabels({QStringLiteral("Параметр"), headerA, headerB});
    table_->setRootIsDecorated(true);
    table_->setAlternatingRowColors(false);
    table_->setUniformRowHeights(true);
    // The last column takes the room left over, but never less than its
    // longest text (fitColumns, stretchLastColumn).
    table_->header()->setStretchLastSection(false);
    // Every viewport resize reaches eventFilter, which stretches the last column again.
    table_->viewport()->installEventFilter(this);
    // Small enough for a dialog that fits a small screen at 200 %; the first
    // size is larger where the screen allows (fitToScreen).
    table_->setMinimumSize(DluSize(300, 80));
    table_->setAccessibleName(QStringLiteral("Параметры"));
    layout->addWidget(table_, 1);
    // itemChanged also fires for changes the code makes itself; filling_ skips those. Only a
    // change in column 0, where the tick box is, updates the note.
    connect(table_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (!filling_ && column == 0) showNote();
    });

    noDifference_ = new QLabel(QStringLiteral("Отличий нет"), this);
    noDifference_->setAlignment(Qt::AlignCenter);
    noDifference_->setMinimumSize(DluSize(300, 80));
    noDifference_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(noDifference_, 1);

    note_ = NewPlainLabel(this);
    note_->setWordWrap(true);
    layout->addWidget(note_);

    auto* bottom = new QHBoxLayout;
    showAll_ = new QCheckBox(QStringLiteral("Показать все"), this);
    count_ = NewPlainLabel(this);
    tickAll_ = new PushButton(QStringLiteral("Отметить все"), this);
    untickAll_ = new PushButton(QStringLiteral("Снять все"), this);
    bottom->addWidget(showAll_);
    bottom->addSpacing(DluX(12));
    bottom->addWidget(count_);
    bottom->addStretch(1);
    bottom->addWidget(tickAll_);
    bottom->addWidget(untickAll_);
    tickAll_->setVisible(withModule_);
    untickAll_->setVisible(withModule_);
    layout->addLayout(bottom);
    connect(showAll_, &QCheckBox::toggled, this, &CompareDialog::applyFilter);
    connect(tickAll_, &QPushButton::clicked, this, &CompareDialog::tickAllDiffering);
    connect(untickAll_, &QPushButton::clicked, this, &CompareDialog::untickAll);

    status_ = NewPlainLabel(this);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    // Return on a focused button presses it, as in the main window; none of
    // them is the dialog's default button.
    auto* buttons = new QDialogButtonBox(this);
    write_ = new PushButton(QStringLiteral("Записать отмеченные"), this);
    close_ = new PushButton(QStringLiteral("Закрыть"), this);
    buttons->addButton(write_, QDialogButtonBox::ActionRole);
    buttons->addButton(close_, QDialogButtonBox::RejectRole);
    write_->setVisible(withModule_);
    layout->addWidget(buttons);
    connect(write_, &QPushButton::clicked, this, &CompareDialog::onWrite);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    KeepInsideScreen(this);
}

void CompareDialog::fitToScreen() {
    // The table as large as it used to be at least and wide enough for its
    // columns, within the screen's available area, so the buttons stay on
    // the screen at any scale (a narrower screen scrolls the table sideways).
    const QMargins margins = layout()->contentsMargins();
    // Starts from the larger of the layout's hint and 440 × 330 dialog units, widens it to every
    // column at its fitted width plus the margins, then caps both sides at the screen's available
    // size.
    QSize wanted = sizeHint().expandedTo(DluSize(440, 330));
    wanted.setWidth(std::max(wanted.width(), fittedTableWidth() + margins.left() + margins.right()));
    if (const QScreen* s = screen()) wanted = wanted.boundedTo(s->availableSize());
    resize(wanted);
}

void CompareDialog::refresh() {
    // The module side is rebuilt each time, so values read since the last comparison count.
    if (withModule_) a_ = ConfigurationFromModule(model_);
    comparison_ = CompareConfigurations(a_, b_, setup_);
    fill();
    showUnread();
}

void CompareDialog::fill() {
    // Set for the whole refill so that the items created here do not run showNote; it runs once at
    // the end.
    filling_ = true;
    table_->clear();
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    QTreeWidgetItem* group = nullptr;
    ParamGroup groupId{};
    QFont bold = table_->font();
    bold.setBold(true);
    for (const CompareRow& r : comparison_.rows) {
        const ParameterRow& p = catalogue[static_cast<size_t>(r.row)];
        // A new group item opens each time the group changes from the previous row. The null test
        // makes the first row open one whatever groupId starts as.
        if (group == nullptr || p.group != groupId) {
            group = new QTreeWidgetItem(table_, {QString::fromUtf8(GroupInfo(p.group).title)});
            group->setFirstColumnSpanned(true);
            group->setFont(0, bold);
            // Group items are enabled only: they can be neither selected nor ticked.
            group->setFlags(Qt::ItemIsEnabled);
            groupId = p.group;
        }
        auto* item = new QTreeWidgetItem(group, {p.name, r.inA ? r.a : Absent(), r.inB ? r.b : Absent()});
        item->setData(0, kRowRole, r.row);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only tickable rows get a tick box. tickedRows and setTicked test ItemIsUserCheckable to
        // tell them apart.
        if (r.tickable) {
            flags |= Qt::ItemIsUserCheckable;
            item->setCheckState(0, r.ticked ? Qt::Checked : Qt::Unchecked);
        }
        item->setFlags(flags);
        if (r.differs) {
            for (int c = 0; c < 3; ++c) {
                item->setBackground(c, kDifferingBackground);
                item->setFont(c, bold);
            }
            item->setToolTip(0, QStringLiteral("Отличается"));
            // Said in words too, not by the colour alone.
            item->setData(0, Qt::AccessibleTextRole, p.name + QStringLiteral(", отличается"));
        }
    }
    // The groups only: a parameter row has nothing to expand.
    for (int g = 0; g < table_->topLevelItemCount(); ++g) table_->topLevelItem(g)->setExpanded(true);
    filling_ = false;
    // Runs after filling_ is cleared; it also measures and sets the column widths.
    applyFilter();

    count_->setText(DifferenceCountText(comparison_));
    warning_->setText(comparison_.variantWarning);
    warning_->setVisible(!comparison_.variantWarning.isEmpty());
    absence_->setText(comparison_.absenceNotes.join(QLatin1Char('\n')));
    absence_->setVisible(!comparison_.absenceNotes.isEmpty());
    showNote();
}

void CompareDialog::showNote() {
    // Updates the rows' spoken tick state before the note is worked out from the ticks.
    describeTicks();
    const std::vector<int> ticked = tickedRows();
    const QString note = TickNote(comparison_, ticked, setup_);
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    // Nothing ticked or nothing differing: nothing to write; and nothing while a write runs.
    write_->setEnabled(!ticked.empty() && comparison_.differing > 0 && !writer_.running());
}

void CompareDialog::describeTicks() {
    // A row that can be ticked says whether it is, in words: the screen
    // reader bridge of Qt 6.4 passes a cell's check only when it is set, so
    // an unticked row would sound like one that cannot be ticked. A row that
    // cannot be ticked says nothing of ticks.
    const bool wasFilling = filling_;
    // Writing the description emits itemChanged on column 0, which would call showNote and so
    // describeTicks again. Holding filling_ breaks that loop, and restoring its earlier value
    // keeps a caller's own setting intact.
    filling_ = true;
    for (int g = 0; g < table_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = table_->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            if (!(item->flags() & Qt::ItemIsUserCheckable)) continue;
            item->setData(0, Qt::AccessibleDescriptionRole,
                          item->checkState(0) == Qt::Checked ? QStringLiteral("отмечено")
                                                             : QStringLiteral("не отмечено"));
        }
    }
    filling_ = wasFilling;
}

void CompareDialog::applyFilter() {
    // A row shows when "Показать все" is ticked or when it differs; a group hides when none of its
    // rows shows.
    const bool all = showAll_->isChecked();
    for (int g = 0; g < table_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = table_->topLevelItem(g);
        bool anyShown = false;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            // Takes the item's catalogue number as an index into comparison_.rows, so rows must
            // hold one entry per catalogue row, in catalogue order.
            const CompareRow& r = comparison_.rows[static_cast<size_t>(item->data(0, kRowRole).toInt())];
            const bool shown = all || r.differs;
            item->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        group->setHidden(!anyShown);
    }
    // Nothing differs: say so instead of an empty table.
    const bool empty = !all && comparison_.differing == 0;
    table_->setVisible(!empty);
    noDifference_->setVisible(empty);
    // Must come after the rows are hidden or shown, because only the rows shown now are measured.
    fitColumns();
}

void CompareDialog::fitColumns() {
    // Measured over every row shown now (the view's own measure looks at
    // the rows on screen only) as the view's delegate draws it: its font,
    // its tick box, its margins; the first column after the row's indent
    // (the groups' expand mark stands in one indent, the rows in two).
    const QHeaderView* header = table_->header();
    const int indent = table_->indentation();
    // For example, with an indentation of 20 and decorated roots, a row's first cell needs 40
    // pixels more than its text and tick box.
    const int rootIndent = table_->rootIsDecorated() ? indent : 0;
    const auto cellWidth = [this](const QTreeWidgetItem* item, int column) {
        QStyleOptionViewItem option;
        option.initFrom(table_);
        option.font = table_->font();
        option.fontMetrics = table_->fontMetrics();
        option.widget = table_;
        const QModelIndex index = table_->indexFromItem(item, column);
        return table_->itemDelegateForIndex(index)->sizeHint(option, index).width();
    };
    // A spare character's width, so that a text is never drawn against the edge.
    const int spare = table_->fontMetrics().averageCharWidth();
    // Starts from the header's own hint, so each column is at least as wide as its title.
    for (int c = 0; c < 3; ++c) fitted_[c] = header->sectionSizeHint(c);
    for (int g = 0; g < table_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = table_->topLevelItem(g);
        if (group->isHidden()) continue;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            if (item->isHidden()) continue;
            fitted_[0] = std::max(fitted_[0], rootIndent + indent + cellWidth(item, 0) + spare);
            for (int c = 1; c < 3; ++c) fitted_[c] = std::max(fitted_[c], cellWidth(item, c) + spare);
        }
    }
    table_->setColumnWidth(0, fitted_[0]);
    table_->setColumnWidth(1, fitted_[1]);
    // Column 2 is not given a fixed width; it takes whatever room the first two leave.
    stretchLastColumn();
}

void CompareDialog::stretchLastColumn() {
    // For example, in a 600-pixel viewport with the first two columns at 200 and 150, rest is 250.
    // If the third column's text needs 300, it gets 300 and the table scrolls sideways.
    const int rest = table_->viewport()->width() - fitted_[0] - fitted_[1];
    table_->setColumnWidth(2, std::max(fitted_[2], rest));
}

int CompareDialog::fittedTableWidth() const {
    const int scrollBar = table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    // Adds both frame edges and a vertical scroll bar's thickness; fitToScreen widens the dialog
    // to this.
    return fitted_[0] + fitted_[1] + fitted_[2] + 2 * table_->frameWidth() + scrollBar;
}

bool CompareDialog::eventFilter(QObject* watched, QEvent* event) {
    if (table_ != nullptr && watched == table_->viewport() && event->type() == QEvent::Resize) stretchLastColumn();
    // Returns the base class's answer, so the resize still reaches the viewport.
    return QDialog::eventFilter(watched, event);
}

void CompareDialog::showUnread() {
    // Two files have nothing left to read, so the row stays hidden.
    const std::vector<ConfigRecord> unread = withModule_ ? UnreadRecords(a_, AllRecords()) : std::vector<ConfigRecord>{};
    if (unread.empty()) {
        unread_->hide();
        wait_->hide();
        // Cleared once everything is read, so a record that goes unread later shows the "not
        // compared" text again, with the wait button.
        waiting_ = false;
        return;
    }
    QStringList names;
    for (ConfigRecord r : unread) names << ConfigRecordName(r);
    // While waiting, the text names the records being waited for and the wait button hides;
    // otherwise it says those parameters were left out of the comparison.
    unread_->setText(waiting_ ? QStringLiteral("Ожидание чтения из модуля: %1").arg(names.join(QStringLiteral(", ")))
                              : QStringLiteral("Ещё не прочитано из модуля: %1. Эти параметры не сравнивались.")
                                    .arg(names.join(QStringLiteral(", "))));
    unread_->show();
    wait_->setVisible(!waiting_);
}

void CompareDialog::onWait() {
    // Only marks the dialog as waiting; the new comparison happens in onMainNotify once a record
    // comes in.
    waiting_ = true;
    showUnread();
}

// Searches every group, hidden rows included; returns nullptr when no item carries that catalogue
// row.
QTreeWidgetItem* CompareDialog::itemOfRow(int row) const {
    for (int g = 0; g < table_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = table_->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->data(0, kRowRole).toInt() == row) return group->child(i);
    }
    return nullptr;
}

// Gives the rows in table order, checkable ones only.
std::vector<int> CompareDialog::tickedRows() const {
    std::vector<int> rows;
    for (int g = 0; g < table_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = table_->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked)
                rows.push_back(item->data(0, kRowRole).toInt());
        }
    }
    return rows;
}

// Changes only checkable rows that `which` picks. filling_ keeps each change from running
// showNote, and showNote runs once at the end instead.
void CompareDialog::setTicked(bool (*which)(const CompareRow&), bool on) {
    filling_ = true;
    for (int g = 0; g < table_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = table_->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            const CompareRow& r = comparison_.rows[static_cast<size_t>(item->data(0, kRowRole).toInt())];
            if ((item->flags() & Qt::ItemIsUserCheckable) && which(r))
                item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    }
    filling_ = false;
    showNote();
}

void CompareDialog::tickAllDiffering() {
    setTicked(
        [](const CompareRow& r) {
            // Calibration groups are left out, so they are only ever ticked by hand.
            return r.differs && !GroupInfo(ParameterCatalogue()[static_cast<size_t>(r.row)].group).calibration;
        },
        true);
}

void CompareDialog::untickAll() {
    setTicked([](const CompareRow&) { return true; }, false);
}

void CompareDialog::onWrite() {
    // A press while a write is still running does nothing.
    if (writer_.running()) return;
    const std::vector<int> chosen = tickedRows();
    if (chosen.empty()) {
        prompts_.message(QStringLiteral("Не отмечено ни одного параметра."), PromptIcon::Exclamation,
                         PromptButtons::Ok);
        return;
    }
    // Checked before any question is asked, and again when the write starts.
    if (updateRunning_ && updateRunning_()) {
        prompts_.message(QStringLiteral("Идёт обновление ПО контроллера: запись невозможна."), PromptIcon::Warning,
                         PromptButtons::Ok);
        return;
    }
    // A file of the other microcontroller repeats its warning here.
    if (prompts_.message(WriteQuestion(comparison_, chosen.size()),
                         comparison_.variantWarning.isEmpty() ? PromptIcon::Question : PromptIcon::Warning,
                         PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    // The module's calibration (ticked by hand in service mode) asks again,
    // naming each row.
    const std::vector<int> calibration = setup_.serviceMode ? CalibrationRowsOf(chosen) : std::vector<int>{};
    if (!calibration.empty() &&
        prompts_.message(CalibrationWriteQuestion(comparison_, calibration), PromptIcon::Warning,
                         PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    // The values as the module holds them now, with the ticked ones over them.
    a_ = ConfigurationFromModule(model_);
    const WritePlan plan = PlanSelectiveWrite(a_, b_, chosen, !calibration.empty());
    // Runs whenever the plan has records, before start, so it also runs when start then refuses.
    if (!plan.records.empty() && beforeWrite_) beforeWrite_();
    switch (writer_.start(plan, updateRunning_ && updateRunning_())) {
    case SelectiveStart::NothingToWrite:
        status_->setText(QStringLiteral("Модуль уже хранит отмеченные значения; ничего не записано."));
        // Refreshes so the table shows what the module holds now; the update case below leaves the
        // table as it is.
        refresh();
        return;
    case SelectiveStart::NotRead:
        status_->setText(QStringLiteral("Параметры модуля ещё не прочитаны; ничего не записано."));
        refresh();
        return;
    case SelectiveStart::UpdateRunning:
        status_->setText(QStringLiteral("Идёт обновление ПО контроллера: запись невозможна."));
        return;
    case SelectiveStart::Started:
        break;
    }
    // Kept disabled while the write runs; showNote enables it again only once the writer has
    // stopped.
    write_->setEnabled(false);
    status_->setText(writer_.resultText());
}

void CompareDialog::onMainNotify(int code, int lParam) {
    // While a write runs, every notification goes to the writer, and finishWrite runs the first
    // time the writer reports that it has stopped.
    if (writer_.running()) {
        writer_.onMainNotify(code, lParam);
        if (!writer_.running()) finishWrite();
        else status_->setText(writer_.resultText());
        return;
    }
    // A record read while the dialog waits for it: compare again.
    if (withModule_ && waiting_ && lParam == 1 && code != USB_Error) {
        refresh();
    }
}

void CompareDialog::done(int result) {
    // Close, Escape and reject all pass through here, so none of them can close the dialog in the
    // middle of a write.
    if (writer_.running()) {
        prompts_.message(QStringLiteral("Идёт запись в контроллер. Дождитесь её окончания."), PromptIcon::Exclamation,
                         PromptButtons::Ok);
        return;
    }
    QDialog::done(result);
}

void CompareDialog::finishWrite() {
    const QString text = writer_.resultText();
    refresh();
    // The result text is set after refresh has refilled the table, and the message box then shows
    // it with an information icon on success and a warning otherwise.
    status_->setText(text);
    prompts_.message(text, writer_.succeeded() ? PromptIcon::Information : PromptIcon::Warning, PromptButtons::Ok);
}

}  // namespace rkv::ui
