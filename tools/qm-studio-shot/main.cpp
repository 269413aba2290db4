// SPDX-License-Identifier: MIT
// qm-studio-shot: runs the authoring program in this process on an X display (Xvfb), makes a
// new document, grows a small tree in it, right-clicks a node so the context menu shows, and
// saves the screen as a PNG for a person to look at; then the program ends as a user would end
// it. With --open it opens FILE as the command line names it instead, its window maximized; with
// --menu N it opens the main menu's pop-up N (0 for File) over the new document instead of the
// context menu; with --rubber it drags the first topic with Alt across the tree (a scripted drag,
// not dropped) and takes the picture with the rubber line shown; with --panes it shows the three
// property bars with two topics selected; with --find N it opens Find and Replace on its page N
// (0 Text, 1 Color) over the tree, a search filled in. The registry must hold the modules and the
// install paths (scripts/studio-shot.sh does it).
//
//   qm-studio-shot --out studio.png [--open tree.qmk | --menu 2 | --rubber | --panes | --find 1]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "platform/appfw/mdiframe.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/variant.h"
#include "platform/ole/dragdrop.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "studio/panes/icontab.h"
#include "studio/res/resources.h"
#include "studio/app/findreplacedlg.h"
#include "studio/app/view.h"
#include "tools/shot/savescreen.h"

namespace {

// Three levels under the root, as a user would add them.
void growTree(qm::studio::CQuillmapView& view)
{
    plat::com::ComPtr<IDispatch> graphDispatch = view.arx().GetGraph();
    plat::com::ComPtr<arbrix::IArGraph> graph = graphDispatch.as<arbrix::IArGraph>();
    plat::com::ComPtr<IDispatch> dataDispatch = view.arx().GetData();
    plat::com::ComPtr<arbrix::IArDataStandard> data = dataDispatch.as<arbrix::IArDataStandard>();
    if (!graph || !data)
        return;
    const OLE_COLOR fills[] = {0x99CCFF, 0xCCFF99, 0xFFCC99, 0xCC99FF, 0x99FFFF, 0xFF99CC};
    arbrix::NodeId root = 0;
    graph->get_Root(&root);
    for (int i = 0; i < 6; ++i) {
        arbrix::NodeId child = 0;
        graph->AddChild(root, plat::com::Variant(), &child);
        data->put_Text(child,
                       plat::com::Bstr(QStringLiteral("Topic %1").arg(i + 1).toStdU16String()));
        data->put_FillColor(child, fills[i]);
        data->put_TextColor(child, 0);
        for (int j = 0; j < 4; ++j) {
            arbrix::NodeId grandchild = 0;
            graph->AddChild(child, plat::com::Variant(), &grandchild);
            data->put_Text(
                grandchild,
                plat::com::Bstr(
                    QStringLiteral("Item %1.%2").arg(i + 1).arg(j + 1).toStdU16String()));
            data->put_FillColor(grandchild, 0xFFFFFF);
            data->put_TextColor(grandchild, 0);
        }
    }
    graph->CommitEdits();
    view.arx().Refresh(plat::com::Variant(std::int32_t(1)));
}

} // namespace

