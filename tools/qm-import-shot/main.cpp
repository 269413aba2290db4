// SPDX-License-Identifier: MIT
// qm-import-shot: the import wizard's five pages and the import's progress window, each saved as
// a PNG of the screen for a person to look at. The wizard reads FILE (a comma delimited file
// with a header) as a relationship tree with quantity and colour columns, so that every page
// shows; its colour page lists the palettes of PALETTES.
//
//   qm-import-shot --out FOLDER FILE PALETTES   writes import-file.png, import-tree-type.png,
//                                               import-columns.png, import-quantity.png,
//                                               import-color.png and import-progress.png
#include <cstdio>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>

#include "platform/appfw/resources.h"
#include "studio/dialogs/importwizard.h"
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

void choose(plat::appfw::WizardPage& page, int id, int index)
{
    if (auto* list = qobject_cast<QComboBox*>(page.item(id)))
        list->setCurrentIndex(index);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "--out") != 0) {
        std::fprintf(stderr, "usage: qm-import-shot --out FOLDER FILE PALETTES\n");
        return 2;
    }
    const std::string folder = argv[2];
    QApplication app(argc, argv);
    qm::studio::loadStudioResources(plat::appfw::programResources());
    qm::studio::installPaths().colorPalettesPath = QString::fromLocal8Bit(argv[4]) + u'/';

    qm::studio::StudioSettings settings;
    settings.importFile = QString::fromLocal8Bit(argv[3]);
    settings.importHasHeader = true;
    settings.treeType = 1;
    settings.childCol = 1;
    settings.parentCol = 2;
    settings.nodeCol = 3;
    settings.tooltipCol = 4;
    settings.quantityCol = 5;
    settings.nodeClrCol = 6;
    settings.thumbnailCol = 7;
    qm::studio::CImportWizardDlg wizard;
    wizard.load(settings);
    wizard.showModeless();
    wizard.move(40, 40);
    bool ok = shoot(folder, "import-file.png");
    wizard.pressButton(QWizard::NextButton);
    ok = shoot(folder, "import-tree-type.png") && ok;
    wizard.pressButton(QWizard::NextButton);
    choose(wizard.columnsPage(), qm::studio::CImportColumnsPage::kIdQuantity, 5);
    choose(wizard.columnsPage(), qm::studio::CImportColumnsPage::kIdNodeColor, 6);
    ok = shoot(folder, "import-columns.png") && ok;
    wizard.pressButton(QWizard::NextButton);
    if (auto* own = qobject_cast<QAbstractButton*>(
            wizard.quantityPage().item(qm::studio::CImportQuantityPage::kIdOwn)))
        own->click();
    ok = shoot(folder, "import-quantity.png") && ok;
    wizard.pressButton(QWizard::NextButton);
    ok = shoot(folder, "import-color.png") && ok;
    wizard.hide();

    qm::studio::CProgressDlg progress(268);
    if (!progress.create(nullptr))
        return 1;
    progress.move(40, 40);
    progress.setMessage(plat::appfw::loadString(268));
    progress.setRange(1000);
    progress.setPosition(420);
    ok = shoot(folder, "import-progress.png") && ok;
    progress.destroyWindow();
    return ok ? 0 : 1;
}
