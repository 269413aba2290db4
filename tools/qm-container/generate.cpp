// SPDX-License-Identifier: MIT
#include "tools/qm-container/generate.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "arbrix/images.h"
#include "platform/com/comptr.h"
#include "platform/gdi/picture.h"

namespace qm::container {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// One fill colour per branch under the root, so a subtree reads as one family; palette-relative
// RGB (0x02BBGGRR) as the node data stores colours. The renderer's palette, so both tools look
// alike.
constexpr OLE_COLOR kBranchFills[] = {0x02B0E0FF, 0x02C8F0C8, 0x02F0D8B0,
                                      0x02D8C8F8, 0x02B8F0F0, 0x02F0C8E8};
// Used where decorate gets a negative branch, which buildTree passes for the root alone.
constexpr OLE_COLOR kRootFill = 0x02A0ECFF;
constexpr OLE_COLOR kQuantityColour = 0x0200A000;
constexpr OLE_COLOR kTextColour = 0x02000000;
constexpr LONG kStyle = arbrix::arLinks | arbrix::arPlusMinus | arbrix::arIcons | arbrix::arText |
                        arbrix::arQuantity | arbrix::arHighlighting | arbrix::arTinyNodes;

// A folder-like tab drawn into a 16 x 16 picture.
QImage iconImage()
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    p.setPen(QColor(120, 80, 0));
    p.setBrush(QColor(240, 190, 60));
    // With the one-pixel outline this covers x 1 to 14 and y 4 to 14; the tab below covers x 1 to
    // 7 and y 2 to 4, so the two share row 4.
    p.drawRect(1, 4, 13, 10);
    p.drawRect(1, 2, 6, 2);
    return img;
}

HRESULT addIcon(arbrix::IArDataStandard* data)
{
    ComPtr<arbrix::IArImages> images;
    HRESULT hr = data->get_Images(images.put());
    if (FAILED(hr))
        return hr;
    ComPtr<IPicture> picture;
    hr = plat::gdi::createPictureFromImage(iconImage(), picture.put());
    if (FAILED(hr))
        return hr;
    // The image list takes the picture as an IDispatch inside a Variant, so the picture is asked
    // for its dispatch interface first.
    auto disp = picture.as<IPictureDisp>();
    if (!disp)
        return E_NOINTERFACE;
    return images->Add(Variant(static_cast<IDispatch*>(disp.get())), Variant(Bstr(u"folder")));
}

// index is the node's place in buildTree's breadth-first order, not its graph id; the label shows
// the id, while the quantity follows the index.
HRESULT decorate(arbrix::IArDataStandard* data, NodeId node, int index, int branch, bool inner,
                 LONG icon)
{
    std::string text = index == 0 ? std::string("Root") : "Node " + std::to_string(node);
    HRESULT hr = data->put_Text(node, Bstr::fromUtf8(text));
    // The sign test must come first, since -1 is no index into the table. With six fills, branch 6
    // takes the colour of branch 0 again.
    if (SUCCEEDED(hr))
        hr = data->put_FillColor(node, branch < 0 ? kRootFill
                                                  : kBranchFills[branch % std::size(kBranchFills)]);
    if (SUCCEEDED(hr) && inner)
        hr = data->put_Icon(node, Variant(icon));
    // The values stay between 0.1 and 1.0: index 3 gives 0.4, index 9 gives 1.0 and index 30 gives
    // 0.1.
    if (SUCCEEDED(hr) && index > 0 && index % 3 == 0) {
        hr = data->put_QuantityValue(node, double(index % 10 + 1) / 10.0);
        if (SUCCEEDED(hr))
            hr = data->put_QuantityColor(node, kQuantityColour);
    }
    return hr;
}

} // namespace

// The arguments are checked before anything changes. A later failure returns at once and undoes
// nothing, so the icon and the nodes added so far remain.
HRESULT buildTree(arbrix::IArGraph* graph, arbrix::IArDataStandard* data, int nodes, int branching)
{
    if (!graph || !data)
        return E_POINTER;
    if (nodes < 1 || branching < 1)
        return E_INVALIDARG;
    // The icon goes after whatever images the control holds already.
    LONG icon = 0;
    {
        ComPtr<arbrix::IArImages> images;
        HRESULT hr = data->get_Images(images.put());
        if (FAILED(hr))
            return hr;
        // The count must be read before addIcon runs: decorate passes it to put_Icon as the new
        // picture's zero-based position.
        hr = images->get_Count(&icon);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = addIcon(data);
    if (FAILED(hr))
        return hr;

    NodeId root = 0;
    hr = graph->get_Root(&root);
    if (FAILED(hr))
        return hr;
    std::vector<NodeId> ids;
    ids.reserve(std::size_t(nodes));
    ids.push_back(root);
    // Node i's parent is node (i - 1) / branching: breadth first, each level full before the next.
    std::vector<int> branchOf(std::size_t(nodes), -1);
    for (int i = 1; i < nodes; ++i) {
        int parent = (i - 1) / branching;
        NodeId child = 0;
        hr = graph->AddChild(ids[std::size_t(parent)], Variant(), &child);
        if (FAILED(hr))
            return hr;
        ids.push_back(child);
        // A child of the root starts a branch; deeper nodes inherit their parent's, already set
        // because a parent precedes its children. With branching 4, node 17 has parent 4 and so
        // branch 3.
        branchOf[std::size_t(i)] = parent == 0 ? i - 1 : branchOf[std::size_t(parent)];
    }
    for (int i = 0; i < nodes; ++i) {
        // Node i is inner when its first child, i * branching + 1, exists: of 10 nodes with
        // branching 4, node 2 is (child 9) and node 3 is not (13). The 64-bit product cannot
        // overflow.
        bool inner = std::int64_t(i) * branching + 1 < nodes;
        hr = decorate(data, ids[std::size_t(i)], i, branchOf[std::size_t(i)], inner, icon);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// If the colour is refused, the style already set stays in place.
HRESULT applyLook(arbrix::IArX* control)
{
    if (!control)
        return E_POINTER;
    HRESULT hr = control->put_Style(kStyle);
    if (SUCCEEDED(hr))
        hr = control->put_ForeColor(kTextColour);
    return hr;
}

} // namespace qm::container
