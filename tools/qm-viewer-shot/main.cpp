// SPDX-License-Identifier: MIT
// qm-viewer-shot: runs the viewing program in this process on an X display (Xvfb) with FILE
// named on its command line, types a word into the spotlight box so that matching nodes carry
// their mark, and saves the screen as a PNG for a person to look at; then the program ends as a
// user would end it. The registry must hold the modules (scripts/viewer-shot.sh does it).
//
//   qm-viewer-shot --out viewer.png --open tree.qmk [--library DIR] [--spotlight TEXT]
//                  [--show about|help|welcome|checkversion|trees]
//
// --show opens one of the program's small windows (or the Trees menu) over the tree first.
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "tools/shot/savescreen.h"
#include "viewer/app.h"
#include "viewer/checkversion.h"
#include "viewer/mainframe.h"
#include "viewer/spotlightbar.h"

int main(int argc, char** argv)
{
    const auto usage = [] {
        std::fprintf(stderr, "usage: qm-viewer-shot --out FILE.png --open FILE [--library DIR] "
                             "[--spotlight TEXT] [--show about|help|welcome|checkversion|trees]\n");
        return 2;
    };
    std::string out;
    std::string library;
    std::string spotlight;
    static std::string show;
    static std::string open;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--open") && i + 1 < argc)
            open = argv[++i];
        else if (!std::strcmp(argv[i], "--library") && i + 1 < argc)
            library = argv[++i];
        else if (!std::strcmp(argv[i], "--spotlight") && i + 1 < argc)
            spotlight = argv[++i];
        else if (!std::strcmp(argv[i], "--show") && i + 1 < argc)
            show = argv[++i];
        else
            return usage();
    }
    if (out.empty() || open.empty())
        return usage();
    static char name[] = "quillmap-viewer";
    static char noSplash[] = "--nosplash";
    static char* args[] = {name, noSplash, open.data(), nullptr};
    static int count = 3;
    qm::viewer::CDrifterApp app(count, args);
    if (!library.empty())
        app.setLibraryFolder(QString::fromLocal8Bit(library.c_str()));
    int status = 3;
    QTimer::singleShot(300, [&] {
        qm::viewer::CMainFrame* frame = app.mainFrame();
        if (!frame) {
            QGuiApplication::exit(3);
            return;
        }
        // The tree fills the screen, as a maximized window would under a window manager.
        frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        if (!spotlight.empty() && frame->spotlightBar() && frame->spotlightBar()->edit())
            frame->spotlightBar()->edit()->setText(QString::fromLocal8Bit(spotlight.c_str()));
        QTimer::singleShot(1200, [&out, &status, frame] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (qmtools::saveScreen(out, menu))
                status = 0;
            if (menu)
                menu->close();
            // A modal window ends first; the frame closes once its loop is gone.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            QTimer::singleShot(0, [frame] { frame->close(); });
        });
        if (show == "about")
            frame->executeCommand(57664);
        else if (show == "help")
            frame->executeCommand(57670);
        else if (show == "welcome")
            qm::viewer::CDrifterApp::instance()->ShowWelcomeDialog();
        else if (show == "checkversion") {
            qm::viewer::CCheckVersionDialog prompt(frame);
            prompt.doModal();
        } else if (show == "trees") {
            for (QAction* top : frame->menuBar()->actions())
                if (top->menu() && top->text() == QStringLiteral("&Trees")) {
                    const QRect at = frame->menuBar()->actionGeometry(top);
                    top->menu()->popup(frame->menuBar()->mapToGlobal(at.bottomLeft()));
                }
        }
    });
    const int ran = app.run();
    return ran == 0 ? status : ran;
}
