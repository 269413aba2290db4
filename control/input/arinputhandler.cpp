// SPDX-License-Identifier: MIT
#include "control/input/arinputhandler.h"

#include <chrono>
#include <cmath>
#include <new>

#include "control/module/errors.h"
#include "platform/ui/desktop.h"

namespace arbrix {
namespace {

using plat::com::ComPtr;
using plat::com::Variant;

// Virtual-key codes of the two keys the handler answers.
constexpr LONG kKeyF1 = 112;
constexpr LONG kKeyF2 = 113;

// A text click arms label editing; a second click on the still-selected node at least this many
// milliseconds later opens the editor.
constexpr DWORD kLabelEditDelay = 201;

bool isDragAction(LONG action)
{
    return action == arDragTree || action == arDragAndDrop || action == arStretchChange;
}

// A parent as IArX reads it: a 2- or 4-byte integer, a 4- or 8-byte real or a reference to one
// gives its value, anything else (empty, missing) 0, the node's first parent.
double parentNumber(const Variant& v)
{
    const bool ref = v.isByRef();
    switch (v.vt & ~VT_BYREF) {
    case VT_I2:
        return ref ? *v.piVal : v.iVal;
    case VT_I4:
        return ref ? *v.plVal : v.lVal;
    case VT_R4:
        return ref ? *v.pfltVal : v.fltVal;
    case VT_R8:
        return ref ? *v.pdblVal : v.dblVal;
    case VT_VARIANT:
        return ref && v.pvarVal ? parentNumber(*v.pvarVal) : 0.0;
    default:
        return 0.0;
    }
}

// Two parents name the same occurrence when IArX would read the same parent node from them, so
// an empty parent and VT_I4 0 are equal, and so are VT_I2 5 and VT_R8 5.0.
bool sameParent(const Variant& a, const Variant& b)
{
    return std::trunc(parentNumber(a)) == std::trunc(parentNumber(b));
}

float wholeNumber(float v)
{
    return std::trunc(v);
}

} // namespace

DWORD systemTickCount()
{
    // The desktop's tick, so a test that replaces the desktop drives the control and us alike.
    return plat::ui::desktop().tickCount();
}

ArInputHandler::ArInputHandler() = default;

HRESULT ArInputHandler::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IArInputHandler::iid ? S_OK : S_FALSE;
}

HRESULT ArInputHandler::fail(LONG id)
{
    return reportModuleError(id, IID_IArX, classSource(CLSID_ArInputHandler));
}

HRESULT ArInputHandler::begin(IUnknown* unkArX, ComPtr<IArX>& arx)
{
    if (!unkArX || FAILED(unkArX->QueryInterface(IArX::iid, arx.putVoid())) || !arx)
        return fail(arNoInterface);
    LONG mode = 0;
    if (HRESULT h = arx->get_UIMode(&mode); FAILED(h))
        return h;
    if (mode != m_uiMode) {
        m_uiMode = mode;
        if (mode == arWindowsMode)
            loadTable(windowsModeInteractions());
        else if (mode == arTesselMode)
            loadTable(tesselModeInteractions());
    }
    return S_OK;
}

void ArInputHandler::loadTable(std::span<const InteractionRecord> rows)
{
    // Through the interface, so the default rows pass the same checks as a host's.
    InteractionClearAll();
    for (const InteractionRecord& r : rows)
        if (FAILED(InteractionAdd(r.action, r.mouseEvent, r.keyState)))
            break;
}

HRESULT ArInputHandler::InteractionClearAll()
{
    m_list.clear();
    return S_OK;
}

HRESULT ArInputHandler::InteractionAdd(LONG action, LONG mouseEvent, LONG keyState)
{
    // A double click always carries its button in the key state, so a record without one is
    // stored for the left button. The duplicate check looks at the stored form: otherwise a
    // second (x, arDoubleClick, 0) would be accepted as a record no gesture can ever reach.
    if (mouseEvent == arDoubleClick &&
        (keyState & (arLeftButton | arRightButton | arMiddleButton)) == 0)
        keyState |= arLeftButton;

    if (mouseEvent != arNoInteraction && m_list.find(mouseEvent, keyState))
        return fail(arInteractionAlreadyDefined);
    // A click's key state comes from the release, which no longer holds the released button.
    if ((mouseEvent == arLeftClick && keyState == arLeftButton) ||
        (mouseEvent == arRightClick && keyState == arRightButton))
        return fail(arInvalidInteraction);
    if (mouseEvent == arNoInteraction) {
        if (keyState != 0)
            return fail(arInvalidInteraction);
        m_list.removeAction(action);
        return S_OK;
    }
    if ((mouseEvent == arMouseMove) != isDragAction(action))
        return fail(arInvalidInteraction);
    // A record that cannot be allocated is dropped; the call still succeeds.
    m_list.append({action, mouseEvent, keyState});
    return S_OK;
}

