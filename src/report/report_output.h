#pragma once

#include <QDateTime>
#include <QString>

// Where "Plot" and "H.Copy" put their page. With a printer installed it
// goes to the default printer; with none (a lab laptop, a test machine) it
// becomes a PDF file in a folder, named with the date and time.
struct ReportOutput {
    // Off: always write the PDF, even where a printer is installed.
    bool UsePrinter = true;
    // Empty: the user's documents folder, or the home folder without one.
    QString PdfFolder;
};

QString ReportPdfFolder(const ReportOutput& output);

// A path for a new PDF in `folder`, "tolvane-<kind>-yyyy-MM-dd-hhmmss.pdf";
// a file already there is never overwritten: a number is added instead.
QString NewReportPdfPath(const QString& folder, const QString& kind, const QDateTime& now);
