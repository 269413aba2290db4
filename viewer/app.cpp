// SPDX-License-Identifier: MIT
#include "viewer/app.h"

#include <array>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QTimer>

#include "arbrix/typelib.h"
#include "hostcommon/browseraccess.h"
#include "hostcommon/mail.h"
#include "hostcommon/registryutils.h"
#include "hostcommon/splash.h"
#include "hostcommon/startup.h"
#include "hostcommon/versionutils.h"
#include "platform/appfw/commandline.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/document.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/format.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/printing.h"
#include "platform/appfw/profile.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/com/activation.h"
#include "platform/com/comptr.h"
#include "platform/shell/instancepeers.h"
#include "platform/shell/singleinstance.h"
#include "platform/shell/workarea.h"
#include "viewer/aboutdlg.h"
#include "viewer/checkversion.h"
#include "viewer/doc.h"
#include "viewer/library.h"
#include "viewer/mainframe.h"
#include "viewer/pagedhelpdlg.h"
#include "viewer/res/resources.h"
#include "viewer/view.h"
#include "viewer/welcomedlg.h"

namespace qm::viewer {

namespace {

using plat::appfw::CommandLineInfo;
using plat::appfw::loadString;

// The program's name before its string table is loaded (string 57344 holds the same).
const QString kAppTitle = QStringLiteral("Corvane Quillmap Viewer");

// The components' usual library files, and the oldest versions that serve.
constexpr char kControlFileName[] = "libarbrix.so";
constexpr char kAccessFileName[] = "libaraccessarx.so";
constexpr Version kControlMinimum = {2, 1, 0, 35};
constexpr Version kAccessMinimum = {2, 1, 1, 44};
constexpr CLSID kQmkArxClass = plat::com::guid("2C6278F7-350A-11D5-AA4B-005056D87634");

constexpr int kRecentFiles = 8;
constexpr qsizetype kMaxCurrentDirectory = 260;

// The settings, by name.
const QString kCurrentDirectory = QStringLiteral("Current Directory");
const QString kShowWelcome = QStringLiteral("Show Initial Tip Dlg");
const QString kCounterNames[] = {QStringLiteral("Clicks To Center"),
                                 QStringLiteral("Clicks And Drag"),
                                 QStringLiteral("Clicks On Space"), QStringLiteral("Double Clicks"),
                                 QStringLiteral("Click Tips Given")};

QString settingsSection()
{
    return QString::fromUtf8(kSettingsSection);
}

// The library file registered for a component class, or its usual name when none is.
QString registeredLibrary(const CLSID& component, const char* fallback)
{
    const std::string serverKey = "CLSID\\" + plat::com::formatGuid(component) + "\\InprocServer32";
    QString library;
    if (qm::ReadClassesRootDefault(serverKey.c_str(), library) != plat::registry::ERROR_SUCCESS ||
        library.isEmpty())
        library = QString::fromUtf8(fallback);
    return library;
}

// Whether the control's class object can be had, from this process or a registered module.
bool controlClassServed()
{
    plat::com::ComPtr<IUnknown> factory;
    return SUCCEEDED(plat::com::CoGetClassObject(arbrix::CLSID_ArX, CLSCTX_INPROC_SERVER,
                                                 IUnknown::iid, factory.putVoid()));
}

// The file version of a component's library in string 130's form; empty when it cannot be read.
QString componentVersion(const CLSID& component, const char* fallback)
{
    QString version;
    qm::GetComponentVersionText(registeredLibrary(component, fallback), version, kIdsVersionFormat);
    return version;
}

std::array<int*, 5> counterFields(ClickCounters& c)
{
    return {&c.clicksToCenter, &c.clicksAndDrag, &c.clicksOnSpace, &c.doubleClicks, &c.tipsGiven};
}

// Answers the save dialog of a print started from the command line with "<tree name>.pdf" beside
// the tree, when there is no printer to print to.
class PdfBesideTreePresenter : public plat::appfw::Presenter {
public:
    PdfBesideTreePresenter(plat::appfw::Presenter& next, QString pdfPath)
        : m_next(next)
        , m_pdf(std::move(pdfPath))
    {}
    int messageBox(QWidget* parent, const QString& title, const QString& text,
                   unsigned flags) override
    {
        return m_next.messageBox(parent, title, text, flags);
    }
    std::optional<QString> fileDialog(QWidget*, const plat::appfw::FileDialogRequest&) override
    {
        return m_pdf;
    }
    std::optional<QString> folderDialog(QWidget* parent, const QString& title,
                                        const QString& start) override
    {
        return m_next.folderDialog(parent, title, start);
    }

private:
    plat::appfw::Presenter& m_next;
    QString m_pdf;
};

} // namespace

CDrifterApp::CDrifterApp(int& argc, char** argv)
    : Application(argc, argv, kAppTitle)
{
    // The arguments as the Qt application left them (it takes its own options out); the
    // older spellings "/p" and "--nosplash" mean "-p" and "--no-splash".
    for (int i = 1; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("/p"))
            arg = QStringLiteral("-p");
        else if (arg == QLatin1String("--nosplash"))
            arg = QStringLiteral("--no-splash");
        m_arguments << arg;
    }
    onCommand(plat::appfw::ids::ID_APP_ABOUT, [this] { OnAppAbout(); });
    for (unsigned id : {kCmdHelp, kCmdUsingViewer})
        onCommand(id, [this] { OnHelp(); });
    onCommand(kCmdFeedback, [this] { OnFeedback(); });
    // A plain pair, not a structured binding: clang 14 cannot capture a binding in a lambda.
    for (const auto& entry : {std::pair{kCmdCreatingQuillmaps, kIdsWebCreating},
                              std::pair{kCmdRelatedProducts, kIdsWebRelated},
                              std::pair{kCmdQuillmapsOnTheWeb, kIdsWebQuillmaps}}) {
        const auto page = entry.second;
        onCommand(entry.first, [this, page] { OnWebPage(page); });
    }
    onCommandRange(kCmdFirstLibraryTree, kCmdLastLibraryTree,
                   [this](unsigned id) { OnLibraryTree(id); });
    onUpdate(kCmdFirstLibraryTree, [this](plat::appfw::CmdUI& ui) { OnUpdateLibraryTree(ui); });
}

