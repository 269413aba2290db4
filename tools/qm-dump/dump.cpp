// SPDX-License-Identifier: MIT
#include "tools/qm-dump/dump.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include <QJsonArray>

#include "araccess/arf.h"
#include "arbrix/collections.h"
#include "platform/com/enumvariant.h"
#include "platform/com/errorinfo.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"

namespace qm::dump {

namespace {

using arbrix::LinkId;
using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// Reads a control's state through its COM interfaces and returns it as JSON. describeControl
// writes the global settings, then the nodes, links and surrogates; describeArf does the same for
// the summary, dirty elements and colour tables of an access object. Both number nodes with
// breadthFirst, and those positions, not the ids, are how nodes refer to each other in the output.
// The json overloads, hex, colour and font turn single values into JSON, with null for values that
// are missing. callResult stands apart and records the outcome of one call.
QJsonValue font(IFontDisp* disp)
{
    ComPtr<IFont> f = ComPtr<IFontDisp>(disp).as<IFont>();
    if (!f)
        return QJsonValue::Null;
    Bstr name;
    CY size{};
    BOOL bold = 0, italic = 0, underline = 0, strike = 0;
    SHORT weight = 0, charset = 0;
    f->get_Name(&name);
    f->get_Size(&size);
    f->get_Bold(&bold);
    f->get_Italic(&italic);
    f->get_Underline(&underline);
    f->get_Strikethrough(&strike);
    f->get_Weight(&weight);
    f->get_Charset(&charset);
    // CY counts ten-thousandths, so an int64 of 82500 gives a Size of 8.25.
    return QJsonObject{
        {QStringLiteral("Name"), json(name)},
        {QStringLiteral("Size"), double(size.int64) / 10000.0},
        {QStringLiteral("Bold"), bool(bold)},
        {QStringLiteral("Italic"), bool(italic)},
        {QStringLiteral("Underline"), bool(underline)},
        {QStringLiteral("Strikethrough"), bool(strike)},
        {QStringLiteral("Weight"), weight},
        {QStringLiteral("Charset"), charset},
    };
}

// A colour get's answer; null when the call failed (a value the globals stand for, say).
QJsonValue colour(HRESULT hr, OLE_COLOR c)
{
    return FAILED(hr) ? QJsonValue() : QJsonValue(hex(c));
}

QJsonObject controlGlobals(arbrix::IArX* x)
{
    // `d` serves three getters in turn, so each value must be stored in `out` before the next call
    // overwrites it.
    double d = 0;
    VARIANT_BOOL b = 0;
    LONG l = 0;
    Bstr caption;
    QJsonObject out;
    x->get_StretchFactor(&d);
    out[QStringLiteral("StretchFactor")] = d;
    x->get_LayoutFirstToLast(&b);
    out[QStringLiteral("LayoutFirstToLast")] = b != 0;
    x->get_LayoutStyle(&l);
    out[QStringLiteral("LayoutStyle")] = int(l);
    x->get_LayoutFraction(&d);
    out[QStringLiteral("LayoutFraction")] = d;
    x->get_LayoutOrientation(&d);
    out[QStringLiteral("LayoutOrientation")] = d;
    x->get_Caption(&caption);
    out[QStringLiteral("Caption")] = json(caption);
    ComPtr<IFontDisp> f;
    x->get_Font(f.put());
    out[QStringLiteral("Font")] = font(f.get());
    return out;
}

// Getters that share a signature are listed in tables of name and member pointer, so another LONG
// or colour property needs just a new row. The name in the row becomes the JSON key.
QJsonObject painterGlobals(arbrix::IArPainterStandard* p)
{
    using P = arbrix::IArPainterStandard;
    QJsonObject out;
    const std::pair<const char*, HRESULT (P::*)(LONG*)> numbers[] = {
        {"Style", &P::get_Style},
        {"QuantityStyle", &P::get_QuantityStyle},
        {"LinkShape", &P::get_LinkShape},
        {"NodeArrangement", &P::get_NodeArrangement},
        {"TextToDisplay", &P::get_TextToDisplay},
        {"TextSizeMode", &P::get_TextSizeMode},
        {"NChars", &P::get_NChars},
        {"MaxChars", &P::get_MaxChars},
        {"LinkStyle", &P::get_LinkStyle},
        {"LinkThickness", &P::get_LinkThickness},
        {"Appearance", &P::get_Appearance},
    };
    for (auto [name, get] : numbers) {
        // Declared inside the loop so that a getter which writes nothing leaves 0, not the
        // previous property's value.
        LONG l = 0;
        (p->*get)(&l);
        out[QLatin1String(name)] = int(l);
    }
    VARIANT_BOOL b = 0;
    p->get_ShowNodeArea(&b);
    out[QStringLiteral("ShowNodeArea")] = b != 0;
    const std::pair<const char*, HRESULT (P::*)(OLE_COLOR*)> colours[] = {
        {"BackColor", &P::get_BackColor},           {"RootMarkerColor", &P::get_RootMarkerColor},
        {"CaptionColor", &P::get_CaptionColor},     {"HighlightColor", &P::get_HighlightColor},
        {"SpotlightColor", &P::get_SpotlightColor}, {"FillColor", &P::get_FillColor},
        {"ForeColor", &P::get_ForeColor},           {"LinkColor", &P::get_LinkColor},
        {"QuantityColor", &P::get_QuantityColor},
    };
    for (auto [name, get] : colours) {
        OLE_COLOR c = 0;
        // The result is kept because a failed call must come out as null, not as the black that
        // the initial 0 would show.
        const HRESULT hr = (p->*get)(&c);
        out[QLatin1String(name)] = colour(hr, c);
    }
    Bstr caption;
    p->get_Caption(&caption);
    out[QStringLiteral("Caption")] = json(caption);
    // Used for both fonts: CaptionFont has to be turned into JSON before the second put() replaces
    // the pointer.
    ComPtr<IFontDisp> f;
    p->get_CaptionFont(f.put());
    out[QStringLiteral("CaptionFont")] = font(f.get());
    p->get_Font(f.put());
    out[QStringLiteral("Font")] = font(f.get());
    return out;
}

QJsonObject nodeAttributes(arbrix::IArDataStandard* data, NodeId n)
{
    using D = arbrix::IArDataStandard;
    QJsonObject out;
    const std::pair<const char*, HRESULT (D::*)(NodeId, Bstr*)> texts[] = {
        {"Text", &D::get_Text},
        {"ToolTipText", &D::get_ToolTipText},
        {"Tag", &D::get_Tag},
        {"Text2", &D::get_Text2},
    };
    for (auto [name, get] : texts) {
        Bstr t;
        (data->*get)(n, &t);
        out[QLatin1String(name)] = json(t);
    }
    // The second argument is 0 for the node's own flags; describeControl passes a child and its
    // parent instead to read the flags of a link.
    LONG globals = 0;
    data->get_UseGlobals(n, 0, &globals);
    out[QStringLiteral("UseGlobals")] = int(globals);
    const std::pair<const char*, HRESULT (D::*)(NodeId, OLE_COLOR*)> colours[] = {
        {"FillColor", &D::get_FillColor},
        {"TextColor", &D::get_TextColor},
        {"QuantityColor", &D::get_QuantityColor},
    };
    for (auto [name, get] : colours) {
        OLE_COLOR c = 0;
        const HRESULT hr = (data->*get)(n, &c);
        out[QLatin1String(name)] = colour(hr, c);
    }
    double quantity = 0;
    data->get_QuantityValue(n, &quantity);
    out[QStringLiteral("QuantityValue")] = quantity;
    const std::pair<const char*, HRESULT (D::*)(NodeId, Variant*)> values[] = {
        {"Thumbnail", &D::get_Thumbnail},           {"Icon", &D::get_Icon},
        {"ExpandedIcon", &D::get_ExpandedIcon},     {"SelectedIcon", &D::get_SelectedIcon},
        {"ClientNodeData", &D::get_ClientNodeData},
    };
    for (auto [name, get] : values) {
        // These can hold any type. One that json cannot convert to text, such as an object, shows
        // up as its type number, for example "<vt 9>".
        Variant v;
        (data->*get)(n, &v);
        out[QLatin1String(name)] = json(v);
    }
    VARIANT_BOOL top = 0;
    data->get_TopOrder(n, &top);
    out[QStringLiteral("TopOrder")] = top != 0;
    return out;
}

// The nodes breadth first from the root, each at its place in `index`; a node under several
// parents counts where it is first met.
std::vector<NodeId> breadthFirst(arbrix::IArGraph* graph, std::map<NodeId, int>& index)
{
    NodeId root = 0;
    graph->get_Root(&root);
    std::vector<NodeId> order;
    // Id 0 means no node, so a graph without a root leaves both `order` and `index` empty.
    if (root) {
        order.push_back(root);
        index.emplace(root, 0);
    }
    // `order` is the queue and the result at once: it grows while the loop runs, so the size is
    // read again each time and elements are reached by position, which survives a reallocation.
    for (std::size_t i = 0; i < order.size(); ++i) {
        NodeId child = 0;
        graph->get_FirstChild(order[i], &child);
        while (child) {
            // emplace refuses a node already numbered, which handles shared children and also ends
            // the walk on a cycle. If the root has children A and B, and both have C, the numbers
            // are 0, 1, 2 and 3, and C is not added again under B.
            if (index.emplace(child, int(order.size())).second)
                order.push_back(child);
            // The parent is passed too, because a child with several parents has a different next
            // sibling under each.
            graph->get_NextChild(order[i], child, &child);
        }
    }
    return order;
}

// The 32-bit integers an enumerator hands out, in order.
std::vector<LONG> enumerated(IUnknown* unknown)
{
    std::vector<LONG> out;
    ComPtr<IEnumVARIANT> items = ComPtr<IUnknown>(unknown).as<IEnumVARIANT>();
    Variant item;
    ULONG fetched = 0;
    // Asks for one item at a time; any result but S_OK, including the S_FALSE at the end, stops
    // the loop.
    while (items && items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Variant number;
        // Items that do not convert to a 32-bit integer are dropped, so the result can be shorter
        // than the enumeration.
        if (SUCCEEDED(plat::com::VariantChangeType(&number, item, 0, VT_I4)))
            out.push_back(number.lVal);
        // Next writes over the variant without freeing what it held, so it must be emptied first.
        item.clear();
    }
    return out;
}

QJsonObject summary(araccess::IArfSummary* s)
{
    using S = araccess::IArfSummary;
    const std::pair<const char*, HRESULT (S::*)(LONG*)> counts[] = {
        {"NumberOfNodes", &S::get_NumberOfNodes},
        {"NumberOfLinks", &S::get_NumberOfLinks},
        {"NumberOfDirtyElements", &S::get_NumberOfDirtyElements},
        {"NumberOfImages", &S::get_NumberOfImages},
        {"NumberOfExternalurls", &S::get_NumberOfExternalurls},
    };
    QJsonObject out;
    for (auto [name, get] : counts) {
        LONG l = 0;
        // A failed getter gives null, which keeps it apart from a real count of 0.
        out[QLatin1String(name)] = SUCCEEDED((s->*get)(&l)) ? QJsonValue(int(l)) : QJsonValue();
    }
    return out;
}

QJsonObject dirty(araccess::IArDirtyElements* d, arbrix::IArX* x)
{
    ComPtr<arbrix::IArGraph> graph;
    x->get_Graph(graph.put());
    // Numbered in the same way as in describeControl, so the positions match the "index" values
    // there as long as the graph has not changed in between.
    std::map<NodeId, int> index;
    if (graph)
        breadthFirst(graph.get(), index);
    // Gives null for a node that cannot be reached from the root. Id 0 is never in `index`, so it
    // gives null as well.
    auto place = [&index](NodeId n) {
        auto it = index.find(n);
        return it == index.end() ? QJsonValue() : QJsonValue(it->second);
    };
    QJsonObject out;
    LONG l = 0;
    ComPtr<IUnknown> items;
    QJsonArray nodes;
    // If the enumerator cannot be had the array is empty, whereas a failed count below is null.
    if (SUCCEEDED(d->get_NodeEnum(items.put())))
        for (LONG id : enumerated(items.get()))
            nodes.append(QJsonObject{{QStringLiteral("node"), place(NodeId(id))}});
    out[QStringLiteral("NodeEnum")] = nodes;
    out[QStringLiteral("NodeCount")] =
        SUCCEEDED(d->get_NodeCount(&l)) ? QJsonValue(int(l)) : QJsonValue();
    QJsonArray links;
    if (SUCCEEDED(d->get_LinkEnum(items.put())))
        for (LONG id : enumerated(items.get())) {
            NodeId parent = 0, child = 0;
            // A link whose ends cannot be found still gets an entry, with both ends null through
            // place(0), so the array keeps one entry for each id read.
            if (!graph || FAILED(graph->GetParentChild(LinkId(id), &parent, &child)))
                parent = child = 0;
            links.append(QJsonObject{{QStringLiteral("parent"), place(parent)},
                                     {QStringLiteral("child"), place(child)}});
        }
    out[QStringLiteral("LinkEnum")] = links;
    out[QStringLiteral("LinkCount")] =
        SUCCEEDED(d->get_LinkCount(&l)) ? QJsonValue(int(l)) : QJsonValue();
    out[QStringLiteral("DirtyElementsCount")] =
        SUCCEEDED(d->get_DirtyElementsCount(&l)) ? QJsonValue(int(l)) : QJsonValue();
    return out;
}

QJsonObject colourScheme(araccess::IArfColorScheme* s)
{
    using C = araccess::IArfColorScheme;
    const std::pair<const char*, HRESULT (C::*)(LONG, OLE_COLOR*)> tables[] = {
        {"NodeColor", &C::get_NodeColor},
        {"LinkColor", &C::get_LinkColor},
        {"TextColor", &C::get_TextColor},
        {"QuantityColor", &C::get_QuantityColor},
    };
    QJsonObject out;
    for (auto [name, get] : tables) {
        QJsonArray colours;
        OLE_COLOR c = 0;
        // No size is asked for: indexes run from 0 until the getter returns something other than
        // S_OK. A table of three colours takes four calls, and the getter has to refuse the index
        // past the end.
        for (LONG i = 0; (s->*get)(i, &c) == S_OK; ++i)
            colours.append(hex(c));
        out[QLatin1String(name)] = colours;
    }
    return out;
}

} // namespace

QJsonValue json(const Bstr& t)
{
    // A null string becomes JSON null, while an empty one that is not null stays "".
    if (t.isNull())
        return QJsonValue::Null;
    const std::u16string_view v = t.view();
    return QString::fromUtf16(v.data(), qsizetype(v.size()));
}

// Empty, text, VT_I4, VT_R8 and boolean values map directly to JSON. Other types go through text,
// so a VT_I2 of 5 comes out as the string "5", not as a number.
QJsonValue json(const Variant& v)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return QJsonValue::Null;
    case VT_BSTR:
        return json(v.bstrVal);
    case VT_I4:
        return int(v.lVal);
    case VT_R8:
        return v.dblVal;
    case VT_BOOL:
        // VARIANT_TRUE is -1, so the test is against 0, not 1.
        return v.boolVal != 0;
    default:
        break;
    }
    Variant s;
    if (FAILED(plat::com::VariantChangeType(&s, v, 0, VT_BSTR)))
        return QStringLiteral("<vt %1>").arg(v.vt);
    return json(s.bstrVal);
}

