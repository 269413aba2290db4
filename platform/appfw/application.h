// SPDX-License-Identifier: MIT
// The application: owns the QApplication, runs initInstance(), the event loop and
// exitInstance(), holds the document templates, the profile and the recent-file list, and is the
// last command target of every route (New, Open, Print Setup, Exit, the recent files).
//
//   class StudioApp : public plat::appfw::Application {
//       bool initInstance() override {
//           setRegistryKey(QStringLiteral("Corvane"));
//           loadStdProfileSettings(6);
//           addDocTemplate(std::make_unique<MultiDocTemplate>(115, loadString(115), ...));
//           auto frame = std::make_unique<MainFrame>();
//           if (!frame->loadFrame(114, 0xCF8000)) return false;
//           setMainWindow(std::move(frame));
//           ...
//       }
//   };
//   int main(int argc, char** argv) { StudioApp app(argc, argv, "Quillmap Studio"); return
//   app.run(); }
#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/appfw/commands.h"

class QApplication;
class QEvent;
class QObject;
class QPrinter;

namespace plat::appfw {

struct CommandLineInfo;
class DocTemplate;
class Document;
class FrameWnd;
class Profile;
class RecentFileList;

class Application : public CommandTarget {
public:
    // Makes the QApplication from argc/argv (both must outlive the object) unless one exists
    // already (tests; only a QApplication made here stops the exceptions escaping handlers).
    // Names the program `appName` (box titles, the profile key, the main title). Applications
    // nest (tests): the newest is instance() until it goes.
    Application(int& argc, char** argv, const QString& appName);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The running application, null when none.
    static Application* instance();

    // initInstance(); false answers 1 without entering the loop. Otherwise the event loop,
    // then exitInstance(), whose answer is the exit code. The recent-file list is saved last.
    int run();
    // The program's start-up; false ends it.
    virtual bool initInstance() { return true; }
    // The program's clean-up after the loop; answers the exit code (the loop's by default).
    virtual int exitInstance();
    // Sees every event before its receiver (the message filter); true consumes it.
    virtual bool preTranslate(QObject* target, QEvent* event);

    // Puts the message filter in front of the application's filters again (the frame calls it
    // after installing its accelerators, so preTranslate still sees events first).
    void raiseMessageFilter();

    QString appName() const { return m_appName; }
    // The Qt application (made here or found).
    QApplication* qtApplication() const { return m_qt; }

    // ---- main window
    // Takes the main window (owned from now on); a previous one owned here is destroyed.
    void setMainWindow(std::unique_ptr<FrameWnd> frame);
    // Makes `frame` the main window without taking it (a single-document template owns its
    // frame); a previous one owned here is destroyed. The window going clears the entry.
    void setMainWindowNotOwned(FrameWnd* frame);
    // The main window, null before setMainWindow (or after it was destroyed).
    FrameWnd* mainWindow() const;

    // ---- profile and recent files
    // Puts the profile under HKCU "Software\<company>\<appName>".
    void setRegistryKey(const QString& company);
    // The profile (valid after setRegistryKey; before it the company is empty).
    Profile& profile();
    // Loads the recent-file list of `maxRecent` entries (0: none); it is saved at exit.
    void loadStdProfileSettings(int maxRecent = 4);
    // Puts `path` first in the recent-file list (nothing without one).
    void addToRecentFileList(const QString& path);
    // The recent-file list, null before loadStdProfileSettings (or with 0 entries).
    RecentFileList* recentFileList() const { return m_recent.get(); }

    // ---- command line
    // The program's arguments after the program name.
    QStringList arguments() const;
    // Does what the command line asks: nothing, a new document, open a file, print a file or
    // print it to a printer. Answers false when that failed, and after printing, which is all
    // such a start does: run() then answers 0 for a print that succeeded.
    virtual bool processShellCommand(const CommandLineInfo& info);

    // ---- documents
    // Registers a template (owned from now on); the first is the one New uses.
    void addDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<std::unique_ptr<DocTemplate>>& docTemplates() const { return m_templates; }
    // Opens `path` through the first template whose extension matches (else the first); an open
    // path is activated. Null on failure (its message shown).
    virtual Document* openDocumentFile(const QString& path);
    // Asks every document to save its changes; false when one was cancelled.
    bool saveAllModified();
    // Closes every document without asking.
    void closeAllDocuments();

    // ---- commands (57600 New, 57601 Open, 57606 Print Setup, 57665 Exit, 57616+ recent files)
    virtual void onFileNew();
    virtual void onFileOpen();
    virtual void onFilePrintSetup();
    virtual void onAppExit();
    // Opens recent entry `index` (0-based); a failing entry leaves the list.
    virtual bool onOpenRecentFile(int index);

    // The printer the print commands start from (Print Setup changes it). Owned here.
    QPrinter& printer();

    // Reports an exception that escaped an event handler (the framework's internal-error text).
    // The loop goes on.
    void reportUnhandledException();

private:
    void saveRecentFiles();

    QApplication* m_qt = nullptr;
    std::unique_ptr<QApplication> m_ownedQt;
    std::unique_ptr<QObject> m_filter;
    QString m_appName;
    QString m_company;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<RecentFileList> m_recent;
    std::unique_ptr<FrameWnd> m_ownedMainWindow;
    QPointer<FrameWnd> m_mainWindow;
    std::vector<std::unique_ptr<DocTemplate>> m_templates;
    std::unique_ptr<QPrinter> m_printer;
    Application* m_previous = nullptr;
    int m_loopResult = 0;
    bool m_printedFromShell = false;
    bool m_reporting = false;
};

} // namespace plat::appfw