CDrifterApp::~CDrifterApp()
{
    // The windows go before the frame they belong to.
    delete m_welcome.data();
    delete m_pagedHelp.data();
    m_listener.reset();
    if (m_started) {
        saveClickCounters();
        saveCurrentDirectory();
    }
    m_library.reset();
}

CDrifterApp* CDrifterApp::instance()
{
    return dynamic_cast<CDrifterApp*>(Application::instance());
}

CMainFrame* CDrifterApp::mainFrame() const
{
    return dynamic_cast<CMainFrame*>(mainWindow());
}

QString CDrifterApp::libraryFolder() const
{
    if (!m_libraryFolder.isEmpty())
        return m_libraryFolder;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           loadString(kIdsLibraryFolder) + QLatin1Char('/');
}

bool CDrifterApp::initInstance()
{
    loadViewerResources(plat::appfw::programResources());
    useProgramIcon(kMainFrame);

    // The command line; the file's name without blanks around it.
    CommandLineInfo info;
    if (!readCommandLine(m_arguments, info))
        return false;
    info.fileName = info.fileName.trimmed();
    // Other viewers know their file by its absolute path as written, never through links.
    if (!info.fileName.isEmpty())
        info.fileName = QDir::cleanPath(QFileInfo(info.fileName).absoluteFilePath());

    // One viewer per file: a viewer that has the named file open comes forward and this one
    // ends quietly. A start without a file never asks.
    if (!info.fileName.isEmpty() &&
        plat::shell::askRunningInstances(QString::fromUtf8(kInstanceClass), info.fileName) != 0) {
        m_foundRunning = true;
        return false;
    }

    // The control container, the 3-D controls: nothing to do on this desktop.
    // The profile: HKCU "Software\Corvane\Corvane Quillmap Viewer".
    profile().setRegistryKey(QString::fromUtf8(kProfileCompany), loadString(kIdsAppTitle));

    // A print from the command line shows no splash.
    const bool printing = info.shellCommand == CommandLineInfo::FilePrint ||
                          info.shellCommand == CommandLineInfo::FilePrintTo;
    CSplashWnd::EnableSplash(info.showSplash && !printing);

    restoreCurrentDirectory();
    loadStdProfileSettings(kRecentFiles);
    m_library = std::make_unique<CLibraryTreeList>();
    m_library->Build(libraryFolder(), loadString(kIdsLibraryPattern));
    loadClickCounters();
    m_started = true;
    m_browser = std::make_unique<CBrowserAccess>();

    addDocTemplate(std::make_unique<plat::appfw::SingleDocTemplate>(
        kMainFrame, loadString(kIdsDocString), [] { return std::make_unique<CDrifterDoc>(); },
        [] { return new CMainFrame; }, [] { return new CDrifterView; }));

    // The file type: "Quillmap.Document" for ".qmk", opened and printed by this program.
    registerTreeFileType(*docTemplates().front(), QStringLiteral("quillmap-viewer"),
                         loadString(kIdsAppTitle));

    // Without the control module no window can be made, and the framework would say only that
    // the document failed to open: when its class cannot be served, the module check names what
    // is missing, as before a read.
    if (!controlClassServed() && !CheckRequiredModules())
        return false;

    // The main window with an empty document; its creation shows the splash.
    if (!docTemplates().front()->openDocumentFile(QString(), false) || !mainWindow())
        return false;
    startListening();

    if (info.shellCommand == CommandLineInfo::FileNew) {
        // Nothing asked: the last tree, else the library's sample.
        const QString path = OpenFirstExistingRecentFile();
        if (!path.isEmpty()) {
            info.shellCommand = CommandLineInfo::FileOpen;
            info.fileName = path;
        }
        processShellCommand(info);
    } else if (printing && !plat::appfw::printPresenter().hasPrinter()) {
        // No printer: the tree goes to "<tree name>.pdf" beside it.
        const QFileInfo tree(info.fileName);
        PdfBesideTreePresenter pdf(
            plat::appfw::presenter(),
            tree.dir().filePath(tree.completeBaseName() + QStringLiteral(".pdf")));
        plat::appfw::PresenterOverride use(&pdf);
        return processShellCommand(info);
    } else if (!processShellCommand(info)) {
        return false;
    }

    // A frame nobody sized takes the place the desktop gives a new window: three quarters of the
    // work area, in its middle.
    const QRect area = plat::shell::workArea();
    if (!area.isEmpty() && !mainWindow()->testAttribute(Qt::WA_Resized))
        mainWindow()->setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, area.size() * 3 / 4, area));
    mainWindow()->show();
    mainWindow()->dragAcceptFiles();
    RunCheckVersionPrompt(mainWindow());
    return true;
}

