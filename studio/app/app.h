// SPDX-License-Identifier: MIT
// The studio's application: its start-up (one instance, install paths, settings, the document
// template, the main frame, the command line, the last document), its shut-down (the settings
// written back), the links it opens for the view, and the commands About and Send Feedback.
//
//   int main(int argc, char** argv)
//   {
//       qm::studio::CQuillmapStudioApp app(argc, argv);
//       return app.run();          // 1 when the start-up ended the program
//   }
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "platform/appfw/application.h"
#include "platform/appfw/commandline.h"
#include "studio/res/ids.h" // the application's commands and strings

namespace plat::shell {
class SingleInstance;
}

namespace qm {
class CBrowserAccess;
}

namespace qm::studio {

class ColorPalettes;
class CImageCollection;

class CMainFrame;

// The name by which a second studio finds the first.
inline constexpr char kInstanceName[] = "QuillmapStudioClass";

// The page the help commands open in the "Support Files Path" folder.
inline constexpr char kHelpPage[] = "studio-help.html";

class CQuillmapStudioApp : public plat::appfw::Application {
public:
    // argc and argv must outlive the object.
    CQuillmapStudioApp(int& argc, char** argv);
    ~CQuillmapStudioApp() override;

    // The running studio, null when none.
    static CQuillmapStudioApp* instance();

    // The start-up. False ends the program before the event loop: another studio runs (it was
    // brought forward), the install paths are missing (message 212), the main frame could not be
    // made, or the command line's request failed.
    bool initInstance() override;
    // Writes the settings back; then the framework's own exit.
    int exitInstance() override;
    // The splash window sees every event first and takes the presses that close it.
    bool preTranslate(QObject* target, QEvent* event) override;

    // Opens a node's link `url` for the user: "" answers 0. What may open is decided as
    // qm::OpenNodeLink decides (a relative link is taken inside the folder of `treePath`):
    // "mailto:" addresses and local files go to the desktop, answering 0 when opened and 1 when
    // not; a web or FTP address goes to the running studio's browser access and answers its
    // result (non-zero when opened), or, without one, is not opened and answers 1. Anything else
    // is refused with a message and answers 1.
    static int OpenLink(const QString& url, const QString& treePath = {});
    // The browser access made at start-up and deleted at exit; null before and after.
    qm::CBrowserAccess* browserAccess() const { return m_browserAccess.get(); }
    // The colours and image files chosen last, most recent first: loaded from the profile at
    // start-up, written back at exit; the palette pop-ups show and feed them.
    ColorPalettes& recentColors() const { return *m_recentColors; }
    CImageCollection& recentImages() const { return *m_recentImages; }

    // On a plain start, opens the first entry of the recent-file list that still names a file:
    // entries that are missing or folders are dropped on the way; an entry that fails to open is
    // dropped and nothing more is tried.
    void ReopenLastDocument(const plat::appfw::CommandLineInfo& info);

    // The main frame (null before the start-up made it).
    CMainFrame* mainFrame() const;

    // Commands.
    void OnAppAbout();
    void OnFeedback();
    // Asks for an XML tree file and imports it into a new document, titled after the file.
    void OnImportXml();
    // Opens the help page in the desktop's browser; beeps when it is missing or cannot be opened.
    void OnHelp();

private:
    QStringList m_arguments;
    std::unique_ptr<plat::shell::SingleInstance> m_instance;
    std::unique_ptr<qm::CBrowserAccess> m_browserAccess;
    std::unique_ptr<ColorPalettes> m_recentColors;
    std::unique_ptr<CImageCollection> m_recentImages;
};

} // namespace qm::studio
