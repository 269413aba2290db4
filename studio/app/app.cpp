// SPDX-License-Identifier: MIT
#include "studio/app/app.h"

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include "araccess/typelib.h"
#include "arbrix/typelib.h"
#include "hostcommon/browseraccess.h"
#include "hostcommon/mail.h"
#include "hostcommon/registryutils.h"
#include "hostcommon/splash.h"
#include "hostcommon/startup.h"
#include "hostcommon/urlutils.h"
#include "hostcommon/versionutils.h"
#include "platform/appfw/actions.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/profile.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/shell/launcher.h"
#include "platform/shell/singleinstance.h"
#include "platform/shell/workarea.h"
#include "studio/dialogs/aboutdialog.h"
#include "studio/app/childframe.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "studio/res/ids.h"
#include "studio/res/resources.h"
#include "studio/data/settings.h"
#include "studio/data/colorpalettes.h"
#include "studio/data/imagecollection.h"
#include "studio/app/view.h"

namespace qm::studio {

namespace {

using plat::appfw::CommandLineInfo;

// The mail texts: "unable to access your email system" and the attach reminder.
constexpr qm::MailStrings kMailStrings{kIdsMailUnableToAccess, kIdsMailAttachReminder};
// What a node's link that does not open says: refused, the question before a local file, a
// program, a missing file.
constexpr qm::LinkMessages kLinkMessages{kIdsLinkRefused, kIdsLinkAskLocalFile,
                                         kIdsLinkNamesProgram, kIdsLinkFileMissing};

// The registry key of the profile: HKEY_CURRENT_USER "Software\<company>\<program>".
const QString kProfileCompany = QStringLiteral("Corvane Quillmap Studio");
const QString kProfileProgram = QStringLiteral("QuillmapStudio");

// Set in the environment, the studio writes "activated" to its standard output each time another
// studio asks it to come forward (scripts and tests watch for it).
constexpr char kReportActivationVariable[] = "QUILLMAP_STUDIO_REPORT_ACTIVATION";

// The version of the library file a component class names in the registry.
QString componentVersion(const CLSID& component)
{
    const std::string serverKey = "CLSID\\" + plat::com::formatGuid(component) + "\\InprocServer32";
    QString library;
    QString version;
    if (qm::ReadClassesRootDefault(serverKey.c_str(), library) == plat::registry::ERROR_SUCCESS &&
        !library.isEmpty())
        qm::GetComponentVersionText(library, version);
    return version;
}

} // namespace

CQuillmapStudioApp::CQuillmapStudioApp(int& argc, char** argv)
    : Application(argc, argv, QStringLiteral("Quillmap Studio"))
    , m_recentColors(std::make_unique<ColorPalettes>())
    , m_recentImages(std::make_unique<CImageCollection>())
{
    // The arguments as the Qt application left them (it takes its own options out).
    for (int i = 1; i < argc; ++i)
        m_arguments << QString::fromLocal8Bit(argv[i]);
    onCommand(plat::appfw::ids::ID_APP_ABOUT, [this] { OnAppAbout(); });
    onCommand(kCmdFeedback, [this] { OnFeedback(); });
    onCommand(kCmdImportXml, [this] { OnImportXml(); });
    // Help Finder, Help, Context Help and Default Help all open the program's help page.
    for (unsigned id : {kCmdHelpFinder, kCmdHelp, kCmdContextHelp, kCmdDefaultHelp})
        onCommand(id, [this] { OnHelp(); });
}

CQuillmapStudioApp::~CQuillmapStudioApp() = default;

CQuillmapStudioApp* CQuillmapStudioApp::instance()
{
    return dynamic_cast<CQuillmapStudioApp*>(Application::instance());
}

CMainFrame* CQuillmapStudioApp::mainFrame() const
{
    return dynamic_cast<CMainFrame*>(mainWindow());
}

bool CQuillmapStudioApp::initInstance()
{
    loadStudioResources(plat::appfw::programResources());
    // Every window of the program shows its icon.
    useProgramIcon(kMainFrame);
    // The command line.
    CommandLineInfo info;
    if (!readCommandLine(m_arguments, info))
        return false;

    // One studio at a time: a running one is brought forward, a named file is not handed to
    // it, and this one ends.
    m_instance = std::make_unique<plat::shell::SingleInstance>(QString::fromUtf8(kInstanceName));
    if (!m_instance->claim()) {
        m_instance->activateOther();
        m_instance.reset();
        return false;
    }

    // The splash window, unless the command line turned it off.
    CSplashWnd::EnableSplash(info.showSplash);

    // The control container, the shell's allocator and the 3-D controls need nothing here:
    // the component runtime hosts controls from the start, and the allocator and the controls'
    // look have no counterpart on this desktop.

    // The profile and a recent-file list of 6.
    // The profile's key names the program without the space its title has.
    profile().setRegistryKey(kProfileCompany, kProfileProgram);
    loadStdProfileSettings(6);

    // The install paths.
    std::optional<InstallPaths> paths = readInstallPaths();
    if (!paths) {
        plat::appfw::messageBox(kIdsNotInstalled,
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        return false;
    }
    installPaths() = *paths;

    // The settings: the defaults, then what the registry holds; then the images and colours
    // chosen last.
    settings() = StudioSettings{};
    readSettings(settings());
    m_recentImages->LoadRecentImages(profile());
    m_recentColors->LoadRecentColors(profile());

    // Every web address the studio opens goes through one browser access.
    m_browserAccess = std::make_unique<qm::CBrowserAccess>();

    // The document template: documents, their frames and views.
    addDocTemplate(std::make_unique<plat::appfw::MultiDocTemplate>(
        kDocType, plat::appfw::loadString(kDocType),
        [] { return std::make_unique<CQuillmapDoc>(); }, [] { return new CChildFrame; },
        [] { return new CQuillmapView; }));

    // The main frame.
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->loadFrame(kMainFrame, 0xCF8000))
        return false;
    setMainWindow(std::move(frame));
    m_instance->setActivationHandler([this] {
        plat::shell::activateWindow(mainWindow());
        if (qEnvironmentVariableIsSet(kReportActivationVariable)) {
            std::fputs("activated\n", stdout);
            std::fflush(stdout);
        }
    });

    // The file type, with its print and print-to commands.
    registerTreeFileType(*docTemplates().front(), QStringLiteral("quillmap-studio"), appName());

    // A plain start opens no empty document.
    if (info.shellCommand == CommandLineInfo::FileNew)
        info.shellCommand = CommandLineInfo::FileNothing;

    // What the command line asks.
    if (!processShellCommand(info))
        return false;

    // The frame covers the desktop's work area, then shows.
    const QRect area = plat::shell::workArea();
    if (!area.isEmpty())
        mainWindow()->setGeometry(area);
    mainWindow()->show();
    // The window's own frame counts: once shown, its outer edges are put on the area's.
    if (!area.isEmpty() && mainWindow()->frameGeometry() != area) {
        const QRect inner = mainWindow()->geometry();
        const QRect outer = mainWindow()->frameGeometry();
        mainWindow()->setGeometry(
            area.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                          inner.right() - outer.right(), inner.bottom() - outer.bottom()));
    }

