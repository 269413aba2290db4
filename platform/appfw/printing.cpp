// SPDX-License-Identifier: MIT
#include "platform/appfw/printing.h"

#include <cerrno>
#include <vector>

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/appfw/application.h"
#include "platform/appfw/mdiframe.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/view.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "platform/gdi/canvas.h"

namespace plat::appfw {

namespace {

// Prints a view, shows its preview or writes it to a PDF file, with the dialogs behind a presenter
// that tests can replace. printView() settles the output, lets the view prepare, and then has
// printPages() draw through the view's hooks, directly or once for each preview repaint. Without a
// printer the pages go to a temporary PDF file first, and its bytes are then saved under the name
// the user chose. The presenters form a stack whose top is in use, with the system's dialogs below
// it.
class SystemPrintPresenter : public PrintPresenter {
public:
    bool hasPrinter() override
    {
        // Both must hold: printers without a default one count as no printer, and the job then
        // goes to a PDF file.
        return !QPrinterInfo::availablePrinters().isEmpty() &&
               !QPrinterInfo::defaultPrinter().isNull();
    }
    bool printDialog(QWidget* parent, QPrinter& printer, PrintInfo& info) override
    {
        QPrintDialog dialog(&printer, parent);
        // The limits bound the range the user can type; the choice comes back in the printer's
        // fromPage() and toPage(), which printPages() reads.
        dialog.setMinMax(info.minPage, info.maxPage);
        return dialog.exec() == QDialog::Accepted;
    }
    void printPreview(QWidget* parent, QPrinter& printer,
                      const std::function<void(QPrinter*)>& paint) override
    {
        QPrintPreviewDialog dialog(&printer, parent);
        // The preview can ask for the pages more than once, for instance after a change of the
        // page layout. Holding paint by reference is enough because exec() returns only when the
        // dialog is done.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&paint](QPrinter* p) { paint(p); });
        dialog.exec();
    }
    bool pageSetupDialog(QWidget* parent, QPrinter& printer) override
    {
        QPageSetupDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

std::vector<PrintPresenter*>& presenterStack()
{
    static std::vector<PrintPresenter*> stack;
    return stack;
}

// Draws the job's pages onto `printer` through the view's hooks.
bool printPages(View& view, QPrinter& printer, PrintInfo& info)
{
    info.printer = &printer;
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    // The origin is the corner of the printable area, not of the paper. A Letter page with margins
    // of one inch at 600 dpi gives 3900 by 5400.
    info.drawRect = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(dpiX).size());
    plat::gdi::Canvas canvas(&printer, dpiX, dpiY, DT_RASPRINTER);
    // The canvas begins its painter on the first drawing call; an empty one starts the job, so
    // pages can be turned even before anything was drawn.
    canvas.patBlt(0, 0, 0, 0, PATCOPY);

    view.onBeginPrinting(canvas, info);
    int first = info.minPage;
    int last = info.maxPage;
    // A fromPage() of 0 means the user chose no range. Otherwise the two ranges are intersected: a
    // view with pages 1 to 10 and a choice of 8 to 12 prints 8 to 10. Ranges that do not meet
    // print no page, but the begin and end hooks still run.
    if (printer.fromPage() > 0 && printer.toPage() >= printer.fromPage()) {
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage());
    }
    bool ok = true;
    for (int page = first; page <= last; ++page) {
        info.currentPage = page;
        // A document that did not say how long it is prints one page.
        if (info.maxPage == 0xFFFF)
            info.continuePrinting = page == first;
        // Tested before the page is turned, so a job that ends here leaves no blank sheet.
        if (!info.continuePrinting)
            break;
        // The printer starts on its first page, so three pages need only two turns.
        if (page != first && !printer.newPage()) {
            ok = false;
            break;
        }
        view.onPrint(canvas, info);
    }
    // Runs after a failed page turn as well, so onBeginPrinting() has its counterpart on that path
    // too.
    view.onEndPrinting(canvas, info);
    canvas.flush();
    return ok && printer.printerState() != QPrinter::Error;
}

} // namespace

PrintPresenter& printPresenter()
{
    static SystemPrintPresenter system;
    auto& stack = presenterStack();
    return stack.empty() ? system : *stack.back();
}

// The replacement is not owned and must not be null, since printPresenter() dereferences the top
// of the stack. The destructor removes whatever is on top, so overrides must end in reverse order.
PrintPresenterOverride::PrintPresenterOverride(PrintPresenter* replacement)
{
    presenterStack().push_back(replacement);
}

PrintPresenterOverride::~PrintPresenterOverride()
{
    presenterStack().pop_back();
}

bool RecordingPrintPresenter::printDialog(QWidget*, QPrinter&, PrintInfo&)
{
    ++printDialogs;
    return answer;
}

void RecordingPrintPresenter::printPreview(QWidget*, QPrinter&,
                                           const std::function<void(QPrinter*)>& paint)
{
    // The preview is counted even if no temporary folder can be made. Otherwise the drawing really
    // runs, into a PDF file that goes with the folder, so a test exercises the view's hooks
    // without a dialog.
    ++previews;
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.filePath(QStringLiteral("preview.pdf")));
    paint(&pdf);
}

