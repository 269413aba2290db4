// SPDX-License-Identifier: MIT
#include "tools/handview/handview.h"

#include <string>

#include <QColor>
#include <QPainter>

#include "arbrix/images.h"
#include "control/data/datastandard.h"
#include "control/geometry/armath.h"
#include "control/graph/argraph.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"
#include "control/interfaces/paintersetup.h"
#include "control/interfaces/viewtree.h"
#include "control/interfaces/walkerinit.h"
#include "control/painter/painterstandard.h"
#include "control/walker/arwalker.h"
#include "platform/com/object.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"

namespace qm {

using namespace arbrix;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// One fill colour per branch under the root, so a subtree reads as one family; palette-relative
// RGB (0x02BBGGRR) as the node data stores colours.
constexpr OLE_COLOR kBranchFills[] = {0x02B0E0FF, 0x02C8F0C8, 0x02F0D8B0,
                                      0x02D8C8F8, 0x02B8F0F0, 0x02F0C8E8};
constexpr OLE_COLOR kRootFill = 0x02A0ECFF;
constexpr OLE_COLOR kTextColour = 0x02000000;
constexpr OLE_COLOR kQuantityColour = 0x0200A000;

// Style bits: links, plus/minus boxes, icons, text, the quantity bar, highlighting, and nodes
// too small for their text drawn as squares of their fill colour, so the context stays visible.
constexpr LONG kStyle =
    arLinks | arPlusMinus | arIcons | arText | arQuantity | arHighlighting | arTinyNodes;

// The icon every inner node shows: a folder-like tab drawn once into a 16 x 16 picture.
QImage iconImage()
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    p.setPen(QColor(120, 80, 0));
    p.setBrush(QColor(240, 190, 60));
    p.drawRect(1, 4, 13, 10);
    p.drawRect(1, 2, 6, 2);
    return img;
}

ComPtr<IUnknown> controlFont()
{
    FONTDESC d;
    d.lpstrName = u"MS Sans Serif";
    d.cySize = CY{82500};
    ComPtr<IUnknown> font;
    plat::ole::OleCreateFontIndirect(d, IUnknown::iid, font.putVoid());
    return font;
}

} // namespace

HandView::HandView()
{
    m_status = wire();
}

HandView::~HandView()
{
    // The view gives its per-link walker records back and, being the last view, lets the node
    // data go; only then may the walker drop the geometry its records point into.
    if (m_viewConnected)
        if (auto view = m_view.as<IArView>())
            view->Disconnect();
    if (m_walkerWired)
        if (auto init = m_walker.as<IArWalkerInit>())
            init->Uninit();
    if (m_painterWired)
        if (auto setup = m_painter.as<IArPainterSetup>())
            setup->DisconnectData();
    if (!m_viewConnected && m_graphViews)
        if (auto views = m_graphViews.as<IArGraphViews>())
            views->DisconnectData();
}

HRESULT HandView::wire()
{
    // The data store and the graph, connected both ways; this makes the root.
    ComPtr<ArGraph> graph = createArGraph();
    m_graph = graph.as<IArGraph>();
    m_graphViews = graph->identity();
    m_data = createArDataStandard();
    auto views = m_graphViews.as<IArGraphViews>();
    auto source = m_data.as<IArDataSource>();
    if (!m_graph || !views || !source)
        return E_NOINTERFACE;
    HRESULT hr = views->ConnectData(m_data.get());
    if (FAILED(hr))
        return hr;
    hr = source->Connect(m_graphViews.get());
    if (FAILED(hr))
        return hr;

    // One view tree, then the geometry, the painter and the walker.
    hr = views->CreateView(m_view.put());
    if (FAILED(hr))
        return hr;
    hr = createArMath(IUnknown::iid, m_math.putVoid());
    if (FAILED(hr))
        return hr;
    m_painter = static_cast<IArPainterSetup*>(plat::com::makeObject<ArPainterStandard>().get());
    m_painterStandard = m_painter.as<IArPainterStandard>();
    hr = createArWalker(IArWalker::iid, m_walker.putVoid());
    if (FAILED(hr))
        return hr;

    auto init = m_walker.as<IArWalkerInit>();
    auto setup = m_painter.as<IArPainterSetup>();
    auto view = m_view.as<IArView>();
    if (!init || !setup || !view || !m_painterStandard)
        return E_NOINTERFACE;
    hr = init->Init(m_view.get(), m_painter.get(), m_math.get());
    if (FAILED(hr))
        return hr;
    m_walkerWired = true;
    hr = setup->ConnectData(m_data.get());
    if (FAILED(hr))
        return hr;
    m_painterWired = true;
    // The view must know its walker before the tree grows: every link added afterwards gets a
    // walker record, and a node's first parent link starts expanded in this, the first, view.
    hr = view->Connect(m_walker.get());
    if (FAILED(hr))
        return hr;
    m_viewConnected = true;

    m_font = controlFont();
    if (!m_font)
        return E_OUTOFMEMORY;
    hr = setup->SetFont(m_font.get());
    if (FAILED(hr))
        return hr;
    hr = m_painterStandard->put_Style(kStyle);
    if (SUCCEEDED(hr))
        hr = m_painterStandard->put_ForeColor(kTextColour); // the text of every node
    if (FAILED(hr))
        return hr;
    return addIcon();
}

