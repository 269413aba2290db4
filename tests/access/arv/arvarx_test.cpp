// SPDX-License-Identifier: MIT
// ArvArx over a real control: the text it writes, round trips through a fresh control in every
// encoding and by every road, the object's binding, properties and dispatch, and its format tag.
#include "tests/access/arvfixture.h"

#include "control/interfaces/nodetext.h"

#include "platform/text/utf.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"

namespace araccess::test {
namespace {

using plat::text::utf8ToUtf16;

// The text as its writer produced it for the control's defaults; every separator is written.
TEST_F(ArvTest, WritesEverySeparatorOfAFreshControl)
{
    const NodeId r = root();
    m_control->data->put_Text(r, Bstr(u"Root"));
    const NodeId a = addChild(r, u"Soups, stews");
    addChild(a, u"Lentil");
    ASSERT_EQ(write(file("t.arv")), S_OK);
    EXPECT_EQ(contents("t.arv"),
              "ARV=1.0\r\n"
              "layoutprops=1.00,1,0,1.00,\r\n"
              "paintprops=417,ffffff,0,2,0,0,0,2,,ff0000,000000,ff0000,ff0000\r\n"
              "defaultprops=000000,ffff00,808080,1,008c00\r\n"
              "caption=Arbrix 2.1\r\n"
              "[nodes]\r\n"
              "Root,,,,,,,,,,\r\n"
              "Soups&comma stews,,,,,,,,,,\r\n"
              "Lentil,,,,,,,,,,\r\n"
              "[links]\r\n"
              "0,1,,,\r\n"
              "1,2,,,\r\n"
              "[externalnodes]\r\n");
    Bstr encoding;
    m_access->get_CharEncoding(&encoding);
    EXPECT_EQ(encoding.toUtf8(), "iso-8859-1");
}

// A display text set as bytes is written as the text get hands it over (U+FFFD for each byte
// that is no UTF-8), the same as the same text put as a string.
TEST_F(ArvTest, ADisplayTextOfBytesIsWrittenAsItsTextGetAnswersIt)
{
    auto setDisplay = m_control->data.as<arbrix::IArNodeText>();
    ASSERT_TRUE(setDisplay);
    const NodeId a = addChild(root(), nullptr);
    ASSERT_EQ(setDisplay->SetDisplayText(a, Bstr::fromBytes("x\xff,y\xe2\x82,z\xe2\x82")), S_OK);
    Bstr asGot;
    ASSERT_EQ(m_control->data->get_Text(a, &asGot), S_OK);
    ASSERT_EQ(write(file("bytes.arv")), S_OK);

    qmtest::TestControl other;
    ComPtr<ArvArx> writer = makeAccess(other);
    NodeId otherA = 0, otherRoot = 0;
    other.graph->get_Root(&otherRoot);
    ASSERT_EQ(other.graph->AddChild(otherRoot, Variant(), &otherA), S_OK);
    ASSERT_EQ(other.data->put_Text(otherA, asGot), S_OK);
    ASSERT_EQ(writer->WriteFile(Bstr::fromUtf8(file("string.arv")), 0, 0), S_OK);
    EXPECT_EQ(contents("bytes.arv"), contents("string.arv"));
    // U+FFFD has no byte in the code page: the file is UTF-16.
    EXPECT_TRUE(contents("bytes.arv").starts_with("\xFF\xFE"));
}

TEST_F(ArvTest, RoundTripKeepsEveryAttributeInBothEncodings)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
        qmtest::TestControl source;
        buildRichTree(source, wide);
        ComPtr<ArvArx> writer = makeAccess(source);
        writer->put_BaseContentURL(Bstr(u"http://h/base/?q=a=b"));
        ASSERT_EQ(writer->WriteFile(Bstr::fromUtf8(file("rich.arv")), 0, 0), S_OK);
        const std::string bytes = contents("rich.arv");
        // The file is in the code page unless a text needs more; CharEncoding stays as it was.
        EXPECT_EQ(bytes.starts_with("\xFF\xFE"), wide);
        Bstr encoding;
        writer->get_CharEncoding(&encoding);
        EXPECT_EQ(encoding.toUtf8(), "iso-8859-1");

        qmtest::TestControl target;
        ComPtr<ArvArx> reader = makeAccess(target);
        m_events.clear();
        ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(file("rich.arv")), 0, 0), S_OK);
        normaliseBreaks(source, wide);
        EXPECT_EQ(describe(target), describe(source));
        Bstr base;
        reader->get_BaseContentURL(&base);
        EXPECT_EQ(base.toUtf8(), "http://h/base/?q=a=b");
        // The images the fresh control lacked were asked for, once per use; "unused" never.
        EXPECT_EQ(m_events, (std::vector<std::string>{"LoadArImage photo 0", "LoadArImage folder 0",
                                                      "LoadArImage both 0"}));
    }
}

