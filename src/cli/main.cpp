#include "cli/cli_commands.h"
#include "cli/cli_measure.h"

#include <QGuiApplication>
#include <csignal>
#include <iostream>

namespace {

void RequestStop(int) { CliStopRequested().store(true); }

// The tool speaks through its own messages; the toolkit's notes (such as
// a missing runtime directory) would only clutter a script's stderr.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::cerr << message.toLocal8Bit().constData() << '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    // The program's state draws its plot off screen; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    QGuiApplication app(argc, argv);
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return RunCli(arguments, std::cout, std::cerr);
}
