/*
 * Picks where a report PDF goes and gives it a name no file has yet. A set folder wins, then the
 * user's documents folder if it exists as a folder, then the home folder. The name carries the
 * kind and the time to the second.
 */
#include "report/report_output.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ReportPdfFolder(const ReportOutput& output)
{
    if (!output.PdfFolder.isEmpty())
        return output.PdfFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString NewReportPdfPath(const QString& folder, const QString& kind, const QDateTime& now)
{
    const QDir dir(folder);
    const QString stem = QStringLiteral("tolvane-%1-%2").arg(kind, now.toString(QStringLiteral("yyyy-MM-dd-hhmmss")));
    QString path = dir.filePath(stem + QStringLiteral(".pdf"));
    // The count starts at 2, so a second report in the same second becomes "<stem>-2.pdf", then
    // "<stem>-3.pdf", and so on.
    for (int copy = 2; QFileInfo::exists(path); ++copy)
        path = dir.filePath(QStringLiteral("%1-%2.pdf").arg(stem).arg(copy));
    return path;
}