int CDrifterApp::run()
{
    const int code = Application::run();
    // Another viewer showing the file is a start that did what was asked.
    return m_foundRunning ? 0 : code;
}

int CDrifterApp::exitInstance()
{
    m_browser.reset();
    return Application::exitInstance();
}

bool CDrifterApp::preTranslate(QObject* target, QEvent* event)
{
    if (CSplashWnd::PreTranslateAppMessage(target, event))
        return true;
    return Application::preTranslate(target, event);
}

void CDrifterApp::startListening()
{
    m_listener = std::make_unique<plat::shell::InstanceListener>(QString::fromUtf8(kInstanceClass));
    m_listener->setQueryHandler([this](const QString& path) {
        if (!IsPathOpen(path))
            return false;
        plat::shell::activateWindow(mainWindow());
        return true;
    });
    m_listener->listen();
}

void CDrifterApp::restoreCurrentDirectory()
{
    const QString stored = profile().profileString(settingsSection(), kCurrentDirectory);
    if (stored.isEmpty() || !QDir::setCurrent(stored))
        QDir::setCurrent(libraryFolder());
}

void CDrifterApp::saveCurrentDirectory()
{
    const QString current = QDir::currentPath();
    if (current.isEmpty() || current.size() > kMaxCurrentDirectory)
        return;
    profile().writeProfileString(settingsSection(), kCurrentDirectory, current);
}

