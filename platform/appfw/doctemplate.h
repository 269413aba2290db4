// SPDX-License-Identifier: MIT
// A multi-document template: makes the document, its child frame and its view for New and Open,
// owns the documents it made, and gives the document menu and accelerators (its resource id).
//
//   app.addDocTemplate(std::make_unique<MultiDocTemplate>(
//       115, loadString(115),
//       [] { return std::make_unique<QuillmapDoc>(); },
//       [] { return new ChildFrame; },
//       [] { return new QuillmapView; }));
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

namespace plat::appfw {

class Document;
class MDIChildFrame;
class View;

class MultiDocTemplate {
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
    // The frame and view factories answer new widgets; ownership passes to the caller.
    using FrameFactory = std::function<MDIChildFrame*()>;
    using ViewFactory = std::function<View*()>;

    MultiDocTemplate(unsigned resourceId, const QString& docString, DocumentFactory makeDocument,
                     FrameFactory makeFrame, ViewFactory makeView);
    virtual ~MultiDocTemplate();
    MultiDocTemplate(const MultiDocTemplate&) = delete;
    MultiDocTemplate& operator=(const MultiDocTemplate&) = delete;

    // The menu and accelerator id of its documents.
    unsigned resourceId() const { return m_resourceId; }
    // Field `index` of the document string; empty when it has none.
    QString docString(DocStringIndex index) const;
    // The open/save filter for this type, "Name (*.ext)"; empty without extension.
    QString qtFilter() const;

    // Opens `path`, or a new untitled document when `path` is empty. A path already open is
    // activated and answered. Otherwise makes the document, child frame and view; runs
    // onNewDocument or onOpenDocument; on failure destroys all three and answers null; on
    // success puts the path in the recent-file list, runs the view's initial update and shows
    // the frame when `makeVisible`.
    virtual Document* openDocumentFile(const QString& path, bool makeVisible = true);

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
    void removeDocument(Document* document);
    // Makes another child frame and view on `document` (shown); null on failure.
    MDIChildFrame* createNewFrame(Document* document);

private:
    void setDefaultTitle(Document* document);

    unsigned m_resourceId;
    QStringList m_fields;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::vector<std::unique_ptr<Document>> m_documents;
    int m_untitledCount = 0;
};

} // namespace plat::appfw
