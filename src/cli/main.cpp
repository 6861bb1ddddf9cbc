#include "cli/cli_commands.h"
#include "cli/cli_measure.h"
#include "state/number_locale.h"

#include <QGuiApplication>
#include <QStringDecoder>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void RequestStop(int) { CliStopRequested().store(true); }

// The tool speaks through its own messages; the toolkit's notes (such as
// a missing runtime directory) would only clutter a script's stderr.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::cerr << message.toLocal8Bit().constData() << '\n';
}

// An argument's bytes with those outside printable ASCII as \xNN.
std::string Escaped(const char* bytes)
{
    std::string text;
    for (const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes); *b; ++b) {
        if (*b >= 0x20 && *b < 0x7F && *b != '\\') {
            text += char(*b);
        } else {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[*b >> 4];
            text += digits[*b & 15];
        }
    }
    return text;
}

// The toolkit decodes arguments as UTF-8 and opens files under UTF-8 names,
// so bytes that are no UTF-8 would become U+FFFD: two different names
// would write one file, and an existing file could not be found. Such an
// argument is refused before anything is done.
bool ArgumentsAreUtf8(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // Stateless: a lead byte at the very end is an error too, not the
        // start of a character still to come.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        [[maybe_unused]] const QString decoded = utf8.decode(QByteArrayView(argv[i], qsizetype(std::strlen(argv[i]))));
        if (utf8.hasError()) {
            std::cerr << "tolvane-cli: argument " << i << " (\"" << Escaped(argv[i])
                      << "\") is not UTF-8 text; names and labels are taken in UTF-8 only\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ArgumentsAreUtf8(argc, argv))
        return 1;
    // The program's state draws its plot off screen; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    QGuiApplication app(argc, argv);
    UseCNumbers();
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return RunCli(arguments, std::cout, std::cerr);
}