HRESULT ArInputHandler::hitCurrent(IArX* arx, float x, float y, LONG* hitFlags)
{
    m_node = 0;
    m_parent.clear();
    *hitFlags = 0;
    return arx->HitTest(x, y, &m_node, &m_parent, hitFlags);
}

HRESULT ArInputHandler::ButtonDown(IUnknown* unkArX, LONG, LONG, float x, float y)
{
    ComPtr<IArX> arx;
    if (HRESULT h = begin(unkArX, arx); FAILED(h))
        return h;
    LONG hitFlags = 0;
    if (HRESULT h = hitCurrent(arx.get(), x, y, &hitFlags); FAILED(h))
        return h;
    m_pressX = x;
    m_pressY = y;
    m_offsetX = 0;
    m_offsetY = 0;
    if (m_node == 0)
        return S_OK;
    float nx = 0, ny = 0;
    VARIANT_BOOL visible = VARIANT_FALSE;
    // Without the node's position a drag would throw the node to a made-up point.
    if (HRESULT h = arx->GetNodePosition(m_node, &nx, &ny, &visible, m_parent); FAILED(h))
        return h;
    m_offsetX = nx - x;
    m_offsetY = ny - y;
    return S_OK;
}

HRESULT ArInputHandler::ButtonUp(IUnknown*, LONG, LONG, float, float)
{
    return S_OK;
}

HRESULT ArInputHandler::MouseMove(IUnknown* unkArX, LONG flags, float x, float y)
{
    ComPtr<IArX> arx;
    if (HRESULT h = begin(unkArX, arx); FAILED(h))
        return h;
    const float xi = wholeNumber(x);
    const float yi = wholeNumber(y);
    const std::optional<LONG> action = m_list.find(arMouseMove, flags);
    // The drag steps' own results are not the handler's to report: the control shows what it
    // could, and the next move tries again.
    if (!action) {
        m_textClickTime = 0;
    } else if (*action == arDragTree) {
        Variant steps(LONG(1));
        if (m_node != 0) {
            m_textClickTime = 0;
            arx->AnimateNodeToPoint(m_node, xi + m_offsetX, yi + m_offsetY, Variant::missing(),
                                    &steps, m_parent);
        } else {
            arx->AnimatePointToPoint(m_pressX, m_pressY, xi, yi, Variant::missing(), &steps);
        }
    } else if (*action == arDragAndDrop) {
        LONG mode = arOleDragManual;
        if (SUCCEEDED(arx->get_OLEDragMode(&mode)) && mode == arOleDragAutomatic)
            arx->OLEDrag();
    } else if (*action == arStretchChange) {
        arx->StretchDrag(xi, yi, m_pressX, m_pressY);
    }
    // Each drag step runs from the previous move.
    m_pressX = x;
    m_pressY = y;
    if (action && (*action == arDragTree || *action == arDragAndDrop))
        return S_OK;
    return hoverHighlight(arx.get(), x, y);
}

HRESULT ArInputHandler::hoverHighlight(IArX* arx, float x, float y)
{
    LONG style = 0;
    if (HRESULT h = arx->get_Style(&style); FAILED(h))
        return h;
    if ((style & arHighlighting) == 0)
        return S_OK;
    Variant oldParent(LONG(0));
    NodeId oldNode = 0;
    if (HRESULT h = arx->get_DropHighlight(&oldParent, &oldNode); FAILED(h))
        return h;
    Variant hitParent(LONG(0));
    NodeId hitNode = 0;
    LONG hitFlags = 0;
    if (HRESULT h = arx->HitTest(x, y, &hitNode, &hitParent, &hitFlags); FAILED(h))
        return h;
    if (hitNode == oldNode && sameParent(hitParent, oldParent))
        return S_OK;
    if (HRESULT h = arx->put_DropHighlight(&hitParent, hitNode); FAILED(h))
        return h;
    if (oldNode != 0)
        if (HRESULT h = arx->ShowDuplicateNodes(oldNode, VARIANT_FALSE, Variant::missing());
            FAILED(h))
            return h;
    if (hitNode != 0)
        return arx->ShowDuplicateNodes(hitNode, VARIANT_TRUE, Variant::missing());
    return S_OK;
}

HRESULT ArInputHandler::ButtonClick(IUnknown* unkArX, LONG btn, LONG flags, float x, float y)
{
    ComPtr<IArX> arx;
    if (HRESULT h = begin(unkArX, arx); FAILED(h))
        return h;
    LONG hitFlags = 0;
    if (HRESULT h = hitCurrent(arx.get(), x, y, &hitFlags); FAILED(h))
        return h;
    if ((hitFlags & arHitPlusMinus) && btn == arLeftButton)
        return toggleExpansion(arx.get());
    // The control itself answers a click on the surrogate cue.
    if ((hitFlags & arHitSurrogateCue) && btn == arLeftButton)
        return S_OK;
    return clickAction(arx.get(), btn == arLeftButton ? arLeftClick : arRightClick, flags, hitFlags,
                       x, y);
}

