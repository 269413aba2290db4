// SPDX-License-Identifier: MIT
// The viewer's application: its start-up (one instance per open file, settings, the library
// menu, the last or the sample tree, the version check), the click counts behind the usage tips,
// the browser through which every web link opens, the module check and the application's
// commands (library trees, web pages, feedback mail, help, about).
//
//   int main(int argc, char** argv)
//   {
//       qm::viewer::CDrifterApp app(argc, argv);
//       return app.run();          // 0 also when another viewer already shows the file
//   }
#pragma once

#include <memory>

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/appfw/application.h"
#include "viewer/pagedhelpdlg.h"
#include "viewer/welcomedlg.h"

namespace plat::appfw {
class CmdUI;
}
namespace plat::shell {
class InstanceListener;
}

namespace qm {
class CBrowserAccess;
}

namespace qm::viewer {

class CLibraryTreeList;
class CMainFrame;

// The class name by which viewers find each other.
inline constexpr char kInstanceClass[] = "CorvaneDrifterClass";
// The profile: HKCU "Software\Corvane\<application title>", section "Settings".
inline constexpr char kProfileCompany[] = "Corvane";
inline constexpr char kSettingsSection[] = "Settings";

// The five click counters, in the order the settings hold them.
struct ClickCounters {
    int clicksToCenter = 0;
    int clicksAndDrag = 0;
    int clicksOnSpace = 0;
    int doubleClicks = 0;
    int tipsGiven = 0; // the stage the usage tips reached, 0 to 3
};

class CDrifterApp : public plat::appfw::Application {
public:
    // argc and argv must outlive the object.
    CDrifterApp(int& argc, char** argv);
    // Saves the click counters and the current folder.
    ~CDrifterApp() override;

    // The running viewer, null when none.
    static CDrifterApp* instance();

    // The start-up. False ends the program before the event loop: another viewer shows the named
    // file (it was brought forward; the exit code is 0), the main window could not be made, or
    // the file named on the command line failed to open.
    bool initInstance() override;
    // The framework's run; 0 also when another viewer already showed the named file.
    int run();
    // Drops the browser access, then the framework's exit.
    int exitInstance() override;
    // The splash window sees every event first and takes the presses that close it.
    bool preTranslate(QObject* target, QEvent* event) override;

    // Opens `url` through the browser access: its answer, or 0 when there is none.
    int OpenLinkThroughApp(const QString& url);
    // Whether a document of any template has exactly `path` (byte-equal) as its path.
    bool IsPathOpen(const QString& path) const;
    // Whether the control and access modules are installed and new enough; when not, shows
    // message 111 or 112 naming the file and answers false. The control is checked first.
    bool CheckRequiredModules();
    // Ends the event loop once the events queued now have run.
    void PostQuit();

    // The view's gestures, each with whether it was on empty space.
    void CountClick(bool onSpace);
    void CountDrag(bool onSpace);
    void CountDoubleClick(bool onSpace);
    const ClickCounters& clickCounters() const { return m_counters; }
    // Shows the next usage tip when its stage is due (at most one per call).
    void ShowClickTips();

    // Shows the welcome window unless the user turned it off ("Show Initial Tip Dlg" 0).
    void ShowWelcomeDialog();
    // Stores whether the welcome window shows at the next start.
    void SetShowWelcome(bool show);

    // The browser access (null before the start-up made it and after exit). Owned here.
    CBrowserAccess* browserAccess() const { return m_browser.get(); }
    // The cursor over the paged help's hot spots.
    QCursor handCursor();

    // The library list (null before the start-up made it). Owned here.
    CLibraryTreeList* libraryList() const { return m_library.get(); }
    // The library folder: the program's folder and "Library/", unless set for a test.
    QString libraryFolder() const;
    // (A folder given without its closing "/" gets one.)
    void setLibraryFolder(const QString& folder)
    {
        m_libraryFolder = folder.isEmpty() || folder.endsWith(QLatin1Char('/'))
                              ? folder
                              : folder + QLatin1Char('/');
    }

    // The main frame (null before the start-up made it).
    CMainFrame* mainFrame() const;
    // The welcome and paged-help windows, once made; owned by the main window (null after it).
    CWelcomeDialog* welcomeDialog() const { return m_welcome.data(); }
    CPagedHelpDialog* pagedHelpDialog() const { return m_pagedHelp.data(); }
    // The listener that answers other viewers (null before the main frame exists).
    plat::shell::InstanceListener* instanceListener() const { return m_listener.get(); }

    // Commands.
    void OnAppAbout();
    void OnHelp();
    void OnFeedback();
    void OnLibraryTree(unsigned id);
    void OnUpdateLibraryTree(plat::appfw::CmdUI& ui);
    void OnWebPage(unsigned stringId);

    // On a plain start: the first recent entry that still names a file is to be opened (entries
    // that are missing or folders leave the list); with none, the library's sample is opened at
    // once. Answers the path the command line is to open, empty when none.
    QString OpenFirstExistingRecentFile();

private:
    void restoreCurrentDirectory();
    void loadClickCounters();
    void saveClickCounters();
    void saveCurrentDirectory();
    void scheduleClickTips();
    void startListening();

    QStringList m_arguments;
    QString m_libraryFolder;
    ClickCounters m_counters;
    std::unique_ptr<CBrowserAccess> m_browser;
    std::unique_ptr<CLibraryTreeList> m_library;
    std::unique_ptr<plat::shell::InstanceListener> m_listener;
    QPointer<CWelcomeDialog> m_welcome;
    QPointer<CPagedHelpDialog> m_pagedHelp;
    // The context of the pending tips: they go with the application.
    QObject m_idle;
    bool m_tipsScheduled = false;
    bool m_started = false;
    bool m_foundRunning = false;
};

} // namespace qm::viewer