// Node ids far apart, in the order the writer meets them: children of the root far beyond the
// ids met so far (as a node added last to a large tree), then ids that stretch the writer's
// index of positions past them. Each node is written once, every link names both its nodes,
// and the tree reads back as it was.
TEST_F(ArvTest, NodeIdsFarApartKeepEveryLink)
{
    auto graph = m_control->graph.as<arbrix::IArGraph2>();
    ASSERT_TRUE(graph);
    m_control->data->put_Text(root(), Bstr(u"Root"));
    NodeId made = 0;
    for (NodeId id : {140000, 130000, 60000, 150000}) {
        ASSERT_EQ(graph->AddChildWithId(root(), id, Variant(), &made), S_OK);
        m_control->data->put_Text(id, Bstr::fromUtf8("n" + std::to_string(id)));
    }
    ASSERT_EQ(graph->AddChildWithId(60000, 130000, Variant(), &made), S_OK);
    // A read expands each link in turn: the later parent shows the clone.
    m_control->arx->put_Expanded(130000, Variant(LONG(60000)), VARIANT_TRUE);
    m_control->graph->CommitEdits();
    ASSERT_EQ(write(file("far.arv")), S_OK);
    const std::string text = contents("far.arv");
    EXPECT_EQ(text.substr(text.find("[nodes]")),
              "[nodes]\r\nRoot,,,,,,,,,,\r\nn140000,,,,,,,,,,\r\nn130000,,,,,,,,,,\r\n"
              "n60000,,,,,,,,,,\r\nn150000,,,,,,,,,,\r\n"
              "[links]\r\n0,1,,,\r\n0,2,,,\r\n0,3,,,\r\n0,4,,,\r\n3,2,,,\r\n"
              "[externalnodes]\r\n");

    qmtest::TestControl target;
    ComPtr<ArvArx> reader = makeAccess(target);
    ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(file("far.arv")), 0, 0), S_OK);
    EXPECT_EQ(describe(target), describe(*m_control));
}

// The file the writer makes reads back the same from a file whose lines end in LF alone, from
// one in UTF-16, and through a file URL.
TEST_F(ArvTest, EveryEncodingAndRoadReadsTheSameTree)
{
    buildRichTree(*m_control, false);
    ASSERT_EQ(write(file("crlf.arv")), S_OK);
    normaliseBreaks(*m_control, false);
    const std::string expected = describe(*m_control);
    std::string crlf = contents("crlf.arv");
    std::string lf;
    for (std::size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
            lf.push_back(crlf[i]);
    put("lf.arv", lf);
    put("utf16.arv", plat::text::encodeUtf16le(plat::text::ansiToUtf16(crlf), true));
    put("with space.arv", crlf);
    for (std::string source : {file("lf.arv"), file("utf16.arv"),
                               "file://" + m_scratch.path().string() + "/with%20space.arv"}) {
        SCOPED_TRACE(source);
        qmtest::TestControl target;
        ComPtr<ArvArx> reader = makeAccess(target);
        ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(source), 0, 0), S_OK);
        EXPECT_EQ(describe(target), expected);
    }
}

TEST_F(ArvTest, CharEncodingUtf16WritesUtf16AndAnEmptyBaseUrlIsStillWritten)
{
    m_control->data->put_Text(root(), Bstr(u"R"));
    m_access->put_CharEncoding(Bstr(u"utf-16"));
    m_access->put_BaseContentURL(Bstr(u""));
    ASSERT_EQ(write(file("t.arv")), S_OK);
    const std::string bytes = contents("t.arv");
    ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
    const std::string text = plat::text::utf16ToUtf8(plat::text::decodeUtf16le(bytes).text);
    EXPECT_TRUE(text.starts_with("ARV=1.0\r\nlayoutprops="));
    EXPECT_NE(text.find("\r\nbasecontenturl=\r\n"), std::string::npos);
    // A base URL never put writes no line.
    m_access->put_BaseContentURL(Bstr());
    ASSERT_EQ(write(file("t.arv")), S_OK);
    EXPECT_EQ(plat::text::utf16ToUtf8(plat::text::decodeUtf16le(contents("t.arv")).text)
                  .find("basecontenturl"),
              std::string::npos);
}

