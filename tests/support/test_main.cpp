#include "state/number_locale.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef TOLVANE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

// Image tests need a GUI application object and widget tests a widget one;
// with the offscreen platform both run on a machine without a display.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every activity result is recorded in the data folder; the tests'
    // results, and those of the programs they start, go to a folder of
    // their own, never into the home of whoever runs them.
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    // As every program of the project does.
    UseCNumbers();
    return RUN_ALL_TESTS();
}
