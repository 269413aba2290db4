// SPDX-License-Identifier: MIT
// The XML tree file round trip: a tree carrying every attribute, written by one
// ArfArx and read by another into a fresh control, in each encoding and over
// HTTP, comes back as it was, apart from the losses the format has, which each
// test lists.
#include <map>
#include <utility>

#include "access/xml/arfarx.h"
#include "arbrix/collections.h"
#include "platform/gdi/color.h"
#include "tests/access/arvfixture.h"
#include "tests/servers/netservers.h"

namespace araccess::test {
namespace {

// The header texts in the order of IArAccess.
using TextGet = HRESULT (IArAccess::*)(Bstr*);
using TextPut = HRESULT (IArAccess::*)(const Bstr&);
struct HeaderText {
    const char* name;
    TextGet get;
    TextPut put;
};
const HeaderText kHeader[] = {
    {"Title", &IArAccess::get_Title, &IArAccess::put_Title},
    {"Description", &IArAccess::get_Description, &IArAccess::put_Description},
    {"Author", &IArAccess::get_Author, &IArAccess::put_Author},
    {"Version", &IArAccess::get_Version, &IArAccess::put_Version},
    {"Date", &IArAccess::get_Date, &IArAccess::put_Date},
    {"BaseContentURL", &IArAccess::get_BaseContentURL, &IArAccess::put_BaseContentURL},
    {"BaseImageURL", &IArAccess::get_BaseImageURL, &IArAccess::put_BaseImageURL},
};

std::map<std::string, std::string> header(IArAccess* a)
{
    std::map<std::string, std::string> out;
    for (const HeaderText& h : kHeader) {
        Bstr t;
        (a->*h.get)(&t);
        out[h.name] = show(t);
    }
    return out;
}

// The four tables of a colour scheme, 16 entries each.
using SchemeGet = HRESULT (IArfColorScheme::*)(LONG, OLE_COLOR*);
using SchemePut = HRESULT (IArfColorScheme::*)(LONG, OLE_COLOR);
const std::pair<SchemeGet, SchemePut> kTables[] = {
    {&IArfColorScheme::get_NodeColor, &IArfColorScheme::put_NodeColor},
    {&IArfColorScheme::get_LinkColor, &IArfColorScheme::put_LinkColor},
    {&IArfColorScheme::get_TextColor, &IArfColorScheme::put_TextColor},
    {&IArfColorScheme::get_QuantityColor, &IArfColorScheme::put_QuantityColor},
};

std::vector<OLE_COLOR> scheme(IArfColorScheme* s)
{
    std::vector<OLE_COLOR> out;
    for (auto [get, put] : kTables)
        for (LONG i = 0; i < ARF_COLORSCHEME_MAX_COLORS; ++i) {
            OLE_COLOR c = 0xDEADBEEF;
            EXPECT_EQ((s->*get)(i, &c), S_OK);
            out.push_back(c);
        }
    return out;
}

std::vector<LONG> enumerated(IUnknown* unknown)
{
    std::vector<LONG> out;
    ComPtr<IEnumVARIANT> items = ComPtr<IUnknown>(unknown).as<IEnumVARIANT>();
    EXPECT_TRUE(items);
    Variant v;
    ULONG fetched = 0;
    while (items && items->Next(1, &v, &fetched) == S_OK && fetched == 1) {
        EXPECT_EQ(v.vt, VT_I4);
        out.push_back(v.lVal);
        v.clear();
    }
    return out;
}

// The dirty lists as places: "n3" for a node, "1>4" for a link, then the count.
std::string dirty(IArDirtyElements* d, qmtest::TestControl& c)
{
    const auto index = places(c);
    auto place = [&index](NodeId n) {
        auto it = index.find(n);
        return it == index.end() ? std::string("?") : std::to_string(it->second);
    };
    std::string out;
    ComPtr<IUnknown> items;
    EXPECT_EQ(d->get_NodeEnum(items.put()), S_OK);
    for (LONG id : enumerated(items.get()))
        out += "n" + place(NodeId(id)) + " ";
    EXPECT_EQ(d->get_LinkEnum(items.put()), S_OK);
    for (LONG id : enumerated(items.get())) {
        NodeId parent = 0, child = 0;
        c.graph->GetParentChild(LinkId(id), &parent, &child);
        out += place(parent) + ">" + place(child) + " ";
    }
    LONG nodes = 0, links = 0, total = 0;
    d->get_NodeCount(&nodes);
    d->get_LinkCount(&links);
    d->get_DirtyElementsCount(&total);
    return out + "counts " + std::to_string(nodes) + "+" + std::to_string(links) + "=" +
           std::to_string(total);
}

class ArfRoundTrip : public testing::Test {
protected:
    void TearDown() override { m_sinks.clear(); }

