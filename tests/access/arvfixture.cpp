// SPDX-License-Identifier: MIT
#include "tests/access/arvfixture.h"

#include <set>
#include <sstream>

namespace araccess::test {

namespace {

using plat::text::formatFixed;

// Unwraps one level of a by-reference variant, the form in which an event argument can arrive.
// Anything else comes back as it is, other by-reference types included. The result refers into the
// argument or what it points to, so it must not outlive them.
const Variant& deref(const Variant& v)
{
    return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
}

// Pads to eight digits, so 0xF0E0D0 gives "00f0e0d0" and the top byte of a colour is compared too.
// Eight digits and the terminator fit the buffer.
std::string hex(OLE_COLOR c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", c);
    return buffer;
}

// Writes one line for a font, read through IFont because that interface has the typed getters. An
// object that does not offer it gives "none". The size is printed as the raw currency integer, in
// ten-thousandths of a point: 10.5 points shows as 105000.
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

// Numbers the nodes reachable from the root, breadth first, so that two controls can be compared
// without relying on their node ids. A node with several parents gets one number, from the first
// link that reaches it. The tree of buildRichTree gives root 0, its two children 1 and 2, "Shared"
// 3 and "Leaf" 4.
std::map<NodeId, std::size_t> places(qmtest::TestControl& c)
{
    NodeId root = 0;
    c.graph->get_Root(&root);
    std::vector<NodeId> order{root};
    std::map<NodeId, std::size_t> index{{root, 0}};
    // The list grows while it is walked, hence the index instead of iterators, which push_back
    // could invalidate.
    for (std::size_t i = 0; i < order.size(); ++i) {
        NodeId child = 0;
        c.graph->get_FirstChild(order[i], &child);
        while (child) {
            // The map is also the record of visited nodes. A new node's number is the list's size
            // just before it is appended, which is its position there; a known node is not queued
            // again, so even a cycle ends.
            if (index.emplace(child, order.size()).second)
                order.push_back(child);
            c.graph->get_NextChild(order[i], child, &child);
        }
    }
    return index;
}

// Turns the control's settings, nodes, links and surrogates into text in a fixed order, so that a
// round trip is checked by comparing two strings. Nodes appear by their number from places, never
// by id.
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
    // Getters of the same type are listed as member pointers beside the label they print under, so
    // covering another such property takes one more row.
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
    std::map<NodeId, std::size_t> index = places(c);
    // Turns the map round, from number to node. The numbers run from 0 to size - 1 without gaps,
    // so each slot gets filled.
    std::vector<NodeId> order(index.size());
    for (auto [node, at] : index)
        order[at] = node;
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
        // With 0 as the second node the call answers for the node itself. The low three bits stand
        // for fill, text and quantity colour, and a set bit means the global value applies. A
        // value of 6 therefore prints the node's own fill and neither of the other two.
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
        // Cleared before it is used again, because a COM getter may overwrite its out parameter
        // without releasing the string or object still held there.
        v.clear();
        data->get_Icon(n, &v);
        out << " icon=" << show(v);
        v.clear();
        data->get_ClientNodeData(n, &v);
        out << " client=" << show(v) << "\n";
        // Links are listed under their parent, so a node with two parents appears on two link
        // lines, each with that link's own values.
        NodeId child = 0;
        c.graph->get_FirstChild(n, &child);
        while (child) {
            LinkId link = 0;
            c.graph->GetLinkBetween(n, child, &link);
            // The same call with child and parent answers for the link between them. Its bits are
            // 8 for colour, 16 for style and 32 for thickness; the mask 0x38 keeps these, and a
            // link that takes all three from the globals prints 56.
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
            // Expansion is asked for with the parent, so it is a state of the link and a shared
            // node can differ between its parents.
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
    // Collected in a map first, so the output is sorted by node number and does not depend on the
    // order of the enumeration.
    std::map<std::size_t, std::string> external;
    Variant item;
    ULONG fetched = 0;
    // Stops at the first answer that is not S_OK with one item. Without an enumerator the loop is
    // skipped and no surrogate lines are written.
    while (items && items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Bstr url;
        surrogates->get_ExternalURL(item.lVal, &url);
        surrogates->get_ExternalFlags(item.lVal, &l);
        auto it = index.find(item.lVal);
        // A surrogate whose node cannot be reached from the root has no number; it goes under
        // 9999, so it still shows in the text.
        external[it == index.end() ? 9999 : it->second] = show(url) + " " + std::to_string(l);
    }
    for (const auto& [i, what] : external)
        out << "surrogate " << i << ": " << what << "\n";
    return out.str();
}

// Fills a control with settings, fonts, images, a shared node and a surrogate, using values that
// are easy to tell apart in describe. Several texts hold commas, equals signs, ampersands or line
// breaks, which the format has to carry. With wide set, the caption and one node also hold
// characters outside the Windows-1252 code page, which an ANSI save would turn into "?".
void buildRichTree(qmtest::TestControl& c, bool wide)
{
    arbrix::IArX* x = c.arx.get();
    arbrix::IArPainterStandard* p = c.painter.get();
    arbrix::IArDataStandard* d = c.data.get();
    x->put_StretchFactor(1.5);
    x->put_LayoutFirstToLast(VARIANT_FALSE);
    x->put_LayoutStyle(arbrix::arClientDefined);
    x->put_LayoutFraction(0.25);
    x->put_LayoutOrientation(30.5);
    // A style word with its top bit set: written as its 32 bits, it must read back as itself.
    p->put_Style(static_cast<LONG>(0x80000FFFu));
    // Red is the low byte here, while the format's text puts red first, so this colour is "d0e0f0"
    // there. Three different bytes make a swap visible.
    p->put_BackColor(0xF0E0D0);
    p->put_QuantityStyle(1);
    p->put_LinkShape(1);
    p->put_NodeArrangement(1);
    p->put_ShowNodeArea(VARIANT_TRUE);
    p->put_TextToDisplay(1);
    p->put_TextSizeMode(arbrix::arExactlyNChars);
    p->put_NChars(17);
    p->put_RootMarkerColor(0x112233);
    p->put_CaptionColor(0x445566);
    p->put_HighlightColor(0x778899);
    p->put_SpotlightColor(0xAABBCC);
    p->put_FillColor(0x010203);
    p->put_ForeColor(0x040506);
    p->put_LinkColor(0x070809);
    p->put_LinkStyle(arbrix::arSolid);
    p->put_LinkThickness(3);
    p->put_QuantityColor(0x0A0B0C);
    // By the format's escapes the comma becomes "&comma" and the line break "&crlf", while "=" and
    // the lone "&" stay as they are.
    x->put_Caption(Bstr::fromUtf8(wide ? "Menu = a, b\r\nc & d \xCE\xA9" : "Menu = a, b\r\nc & d"));
    // The comma in the face name must not split the font's fields. The size is 10.5 points, to
    // check that the fraction survives.
    FONTDESC captionDesc{u"Liberation Sans, Narrow", CY{105000}, 800, 2, TRUE, TRUE, TRUE};
    ComPtr<IFontDisp> captionFont;
    plat::ole::OleCreateFontIndirect(captionDesc, IFontDisp::iid, captionFont.putVoid());
    p->putref_CaptionFont(captionFont.get());
    FONTDESC textDesc{u"DejaVu Serif", CY{90000}, 400, 0, TRUE, FALSE, FALSE};
    ComPtr<IFontDisp> textFont;
    plat::ole::OleCreateFontIndirect(textDesc, IFontDisp::iid, textFont.putVoid());
    x->putref_Font(textFont.get());

    ComPtr<arbrix::IArImages> images;
    d->get_Images(images.put());
    // The keys cover an image used only as an icon, one used only as a thumbnail, one used as both
    // and one that no node refers to.
    for (const char16_t* key : {u"folder", u"photo", u"both", u"unused"})
        images->Add(Variant(picture().get()), Variant(key));

    NodeId r = 0;
    c.graph->get_Root(&r);
    // Adds a node under the parent and returns its id. A null text skips the setter, leaving
    // whatever text the new node has.
    auto child = [&](NodeId parent, const char* text) {
        NodeId n = 0;
        c.graph->AddChild(parent, Variant(), &n);
        if (text)
            d->put_Text(n, Bstr::fromUtf8(text));
        return n;
    };
    d->put_Text(r, Bstr(u"Root, the top"));
    d->put_FillColor(r, 0x00FF00);
    // Holds a CR LF, a lone CR and a lone LF. All three read back as CR LF, so a tree built here
    // needs normaliseBreaks before it is compared with one that was read.
    const NodeId a = child(r, wide ? "a=b & c\r\nd\re\nf \xF0\x9F\x98\x80" : "a=b & c\r\nd\re\nf");
    d->put_ToolTipText(a, Bstr(u"tip, with comma"));
    d->put_Tag(a, Bstr(u"http://h/p?x=1&y=2"));
    d->put_Text2(a, Bstr(u"second"));
    d->put_ClientNodeData(a, Variant(u"client,data"));
    d->put_QuantityValue(a, 0.25);
    d->put_TextColor(a, 0x0000FF);
    d->put_QuantityColor(a, 0x00FF00); // the same colour as the root's fill: one map entry
    d->put_Icon(a, Variant(u"folder"));
    d->put_Thumbnail(a, Variant(u"photo"));
    const NodeId b = child(r, "B");
    d->put_FillColor(b, 0x123456);
    d->put_Icon(b, Variant(u"both"));
    d->put_Thumbnail(b, Variant(u"both"));
    // This node is created under one parent and then linked to the other. Its two links get
    // different styles, so a reader that kept link values per node would be found out.
    const NodeId shared = child(a, "Shared");
    LinkId second = 0;
    c.graph->AddLink(b, shared, &second);
    d->put_LinkColor(second, 0x654321);
    d->put_LinkStyle(second, arbrix::arDotted);
    d->put_ClientLinkData(second, Variant(u"link,data"));
    LinkId first = 0;
    // AddChild returned only the node, so the link it made has to be looked up before it can be
    // styled.
    c.graph->GetLinkBetween(a, shared, &first);
    d->put_LinkStyle(first, arbrix::arSolid);
    d->put_LinkThickness(first, 4);
    const NodeId leaf = child(b, "Leaf");
    ComPtr<arbrix::IArSurrogateNodes> surrogates;
    x->get_SurrogateNodes(surrogates.put());
    // The address contains both a comma and "=". The flags 0x12 show as 18 in describe, which
    // prints them in decimal.
    surrogates->Add(leaf, Bstr(u"http://h/sub.arv?a=1,b"), 0x12, Variant::missing());
    // Names each link as parent and child, the shared node once for each parent, and so comes
    // after all links have been made.
    for (auto [parent, node] : {std::pair{r, a}, {r, b}, {a, shared}, {b, shared}, {b, leaf}})
        x->put_Expanded(node, Variant(LONG(parent)), VARIANT_TRUE);
}

// Gives the first child of the root the text it has after a save and a read, with each lone CR or
// LF as CR LF. It relies on that child being the one buildRichTree made first, and wide must be
// the same in both calls.
void normaliseBreaks(qmtest::TestControl& c, bool wide)
{
    NodeId r = 0, a = 0;
    c.graph->get_Root(&r);
    c.graph->get_FirstChild(r, &a);
    c.data->put_Text(a, Bstr::fromUtf8(wide ? "a=b & c\r\nd\r\ne\r\nf \xF0\x9F\x98\x80"
                                            : "a=b & c\r\nd\r\ne\r\nf"));
}

// Writes the root's text and then each link as ";parent>child", breadth first. A root R with
// children A and B that share S gives "R;R>A;R>B;A>S;B>S", and a root alone gives just its text.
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
            // The link is already written at this point, so a second link to a known node still
            // shows, but that node's children are walked only once.
            if (seen.insert(child).second)
                order.push_back(child);
            c.graph->get_NextChild(order[i], child, &child);
        }
    }
    return out;
}

