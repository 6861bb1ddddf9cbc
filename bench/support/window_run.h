#pragma once

// What the benchmarks that drive the whole window over a real link share:
// the process's CPU time, waiting on the event loop, and a run started as
// a user starts one.

#include "window/main_window.h"
#include "window/mca_setup_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <sys/resource.h>

#include <cstdio>
#include <functional>

inline double ProcessCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The arguments both programs take: --port PATH, --channels N, --seconds S;
// every other "--name value" pair is kept, in order, in `Other`.
struct RunArguments {
    QString Port;
    int Channels = 2048;
    double Seconds = 0;
    QStringList Other;
};

inline RunArguments ReadRunArguments(const QStringList& args, double seconds)
{
    RunArguments r;
    r.Seconds = seconds;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--port"))
            r.Port = args[i + 1];
        else if (args[i] == QLatin1String("--channels"))
            r.Channels = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seconds"))
            r.Seconds = args[i + 1].toDouble();
        else
            r.Other << args[i] << args[i + 1];
    }
    return r;
}

// Runs the event loop, without keeping a core busy, until `done` holds or
// `seconds` have passed.
inline bool WaitFor(const std::function<bool()>& done, double seconds)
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

// "OpenMCA", the set-up dialog filled in as a user does (the channel count
// and an hour's preset), then "Start"; false after a message on stderr
// naming `program` when the analyser does not answer or the run does not
// start.
inline bool StartRun(TForm1& form, int channels, const QString& port, const char* program)
{
    form.McaOpen->click();
    if (!WaitFor([&] { return form.McaStart->isEnabled(); }, 10)) {
        std::fprintf(stderr, "%s: no analyser on %s\n", program, qPrintable(port));
        return false;
    }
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
        std::fprintf(stderr, "%s: the run did not start\n", program);
        return false;
    }
    return true;
}
