// SPDX-License-Identifier: MIT
#include "tests/access/arvfixture.h"

#include <set>
#include <sstream>

namespace araccess::test {

namespace {

using plat::text::formatFixed;

const Variant& deref(const Variant& v)
{
    return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
}

std::string hex(OLE_COLOR c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", c);
    return buffer;
}

void describeFont(std::ostream& out, const char* what, IFontDisp* disp)
{
    ComPtr<IFont> font = ComPtr<IFontDisp>(disp).as<IFont>();
    out << what << ":";
    if (!font) {
        out << " none\n";
        return;
    }
    Bstr name;
    CY size;
    BOOL bold = 0, italic = 0, underline = 0, strike = 0;
    SHORT weight = 0, charset = 0;
    font->get_Name(&name);
    font->get_Size(&size);
    font->get_Bold(&bold);
    font->get_Italic(&italic);
    font->get_Underline(&underline);
    font->get_Strikethrough(&strike);
    font->get_Weight(&weight);
    font->get_Charset(&charset);
    out << " name=" << show(name) << " size=" << size.int64 << " bold=" << bold
        << " italic=" << italic << " underline=" << underline << " strike=" << strike
        << " weight=" << weight << " charset=" << charset << "\n";
}

} // namespace

std::string describe(qmtest::TestControl& c)
{
    std::ostringstream out;
    arbrix::IArX* x = c.arx.get();
    arbrix::IArPainterStandard* p = c.painter.get();
    double d = 0;
    VARIANT_BOOL b = 0;
    LONG l = 0;
    OLE_COLOR col = 0;
    Bstr s;
    x->get_StretchFactor(&d);
    out << "stretch=" << formatFixed(d, 4);
    x->get_LayoutFirstToLast(&b);
    out << " firstToLast=" << b;
    x->get_LayoutStyle(&l);
    out << " layoutStyle=" << l;
    x->get_LayoutFraction(&d);
    out << " fraction=" << formatFixed(d, 4);
    x->get_LayoutOrientation(&d);
    out << " orientation=" << formatFixed(d, 4) << "\n";
    x->get_Caption(&s);
    out << "caption=" << show(s) << "\n";
    using P = arbrix::IArPainterStandard;
    const std::pair<const char*, HRESULT (P::*)(LONG*)> numbers[] = {
        {"style", &P::get_Style},
        {"quantityStyle", &P::get_QuantityStyle},
        {"linkShape", &P::get_LinkShape},
        {"arrangement", &P::get_NodeArrangement},
        {"textToDisplay", &P::get_TextToDisplay},
        {"sizeMode", &P::get_TextSizeMode},
        {"nChars", &P::get_NChars},
        {"maxChars", &P::get_MaxChars},
        {"linkStyle", &P::get_LinkStyle},
        {"thickness", &P::get_LinkThickness},
    };
    for (auto [name, get] : numbers) {
        (p->*get)(&l);
        out << name << "=" << l << " ";
    }
    p->get_ShowNodeArea(&b);
    out << "showArea=" << b << "\n";
    const std::pair<const char*, HRESULT (P::*)(OLE_COLOR*)> colours[] = {
        {"back", &P::get_BackColor},
        {"rootMarker", &P::get_RootMarkerColor},
        {"captionColour", &P::get_CaptionColor},
        {"highlight", &P::get_HighlightColor},
        {"spotlight", &P::get_SpotlightColor},
        {"fill", &P::get_FillColor},
        {"fore", &P::get_ForeColor},
        {"link", &P::get_LinkColor},
        {"quantity", &P::get_QuantityColor},
    };
    for (auto [name, get] : colours) {
        (p->*get)(&col);
        out << name << "=" << hex(col) << " ";
    }
    out << "\n";
    ComPtr<IFontDisp> font;
    p->get_CaptionFont(font.put());
    describeFont(out, "captionFont", font.get());
    p->get_Font(font.put());
    describeFont(out, "textFont", font.get());

    // Nodes breadth first from the root.
    NodeId root = 0;
    c.graph->get_Root(&root);
    std::vector<NodeId> order{root};
    std::map<NodeId, std::size_t> index{{root, 0}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        NodeId child = 0;
        c.graph->get_FirstChild(order[i], &child);
        while (child) {
            if (index.emplace(child, order.size()).second)
                order.push_back(child);
            c.graph->get_NextChild(order[i], child, &child);
        }
    }
    arbrix::IArDataStandard* data = c.data.get();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const NodeId n = order[i];
        out << "node " << i << ":";
        using D = arbrix::IArDataStandard;
        const std::pair<const char*, HRESULT (D::*)(NodeId, Bstr*)> texts[] = {
            {"text", &D::get_Text},
            {"tip", &D::get_ToolTipText},
            {"tag", &D::get_Tag},
            {"text2", &D::get_Text2},
        };
        for (auto [name, get] : texts) {
            Bstr t;
            (data->*get)(n, &t);
            out << " " << name << "=[" << show(t) << "]";
        }
        LONG globals = 0;
        data->get_UseGlobals(n, 0, &globals);
        out << " globals=" << (globals & 7);
        if (!(globals & 1) && SUCCEEDED(data->get_FillColor(n, &col)))
            out << " fill=" << hex(col);
        if (!(globals & 2) && SUCCEEDED(data->get_TextColor(n, &col)))
            out << " textColour=" << hex(col);
        if (!(globals & 4) && SUCCEEDED(data->get_QuantityColor(n, &col)))
            out << " quantityColour=" << hex(col);
        data->get_QuantityValue(n, &d);
        out << " quantity=" << formatFixed(d, 4);
        Variant v;
        data->get_Thumbnail(n, &v);
        out << " thumbnail=" << show(v);
        v.clear();
        data->get_Icon(n, &v);
        out << " icon=" << show(v);
        v.clear();
        data->get_ClientNodeData(n, &v);
        out << " client=" << show(v) << "\n";
        NodeId child = 0;
        c.graph->get_FirstChild(n, &child);
        while (child) {
            LinkId link = 0;
            c.graph->GetLinkBetween(n, child, &link);
            data->get_UseGlobals(child, n, &globals);
            out << "  link to " << index[child] << ": globals=" << (globals & 0x38);
            if (!(globals & 8) && SUCCEEDED(data->get_LinkColor(link, &col)))
                out << " colour=" << hex(col);
            if (!(globals & 16) && SUCCEEDED(data->get_LinkStyle(link, &l)))
                out << " style=" << l;
            if (!(globals & 32) && SUCCEEDED(data->get_LinkThickness(link, &l)))
                out << " thickness=" << l;
            Variant client;
            data->get_ClientLinkData(link, &client);
            out << " client=" << show(client);
            VARIANT_BOOL expanded = 0;
            x->get_Expanded(child, Variant(LONG(n)), &expanded);
            out << " expanded=" << expanded << "\n";
            c.graph->get_NextChild(n, child, &child);
        }
    }
    ComPtr<arbrix::IArSurrogateNodes> surrogates;
    x->get_SurrogateNodes(surrogates.put());
    ComPtr<IUnknown> unknown;
    surrogates->get__NewEnum(unknown.put());
    ComPtr<IEnumVARIANT> items = unknown.as<IEnumVARIANT>();
    std::map<std::size_t, std::string> external;
    Variant item;
    ULONG fetched = 0;
    while (items && items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Bstr url;
        surrogates->get_ExternalURL(item.lVal, &url);
        surrogates->get_ExternalFlags(item.lVal, &l);
        auto it = index.find(item.lVal);
        external[it == index.end() ? 9999 : it->second] = show(url) + " " + std::to_string(l);
    }
    for (const auto& [i, what] : external)
        out << "surrogate " << i << ": " << what << "\n";
    return out.str();
}

