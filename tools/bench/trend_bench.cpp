// The trend's cost: the resident memory a day of samples adds (the ring at
// two status reads a second, all 21 channels), and the time to draw the 24 h
// span of every channel 1920 pixels wide, against drawing one channel. The
// samples come from the emulator's moving inputs, sensor breaks included:
// waves of a minute or two, so at 24 h every pixel column spans the whole
// swing (the worst case for drawing); a calm day of slow waves follows.
// The view keeps its pixel columns and the picture drawn from them between
// frames, so four frames are measured: the view unchanged (a repaint: the
// picture copied), following (the newest column recomputed, the picture
// moved by a pixel and the changed columns drawn, as every 45 s at this
// span), a scale change (the picture drawn anew from the kept columns) and
// a span change (every column recomputed and the picture drawn anew).
//
//   rkv210_trend_bench [frames] [--png FILE] [--frames FILE]   (offscreen: QT_QPA_PLATFORM=offscreen)
//
// --png writes the all-channel 24 h frame, to look at. --frames writes a
// line for every frame drawn (warm-up included): what was measured, its
// number and a hash of the picture's bytes, so that two builds of the view
// can be compared frame by frame (the samples are the same on every run).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <type_traits>
#include <vector>

#include "model/status_ring.h"
#include "tools/emulator/moving_inputs.h"
#include "ui/main/trend_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident set size in bytes, from /proc/self/statm.
long long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

struct Timing {
    double median = 0, mean = 0, best = 0;
    double cpu = 0;  // the median of the thread's CPU time a frame
};

// The thread's CPU time, milliseconds: on a busy machine the wall clock
// also counts the time other programs ran.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The CPU time of the part a self-timing frame measures.
double frameCpuMs = 0;

// Called after each frame of a measurement with its name and number, outside
// the time measured (--frames).
std::function<void(const char*, int)> afterFrame;

