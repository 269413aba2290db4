// SPDX-License-Identifier: MIT
// ArAsynchForwarder: the control's sink for the components' IArAsynch calls. It turns each call
// into a message to the control window: repaint requests are posted, so that the edits of one
// operation cost one repaint; questions to the host are sent, so the host's answer (given in a
// control event) is in the caller's variable when the call returns.
//
//   ComPtr<ArAsynchForwarder> fwd = createArAsynchForwarder();
//   advise(graph, IID_IArAsynch, static_cast<IArAsynch*>(fwd.get()));
//   fwd->SetWindow(window.hwnd());
//
// Only the control makes forwarders (there is no class factory); each one holds the module in
// memory while it lives.
#pragma once

#include "arbrix/asynch.h"
#include "control/interfaces/asynchtarget.h"
#include "platform/com/object.h"

namespace arbrix {

// Every IArAsynch method answers S_OK once its message was posted to, or handled by, the window;
// without a live window (none set, cleared, or destroyed since) it delivers nothing, leaves the
// caller's answer as it was and fails with arFail (0x80044005) and error information for IArX.
// A question without an answer variable (null) fails with E_POINTER and is not asked.
class ArAsynchForwarder : public plat::com::Object<ArAsynchForwarder, IArAsynch, IArAsynchTarget> {
public:
    // IArAsynch
    HRESULT InvalidateNode(NodeId node) override;
    HRESULT InvalidateView() override;
    HRESULT ProvideChildrenWrapper(NodeId node, VARIANT_BOOL* provide) override;
    HRESULT RemovingNodeWrapper(NodeId node, VARIANT_BOOL* cancel) override;
    HRESULT LoadSurrogateNode(NodeId node, LONG externalFlags) override;
    HRESULT NodeOrphanedWrapper(NodeId node) override;

    // IArAsynchTarget
    HRESULT SetWindow(HWND window) override;
    HRESULT ClearWindow() override;

private:
    HRESULT post(UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT send(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
};

// A new forwarder with no window; the caller owns the reference.
plat::com::ComPtr<ArAsynchForwarder> createArAsynchForwarder();

} // namespace arbrix
