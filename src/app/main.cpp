/*
 * Starts the Qt application, sets its name, version and font, and parses the command line. It then
 * opens the main window and runs the event loop.
 */
#include "app/app_options.h"
#include "app/canvas.h"
#include "app/main_window.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.2"));
    QApplication::setFont(UiFont());

    QString error;
    const std::optional<AppOptions> options = ParseAppOptions(QApplication::arguments(), &error);
    if (!options) {
        // A bad option prints the error and then the usage text to stderr and exits with 2. Help
        // goes to stdout and exits with 0.
        std::fprintf(stderr, "tolvane: %s\n%s", qPrintable(error), AppUsage);
        return 2;
    }
    if (options->ShowHelp) {
        std::fputs(AppUsage, stdout);
        return 0;
    }

    // The form lives on the stack of main, so it outlives the event loop that exec runs.
    TForm1 form(*options);
    form.show();
    return QApplication::exec();
}
