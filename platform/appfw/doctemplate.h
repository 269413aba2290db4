// SPDX-License-Identifier: MIT
// Document templates: a template makes the documents of one type with their frames and views for
// New and Open, owns the documents it made, and gives their menu and accelerators (its resource
// id). MultiDocTemplate makes a child frame per document inside the main frame;
// SingleDocTemplate keeps one document in one main frame and reuses it.
//
//   app.addDocTemplate(std::make_unique<MultiDocTemplate>(
//       115, loadString(115),
//       [] { return std::make_unique<QuillmapDoc>(); },
//       [] { return new ChildFrame; },
//       [] { return new QuillmapView; }));
//   app.addDocTemplate(std::make_unique<SingleDocTemplate>(
//       121, loadString(121),
//       [] { return std::make_unique<ViewerDoc>(); },
//       [] { return new MainFrame; },
//       [] { return new ViewerView; }));
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

namespace plat::appfw {

class Document;
class MDIChildFrame;
class SDIFrame;
class View;

class DocTemplate {
public:
    // The fields of the document string, split at "\n".
    enum DocStringIndex {
        windowTitle = 0,
        docName = 1, // the base of new titles: "Untitled" gives "Untitled1", ...
        fileNewName = 2,
        filterName = 3, // " QMK Files (*.qmk)"
        filterExt = 4,  // ".qmk"
        regFileTypeId = 5,
        regFileTypeName = 6,
    };
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    // View factories answer new widgets; ownership passes to the caller.
    using ViewFactory = std::function<View*()>;

    DocTemplate(unsigned resourceId, const QString& docString, DocumentFactory makeDocument,
                ViewFactory makeView);
    virtual ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    // The menu and accelerator id of its documents.
    unsigned resourceId() const { return m_resourceId; }
    // Field `index` of the document string; empty when it has none.
    QString docString(DocStringIndex index) const;
    // The open/save filter for this type, "Name (*.ext)"; empty without extension.
    QString qtFilter() const;

    // Opens `path`, or a new untitled document when `path` is empty; null on failure (its
    // message shown). See the templates for the rules.
    virtual Document* openDocumentFile(const QString& path, bool makeVisible = true) = 0;

    // The open document of `path` (compared as canonical paths), else null.
    Document* findDocument(const QString& path) const;
    // Whether `path`'s extension is this template's.
    bool matchesExtension(const QString& path) const;
    // The open documents, in opening order (owned by the template).
    std::vector<Document*> documents() const;
    // Asks each document to save its changes; false when one was cancelled.
    bool saveAllModified();
    // Closes every document (onCloseDocument) without asking.
    void closeAllDocuments();

    // Destroys `document` (called by Document::onCloseDocument).
    virtual void removeDocument(Document* document);

protected:
    // Makes a document of this template (registered with it and owned); null when the factory
    // fails.
    Document* makeDocument();
    // The title of a new document: the document name of the string ("Untitled" without one).
    virtual void setDefaultTitle(Document* document);
    // A new view, null when the factory fails.
    View* makeView() const { return m_makeView ? m_makeView() : nullptr; }
    bool hasViewFactory() const { return bool(m_makeView); }

private:
    unsigned m_resourceId;
    QStringList m_fields;
    DocumentFactory m_makeDocument;
    ViewFactory m_makeView;
    std::vector<std::unique_ptr<Document>> m_documents;
};

class MultiDocTemplate : public DocTemplate {
public:
    // The frame factory answers a new child frame; ownership passes to the caller.
    using FrameFactory = std::function<MDIChildFrame*()>;

    MultiDocTemplate(unsigned resourceId, const QString& docString, DocumentFactory makeDocument,
                     FrameFactory makeFrame, ViewFactory makeView);
    ~MultiDocTemplate() override;

    // A path already open is activated and answered. Otherwise makes the document, child frame
    // and view; runs onNewDocument or onOpenDocument; on failure destroys all three and answers
    // null; on success puts the path in the recent-file list, runs the view's initial update
    // and shows the frame when `makeVisible`.
    Document* openDocumentFile(const QString& path, bool makeVisible = true) override;

    // Makes another child frame and view on `document` (shown); null on failure.
    MDIChildFrame* createNewFrame(Document* document);

protected:
    // "Untitled1", "Untitled2", ...
    void setDefaultTitle(Document* document) override;

private:
    FrameFactory m_makeFrame;
    int m_untitledCount = 0;
};

// One document at a time in one main frame, which the template owns. The first open makes the
// document, the view and the frame (and the frame becomes the main window when the application
// has none); later opens reuse the document: a path already open answers it, otherwise the
// changes are saved first (cancel answers null) and the document is made new or read again.
class SingleDocTemplate : public DocTemplate {
public:
    using FrameFactory = std::function<SDIFrame*()>;

    SingleDocTemplate(unsigned resourceId, const QString& docString, DocumentFactory makeDocument,
                      FrameFactory makeFrame, ViewFactory makeView);
    ~SingleDocTemplate() override;

    // The first call makes document, view and frame (frame->setView, then
    // loadFrame(resourceId, FWS_ADDTOTITLE) and the view's onCreate; a failure destroys all and
    // answers null). Later calls: a path whose absolute form equals the document's path answers
    // the document; otherwise saveModified() (cancel: null), then onNewDocument() for an empty
    // path or onOpenDocument(path). A failed read answers null and destroys all when the
    // document was just made; leaves the document as it was when the read did not touch it (it
    // is not modified after the failure); else makes it new. Success: setPathName(path) (the
    // recent-file list), the view's onInitialUpdate(), the frame shown when `makeVisible`.
    Document* openDocumentFile(const QString& path, bool makeVisible = true) override;

    // The frame, null before the first open (or after it failed).
    SDIFrame* frame() const { return m_frame.get(); }
    // The one document, null when none.
    Document* document() const;

    // Destroys the document; the frame and its view stay (the next open makes a new document).
    void removeDocument(Document* document) override;

private:
    bool createFrame(Document* document);
    void destroyFrame();

    FrameFactory m_makeFrame;
    std::unique_ptr<SDIFrame> m_frame;
};

} // namespace plat::appfw
