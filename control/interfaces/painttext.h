// SPDX-License-Identifier: MIT
// IArPaintText: the displayed text of a node read where the data store keeps it, for the painter,
// which measures and draws it once per node and pass and needs no copy of it. A store without it
// is read through IArPaintData::GetNodeTexts.
//
//   std::string_view text;
//   if (paintText && SUCCEEDED(paintText->GetNodeDisplayText(treeNode, &text)))
//       measure(text); // before any text is stored
#pragma once

#include <string_view>

#include "platform/com/unknown.h"

namespace arbrix {

struct IArPaintText : IUnknown {
    QM_INTERFACE(IUnknown, "2D2A92D8-914C-421B-903A-47F04AE1600C");

    // The displayed text (Text, or Text2 by the paint option) as UTF-8 bytes; empty when it was
    // never set. The bytes stay the store's and stay good until a text is next stored.
    // "Invalid Node ID" or "Invalid Link ID" when the graph refuses the node or the tree node.
    virtual HRESULT GetNodeDisplayText(LONG treeNode, std::string_view* text) = 0;
};

} // namespace arbrix
