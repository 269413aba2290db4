// SPDX-License-Identifier: MIT
// qm-publish-shot: the publish wizard's two pages and the publish's progress window, each saved
// as a PNG of the screen for a person to look at: the samples page as it opens, the destination
// page for an FTP server with its fields filled in, and the progress window part way through a
// copy.
//
//   qm-publish-shot --out FOLDER   writes publish-samples.png, publish-destination.png and
//                                  publish-progress.png into FOLDER
#include <cstdio>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include "platform/appfw/resources.h"
#include "studio/dialogs/publishwizard.h"
#include "studio/res/resources.h"
#include "studio/data/settings.h"
#include "studio/dialogs/progressdlg.h"
#include "tools/shot/savescreen.h"

namespace {

// Lets the windows paint, then saves the screen as FOLDER/name.
bool shoot(const std::string& folder, const char* name)
{
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    return qmtools::saveScreen(folder + "/" + name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--out") != 0) {
        std::fprintf(stderr, "usage: qm-publish-shot --out FOLDER\n");
        return 2;
    }
    const std::string folder = argv[2];
    QApplication app(argc, argv);
    qm::studio::loadStudioResources(plat::appfw::programResources());

    qm::studio::StudioSettings settings;
    settings.ftpHostName = QStringLiteral("www.example.org");
    settings.ftpUserName = QStringLiteral("corvane");
    settings.ftpDirectory = QStringLiteral("public_html/trees");
    qm::studio::CPublishWizardDlg wizard;
    wizard.load(settings, QStringLiteral("secret"));
    wizard.showModeless();
    wizard.move(40, 40);
    bool ok = shoot(folder, "publish-samples.png");
    wizard.pressButton(QWizard::NextButton);
    ok = shoot(folder, "publish-destination.png") && ok;
    wizard.hide();

    qm::studio::CProgressDlg progress;
    if (!progress.create(nullptr))
        return 1;
    progress.move(40, 40);
    progress.setMessage(QStringLiteral("Copying /home/corvane/Trees/Tree.qmk to "
                                       "public_html/trees/Tree.qmk"));
    progress.setRange(1000);
    progress.setPosition(420);
    ok = shoot(folder, "publish-progress.png") && ok;
    progress.destroyWindow();
    return ok ? 0 : 1;
}