    // A new ArfArx bound to `control`; its events go to m_events, and an image
    // asked for is added to the control's collection under its key and answered
    // as loaded.
    ComPtr<ArfArx> makeArf(qmtest::TestControl& control)
    {
        ComPtr<ArfArx> access = plat::com::makeObject<ArfArx>();
        EXPECT_EQ(access->putref_Ar(control.dispatch()), S_OK);
        auto sink = plat::com::makeObject<plat::com::EventSink>(
            kArfArxEventsTable,
            [this, &control](const plat::com::DispEntry& e, std::span<Variant* const> args) {
                std::string line(e.name.begin(), e.name.end());
                for (Variant* a : args)
                    line += " " + show(a->vt == (VT_BYREF | VT_VARIANT) ? *a->pvarVal : *a);
                m_events.push_back(line);
                if (e.dispid == dispidLoadArImage) {
                    ComPtr<arbrix::IArImages> images;
                    control.data->get_Images(images.put());
                    images->Add(Variant(picture().get()), *args[0]->pvarVal);
                    *args[1]->pboolVal = VARIANT_TRUE;
                }
                return S_OK;
            });
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(access->FindConnectionPoint(IID_IArfArxEvents, point.put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(sink->identity(), &cookie), S_OK);
        m_sinks.push_back(sink);
        return access;
    }

    std::string file(const std::string& name) const { return (m_scratch.path() / name).string(); }

    qmtest::ScratchDir m_scratch;
    std::vector<std::string> m_events;
    std::vector<ComPtr<plat::com::EventSink>> m_sinks;
};

const char* const kClientData[] = {" 17", "0x11", "1.5", "abc", "16"};

// The shared rich tree plus what the XML file must escape or encode: markup
// characters in every kind of text, characters inside and outside the ANSI code
// page, a tab and C0 controls, line breaks in a tooltip, an href with "&" and a
// double quote, a second external node, and client data as numbers and as texts
// (" 17" and "0x11" dirty; "1.5", "abc" and "16" not).
void buildXmlTree(qmtest::TestControl& c)
{
    buildRichTree(c, true);
    arbrix::IArDataStandard* d = c.data.get();
    NodeId r = 0;
    c.graph->get_Root(&r);
    auto child = [&](NodeId parent, const char* text) {
        NodeId n = 0;
        c.graph->AddChild(parent, Variant(), &n);
        d->put_Text(n, Bstr::fromUtf8(text));
        c.arx->put_Expanded(n, Variant(LONG(parent)), VARIANT_TRUE);
        return n;
    };
    const NodeId m = child(r, "Markup &\"<>' \xE2\x82\xAC \xD0\x96 \xE6\xBC\xA2");
    d->put_Text2(m, Bstr::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97 & \xD0\x96"));
    d->put_ToolTipText(m, Bstr(u"line 1\r\nline 2\nline 3 <&>"));
    d->put_Tag(m, Bstr(u"http://h/x?a=1&b=\"2\""));
    d->put_QuantityValue(m, 12.125);
    d->put_ClientNodeData(m, Variant(LONG(17)));
    const NodeId controls = child(m, "bell\x07 tab\t end\x1F");
    d->put_ClientNodeData(controls, Variant(LONG(16)));
    const NodeId ext = child(m, "External");
    ComPtr<arbrix::IArSurrogateNodes> surrogates;
    c.arx->get_SurrogateNodes(surrogates.put());
    surrogates->Add(ext, Bstr(u"http://h/a?x=1&y=\"2\"<z>"), 0x21, Variant::missing());
    for (const char* data : kClientData) {
        const NodeId n = child(m, (std::string("client ") + data).c_str());
        d->put_ClientNodeData(n, Variant(Bstr::fromUtf8(data)));
        LinkId link = 0;
        c.graph->GetLinkBetween(m, n, &link);
        d->put_ClientLinkData(link, Variant(Bstr::fromUtf8(data)));
    }
    c.graph->CommitEdits();
}

// What a read gives back of buildXmlTree's tree, put on the source tree so that
// the two describe alike. Losses: a lone CR or LF in any text comes back as CR
// LF; a C0 control other than tab, LF and CR comes back as "?".
void applyLosses(qmtest::TestControl& c)
{
    normaliseBreaks(c, true);
    NodeId m = 0;
    for (auto [node, at] : places(c)) {
        Bstr t;
        c.data->get_Text(node, &t);
        if (t.toUtf8() == "bell\x07 tab\t end\x1F")
            c.data->put_Text(node, Bstr(u"bell? tab\t end?"));
        if (t.toUtf8().starts_with("Markup"))
            m = node;
    }
    ASSERT_NE(m, 0);
    c.data->put_ToolTipText(m, Bstr(u"line 1\r\nline 2\r\nline 3 <&>"));
}

// Every node's and link's client data comes back as a string.
void expectClientDataAsText(qmtest::TestControl& c)
{
    for (auto [node, at] : places(c)) {
        Variant v;
        c.data->get_ClientNodeData(node, &v);
        EXPECT_TRUE(v.vt == VT_EMPTY || v.vt == VT_BSTR) << "node " << at << " vt " << v.vt;
        NodeId child = 0;
        c.graph->get_FirstChild(node, &child);
        while (child) {
            LinkId link = 0;
            c.graph->GetLinkBetween(node, child, &link);
            Variant l;
            c.data->get_ClientLinkData(link, &l);
            EXPECT_TRUE(l.vt == VT_EMPTY || l.vt == VT_BSTR) << "link to " << child;
            c.graph->get_NextChild(node, child, &child);
        }
    }
}

// Distinct colours unlike the default palette in every entry; the last node
// colour is a system colour, which the file holds as its RGB value.
void fillScheme(IArfColorScheme* s)
{
    int t = 0;
    for (auto [get, put] : kTables) {
        for (LONG i = 0; i < ARF_COLORSCHEME_MAX_COLORS; ++i)
            EXPECT_EQ((s->*put)(i, OLE_COLOR(0x102030 + 0x010203 * i + 0x200000 * t)), S_OK);
        ++t;
    }
    s->put_NodeColor(15, 0x80000005);
}

TEST_F(ArfRoundTrip, RichTreeComesBackInEveryEncoding)
{
    struct Case {
        const char* encoding; // put before the write; null leaves it unset
        const char* declared; // what the file's declaration names
        std::string start;    // the file's first bytes
    };
    const Case cases[] = {
        {nullptr, "iso-8859-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"},
        {"UTF-8", "UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"UTF-16", "UTF-16", std::string("\xFF\xFE<\0?\0x\0m\0l\0", 10)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.declared);
        m_events.clear();
        qmtest::TestControl source;
        ASSERT_TRUE(source.ok());
        buildXmlTree(source);
        ComPtr<ArfArx> writer = makeArf(source);
        const std::map<std::string, std::string> texts = {
            {"Title", "  Title & <stuff> \"q\" 'a'  "},
            {"Description", "Desc \xE2\x82\xAC \xD0\x96 \xE6\xBC\xA2"},
            {"Author", "A&B"},
            {"Version", "3.0<beta>"},
            {"Date", "2026-12-12"},
            {"BaseContentURL", "http://h/base?a=1&b=2"},
            {"BaseImageURL", "img/ & co"},
        };
        for (const HeaderText& h : kHeader)
            (writer.get()->*h.put)(Bstr::fromUtf8(texts.at(h.name)));
        if (k.encoding)
            writer->put_CharEncoding(Bstr::fromUtf8(k.encoding));
        auto writtenScheme = writer.as<IArfColorScheme>();
        ASSERT_TRUE(writtenScheme);
        fillScheme(writtenScheme.get());
        auto writtenDirty = writer.as<IArDirtyElements>();
        ASSERT_TRUE(writtenDirty);
        writtenDirty->put_DirtyElementsCount(9);

        const std::string path = file("tree.qmf");
        ASSERT_EQ(writer->WriteFile(Bstr::fromUtf8(path), 0, arfKeepSubtree), S_OK);
        EXPECT_TRUE(qmtest::ScratchDir::read(path).starts_with(k.start));
        const std::string dirtyWritten = dirty(writtenDirty.get(), source);
        EXPECT_EQ(dirtyWritten.substr(dirtyWritten.find("counts")), "counts 3+2=5");

        qmtest::TestControl target;
        ASSERT_TRUE(target.ok());
        ComPtr<ArfArx> reader = makeArf(target);
        ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(path), 0, arfReplaceGlobals), S_OK);
        for (const std::string& e : m_events)
            EXPECT_TRUE(e.starts_with("LoadArImage")) << e;

        applyLosses(source);
        EXPECT_EQ(describe(target), describe(source));
        expectClientDataAsText(target);

        // The header, less the blanks round the title (the element's text is
        // trimmed).
        std::map<std::string, std::string> expected = texts;
        expected["Title"] = "Title & <stuff> \"q\" 'a'";
        EXPECT_EQ(header(reader.get()), expected);
        Bstr encoding;
        reader->get_CharEncoding(&encoding);
        EXPECT_EQ(show(encoding), k.declared);

        // The colour scheme, the system colour as the RGB value it stood for.
        auto readScheme = reader.as<IArfColorScheme>();
        ASSERT_TRUE(readScheme);
        std::vector<OLE_COLOR> colours = scheme(writtenScheme.get());
        COLORREF window = 0;
        ASSERT_EQ(plat::gdi::OleTranslateColor(0x80000005, 0, &window), S_OK);
        colours[15] = window;
        EXPECT_EQ(scheme(readScheme.get()), colours);

        // The summary: the whole graph's counts and the dirty count the write began
        // with.
        auto summary = reader.as<IArfSummary>();
        ASSERT_TRUE(summary);
        ComPtr<arbrix::IArGraphNodes> nodes;
        ComPtr<arbrix::IArGraphLinks> links;
        source.graph->get_Nodes(nodes.put());
        source.graph->get_Links(links.put());
        LONG nodeCount = 0, linkCount = 0, value = -1;
        nodes->get_Count(&nodeCount);
        links->get_Count(&linkCount);
        summary->get_NumberOfNodes(&value);
        EXPECT_EQ(value, nodeCount);
        summary->get_NumberOfLinks(&value);
        EXPECT_EQ(value, linkCount - 1);
        summary->get_NumberOfDirtyElements(&value);
        EXPECT_EQ(value, 9);

        // The same dirty nodes and links, whether written, read or written again
        // from the read tree, although the client data is text now.
        auto readDirty = reader.as<IArDirtyElements>();
        ASSERT_TRUE(readDirty);
        EXPECT_EQ(dirty(readDirty.get(), target), dirtyWritten);
        ComPtr<ArfArx> again = makeArf(target);
        ASSERT_EQ(again->WriteFile(Bstr::fromUtf8(file("again.qmf")), 0, 0), S_OK);
        auto againDirty = again.as<IArDirtyElements>();
        EXPECT_EQ(dirty(againDirty.get(), target), dirtyWritten);
    }
}

// A design template carries the globals and the colour scheme, and nothing of
// the tree.
TEST_F(ArfRoundTrip, DesignTemplateCarriesTheGlobalsAndTheScheme)
{
    for (const char* encoding : {"iso-8859-1", "UTF-16"}) {
        SCOPED_TRACE(encoding);
        qmtest::TestControl source;
        ASSERT_TRUE(source.ok());
        buildXmlTree(source);
        ComPtr<ArfArx> writer = makeArf(source);
        writer->put_CharEncoding(Bstr::fromUtf8(encoding));
        auto writtenScheme = writer.as<IArfColorScheme>();
        fillScheme(writtenScheme.get());
        writtenScheme->put_NodeColor(15, 0x123456);
        const std::string path = file("design.qmf");
        ASSERT_EQ(writer->WriteFile(Bstr::fromUtf8(path), 0, arfWriteTemplate), S_OK);

        qmtest::TestControl target;
        ASSERT_TRUE(target.ok());
        const std::string before = describe(target);
        ComPtr<ArfArx> reader = makeArf(target);
        ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(path), 0, arfReadTemplate), S_OK);
        auto readScheme = reader.as<IArfColorScheme>();
        EXPECT_EQ(scheme(readScheme.get()), scheme(writtenScheme.get()));
        // The globals (everything before the first node) as the source's; the tree
        // untouched.
        const std::string got = describe(target);
        const std::string want = describe(source);
        EXPECT_EQ(got.substr(0, got.find("node 0:")), want.substr(0, want.find("node 0:")));
        EXPECT_EQ(got.substr(got.find("node 0:")), before.substr(before.find("node 0:")));
    }
}

// The written file read over HTTP from a server on 127.0.0.1 gives what the
// local read gives.
TEST_F(ArfRoundTrip, HttpReadDumpsAsTheLocalRead)
{
    qmtest::NetServers& servers = qmtest::sharedNetServers();
    ASSERT_TRUE(servers.ok()) << servers.error();
    for (const char* encoding : {"iso-8859-1", "UTF-16"}) {
        SCOPED_TRACE(encoding);
        qmtest::TestControl source;
        ASSERT_TRUE(source.ok());
        buildXmlTree(source);
        ComPtr<ArfArx> writer = makeArf(source);
        writer->put_Title(Bstr(u"Over the wire"));
        writer->put_CharEncoding(Bstr::fromUtf8(encoding));
        fillScheme(writer.as<IArfColorScheme>().get());
        const std::string path = file("tree.qmf");
        ASSERT_EQ(writer->WriteFile(Bstr::fromUtf8(path), 0, 0), S_OK);
        const std::string name = std::string("tree-") + encoding + ".qmf";
        servers.put(name, qmtest::ScratchDir::read(path));

        struct Read {
            std::string tree;
            std::map<std::string, std::string> header;
            std::vector<OLE_COLOR> colours;
            std::string dirtyLists;
            std::string encoding;
        };
        auto readInto = [this](const std::string& url) {
            qmtest::TestControl target;
            ComPtr<ArfArx> reader = makeArf(target);
            EXPECT_EQ(reader->ReadURL(Bstr::fromUtf8(url), 0, 0), S_OK) << url;
            Bstr e;
            reader->get_CharEncoding(&e);
            return Read{describe(target), header(reader.get()),
                        scheme(reader.as<IArfColorScheme>().get()),
                        dirty(reader.as<IArDirtyElements>().get(), target), show(e)};
        };
        const Read local = readInto(path);
        const Read remote = readInto(servers.http(name));
        EXPECT_EQ(remote.tree, local.tree);
        EXPECT_EQ(remote.header, local.header);
        EXPECT_EQ(remote.colours, local.colours);
        EXPECT_EQ(remote.dirtyLists, local.dirtyLists);
        EXPECT_EQ(remote.encoding, local.encoding);
        EXPECT_EQ(local.header.at("Title"), "Over the wire");
    }
}

} // namespace
} // namespace araccess::test
