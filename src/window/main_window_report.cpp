#include "report/hard_copy.h"
#include "report/plot_report.h"
#include "report/report_output.h"
#include "window/main_window.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <functional>
#include <memory>
#include <optional>

// Handlers of printing.

namespace {

const QString PrintErrorText = QStringLiteral("Print Error !");

// The resolution of a PDF page: that of an office laser printer, so the
// report's lines, two and one printer pixels wide, stay visible.
constexpr int PdfResolution = 300;

// One page on the default printer, without a dialog, or in a new PDF file
// when no printer is installed. Returns what the status field should say
// afterwards: the PDF's path, "Print Error !" when no page could be made,
// nothing after a page went to the printer.
std::optional<QString> PrintPage(const ReportOutput& output, const QString& kind, const QDateTime& now,
                                 const std::function<void(QPainter&, QPrinter&)>& draw)
{
    const QPrinterInfo printerInfo = output.UsePrinter ? QPrinterInfo::defaultPrinter() : QPrinterInfo();
    std::unique_ptr<QPrinter> printer;
    QString pdfPath;
    if (!printerInfo.isNull()) {
        printer = std::make_unique<QPrinter>(printerInfo, QPrinter::HighResolution);
    } else {
        pdfPath = NewReportPdfPath(ReportPdfFolder(output), kind, now);
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(PdfResolution);
        printer->setOutputFileName(pdfPath);
    }
    printer->setDocName(QStringLiteral("Tolvane %1").arg(kind));

    QPainter painter;
    if (!painter.begin(printer.get()))
        return PrintErrorText;
    draw(painter, *printer);
    const bool ended = painter.end();
    if (pdfPath.isEmpty())
        return ended ? std::nullopt : std::optional(PrintErrorText);
    if (!ended || QFile(pdfPath).size() == 0) {
        QFile::remove(pdfPath);  // a file of our own, made just now: no half page is left behind
        return PrintErrorText;
    }
    return pdfPath;
}

}  // namespace

void TForm1::PlotLptClick()
{
    // The date and time of printing in the program's own year-first form,
    // as the status field shows them. The locale's forms can be wider
    // ("12 Dec 2026", "17:06:21 UTC") than the five text heights the report
    // leaves between date and time, and then run into each other.
    const QDateTime now = Clock_->Now();
    const report::PlotReportData data = report::ReportData(
        State_, now.toString(QStringLiteral("yyyy/MM/dd")), now.toString(QStringLiteral("hh:mm:ss")));
    const std::optional<QString> status = PrintPage(Printing, QStringLiteral("plot"), now,
        [&data](QPainter& painter, QPrinter& printer) {
            report::DrawPlotReport(painter, QSize(printer.width(), printer.height()), data);
        });
    if (status)
        State_.Readouts.Edit1 = *status;
}

void TForm1::PrintSpecClick()
{
    std::optional<QString> status;
    PrintInPaperColours(State_, [&] {
        // The window's client area at the page's top left, each of its
        // pixels (laid out at 96 per inch) scaled to the printer's.
        const QPixmap window = centralWidget()->grab();
        status = PrintPage(Printing, QStringLiteral("hcopy"), Clock_->Now(), [&window](QPainter& painter, QPrinter& printer) {
            const QSizeF size = window.deviceIndependentSize() * (printer.resolution() / 96.0);
            painter.drawPixmap(QRectF(QPointF(0, 0), size), window, QRectF(window.rect()));
        });
        return status != PrintErrorText;
    });
    if (status)
        State_.Readouts.Edit1 = *status;
}
