// UserPrompts with Qt: message boxes and file dialogs. A prompt asked for on
// another thread (the exchange worker) runs on the user-interface thread
// while the asking thread waits for the answer.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "model/ports.h"

class QFileDialog;

namespace rkv::ui {

// Qt's file dialog remembers folders and history in a settings file of its
// own. The configurator keeps nothing between runs: user settings go to
// `folder`, which the caller removes at exit.
void KeepUserSettingsIn(const QString& folder);

class QtPrompts final : public QObject, public UserPrompts {
    Q_OBJECT
public:
    // Lives on the user-interface thread.
    explicit QtPrompts(QObject* parent = nullptr);
    ~QtPrompts() override;

    // The window the boxes belong to (none: no parent).
    void setParentWindow(QWidget* window) { parentWindow_ = window; }

    PromptAnswer message(const QString& text, PromptIcon icon, PromptButtons buttons) override;
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;
    void cancelPending() override;

    // The box and dialog as they are shown; public so that their texts and
    // buttons can be checked without showing them.
    static void setUpMessageBox(QMessageBox& box, const QString& text, PromptIcon icon, PromptButtons buttons);
    static void setUpFileDialog(QFileDialog& dialog, const FileDialogRequest& request);
    static PromptAnswer defaultAnswer(PromptButtons buttons);

private:
    // One prompt another thread waits for.
    struct Pending {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        PromptAnswer answer = PromptAnswer::Cancel;
        QDialog* box = nullptr;  // while the box is open on the user-interface thread
    };

    bool onUiThread() const;
    // The window a prompt belongs to: the program's window the user works in
    // (the main window or one of its own), else the main window.
    QWidget* ownerWindow() const;
    PromptAnswer showMessage(const QString& text, PromptIcon icon, PromptButtons buttons, Pending* pending);
    PromptAnswer messageFromOtherThread(const QString& text, PromptIcon icon, PromptButtons buttons);

    QPointer<QWidget> parentWindow_;
    std::mutex pendingMutex_;
    std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace rkv::ui
