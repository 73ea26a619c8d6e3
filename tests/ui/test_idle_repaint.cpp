// What the window draws again when the worker reports the same status once
// more: only the count of good answers changes, so nothing else repaints.
#include <QPaintEvent>
#include <QTest>
#include <set>

#include "tests/ui/ui_fixture.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// Records every widget of one window that paints.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && window_->isAncestorOf(widget))
                painted.insert(widget);
        return QObject::eventFilter(watched, event);
    }
    std::set<QWidget*> painted;

private:
    QWidget* window_;
};

class RepaintTest : public DialogFixture {
protected:
    RepaintTest() {
        makeDialog();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // Delivers a status read with `status` and lets the window draw.
    void statusRead(const StatusBlock& status) {
        model.exchange.status = status;
        dialog->OnUsbNotify(USB_ReadStatus, 0);
        dialog->OnUsbNotify(USB_ReadStatus, 1);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(RepaintTest, TheSameStatusAgainRepaintsOnlyTheAnswerCount) {
    StatusBlock status{};
    status.values[0] = 21.5f;
    status.diStates = 0x05;
    status.faultBits = 0x02;
    status.batteryVolts = 3.0f;
    status.ip[0] = 192;
    statusRead(status);

    PaintRecorder recorder(dialog.get());
    // A change shows: the lists and the address are drawn again.
    status.values[0] = 22.5f;
    status.ip[0] = 10;
    statusRead(status);
    EXPECT_TRUE(recorder.painted.count(list(IDC_LIST_AIN)->viewport()));
    EXPECT_TRUE(recorder.painted.count(ControlById(dialog.get(), IDC_IP)));

    // The same status again: only the count of good answers (and what lies
    // under it) is drawn.
    recorder.painted.clear();
    statusRead(status);
    // (On the test's small screen the count itself may be scrolled out of view.)
    QWidget* count = ControlById(dialog.get(), IDC_GOOD_ANSWERS);
    QStringList others;
    for (QWidget* w : recorder.painted)
        if (w != count && !w->isAncestorOf(count))
            others << QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace rkv::test
