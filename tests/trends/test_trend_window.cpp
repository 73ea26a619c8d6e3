// The trend window offscreen: channels on and off, spans, the cursor's
// reading, the recording, and the main window feeding it.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <set>

#include "operations/status_rows.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/trend_window.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

constexpr int64_t kNow = 1'797'450'000'000;  // 2026-12-16, a fixed "now"

StatusBlock Status(float t1, uint16_t faults = 0, uint16_t di = 0) {
    StatusBlock s{};
    for (int i = 0; i < 10; ++i) s.values[i] = t1 + static_cast<float>(i);
    for (int i = 0; i < 4; ++i) s.aoVolts[i] = 1.0f + static_cast<float>(i);
    s.batteryVolts = 3.0f;
    s.faultBits = faults;
    s.diStates = di;
    return s;
}

// Pixels of a channel's colour in the chart as drawn now.
int PixelsOf(TrendView* view, int channel) {
    const QImage image = view->grab().toImage();
    const QRgb colour = ChannelStyle(channel).colour.rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++count;
    return count;
}

class TrendWindowTest : public ::testing::Test {
protected:
    TrendWindowTest() {
        TestApplication();
        ApplyDefaults(model);
        window = std::make_unique<TrendWindow>(trend, model, prompts);
        window->view()->setClock([] { return kNow; });
        window->resize(1000, 600);
    }
    // Samples every 500 ms over [from, to), T1 = 10 + i (i from 0).
    void feed(int64_t from, int64_t to) {
        QString error;
        int i = 0;
        for (int64_t t = from; t < to; t += 500, ++i)
            ASSERT_TRUE(trend.addStatus(Status(10.0f + static_cast<float>(i % 20)),
                                        QDateTime::fromMSecsSinceEpoch(t), error));
    }

    DeviceModel model;
    StatusTrend trend{10000};
    FakePrompts prompts;
    std::unique_ptr<TrendWindow> window;
};

