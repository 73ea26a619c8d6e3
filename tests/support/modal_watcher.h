// Runs an action on each modal dialog that opens while a ModalWatcher lives,
// from inside that dialog's own event loop, and counts them. It looks every
// millisecond rather than once from a zero timer: how soon a modal loop
// starts after the event that opens it differs between platforms.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace rkv::test {

class ModalWatcher {
public:
    // `act` must close the dialog it is given.
    explicit ModalWatcher(std::function<void(QDialog*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A dialog may live on the stack; the next one may have the same
            // address, so each is marked rather than remembered.
            if (dialog == nullptr || dialog->property("rkvSeen").toBool()) return;
            dialog->setProperty("rkvSeen", true);
            ++opened_;
            act_(dialog);
        });
        timer_.start(1);
    }
    int opened() const { return opened_; }

private:
    std::function<void(QDialog*)> act_;
    QTimer timer_;
    int opened_ = 0;
};

}  // namespace rkv::test
