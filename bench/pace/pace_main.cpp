// The pace of the link as the running window has it: the window drives the
// analyser on --port PATH (bench/link_pace.sh serves it with tolvane-sim and
// its model of the USB bridge), a run is started with the channel count
// given, and then, for --seconds, nothing else happens: no events are
// posted, no timers of the harness run. Prints the new readings a second
// (status reads "$R0;" that went through, counted on the link's thread as
// the driver calls pass) and the process's CPU time over the same period
// as a share of one core, split into the window's thread and the others
// (the link's thread above all), from getrusage and the thread's own clock.
//
//   tolvane_link_pace --port PATH [--channels N] [--seconds S]
//                     [--latency-timer MS] [--cpu-share PERCENT]

#include "device/bridge_choice.h"
#include "device/forwarding_bridge.h"
#include "device/serial_bridge.h"
#include "state/app_options.h"
#include "support/window_run.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The serial bridge, counting the status reads written through it.
class CountingBridge final : public ForwardingBridge {
public:
    explicit CountingBridge(std::unique_ptr<UsbBridge> inner) : ForwardingBridge(*inner), inner_(std::move(inner)) {}
    int Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        const int status = ForwardingBridge::Write(handle, bytes, written);
        if (status == BridgeOk && bytes.size() == 4 && std::memcmp(bytes.data(), "$R0;", 4) == 0)
            statusReads.fetch_add(1, std::memory_order_relaxed);
        return status;
    }
    std::atomic<long> statusReads{0};

private:
    std::unique_ptr<UsbBridge> inner_;
};

// The times the process's threads were switched out (gave up the core to
// wait, or were made to): the window's thread and the others, the link's
// thread above all. From /proc/self/task/*/status.
struct Switches {
    long Window = 0, Others = 0;
};
Switches ContextSwitches()
{
    Switches s;
    const QString self = QString::number(::getpid());
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        long n = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        (tid == self ? s.Window : s.Others) += n;
    }
    return s;
}

// The event loop alone for `seconds`: nothing of the harness wakes it.
void Idle(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const RunArguments run = ReadRunArguments(app.arguments(), 20);
    const QString& port = run.Port;
    const int channels = run.Channels;
    const double seconds = run.Seconds;
    // The rest are the program's own options.
    QStringList programOptions = QStringList{QStringLiteral("tolvane")} + run.Other;
    if (port.isEmpty()) {
        std::fprintf(stderr, "usage: tolvane_link_pace --port PATH|usb [--channels N] [--seconds S] [program options]\n"
                             "  usb: the bridges the program lists itself (over libftdi, the emulated chip\n"
                             "  when libtolvane_usb_sim.so is in LD_PRELOAD)\n");
        return 2;
    }
    const bool listed = port == QLatin1String("usb");
    if (!listed)
        programOptions << QStringLiteral("--port") << port;
    QString error;
    const std::optional<AppOptions> options = ParseAppOptions(programOptions, &error);
    if (!options) {
        std::fprintf(stderr, "tolvane_link_pace: %s\n", qPrintable(error));
        return 2;
    }

    auto counting = std::make_unique<CountingBridge>(listed ? MakeBridge(*options)
                                                            : SerialBridge::ForPort(port.toStdString()));
    CountingBridge* counter = counting.get();
    TForm1 form(std::move(counting), std::make_shared<SystemClock>());
    form.UseLinkOptions(*options);
    if (!StartRun(form, channels, port, "tolvane_link_pace"))
        return 1;
    Idle(2);  // the first readings

    const long readsBefore = counter->statusReads.load();
    const Switches switchesBefore = ContextSwitches();
    const double cpuBefore = ProcessCpuSeconds(), windowBefore = ThreadCpuSeconds();
    const auto wallBefore = SteadyClock::now();
    Idle(seconds);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wallBefore).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore, window = ThreadCpuSeconds() - windowBefore;
    const long reads = counter->statusReads.load() - readsBefore;
    const Switches switchesAfter = ContextSwitches();
    const double perReading = reads > 0 ? 1.0 / double(reads) : 0.0;

    std::printf("%d channels: %.2f readings/s, %.2f %% of one core (window thread %.2f %%, other threads %.2f %%), "
                "%.2f ms CPU a reading, %.0f wake-ups a reading (window %.0f, others %.0f), over %.0f s\n",
                form.State().ChannelCount, double(reads) / wall, 100 * cpu / wall, 100 * window / wall,
                100 * (cpu - window) / wall, 1000 * cpu * perReading,
                double(switchesAfter.Window + switchesAfter.Others - switchesBefore.Window - switchesBefore.Others) *
                    perReading,
                double(switchesAfter.Window - switchesBefore.Window) * perReading,
                double(switchesAfter.Others - switchesBefore.Others) * perReading, wall);
    form.close();
    return 0;
}