QString hex(unsigned long value)
{
    char buffer[16];
    // The mask matters where unsigned long has 64 bits: a negative HRESULT is sign-extended there,
    // and 0xFFFFFFFF80004005 must print as 0x80004005. The result is ten characters long, which
    // fits the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%08lX", value & 0xFFFFFFFFul);
    return QLatin1String(buffer);
}

// Nothing ties the error record to `hr`, so call this straight after the call that returned it.
// The description and source keys are present in either case, null when there is no record.
QJsonObject callResult(HRESULT hr)
{
    QJsonObject out{{QStringLiteral("HRESULT"), hex(static_cast<unsigned long>(hr))}};
    plat::com::ErrorRecord e;
    if (plat::com::takeErrorInfo(e)) {
        out[QStringLiteral("description")] = json(e.description);
        out[QStringLiteral("source")] = json(e.source);
    } else {
        out[QStringLiteral("description")] = QJsonValue::Null;
        out[QStringLiteral("source")] = QJsonValue::Null;
    }
    return out;
}

QJsonObject describeControl(arbrix::IArX* x, bool ids)
{
    ComPtr<arbrix::IArGraph> graph;
    ComPtr<arbrix::IArDataStandard> data;
    ComPtr<arbrix::IArPainterStandard> painter;
    x->get_Graph(graph.put());
    x->get_Data(data.put());
    x->get_Painter(painter.put());
    QJsonObject out{{QStringLiteral("control"), controlGlobals(x)}};
    // Without a graph, data or painter the result holds just the "control" part, and callers must
    // expect the other keys to be absent.
    if (!graph || !data || !painter)
        return out;
    out[QStringLiteral("painter")] = painterGlobals(painter.get());

    std::map<NodeId, int> index;
    // The whole walk has to finish before the loop below, since a node's parents and children may
    // stand later in the order than the node itself.
    const std::vector<NodeId> order = breadthFirst(graph.get(), index);
    QJsonArray nodes;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const NodeId n = order[i];
        QJsonObject node = nodeAttributes(data.get(), n);
        node[QStringLiteral("index")] = int(i);
        if (ids)
            node[QStringLiteral("id")] = qint64(n);
        QJsonArray parents;
        NodeId parent = 0;
        graph->get_FirstParent(n, &parent);
        while (parent) {
            auto it = index.find(parent);
            // Parents come from the graph and need not be reachable from the root; one that is not
            // has no position and is written as null.
            parents.append(it == index.end() ? QJsonValue::Null : QJsonValue(it->second));
            graph->get_NextParent(n, parent, &parent);
        }
        node[QStringLiteral("parents")] = parents;
        QJsonArray children;
        QJsonArray links;
        NodeId child = 0;
        graph->get_FirstChild(n, &child);
        while (child) {
            // breadthFirst has numbered every child it met, so the lookup finds an entry. If the
            // graph changed in between, operator[] would insert 0, the root's position, for an
            // unknown child.
            children.append(index[child]);
            LinkId link = 0;
            graph->GetLinkBetween(n, child, &link);
            LONG globals = 0;
            data->get_UseGlobals(child, n, &globals);
            // Shared by LinkStyle and LinkThickness below. This works because a braced list is
            // evaluated from left to right, so each value is read before the next getter writes.
            LONG l = 0;
            OLE_COLOR c = 0;
            const HRESULT colourRead = data->get_LinkColor(link, &c);
            Variant client;
            data->get_ClientLinkData(link, &client);
            VARIANT_BOOL expanded = 0;
            // Asked for the child under this parent, so a node with two parents is reported once
            // for each link.
            x->get_Expanded(child, Variant(LONG(n)), &expanded);
            links.append(QJsonObject{
                {QStringLiteral("child"), index[child]},
                {QStringLiteral("UseGlobals"), int(globals)},
                {QStringLiteral("LinkColor"), colour(colourRead, c)},
                {QStringLiteral("LinkStyle"),
                 SUCCEEDED(data->get_LinkStyle(link, &l)) ? QJsonValue(int(l)) : QJsonValue()},
                {QStringLiteral("LinkThickness"),
                 SUCCEEDED(data->get_LinkThickness(link, &l)) ? QJsonValue(int(l)) : QJsonValue()},
                {QStringLiteral("ClientLinkData"), json(client)},
                {QStringLiteral("Expanded"), expanded != 0},
            });
            graph->get_NextChild(n, child, &child);
        }
        node[QStringLiteral("children")] = children;
        node[QStringLiteral("links")] = links;
        nodes.append(node);
    }
    out[QStringLiteral("nodes")] = nodes;

    QJsonArray surrogates;
    ComPtr<arbrix::IArSurrogateNodes> list;
    x->get_SurrogateNodes(list.put());
    ComPtr<IUnknown> unknown;
    if (list)
        list->get__NewEnum(unknown.put());
    ComPtr<IEnumVARIANT> items = unknown.as<IEnumVARIANT>();
    // Keyed by position so that the surrogates come out in node order, whatever order the
    // enumerator uses; -1, for a node outside the walk, sorts first.
    std::map<int, QJsonObject> byIndex;
    Variant item;
    ULONG fetched = 0;
    // `items` is obtained through `list`, so the body can use `list` without testing it again.
    while (items && items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Bstr url;
        LONG flags = 0;
        list->get_ExternalURL(item.lVal, &url);
        list->get_ExternalFlags(item.lVal, &flags);
        auto it = index.find(NodeId(item.lVal));
        const int at = it == index.end() ? -1 : it->second;
        byIndex[at] = QJsonObject{{QStringLiteral("node"), at < 0 ? QJsonValue() : QJsonValue(at)},
                                  {QStringLiteral("ExternalURL"), json(url)},
                                  {QStringLiteral("ExternalFlags"), int(flags)}};
        item.clear();
    }
    for (const auto& [at, entry] : byIndex)
        surrogates.append(entry);
    out[QStringLiteral("surrogates")] = surrogates;
    return out;
}

// Each section depends on an interface the object may lack; its key is then left out, not set to
// null. The control is needed just for the dirty elements, whose ids are turned into positions in
// its graph.
QJsonObject describeArf(IUnknown* access, arbrix::IArX* x)
{
    ComPtr<IUnknown> object(access);
    QJsonObject out;
    if (auto s = object.as<araccess::IArfSummary>())
        out[QStringLiteral("summary")] = summary(s.get());
    if (auto d = object.as<araccess::IArDirtyElements>())
        out[QStringLiteral("dirty")] = dirty(d.get(), x);
    if (auto c = object.as<araccess::IArfColorScheme>())
        out[QStringLiteral("colorscheme")] = colourScheme(c.get());
    return out;
}

} // namespace qm::dump