void CDrifterApp::loadClickCounters()
{
    const auto fields = counterFields(m_counters);
    for (std::size_t i = 0; i < fields.size(); ++i)
        *fields[i] = profile().profileInt(settingsSection(), kCounterNames[i], 0);
}

void CDrifterApp::saveClickCounters()
{
    const auto fields = counterFields(m_counters);
    for (std::size_t i = 0; i < fields.size(); ++i)
        profile().writeProfileInt(settingsSection(), kCounterNames[i], *fields[i]);
}

QString CDrifterApp::OpenFirstExistingRecentFile()
{
    if (plat::appfw::RecentFileList* recent = recentFileList()) {
        while (!recent->at(0).isEmpty()) {
            const QFileInfo file(recent->at(0));
            if (file.exists() && !file.isDir())
                return file.absoluteFilePath();
            recent->remove(0);
        }
    }
    // No recent tree: the library's sample, opened at once; a missing one reports its failed
    // open and leaves the empty window.
    // A sample that failed to open is not tried a second time by the command line: that would
    // only repeat the message.
    const QString sample = libraryFolder() + loadString(kIdsSampleFile);
    if (!openDocumentFile(sample))
        return {};
    const QFileInfo file(sample);
    return file.exists() && !file.isDir() ? sample : QString();
}

int CDrifterApp::OpenLinkThroughApp(const QString& url)
{
    return m_browser ? m_browser->OpenUrl(url) : 0;
}

bool CDrifterApp::IsPathOpen(const QString& path) const
{
    for (const auto& docTemplate : docTemplates())
        for (const plat::appfw::Document* doc : docTemplate->documents())
            if (doc->pathName().toUtf8() == path.toUtf8())
                return true;
    return false;
}

bool CDrifterApp::CheckRequiredModules()
{
    // Plain boxes, without an icon.
    const ComponentVersionMessages messages{kIdsVersionFormat, kIdsModuleMissing, kIdsModuleTooOld,
                                            plat::appfw::MB_OK};
    if (!CheckComponentVersion(registeredLibrary(arbrix::CLSID_ArX, kControlFileName),
                               kControlMinimum, messages))
        return false;
    return CheckComponentVersion(registeredLibrary(kQmkArxClass, kAccessFileName), kAccessMinimum,
                                 messages);
}

void CDrifterApp::PostQuit()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void CDrifterApp::CountClick(bool onSpace)
{
    ++m_counters.clicksToCenter;
    if (onSpace)
        ++m_counters.clicksOnSpace;
    scheduleClickTips();
}

void CDrifterApp::CountDrag(bool onSpace)
{
    ++m_counters.clicksAndDrag;
    if (onSpace)
        ++m_counters.clicksOnSpace;
    scheduleClickTips();
}

void CDrifterApp::CountDoubleClick(bool onSpace)
{
    // The double click's first press was counted as a click.
    --m_counters.clicksToCenter;
    if (onSpace)
        --m_counters.clicksOnSpace;
    else
        ++m_counters.doubleClicks;
    scheduleClickTips();
}

void CDrifterApp::scheduleClickTips()
{
    // The tips wait until the input that counted has been handled, as idle work would.
    if (m_tipsScheduled)
        return;
    m_tipsScheduled = true;
    QTimer::singleShot(0, &m_idle, [this] {
        m_tipsScheduled = false;
        ShowClickTips();
    });
}

