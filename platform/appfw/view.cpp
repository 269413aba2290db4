// SPDX-License-Identifier: MIT
#include "platform/appfw/view.h"

#include <QApplication>
#include <QPrinter>

#include "platform/appfw/actions.h"
#include "platform/appfw/document.h"
#include "platform/appfw/mdiframe.h"
#include "platform/gdi/canvas.h"

namespace plat::appfw {

// Ties a widget to a document and sends screen and paper through the same drawing hook. The three
// print commands differ only in the job they hand to printView, while paintEvent and the default
// onPrint both end in onDraw. Attaching, switching and destroying a view each update the
// document's list of views through addView and removeView.
View::View(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    onCommand(ids::ID_FILE_PRINT, [this] { onFilePrint(); });
    onCommand(ids::ID_FILE_PRINT_DIRECT, [this] { onFilePrintDirect(); });
    onCommand(ids::ID_FILE_PRINT_PREVIEW, [this] { onFilePrintPreview(); });
}

View::~View()
{
    if (m_document)
        m_document->removeView(this);
}

void View::setDocument(Document* document)
{
    if (m_document == document)
        return;
    if (m_document)
        m_document->removeView(this);
    // Set before addView, so document() already gives the new document while that call runs.
    m_document = document;
    if (m_document)
        m_document->addView(this);
}

MDIChildFrame* View::parentFrame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<MDIChildFrame*>(w))
            return frame;
    return nullptr;
}

void View::onActivateView(bool activate, View* activated, View*)
{
    // A child control that has the focus keeps it; otherwise the view takes it.
    if (activate && activated == this && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void View::onDraw(plat::gdi::Canvas&) {}

bool View::onPreparePrinting(PrintInfo& info)
{
    return doPreparePrinting(info);
}

bool View::doPreparePrinting(PrintInfo& info)
{
    // A PDF file chosen in the save dialog stands for the print dialog.
    if (info.direct || info.preview || info.toFile || !info.printer)
        return true;
    // Reached only for an interactive job with a printer, so the pointer is not null here.
    return printPresenter().printDialog(window(), *info.printer, info);
}

void View::onBeginPrinting(plat::gdi::Canvas&, PrintInfo&) {}

void View::onPrint(plat::gdi::Canvas& canvas, PrintInfo&)
{
    // The page number is not passed on, so a view with several different pages must override
    // onPrint.
    onDraw(canvas);
}

void View::onEndPrinting(plat::gdi::Canvas&, PrintInfo&) {}

void View::onFilePrint()
{
    printView(*this, PrintJob::Dialog);
}

void View::onFilePrintDirect()
{
    printView(*this, PrintJob::Direct);
}

void View::onFilePrintPreview()
{
    printView(*this, PrintJob::Preview);
}

void View::paintEvent(QPaintEvent*)
{
    // The canvas is gone when this paint event ends, so onDraw must not keep a reference to it.
    plat::gdi::Canvas canvas(this, 96, 96, DT_RASDISPLAY);
    onDraw(canvas);
}

} // namespace plat::appfw