TEST_F(TrendWindowTest, ChannelsComeAndGoWithTheirTickBoxes) {
    feed(kNow - 50'000, kNow);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // T1-T4 at first, nothing else.
    for (int c = 0; c < kStatusChannelCount; ++c) EXPECT_EQ(window->channelBox(c)->isChecked(), c < 4) << c;
    EXPECT_EQ(window->channelBox(0)->text(), QStringLiteral("T1"));
    EXPECT_EQ(window->channelBox(kBatteryChannel)->text(), QStringLiteral("Батарейка"));
    EXPECT_GT(PixelsOf(window->view(), 0), 50);
    EXPECT_EQ(PixelsOf(window->view(), 10), 0);  // AO1 hidden

    window->channelBox(0)->click();
    window->channelBox(10)->click();
    EXPECT_FALSE(window->view()->channelVisible(0));
    EXPECT_TRUE(window->view()->channelVisible(10));
    EXPECT_EQ(PixelsOf(window->view(), 0), 0);
    EXPECT_GT(PixelsOf(window->view(), 10), 50);
}

TEST(TrendStyles, EveryChannelHasItsOwnColourAndItsOwnDashAndMarker) {
    std::set<QRgb> colours;
    std::set<std::pair<int, int>> greyscale;
    for (int c = 0; c < kStatusChannelCount; ++c) {
        const TrendStyle s = ChannelStyle(c);
        colours.insert(s.colour.rgb());
        greyscale.insert({static_cast<int>(s.dash), s.marker});
        // Dark enough to be seen on white.
        EXPECT_LT(qGray(s.colour.rgb()), 200) << c;
    }
    EXPECT_EQ(colours.size(), size_t{kStatusChannelCount});
    EXPECT_EQ(greyscale.size(), size_t{kStatusChannelCount});
}

TEST_F(TrendWindowTest, TickBoxesShowTheModulesDescriptions) {
    std::strcpy(model.appointments.text[0], "\xCF\xEE\xE4\xE0\xF7\xE0");  // "Подача"
    window->refreshDescriptions();
    EXPECT_EQ(window->channelBox(0)->text(), QStringLiteral("T1  Подача"));
    EXPECT_EQ(window->channelBox(1)->text(), QStringLiteral("T2"));
}

TEST_F(TrendWindowTest, SpanButtonsShowOlderData) {
    // Data only from 6 to 4 minutes ago.
    feed(kNow - 360'000, kNow - 240'000);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->view()->span(), 60'000);
    EXPECT_EQ(PixelsOf(window->view(), 0), 0);
    window->spanButton(1)->click();  // 10 min
    EXPECT_EQ(window->view()->span(), 600'000);
    EXPECT_EQ(window->view()->startTime(), kNow - 600'000);
    EXPECT_GT(PixelsOf(window->view(), 0), 50);
    window->spanButton(3)->click();
    EXPECT_EQ(window->view()->span(), 24 * 3600'000LL);
    EXPECT_TRUE(window->spanButton(3)->isChecked());
    EXPECT_FALSE(window->spanButton(1)->isChecked());
}

TEST_F(TrendWindowTest, WheelZoomsAndDraggingBackPauses) {
    feed(kNow - 120'000, kNow);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TrendView* view = window->view();
    const QPoint middle = view->plotRect().center();
    QWheelEvent zoomIn(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &zoomIn);
    EXPECT_EQ(view->span(), 48'000);
    EXPECT_TRUE(window->followButton()->isChecked());
    // Drag to the right: back in time, paused.
    QTest::mousePress(view, Qt::LeftButton, {}, middle);
    QTest::mouseMove(view, middle + QPoint(200, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, middle + QPoint(200, 0));
    EXPECT_FALSE(view->following());
    EXPECT_FALSE(window->followButton()->isChecked());
    EXPECT_LT(view->endTime(), kNow - 10'000);
    window->followButton()->click();
    EXPECT_TRUE(view->following());
    EXPECT_EQ(view->endTime(), kNow);
}

TEST_F(TrendWindowTest, CursorShowsTheValuesAtItsTime) {
    // T1 = 10 + i at kNow - 30 s + 500 i; T2 in fault in the middle; a lost link after.
    QString error;
    const int64_t t0 = kNow - 30'000;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(trend.addStatus(Status(10.0f + static_cast<float>(i), i >= 10 && i < 14 ? 0x2 : 0, i >= 5 ? 0x1 : 0),
                                    QDateTime::fromMSecsSinceEpoch(t0 + 500 * i), error));
    trend.linkLost();
    ASSERT_TRUE(trend.addStatus(Status(50.0f), QDateTime::fromMSecsSinceEpoch(kNow - 1000), error));
    window->channelBox(kFirstDiChannel)->click();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TrendView* view = window->view();

    // The mouse over the time of sample 11 (+200 ms).
    const int64_t at = t0 + 500 * 11 + 200;
    const int x = static_cast<int>(std::ceil(view->xAtTime(at)));
    QTest::mouseMove(view, QPoint(x, view->plotRect().center().y()));
    ASSERT_TRUE(view->cursorTime().has_value());
    const int64_t cursor = *view->cursorTime();
    ASSERT_GE(cursor, t0 + 500 * 11);
    ASSERT_LT(cursor, t0 + 500 * 12);
    const TrendView::Reading r = view->cursorReading();
    ASSERT_TRUE(r.values[0].has_value());
    EXPECT_FLOAT_EQ(*r.values[0], 21.0f);
    ASSERT_TRUE(r.values[1].has_value());
    EXPECT_TRUE(std::isnan(*r.values[1]));  // T2 in fault
    EXPECT_FLOAT_EQ(*r.values[2], 23.0f);
    EXPECT_FLOAT_EQ(*r.values[kFirstDiChannel], 1.0f);
    EXPECT_FALSE(r.values[4].has_value());  // AI1 hidden
    const QString text = window->readout()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("T1 = 21.00 °C"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("T2 = обрыв"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DI1 = замкнут"))) << text.toStdString();

    // While the link was lost nothing is known.
    view->setCursorTime(kNow - 10'000);
    EXPECT_FALSE(view->cursorReading().values[0].has_value());
    EXPECT_TRUE(window->readout()->text().contains(QStringLiteral("T1 = нет данных")));
}

TEST_F(TrendWindowTest, RecordingWritesEveryStatusReadUntilStopped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.csv"));
    prompts.expectChooseFile(path);
    EXPECT_EQ(window->recordButton()->text(), QStringLiteral("Записать в файл..."));
    window->recordButton()->click();
    ASSERT_TRUE(trend.recording());
    EXPECT_EQ(window->recordButton()->text(), QStringLiteral("Остановить запись"));
    EXPECT_FALSE(window->recordingIndicator()->isHidden());
    QString error;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(trend.addStatus(Status(20.5f, i == 1 ? 0x1 : 0), QDateTime::fromMSecsSinceEpoch(kNow + 500 * i),
                                    error));
        window->sampleAdded(QString());
    }
    EXPECT_EQ(window->recordingIndicator()->text(), QStringLiteral("● Запись: trend.csv, строк: 3"));
    window->recordButton()->click();
    EXPECT_FALSE(trend.recording());
    EXPECT_TRUE(window->recordingIndicator()->isHidden());
    ASSERT_TRUE(trend.addStatus(Status(99.0f), QDateTime::fromMSecsSinceEpoch(kNow + 5000), error));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, 3 rows, the empty rest
    EXPECT_TRUE(lines[0].startsWith("Время;T1 (°C);"));
    EXPECT_EQ(QString::fromUtf8(lines[2]) + QLatin1Char('\n'),
              CsvRow(QDateTime::fromMSecsSinceEpoch(kNow + 500), Status(20.5f, 0x1)));
    EXPECT_TRUE(lines[2].contains(QByteArray(";;21,5;")));  // T1 in fault: an empty cell
    EXPECT_FALSE(bytes.contains("99,"));
}

TEST_F(TrendWindowTest, AFailedRowStopsTheRecordingAndTellsTheUser) {
    QTemporaryDir dir;
    prompts.expectChooseFile(dir.filePath(QStringLiteral("t.csv")));
    window->recordButton()->click();
    ASSERT_TRUE(trend.recording());
    // What the main window hands over when a row could not be written.
    trend.stopRecording();
    const QString error = QStringLiteral("Запись в файл остановлена: t.csv\nНа диске нет свободного места.");
    prompts.expectMessage(error);
    window->sampleAdded(error);
    EXPECT_TRUE(window->recordingIndicator()->isHidden());
    EXPECT_EQ(window->recordButton()->text(), QStringLiteral("Записать в файл..."));
    ASSERT_FALSE(prompts.recorded().empty());
    EXPECT_EQ(prompts.recorded().back().icon, PromptIcon::Warning);
}

TEST_F(TrendWindowTest, ARecordingThatCannotStartSaysWhy) {
    prompts.expectChooseFile(QStringLiteral("/dev/null"));
    prompts.expectMessage(QString());
    window->recordButton()->click();
    EXPECT_FALSE(trend.recording());
    ASSERT_FALSE(prompts.recorded().empty());
    EXPECT_TRUE(prompts.recorded().back().text.startsWith(QStringLiteral("Запись в файл невозможна: /dev/null")));
}

class DialogTrendTest : public DialogFixture {
protected:
    DialogTrendTest() { makeDialog(); }
    void statusRead(const StatusBlock& s) {
        model.exchange.status = s;
        dialog->OnUsbNotify(USB_ReadStatus, 1);
    }
};

TEST_F(DialogTrendTest, EveryStatusReadGoesIntoTheTrendAndALostLinkBreaksIt) {
    statusRead(Status(10.0f));
    statusRead(Status(11.0f, 0x1));
    dialog->OnUsbNotify(USB_Error, USB_ReadStatus);
    statusRead(Status(12.0f));
    const StatusRing& ring = dialog->trend().ring();
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_FLOAT_EQ(ring.valueAt(0, 0), 10.0f);
    EXPECT_TRUE(std::isnan(ring.valueAt(1, 0)));
    EXPECT_FLOAT_EQ(ring.valueAt(1, 1), 12.0f);
    EXPECT_FALSE(ring.breakBefore(1));
    EXPECT_TRUE(ring.breakBefore(2));
    // Another command's answer is no sample.
    dialog->OnUsbNotify(USB_ReadEthernet, 1);
    EXPECT_EQ(ring.size(), 3u);
}

TEST_F(DialogTrendTest, TheCommandsMenuOpensTheWindowOnce) {
    QAction* action = dialog->menuAction(ID_TRENDS);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Графики..."));
    action->trigger();
    TrendWindow* window = dialog->trendWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Графики"));
    window->close();
    action->trigger();
    EXPECT_EQ(dialog->trendWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TrendWindowTest, EscClosesTheWindowAndKeepsItsRecording) {
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(trend.startRecording(dir.filePath(QStringLiteral("t.csv")), model.appointments, error)) << error.toStdString();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(trend.recording());
    trend.stopRecording();
}

}  // namespace
}  // namespace rkv::test
