// Runs an action on the first modal window that opens while a FirstModal
// lives, from inside that window's own event loop. It looks every few
// milliseconds rather than once from a zero timer: how soon a modal loop
// starts after the event that opens it differs between platforms.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace rkv::test {

class FirstModal {
public:
    // `act` must close the window it is given.
    explicit FirstModal(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* shown = QApplication::activeModalWidget();
            if (shown == nullptr) return;
            timer_.stop();
            act_(shown);
        });
        timer_.start(5);
    }

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
};

}  // namespace rkv::test