    // A named file was opened above; opening it again brings its window forward.
    if (info.shellCommand == CommandLineInfo::FileOpen)
        openDocumentFile(info.fileName);
    else
        ReopenLastDocument(info);
    return true;
}

int CQuillmapStudioApp::exitInstance()
{
    plat::appfw::Profile& prof = profile();
    m_recentColors->SaveRecentColors(prof);
    m_recentImages->SaveRecentImages(prof);
    const QString section = QString::fromUtf8(kSettingsSection);
    writeSettings(settings(), {[&](const char* entry, int value) {
                                   prof.writeProfileInt(section, QString::fromUtf8(entry), value);
                               },
                               [&](const char* entry, const QString& value) {
                                   prof.writeProfileString(section, QString::fromUtf8(entry),
                                                           value);
                               }});
    m_browserAccess.reset();
    m_instance.reset();
    return Application::exitInstance();
}

bool CQuillmapStudioApp::preTranslate(QObject* target, QEvent* event)
{
    if (CSplashWnd::PreTranslateAppMessage(target, event))
        return true;
    return Application::preTranslate(target, event);
}

int CQuillmapStudioApp::OpenLink(const QString& url, const QString& treePath)
{
    if (url.isEmpty())
        return 0;
    int browsed = 1;
    bool isAddress = false;
    const bool opened = qm::OpenNodeLink(
        url, treePath, kLinkMessages, [&browsed, &isAddress](const QString& address) {
            isAddress = true;
            CQuillmapStudioApp* app = instance();
            browsed = app && app->browserAccess() ? app->browserAccess()->OpenUrl(address) : 1;
            return browsed != 0;
        });
    if (isAddress)
        return browsed;
    return opened ? 0 : 1;
}