HRESULT ArInputHandler::ButtonDblClick(IUnknown* unkArX, LONG, LONG flags, float x, float y)
{
    ComPtr<IArX> arx;
    if (HRESULT h = begin(unkArX, arx); FAILED(h))
        return h;
    LONG hitFlags = 0;
    if (HRESULT h = hitCurrent(arx.get(), x, y, &hitFlags); FAILED(h))
        return h;
    return clickAction(arx.get(), arDoubleClick, flags, hitFlags, x, y);
}

HRESULT ArInputHandler::toggleExpansion(IArX* arx)
{
    VARIANT_BOOL expanded = VARIANT_FALSE;
    if (HRESULT h = arx->get_Expanded(m_node, m_parent, &expanded); FAILED(h))
        return h;
    // VARIANT_TRUE exactly: only that value fires the control's Expand event.
    if (HRESULT h = arx->put_Expanded(m_node, m_parent, expanded ? VARIANT_FALSE : VARIANT_TRUE);
        FAILED(h))
        return h;
    // The node keeps its place while its subtree grows or shrinks around it.
    float nx = 0, ny = 0;
    VARIANT_BOOL visible = VARIANT_FALSE;
    if (HRESULT h = arx->GetNodePosition(m_node, &nx, &ny, &visible, m_parent); FAILED(h))
        return h;
    if (HRESULT h = arx->SetViewState(m_node, nx, ny, 0.0, m_parent); FAILED(h))
        return h;
    Variant steps = Variant::missing();
    return arx->AnimateEdits(&steps);
}

HRESULT ArInputHandler::clickAction(IArX* arx, LONG mouseEvent, LONG flags, LONG hitFlags, float x,
                                    float y)
{
    const std::optional<LONG> action = m_list.find(mouseEvent, flags);
    if (!action) {
        m_textClickTime = 0;
        return S_OK;
    }
    switch (*action) {
    case arSelection:
        return selectionStep(arx, hitFlags);
    case arExtendSelection: {
        m_textClickTime = 0;
        if (hitFlags != 0)
            return arx->ToggleSelection(m_node);
        return S_OK;
    }
    case arMoveToCenter:
        // Node 0 (nothing hit) centres the point.
        return arx->MoveToCenter(m_node, LONG(wholeNumber(x)), LONG(wholeNumber(y)), m_parent);
    default:
        return S_OK;
    }
}

HRESULT ArInputHandler::selectionStep(IArX* arx, LONG hitFlags)
{
    if (hitFlags == 0)
        return arx->ClearSelection();
    VARIANT_BOOL selected = VARIANT_FALSE;
    if (HRESULT h = arx->get_Selected(m_node, &selected); FAILED(h))
        return h;
    if (!selected) {
        if (HRESULT h = arx->put_Selected(m_node, VARIANT_TRUE); FAILED(h))
            return h;
    } else if (m_textClickTime != 0) {
        // A second click too soon after the arming one is part of the first gesture.
        if (DWORD(m_tick() - m_textClickTime) < kLabelEditDelay)
            return S_OK;
        m_textClickTime = 0;
        LONG labelEdit = arManual;
        if (HRESULT h = arx->get_LabelEdit(&labelEdit); FAILED(h))
            return h;
        if (labelEdit == arAutomatic)
            return arx->StartLabelEdit(Variant(LONG(m_node)), m_parent);
        return S_OK;
    }
    if (hitFlags & arHitText)
        armTextClick();
    return S_OK;
}

void ArInputHandler::armTextClick()
{
    // 0 means "not armed": a tick that reads 0 (once in 49.7 days) arms at 1 ms instead of
    // losing the click.
    const DWORD now = m_tick();
    m_textClickTime = now != 0 ? now : 1;
}

HRESULT ArInputHandler::KeyDown(IUnknown* unkArX, LONG keyCode, LONG, LONG)
{
    ComPtr<IArX> arx;
    if (HRESULT h = begin(unkArX, arx); FAILED(h))
        return h;
    if (keyCode != kKeyF1 && keyCode != kKeyF2)
        return S_OK;
    // Showing duplicates is a convenience: its failures are not reported.
    ComPtr<IArSelectedNodes> selection;
    if (FAILED(arx->get_SelectedNodes(selection.put())) || !selection)
        return S_OK;
    NodeId item = 0;
    if (FAILED(selection->get_ControlDefault(&item)))
        return S_OK;
    arx->ShowDuplicateNodes(item, keyCode == kKeyF1 ? VARIANT_TRUE : VARIANT_FALSE,
                            Variant::missing());
    return S_OK;
}

HRESULT ArInputHandler::KeyPressed(IUnknown*, LONG, LONG, LONG)
{
    return S_OK;
}

HRESULT ArInputHandler::KeyUp(IUnknown*, LONG, LONG, LONG)
{
    return S_OK;
}

HRESULT createArInputHandler(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    auto* handler = new (std::nothrow) ArInputHandler;
    if (!handler)
        return E_OUTOFMEMORY;
    handler->AddRef();
    const HRESULT h = handler->QueryInterface(riid, ppv);
    handler->Release();
    return h;
}

} // namespace arbrix
