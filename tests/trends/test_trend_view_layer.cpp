// The trend view keeps its chart in an image between frames and, while the
// view moves by whole columns, moves that image and draws only the columns
// that changed. Whatever it does, a frame must look exactly like the same
// view drawn from nothing: each case below draws a view frame after frame
// and compares every frame, pixel for pixel, with a new view of the same
// ring, span and channels. The cases also check that the kept image really
// was moved and not drawn anew (columnsRedrawn), or the comparison would
// prove nothing.
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QPainter>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

#include "model/status_ring.h"
#include "tests/ui/ui_fixture.h"
#include "tools/emulator/moving_inputs.h"
#include "ui/main/trend_view.h"

namespace rkv::test {
namespace {

using rkv::ui::TrendView;

constexpr int64_t kStart = 1'797'400'000'000;

class TrendLayer : public ::testing::Test {
protected:
    TrendLayer() { TestApplication(); }

    // Status reads every 500 ms from the moving emulator: waves, sensor
    // breaks, the DI toggling.
    void feed(StatusRing& ring, int samples) {
        StatusBlock status{};
        for (int i = 0; i < samples; ++i, ++next_) {
            inputs_.apply(status, static_cast<double>(next_) * 0.5);
            ring.push(SampleFromStatus(status, kStart + next_ * 500));
        }
    }

    static void show(TrendView& view, int64_t span, uint32_t channels, int width = 700) {
        view.resize(width, 420);
        view.setSpan(span);
        for (int c = 0; c < kStatusChannelCount; ++c) view.setChannelVisible(c, (channels & (1u << c)) != 0);
    }

    // A ring of `samples` status reads, the clock at the newest.
    StatusRing& filledRing(int samples, size_t capacity = StatusRing::kDayCapacity) {
        ring_ = std::make_unique<StatusRing>(capacity);
        feed(*ring_, samples);
        now_ = ring_->newestTime();
        return *ring_;
    }

    // A view of `ring` following the fixture's clock.
    std::unique_ptr<TrendView> viewOf(const StatusRing& ring, int64_t span, uint32_t channels, int width = 700) {
        auto view = std::make_unique<TrendView>(ring);
        view->setClock([this] { return now_; });
        show(*view, span, channels, width);
        return view;
    }

    static QImage draw(TrendView& view) {
        QImage image(view.size() * view.devicePixelRatioF(), QImage::Format_RGB32);
        image.setDevicePixelRatio(view.devicePixelRatioF());
        QPainter p(&image);
        view.render(&p);
        return image;
    }

    // The same view drawn from nothing.
    QImage drawnAnew(const StatusRing& ring, const TrendView& like, uint32_t channels) {
        const auto fresh = viewOf(ring, like.span(), channels, like.width());
        if (!like.following()) fresh->setEndTime(like.endTime());
        return draw(*fresh);
    }

    // The first pixel where two frames differ, for the failure message.
    static std::string firstDifference(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return "sizes differ";
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
        return "none";
    }

