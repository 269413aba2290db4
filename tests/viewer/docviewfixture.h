// SPDX-License-Identifier: MIT
// What the viewer's document and view tests share: a viewer application in a scratch world
// (registry, desktop folders, boxes, launches and printing answered and recorded), the real
// control and QmkArx served in this process, and one main frame with its document and view made
// by the viewer's single-document template. Trees are built in the view's control and written
// with QmkArx, images handed over by key.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/typelib.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/printing.h"
#include "platform/com/comptr.h"
#include "platform/shell/launcher.h"
#include "tests/platform/scratch.h"
#include "tools/support/controlfactory.h"
#include "tests/support/desktopworld.h"

namespace plat::com {
class ClassRegistration;
}
namespace plat::appfw {
class DocTemplate;
}
namespace qm::viewer {
class CDrifterApp;
class CDrifterDoc;
class CDrifterView;
class CMainFrame;
} // namespace qm::viewer

namespace qmtest {

class DocViewTest : public testing::Test {
protected:
    DocViewTest();
    ~DocViewTest() override;
    void SetUp() override;
    void TearDown() override;

    qm::viewer::CDrifterApp& app() { return *m_app; }
    qm::viewer::CDrifterDoc* doc() const;
    qm::viewer::CDrifterView* view() const;
    qm::viewer::CMainFrame* frame() const;
    plat::appfw::DocTemplate& docTemplate() const;

    // Opens `path` through the template (as File Open does); null when it failed.
    qm::viewer::CDrifterDoc* open(const QString& path);
    // A path in the test's scratch folder.
    QString file(const char* name) const;
    // The texts of the message boxes shown since the last clearBoxes().
    QStringList boxes() const;
    void clearBoxes() { m_presenter.boxes.clear(); }

    // ---- building trees in the view's control
    plat::com::ComPtr<arbrix::IArGraph> graph() const;
    plat::com::ComPtr<arbrix::IArDataStandard> data() const;
    arbrix::NodeId root() const;
    arbrix::NodeId addChild(arbrix::NodeId parent, const char* text, const char* text2 = "",
                            const char* tag = "");
    // Empties the control and gives its root the text `rootText`.
    void startTree(const char* rootText);
    // Adds the picture file `bytes` to the control's images under `key`; the writer gets the
    // bytes when it asks for the key.
    void addImage(const QString& key, const QByteArray& bytes);
    // Writes the control's tree to `path` with QmkArx, with the base content URL `base`.
    void writeTree(const QString& path, const QString& base = QString());
    // Ends serving QmkArx in this process: from now on it is made only as the registry says.
    void stopServingAccess();
    // The node count of the tree shown.
    long nodeCount() const;
    // The first node whose Text is `text` (0: none); a tree read anew has ids of its own.
    arbrix::NodeId findNode(const char* text) const;
    // The keys of the pictures of the control's image collection, each once, in order.
    QStringList imageKeys() const;

    plat::appfw::RecordingPresenter m_presenter;
    plat::shell::RecordingLauncher m_launcher;
    plat::appfw::RecordingPrintPresenter m_printer;

private:
    ScratchDir m_scratch;
    std::map<QString, QByteArray> m_images;
    DesktopFolders m_desktop{m_scratch.path(), true};
    plat::appfw::PresenterOverride m_presenterUse{&m_presenter};
    plat::shell::LauncherOverride m_launcherUse{&m_launcher};
    plat::appfw::PrintPresenterOverride m_printerUse{&m_printer};
    ControlClasses m_controls{true};
    std::unique_ptr<plat::com::ClassRegistration> m_access;
    ProgramArgs m_args{"quillmap-viewer", {QStringLiteral("--nosplash")}};
    std::unique_ptr<qm::viewer::CDrifterApp> m_app;
};

} // namespace qmtest
