// How quickly the window's thread answers while a run reads the analyser
// over a real link: the window drives the analyser on --port PATH (as
// bench/window_response.sh serves it with tolvane-sim), and another thread
// posts an event to the window's thread every 10 ms. The delay of each
// event, from posting to handling, is what a click or a key press would
// wait. Also the process's share of one core over the same period, and how
// often a new status reached the window.
//
//   tolvane_window_response --port PATH [--channels N] [--seconds S]

#include "window/main_window.h"
#include "window/mca_setup_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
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

double CpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop, without keeping a core busy, until `done` holds or
// `seconds` have passed.
bool WaitFor(const std::function<bool()>& done, double seconds)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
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
    QString port;
    int channels = 2048;
    double seconds = 30;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--port"))
            port = args[i + 1];
        else if (args[i] == QLatin1String("--channels"))
            channels = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "usage: tolvane_window_response --port PATH [--channels N] [--seconds S]\n");
        return 2;
    }

    AppOptions options;
    options.SerialPort = port;
    TForm1 form(options);
    form.McaOpen->click();
    if (!WaitFor([&] { return form.McaStart->isEnabled(); }, 10)) {
        std::fprintf(stderr, "tolvane_window_response: no analyser on %s\n", qPrintable(port));
        return 1;
    }
    // The set-up dialog, as a user fills it in: the channel count and an
    // hour's preset.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TXMCA1SetUp*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (QRadioButton* b : {dialog->m512ch, dialog->m1024ch, dialog->m2048ch, dialog->m4096ch})
            if (b->text().startsWith(QString::number(channels)))
                b->setChecked(true);
        dialog->PresetRT->setText(QStringLiteral("3600"));
        dialog->OkButton->click();
    });
    form.Button10->click();
    WaitFor([&] { return form.State().ChannelCount == channels; }, 10);
    form.McaStart->click();
    if (!WaitFor([&] { return form.State().Running == 1; }, 10)) {
        std::fprintf(stderr, "tolvane_window_response: the run did not start\n");
        return 1;
    }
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
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = SteadyClock::now();
    WaitFor([] { return false; }, seconds);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wallBefore).count();
    const double cpu = CpuSeconds() - cpuBefore;
    posting = false;
    poster.join();
    QApplication::processEvents();

    std::printf("%d channels: %zu events; delay median %.1f ms, 99th percentile %.1f ms, max %.1f ms; "
                "%.1f new readings/s; %.2f %% of one core\n",
                form.State().ChannelCount, delays.size(), Percentile(delays, 0.5), Percentile(delays, 0.99),
                delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()), refreshes / wall,
                100.0 * cpu / wall);
    form.close();
    return 0;
}
