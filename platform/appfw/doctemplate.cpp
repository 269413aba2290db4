// SPDX-License-Identifier: MIT
#include "platform/appfw/doctemplate.h"

#include <algorithm>

#include <QFileInfo>

#include "platform/appfw/application.h"
#include "platform/appfw/document.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/mdiframe.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/sdiframe.h"
#include "platform/appfw/view.h"
#include "platform/appfw/waitcursor.h"

namespace plat::appfw {

namespace {

// Creates, finds, saves and closes the documents of one document type and connects them to frames
// and views. The base template owns the documents and answers questions about file names and
// filters from a string of fields. The multiple-document template gives each newly opened document
// its own child frame, while the single-document one reuses its document and frame. In both,
// openDocumentFile() sets up document, frame and view first, then fills the document, and runs the
// view's initial update once the data is there. A failure on the way undoes what the call had
// made.
MDIFrame* mainFrame()
{
    Application* app = Application::instance();
    return app ? dynamic_cast<MDIFrame*>(app->mainWindow()) : nullptr;
}

// Paths compare by the file they name; a file that does not exist by its clean absolute path.
QString comparablePath(const QString& path)
{
    const QFileInfo info(path);
    // The canonical path resolves links and "..", so two spellings of an existing file compare
    // equal. It is empty for a file that does not exist.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(info.absoluteFilePath()).filePath() : canonical;
}

} // namespace

// ---------------------------------------------------------------- DocTemplate

DocTemplate::DocTemplate(unsigned resourceId, const QString& docString,
                         DocumentFactory makeDocument, ViewFactory makeView)
    : m_resourceId(resourceId)
    , m_fields(docString.split(QLatin1Char('\n')))
    , m_makeDocument(std::move(makeDocument))
    , m_makeView(std::move(makeView))
{}

DocTemplate::~DocTemplate()
{
    // The documents hold a pointer back to this template, so they go while its other members still
    // stand.
    m_documents.clear();
}

// The template keeps ownership and the caller gets a plain pointer. It stays valid when the list
// grows, because the list holds pointers and not the documents themselves. A missing factory and a
// factory that answers null both give null.
Document* DocTemplate::makeDocument()
{
    std::unique_ptr<Document> made = m_makeDocument ? m_makeDocument() : nullptr;
    if (!made)
        return nullptr;
    made->setDocTemplate(this);
    m_documents.push_back(std::move(made));
    return m_documents.back().get();
}

void DocTemplate::setDefaultTitle(Document* document)
{
    const QString name = docString(docName);
    document->setTitle(name.isEmpty() ? loadString(IDS_FW_UNTITLED) : name);
}

QString DocTemplate::docString(DocStringIndex index) const
{
    // A string with fewer fields than the index asks for is allowed: "A\nB" has fields 0 and 1,
    // and index 2 answers empty.
    return index < m_fields.size() ? m_fields[index] : QString();
}

QString DocTemplate::qtFilter() const
{
    QString ext = docString(filterExt);
    if (ext.isEmpty())
        return {};
    // The extension may be written with or without its dot. Both ".qmk" and "qmk" give "*.qmk",
    // and with the name "QMK Files" the result is "QMK Files (*.qmk)".
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    QString name = docString(filterName).trimmed();
    const QString pattern = QStringLiteral("*.") + ext;
    // "QMK Files (*.qmk)" already names its pattern; Qt takes the part in parentheses.
    if (name.isEmpty())
        return QStringLiteral("(%1)").arg(pattern);
    if (name.contains(QLatin1Char('(')))
        return name;
    return QStringLiteral("%1 (%2)").arg(name, pattern);
}

bool DocTemplate::matchesExtension(const QString& path) const
{
    QString ext = docString(filterExt);
    if (ext.isEmpty())
        return false;
    // The dot is part of the comparison, so for "qmk" the path "map.QMK" matches but "mapqmk" does
    // not.
    if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    return path.endsWith(ext, Qt::CaseInsensitive);
}

// Answers a copy of the list, so a caller can loop over it while documents are being removed from
// the template.
std::vector<Document*> DocTemplate::documents() const
{
    std::vector<Document*> out;
    for (const auto& doc : m_documents)
        out.push_back(doc.get());
    return out;
}

Document* DocTemplate::findDocument(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = comparablePath(path);
    // Untitled documents have no path and are passed over.
    for (const auto& doc : m_documents)
        if (!doc->pathName().isEmpty() && comparablePath(doc->pathName()) == wanted)
            return doc.get();
    return nullptr;
}

// ---------------------------------------------------------------- MultiDocTemplate

MultiDocTemplate::MultiDocTemplate(unsigned resourceId, const QString& docString,
                                   DocumentFactory makeDocument, FrameFactory makeFrame,
                                   ViewFactory makeView)
    : DocTemplate(resourceId, docString, std::move(makeDocument), std::move(makeView))
    , m_makeFrame(std::move(makeFrame))
{}

MultiDocTemplate::~MultiDocTemplate() = default;

void MultiDocTemplate::setDefaultTitle(Document* document)
{
    const QString name = docString(docName);
    // With the name "Sheet" and two untitled documents made so far, the next is "Sheet3". The
    // count grows after onNewDocument() succeeds, so a failed attempt does not use up a number.
    document->setTitle(name.isEmpty() ? loadString(IDS_FW_UNTITLED)
                                      : name + QString::number(m_untitledCount + 1));
}

// The view gets its frame and document, and the frame its place in the main window, before
// onCreate() runs, so onCreate() can rely on all three. After a failure there the frame is taken
// out of the main window before it is deleted.
MDIChildFrame* MultiDocTemplate::createNewFrame(Document* document)
{
    MDIFrame* main = mainFrame();
    if (!main || !m_makeFrame || !hasViewFactory())
        return nullptr;
    MDIChildFrame* frame = m_makeFrame();
    if (!frame)
        return nullptr;
    View* view = makeView();
    if (!view) {
        delete frame;
        return nullptr;
    }
    frame->setView(view, this);
    view->setDocument(document);
    main->addChildFrame(frame);
    if (!view->onCreate()) {
        main->removeChildFrame(frame);
        delete frame;
        return nullptr;
    }
    frame->onUpdateFrameTitle();
    return frame;
}

Document* MultiDocTemplate::openDocumentFile(const QString& path, bool makeVisible)
{
    // A file that is already open is not read again; its first view's frame is brought forward,
    // whatever makeVisible says. An empty path finds nothing here, so it leads to a new document.
    if (Document* open = findDocument(path)) {
        if (!open->views().empty())
            if (MDIChildFrame* frame = open->views().front()->parentFrame())
                frame->activateFrame();
        return open;
    }

    Document* doc = makeDocument();
    if (!doc) {
        messageBox(IDS_FW_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }

    MDIChildFrame* frame = createNewFrame(doc);
    // Undoes everything made so far; the document's own failure message was shown already.
    auto fail = [&](bool tell) -> Document* {
        if (frame) {
            if (MDIFrame* main = mainFrame())
                main->removeChildFrame(frame);
            delete frame;
        }
        removeDocument(doc);
        if (tell)
            messageBox(IDS_FW_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    };
    if (!frame)
        return fail(true);

    if (path.isEmpty()) {
        setDefaultTitle(doc);
        if (!doc->onNewDocument())
            return fail(false);
        ++m_untitledCount;
    } else {
        WaitCursor wait;
        if (!doc->onOpenDocument(path))
            return fail(false);
        // The path is recorded after a successful read, and the modified flag is cleared last
        // because reading may have set it.
        doc->setPathName(path);
        doc->setModifiedFlag(false);
    }

    // The view is updated before its frame is activated, so it first appears with the document's
    // content.
    if (View* view = frame->view())
        view->onInitialUpdate();
    if (makeVisible)
        frame->activateFrame();
    return doc;
}

bool DocTemplate::saveAllModified()
{
    // Stops at the first document that answers false; those saved before it stay saved.
    for (Document* doc : documents())
        if (!doc->saveModified())
            return false;
    return true;
}

void DocTemplate::closeAllDocuments()
{
    for (Document* doc : documents())
        doc->onCloseDocument();
}

void DocTemplate::removeDocument(Document* document)
{
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [document](const auto& d) { return d.get() == document; });
    if (it == m_documents.end())
        return;
    // The document is taken out of the list before it is destroyed at the end of this function, so
    // code running in its destructor no longer finds it among the documents.
    std::unique_ptr<Document> gone = std::move(*it);
    m_documents.erase(it);
}

// ---------------------------------------------------------------- SingleDocTemplate

SingleDocTemplate::SingleDocTemplate(unsigned resourceId, const QString& docString,
                                     DocumentFactory makeDocument, FrameFactory makeFrame,
                                     ViewFactory makeView)
    : DocTemplate(resourceId, docString, std::move(makeDocument), std::move(makeView))
    , m_makeFrame(std::move(makeFrame))
{}

SingleDocTemplate::~SingleDocTemplate()
{
    // The document detaches its view as it goes; then the frame and the view go.
    for (Document* doc : documents())
        DocTemplate::removeDocument(doc);
    destroyFrame();
}

Document* SingleDocTemplate::document() const
{
    const std::vector<Document*> docs = documents();
    return docs.empty() ? nullptr : docs.front();
}

void SingleDocTemplate::removeDocument(Document* document)
{
    DocTemplate::removeDocument(document);
    if (m_frame)
        m_frame->onUpdateFrameTitle();
}

bool SingleDocTemplate::createFrame(Document* document)
{
    SDIFrame* frame = m_makeFrame ? m_makeFrame() : nullptr;
    if (!frame)
        return false;
    // The template owns the frame from here on. After a false answer the caller cleans up with
    // destroyFrame(), so the early returns below free nothing.
    m_frame.reset(frame);
    View* view = makeView();
    if (!view)
        return false;
    frame->setView(view, this);
    view->setDocument(document);
    // The frame is loaded with its view and document already in place, and the view's onCreate()
    // comes last.
    if (!frame->loadFrame(resourceId(), FWS_ADDTOTITLE))
        return false;
    return view->onCreate();
}

void SingleDocTemplate::destroyFrame()
{
    m_frame.reset();
}

Document* SingleDocTemplate::openDocumentFile(const QString& path, bool makeVisible)
{
    Document* doc = document();
    // Opening the file already shown keeps the document as it is, unsaved changes included, and
    // asks nothing.
    if (doc && !path.isEmpty() && !doc->pathName().isEmpty() &&
        doc->pathName() == QFileInfo(path).absoluteFilePath())
        return doc;

    bool docMade = false;
    bool frameMade = false;
    if (doc) {
        // The document is about to be refilled, so its changes are offered for saving first. A
        // false answer abandons the call and leaves it untouched.
        if (!doc->saveModified())
            return nullptr;
    } else {
        doc = makeDocument();
        if (!doc) {
            messageBox(IDS_FW_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        docMade = true;
        if (m_frame) {
            // The frame outlived its document (closed without the frame): its view shows the new
            // one.
            if (View* view = m_frame->view())
                view->setDocument(doc);
        } else {
            frameMade = true;
            if (!createFrame(doc)) {
                DocTemplate::removeDocument(doc);
                destroyFrame();
                messageBox(IDS_FW_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
                return nullptr;
            }
            if (Application* app = Application::instance())
                if (!app->mainWindow())
                    app->setMainWindowNotOwned(m_frame.get());
        }
    }
    // Undoes what this call made; the document's own failure message was shown already.
    auto undoMade = [&]() -> Document* {
        DocTemplate::removeDocument(doc);
        if (frameMade)
            destroyFrame();
        else if (m_frame)
            m_frame->onUpdateFrameTitle();
        return nullptr;
    };

    if (path.isEmpty()) {
        setDefaultTitle(doc);
        if (!doc->onNewDocument())
            return docMade ? undoMade() : nullptr;
    } else {
        WaitCursor wait;
        // A read that fails before it touched the data leaves the document unmodified; one that
        // emptied or changed the data marks it modified, and the document is made new.
        const bool wasModified = doc->isModified();
        // The flag is cleared so that it can show whether the read touched the data. If a changed
        // document fails to load and the flag is still clear, the old data is intact and the flag
        // goes back to true; if it is set, the document is started anew.
        doc->setModifiedFlag(false);
        if (!doc->onOpenDocument(path)) {
            if (docMade)
                return undoMade();
            if (!doc->isModified()) {
                doc->setModifiedFlag(wasModified);
            } else {
                setDefaultTitle(doc);
                doc->onNewDocument();
            }
            return nullptr;
        }
        doc->setPathName(path);
        doc->setModifiedFlag(false);
    }

    // A document can exist without a frame; there is then no title or view to bring up to date.
    if (!m_frame)
        return doc;
    m_frame->onUpdateFrameTitle();
    if (View* view = m_frame->view())
        view->onInitialUpdate();
    if (makeVisible)
        m_frame->show();
    return doc;
}

} // namespace plat::appfw
