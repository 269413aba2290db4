// SPDX-License-Identifier: MIT
#include "platform/appfw/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>

#include "platform/appfw/actions.h"
#include "platform/appfw/commandline.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/document.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/printing.h"
#include "platform/appfw/profile.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/view.h"

namespace plat::appfw {

namespace {

// Runs a program around one QApplication: the constructor sets up the event filter, the profile
// and the standard File commands, run() goes through initInstance, the event loop and
// exitInstance, and the destructor takes the parts down in a fixed order. A named file, whether
// from the command line, the file dialog or the recent list, is opened through openDocumentFile,
// which picks the template. This pointer names the current Application; a new one remembers its
// predecessor and restores it at its end, so nested instances must end in reverse order.
Application* g_instance = nullptr;

// Stops any exception an event handler lets out: Qt cannot unwind through its own frames, so it
// ends here, is reported, and the loop goes on.
class GuardedApplication : public QApplication {
public:
    // QApplication keeps the reference to `argc`, so it and `argv` must stay valid for as long as
    // the application object lives.
    GuardedApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (g_instance)
                g_instance->reportUnhandledException();
            return false;
        }
    }
};

// Hands the events of the QApplication it is installed on to preTranslate; an answer of true ends
// the event's delivery there.
class MessageFilter : public QObject {
public:
    explicit MessageFilter(Application* app)
        : m_app(app)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return m_app->preTranslate(watched, event);
    }

private:
    Application* m_app;
};

} // namespace

Application::Application(int& argc, char** argv, const QString& appName)
    : m_appName(appName)
    , m_previous(g_instance)
{
    g_instance = this;
    // An existing QApplication is used but not owned. If only a plain QCoreApplication exists,
    // m_qt stays null and no filter is installed, since Qt allows one application object at a
    // time.
    m_qt = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!m_qt && !QCoreApplication::instance()) {
        m_ownedQt = std::make_unique<GuardedApplication>(argc, argv);
        m_qt = m_ownedQt.get();
    }
    // Boxes are titled with the name; Qt is not given it as a display name, which a window
    // system adds to every title ("Quillmap Studio - x.qmk — Quillmap Studio"): the frames
    // name the program themselves.
    setProgramName(appName);
    m_profile = std::make_unique<Profile>();
    m_filter = std::make_unique<MessageFilter>(this);
    if (m_qt)
        m_qt->installEventFilter(m_filter.get());

    onCommand(ids::ID_FILE_NEW, [this] { onFileNew(); });
    onCommand(ids::ID_FILE_OPEN, [this] { onFileOpen(); });
    onCommand(ids::ID_FILE_PRINT_SETUP, [this] { onFilePrintSetup(); });
    onCommand(ids::ID_APP_EXIT, [this] { onAppExit(); });
    // Sixteen ids map to list positions: the third id gives index 2, which is enabled only while
    // the list holds at least three files.
    onCommandRange(
        ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15,
        [this](unsigned id) { onOpenRecentFile(int(id - ID_FILE_MRU_FILE1)); },
        [this](CmdUI& ui) {
            ui.enable(m_recent && int(ui.id() - ID_FILE_MRU_FILE1) < m_recent->count());
        });
}

Application::~Application()
{
    // Documents go first (they detach their views), then the windows.
    m_templates.clear();
    // The windows go while the filter still exists, because their destruction can still send
    // events through it.
    m_ownedMainWindow.reset();
    m_filter.reset();
    m_printer.reset();
    if (g_instance == this)
        g_instance = m_previous;
    // Qt goes last, as widgets must not outlive the QApplication.
    m_ownedQt.reset();
}

Application* Application::instance()
{
    return g_instance;
}

int Application::run()
{
    if (!initInstance()) {
        saveRecentFiles();
        // The loop never ran and exitInstance is not called. A print job that succeeded from the
        // command line also ends here, and m_printedFromShell makes it exit with 0 instead of 1.
        return m_printedFromShell ? 0 : 1;
    }
    m_loopResult = QApplication::exec();
    // The recent list is written after exitInstance, so changes made there are still stored.
    const int code = exitInstance();
    saveRecentFiles();
    return code;
}

int Application::exitInstance()
{
    return m_loopResult;
}

bool Application::preTranslate(QObject*, QEvent*)
{
    return false;
}

void Application::raiseMessageFilter()
{
    if (!m_qt)
        return;
    // Qt asks the filter installed last first; installing it anew puts this one ahead of filters
    // added since, such as an AcceleratorTranslator's.
    m_qt->removeEventFilter(m_filter.get());
    m_qt->installEventFilter(m_filter.get());
}

void Application::reportUnhandledException()
{
    // A failure inside the report itself must not loop.
    if (m_reporting)
        return;
    m_reporting = true;
    // An exception from the string or the box is swallowed here, so m_reporting is cleared in
    // every case and later failures are reported again.
    try {
        messageBox(loadString(IDS_FW_INTERNAL_FAILURE), MB_OK | MB_ICONERROR);
    } catch (...) {
    }
    m_reporting = false;
}

// ---------------------------------------------------------------- main window

void Application::setMainWindow(std::unique_ptr<FrameWnd> frame)
{
    // The entry changes before the old window goes, so nothing sees a main window half gone.
    m_mainWindow = frame.get();
    // The old window is now held by the parameter and is destroyed when the call ends, after both
    // members name the new one.
    std::swap(m_ownedMainWindow, frame);
}

void Application::setMainWindowNotOwned(FrameWnd* frame)
{
    m_mainWindow = frame;
    std::unique_ptr<FrameWnd> old = std::move(m_ownedMainWindow);
    // Handing over the window that is already owned must not delete it; any other owned window is
    // destroyed at the end of this function.
    if (old.get() == frame)
        (void)old.release(); // its owner is the caller now
}

