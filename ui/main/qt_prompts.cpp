#include "ui/main/qt_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QSettings>
#include <QPushButton>
#include <QThread>

#include "model/file_filters.h"
#include "ui/main/russian_texts.h"

namespace rkv::ui {

namespace {

QMessageBox::Icon BoxIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
    case PromptIcon::Exclamation:  // the same picture on the module's home platform
        return QMessageBox::Warning;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// "*.cfg" -> "cfg"
QString SuffixOf(const QString& defaultExtension) {
    QString suffix = defaultExtension;
    while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

}  // namespace

QtPrompts::QtPrompts(QObject* parent) : QObject(parent) {}

QtPrompts::~QtPrompts() { cancelPending(); }

bool QtPrompts::onUiThread() const { return QThread::currentThread() == thread(); }

PromptAnswer QtPrompts::defaultAnswer(PromptButtons buttons) {
    return buttons == PromptButtons::OkCancel ? PromptAnswer::Cancel : PromptAnswer::Ok;
}

void QtPrompts::setUpMessageBox(QMessageBox& box, const QString& text, PromptIcon icon, PromptButtons buttons) {
    box.setWindowTitle(QCoreApplication::applicationName());
    // A message may quote a file's name or a module's text; no prompt uses markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(BoxIcon(icon));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("ОК"));
    box.setDefaultButton(ok);
    if (buttons == PromptButtons::OkCancel) {
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        cancel->setText(QStringLiteral("Отмена"));
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
}

PromptAnswer QtPrompts::showMessage(const QString& text, PromptIcon icon, PromptButtons buttons, Pending* pending) {
    QMessageBox box(ownerWindow());
    setUpMessageBox(box, text, icon, buttons);
    if (pending) {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->box = &box;
    }
    box.exec();
    if (pending) {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->box = nullptr;
    }
    return box.clickedButton() == box.button(QMessageBox::Ok) ? PromptAnswer::Ok : PromptAnswer::Cancel;
}

PromptAnswer QtPrompts::message(const QString& text, PromptIcon icon, PromptButtons buttons) {
    if (onUiThread())
        return showMessage(text, icon, buttons, nullptr);
    return messageFromOtherThread(text, icon, buttons);
}

PromptAnswer QtPrompts::messageFromOtherThread(const QString& text, PromptIcon icon, PromptButtons buttons) {
    auto pending = std::make_shared<Pending>();
    pending->answer = defaultAnswer(buttons);
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_.push_back(pending);
    }
    QMetaObject::invokeMethod(
        this,
        [this, pending, text, icon, buttons] {
            {
                // Cancelled before the user-interface thread came to it.
                std::lock_guard<std::mutex> lock(pending->mutex);
                if (pending->done) return;
            }
            const PromptAnswer answer = showMessage(text, icon, buttons, pending.get());
            std::lock_guard<std::mutex> lock(pending->mutex);
            if (!pending->done) {
                pending->answer = answer;
                pending->done = true;
            }
            pending->answered.notify_all();
        },
        Qt::QueuedConnection);

    PromptAnswer answer;
    {
        std::unique_lock<std::mutex> lock(pending->mutex);
        pending->answered.wait(lock, [&] { return pending->done; });
        answer = pending->answer;
    }
    std::lock_guard<std::mutex> lock(pendingMutex_);
    std::erase(pending_, pending);
    return answer;
}

void QtPrompts::cancelPending() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    for (const std::shared_ptr<Pending>& pending : pending_) {
        std::lock_guard<std::mutex> pendingLock(pending->mutex);
        if (!pending->done) {
            pending->done = true;  // answer stays the default one
            pending->answered.notify_all();
        }
        // The box itself closes once the user-interface thread runs again.
        if (QDialog* box = pending->box)
            QMetaObject::invokeMethod(box, [box] { box->reject(); }, Qt::QueuedConnection);
    }
}

QWidget* QtPrompts::ownerWindow() const {
    // A prompt of another window of the program (the trend window's file
    // dialog) belongs to that window: closed, it hands the focus back to it,
    // and the window manager keeps that window where it was, not under the
    // main window.
    QWidget* active = QApplication::activeWindow();
    for (const QWidget* w = active; w != nullptr && parentWindow_ != nullptr; w = w->parentWidget())
        if (w == parentWindow_) return active;
    return parentWindow_.data();
}

void KeepUserSettingsIn(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

void QtPrompts::setUpFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setWindowTitle(request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new RussianFileColumns(&dialog));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // No check that the file exists: a typed name is taken as it is.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt takes the patterns from the last parentheses of an entry and, with
    // the details hidden, shows the entry's text without them.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = DialogNameFilters(request.filters);
    dialog.setNameFilters(filters);
    if (request.filterIndex != nullptr && *request.filterIndex >= 0 && *request.filterIndex < filters.size())
        dialog.selectNameFilter(filters.at(*request.filterIndex));
    dialog.setDefaultSuffix(SuffixOf(request.defaultExtension));
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файла:"));
    dialog.setLabelText(QFileDialog::Accept, request.save ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    // Wide enough that the name, size, type and date columns show whole at
    // the dialog font; the date column's own default cuts a full date.
    const QFontMetrics metrics(dialog.font());
    dialog.setMinimumSize(metrics.averageCharWidth() * 130, metrics.height() * 28);
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // The size and type columns as wide as what they show (Qt's defaults
        // cut a type such as "Файл "CFG""), the date as wide as the longest
        // date, and the name takes the rest, so no empty strip is left.
        QHeaderView* header = details->header();
        const QString longestDate = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)),
                                                       QLocale::ShortFormat);
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(3, QHeaderView::Fixed);
        header->resizeSection(3, metrics.horizontalAdvance(longestDate + QStringLiteral("MMMMMM")));
    }
}

std::optional<QString> QtPrompts::chooseFile(const FileDialogRequest& request) {
    // File dialogs belong to menu commands, which run on the user-interface
    // thread; any other thread gets a cancel.
    if (!onUiThread()) return std::nullopt;
    QFileDialog dialog(ownerWindow());
    setUpFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    if (request.filterIndex != nullptr) {
        // Qt 6.4 reports the entry as shown, without its patterns.
        const int index = ChosenFilterIndex(dialog.nameFilters(), dialog.selectedNameFilter());
        if (index >= 0) *request.filterIndex = index;
    }
    return chosen.first();
}

}  // namespace rkv::ui