bool RecordingPrintPresenter::pageSetupDialog(QWidget*, QPrinter&)
{
    ++pageSetups;
    return answer;
}

bool printView(View& view, PrintJob job, const QString& printerName)
{
    Application* app = Application::instance();
    QWidget* parent = view.window();
    PrintPresenter& dialogs = printPresenter();

    // Each job gets its own printer with the application's layout and printer name copied in, so
    // what the job changes does not reach the application's settings.
    QPrinter printer(QPrinter::HighResolution);
    if (app) {
        const QPrinter& settings = app->printer();
        printer.setPageLayout(settings.pageLayout());
        if (settings.outputFormat() == QPrinter::NativeFormat && !settings.printerName().isEmpty())
            printer.setPrinterName(settings.printerName());
    }

    // A print to a file is made in a private folder and then written by the atomic save, which
    // refuses a device or FIFO in the file's place and keeps the old file's mode and owner.
    QTemporaryDir pdfFolder;
    QString pdfTarget;

    PrintInfo info;
    info.printer = &printer;
    info.direct = job == PrintJob::Direct;
    info.preview = job == PrintJob::Preview;

    // A printer named by the caller skips both the search for a printer and the PDF path. A
    // preview skips them too, since it can do without a printer.
    if (!printerName.isEmpty()) {
        printer.setPrinterName(printerName);
        if (!printer.isValid())
            return false;
    } else if (job != PrintJob::Preview && !dialogs.hasPrinter()) {
        // No printer: the job becomes a PDF file. Asked through File > Print, the user is told
        // why a save dialog stands where the print dialog would.
        if (job == PrintJob::Dialog)
            messageBox(IDS_FW_NO_PRINTER, MB_OK | MB_ICONINFORMATION);
        FileDialogRequest request;
        request.mode = FileDialogRequest::Mode::Save;
        request.defaultExtension = QStringLiteral(".pdf");
        request.filter = QStringLiteral("PDF Files (*.pdf)");
        request.overwritePrompt = true;
        request.pathMustExist = true;
        std::optional<QString> path = presenter().fileDialog(parent, request);
        // A cancelled dialog also returns false, with no message, so callers cannot tell it from a
        // failure.
        if (!path || path->isEmpty())
            return false;
        if (!pdfFolder.isValid())
            return false;
        // From here on a non-empty pdfTarget marks a job that still has to be copied to the user's
        // file after printing.
        pdfTarget = *path;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFolder.filePath(QStringLiteral("print.pdf")));
        info.toFile = true;
    }

    // The view can still call the job off. It is asked after the output is settled, so info.toFile
    // already tells it about a PDF job.
    if (!view.onPreparePrinting(info))
        return false;
    if (job == PrintJob::Preview) {
        bool ok = true;
        dialogs.printPreview(parent, printer, [&view, &info, &ok](QPrinter* target) {
            // printPages() writes the printer, the page and the drawing area into the info, so
            // each repaint gets a fresh copy. One failed pass makes the whole preview return
            // false.
            PrintInfo pass = info;
            ok = printPages(view, *target, pass) && ok;
        });
        return ok;
    }
    if (!printPages(view, printer, info))
        return false;
    if (pdfTarget.isEmpty())
        return true;
    // Read only once printPages() has returned and its canvas is destroyed.
    QFile made(printer.outputFileName());
    const QByteArray bytes = made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
    // A file that cannot be read or is empty counts as an input/output error, so the user's
    // existing file is not replaced by nothing.
    int err = bytes.isEmpty() ? EIO : 0;
    if (!err)
        err = plat::fs::saveFile(QFile::encodeName(pdfTarget).toStdString(),
                                 std::string_view(bytes.constData(), std::size_t(bytes.size())))
                  .error;
    if (err) {
        messageBox(QDir::toNativeSeparators(pdfTarget) + QStringLiteral(":\n") +
                       QString::fromStdString(plat::fs::systemErrorText(err)),
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

} // namespace plat::appfw
