// SPDX-License-Identifier: MIT
// IArAsynchTarget: tells the control's forwarder which window its messages go to, and the
// messages the forwarder sends that window.
//
//   ComPtr<ArAsynchForwarder> fwd = createArAsynchForwarder();
//   fwd.as<IArAsynchTarget>()->SetWindow(controlWindow.hwnd());   // once the window exists
//   ... subscribe fwd to the graph's, data's and surrogates' IArAsynch points ...
//   fwd.as<IArAsynchTarget>()->ClearWindow();                     // at tear-down
#pragma once

#include "platform/com/unknown.h"
#include "platform/ui/messages.h"

namespace arbrix {

// What the control window receives from its forwarder. Posted ones arrive at the next turn of the
// event loop; sent ones are handled inside the component's call. The window answers each with 0.
enum ArAsynchMessage : UINT {
    // Posted; wParam 0, lParam 0. Many in a row mean one repaint.
    kMsgInvalidateView = WM_USER + 1,
    // Posted; wParam 0, lParam the node.
    kMsgInvalidateNode = WM_USER + 2,
    // Sent; wParam the node, lParam the address of the caller's VARIANT_BOOL "provided" answer.
    kMsgProvideChildren = WM_USER + 3,
    // Sent; wParam the node, lParam the address of the caller's VARIANT_BOOL "cancel" answer.
    kMsgRemovingNode = WM_USER + 4,
    // Sent; wParam the node, lParam the external flags.
    kMsgLoadSurrogateNode = WM_USER + 5,
    // Sent; wParam the node, lParam 0.
    kMsgNodeOrphaned = WM_USER + 6,
};

struct IArAsynchTarget : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF8-E650-11D2-814A-00C04F6D8726");

    // The window the forwarder's messages go to from now on (null: none). Answers S_OK.
    virtual HRESULT SetWindow(HWND window) = 0;
    // Forgets the window: the forwarder's calls fail until a window is set again. Answers S_OK.
    virtual HRESULT ClearWindow() = 0;
};

} // namespace arbrix
