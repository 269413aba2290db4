// SPDX-License-Identifier: MIT
// The document's life around its files: binding to the control, new and delete-contents, the
// graph's events, the colour uses, close and the document's small commands. Reading and writing
// are in docaccess.cpp, the images in docimages.cpp.
#include "studio/app/doc.h"

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/graphevents.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "hostcommon/mail.h"
#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/variant.h"
#include "studio/app/docinternal.h"
#include "studio/app/mainframe.h"
#include "studio/res/ids.h"
#include "studio/data/settings.h"
#include "studio/data/imagecollection.h"
#include "studio/data/imagerecords.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"

namespace qm::studio {

// Ties the document to the control in its first view and keeps the history, images, colour counts
// and event connection in step with that control's tree. BindControl fills the wrapper and
// interface pointers the other members test or use, so new and delete-contents call it before
// touching the tree. A new tree is set up, counted and only then listened to; clearing empties
// graph and images, disconnects, and drops the stored bytes and counts. Pane refreshes look up the
// main frame at each call and do nothing without one.
CMainFrame* internal::mainFrame()
{
    auto* app = plat::appfw::Application::instance();
    return app ? dynamic_cast<CMainFrame*>(app->mainWindow()) : nullptr;
}

// Here kind 2 follows a colour entering or leaving use, and kind 0 follows an undo or redo.
void internal::updatePanes(int kind)
{
    if (CMainFrame* frame = mainFrame())
        frame->UpdatePanes(kind);
}

using internal::bstr;
using internal::check;
using internal::mainFrame;
using internal::need;
using internal::updatePanes;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// A status text without the line end its string carries.
QString statusText(const QString& text)
{
    QString s = text;
    // Takes off every trailing line feed, so "3 nodes\n\n" gives "3 nodes"; an empty text ends the
    // loop at once.
    while (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

} // namespace

CQuillmapDoc::CQuillmapDoc()
    : m_undo(std::make_unique<UndoManager>())
    , m_images(std::make_unique<CImageCollection>())
    , m_colors(std::make_unique<ColorPalettes>())
{
    m_undo->BindDocument(*this);
    onCommand(
        kCmdEditUndo, [this] { OnEditUndo(); },
        [this](plat::appfw::CmdUI& ui) { OnUpdateEditUndo(ui); });
    onCommand(
        kCmdEditRedo, [this] { OnEditRedo(); },
        [this](plat::appfw::CmdUI& ui) { OnUpdateEditRedo(ui); });
    onCommand(kCmdSendMail, [this] { OnSendMail(); });
    // Find and Replace works on a document, so it is on only while one is open; Replace
    // (Ctrl+H) opens the same window.
    for (unsigned find : {kCmdFind, kCmdReplace})
        onCommand(find, [] {
            // The frame is looked up when the command runs, not captured, so a frame that has gone
            // is never used.
            if (CMainFrame* frame = mainFrame())
                frame->OnFind();
        });
    registerEditCommands();
    onCommand(kCmdExportXml, [this] { OnExportXml(); });
    onCommand(kCmdPublish, [this] { OnPublish(); });
    onUpdate(kDocumentPane, [this](plat::appfw::CmdUI& ui) { OnUpdateStatusPane(ui); });
}

// The sink's handler captures this document, so it must be disconnected before the members go;
// otherwise the graph could call NodeOrphaned on a destroyed object.
CQuillmapDoc::~CQuillmapDoc()
{
    UnadviseControlEvents();
}

bool CQuillmapDoc::isModified() const
{
    return Document::isModified();
}

void CQuillmapDoc::setModifiedFlag(bool modified)
{
    Document::setModifiedFlag(modified);
}

// Only the first view counts. The wrapper belongs to that view and is kept as a plain pointer, so
// this must run again when the view changes.
void CQuillmapDoc::BindControl()
{
    CQuillmapView* view = views().empty() ? nullptr : dynamic_cast<CQuillmapView*>(views().front());
    if (!view) {
        m_arx = nullptr;
        m_graph = nullptr;
        m_data = nullptr;
        m_painter = nullptr;
        return;
    }
    // Before the view's first update its wrapper is not attached to the form's control yet.
    if (!view->arx().isBound())
        view->updateData(false);
    // Set even when the wrapper is still unbound, which is why other members test isBound() as
    // well as null.
    m_arx = &view->arx();
    if (!m_arx->isBound()) {
        m_graph = nullptr;
        m_data = nullptr;
        m_painter = nullptr;
        return;
    }
    m_data = m_arx->GetData().as<arbrix::IArDataStandard>();
    m_painter = m_arx->GetPainter().as<arbrix::IArPainterStandard>();
    m_graph = m_arx->GetGraph().as<arbrix::IArGraph2>();
}

void CQuillmapDoc::deleteContents()
{
    // The steps hold changes of the tree that goes now; the next one must not replay them.
    m_undo->clear();
    BindControl();
    if (m_arx && m_arx->isBound()) {
        // The sink is still connected here, so a node orphaned by the clearing is reported while
        // the use counts still exist.
        check(need(m_graph)->Clear());
        ComPtr<arbrix::IArImages> images;
        check(need(m_data)->get_Images(images.put()));
        check(need(images)->Clear());
        // Also resets m_graphPoint; AdviseControlEvents returns early while it is set, so the next
        // tree could not connect without this.
        UnadviseControlEvents();
        // The pictures are gone: their bitmaps, the stored images and the counts go too.
        m_pictureImages.clear();
        m_images->RemoveAll();
        ClearColorUses();
    }
    Document::deleteContents();
}

bool CQuillmapDoc::onNewDocument()
{
    BindControl();
    if (!Document::onNewDocument())
        return false;
    if (!m_arx || !m_arx->isBound())
        return false;
    m_undo->saved();
    m_baseContentUrl.clear();

    m_arx->SetCaption(plat::appfw::loadString(kIdsDefaultCaption));
    const StudioSettings& s = settings();
    arbrix::IArPainterStandard* painter = need(m_painter);
    check(painter->put_RootMarkerColor(s.rootColor));
    check(painter->put_BackColor(s.backgroundColor));
    check(painter->put_CaptionColor(s.captionColor));
    // The bits are added to the style already there: 0x01 becomes 0xAB.
    m_arx->SetStyle(m_arx->GetStyle() | 0xAA);
    check(painter->put_QuantityStyle(1));
    // Colours are stored blue-green-red: 0x0099FFFF is red 255, green 255, blue 153, and
    // 0x0000D32C below is red 44, green 211, blue 0.
    check(painter->put_ForeColor(0x0099FFFF));
    check(painter->put_HighlightColor(0x0000D32C));
    // Node 0 also counts the painter's own colours, so this has to follow the colour settings
    // above.
    CollectTreeUses(0, 0);
    // From here on deletions release the uses of what they remove.
    AdviseControlEvents();
    return true;
}

void CQuillmapDoc::onCloseDocument()
{
    // The frame lets go first, so it does not hold this document as active while the base class
    // closes it.
    if (CMainFrame* frame = mainFrame())
        frame->ClearActiveDocument(this);
    Document::onCloseDocument();
}

// ---- graph events

void CQuillmapDoc::AdviseControlEvents()
{
    // A second call while connected does nothing, so one orphaned node is not reported twice.
    if (m_graphPoint || !m_graph)
        return;
    auto container = m_graph.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    if (!container ||
        FAILED(container->FindConnectionPoint(arbrix::IID_IArGraphEvents, point.put())))
        return;
    // The sink is made once and reused by later connections.
    if (!m_graphSink)
        m_graphSink = plat::com::makeObject<plat::com::EventSink>(
            arbrix::kArGraphEventsTable,
            [this](const plat::com::DispEntry& event, std::span<Variant* const> args) -> HRESULT {
                if (event.dispid != arbrix::dispidNodeOrphaned || args.empty())
                    return S_OK;
                const Variant* v = args[0];
                // The node id may come by reference or by value; both forms are read.
                const arbrix::NodeId node = v->vt == (VT_BYREF | VT_I4) ? *v->plVal : v->lVal;
                // No exception may go back into the graph.
                try {
                    NodeOrphaned(node);
                } catch (...) {
                    return E_FAIL;
                }
                return S_OK;
            });
    DWORD cookie = 0;
    if (FAILED(point->Advise(m_graphSink.get(), &cookie)))
        return;
    // Stored only after Advise succeeded, so a non-null point means connected and a failed attempt
    // can be repeated later.
    m_graphPoint = point;
    m_graphCookie = cookie;
}

// The cookie is valid only for the point that issued it, so both are cleared together; a repeated
// call does nothing.
void CQuillmapDoc::UnadviseControlEvents()
{
    if (m_graphPoint && m_graphCookie)
        m_graphPoint->Unadvise(m_graphCookie);
    m_graphPoint = nullptr;
    m_graphCookie = 0;
}

// ---- colour uses

void CQuillmapDoc::UseColor(OLE_COLOR color)
{
    // The new count comes back: a first use gives 1 and refreshes the pane, a second gives 2 and
    // does not.
    if (m_colors->AddColorUse(color) == 1)
        updatePanes(2);
}

void CQuillmapDoc::ReleaseColor(OLE_COLOR color)
{
    if (!m_colors->Find(color))
        return;
    // Going from 2 uses to 1 leaves the pane alone; going from 1 to 0 refreshes it.
    if (m_colors->ReleaseColorUse(color, true) == 0)
        updatePanes(2);
}

// Refreshes no pane, unlike the single releases.
void CQuillmapDoc::ClearColorUses()
{
    m_colors->RemoveAll();
}

int CQuillmapDoc::ColorUses(OLE_COLOR color) const
{
    const ColorEntry* entry = m_colors->Find(color);
    return entry ? entry->useCount : 0;
}

// A copy sorted by colour value; the order of first use is kept only in m_colors.
std::map<OLE_COLOR, int> CQuillmapDoc::colorUses() const
{
    std::map<OLE_COLOR, int> uses;
    for (int i = 0; i < m_colors->count(); ++i)
        uses.emplace(m_colors->at(i).color, m_colors->at(i).useCount);
    return uses;
}

// ---- commands

void CQuillmapDoc::OnEditUndo()
{
    m_undo->Undo();
    // Not reached when the step throws.
    updatePanes(0);
}

void CQuillmapDoc::OnEditRedo()
{
    m_undo->Redo();
    updatePanes(0);
}

void CQuillmapDoc::OnUpdateEditUndo(plat::appfw::CmdUI& ui)
{
    ui.enable(m_undo->CanUndo());
    ui.setText(m_undo->GetUndoText());
}

void CQuillmapDoc::OnUpdateEditRedo(plat::appfw::CmdUI& ui)
{
    ui.enable(m_undo->CanRedo());
    ui.setText(m_undo->GetRedoText());
}

void CQuillmapDoc::OnUpdateStatusPane(plat::appfw::CmdUI& ui)
{
    if (!m_arx || !m_arx->isBound() || !m_graph) {
        ui.enable(false);
        return;
    }
    ComPtr<arbrix::IArGraphNodes> nodes;
    // Stays 0 when the nodes cannot be read, so the pane then shows a count of 0.
    LONG n = 0;
    if (SUCCEEDED(m_graph->get_Nodes(nodes.put())) && nodes)
        nodes->get_Count(&n);
    LONG s = 0;
    if (auto selected = m_arx->GetSelectedNodes().as<arbrix::IArSelectedNodes>())
        selected->get_Count(&s);
    ui.enable(true);
    // With 12 nodes and 3 selected the text gets 12 and 3; with none selected it gets only 12.
    if (s != 0)
        ui.setText(statusText(plat::appfw::formatMessage(plat::appfw::loadString(kIdsNodesSelected),
                                                         {std::int64_t(n), std::int64_t(s)})));
    else
        ui.setText(statusText(
            plat::appfw::formatMessage(plat::appfw::loadString(kIdsNodes), {std::int64_t(n)})));
}

void CQuillmapDoc::OnSendMail()
{
    // The mail attaches the file on disk, so unsaved changes would be missing from it. Declining
    // the question or failing to save sends nothing.
    if (isModified() || pathName().isEmpty()) {
        if (plat::appfw::messageBox(kIdsSaveBeforeMail,
                                    plat::appfw::MB_YESNO | plat::appfw::MB_ICONQUESTION) !=
            plat::appfw::IDYES)
            return;
        if (!doFileSave())
            return;
    }
    const QString subject = plat::appfw::loadString(kIdsMailSubject);
    const QString body = plat::appfw::loadString(kIdsMailBody);
    // Read after the save, because a document never saved gets its path there.
    const QString file = pathName();
    qm::SendMailWithAttachment(qm::MailStrings{kIdsMailUnableToAccess, kIdsMailAttachReminder},
                               nullptr, &subject, &body, &file);
}

void CQuillmapDoc::OnUpdateRemoveDuplicate(plat::appfw::CmdUI& ui)
{
    bool enable = false;
    if (m_currentNode && m_graph && m_arx && m_arx->isBound()) {
        LONG selected = 0;
        if (auto nodes = m_arx->GetSelectedNodes().as<arbrix::IArSelectedNodes>())
            nodes->get_Count(&selected);
        LONG parents = 0;
        // Two parents enable the command, one or none does not; a failed read leaves it disabled.
        if (selected == 1 && SUCCEEDED(m_graph->get_ParentCount(m_currentNode, &parents)))
            enable = parents > 1;
    }
    ui.enable(enable);
}

// ---- the view's calls

} // namespace qm::studio
