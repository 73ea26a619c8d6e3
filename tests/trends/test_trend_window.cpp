// The trend window offscreen: channels on and off, spans, the cursor's
// reading, the recording, and the main window feeding it.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <set>

#include "model/numbers.h"
#include "operations/status_rows.h"
#include "tests/support/locale_guard.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/python.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/qt_prompts.h"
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
    EXPECT_TRUE(lines[2].contains(QByteArray(";;21,50;")));  // T1 in fault: an empty cell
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


// --- the cursor from the keyboard, and what a screen reader hears ----------

QString TimeText(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The chart is reached by Tab like every other control; the keys move the
// cursor over the view, the readout and the chart's accessible name and
// description follow. (Qt announces each change of them to a screen reader;
// offscreen none listens, so tools/atspi-walk.sh checks that with AT-SPI.)
TEST_F(TrendWindowTest, TabReachesTheChartAndTheKeysMoveItsCursor) {
    feed(kNow - 60'000, kNow + 1);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TrendView* view = window->view();
    window->spanButton(0)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40 && QApplication::focusWidget() != view; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view) << "the chart is a Tab stop";
    EXPECT_FALSE(view->cursorTime().has_value());
    EXPECT_EQ(view->accessibleName(), QStringLiteral("График"));

    const int64_t start = view->startTime(), end = view->endTime();
    const int64_t column = view->span() / view->plotRect().width();
    const struct {
        Qt::Key key;
        int64_t cursor;
    } steps[] = {
        {Qt::Key_Left, end},  // the first key places the cursor at the newest time
        {Qt::Key_Left, end - column},
        {Qt::Key_Left, end - 2 * column},
        {Qt::Key_PageDown, end - 2 * column - 6'000},
        {Qt::Key_PageUp, end - 2 * column},
        {Qt::Key_Right, end - column},
        {Qt::Key_PageUp, end},  // never past the end of the view
        {Qt::Key_Home, start},
        {Qt::Key_Left, start},  // nor before its start
        {Qt::Key_Right, start + column},
        {Qt::Key_End, end},
    };
    InEachLocale([&] {
    view->setCursorTime(std::nullopt);
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.key) + " to " + std::to_string(step.cursor - start));
        QTest::keyClick(view, step.key);
        ASSERT_TRUE(view->cursorTime().has_value());
        EXPECT_EQ(*view->cursorTime(), step.cursor);
        // The readout, and what a screen reader hears, at the cursor's time.
        const TrendView::Reading r = view->cursorReading();
        ASSERT_TRUE(r.values[0].has_value());
        const QString t1 = QStringLiteral("T1 = ") + FixedText(*r.values[0], 2) + QStringLiteral(" °C");
        EXPECT_TRUE(window->readout()->text().startsWith(TimeText(step.cursor))) << window->readout()->text().toStdString();
        EXPECT_TRUE(window->readout()->text().contains(t1));
        EXPECT_TRUE(view->accessibleName().startsWith(QStringLiteral("График: ") + TimeText(step.cursor)));
        EXPECT_TRUE(view->accessibleName().contains(t1));
        EXPECT_TRUE(view->accessibleDescription().contains(t1));
    }
    });
}