// A 64-bit FNV-1a hash of an image's bytes, row by row (the padding at the
// end of a row left out).
uint64_t ImageHash(const QImage& image) {
    uint64_t h = 14695981039346656037ull;
    const auto rowBytes = static_cast<size_t>(image.width()) * static_cast<size_t>(image.depth() / 8);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (size_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

// A frame returning a double times itself (work before the drawing left out).
template <typename F>
Timing Measure(int frames, F frame, const char* name = nullptr) {
    std::vector<double> ms, cpu;
    frame();  // warm up
    if (name != nullptr && afterFrame) afterFrame(name, -1);
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        if constexpr (std::is_same_v<decltype(frame()), double>) {
            ms.push_back(frame());
            cpu.push_back(frameCpuMs);
        } else {
            frame();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            cpu.push_back(ThreadCpuMs() - cpuStart);
        }
        if (name != nullptr && afterFrame) afterFrame(name, i);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    Timing t;
    t.cpu = cpu[cpu.size() / 2];
    t.median = ms[ms.size() / 2];
    t.best = ms.front();
    for (double v : ms) t.mean += v / static_cast<double>(ms.size());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int frames = 40;
    const char* png = nullptr;
    const char* frameLog = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png = argv[++i];
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frameLog = argv[++i];
        else frames = std::max(5, std::atoi(argv[i]));
    }

    const long long before = ResidentBytes();
    rkv::StatusRing ring;  // a day at two reads a second
    rkv::MovingInputs inputs;
    const int64_t start = 1'797'400'000'000;
    const size_t samples = rkv::StatusRing::kDayCapacity;
    rkv::StatusBlock status{};
    const auto fillStart = Clock::now();
    for (size_t i = 0; i < samples; ++i) {
        const double seconds = static_cast<double>(i) * 0.5;
        inputs.apply(status, seconds);
        if (i % 20000 == 19999) ring.markLinkLost();  // a few reconnections
        ring.push(rkv::SampleFromStatus(status, start + static_cast<int64_t>(i) * 500));
    }
    const double fillMs = std::chrono::duration<double, std::milli>(Clock::now() - fillStart).count();
    const long long after = ResidentBytes();
    std::printf("samples: %zu (24 h at 2/s), ring arrays: %.1f MB\n", ring.size(),
                static_cast<double>(ring.memoryBytes()) / 1048576.0);
    std::printf("resident memory added: %.1f MB (target < 25 MB)\n", static_cast<double>(after - before) / 1048576.0);
    std::printf("filling: %.1f ms, %.2f us a sample\n", fillMs, fillMs * 1000.0 / static_cast<double>(samples));

    rkv::ui::TrendView view(ring);
    view.resize(1920 + 100, 900);
    view.setClock([&] { return ring.newestTime(); });
    view.setSpan(rkv::ui::TrendView::kMaxSpanMs);
    const int width = view.plotRect().width();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    auto draw = [&] {
        QPainter p(&image);
        view.render(&p);
    };
    std::ofstream log;
    if (frameLog != nullptr) {
        log.open(frameLog);
        if (!log) std::fprintf(stderr, "cannot write %s\n", frameLog);
        afterFrame = [&](const char* name, int frame) {
            char line[96];
            std::snprintf(line, sizeof line, "%s %d %016llx\n", name, frame,
                          static_cast<unsigned long long>(ImageHash(image)));
            log << line;
        };
    }

    for (int c = 0; c < rkv::kStatusChannelCount; ++c) view.setChannelVisible(c, true);
    const Timing all = Measure(frames, draw, "all");
    if (png != nullptr && !image.save(QString::fromLocal8Bit(png))) std::fprintf(stderr, "cannot write %s\n", png);
    // Following: the samples of one pixel column (45 s) arrive before each frame.
    size_t next = samples;
    const Timing following = Measure(frames, [&] {
        for (int i = 0; i < 90; ++i, ++next) {
            inputs.apply(status, static_cast<double>(next) * 0.5);
            ring.push(rkv::SampleFromStatus(status, start + static_cast<int64_t>(next) * 500));
        }
        const auto begin = Clock::now();
        const double cpuBegin = ThreadCpuMs();
        draw();
        frameCpuMs = ThreadCpuMs() - cpuBegin;
        return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    }, "following");
    // Every column anew: the span changes between two frames.
    bool shorter = false;
    const Timing fresh = Measure(frames, [&] {
        shorter = !shorter;
        view.setSpan(rkv::ui::TrendView::kMaxSpanMs - (shorter ? 60'000 : 0));
        draw();
    }, "span");
    view.setSpan(rkv::ui::TrendView::kMaxSpanMs);
    // The chart drawn anew with its columns kept: the scale of the volts
    // switches between manual and automatic before each frame.
    auto drawnAnew = [&](rkv::ui::TrendView& v, auto drawFrame, const char* name) {
        bool manual = false;
        const Timing t = Measure(frames, [&] {
            manual = !manual;
            v.setManualRange(rkv::ChannelAxis::Volts, manual ? std::optional(std::pair{-1.0, 12.0}) : std::nullopt);
            drawFrame();
        }, name);
        v.setManualRange(rkv::ChannelAxis::Volts, std::nullopt);
        return t;
    };
    const Timing redrawn = drawnAnew(view, draw, "scale");
    for (int c = 1; c < rkv::kStatusChannelCount; ++c) view.setChannelVisible(c, false);
    const Timing one = Measure(frames, draw, "one");
    for (int c = 0; c < rkv::kStatusChannelCount; ++c) view.setChannelVisible(c, false);
    const Timing none = Measure(frames, draw, "none");

    // A calmer day, as real temperatures and levels are: waves of hours with
    // a little noise, so each column spans a few pixels, not the whole panel.
    rkv::StatusRing calm;
    for (size_t i = 0; i < samples; ++i) {
        rkv::StatusSample s;
        s.timeMs = start + static_cast<int64_t>(i) * 500;
        const double t = static_cast<double>(i) * 0.5;
        for (int c = 0; c < rkv::kAnalogChannelCount; ++c)
            s.analog[c] = static_cast<float>(20.0 + c + 5.0 * std::sin(t / (3600.0 + 600.0 * c)) +
                                             0.05 * std::sin(t * 7.3 + c));
        s.di = static_cast<uint8_t>((i / 7200) & 0x3F);
        calm.push(s);
    }
    rkv::ui::TrendView calmView(calm);
    calmView.resize(view.size());
    calmView.setClock([&] { return calm.newestTime(); });
    calmView.setSpan(rkv::ui::TrendView::kMaxSpanMs);
    auto drawCalm = [&] {
        QPainter p(&image);
        calmView.render(&p);
    };
    for (int c = 0; c < rkv::kStatusChannelCount; ++c) calmView.setChannelVisible(c, true);
    const Timing calmAll = Measure(frames, drawCalm, "calm-all");
    const Timing calmRedrawn = drawnAnew(calmView, drawCalm, "calm-scale");
    for (int c = 1; c < rkv::kStatusChannelCount; ++c) calmView.setChannelVisible(c, false);
    const Timing calmOne = Measure(frames, drawCalm, "calm-one");

    // The span query alone, every channel, one bucket a pixel.
    std::vector<rkv::SpanBucket> buckets(static_cast<size_t>(width));
    std::vector<size_t> bounds;
    const Timing query = Measure(frames, [&] {
        ring.bucketBounds(ring.newestTime() - rkv::ui::TrendView::kMaxSpanMs, ring.newestTime(), buckets.size(), bounds);
        for (int c = 0; c < rkv::kStatusChannelCount; ++c) ring.query(c, bounds, buckets);
    });

    std::printf("plot width: %d px, frames: %d\n", width, frames);
    std::printf("draw 24 h, all 21 channels: median %.2f ms, mean %.2f, best %.2f (target < 4 ms; view unchanged)\n",
                all.median, all.mean, all.best);
    std::printf("  following, a column new:  median %.2f ms, mean %.2f, best %.2f\n", following.median,
                following.mean, following.best);
    std::printf("  span changed, all anew:   median %.2f ms, mean %.2f, best %.2f\n", fresh.median, fresh.mean,
                fresh.best);
    std::printf("  scale changed, drawn anew: median %.2f ms, mean %.2f, best %.2f (columns kept)\n", redrawn.median,
                redrawn.mean, redrawn.best);
    std::printf("draw 24 h, one channel:     median %.2f ms, mean %.2f, best %.2f\n", one.median, one.mean, one.best);
    std::printf("draw axes only, no channel: median %.2f ms\n", none.median);
    // Ratios within this run, against one channel with nothing new: a busy
    // machine slows both sides alike.
    std::printf("ratios to one channel, this run: nothing new %.1f, following %.1f, scale changed %.1f, span "
                "changed %.1f\n",
                all.median / one.median, following.median / one.median, redrawn.median / one.median,
                fresh.median / one.median);
    std::printf("calm day, all 21 channels:  median %.2f ms, best %.2f; one channel: median %.2f ms; ratio %.1f\n",
                calmAll.median, calmAll.best, calmOne.median, calmAll.median / calmOne.median);
    std::printf("  calm day, drawn anew:     median %.2f ms, best %.2f (columns kept)\n", calmRedrawn.median,
                calmRedrawn.best);
    std::printf("span query alone, 21 channels x %d buckets: median %.2f ms\n", width, query.median);
    std::printf("thread CPU time a frame, medians: nothing new %.2f ms, following %.2f, scale changed %.2f, span "
                "changed %.2f, one channel %.2f, span query alone %.2f\n",
                all.cpu, following.cpu, redrawn.cpu, fresh.cpu, one.cpu, query.cpu);
    return 0;
}
