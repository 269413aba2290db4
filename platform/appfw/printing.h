// SPDX-License-Identifier: MIT
// Printing: the state of one print job (PrintInfo) and the print, preview and page setup dialogs
// behind a presenter that tests replace, so nothing blocks offscreen. With no printer installed
// the job asks for a PDF file through the save dialog and QPrinter writes PDF.
//
//   RecordingPrintPresenter rec;          // in a test: answers every dialog with OK
//   PrintPresenterOverride use(&rec);
#pragma once

#include <functional>

#include <QRect>
#include <QString>

class QPrinter;
class QWidget;

namespace plat::appfw {

class View;

// One print job, handed to the view's printing hooks.
struct PrintInfo {
    QPrinter* printer = nullptr; // the job's printer (owned by the job)
    bool direct = false;         // Print Direct: no dialog
    bool preview = false;        // drawing for the preview dialog
    bool toFile = false;         // no printer: a PDF file the save dialog chose
    int minPage = 1;             // the document's pages (onPreparePrinting may set maxPage)
    int maxPage = 0xFFFF;
    int currentPage = 1;          // the page onPrint draws
    bool continuePrinting = true; // onPrepareDC/onPrint may end the job after a page
    QRect drawRect;               // the printable page in device pixels
};

// Shows the printing dialogs. The default one uses QPrintDialog, QPrintPreviewDialog and
// QPageSetupDialog, and asks QPrinterInfo whether a printer is installed.
class PrintPresenter {
public:
    virtual ~PrintPresenter() = default;
    // Whether the system has a default printer.
    virtual bool hasPrinter() = 0;
    // The print dialog on `printer`; false when cancelled.
    virtual bool printDialog(QWidget* parent, QPrinter& printer, PrintInfo& info) = 0;
    // The preview dialog; `paint` draws the pages onto the printer it is given.
    virtual void printPreview(QWidget* parent, QPrinter& printer,
                              const std::function<void(QPrinter*)>& paint) = 0;
    // The page setup dialog on `printer`; false when cancelled.
    virtual bool pageSetupDialog(QWidget* parent, QPrinter& printer) = 0;
};

// The print presenter in use: the system's unless a PrintPresenterOverride is alive.
PrintPresenter& printPresenter();

// Puts `replacement` (not owned) in use for the life of the object; overrides nest (and end in
// the reverse order).
class PrintPresenterOverride {
public:
    explicit PrintPresenterOverride(PrintPresenter* replacement);
    ~PrintPresenterOverride();
    PrintPresenterOverride(const PrintPresenterOverride&) = delete;
    PrintPresenterOverride& operator=(const PrintPresenterOverride&) = delete;
};

// A print presenter for tests: records the dialogs asked for, answers them with `answer`, has a
// printer when `printerInstalled`; a preview runs `paint` once on a PDF printer writing to a
// temporary file that is removed at once.
class RecordingPrintPresenter : public PrintPresenter {
public:
    bool printerInstalled = false;
    bool answer = true;
    int printDialogs = 0;
    int previews = 0;
    int pageSetups = 0;

    bool hasPrinter() override { return printerInstalled; }
    bool printDialog(QWidget* parent, QPrinter& printer, PrintInfo& info) override;
    void printPreview(QWidget* parent, QPrinter& printer,
                      const std::function<void(QPrinter*)>& paint) override;
    bool pageSetupDialog(QWidget* parent, QPrinter& printer) override;
};

// How a print job starts: the print dialog, straight to the printer, or the preview dialog.
enum class PrintJob { Dialog, Direct, Preview };

// Prints `view`: a printer named `printerName` (empty: the application's), or, with no printer
// installed, a PDF file the save dialog asks for (not for a preview). Runs the view's hooks:
// onPreparePrinting, onBeginPrinting, onPrint per page, onEndPrinting. A document whose length
// is unknown (maxPage 0xFFFF) prints one page. Answers false when cancelled or failed.
bool printView(View& view, PrintJob job, const QString& printerName = {});

} // namespace plat::appfw