HRESULT HandView::addIcon()
{
    ComPtr<IArImages> images;
    HRESULT hr = m_data->get_Images(images.put());
    if (FAILED(hr))
        return hr;
    ComPtr<IPicture> picture;
    hr = plat::gdi::createPictureFromImage(iconImage(), picture.put());
    if (FAILED(hr))
        return hr;
    auto disp = picture.as<IPictureDisp>();
    return images->Add(Variant(static_cast<IDispatch*>(disp.get())), Variant(Bstr(u"folder")));
}

HRESULT HandView::decorate(NodeId node, int index, int branch, bool inner)
{
    // Labelled with the graph's id, the id qm-render's --centre takes.
    std::string text = index == 0 ? std::string("Root") : "Node " + std::to_string(node);
    HRESULT hr = m_data->put_Text(node, Bstr::fromUtf8(text));
    if (SUCCEEDED(hr))
        hr = m_data->put_FillColor(
            node, branch < 0 ? kRootFill : kBranchFills[branch % std::size(kBranchFills)]);
    if (SUCCEEDED(hr) && inner)
        hr = m_data->put_Icon(node, Variant(LONG(0)));
    if (SUCCEEDED(hr) && index > 0 && index % 3 == 0) {
        hr = m_data->put_QuantityValue(node, double(index % 10 + 1) / 10.0);
        if (SUCCEEDED(hr))
            hr = m_data->put_QuantityColor(node, kQuantityColour);
    }
    return hr;
}

HRESULT HandView::buildTree(int nodes, int branching)
{
    if (FAILED(m_status))
        return m_status;
    if (nodes < 1 || branching < 1)
        return E_INVALIDARG;
    if (!m_nodes.empty())
        return E_UNEXPECTED;
    NodeId root = 0;
    HRESULT hr = m_graph->get_Root(&root);
    if (FAILED(hr))
        return hr;
    m_nodes.reserve(static_cast<std::size_t>(nodes));
    m_nodes.push_back(root);
    // Node i's parent is node (i - 1) / branching: breadth first, each level full before the next.
    std::vector<int> branchOf(static_cast<std::size_t>(nodes), -1);
    for (int i = 1; i < nodes; ++i) {
        int parent = (i - 1) / branching;
        NodeId child = 0;
        hr = m_graph->AddChild(m_nodes[std::size_t(parent)], Variant(), &child);
        if (FAILED(hr))
            return hr;
        m_nodes.push_back(child);
        branchOf[std::size_t(i)] = parent == 0 ? i - 1 : branchOf[std::size_t(parent)];
    }
    for (int i = 0; i < nodes; ++i) {
        bool inner = std::int64_t(i) * branching + 1 < nodes;
        hr = decorate(m_nodes[std::size_t(i)], i, branchOf[std::size_t(i)], inner);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT HandView::commit()
{
    if (FAILED(m_status))
        return m_status;
    return m_graph->CommitEdits();
}

HRESULT HandView::setViewRect(int w, int h)
{
    if (FAILED(m_status))
        return m_status;
    if (w <= 0 || h <= 0)
        return E_INVALIDARG;
    m_width = w;
    m_height = h;
    return m_walker->SetViewRect(0, 0, float(w), float(h), tagSIZEL{1, 1});
}

HRESULT HandView::treeNodeOf(NodeId node, TreeNodeId* treeNode) const
{
    if (FAILED(m_status))
        return m_status;
    *treeNode = 0;
    NodeId parent = 0;
    NodeId root = 0;
    m_graph->get_Root(&root);
    if (node != root && m_graph->get_FirstParent(node, &parent) != S_OK)
        return E_INVALIDARG;
    if (m_graph->GetLinkBetween(parent, node, treeNode) != S_OK || *treeNode == 0)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT HandView::centre(NodeId node)
{
    TreeNodeId treeNode = 0;
    HRESULT hr = treeNodeOf(node, &treeNode);
    if (FAILED(hr))
        return hr;
    return m_walker->SetInitialNode(treeNode, float(m_width) / 2, float(m_height) / 2);
}

HRESULT HandView::drawFrame(QImage* image)
{
    if (FAILED(m_status))
        return m_status;
    if (!image || image->isNull())
        return E_INVALIDARG;
    plat::gdi::Canvas canvas(image);
    HRESULT hr = m_walker->DrawBackground(canvas.hdc());
    if (SUCCEEDED(hr))
        hr = m_walker->ShowSelection(true);
    if (SUCCEEDED(hr))
        hr = m_walker->DrawTree(canvas.hdc(), 0.0);
    return hr;
}

} // namespace qm
