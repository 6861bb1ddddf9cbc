// How quickly the window's thread answers while a run reads the analyser
// over a real link: the window drives the analyser on --port PATH (as
// bench/window_response.sh serves it with tolvane-sim), and another thread
// posts an event to the window's thread every 10 ms. The delay of each
// event, from posting to handling, is what a click or a key press would
// wait. Also the process's share of one core over the same period, and how
// often a new status reached the window.
//
// Then click-to-effect: pointer clicks into the plot during the run, each
// timed from the click until the cursor's channel shows in its read-out,
// and "Stop" pressed during a run, timed until the window shows the run
// stopped (the stop applied, the read-outs copied and the timer halted). Clicks land at spread-out moments of the
// link's ticks.
//
//   tolvane_window_response --port PATH [--channels N] [--seconds S] [--clicks N] [--stops N]

#include "display/cursor_rules.h"
#include "window/main_window.h"
#include "window/plot_box.h"
#include "support/window_run.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Posts a left-button press and release at `at` in `widget`, as the pointer
// would: the click goes through the window's event loop.
void PostClick(QWidget* widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// Milliseconds from now until `shown` holds, checked every millisecond on
// the window's thread; a negative number when it did not within 5 s.
double MillisecondsUntil(const std::function<bool()>& shown)
{
    const auto start = SteadyClock::now();
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    double took = -1;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (shown()) {
            took = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
            loop.quit();
        }
    });
    check.start(1);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return took;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const RunArguments run = ReadRunArguments(app.arguments(), 30);
    const QString& port = run.Port;
    const int channels = run.Channels;
    const double seconds = run.Seconds;
    int clicks = 0;
    int stops = 0;
    for (int i = 0; i + 1 < run.Other.size(); i += 2) {
        if (run.Other[i] == QLatin1String("--clicks"))
            clicks = run.Other[i + 1].toInt();
        else if (run.Other[i] == QLatin1String("--stops"))
            stops = run.Other[i + 1].toInt();
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "usage: tolvane_window_response --port PATH [--channels N] [--seconds S]\n");
        return 2;
    }

    AppOptions options;
    options.SerialPort = port;
    TForm1 form(options);
    if (!StartRun(form, channels, port, "tolvane_window_response"))
        return 1;
    WaitFor([] { return false; }, 2);  // the first ticks

    std::vector<double> delays;
    int refreshes = 0;
    float lastPoll = form.State().PollTime;
    std::atomic<bool> posting{true};
    QObject receiver;
    std::thread poster([&] {
        auto next = SteadyClock::now();
        while (posting.load()) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            const auto posted = SteadyClock::now();
            QMetaObject::invokeMethod(
                &receiver,
                [&, posted] {
                    delays.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - posted).count());
                    if (form.State().PollTime != lastPoll) {
                        lastPoll = form.State().PollTime;
                        ++refreshes;
                    }
                },
                Qt::QueuedConnection);
        }
    });
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = SteadyClock::now();
    WaitFor([] { return false; }, seconds);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wallBefore).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    posting = false;
    poster.join();
    QApplication::processEvents();

    std::printf("%d channels: %zu events; delay median %.1f ms, 99th percentile %.1f ms, max %.1f ms; "
                "%.1f new readings/s; %.2f %% of one core\n",
                form.State().ChannelCount, delays.size(), Percentile(delays, 0.5), Percentile(delays, 0.99),
                delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()), refreshes / wall,
                100.0 * cpu / wall);

    if (clicks > 0) {
        std::vector<double> clickMs;
        for (int i = 0; i < clicks; ++i) {
            // Spread over a tick: a click may come at any moment of the reads.
            WaitFor([] { return false; }, 0.05 + 0.001 * double((i * 37) % 150));
            const int x = PlotLeftEdge + 100 + 200 * (i % 2);
            const QString channel = QString::number(
                std::clamp<std::int64_t>(ChannelAtColumn(form.State(), x - PlotLeftEdge), 0, channels - 1));
            if (form.Label3->text() == channel)
                continue;
            PostClick(form.PaintBox1, QPoint(x, 100));
            const double ms = MillisecondsUntil([&] { return form.Label3->text() == channel; });
            if (ms >= 0)
                clickMs.push_back(ms);
        }
        std::printf("%d channels: plot click to cursor shown: median %.0f ms, 90th percentile %.0f ms, max %.0f ms "
                    "(%zu of %d clicks)\n",
                    channels, Percentile(clickMs, 0.5), Percentile(clickMs, 0.9),
                    clickMs.empty() ? 0.0 : *std::max_element(clickMs.begin(), clickMs.end()), clickMs.size(),
                    clicks);
    }
    if (stops > 0) {
        std::vector<double> stopMs;
        for (int i = 0; i < stops; ++i) {
            if (i > 0) {
                form.McaStart->click();
                WaitFor([&] { return form.State().Running == 1; }, 10);
            }
            WaitFor([] { return false; }, 0.5 + 0.001 * double((i * 53) % 200));
            QMetaObject::invokeMethod(form.McaStop, &QPushButton::click, Qt::QueuedConnection);
            const double ms = MillisecondsUntil([&] { return form.State().Running == 0 && !form.Timer1->isActive(); });
            if (ms >= 0)
                stopMs.push_back(ms);
        }
        std::printf("%d channels: Stop to stopped run shown: median %.0f ms, 90th percentile %.0f ms, max %.0f ms "
                    "(%zu of %d stops)\n",
                    channels, Percentile(stopMs, 0.5), Percentile(stopMs, 0.9),
                    stopMs.empty() ? 0.0 : *std::max_element(stopMs.begin(), stopMs.end()), stopMs.size(), stops);
    }
    form.close();
    return 0;
}