void ArvTest::SetUp()
{
    ControlTest::SetUp();
    // A fatal failure in the base class only returns from its own SetUp, so this one has to stop
    // by itself before it dereferences the control.
    if (HasFatalFailure())
        return;
    m_access = makeAccess(*m_control);
    ASSERT_TRUE(m_access);
}

// The order matters: the access object was given the control and the sinks' handlers keep a
// reference to it, so both go before the control does.
void ArvTest::TearDown()
{
    m_access = nullptr;
    m_sinks.clear();
    m_control.reset();
}

// Creates an ArvArx bound to the control and connects a sink that logs each event in m_events and
// can answer requests for images. The handler captures the control by reference, so the control
// must outlive any use of the returned object.
ComPtr<ArvArx> ArvTest::makeAccess(qmtest::TestControl& control)
{
    ComPtr<ArvArx> access = plat::com::makeObject<ArvArx>();
    EXPECT_EQ(access->putref_Ar(control.dispatch()), S_OK);
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        kArvArxEventsTable,
        [this, &control](const plat::com::DispEntry& e, std::span<Variant* const> args) {
            // The logged line is the event's name followed by its arguments, separated by spaces.
            // It is built before an image request is answered, so it shows the arguments as they
            // came in.
            std::string line(e.name.begin(), e.name.end());
            for (Variant* a : args)
                line += " " + show(deref(*a));
            m_events.push_back(line);
            if (e.dispid == dispidLoadArImage && m_loadImages) {
                // Adds a picture under the key asked for in the first argument, then sets the
                // second, a by-reference flag, to report it as loaded. With m_loadImages off the
                // flag is left as the caller set it.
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
    // Holds a reference to the sink until TearDown, beyond the end of this function.
    m_sinks.push_back(sink);
    return access;
}

} // namespace araccess::test
