// The two seams through which the logic reaches the user interface: posted
// notifications and modal prompts. Neither names a widget type.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace rkv {

// A window that receives the worker's notifications. Implementations post;
// they never run the receiver's code on the caller's thread.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    // WM_USB_NOTIFY: command code and phase (or the failed command's code for USB_Error).
    virtual void postUsbNotify(int code, int lParam) = 0;
    // A posted menu command (the worker's offer of simulation mode posts 32793).
    virtual void postCommand(int commandId) = 0;
};

// The calibration page as the main window reaches it: told when a record it
// shows has been read anew. Called on the user-interface thread only.
class CalibrationView {
public:
    virtual ~CalibrationView() = default;
    virtual void RefreshSerialNumber() = 0;
    virtual void RefreshCalibrationTable() = 0;
};

enum class PromptIcon { None, Information, Warning, Exclamation, Question };
enum class PromptButtons { Ok, OkCancel };
enum class PromptAnswer { Ok, Cancel };

struct FileFilter {
    QString name;     // "RKV save (*.cfg)"
    QString pattern;  // "*.cfg"
};

struct FileDialogRequest {
    bool save = false;
    QString title;
    QList<FileFilter> filters;
    QString defaultExtension;  // "*.cfg"
    QString initialName;       // empty: none
    // When set: in, the filter offered first; out, the filter the user chose.
    int* filterIndex = nullptr;
};

// Modal message boxes and file dialogs. May be called from the worker thread;
// the user-interface implementation then runs the box on its own thread while
// the caller waits.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual PromptAnswer message(const QString& text, PromptIcon icon, PromptButtons buttons) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFile(const FileDialogRequest& request) = 0;
    // Makes every prompt that another thread is waiting on right now return at
    // once with its default answer (Ok for an OK box, Cancel for OK and
    // Cancel). Thread-safe; the exchange worker's stop calls it repeatedly
    // while it waits, so a box opened just before the stop is ended too.
    virtual void cancelPending() {}
};

// Asks no one: every message is declined and no file is chosen. For reading
// files in the background (history entries), where a damaged one is shown as
// such instead of being reported.
class SilentPrompts final : public UserPrompts {
public:
    PromptAnswer message(const QString&, PromptIcon, PromptButtons) override { return PromptAnswer::Cancel; }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
};

}  // namespace rkv
