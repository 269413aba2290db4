// SPDX-License-Identifier: MIT
#include "platform/appfw/document.h"

#include <algorithm>

#include <QFileInfo>

#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/format.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/mdiframe.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/view.h"

namespace plat::appfw {

namespace {

// Null without an application object or a main window, so the save dialog then gets no parent.
QWidget* dialogParent()
{
    Application* app = Application::instance();
    return app ? app->mainWindow() : nullptr;
}

// Views whose parentFrame() is null are skipped. The main window is retitled after the child
// frames, even when the list is empty.
void retitleFrames(const std::vector<View*>& views)
{
    for (View* view : views)
        if (MDIChildFrame* frame = view->parentFrame())
            frame->onUpdateFrameTitle();
    if (Application* app = Application::instance())
        if (FrameWnd* main = app->mainWindow())
            main->onUpdateFrameTitle();
}

} // namespace

// The lambdas call the virtual handlers, so a command reaches a derived class's override.
Document::Document()
{
    onCommand(ids::ID_FILE_CLOSE, [this] { onFileClose(); });
    onCommand(ids::ID_FILE_SAVE, [this] { onFileSave(); });
    onCommand(ids::ID_FILE_SAVE_AS, [this] { onFileSaveAs(); });
}

Document::~Document()
{
    // Iterating over a copy keeps the loop valid when a view being detached takes itself off
    // m_views through removeView().
    for (View* view : std::vector<View*>(m_views))
        view->setDocument(nullptr);
}

void Document::setTitle(const QString& title)
{
    m_title = title;
    retitleFrames(m_views);
}

void Document::setPathName(const QString& path, bool addToRecent)
{
    const QFileInfo info(path);
    // A relative path is resolved against the current directory: "maps/a.qmk" in "/work" gives the
    // path "/work/maps/a.qmk" and the title "a.qmk". The path is stored before setTitle(), so
    // frames retitled there already see the new one.
    m_path = info.absoluteFilePath();
    setTitle(info.fileName());
    if (addToRecent)
        if (Application* app = Application::instance())
            app->addToRecentFileList(m_path);
}

void Document::addView(View* view)
{
    // Adding a view twice keeps one entry, at its first position.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void Document::removeView(View* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

bool Document::onNewDocument()
{
    deleteContents();
    // The title is left alone here. The flag is cleared after deleteContents(), so an override
    // that marks the document modified while emptying it still ends up unmodified.
    m_path.clear();
    setModifiedFlag(false);
    return true;
}

void Document::onCloseDocument()
{
    // Set before any frame closes, so code run by those closes can tell from isClosing() that the
    // whole document is going.
    m_closing = true;
    // Each frame's close takes its view off the list.
    for (View* view : std::vector<View*>(m_views)) {
        if (MDIChildFrame* frame = view->parentFrame())
            frame->close();
    }
    // Views still listed, such as those without a child frame, are detached before the data is
    // emptied.
    for (View* view : std::vector<View*>(m_views))
        view->setDocument(nullptr);
    deleteContents();
    if (m_template)
        m_template->removeDocument(this); // destroys this
    else
        m_closing = false;
}

bool Document::doSave(const QString& path, bool replace)
{
    QString target = path;
    if (target.isEmpty()) {
        FileDialogRequest request;
        request.mode = FileDialogRequest::Mode::Save;
        request.overwritePrompt = true;
        request.pathMustExist = true;
        if (m_template) {
            request.defaultExtension = m_template->docString(DocTemplate::filterExt);
            request.filter = m_template->qtFilter();
        }
        // A document never saved offers its title as the name.
        if (!m_path.isEmpty()) {
            request.initialPath = m_path;
        } else {
            QString name = m_title;
            // These characters are removed because they are separators or are not allowed in file
            // names on some platforms. The title "Plan: A/B" with extension ".qmk" is offered as
            // "Plan AB.qmk".
            for (QChar bad : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':'),
                              QLatin1Char('*'), QLatin1Char('?'), QLatin1Char('"'),
                              QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('|')})
                name.remove(bad);
            QString ext = request.defaultExtension;
            if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
                ext.prepend(QLatin1Char('.'));
            // A title with nothing left offers no name at all, not a bare extension.
            request.initialPath = name.isEmpty() ? QString() : name + ext;
        }
        std::optional<QString> chosen = presenter().fileDialog(dialogParent(), request);
        if (!chosen || chosen->isEmpty())
            return false;
        target = *chosen;
    }
    if (!onSaveDocument(target))
        return false;
    // Reached only after a successful write. With `replace` false the file is just a copy: path,
    // title and modified flag stay as they were.
    if (replace) {
        setPathName(target);
        setModifiedFlag(false);
    }
    return true;
}

bool Document::doFileSave()
{
    const QFileInfo info(m_path);
    // A file that exists but cannot be written leads to the dialog, as does a document without a
    // path. A file that has since disappeared is written again at its old path.
    if (m_path.isEmpty() || (info.exists() && !info.isWritable()))
        return doSave({});
    return doSave(m_path);
}

bool Document::saveModified()
{
    // True means the caller may go on, which includes the answer No, where the changes are left
    // unsaved.
    if (!isModified())
        return true;
    // A saved document is named by its file's name, a new one by its title.
    QString name = m_path.isEmpty() ? m_title : QFileInfo(m_path).fileName();
    if (name.isEmpty())
        name = loadString(IDS_FW_UNTITLED);
    const int answer = messageBox(formatString1(loadString(IDS_FW_ASK_TO_SAVE), name),
                                  MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDCANCEL)
        return false;
    // Cancelling the save dialog opened from here also answers false, so the close or open that
    // asked is stopped too.
    if (answer == IDYES)
        return doFileSave();
    return true;
}

void Document::onFileClose()
{
    if (!saveModified())
        return;
    // Must stay the last statement: a document with a template is destroyed inside this call.
    onCloseDocument();
}

void Document::onFileSave()
{
    doFileSave();
}

void Document::onFileSaveAs()
{
    // The empty path forces the dialog even when the document already has a file.
    doSave({});
}

} // namespace plat::appfw