TEST_F(ArvTest, PropertiesAndBinding)
{
    Bstr text;
    EXPECT_EQ(m_access->get_Title(&text), S_OK);
    EXPECT_FALSE(text.isNull());
    EXPECT_TRUE(text.empty());
    m_access->put_Author(Bstr(u"me"));
    m_access->get_Author(&text);
    EXPECT_EQ(text.toUtf8(), "me");
    LONG level = 0;
    m_access->put_WarningLevel(3);
    m_access->get_WarningLevel(&level);
    EXPECT_EQ(level, 3);

    ComPtr<IDispatch> bound;
    EXPECT_EQ(m_access->get_Ar(bound.put()), S_OK);
    EXPECT_TRUE(plat::com::sameObject(bound.get(), m_control->arx.get()));

    // Something that is not a control is refused and leaves the object unbound.
    auto notAControl = plat::com::makeObject<plat::com::EventSink>(
        kArvArxEventsTable, [](const plat::com::DispEntry&, auto) { return S_OK; });
    EXPECT_EQ(m_access->putref_Ar(notAControl.get()), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(m_access->get_Ar(bound.put()), S_OK);
    EXPECT_FALSE(bound);
    EXPECT_EQ(read(file("none.arv")), E_FAIL);
    EXPECT_EQ(write(file("t.arv")), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(file("t.arv")));

    EXPECT_EQ(m_access->putref_Ar(m_control->dispatch()), S_OK);
    EXPECT_EQ(m_access->putref_Ar(nullptr), S_OK);
    EXPECT_EQ(write(file("t.arv")), E_FAIL);
    ComPtr<ISupportErrorInfo> support = ComPtr<IArAccess>(m_access.get()).as<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IArAccess), S_OK);
}

// Hosts drive the object by name through IDispatch.
TEST_F(ArvTest, DispatchByName)
{
    put("t.arv", "ARV=1.0xyz\r\n[nodes]\r\nR,,,,,,,,,,\r\n[links]\r\n[externalnodes]\r\n");
    ComPtr<IDispatch> disp = ComPtr<IArAccess>(m_access.get()).as<IDispatch>();
    auto id = [&](const char16_t* name) {
        DISPID id = DISPID_UNKNOWN;
        DISPIDNAME n = name;
        EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, &n, 1, 0, &id), S_OK);
        return id;
    };
    EXPECT_EQ(id(u"readurl"), dispidAccessReadURL);
    EXPECT_EQ(id(u"Ar"), dispidAccessAr);
    EXPECT_EQ(id(u"CharEncoding"), dispidAccessCharEncoding);
    Variant tag;
    ASSERT_EQ(plat::com::callDispatch(disp.get(), dispidAccessCheckFormatTag, DISPATCH_METHOD,
                                      {Variant(Bstr::fromUtf8(file("t.arv")))}, &tag),
              S_OK);
    EXPECT_EQ(show(tag), "ARV=1.0");
    EXPECT_EQ(plat::com::callDispatch(
                  disp.get(), dispidAccessReadURL, DISPATCH_METHOD,
                  {Variant(Bstr::fromUtf8(file("t.arv"))), Variant(LONG(0)), Variant(LONG(0))}),
              S_OK);
    EXPECT_EQ(shape(*m_control), "R");
    EXPECT_EQ(plat::com::callDispatch(disp.get(), dispidAccessAr, DISPATCH_PROPERTYPUTREF,
                                      {Variant(static_cast<IDispatch*>(nullptr))}),
              S_OK);
    EXPECT_EQ(plat::com::callDispatch(
                  disp.get(), dispidAccessReadURL, DISPATCH_METHOD,
                  {Variant(Bstr::fromUtf8(file("t.arv"))), Variant(LONG(0)), Variant(LONG(0))}),
              E_FAIL);
}

TEST_F(ArvTest, CheckFormatTag)
{
    put("tagged.arv", "ARV=1.0xyz\r\nrest\r\n");
    put("lower.arv", "arv=1.0\r\n");
    put("empty.arv", "");
    put("wide.arv", plat::text::encodeUtf16le(u"ARV=1.0\r\n", true));
    struct Case {
        std::string url;
        HRESULT result;
        const char* tag;
        const char* description;
    } cases[] = {
        {file("tagged.arv"), S_OK, "ARV=1.0", ""},
        {file("lower.arv"), S_OK, "", ""},
        {file("empty.arv"), S_OK, "", ""},
        {file("wide.arv"), S_OK, "ARV=1.0", ""},
        {"file://" + file("tagged.arv"), S_OK, "ARV=1.0", ""},
        {file("missing.arv"), HRESULT(0x8004009A), "", "The object was not found."},
        {"foo://h/x", HRESULT(0x800400A1), "",
         "The protocol is not known and no pluggable protocols have been entered that match."},
        {"", E_INVALIDARG, "", ""},
    };
    // The tag needs no control.
    m_access->putref_Ar(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Bstr tag(u"stale");
        EXPECT_EQ(m_access->CheckFormatTag(Bstr::fromUtf8(c.url), &tag), c.result);
        RaisedError e = takeError();
        if (SUCCEEDED(c.result)) {
            EXPECT_EQ(tag.toUtf8(), c.tag);
        } else {
            EXPECT_EQ(e.description, c.description);
        }
    }
    EXPECT_EQ(m_access->CheckFormatTag(Bstr(u"x"), nullptr), E_POINTER);
}

} // namespace
} // namespace araccess::test
