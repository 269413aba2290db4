// SPDX-License-Identifier: MIT
#include "control/ctl/asynchforwarder.h"

#include "control/module/errors.h"

namespace arbrix {

namespace {

HRESULT noWindow()
{
    return reportModuleError(arFail, IID_IArX, kInstallationSource);
}

WPARAM nodeParam(NodeId node)
{
    // The window reads it back as a NodeId; the round trip through a wider integer is exact.
    return static_cast<WPARAM>(static_cast<LPARAM>(node));
}

} // namespace

HRESULT ArAsynchForwarder::InvalidateNode(NodeId node)
{
    return post(kMsgInvalidateNode, 0, node);
}

HRESULT ArAsynchForwarder::InvalidateView()
{
    return post(kMsgInvalidateView, 0, 0);
}

HRESULT ArAsynchForwarder::ProvideChildrenWrapper(NodeId node, VARIANT_BOOL* provide)
{
    // The host would write its answer through the pointer.
    if (!provide)
        return E_POINTER;
    return send(kMsgProvideChildren, nodeParam(node), reinterpret_cast<LPARAM>(provide));
}

HRESULT ArAsynchForwarder::RemovingNodeWrapper(NodeId node, VARIANT_BOOL* cancel)
{
    if (!cancel)
        return E_POINTER;
    return send(kMsgRemovingNode, nodeParam(node), reinterpret_cast<LPARAM>(cancel));
}

HRESULT ArAsynchForwarder::LoadSurrogateNode(NodeId node, LONG externalFlags)
{
    return send(kMsgLoadSurrogateNode, nodeParam(node), externalFlags);
}

HRESULT ArAsynchForwarder::NodeOrphanedWrapper(NodeId node)
{
    return send(kMsgNodeOrphaned, nodeParam(node), 0);
}

HRESULT ArAsynchForwarder::SetWindow(HWND window)
{
    m_window = window;
    return S_OK;
}

HRESULT ArAsynchForwarder::ClearWindow()
{
    m_window = nullptr;
    return S_OK;
}

HRESULT ArAsynchForwarder::post(UINT message, WPARAM wParam, LPARAM lParam)
{
    return plat::ui::postMessage(m_window, message, wParam, lParam) ? S_OK : noWindow();
}

HRESULT ArAsynchForwarder::send(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Destroying the window does not clear our handle. Handles are never reused, so a stale one
    // is simply no window, and the caller's answer stays as the caller put it.
    if (!plat::ui::isWindow(m_window))
        return noWindow();
    plat::ui::sendMessage(m_window, message, wParam, lParam);
    return S_OK;
}

plat::com::ComPtr<ArAsynchForwarder> createArAsynchForwarder()
{
    return plat::com::makeObject<ArAsynchForwarder>();
}

} // namespace arbrix
