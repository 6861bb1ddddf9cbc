/*
 * Starts the program. The help and version options are answered before any display opens. Then the
 * application is built, number formatting is switched and the options left after the toolkit's own
 * are parsed. The results register location is chosen next, and the main window is shown until the
 * event loop ends. A bad option or location prints the message and the usage to standard error and
 * exits with status 2.
 */
#include "drawing/canvas.h"
#include "results/register_location.h"
#include "state/app_options.h"
#include "state/number_locale.h"
#include "state/program_version.h"
#include "window/main_window.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // The help and the version need no display.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(AppUsage, stdout);
            return 0;
        }
        if (qstrcmp(argv[i], "--version") == 0) {
            std::fputs(VersionLine("tolvane").toUtf8().constData(), stdout);
            return 0;
        }
    }

    // The toolkit takes its own options (-platform, -style, ...) out first.
    QApplication app(argc, argv);
    UseCNumbers();
    QString error;
    const std::optional<AppOptions> options = ParseAppOptions(QApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "tolvane: %s\n%s", qPrintable(error), AppUsage);
        return 2;
    }

    if (!ChooseRegisterLocation(options->Results, &error)) {
        std::fprintf(stderr, "tolvane: %s\n%s", qPrintable(error), AppUsage);
        return 2;
    }

    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationVersion(ProgramVersion());
    QApplication::setFont(UiFont());

    // The window gets the parsed options and checks the register location from them once more in
    // its constructor.
    TForm1 form(*options);
    form.show();
    return QApplication::exec();
}