    MovingInputs inputs_;
    std::unique_ptr<StatusRing> ring_;
    int64_t next_ = 0;
    int64_t now_ = 0;
};

constexpr uint32_t kAll = (1u << kStatusChannelCount) - 1;
constexpr uint32_t kTemperatures = 0xF;
constexpr uint32_t kDiscrete = 0x3Fu << kFirstDiChannel;

struct FollowCase {
    const char* name;
    int64_t span;
    uint32_t channels;
    int samplesPerFrame;  // new status reads between two frames
    bool linkLost;        // the link is lost before some of the frames
    size_t capacity;      // a small ring drops its oldest samples
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

// The kept image moves by whole device pixels only: at a scale such as 150 %
// a column is not one, and every frame is drawn anew (and must look the same).
bool MovesByWholePixels(const TrendView& view) {
    return std::abs(view.devicePixelRatioF() - std::round(view.devicePixelRatioF())) < 1e-9;
}

class FollowingTest : public TrendLayer, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowingTest, EveryFrameLooksAsIfDrawnAnewWhileOnlyNewColumnsAreDrawn) {
    const FollowCase& c = GetParam();
    StatusRing& ring = filledRing(static_cast<int>(c.span / 500), c.capacity);  // a full view
    const auto owned = viewOf(ring, c.span, c.channels);
    TrendView& view = *owned;
    draw(view);
    ASSERT_EQ(view.columnsRedrawn(), view.plotRect().width());
    int moved = 0;
    for (int frame = 0; frame < 12; ++frame) {
        if (c.linkLost && frame % 4 == 1) ring.markLinkLost();
        feed(ring, c.samplesPerFrame);
        now_ = ring.newestTime();
        const QImage kept = draw(view);
        const QImage anew = drawnAnew(ring, view, c.channels);
        ASSERT_TRUE(kept == anew) << c.name << ", frame " << frame << ": " << firstDifference(kept, anew);
        if (view.columnsRedrawn() < view.plotRect().width() / 4) ++moved;
    }
    // The scale may change with the data now and then, which draws all anew;
    // most frames must only move the kept image.
    if (MovesByWholePixels(view)) {
        EXPECT_GE(moved, 8) << c.name << ": the kept image was drawn anew " << 12 - moved << " times of 12";
    } else {
        EXPECT_EQ(moved, 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, FollowingTest,
    ::testing::Values(
        // 1 h over about 620 columns: 6 s a column, three reads a frame move it by half a column.
        FollowCase{"1 h, all channels, a column at a time", 3600'000, kAll, 12, false, StatusRing::kDayCapacity},
        FollowCase{"1 h, temperatures, reads that fill part of a column", 3600'000, kTemperatures, 3, false,
                   StatusRing::kDayCapacity},
        FollowCase{"1 h, the DI steps, several columns a frame", 3600'000, kDiscrete, 70, false,
                   StatusRing::kDayCapacity},
        FollowCase{"1 h, the link lost now and then", 3600'000, kAll, 20, true, StatusRing::kDayCapacity},
        FollowCase{"1 h, a full ring dropping its oldest reads", 3600'000, kAll, 12, false, 7000},
        FollowCase{"10 min, all channels", 600'000, kAll, 3, true, StatusRing::kDayCapacity}),
    [](const ::testing::TestParamInfo<FollowCase>& param) { return "Case" + std::to_string(param.index); });

TEST_F(TrendLayer, ANewFrameWithNothingNewDrawsNothingAnew) {
    StatusRing& ring = filledRing(8000);
    const auto owned = viewOf(ring, 3600'000, kAll);
    TrendView& view = *owned;
    const QImage first = draw(view);
    view.setCursorTime(now_ - 600'000);  // the cursor is drawn over the kept image
    const QImage withCursor = draw(view);
    EXPECT_EQ(view.columnsRedrawn(), 0);
    EXPECT_FALSE(first == withCursor);
    view.setCursorTime(std::nullopt);
    EXPECT_TRUE(draw(view) == first);
    EXPECT_EQ(view.columnsRedrawn(), 0);
}

TEST_F(TrendLayer, DraggingBackMovesTheKeptImageTheOtherWay) {
    StatusRing& ring = filledRing(9000);
    const auto owned = viewOf(ring, 3600'000, kAll);
    TrendView& view = *owned;
    draw(view);
    const int64_t perColumn = view.span() / view.plotRect().width();
    int64_t end = now_;
    for (int step : {3, 1, 25, 7}) {
        end -= step * perColumn;
        view.setEndTime(end);
        const QImage kept = draw(view);
        const QImage anew = drawnAnew(ring, view, kAll);
        ASSERT_TRUE(kept == anew) << "back by " << step << " columns: " << firstDifference(kept, anew);
        if (MovesByWholePixels(view)) {
            EXPECT_LT(view.columnsRedrawn(), view.plotRect().width() / 4) << "back by " << step << " columns";
        }
    }
}

TEST_F(TrendLayer, AChangedViewIsDrawnAnew) {
    StatusRing& ring = filledRing(9000);
    const auto owned = viewOf(ring, 3600'000, kTemperatures);
    TrendView& view = *owned;
    draw(view);
    struct Change {
        const char* what;
        std::function<void()> apply;
        uint32_t channels;
    };
    const Change changes[] = {
        {"a channel ticked", [&] { view.setChannelVisible(5, true); }, kTemperatures | 1u << 5},
        {"the span", [&] { view.setSpan(600'000); }, kTemperatures | 1u << 5},
        {"a manual scale", [&] { view.setManualRange(ChannelAxis::Celsius, std::pair{-50.0, 150.0}); },
         kTemperatures | 1u << 5},
        {"the size", [&] { view.resize(800, 420); }, kTemperatures | 1u << 5},
    };
    for (const Change& change : changes) {
        change.apply();
        const QImage kept = draw(view);
        EXPECT_EQ(view.columnsRedrawn(), view.plotRect().width()) << change.what;
        const auto fresh = viewOf(ring, view.span(), change.channels, view.width());
        fresh->resize(view.size());
        fresh->setManualRange(ChannelAxis::Celsius, view.manualRange(ChannelAxis::Celsius));
        EXPECT_TRUE(kept == draw(*fresh)) << change.what;
    }
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(TrendLayer, NewSamplesRepaintAtMostOnceAnIntervalAndNoneIsLeftUndrawn) {
    StatusRing& ring = filledRing(200);
    const auto owned = viewOf(ring, 60'000, kTemperatures);
    TrendView& view = *owned;
    view.setRepaintInterval(300);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(400);  // the first paint, and the interval since it over
    auto addSample = [&] {
        feed(ring, 1);
        now_ = ring.newestTime();
        view.samplesAdded();
        QCoreApplication::processEvents();
    };

    counter.paints = 0;
    addSample();  // half a second of a minute: many pixels
    EXPECT_EQ(counter.paints, 1) << "a sample after a quiet interval is drawn at once";
    addSample();
    addSample();
    EXPECT_EQ(counter.paints, 1) << "samples within the interval wait";
    QTest::qWait(500);
    EXPECT_EQ(counter.paints, 2) << "the waiting samples are drawn when no further one comes";
    QTest::qWait(400);
    EXPECT_EQ(counter.paints, 2) << "nothing new, no repaint";

    view.setFollowing(false);
    QTest::qWait(400);
    counter.paints = 0;
    addSample();
    QTest::qWait(400);
    EXPECT_EQ(counter.paints, 0) << "a paused chart does not move";
}

}  // namespace
}  // namespace rkv::test