// A span that no longer shows the cursor's time brings the cursor into
// view: the reading never names a time the chart does not show.
TEST_F(TrendWindowTest, TheCursorStaysInViewWhenTheSpanChanges) {
    feed(kNow - 600'000, kNow + 1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TrendView* view = window->view();
    window->spanButton(1)->click();  // 10 min
    view->setCursorTime(kNow - 500'000);
    const struct {
        std::function<void()> change;
        const char* what;
    } changes[] = {
        {[&] { window->spanButton(0)->click(); }, "1 min button"},
        {[&] { view->setSpan(20'000); }, "a shorter span"},
        {[&] { view->setEndTime(kNow - 300'000); }, "moved back"},
        {[&] { window->followButton()->click(); }, "following again"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        if (c.what != std::string("moved back")) view->setCursorTime(kNow - 500'000);
        else view->setCursorTime(kNow - 10'000);
        c.change();
        ASSERT_TRUE(view->cursorTime().has_value());
        EXPECT_GE(*view->cursorTime(), view->startTime());
        EXPECT_LE(*view->cursorTime(), view->endTime());
        EXPECT_FALSE(window->readout()->text().contains(QStringLiteral("нет данных"))) << window->readout()->text().toStdString();
        EXPECT_TRUE(window->readout()->text().startsWith(TimeText(*view->cursorTime())));
    }
}

// While following, the view moves on with each status read: a cursor it
// would leave behind is kept at its left edge, and the reading names the
// cursor's time; paused, the cursor stays where it was.
TEST_F(TrendWindowTest, TheCursorStaysInViewWhileFollowing) {
    int64_t now = kNow;
    window->view()->setClock([&now] { return now; });
    feed(kNow - 60'000, kNow + 1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TrendView* view = window->view();
    ASSERT_TRUE(view->following());
    view->setCursorTime(kNow - 50'000);
    const struct {
        int64_t step;  // time that passes before the next read
        bool following;
    } reads[] = {{5'000, true}, {20'000, true}, {30'000, true}, {1'000, false}, {30'000, false}, {500, true}};
    for (const auto& r : reads) {
        SCOPED_TRACE(std::to_string(r.step) + (r.following ? " following" : " paused"));
        if (window->followButton()->isChecked() != r.following) window->followButton()->click();
        const std::optional<int64_t> before = view->cursorTime();
        now += r.step;
        QString error;
        ASSERT_TRUE(trend.addStatus(Status(15.0f), QDateTime::fromMSecsSinceEpoch(now), error));
        window->sampleAdded(QString());
        ASSERT_TRUE(view->cursorTime().has_value());
        if (r.following) {
            EXPECT_GE(*view->cursorTime(), view->startTime());
            EXPECT_LE(*view->cursorTime(), view->endTime());
        } else {
            EXPECT_EQ(view->cursorTime(), before);
        }
        EXPECT_TRUE(window->readout()->text().startsWith(TimeText(*view->cursorTime())))
            << window->readout()->text().toStdString();
        EXPECT_TRUE(view->accessibleName().startsWith(QStringLiteral("График: ") + TimeText(*view->cursorTime())));
    }
}

// To a screen reader the window is a window named by its title, as the
// dialogs are (a plain widget window would be a "filler" without a name).
TEST_F(TrendWindowTest, AScreenReaderHearsAWindowNamedByItsTitle) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Window);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Графики"));
    // Its controls are still its children.
    EXPECT_GE(face->childCount(), 4);
    // Another widget keeps Qt's own interface.
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(window->view());
    ASSERT_NE(chart, nullptr);
    EXPECT_NE(chart->role(), QAccessible::Window);
}

// Each span button is a Tab stop of its own, and exactly one is checked.
TEST_F(TrendWindowTest, EachSpanButtonIsATabStop) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->spanButton(0)->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> stops{QApplication::focusWidget()};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops.push_back(QApplication::focusWidget());
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stops[static_cast<size_t>(i)], window->spanButton(i)) << i;
    for (int pressed : {2, 2, 0, 3}) {
        window->spanButton(pressed)->click();  // a second press keeps its span
        for (int i = 0; i < 4; ++i) EXPECT_EQ(window->spanButton(i)->isChecked(), i == pressed) << pressed << " " << i;
        EXPECT_EQ(window->view()->span(), TrendWindow::kSpans[pressed]);
    }
}

// Every control of the window a user reaches by Tab has a name, the
// drop-down and the scale's edits are labelled by their labels too.
TEST_F(TrendWindowTest, EveryFocusableControlHasAName) {
    int checked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) == 0) continue;
        ++checked;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(face, nullptr);
        const QString name = qobject_cast<QComboBox*>(w) ? w->accessibleName() : face->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_GE(checked, 21 + 4 + 7);
    for (QWidget* w : {static_cast<QWidget*>(window->findChild<QComboBox*>()),
                       static_cast<QWidget*>(window->findChildren<QLineEdit*>().value(0))}) {
        ASSERT_NE(w, nullptr);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        EXPECT_EQ(face->relations(QAccessible::Label).size(), 1) << w->metaObject()->className();
    }
}

// The file dialog offers both formats, the one chosen last first; each
// writes its own file.
TEST_F(TrendWindowTest, TheRecordingsFormatIsChosenInTheDialogAndRemembered) {
    QTemporaryDir dir;
    const struct {
        int filter;  // the entry the user picks; -1: the one offered
        int offered;
        CsvFormat format;
        const char* start;
    } cases[] = {
        {-1, 0, CsvFormat::Excel, "\xEF\xBB\xBF\xD0\x92"},
        {1, 0, CsvFormat::Plain, "\xD0\x92"},
        {-1, 1, CsvFormat::Plain, "\xD0\x92"},
        {2, 1, CsvFormat::Plain, "\xD0\x92"},  // "Все файлы" keeps the format offered
        {0, 1, CsvFormat::Excel, "\xEF\xBB\xBF\xD0\x92"},
        {-1, 0, CsvFormat::Excel, "\xEF\xBB\xBF\xD0\x92"},
    };
    int n = 0;
    InEachLocale([&] {
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString path = dir.filePath(QStringLiteral("t%1.csv").arg(n++));
        prompts.expectChooseFile(path, c.filter);
        window->recordButton()->click();
        ASSERT_TRUE(trend.recording());
        const FileDialogRequest request = prompts.recorded().back().request;
        EXPECT_EQ(prompts.recorded().back().offeredFilter, c.offered);
        ASSERT_EQ(request.filters.size(), 3);
        EXPECT_EQ(request.filters[0].name, QStringLiteral("CSV для Excel (;)"));
        EXPECT_EQ(request.filters[1].name, QStringLiteral("CSV (,)"));
        EXPECT_EQ(window->recordingFormat(), c.format);
        QString error;
        ASSERT_TRUE(trend.addStatus(Status(20.25f), QDateTime::fromMSecsSinceEpoch(kNow), error));
        window->recordButton()->click();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.start));
        EXPECT_TRUE(bytes.contains(c.format == CsvFormat::Plain ? ",20.25,21.25," : ";20,25;21,25;"))
            << bytes.toStdString();
    }
    });
}

// The window's own path through the program's file dialog (Qt's own, as
// on every platform): the entry the user picks in "Тип файла" is the format
// the recording writes, Python's csv module reads every cell of it as a
// number, and the dialog belongs to the trend window, which has the focus
// again once it closes.
TEST(TrendWindowFileDialogTest, TheEntryPickedInTheDialogIsTheFormatWritten) {
    TestApplication();
    DeviceModel model;
    ApplyDefaults(model);
    StatusTrend trend{100};
    QWidget main;  // the main window: the prompts' window and the trend window's owner
    main.resize(400, 300);
    main.show();
    QtPrompts prompts;
    prompts.setParentWindow(&main);
    auto* window = new TrendWindow(trend, model, prompts, &main);
    window->view()->setClock([] { return kNow; });
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTemporaryDir dir;
    const QString program = PythonProgram();
    const struct {
        int entry;    // picked in "Тип файла": 0 Excel, 1 plain, 2 every file
        int offered;  // the entry shown as the dialog opens
        CsvFormat format;
    } cases[] = {
        {1, 0, CsvFormat::Plain}, {1, 1, CsvFormat::Plain}, {0, 1, CsvFormat::Excel},
        {2, 0, CsvFormat::Excel},  // every file: the format offered
        {1, 0, CsvFormat::Plain}, {2, 1, CsvFormat::Plain},
        {0, 1, CsvFormat::Excel},  // as at first, for the next locale
    };
    int n = 0;
    InEachLocale([&] {
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString path = dir.filePath(QStringLiteral("t%1.csv").arg(n++));
        QWidget* owner = nullptr;
        int offered = -1;
        ModalWatcher pick([&](QDialog* dialog) {
            owner = dialog->parentWidget();
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (types == nullptr || name == nullptr) {
                dialog->reject();
                return;
            }
            offered = types->currentIndex();
            // The keys a user presses in the drop-down, then the file's name and Enter.
            QTest::keyClick(types, Qt::Key_Home);
            for (int i = 0; i < c.entry; ++i) QTest::keyClick(types, Qt::Key_Down);
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "Enter in the name did not save";
                dialog->reject();
            }
        });
        window->recordButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->recordButton(), Qt::Key_Space);
        ASSERT_EQ(pick.opened(), 1);
        EXPECT_EQ(owner, window);
        EXPECT_EQ(offered, c.offered);
        ASSERT_TRUE(trend.recording());
        EXPECT_EQ(trend.recordingPath(), path);
        EXPECT_EQ(window->recordingFormat(), c.format);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "the trend window has the focus back";
        QString error;
        for (int64_t t : {kNow - 500, kNow})
            ASSERT_TRUE(trend.addStatus(Status(20.25f, 0x2, 0x5), QDateTime::fromMSecsSinceEpoch(t), error));
        window->recordButton()->click();
        ASSERT_FALSE(trend.recording());

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const bool plain = c.format == CsvFormat::Plain;
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), !plain);
        EXPECT_TRUE(bytes.contains(plain ? ",AO4 (V),Батарейка (V),DI1 (0/1)," : ";AO4 (V);Батарейка (V);DI1 (0/1);"))
            << bytes.toStdString();
        if (program.isEmpty()) continue;  // Wine without a Windows Python
        const QStringList rows =
            CsvNumbersReadByPython(program, path, plain ? QStringLiteral("plain") : QStringLiteral("excel"), error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(rows.size(), 2);
        for (const QString& row : rows)
            EXPECT_EQ(row, QStringLiteral("20.25 - 22.25 23.25 24.25 25.25 26.25 27.25 28.25 29.25 1.0 2.0 3.0 4.0 "
                                          "3.0 1.0 0.0 1.0 0.0 0.0 0.0"));
    }
    });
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