int main(int argc, char** argv)
{
    const auto usage = [] {
        std::fprintf(
            stderr,
            "usage: qm-studio-shot --out FILE.png [--open FILE | --menu N | --rubber | --panes | "
            "--find N]\n");
        return 2;
    };
    std::string out;
    static std::string open;
    int popup = -1;
    bool rubber = false;
    bool panes = false;
    int findPage = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--rubber"))
            rubber = true;
        else if (!std::strcmp(argv[i], "--panes"))
            panes = true;
        else if (!std::strcmp(argv[i], "--find") && i + 1 < argc)
            findPage = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--menu") && i + 1 < argc)
            popup = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--open") && i + 1 < argc)
            open = argv[++i];
        else
            return usage();
    }
    if (out.empty())
        return usage();
    static char name[] = "quillmap-studio";
    static char noSplash[] = "--no-splash";
    static char* args[] = {name, noSplash, open.data(), nullptr};
    static int count = open.empty() ? 2 : 3;
    qm::studio::CQuillmapStudioApp app(count, args);
    int status = 3;
    QTimer::singleShot(300, [&] {
        qm::studio::CMainFrame* frame = app.mainFrame();
        if (!frame || (open.empty() && !frame->executeCommand(57600))) {
            QGuiApplication::exit(3);
            return;
        }
        auto* view = dynamic_cast<qm::studio::CQuillmapView*>(frame->activeView());
        if (!view) {
            QGuiApplication::exit(3);
            return;
        }
        if (!open.empty()) {
            // The opened tree fills the frame; no menu is opened over it.
            view->parentFrame()->showMaximized();
            QTimer::singleShot(800, [&out, &status, frame] {
                if (qmtools::saveScreen(out))
                    status = 0;
                // A file the program refuses leaves its message open, and the open that asked
                // for it still waits on it: the message is closed first, and the frame only once
                // the open has returned, since closing it ends the document being opened.
                if (QWidget* message = QApplication::activeModalWidget()) {
                    message->close();
                    QTimer::singleShot(300, frame, [frame] { frame->close(); });
                    return;
                }
                frame->close();
            });
            return;
        }
        growTree(*view);
        if (panes) {
            // The three property bars shown, two topics with different texts selected.
            plat::com::ComPtr<IDispatch> graphDispatch = view->arx().GetGraph();
            auto graph = graphDispatch.as<arbrix::IArGraph>();
            arbrix::NodeId root = 0, first = 0, second = 0;
            qm::studio::CQuillmapDoc* doc = view->GetDocument();
            if (!graph || !doc || FAILED(graph->get_Root(&root)) ||
                FAILED(graph->get_FirstChild(root, &first)) ||
                FAILED(graph->get_NextChild(root, first, &second))) {
                QGuiApplication::exit(3);
                return;
            }
            frame->showMaximized();
            view->parentFrame()->showMaximized();
            frame->captionPropertiesBar()->show();
            frame->globalPropertiesBar()->show();
            doc->SetCurrentNode(first, root, true, true);
            doc->SetCurrentNode(second, root, false, true);
            QTimer::singleShot(800, [&out, &status, frame] {
                if (qmtools::saveScreen(out))
                    status = 0;
                frame->close();
            });
            return;
        }
        if (findPage >= 0) {
            // Find and Replace over the tree, as Ctrl+F opens it, with a search filled in; shown
            // once the maximized frame is up, so that it stays above it.
            frame->showMaximized();
            view->parentFrame()->showMaximized();
            qm::studio::FindReplaceDialog* find = frame->findReplaceDialog();
            if (!find || findPage > 1) {
                QGuiApplication::exit(3);
                return;
            }
            QTimer::singleShot(300, [&out, &status, frame, find, findPage] {
                if (!frame->executeCommand(57636)) {
                    QGuiApplication::exit(3);
                    return;
                }
                find->textPage()->findEdit->setText(QStringLiteral("Topic"));
                find->textPage()->replaceEdit->setText(QStringLiteral("Subject"));
                find->textPage()->toolTipBox->setChecked(true);
                find->colorPage()->nodeColorBox->setChecked(true);
                find->colorPage()->linkColorBox->setChecked(true);
                find->tabs()->SelectTab(findPage);
                find->UpdateButtons();
                QTimer::singleShot(800, [&out, &status, frame, find] {
                    find->raise();
                    QCoreApplication::processEvents();
                    if (qmtools::saveScreen(out))
                        status = 0;
                    frame->close();
                });
            });
            return;
        }
        if (rubber) {
            QTimer::singleShot(300, [&out, &status, frame, view] {
                QWidget* host = view->item(qm::studio::kControlId);
                QWidget* control = host ? host->findChild<QWidget*>() : nullptr;
                plat::com::ComPtr<IDispatch> graphDispatch = view->arx().GetGraph();
                auto graph = graphDispatch.as<arbrix::IArGraph>();
                arbrix::NodeId root = 0, topic = 0;
                float x = 0, y = 0, rx = 0, ry = 0;
                bool visible = false;
                if (!control || !graph || FAILED(graph->get_Root(&root)) ||
                    FAILED(graph->get_FirstChild(root, &topic))) {
                    QGuiApplication::exit(3);
                    return;
                }
                view->arx().GetNodePosition(topic, &x, &y, &visible, plat::com::Variant(root));
                view->arx().GetNodePosition(root, &rx, &ry, &visible);
                // Across the root to the far side of the tree, and a little further on.
                const QPoint from{int(x), int(y)};
                const QPoint across(int(2 * rx - x), int(2 * ry - y) - 20);
                plat::ole::ScriptedDrag drag(
                    {{control->mapToGlobal(across - QPoint(30, 0)), Qt::AltModifier},
                     {control->mapToGlobal(across), Qt::AltModifier}},
                    false);
                drag.setStepObserver([&out, &status, view](std::size_t step, Qt::DropAction) {
                    if (step != 1)
                        return;
                    view->repaint();
                    QCoreApplication::processEvents();
                    if (qmtools::saveScreen(out))
                        status = 0;
                });
                // The view's own handlers, as the control reports a press and a move with Alt.
                view->onMouseDown(1, 32, from.x(), from.y());
                view->onMouseMove(1, 32, from.x() + 12, from.y());
                QTimer::singleShot(0, [frame] { frame->close(); });
            });
            return;
        }
        if (popup >= 0) {
            // A topic is current, so that the node commands show as they are used.
            plat::com::ComPtr<IDispatch> graphDispatch = view->arx().GetGraph();
            auto graph = graphDispatch.as<arbrix::IArGraph>();
            arbrix::NodeId root = 0, topic = 0;
            if (graph && SUCCEEDED(graph->get_Root(&root)) &&
                SUCCEEDED(graph->get_FirstChild(root, &topic)) && view->GetDocument())
                view->GetDocument()->SetCurrentNode(topic, root, true, true);
            const QList<QAction*> titles = frame->menuBar()->actions();
            if (popup >= titles.size() || !titles[popup]->menu()) {
                QGuiApplication::exit(3);
                return;
            }
            QTimer::singleShot(800, [&out, &status, frame, menu = titles[popup]->menu()] {
                if (qmtools::saveScreen(out, menu->isVisible() ? menu : nullptr))
                    status = 0;
                menu->close();
                QTimer::singleShot(0, [frame] { frame->close(); });
            });
            frame->menuBar()->setActiveAction(titles[popup]);
            return;
        }
        // The grab and the ending run inside the context menu's own loop.
        QTimer::singleShot(800, [&out, &status, frame, view] {
            QMenu* menu = view->contextMenu();
            if (qmtools::saveScreen(out, menu && menu->isVisible() ? menu : nullptr))
                status = 0;
            if (menu)
                menu->close();
            QTimer::singleShot(0, [frame] { frame->close(); });
        });
        // A right-click on the root, where the control shows it once it has laid the tree out.
        QTimer::singleShot(300, [view] {
            float x = 0, y = 0;
            bool visible = false;
            LONG root = 0;
            plat::com::ComPtr<IDispatch> graphDispatch = view->arx().GetGraph();
            if (auto graph = graphDispatch.as<arbrix::IArGraph>())
                graph->get_Root(&root);
            view->arx().GetNodePosition(root, &x, &y, &visible);
            view->onMouseDown(2, 0, LONG(x), LONG(y));
            view->onMouseUp(2, 0, LONG(x), LONG(y));
        });
    });
    const int ran = app.run();
    return ran == 0 ? status : ran;
}
