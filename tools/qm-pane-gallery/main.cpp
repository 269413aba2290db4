// SPDX-License-Identifier: MIT
// qm-pane-gallery: a frame holding the panes' widgets for a person to look at: property bars
// docked along the bottom (caption turned) and at the right (caption on top), one with a
// gripper, one floating, and a pop-up pane with its size grip. With --out it saves the screen
// as a PNG once everything shows and ends; without it, it stays open.
//
//   qm-pane-gallery --out gallery.png
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "platform/appfw/mdiframe.h"
#include "platform/appfw/resources.h"
#include "studio/panes/dynamicdialog.h"
#include "studio/panes/sizingbar.h"
#include "studio/res/panedialogs.h"
#include "studio/res/resources.h"
#include "tools/shot/savescreen.h"

namespace {

using namespace qm::panes;

cdxCDynamicBar* addBar(plat::appfw::FrameWnd& frame, unsigned dialogId, unsigned barId,
                       const char* title)
{
    auto* bar = new cdxCDynamicBar(new cdxCDynamicBarDlg(dialogId, nullptr));
    bar->Create(QString::fromUtf8(title), &frame, barId);
    bar->EnableDocking(Qt::AllDockWidgetAreas);
    return bar;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: qm-pane-gallery [--out FILE.png]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    qm::studio::loadStudioResources(plat::appfw::programResources());

    plat::appfw::MDIFrame frame;
    if (!frame.loadFrame(qm::studio::kMainFrame))
        return 1;
    frame.setGeometry(20, 30, 1180, 760);

    // Docked along the bottom: the caption runs up the left side.
    cdxCDynamicBar* node =
        addBar(frame, qm::studio::kNodePropertiesDialog, 59424, "Node Properties");
    frame.addDockWidget(Qt::BottomDockWidgetArea, node, Qt::Vertical);
    cdxCDynamicBar* caption =
        addBar(frame, qm::studio::kCaptionPropertiesDialog, 59425, "Caption Properties");
    frame.splitDockWidget(node, caption, Qt::Horizontal);
    // Docked at the right: the caption lies along the top.
    cdxCDynamicBar* global =
        addBar(frame, qm::studio::kGlobalPropertiesDialog, 59426, "Global Properties");
    frame.addDockWidget(Qt::RightDockWidgetArea, global, Qt::Horizontal);
    // A bar with a gripper and a close button instead of a caption.
    auto* gripper = new CSizingControlBarG;
    gripper->Create(QStringLiteral("Gripper"), &frame, QSize(160, 120), 59427);
    frame.addDockWidget(Qt::LeftDockWidgetArea, gripper, Qt::Horizontal);
    // Floating, with the focus inside so that its caption shows active.
    cdxCDynamicBar* floating =
        addBar(frame, qm::studio::kCaptionPropertiesDialog, 59428, "Floating Caption Properties");
    frame.addDockWidget(Qt::TopDockWidgetArea, floating);
    floating->setFloating(true);

    // A pop-up pane with its size grip, over the frame.
    cdxCDynamicDialog popup(qm::studio::kCaptionPropertiesDialog, &frame, kFreedomBoth,
                            kLayoutSizeIcon | kLayoutNoFlicker);
    popup.create();
    popup.setWindowTitle(QStringLiteral("Pop-up pane"));
    popup.addControl(1156, LayoutMode::Stretch, LayoutMode::Fixed);
    popup.addControl(1186, LayoutMode::Stretch, LayoutMode::Fixed);

    frame.show();
    floating->setGeometry(QRect(QPoint(420, 120), floating->sizeFor(BarMode::Floating)));
    floating->show();
    popup.setGeometry(QRect(QPoint(480, 330), popup.size() + QSize(40, 20)));
    popup.show();
    if (QWidget* text = floating->dialog()->item(1156)) {
        floating->activateWindow();
        text->setFocus();
    }

    if (out.empty())
        return app.exec();
    int result = 1;
    QTimer::singleShot(800, &app, [&] {
        result = qmtools::saveScreen(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
