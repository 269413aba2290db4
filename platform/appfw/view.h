// SPDX-License-Identifier: MIT
// A view: the widget showing a document inside a child frame, with its painting, activation and
// printing hooks and the commands Print (57607), Print Direct (57608) and Print Preview (57609).
//
//   class TreeView : public plat::appfw::View {
//       void onInitialUpdate() override;                   // the document is loaded
//       void onPrint(plat::gdi::Canvas& dc, PrintInfo& info) override;
//   };
#pragma once

#include <QWidget>

#include "platform/appfw/commands.h"
#include "platform/appfw/printing.h"

namespace plat::gdi {
class Canvas;
}

namespace plat::appfw {

class Document;
class MDIChildFrame;

class View : public QWidget, public CommandTarget {
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    // The document shown, null before the template attaches one.
    Document* document() const { return m_document; }
    // Attaches the view to `document` (Document::addView); the template does this.
    void setDocument(Document* document);
    // The child frame holding the view, null when none.
    MDIChildFrame* parentFrame() const;

    // Called when the view stands in its frame, before the document is made new or loaded;
    // false fails the New or Open. Default: true.
    virtual bool onCreate() { return true; }
    // Called once the view's document is new or loaded, before the frame shows. Default: nothing.
    virtual void onInitialUpdate() {}
    // The view gained (`activate`) or lost the activation; the other two name the views.
    virtual void onActivateView(bool activate, View* activated, View* deactivated);
    // Draws the view on `canvas` (the screen in paintEvent, a printer page in onPrint).
    virtual void onDraw(plat::gdi::Canvas& canvas);

    // ---- printing
    // Sets the job up; the default shows the print dialog (doPreparePrinting). False cancels.
    virtual bool onPreparePrinting(PrintInfo& info);
    // Shows the print dialog unless the job is direct or a preview; false when cancelled.
    bool doPreparePrinting(PrintInfo& info);
    virtual void onBeginPrinting(plat::gdi::Canvas& canvas, PrintInfo& info);
    // Draws page `info.currentPage`; the default calls onDraw.
    virtual void onPrint(plat::gdi::Canvas& canvas, PrintInfo& info);
    virtual void onEndPrinting(plat::gdi::Canvas& canvas, PrintInfo& info);

    // Commands.
    virtual void onFilePrint();
    virtual void onFilePrintDirect();
    virtual void onFilePrintPreview();

protected:
    // Paints through onDraw with a canvas over the widget.
    void paintEvent(QPaintEvent* event) override;

private:
    Document* m_document = nullptr;
};

} // namespace plat::appfw
