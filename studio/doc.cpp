// SPDX-License-Identifier: MIT
#include "studio/doc.h"

#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/messagebox.h"
#include "studio/mainframe.h"
#include "studio/view.h"

namespace qm::studio {

// Gives the studio's document its base behaviour. It keeps one current node with its parent and
// answers the view's other questions with empty results, which a derived class can override.
// Opening and saving show the framework's failure message and return false. Closing detaches the
// document from the main frame before the base class closes it.
CQuillmapDoc::CQuillmapDoc() = default;

CQuillmapDoc::~CQuillmapDoc() = default;

bool CQuillmapDoc::onNewDocument()
{
    return Document::onNewDocument();
}

bool CQuillmapDoc::onOpenDocument(const QString& /*path*/)
{
    plat::appfw::messageBox(plat::appfw::IDS_FW_FAILED_TO_OPEN_DOC,
                            plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    return false;
}

bool CQuillmapDoc::onSaveDocument(const QString& /*path*/)
{
    plat::appfw::messageBox(plat::appfw::IDS_FW_FAILED_TO_SAVE_DOC,
                            plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    return false;
}

const plat::appfw::CommandHandler* CQuillmapDoc::findHandler(unsigned id) const
{
    // A null handler is returned before the base class is asked, so a handler that Document may
    // have for these two commands is never reached. Other ids go to the base class.
    if (id == plat::appfw::ids::ID_FILE_SAVE || id == plat::appfw::ids::ID_FILE_SAVE_AS)
        return nullptr;
    return Document::findHandler(id);
}

void CQuillmapDoc::SetCurrentNode(arbrix::NodeId node, arbrix::NodeId parent,
                                  bool /*clearSelection*/, bool /*refresh*/)
{
    m_currentNode = node;
    // Node 0 means no current node, so its parent is stored as 0 as well: (0, 7) becomes (0, 0),
    // while (5, 7) is kept as given.
    m_currentParent = node ? parent : 0;
}

void CQuillmapDoc::GetCurrentNode(arbrix::NodeId& node, arbrix::NodeId& parent) const
{
    node = m_currentNode;
    parent = m_currentParent;
}

bool CQuillmapDoc::IsSelected(arbrix::NodeId /*node*/) const
{
    return false;
}

void CQuillmapDoc::Deselect(arbrix::NodeId /*node*/) {}

void CQuillmapDoc::ExtendSelectionTo(arbrix::NodeId /*node*/, arbrix::NodeId /*parent*/) {}

QString CQuillmapDoc::GetNodeUrl(arbrix::NodeId /*node*/) const
{
    return {};
}

std::unique_ptr<CDropAction> CQuillmapDoc::CreateSiblingMoveAction(CQuillmapView& /*view*/,
                                                                   arbrix::NodeId /*node*/,
                                                                   arbrix::NodeId /*parent*/)
{
    return nullptr;
}

std::unique_ptr<CDropAction> CQuillmapDoc::CreateDropAction(CQuillmapView& /*view*/,
                                                            DropFormat /*format*/)
{
    return nullptr;
}

void CQuillmapDoc::onCloseDocument()
{
    // The frame holds the active document as a plain pointer, so it is cleared here while this
    // object still exists. Without an application or a CMainFrame the step is skipped.
    if (auto* app = plat::appfw::Application::instance())
        if (auto* frame = dynamic_cast<CMainFrame*>(app->mainWindow()))
            frame->ClearActiveDocument(this);
    Document::onCloseDocument();
}

} // namespace qm::studio