FrameWnd* Application::mainWindow() const
{
    return m_mainWindow.data();
}

// ---------------------------------------------------------------- profile and recent files

void Application::setRegistryKey(const QString& company)
{
    m_company = company;
    m_profile->setRegistryKey(company, m_appName);
}

Profile& Application::profile()
{
    return *m_profile;
}

void Application::loadStdProfileSettings(int maxRecent)
{
    if (maxRecent <= 0) {
        m_recent.reset();
        return;
    }
    // Capped at 16 to match the command ids registered in the constructor: a request for 20 gives
    // 16. The list is read right away, so the registry key should be set before this call.
    m_recent = std::make_unique<RecentFileList>(std::min(maxRecent, 16));
    m_recent->readList(*m_profile);
}

void Application::addToRecentFileList(const QString& path)
{
    if (m_recent)
        m_recent->add(path);
}

void Application::saveRecentFiles()
{
    if (m_recent && m_profile->isSet())
        m_recent->writeList(*m_profile);
}

// ---------------------------------------------------------------- command line

QStringList Application::arguments() const
{
    return QCoreApplication::arguments().mid(1);
}

bool Application::processShellCommand(const CommandLineInfo& info)
{
    // True tells the caller to go on into the event loop. Printing answers false even when it
    // succeeds, because the program is to end afterwards; the success is kept in
    // m_printedFromShell for run().
    switch (info.shellCommand) {
    case CommandLineInfo::FileNothing:
        return true;
    case CommandLineInfo::FileNew:
        // Judged by the document New answers: a single-document template reuses its document,
        // so counting documents would call a success a failure.
        return m_templates.empty() || m_templates.front()->openDocumentFile({}) != nullptr;
    case CommandLineInfo::FileOpen:
        return openDocumentFile(info.fileName) != nullptr;
    case CommandLineInfo::FilePrint:
    case CommandLineInfo::FilePrintTo: {
        Document* doc = openDocumentFile(info.fileName);
        // Printing needs a view, and the document's first one is used; an empty printer name is
        // passed for a plain print.
        if (doc && !doc->views().empty()) {
            const QString printer =
                info.shellCommand == CommandLineInfo::FilePrintTo ? info.printerName : QString();
            m_printedFromShell = printView(*doc->views().front(), PrintJob::Direct, printer);
        }
        closeAllDocuments();
        return false;
    }
    }
    return false;
}

// ---------------------------------------------------------------- documents

void Application::addDocTemplate(std::unique_ptr<DocTemplate> docTemplate)
{
    if (docTemplate)
        m_templates.push_back(std::move(docTemplate));
}

Document* Application::openDocumentFile(const QString& path)
{
    if (m_templates.empty() || path.isEmpty())
        return nullptr;
    // A template that already has the file open comes before any match by extension, so the
    // request goes to the one holding the document.
    for (const auto& t : m_templates)
        if (t->findDocument(path))
            return t->openDocumentFile(path);
    // Otherwise the first template in order of registration that matches the extension is taken,
    // and the very first one when none matches.
    DocTemplate* chosen = m_templates.front().get();
    for (const auto& t : m_templates)
        if (t->matchesExtension(path)) {
            chosen = t.get();
            break;
        }
    return chosen->openDocumentFile(path);
}

bool Application::saveAllModified()
{
    // Stops at the first template that answers false; templates before it may already have saved
    // their documents.
    for (const auto& t : m_templates)
        if (!t->saveAllModified())
            return false;
    return true;
}

void Application::closeAllDocuments()
{
    for (const auto& t : m_templates)
        t->closeAllDocuments();
}

// ---------------------------------------------------------------- commands

void Application::onFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->openDocumentFile({});
}

void Application::onFileOpen()
{
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Open;
    request.fileMustExist = true;
    request.pathMustExist = true;
    QStringList filters;
    for (const auto& t : m_templates) {
        const QString f = t->qtFilter();
        if (!f.isEmpty())
            filters << f;
    }
    // Added after the templates' own filters, so with "Maps (*.qmk)" the result is "Maps
    // (*.qmk);;All Files (*)".
    filters << QStringLiteral("All Files (*)");
    request.filter = filters.join(QStringLiteral(";;"));
    if (!m_templates.empty())
        request.defaultExtension = m_templates.front()->docString(DocTemplate::filterExt);
    std::optional<QString> path = presenter().fileDialog(mainWindow(), request);
    if (path && !path->isEmpty())
        openDocumentFile(*path);
}

void Application::onFilePrintSetup()
{
    printPresenter().pageSetupDialog(mainWindow(), printer());
}

void Application::onAppExit()
{
    // With a main window, its close handling decides whether the program ends. Without one,
    // modified documents are offered for saving here, and a refusal leaves everything open.
    if (FrameWnd* frame = mainWindow()) {
        frame->close();
        return;
    }
    if (saveAllModified()) {
        closeAllDocuments();
        QCoreApplication::exit(0);
    }
}

bool Application::onOpenRecentFile(int index)
{
    if (!m_recent || index < 0 || index >= m_recent->count())
        return false;
    // Copied before opening, since opening can reorder the list and `index` might then name
    // another file.
    const QString path = m_recent->at(index);
    if (openDocumentFile(path))
        return true;
    // The entry may have moved while opening; drop the one naming the failed path.
    for (int i = 0; i < m_recent->count(); ++i)
        if (m_recent->at(i) == path) {
            // Removing shifts the later entries down, so the loop stops right after it.
            m_recent->remove(i);
            break;
        }
    return false;
}

QPrinter& Application::printer()
{
    // Made on first use and then kept, so page setup and later users of this function work on the
    // same printer settings.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

} // namespace plat::appfw
