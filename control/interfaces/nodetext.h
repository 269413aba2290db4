// SPDX-License-Identifier: MIT
// IArNodeText: the node texts the control needs for tool tips, label editing and full paths.
// Texts travel as UTF-8 bytes in byte-string Bstrs (Bstr::fromBytes / Bstr::bytes()); a null
// Bstr is a text that was never set.
//
//   plat::com::Bstr text;
//   if (SUCCEEDED(nodeText->GetDisplayText(node, &text)) && !text.isNull())
//       editor->setText(QString::fromUtf8(text.bytes()));
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArNodeText : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF6-E650-11D2-814A-00C04F6D8726");

    // Stores a copy of `text` as the node's displayed text (Text, or Text2 when the display
    // switch says so) and asks every IArAsynch sink to repaint the node. "Invalid Node ID" for a
    // node the graph refuses.
    virtual HRESULT SetDisplayText(LONG node, const plat::com::Bstr& text) = 0;
    // A copy of the displayed text (null when it was never set); the caller owns it.
    // "Invalid Node ID" for a node the graph refuses.
    virtual HRESULT GetDisplayText(LONG node, plat::com::Bstr* text) = 0;
    // A copy of the node's tool-tip text when it has one; otherwise `text` is left as the caller
    // set it. "Invalid Node ID" for a node the graph refuses.
    virtual HRESULT GetToolTipText(LONG node, plat::com::Bstr* text) = 0;
};

} // namespace arbrix
