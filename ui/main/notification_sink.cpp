/*
 * Gives the two event classes their fixed types and posts one newly allocated event per call to
 * the receiver. postEvent takes ownership of the event, and the receiver's thread handles it
 * later.
 */
#include "ui/main/notification_sink.h"

#include <QCoreApplication>

namespace rkv::ui {

// WM_USER + 2 and WM_COMMAND have their own event types.
const QEvent::Type UsbNotifyEvent::kType = static_cast<QEvent::Type>(QEvent::User + 2);
const QEvent::Type CommandEvent::kType = static_cast<QEvent::Type>(QEvent::User + 0x111);

void PostedNotificationSink::postUsbNotify(int code, int lParam) {
    QCoreApplication::postEvent(receiver_, new UsbNotifyEvent(code, lParam));
}

void PostedNotificationSink::postCommand(int commandId) {
    QCoreApplication::postEvent(receiver_, new CommandEvent(commandId));
}

}  // namespace rkv::ui
