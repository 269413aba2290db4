// SPDX-License-Identifier: MIT
// What the property panes read from the studio's document: the caption's and the whole tree's
// properties (one record each per document, refilled by its getter) and the merged properties
// of the selected nodes (a record the caller owns).
//
//   bool ok = false;
//   const GlobalProperties& g = doc->GetGlobalProperties(&ok);
//   NodeProperties n;
//   doc->GetSelectionProperties(n);
//   if (n.count > 1 && n.differs[NodeProperties::Text]) ...   // the texts are not all the same
#pragma once

#include <array>

#include <QString>

#include "platform/com/comptr.h"
#include "platform/ole/font.h"

namespace qm::studio {

// The six attributes a caption or text font setter takes; the size in points × 10000.
struct FontAttributes {
    QString name;
    CY size{0};
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    // The attributes of `font`; raises the COM error of a failed read.
    static FontAttributes of(IFont* font);
    bool operator==(const FontAttributes&) const = default;
};

// The caption band's font (the painter's font object itself, shared), text and colour.
struct CaptionProperties {
    plat::com::ComPtr<IFontDisp> font;
    QString text;
    OLE_COLOR color = 0;

    void Reset() { *this = CaptionProperties(); }
};

// The properties of the whole tree, in the order the global pane shows them.
struct GlobalProperties {
    plat::com::ComPtr<IFontDisp> textFont; // the painter's node-text font object (shared)
    LONG layout = 0; // ArLayoutStyle: radial 0, top 1, left 2, right 3, bottom 4
    double stretchFactor = 0;
    LONG thumbnailPosition = 0; // arHorizTop 0, arHorizBottom 1
    LONG quantityStyle = 0;     // arThermometer 0, arWafer 1
    LONG textLength = 0;        // arUpToMaxChars 0 ... arFitToThumbnail 3
    OLE_COLOR highlightColor = 0;
    OLE_COLOR backgroundColor = 0;
    QString baseContentUrl;

    void Reset() { *this = GlobalProperties(); }
};

// The selected nodes' properties merged: the first node's values, and per value whether another
// selected node has a different one.
struct NodeProperties {
    enum Value {
        Text,
        ToolTip,
        Url,
        Thumbnail,
        Icon,
        Quantity,
        FillColor,
        TextColor,
        LinkColor,
        QuantityColor,
        ValueCount
    };

    LONG count = 0;
    QString text;
    QString toolTip;
    QString url;
    QString thumbnail;
    QString icon;
    double quantity = 0;
    OLE_COLOR fillColor = 0;
    OLE_COLOR textColor = 0;
    OLE_COLOR linkColor = 0;
    OLE_COLOR quantityColor = 0;
    std::array<bool, ValueCount> differs{};

    NodeProperties() { Reset(); }
    // Count 0, empty strings, quantity 0, the four colours the system's button face, no flags.
    void Reset();
};

} // namespace qm::studio