void CDrifterApp::ShowClickTips()
{
    ClickCounters& c = m_counters;
    const int total = c.clicksToCenter + c.clicksAndDrag + c.doubleClicks;
    const unsigned flags = plat::appfw::MB_OK | plat::appfw::MB_ICONINFORMATION;
    if (total >= 15 && c.tipsGiven <= 0) {
        c.tipsGiven = 1;
        if (c.clicksToCenter == 0)
            plat::appfw::messageBox(kIdsTipClick, flags);
        if (c.clicksAndDrag == 0)
            plat::appfw::messageBox(kIdsTipDrag, flags);
    } else if (total >= 25 && c.tipsGiven <= 1) {
        c.tipsGiven = 2;
        if (c.doubleClicks == 0)
            plat::appfw::messageBox(kIdsTipDoubleClick, flags);
    } else if (total >= 35 && c.tipsGiven <= 2) {
        c.tipsGiven = 3;
        if (c.clicksOnSpace == 0)
            plat::appfw::messageBox(kIdsTipSpace, flags);
    }
}

void CDrifterApp::ShowWelcomeDialog()
{
    if (profile().profileInt(settingsSection(), kShowWelcome, 1) == 0)
        return;
    if (!m_welcome)
        m_welcome = new CWelcomeDialog(mainWindow());
    m_welcome->ShowModeless();
}

void CDrifterApp::SetShowWelcome(bool show)
{
    profile().writeProfileInt(settingsSection(), kShowWelcome, show ? 1 : 0);
}

QCursor CDrifterApp::handCursor()
{
    return QCursor(Qt::PointingHandCursor);
}

void CDrifterApp::OnAppAbout()
{
    CAboutDialog about(mainWindow());
    about.doModal();
}

void CDrifterApp::OnHelp()
{
    if (!m_pagedHelp)
        m_pagedHelp = new CPagedHelpDialog(mainWindow());
    m_pagedHelp->ShowModeless();
}

void CDrifterApp::OnWebPage(unsigned stringId)
{
    OpenLinkThroughApp(loadString(stringId));
}

void CDrifterApp::OnLibraryTree(unsigned id)
{
    if (!m_library)
        return;
    const QString path = m_library->pathOf(id);
    if (!path.isEmpty())
        openDocumentFile(path);
}

void CDrifterApp::OnUpdateLibraryTree(plat::appfw::CmdUI& ui)
{
    if (!m_library) {
        ui.enable(false);
        return;
    }
    plat::appfw::FrameWnd* frame = mainWindow();
    m_library->UpdateMenu(ui, [frame](unsigned id, const QString& text) -> QAction* {
        return frame ? frame->actions().action(id, text) : nullptr;
    });
}

void CDrifterApp::OnFeedback()
{
    const QString self = FormatFileVersion(GetModuleVersion(), kIdsVersionFormat);
    const QString control = componentVersion(arbrix::CLSID_ArX, kControlFileName);

    // The access object stands for its module while the versions are read; a module that
    // cannot make it ends the command (the router reports the error).
    plat::com::ComPtr<IUnknown> access;
    const HRESULT hr = plat::com::CoCreateInstance(
        kQmkArxClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
        IUnknown::iid, access.putVoid());
    if (FAILED(hr) && hr != E_NOINTERFACE)
        throw plat::appfw::ComError(hr);
    const QString accessVersion = componentVersion(kQmkArxClass, kAccessFileName);

    const QString to = loadString(kIdsSupportAddress);
    const QString subject = plat::appfw::formatMessage(loadString(kIdsFeedbackSubject), {self});
    const QString body =
        plat::appfw::formatMessage(loadString(kIdsFeedbackBody), {self, control, accessVersion});
    qm::SendMailWithAttachment(qm::MailStrings{kIdsMailUnavailable, kIdsAttachReminder}, &to,
                               &subject, &body, nullptr);
    // The access object is released only when it was made.
    access = nullptr;
}

} // namespace qm::viewer