void CQuillmapStudioApp::ReopenLastDocument(const CommandLineInfo& info)
{
    if (info.shellCommand != CommandLineInfo::FileNothing)
        return;
    plat::appfw::RecentFileList* recent = recentFileList();
    if (!recent)
        return;
    while (!recent->at(0).isEmpty()) {
        const QString path = recent->at(0);
        const QFileInfo file(path);
        if (file.exists() && !file.isDir()) {
            if (!openDocumentFile(path))
                recent->remove(0);
            return;
        }
        recent->remove(0);
    }
}

void CQuillmapStudioApp::OnAppAbout()
{
    AboutDialog about(mainWindow());
    about.doModal();
}

void CQuillmapStudioApp::OnHelp()
{
    // The help page is one of the installed support files.
    const QString page = installPaths().supportFilesPath + QLatin1String(kHelpPage);
    if (!QFileInfo(page).isFile() ||
        plat::shell::launcher().openUrl(QUrl::fromLocalFile(page).toString()) <= 32)
        QApplication::beep();
}

void CQuillmapStudioApp::OnImportXml()
{
    plat::appfw::FileDialogRequest request;
    request.mode = plat::appfw::FileDialogRequest::Mode::Open;
    request.title = plat::appfw::loadString(kIdsImportXmlTitle);
    request.filter = plat::appfw::qtFilter(plat::appfw::loadString(kIdsXmlFilter));
    request.defaultExtension = QStringLiteral(".qmf");
    const std::optional<QString> chosen =
        plat::appfw::presenter().fileDialog(mainWindow(), request);
    if (!chosen || chosen->isEmpty() || docTemplates().empty())
        return;
    auto* doc = dynamic_cast<CQuillmapDoc*>(docTemplates().front()->openDocumentFile(QString()));
    if (!doc)
        return;
    // The file is named by its full path, so its images are found beside it.
    if (doc->ImportXmlFile(*chosen) != 1)
        return;
    doc->setModifiedFlag(true);
    QString title = QFileInfo(*chosen).fileName();
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        title.truncate(dot);
    doc->setTitle(title);
}

void CQuillmapStudioApp::OnFeedback()
{
    const QString self = qm::FormatProductVersion(qm::GetModuleVersion());
    const QString control = componentVersion(arbrix::CLSID_ArX);
    const QString access = componentVersion(araccess::CLSID_ArfArx);
    const QString address = plat::appfw::loadString(kIdsSupportAddress);
    const QString subject =
        plat::appfw::formatMessage(plat::appfw::loadString(kIdsFeedbackSubject), {self});
    const QString body = plat::appfw::formatMessage(plat::appfw::loadString(kIdsFeedbackBody),
                                                    {self, control, access});
    qm::SendMailWithAttachment(kMailStrings, &address, &subject, &body, nullptr);
}

} // namespace qm::studio
