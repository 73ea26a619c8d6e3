// The worker's notifications on the Qt side: each post becomes an event in
// the receiver's queue, handled later on the user-interface thread.
#pragma once

#include <QEvent>
#include <QObject>

#include "model/ports.h"

namespace rkv::ui {

// WM_USB_NOTIFY: command code and phase.
class UsbNotifyEvent final : public QEvent {
public:
    static const QEvent::Type kType;
    UsbNotifyEvent(int code, int lParam) : QEvent(kType), code_(code), lParam_(lParam) {}
    int code() const { return code_; }
    int lParam() const { return lParam_; }

private:
    int code_;
    int lParam_;
};

// A posted menu command (WM_COMMAND).
class CommandEvent final : public QEvent {
public:
    static const QEvent::Type kType;
    explicit CommandEvent(int commandId) : QEvent(kType), commandId_(commandId) {}
    int commandId() const { return commandId_; }

private:
    int commandId_;
};

// Posts to one receiver. Safe to call from any thread; an event still queued
// when the receiver is destroyed is dropped with it.
class PostedNotificationSink final : public NotificationSink {
public:
    explicit PostedNotificationSink(QObject* receiver) : receiver_(receiver) {}
    void postUsbNotify(int code, int lParam) override;
    void postCommand(int commandId) override;

private:
    QObject* receiver_;
};

}  // namespace rkv::ui
