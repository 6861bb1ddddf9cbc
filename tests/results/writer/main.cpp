// Writes COUNT records into a register, as one program of several writing
// at once: tolvane_results_writer WHERE DATA_FOLDER COUNT TAG. Exits 1 at
// the first record the register did not take.
#include "results/example_record.h"
#include "results/result_recorder.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: tolvane_results_writer WHERE DATA_FOLDER COUNT TAG\n", stderr);
        return 2;
    }
    QString error;
    const auto location = ParseRegisterLocation(QString::fromLocal8Bit(argv[1]), &error);
    if (!location) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    ResultRecorder recorder(*location, QString::fromLocal8Bit(argv[2]));
    const int count = std::atoi(argv[3]);
    const QString tag = QString::fromLocal8Bit(argv[4]);
    for (int i = 0; i < count; ++i) {
        ResultRecord record = ExampleRecord(QStringLiteral("%1-%2").arg(tag).arg(i), i);
        const RecordOutcome outcome = RecordResult(recorder, record, ResultOrigin::Cli);
        if (outcome.Fate != RecordFate::Recorded) {
            std::fprintf(stderr, "record %d not recorded: %s\n", i, qPrintable(outcome.Problem));
            return 1;
        }
    }
    return 0;
}
