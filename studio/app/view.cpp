// SPDX-License-Identifier: MIT
#include "studio/app/view.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>

#include "arbrix/events.h"
#include "arbrix/painter.h"
#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/dataexchange.h"
#include "platform/appfw/dialog.h"
#include "platform/appfw/messagebox.h"
#include "platform/com/dispatchimpl.h"
#include "platform/gdi/canvas.h"
#include "platform/ole/dataobject.h"
#include "platform/ole/embeddedcontrol.h"
#include "platform/ole/font.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "studio/res/ids.h"
#include "studio/res/resources.h"

namespace qm::studio {

namespace {

using plat::com::Variant;

constexpr LONG kLeftButton = 1;
constexpr LONG kRightButton = 2;
constexpr LONG kShift = 4;
constexpr LONG kCtrl = 8;
constexpr LONG kAlt = 32;
// How far the pointer may stray from the press point (inclusive) before the press is a drag.
constexpr LONG kDeadZone = 2;

constexpr LONG kDragEnter = 0;
constexpr LONG kDragLeave = 1;
constexpr LONG kDragOver = 2;

// The message shown for a double-click on a node without URL.

CMainFrame* mainFrame()
{
    auto* app = plat::appfw::Application::instance();
    return app ? dynamic_cast<CMainFrame*>(app->mainWindow()) : nullptr;
}

} // namespace

CQuillmapView::CQuillmapView()
    : TreeFormView(kFormView, kControlId)
{
    // The control paints the whole view; nothing needs erasing underneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CQuillmapView::~CQuillmapView()
{
    m_action.reset();
    m_events.unadvise();
}

CQuillmapDoc* CQuillmapView::GetDocument() const
{
    return static_cast<CQuillmapDoc*>(document());
}

void CQuillmapView::onInitialUpdate()
{
    FormView::onInitialUpdate();
    advise();

    m_arx.SetUIMode(2);
    m_arx.InteractionClearAll();
    // Dragging with the left button moves the tree (action arDragTree on arMouseMove, left key).
    m_arx.InteractionAdd(0, 3, 1);
    m_arx.SetAnimationSpeed(1.0);

    coverWithControl();

    m_arx.SetOLEDropMode(1);
    m_arx.Refresh(Variant(LONG(1)));
}

void CQuillmapView::advise()
{
    // The events the handler below acts on; the control builds no other for it.
    static constexpr DISPID kHeard[] = {
        arbrix::dispidEventMouseDown,    arbrix::dispidEventMouseMove,
        arbrix::dispidEventMouseUp,      arbrix::dispidEventDblClick,
        arbrix::dispidEventOLEStartDrag, arbrix::dispidEventOLEDragOver,
        arbrix::dispidEventOLEDragDrop};
    adviseControl(kHeard, [this](DISPID event, std::span<Variant* const> args) {
        if (forwardMouseEvent(*this, event, args))
            return;
        switch (event) {
        case arbrix::dispidEventOLEStartDrag:
            onOLEStartDrag(args[0]->pdispVal, args[1]->plVal);
            break;
        case arbrix::dispidEventOLEDragOver:
            onOLEDragOver(args[0]->pdispVal, args[1]->plVal, eventLong(args[2]), eventLong(args[3]),
                          eventLong(args[4]), eventLong(args[5]), eventLong(args[6]));
            break;
        case arbrix::dispidEventOLEDragDrop:
            onOLEDragDrop(args[0]->pdispVal, args[1]->plVal, eventLong(args[2]), eventLong(args[3]),
                          eventLong(args[4]), eventLong(args[5]));
            break;
        default:
            break;
        }
    });
}

void CQuillmapView::resizeEvent(QResizeEvent* event)
{
    FormView::resizeEvent(event);
    if (m_arx.isBound())
        coverWithControl();
}

void CQuillmapView::onActivateView(bool activate, plat::appfw::View* activated,
                                   plat::appfw::View* deactivated)
{
    if (activate)
        if (CMainFrame* frame = mainFrame())
            frame->SetActiveDocument(GetDocument());
    FormView::onActivateView(activate, activated, deactivated);
}

void CQuillmapView::hitTest(LONG x, LONG y, arbrix::NodeId& node, arbrix::NodeId& parent)
{
    node = 0;
    Variant parentVar;
    m_arx.HitTest(float(x), float(y), &node, &parentVar);
    parent = parentVar.vt == VT_I4 ? parentVar.lVal : 0;
}

QPoint CQuillmapView::controlToView(LONG x, LONG y)
{
    QWidget* host = item(kControlId);
    QWidget* control = host ? host->findChild<QWidget*>() : nullptr;
    if (!control)
        control = host;
    const QPoint at{int(x), int(y)};
    return control ? mapFromGlobal(control->mapToGlobal(at)) : at;
}

void CQuillmapView::onMouseDown(LONG button, LONG /*shift*/, LONG x, LONG y)
{
    m_releaseNode = 0;
    m_releaseParent = 0;
    m_doubleClick = false;
    m_buttonsDown |= button;
    if (button != kLeftButton)
        return;
    m_pressX = x;
    m_pressY = y;
    m_moved = false;
    hitTest(x, y, m_pressNode, m_pressParent);
}

void CQuillmapView::onMouseMove(LONG button, LONG shift, LONG x, LONG y)
{
    if (button != kLeftButton)
        return;
    if (x >= m_pressX - kDeadZone && x <= m_pressX + kDeadZone && y >= m_pressY - kDeadZone &&
        y <= m_pressY + kDeadZone)
        return;
    m_moved = true;
    if (shift == kAlt && m_pressNode != 0 && m_pressParent != 0)
        startNodeDrag();
}

void CQuillmapView::startNodeDrag()
{
    CQuillmapDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->SetCurrentNode(m_pressNode, m_pressParent, true, true);
    std::unique_ptr<CDropAction> action =
        doc->CreateSiblingMoveAction(*this, m_pressNode, m_pressParent);
    // Without a move action the drag would carry nothing anywhere: the node stays current and
    // the rest of the gesture pans the tree, as after a drag.
    if (!action) {
        m_pressNode = 0;
        m_pressParent = 0;
        return;
    }
    m_arx.SetOLEDragMode(1);
    m_internalMove = true;
    m_action = std::move(action);
    // Whatever the drag does, the view leaves it in its resting state.
    struct Restore {
        CQuillmapView* view;
        ~Restore()
        {
            // The drag took the button's release.
            view->m_buttonsDown &= ~kLeftButton;
            view->m_pressNode = 0;
            view->m_pressParent = 0;
            view->m_internalMove = false;
            view->m_action.reset();
            try {
                view->m_arx.SetOLEDragMode(0);
            } catch (...) {
                reportCommandFailure(std::current_exception());
            }
        }
    } restore{this};
    m_arx.OLEDrag();
}

void CQuillmapView::onMouseUp(LONG button, LONG shift, LONG x, LONG y)
{
    // A left release whose press the control did not report (a drag begun outside the disc,
    // the second release of a double-click) is no click. A right release opens the menu
    // wherever its press was: the view's corners outside the disc are its empty space too.
    const bool pressedHere = (m_buttonsDown & button) != 0;
    m_buttonsDown &= ~button;
    if (button == kLeftButton && !pressedHere) {
        m_doubleClick = false;
        m_moved = false;
        return;
    }
    if (m_doubleClick) {
        m_doubleClick = false;
        return;
    }
    if (m_moved) {
        m_moved = false;
        return;
    }
    m_pressNode = 0;
    m_pressParent = 0;
    hitTest(x, y, m_releaseNode, m_releaseParent);
    const arbrix::NodeId node = m_releaseNode;
    const arbrix::NodeId parent = m_releaseParent;
    CQuillmapDoc* doc = GetDocument();
    if (!doc)
        return;

    if (button == kLeftButton) {
        if (shift == 0) {
            doc->SetCurrentNode(node, parent, true, true);
        } else if (shift == kShift) {
            doc->ExtendSelectionTo(node, parent);
        } else if (shift == kCtrl) {
            if (doc->IsSelected(node))
                doc->Deselect(node);
            else
                doc->SetCurrentNode(node, parent, false, true);
        }
    } else if (button == kRightButton) {
        // With a modifier held, a right-click on a selected node clears the selection; without
        // one, a click on a node outside the selection does.
        const bool modifier = shift != 0;
        if (node != 0) {
            if (doc->IsSelected(node))
                doc->SetCurrentNode(node, parent, modifier, true);
            else
                doc->SetCurrentNode(node, parent, !modifier, true);
        } else {
            doc->SetCurrentNode(0, parent, !modifier, true);
        }
        showContextMenu();
    } else {
        m_releaseNode = 0;
        m_releaseParent = 0;
    }
}

void CQuillmapView::showContextMenu()
{
    CMainFrame* frame = mainFrame();
    const plat::appfw::Menu* menu = plat::appfw::programResources().menu(kContextMenu);
    if (!frame || !menu || menu->empty())
        return;
    delete m_contextMenu;
    m_contextMenu = new QMenu(this);
    // The items are the main window's actions, so their commands take the usual route; each
    // is enabled by its update-UI as the menu opens.
    frame->actions().buildMenu(m_contextMenu, menu->front().entries);
    QMenu* shown = m_contextMenu;
    connect(shown, &QMenu::aboutToShow, shown,
            [frame, shown] { frame->updateActions(shown->actions()); });
    m_contextMenu->popup(QCursor::pos());
}

void CQuillmapView::onDblClick()
{
    m_doubleClick = true;
    if (m_releaseNode == 0)
        return;
    CQuillmapDoc* doc = GetDocument();
    if (!doc)
        return;
    const QString url = doc->GetNodeUrl(m_releaseNode);
    if (url.isEmpty())
        plat::appfw::messageBox(kIdsNoNodeUrl);
    else
        CQuillmapStudioApp::OpenLink(url, doc->pathName());
}

void CQuillmapView::onOLEStartDrag(IDispatch* data, LONG* allowedEffects)
{
    if (m_action)
        m_action->Start(data, allowedEffects);
}

void CQuillmapView::onOLEDragOver(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x,
                                  LONG y, LONG state)
{
    if (state == kDragEnter) {
        if (m_internalMove)
            return;
        m_action.reset();
        CQuillmapDoc* doc = GetDocument();
        plat::com::ComPtr<IDataObject> dataObject;
        if (!doc || !data || FAILED(data->QueryInterface(IDataObject::iid, dataObject.putVoid())))
            return;
        const std::pair<CLIPFORMAT, DropFormat> formats[] = {
            {CF_HDROP, DropFormat::Files},
            {CLIPFORMAT(::RegisterClipboardFormat(u"UniformResourceLocator")), DropFormat::Url},
            {CLIPFORMAT(::RegisterClipboardFormat(u"HTML Format")), DropFormat::Html},
            {CF_TEXT, DropFormat::Text},
        };
        for (const auto& [clipFormat, format] : formats) {
            FORMATETC fe{clipFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            if (dataObject->QueryGetData(&fe) == S_OK) {
                m_action = doc->CreateDropAction(*this, format);
                break;
            }
        }
        if (effect)
            *effect = 0;
    } else if (state == kDragOver) {
        // Data no action takes can be dropped nowhere: a source must not think it was taken.
        if (m_action)
            m_action->DragOver(data, effect, button, shift, x, y);
        else if (effect)
            *effect = 0;
    } else if (state == kDragLeave) {
        if (!m_internalMove && m_action) {
            m_action.reset();
            if (effect)
                *effect = 0;
        }
    }
}

void CQuillmapView::onOLEDragDrop(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x,
                                  LONG y)
{
    if (m_action)
        m_action->Drop(data, effect, button, shift, x, y);
    else if (effect)
        *effect = 0;
    if (!m_internalMove)
        m_action.reset();
}

bool CQuillmapView::inCaptionBand(int globalY)
{
    const int top = mapToGlobal(QPoint(0, 0)).y();
    if (globalY < top)
        return false;
    plat::com::ComPtr<IDispatch> painterDispatch = m_arx.GetPainter();
    if (!painterDispatch)
        return false;
    auto painter = painterDispatch.as<arbrix::IArPainterStandard>();
    plat::com::ComPtr<IFontDisp> fontDisp;
    if (!painter || FAILED(painter->get_CaptionFont(fontDisp.put())) || !fontDisp)
        return false;
    auto font = fontDisp.as<IFont>();
    TEXTMETRIC tm{};
    if (!font || FAILED(font->QueryTextMetrics(&tm)))
        return false;
    // The screen and the desktop share one resolution here, so the factor is 1.
    constexpr int ratio = 1;
    return globalY <= top + int(tm.tmHeight) + 8 * ratio;
}

void CQuillmapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_arx.isBound()) {
        try {
            if (inCaptionBand(event->globalPosition().toPoint().y()))
                if (CMainFrame* frame = mainFrame())
                    frame->FocusCaptionText();
        } catch (...) {
            reportCommandFailure(std::current_exception());
        }
    }
    FormView::mousePressEvent(event);
}

HWND CQuillmapView::hwnd()
{
    // A handle of its own: nothing is ever sent to it.
    class Handle : public plat::ui::Window {
    public:
        LRESULT windowProc(UINT, WPARAM, LPARAM) override { return 0; }
    };
    if (!m_handle)
        m_handle = std::make_unique<Handle>();
    return m_handle->create();
}

} // namespace qm::studio