std::string shape(qmtest::TestControl& c)
{
    NodeId root = 0;
    c.graph->get_Root(&root);
    auto text = [&](NodeId n) {
        Bstr t;
        c.data->get_Text(n, &t);
        return show(t);
    };
    std::string out = text(root);
    std::vector<NodeId> order{root};
    std::set<NodeId> seen{root};
    for (std::size_t i = 0; i < order.size(); ++i) {
        NodeId child = 0;
        c.graph->get_FirstChild(order[i], &child);
        while (child) {
            out += ";" + text(order[i]) + ">" + text(child);
            if (seen.insert(child).second)
                order.push_back(child);
            c.graph->get_NextChild(order[i], child, &child);
        }
    }
    return out;
}

void ArvTest::SetUp()
{
    m_control.emplace();
    ASSERT_TRUE(m_control->ok());
    m_access = makeAccess(*m_control);
    ASSERT_TRUE(m_access);
}

void ArvTest::TearDown()
{
    m_access = nullptr;
    m_sinks.clear();
    m_control.reset();
}

ComPtr<ArvArx> ArvTest::makeAccess(qmtest::TestControl& control)
{
    ComPtr<ArvArx> access = plat::com::makeObject<ArvArx>();
    EXPECT_EQ(access->putref_Ar(control.dispatch()), S_OK);
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        kArvArxEventsTable,
        [this, &control](const plat::com::DispEntry& e, std::span<Variant* const> args) {
            std::string line(e.name.begin(), e.name.end());
            for (Variant* a : args)
                line += " " + show(deref(*a));
            m_events.push_back(line);
            if (e.dispid == dispidLoadArImage && m_loadImages) {
                ComPtr<arbrix::IArImages> images;
                control.data->get_Images(images.put());
                images->Add(Variant(picture().get()), deref(*args[0]));
                *args[1]->pboolVal = VARIANT_TRUE;
            }
            return S_OK;
        });
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(access->FindConnectionPoint(IID_IArvArxEvents, point.put()), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink->identity(), &cookie), S_OK);
    m_sinks.push_back(sink);
    return access;
}

} // namespace araccess::test
