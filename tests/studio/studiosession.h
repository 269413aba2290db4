// SPDX-License-Identifier: MIT
// A running studio for tests of the document: its world, the control's and the container
// reader's classes served in process, the application with its main frame and one new document.
//
//   qmtest::StudioSession s;
//   ASSERT_TRUE(s.start());
//   s.doc->graph()->AddChild(s.root(), Variant(), &node);
#pragma once

#include <gtest/gtest.h>

#include "access/qmk/qmkarx.h"
#include "araccess/typelib.h"
#include "arbrix/graph.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/framewnd.h"
#include "platform/com/activation.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/data/settings.h"
#include "tests/studio/studiofixture.h"
#include "tools/support/controlfactory.h"

namespace qmtest {

class StudioSession {
public:
    StudioSession()
        : m_qmk(araccess::CLSID_QmkArx,
                plat::com::makeObject<plat::com::ClassFactory>(&araccess::createQmkArx))
    {}
    ~StudioSession()
    {
        qm::studio::settings().maxUndoSteps = 100;
        if (!app.docTemplates().empty())
            app.docTemplates().front()->closeAllDocuments();
        app.exitInstance();
    }
    StudioSession(const StudioSession&) = delete;
    StudioSession& operator=(const StudioSession&) = delete;

    // Starts the application and opens a new document; false when either fails.
    bool start()
    {
        if (!m_classes.ok() || !app.initInstance())
            return false;
        doc = dynamic_cast<qm::studio::CQuillmapDoc*>(
            app.docTemplates().front()->openDocumentFile(QString()));
        frame = dynamic_cast<plat::appfw::FrameWnd*>(app.mainWindow());
        return doc && frame;
    }
    arbrix::NodeId root() const
    {
        arbrix::NodeId node = 0;
        doc->graph()->get_Root(&node);
        return node;
    }
    // The menu item of `id` as its update handler leaves it: its text, then "(off)" when
    // disabled.
    QString item(unsigned id)
    {
        plat::appfw::CmdUI ui(id);
        frame->router().update(ui);
        return ui.text().value_or(QString()) +
               (ui.isEnabled() ? QString() : QStringLiteral("(off)"));
    }

    StudioWorld world;

private:
    ControlClasses m_classes{true};
    plat::com::ClassRegistration m_qmk;
    Args m_args{{QStringLiteral("--no-splash")}};

public:
    qm::studio::CQuillmapStudioApp app{m_args.argc, m_args.argv()};
    qm::studio::CQuillmapDoc* doc = nullptr;
    plat::appfw::FrameWnd* frame = nullptr;
};

} // namespace qmtest
