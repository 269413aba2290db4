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
#include "platform/appfw/view.h"
#include "platform/appfw/waitcursor.h"

namespace plat::appfw {

namespace {

MDIFrame* mainFrame()
{
    Application* app = Application::instance();
    return app ? app->mainWindow() : nullptr;
}

// Paths compare by the file they name; a file that does not exist by its clean absolute path.
QString comparablePath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(info.absoluteFilePath()).filePath() : canonical;
}

} // namespace

MultiDocTemplate::MultiDocTemplate(unsigned resourceId, const QString& docString,
                                   DocumentFactory makeDocument, FrameFactory makeFrame,
                                   ViewFactory makeView)
    : m_resourceId(resourceId)
    , m_fields(docString.split(QLatin1Char('\n')))
    , m_makeDocument(std::move(makeDocument))
    , m_makeFrame(std::move(makeFrame))
    , m_makeView(std::move(makeView))
{}

MultiDocTemplate::~MultiDocTemplate()
{
    m_documents.clear();
}

QString MultiDocTemplate::docString(DocStringIndex index) const
{
    return index < m_fields.size() ? m_fields[index] : QString();
}

QString MultiDocTemplate::qtFilter() const
{
    QString ext = docString(filterExt);
    if (ext.isEmpty())
        return {};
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

bool MultiDocTemplate::matchesExtension(const QString& path) const
{
    QString ext = docString(filterExt);
    if (ext.isEmpty())
        return false;
    if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    return path.endsWith(ext, Qt::CaseInsensitive);
}

std::vector<Document*> MultiDocTemplate::documents() const
{
    std::vector<Document*> out;
    for (const auto& doc : m_documents)
        out.push_back(doc.get());
    return out;
}

Document* MultiDocTemplate::findDocument(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = comparablePath(path);
    for (const auto& doc : m_documents)
        if (!doc->pathName().isEmpty() && comparablePath(doc->pathName()) == wanted)
            return doc.get();
    return nullptr;
}

void MultiDocTemplate::setDefaultTitle(Document* document)
{
    const QString name = docString(docName);
    document->setTitle(name.isEmpty() ? loadString(IDS_FW_UNTITLED)
                                      : name + QString::number(m_untitledCount + 1));
}

MDIChildFrame* MultiDocTemplate::createNewFrame(Document* document)
{
    MDIFrame* main = mainFrame();
    if (!main || !m_makeFrame || !m_makeView)
        return nullptr;
    MDIChildFrame* frame = m_makeFrame();
    if (!frame)
        return nullptr;
    View* view = m_makeView();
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
    if (Document* open = findDocument(path)) {
        if (!open->views().empty())
            if (MDIChildFrame* frame = open->views().front()->parentFrame())
                frame->activateFrame();
        return open;
    }

    std::unique_ptr<Document> made = m_makeDocument ? m_makeDocument() : nullptr;
    if (!made) {
        messageBox(IDS_FW_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    Document* doc = made.get();
    doc->setDocTemplate(this);
    m_documents.push_back(std::move(made));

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
        doc->setPathName(path);
        doc->setModifiedFlag(false);
    }

    if (View* view = frame->view())
        view->onInitialUpdate();
    if (makeVisible)
        frame->activateFrame();
    return doc;
}

bool MultiDocTemplate::saveAllModified()
{
    for (Document* doc : documents())
        if (!doc->saveModified())
            return false;
    return true;
}

void MultiDocTemplate::closeAllDocuments()
{
    for (Document* doc : documents())
        doc->onCloseDocument();
}

void MultiDocTemplate::removeDocument(Document* document)
{
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [document](const auto& d) { return d.get() == document; });
    if (it == m_documents.end())
        return;
    std::unique_ptr<Document> gone = std::move(*it);
    m_documents.erase(it);
}

} // namespace plat::appfw
