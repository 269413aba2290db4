// SPDX-License-Identifier: MIT
// QmkArx bound to a real control: the exact payload of a small tree, image records used every
// way, round trips, bad input with the tree it leaves, and saves that fail without touching the
// previous file.
#include "access/qmk/qmkarx.h"

#include "access/arv/linestream.h"
#include "access/qmk/bytestreams.h"
#include "access/qmk/containerreader.h"
#include "access/qmk/containerwriter.h"
#include "access/qmk/keystream.h"
#include "access/qmk/payload.h"
#include "platform/ole/font.h"
#include "platform/text/utf16le.h"
#include "tests/access/arvfixture.h"

#include <map>
#include <random>
#include <set>

namespace araccess::test {
namespace {

using Bytes = std::string;

Bytes u32(std::uint32_t v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

Bytes imageRecord(std::u16string_view name, std::string_view data)
{
    Bytes n;
    for (const char16_t c : name) {
        n.push_back(static_cast<char>(c & 0xFF));
        n.push_back(static_cast<char>(c >> 8));
    }
    n.append(2, '\0');
    return u32(3) + u32(static_cast<std::uint32_t>(n.size())) + n +
           u32(static_cast<std::uint32_t>(data.size())) + Bytes(data);
}

// A container holding `payload` exactly as the writer would frame it.
Bytes containerOf(std::string_view payload, std::uint16_t seed = 0x1234)
{
    qmk::StringSink sink;
    auto writer = qmk::ContainerWriter::open(sink, [seed] { return seed; });
    writer->write(payload.data(), payload.size());
    writer->close();
    return sink.take();
}

Bytes payloadOf(const std::string& path)
{
    auto r = qmk::ContainerReader::openFile(path);
    if (!r.reader)
        return "<not a container>";
    Bytes out;
    char buffer[4096];
    std::ptrdiff_t n;
    while ((n = r.reader->read(buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    return r.reader->errorNumber() ? "<error " + std::to_string(r.reader->errorNumber()) + ">"
                                   : out;
}

ComPtr<IFontDisp> makeFont(const char16_t* name, LONGLONG size, SHORT weight, BOOL italic)
{
    FONTDESC d;
    d.lpstrName = name;
    d.cySize.int64 = size;
    d.sWeight = weight;
    d.fItalic = italic;
    ComPtr<IFontDisp> font;
    EXPECT_EQ(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, font.putVoid()), S_OK);
    return font;
}

std::string withoutExpansion(std::string description)
{
    for (std::size_t at; (at = description.find(" expanded=")) != std::string::npos;)
        description.erase(at, description.find('\n', at) - at);
    return description;
}

// QmkArx on a fresh control, with a host that answers GetArImageBits from m_bits, keeps what
// SetArImageBits hands it (adding a picture under the key without its prefix, as the programs
// do) and records every event.
class QmkArxTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        if (HasFatalFailure())
            return;
        m_access = makeAccess(*m_control);
        ASSERT_TRUE(m_access);
    }
    void TearDown() override
    {
        m_access = nullptr;
        m_sinks.clear();
        m_control.reset();
    }

    ComPtr<QmkArx> makeAccess(qmtest::TestControl& control)
    {
        ComPtr<QmkArx> access = plat::com::makeObject<QmkArx>();
        access->setSeedSource([] { return std::uint16_t(0x1234); });
        EXPECT_EQ(access->putref_Ar(control.dispatch()), S_OK);
        auto sink = plat::com::makeObject<plat::com::EventSink>(
            kQmkArxEventsTable,
            [this, &control](const plat::com::DispEntry& e, std::span<Variant* const> args) {
                std::string line(e.name.begin(), e.name.end());
                const std::string key = show(deref(*args[0]));
                if (e.dispid == dispidSetArImageBits) {
                    const Bstr& bits = *args[1]->pbstrVal;
                    line += " " + key + " " + std::to_string(bits.byteLength()) + " bytes";
                    m_received.emplace_back(key, Bytes(bits.bytes()));
                    const std::string plain = key.substr(key.find('\\') + 1);
                    ComPtr<arbrix::IArImages> images;
                    control.data->get_Images(images.put());
                    Variant at = Variant::fromUtf8(plain);
                    if (images->FindKey(&at) != S_OK || at.vt != VT_I4)
                        images->Add(Variant(picture().get()), Variant::fromUtf8(plain));
                } else if (e.dispid == dispidGetArImageBits) {
                    line += " " + key;
                } else {
                    for (Variant* a : args)
                        line += " " + show(deref(*a));
                }
                if (e.dispid == dispidGetArImageBits) {
                    auto it = m_bits.find(key);
                    if (it != m_bits.end())
                        *args[1]->pbstrVal = Bstr::fromBytes(it->second);
                }
                m_events.push_back(line);
                return S_OK;
            });
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(access->FindConnectionPoint(IID_IQmkArxEvents, point.put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(sink->identity(), &cookie), S_OK);
        m_sinks.push_back(sink);
        return access;
    }

    static const Variant& deref(const Variant& v)
    {
        return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
    }

    HRESULT write(const std::string& path, LONG root = 0, LONG flags = 0)
    {
        return m_access->WriteFile(Bstr::fromUtf8(path), root, flags);
    }
    HRESULT read(const std::string& path, LONG root = 0, LONG flags = 0)
    {
        return m_access->ReadURL(Bstr::fromUtf8(path), root, flags);
    }
    ComPtr<arbrix::IArImages> images() const
    {
        ComPtr<arbrix::IArImages> images;
        m_control->data->get_Images(images.put());
        return images;
    }
    void addImage(const char16_t* key, const std::string& bits)
    {
        ASSERT_EQ(images()->Add(Variant(picture().get()), Variant(key)), S_OK);
        m_bits[Bstr(key).toUtf8()] = bits;
    }
    // A small tree of every kind of value, with images used as icon, as thumbnail, both ways, by
    // position and not at all.
    void buildSampleTree()
    {
        const NodeId r = root();
        m_control->data->put_Text(r, Bstr(u"Cooking"));
        m_control->data->put_ToolTipText(r, Bstr(u"a, b\r\nc"));
        m_control->arx->put_Caption(Bstr(u"Kitchen = home"));
        addImage(u"pan.gif", "GIF89a-pan");
        addImage(u"pot.gif", Bytes("\x00\x01\x02\xFF", 4));
        addImage(u"both.gif", "both");
        addImage(u"third.gif", "third");
        addImage(u"unused.gif", "unused");
        const NodeId soups = addChild(r, u"Soups");
        const NodeId bread = addChild(r, u"Bread");
        const NodeId stock = addChild(soups, u"Stock");
        m_control->data->put_Icon(soups, Variant(u"pan.gif"));
        m_control->data->put_Thumbnail(bread, Variant(u"pot.gif"));
        m_control->data->put_Icon(stock, Variant(u"both.gif"));
        m_control->data->put_Thumbnail(soups, Variant(u"both.gif"));
        m_control->data->put_Icon(bread, Variant(LONG(3)));
        m_control->data->put_FillColor(bread, 0x0000FF);
        m_control->data->put_QuantityValue(stock, 0.25);
        m_control->data->put_Tag(stock, Bstr(u"http://h/p?x=1&y=2"));
        LinkId link = 0;
        m_control->graph->AddLink(bread, stock, &link);
        m_control->graph->CommitEdits();
    }

    ComPtr<QmkArx> m_access;
    std::vector<std::string> m_events;
    std::map<std::string, Bytes> m_bits;
    std::vector<std::pair<std::string, Bytes>> m_received;
    std::vector<ComPtr<plat::com::EventSink>> m_sinks;
};

// The whole container of a small tree without images: plain header with the seed, the scrambled
// gzip header, and a payload whose ARV text writes every separator.
TEST_F(QmkArxTest, TreeWithoutImagesGivesTheExactHeaderAndPayload)
{
    const NodeId r = root();
    m_control->data->put_Text(r, Bstr(u"Root"));
    m_control->data->put_ToolTipText(r, Bstr(u"a, b"));
    const NodeId a = addChild(r, u"A");
    m_control->data->put_QuantityValue(a, 0.25);
    const NodeId b = addChild(r, u"B");
    m_control->data->put_FillColor(b, 0x0000FF);
    m_control->arx->put_StretchFactor(2.0);
    m_control->arx->put_Caption(Bstr(u"Plan, v2"));
    ASSERT_EQ(m_control->painter->putref_CaptionFont(makeFont(u"Arial", 120000, 700, FALSE).get()),
              S_OK);
    ASSERT_EQ(m_control->painter->putref_Font(makeFont(u"Sans, Narrow", 82500, 400, TRUE).get()),
              S_OK);

    const struct {
        std::uint16_t seed;
        const char* header;
    } seeds[] = {
        {0, "18 9C 01 00 51 4D 4B 30 32 00 00 00 60 CA 9B F0 FC 35 CF 6B A1 E8"},
        {0x1234, "18 9C 01 00 51 4D 4B 30 32 00 34 12 DE 50 D8 72 7F F6 61 E6 2E F4"},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.seed);
        m_access->setSeedSource([&] { return s.seed; });
        ASSERT_EQ(write(file("t.qmk")), S_OK);
        Bytes header;
        for (const std::string_view hex = s.header; header.size() * 3 < hex.size();)
            header.push_back(static_cast<char>(
                std::stoi(std::string(hex.substr(header.size() * 3, 2)), nullptr, 16)));
        EXPECT_EQ(qmtest::ScratchDir::read(file("t.qmk")).substr(0, 22), header);
        EXPECT_EQ(payloadOf(file("t.qmk")),
                  u32(1) + "ARV=1.0\r\n"
                           "layoutprops=2.00,1,0,1.00,\r\n"
                           "paintprops=417,ffffff,0,2,0,0,0,2,,ff0000,000000,ff0000,ff0000\r\n"
                           "defaultprops=000000,ffff00,808080,1,008c00\r\n"
                           "caption=Plan&comma v2\r\n"
                           "captionfont=Arial,12.0,1,0,0,0,700,0\r\n"
                           "textfont=Sans&comma Narrow,8.3,0,1,0,0,400,0\r\n"
                           "colormap=ff0000\r\n"
                           "[nodes]\r\n"
                           "Root,a&comma b,,,,,,,,,\r\n"
                           "A,,,,0.25,,,,,,\r\n"
                           "B,,,0,,,,,,,\r\n"
                           "[links]\r\n"
                           "0,1,,,\r\n"
                           "0,2,,,\r\n"
                           "[externalnodes]\r\n");
    }
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(qmtest::ScratchDir::entries(m_scratch.path()),
              (std::set<std::string>{"registry", "t.qmk"}));
}

// Images used as icon, as thumbnail, both ways, by position and not at all: each used one is
// stored once per way (thumbnail first), in the collection's order, and handed back to the host
// with its prefix; every image is asked for, used or not. An image named by its position is
// stored under that number, which is what the node's text names it by: read back, the node shows
// the same picture (by key now), where storing only keyed images would lose it.
TEST_F(QmkArxTest, ImagesUsedEveryWayRoundTrip)
{
    buildSampleTree();
    ASSERT_EQ(write(file("t.qmk")), S_OK);
    EXPECT_EQ(m_events, (std::vector<std::string>{
                            "GetArImageBits pan.gif",
                            "GetArImageBits pot.gif",
                            "GetArImageBits both.gif",
                            "GetArImageBits third.gif",
                            "GetArImageBits unused.gif",
                        }));
    const Bytes records = imageRecord(u"icons\\pan.gif", "GIF89a-pan") +
                          imageRecord(u"thumbnails\\pot.gif", Bytes("\x00\x01\x02\xFF", 4)) +
                          imageRecord(u"thumbnails\\both.gif", "both") +
                          imageRecord(u"icons\\both.gif", "both") +
                          imageRecord(u"icons\\3", "third") + u32(1) + "ARV=1.0\r\n";
    const Bytes payload = payloadOf(file("t.qmk"));
    EXPECT_EQ(payload.substr(0, records.size()), records);
    EXPECT_NE(payload.find("\r\nSoups,,,,,both.gif,pan.gif,,,,\r\n"), Bytes::npos) << payload;
    EXPECT_NE(payload.find("\r\nBread,,,0,,pot.gif,3,,,,\r\n"), Bytes::npos) << payload;

    qmtest::TestControl copy;
    ASSERT_TRUE(copy.ok());
    ComPtr<QmkArx> reader = makeAccess(copy);
    m_events.clear();
    ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(file("t.qmk")), 0, 0), S_OK);
    EXPECT_EQ(m_events, (std::vector<std::string>{
                            "SetArImageBits icons\\pan.gif 10 bytes",
                            "SetArImageBits thumbnails\\pot.gif 4 bytes",
                            "SetArImageBits thumbnails\\both.gif 4 bytes",
                            "SetArImageBits icons\\both.gif 4 bytes",
                            "SetArImageBits icons\\3 5 bytes",
                        }));
    EXPECT_EQ(m_received[1].second, Bytes("\x00\x01\x02\xFF", 4));
    // The format keeps no expansion: a node under two parents ends up expanded below the one
    // whose link is read last.
    EXPECT_EQ(withoutExpansion(describe(copy)), withoutExpansion(describe(*m_control)));
}

// A key that no record brought and the collection lacks is asked of the host through
// LoadArImage; a host that does not load it leaves the node without that image.
TEST_F(QmkArxTest, KeysWithoutARecordAreAskedOfTheHost)
{
    qmtest::ScratchDir::write(file("t.qmk"),
                              containerOf(imageRecord(u"icons\\here.gif", "bits") + u32(1) +
                                          "ARV=1.0\r\n[nodes]\r\nR,,,,,missing.gif,here.gif,,,,\r\n"
                                          "[links]\r\n[externalnodes]\r\n"));
    ASSERT_EQ(read(file("t.qmk")), S_OK);
    EXPECT_EQ(m_events, (std::vector<std::string>{"SetArImageBits icons\\here.gif 4 bytes",
                                                  "LoadArImage missing.gif 0"}));
    Variant icon, thumbnail;
    m_control->data->get_Icon(root(), &icon);
    m_control->data->get_Thumbnail(root(), &thumbnail);
    EXPECT_EQ(show(icon), "here.gif");
    EXPECT_EQ(show(thumbnail), "<empty>");
}

TEST_F(QmkArxTest, CheckFormatTagIsNotOffered)
{
    Bstr tag(u"x");
    EXPECT_EQ(m_access->CheckFormatTag(Bstr(u"a.qmk"), &tag), E_NOTIMPL);
}

// A text the ANSI code page cannot hold makes the whole payload UTF-16: the mark FF FE before the
// first record, the records as ever, then the ARV text in UTF-16LE. Nothing is lost, the save
// succeeds without a word, and the images are asked for again for the second writing.
TEST_F(QmkArxTest, TextsBeyondTheCodePageMakeAUnicodeContainerThatReadsBack)
{
    buildSampleTree();
    std::u16string longText;
    for (int i = 0; i < 10000; ++i)
        longText.push_back(static_cast<char16_t>(u"\u03b1\u0436\u4e2d\u00e9xy,\u05d0"[i % 8]));
    const NodeId r = root();
    NodeId soups = 0, bread = 0;
    m_control->graph->get_FirstChild(r, &soups);
    m_control->graph->get_NextChild(r, soups, &bread);
    m_control->data->put_Text(r, Bstr(u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"));
    m_control->data->put_Text(soups,
                              Bstr(u"\u4e2d\u6587 \u0420\u0443\u0441\u0441\u043a\u0438\u0439"));
    m_control->data->put_ToolTipText(soups, Bstr(u"\U0001F600 \U0001F372, hot"));
    m_control->data->put_Text(bread, Bstr(longText));
    m_control->arx->put_Caption(Bstr(u"\u041a\u0443\u0445\u043d\u044f"));
    m_control->graph->CommitEdits();

    m_events.clear();
    ASSERT_EQ(write(file("t.qmk")), S_OK);
    EXPECT_FALSE(takeError().present);
    const std::vector<std::string> asked{"GetArImageBits pan.gif", "GetArImageBits pot.gif",
                                         "GetArImageBits both.gif", "GetArImageBits third.gif",
                                         "GetArImageBits unused.gif"};
    std::vector<std::string> twice = asked;
    twice.insert(twice.end(), asked.begin(), asked.end());
    EXPECT_EQ(m_events, twice);
    const Bytes payload = payloadOf(file("t.qmk"));
    ASSERT_EQ(payload.substr(0, 6), Bytes("\xFF\xFE\x03\x00\x00\x00", 6));
    const Bytes text = plat::text::encodeUtf16le(u"ARV=1.0\r\nlayoutprops=", false);
    const std::size_t treeAt = payload.find(u32(1) + text);
    ASSERT_NE(treeAt, Bytes::npos);
    EXPECT_EQ(payload.substr(2, treeAt - 2).find("\xFF\xFE"), Bytes::npos) << "one mark only";
    EXPECT_NE(payload.find(plat::text::encodeUtf16le(u"\r\n[links]\r\n", false)), Bytes::npos);

    qmtest::TestControl copy;
    ComPtr<QmkArx> reader = makeAccess(copy);
    m_events.clear();
    ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(file("t.qmk")), 0, 0), S_OK);
    EXPECT_EQ(withoutExpansion(describe(copy)), withoutExpansion(describe(*m_control)));
    EXPECT_EQ(m_received.size(), 5u) << "every image record read as in a code-page container";
    NodeId copiedBread = 0, copiedSoups = 0, copiedRoot = 0;
    copy.graph->get_Root(&copiedRoot);
    copy.graph->get_FirstChild(copiedRoot, &copiedSoups);
    copy.graph->get_NextChild(copiedRoot, copiedSoups, &copiedBread);
    Bstr got;
    copy.data->get_Text(copiedBread, &got);
    EXPECT_EQ(std::u16string(got.view()), longText);
    copy.data->get_ToolTipText(copiedSoups, &got);
    EXPECT_EQ(got.toUtf8(), "\U0001F600 \U0001F372, hot");
}

// A tree that fits the code page is written in it, byte for byte as ever; "UTF-16" in any letter
// case asks for the UTF-16 payload. Either reads back, and CharEncoding keeps what was put (an
// empty one becomes "iso-8859-1").
TEST_F(QmkArxTest, EncodingChoosesThePayloadAndEveryPayloadReadsBack)
{
    const struct {
        const char16_t* encoding;
        const char16_t* text;
        Bytes start;
    } cases[] = {
        {u"", u"caf\u00e9 \u20ac", u32(1) + "ARV=1.0\r\n"},
        {u"iso-8859-1", u"caf\u00e9 \u20ac", u32(1) + "ARV=1.0\r\n"},
        {u"UTF-16", u"caf\u00e9",
         Bytes("\xFF\xFE", 2) + u32(1) + plat::text::encodeUtf16le(u"ARV=1.0\r\n", false)},
        {u"utf-16", u"caf\u00e9",
         Bytes("\xFF\xFE", 2) + u32(1) + plat::text::encodeUtf16le(u"ARV=1.0\r\n", false)},
        {u"iso-8859-1", u"\u03a9",
         Bytes("\xFF\xFE", 2) + u32(1) + plat::text::encodeUtf16le(u"ARV=1.0\r\n", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Bstr(c.encoding).toUtf8() + " " + Bstr(c.text).toUtf8());
        m_control->data->put_Text(root(), Bstr(c.text));
        m_access->put_CharEncoding(Bstr(c.encoding));
        EXPECT_EQ(write(file("t.qmk")), S_OK);
        EXPECT_EQ(payloadOf(file("t.qmk")).substr(0, c.start.size()), c.start);
        m_control->data->put_Text(root(), Bstr(u"other"));
        EXPECT_EQ(read(file("t.qmk")), S_OK);
        Bstr text;
        m_control->data->get_Text(root(), &text);
        EXPECT_EQ(std::u16string(text.view()), std::u16string(c.text));
        Bstr stored;
        m_access->get_CharEncoding(&stored);
        EXPECT_EQ(stored.toUtf8(), *c.encoding ? Bstr(c.encoding).toUtf8() : "iso-8859-1");
    }
}

// Saves that fail leave the previous file byte for byte and nothing else in its folder, and a
// subtree that was to be removed stays.
TEST_F(QmkArxTest, FailedSavesKeepThePreviousFileAndTheSubtree)
{
    buildSampleTree();
    std::mt19937 noise(5);
    for (char& c : m_bits["pan.gif"] = Bytes(20000, '\0'))
        c = static_cast<char>(noise());
    const NodeId soups = [&] {
        NodeId n = 0;
        m_control->graph->get_FirstChild(root(), &n);
        return n;
    }();
    const std::string target = file("t.qmk");
    ASSERT_EQ(write(target), S_OK);
    const Bytes before = qmtest::ScratchDir::read(target);
    const std::string tree = describe(*m_control);
    const auto entries = qmtest::ScratchDir::entries(m_scratch.path());

    ComPtr<QmkArx> unbound = plat::com::makeObject<QmkArx>();
    const struct {
        const char* name;
        std::function<HRESULT()> save;
        HRESULT result;
        const char* description;
    } cases[] = {
        {"unbound", [&] { return unbound->WriteFile(Bstr::fromUtf8(target), 0, 0); }, E_FAIL, ""},
        {"empty path", [&] { return m_access->WriteFile(Bstr(u""), soups, 1); }, E_INVALIDARG, ""},
        {"missing folder", [&] { return write(file("no/t.qmk"), soups, 1); }, hr(0x80040002),
         "No such file or directory"},
        {"file size limit",
         [&] {
             qmtest::FileSizeLimit limit(1000);
             return write(target, soups, 1);
         },
         // The module's message with the system's reason after it.
         hr(0x800400AE), "Error writing the file. File too large"},
        {"host without bits",
         [&] {
             const Bytes keep = m_bits["unused.gif"];
             m_bits.erase("unused.gif");
             const HRESULT h = write(target, soups, 1);
             m_bits["unused.gif"] = keep;
             return h;
         },
         E_FAIL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.save(), c.result);
        const RaisedError e = takeError();
        EXPECT_EQ(e.description, c.description);
        if (e.present) {
            EXPECT_EQ(e.source, "ArAccessArx.QmkArx.1");
        }
        EXPECT_EQ(qmtest::ScratchDir::read(target), before);
        EXPECT_EQ(qmtest::ScratchDir::entries(m_scratch.path()), entries);
        EXPECT_EQ(describe(*m_control), tree);
    }

    // The same save succeeding empties the subtree only now; ExternalRoot 0 never removes.
    ASSERT_EQ(write(target, 0, 1), S_OK);
    EXPECT_EQ(describe(*m_control), tree);
    ASSERT_EQ(write(target, soups, 1), S_OK);
    LONG children = -1;
    m_control->graph->get_ChildCount(soups, &children);
    EXPECT_EQ(children, 0);
}

// A save whose writes fail while the tree's text is being compressed, half-way or in its last
// bytes, is answered as the failed write it is, and the file in place stays as it was.
TEST_F(QmkArxTest, AWriteFailingInsideTheTreeTextIsReported)
{
    // Labels that do not repeat: the compressed text runs to hundreds of kilobytes.
    std::mt19937 noise(7);
    for (int i = 0; i < 20000; ++i) {
        std::u16string label;
        for (int k = 0; k < 16; ++k)
            label.push_back(static_cast<char16_t>(u'a' + noise() % 26));
        addChild(root(), label.c_str());
    }
    m_control->graph->CommitEdits();
    const std::string target = file("t.qmk");
    ASSERT_EQ(write(target), S_OK);
    const Bytes whole = qmtest::ScratchDir::read(target);
    ASSERT_GT(whole.size(), std::size_t{200000});
    for (const std::size_t limit : {whole.size() / 2, whole.size() - 4}) {
        SCOPED_TRACE(limit);
        HRESULT h = S_OK;
        {
            qmtest::FileSizeLimit cap(limit);
            h = write(target);
        }
        EXPECT_EQ(h, hr(0x800400AE));
        EXPECT_EQ(takeError().description, "Error writing the file. File too large");
        EXPECT_EQ(qmtest::ScratchDir::read(target), whole);
    }
}

// Bad input: each row gives the file, what ReadURL answers with its error description, and what
// became of the tree. Files that do not open leave the tree alone; anything found later leaves
// the tree cleared or partly read, with no holder node and every edit committed.
TEST_F(QmkArxTest, BadInputTable)
{
    const Bytes arv = "ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nS,,,,,,,,,,\r\n[links]\r\n0,1,,,\r\n"
                      "[externalnodes]\r\n";
    const Bytes good = containerOf(u32(1) + arv);
    // `good` with one byte of its gzip stream (counted from the gzip header) changed.
    const auto damaged = [&](std::size_t at, bool fromEnd, const auto& change) {
        Bytes inner = good.substr(12);
        qmk::Keystream(qmk::kContainerKey, 0x1234)
            .apply(reinterpret_cast<unsigned char*>(inner.data()), inner.size());
        change(inner[fromEnd ? inner.size() - at : at]);
        qmk::Keystream(qmk::kContainerKey, 0x1234)
            .apply(reinterpret_cast<unsigned char*>(inner.data()), inner.size());
        return good.substr(0, 12) + inner;
    };
    const Bytes badCrc = damaged(8, true, [](char& b) { b ^= 1; });
    // The first deflate block claims the reserved block type: no byte of the payload comes out.
    const Bytes badFirstBlock = damaged(10, false, [](char& b) { b |= 0x06; });
    const Bytes name = Bytes("k\0\0\0", 4);
    const Bytes qmk01 = Bytes("\x18\x9C\x01\x00QMK01\0\x34\x12", 12) + good.substr(12);
    const Bytes qmk30 = Bytes("\x18\x9C\x01\x00QMK30\0\x34\x12", 12) + good.substr(12);
    enum Tree { Untouched, Cleared, RootAndOneChild };
    const struct {
        const char* name;
        std::optional<Bytes> bytes; // nullopt: no file
        HRESULT result;
        const char* description;
        Tree tree;
        std::vector<std::string> events;
    } cases[] = {
        {"missing file", std::nullopt, hr(0x80040002), "No such file or directory", Untouched, {}},
        {"empty file", "", hr(0x80040079), "Invalid ARV file", Untouched, {}},
        {"11 bytes", good.substr(0, 11), hr(0x80040079), "Invalid ARV file", Untouched, {}},
        {"ARV text", arv, hr(0x80040079), "Invalid ARV file", Untouched, {}},
        {"plain gzip",
         containerOf(arv).substr(12),
         hr(0x80040079),
         "Invalid ARV file",
         Untouched,
         {}},
        {"QMK01",
         qmk01,
         hr(0x800400AC),
         "Sorry, this file format is no longer supported.",
         Untouched,
         {}},
        {"QMK30",
         qmk30,
         hr(0x800400AD),
         "To open this file, you will have to upgrade to the latest version of this program.",
         Untouched,
         {}},
        // No record type can be read: the file is invalid, however the container broke.
        {"plain header only", good.substr(0, 12), hr(0x80040079), "Invalid ARV file", Cleared, {}},
        {"cut stream",
         good.substr(0, good.size() - 20),
         hr(0x8004007E),
         "File Reading Error. Error Code - -5. ",
         Cleared,
         {}},
        {"bad CRC",
         badCrc,
         hr(0x8004007E),
         "File Reading Error. Error Code - -3. ",
         RootAndOneChild,
         {}},
        {"deflate data broken at its start",
         badFirstBlock,
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"empty payload", containerOf(""), hr(0x80040079), "Invalid ARV file", Cleared, {}},
        {"short type", containerOf("\x01\x00"), hr(0x80040079), "Invalid ARV file", Cleared, {}},
        {"short name length",
         containerOf(u32(3) + "\x04"),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"odd name length",
         containerOf(u32(3) + u32(3) + name + u32(0) + u32(1) + arv),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"short name",
         containerOf(u32(3) + u32(4) + "k"),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"short data length",
         containerOf(u32(3) + u32(4) + name + "\x01"),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"short data",
         containerOf(u32(3) + u32(4) + name + u32(10) + "abc"),
         hr(0x8004007E),
         "File Reading Error. Error Code - -3. ",
         Cleared,
         {}},
        {"an image record over 64 MiB",
         containerOf(u32(3) + u32(4) + name + u32((64u << 20) + 1) + "abc"),
         hr(0x8004007E),
         "File Reading Error. Error Code - -4. The file is too large or damaged.",
         Cleared,
         {}},
        {"a line over 8 MiB",
         containerOf(u32(1) + "ARV=1.0\r\n" + std::string((8u << 20) + 1, 'a')),
         hr(0x8004007E),
         "File Reading Error. Error Code - -4. The file is too large or damaged.",
         Cleared,
         {}},
        {"type 2",
         containerOf(u32(2) + arv),
         hr(0x800400AD),
         "To open this file, you will have to upgrade to the latest version of this program.",
         Cleared,
         {}},
        {"type 2 after a record",
         containerOf(imageRecord(u"icons\\k", "abc") + u32(2) + arv),
         hr(0x800400AD),
         "To open this file, you will have to upgrade to the latest version of this program.",
         Cleared,
         {"SetArImageBits icons\\k 3 bytes"}},
        {"UTF-16 mark before code-page text",
         containerOf(Bytes("\xFF\xFE", 2) + u32(1) + arv),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"UTF-16 mark alone",
         containerOf("\xFF\xFE"),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"UTF-16 mark, then type 2",
         containerOf(Bytes("\xFF\xFE", 2) + u32(2) + arv),
         hr(0x800400AD),
         "To open this file, you will have to upgrade to the latest version of this program.",
         Cleared,
         {}},
        {"UTF-16 text with an odd last byte",
         containerOf(Bytes("\xFF\xFE", 2) + u32(1) +
                     plat::text::encodeUtf16le(u"ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\n", false) +
                     "["),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"no ARV header",
         containerOf(u32(1) + "ARV=2.0\r\n[nodes]\r\n"),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"missing [links]",
         containerOf(u32(1) + "ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\n"),
         hr(0x80040079),
         "Invalid ARV file",
         Cleared,
         {}},
        {"unknown key",
         containerOf(u32(1) + "ARV=1.0\r\nfoo=1\r\n[nodes]\r\n"),
         hr(0x8004007A),
         "Invalid data - foo found in the ARV file.",
         Cleared,
         {}},
        {"unknown link index",
         containerOf(u32(1) + "ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nS,,,,,,,,,,\r\n[links]\r\n"
                              "0,9,,1,\r\n[externalnodes]\r\n"),
         hr(0x8004007B),
         "Invalid Link - 0,9,,1, found.",
         Cleared,
         {}},
        {"link index 2^32",
         containerOf(u32(1) + "ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nS,,,,,,,,,,\r\n[links]\r\n"
                              "0,4294967296,,,\r\n[externalnodes]\r\n"),
         hr(0x8004007B),
         "Invalid Link - 0,4294967296,,, found.",
         Cleared,
         {}},
        {"unknown external node",
         containerOf(u32(1) + arv + "7,http://x,0\r\n"),
         hr(0x8004007F),
         "Invalid Node Id.",
         RootAndOneChild,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildSampleTree();
        const std::string before = describe(*m_control);
        const std::string path = file(std::string(c.name) + ".qmk");
        if (c.bytes)
            qmtest::ScratchDir::write(path, *c.bytes);
        m_events.clear();
        m_received.clear();
        EXPECT_EQ(read(path), c.result);
        const RaisedError e = takeError();
        EXPECT_TRUE(e.present);
        EXPECT_EQ(e.iid, IID_IArAccess);
        EXPECT_EQ(e.source, "ArAccessArx.QmkArx.1");
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(m_events, c.events);
        LONG children = -1;
        m_control->graph->get_ChildCount(root(), &children);
        switch (c.tree) {
        case Untouched:
            EXPECT_EQ(describe(*m_control), before);
            break;
        case Cleared:
            EXPECT_EQ(children, 0);
            break;
        case RootAndOneChild:
            EXPECT_EQ(children, 1);
            break;
        }
        m_control->graph->Clear();
        images()->Clear();
    }
    EXPECT_EQ(read(""), E_INVALIDARG);
}

// The text of a large container is split ahead of the records being applied: one cut inside its
// links still applies exactly the links that come whole before the cut, as the lines the
// container hands out one after another say, and then reports the container's error.
TEST_F(QmkArxTest, ACutInsideManyBlocksOfLinksKeepsTheLinksBeforeIt)
{
    constexpr int kNodes = 60000;
    Bytes arv = "ARV=1.0\r\n[nodes]\r\n";
    for (int i = 0; i < kNodes; ++i)
        arv += "N" + std::to_string(i) + ",,,,,,,,,,\r\n";
    arv += "[links]\r\n";
    for (int i = 1; i < kNodes; ++i)
        arv += "0," + std::to_string(i) + ",,,\r\n";
    arv += "[externalnodes]\r\n";
    const Bytes whole = containerOf(u32(1) + arv);
    const Bytes cut = whole.substr(0, whole.size() * 4 / 5);

    // The links the container hands out whole before it fails, one line after another.
    class Payload final : public ByteReader {
    public:
        explicit Payload(qmk::ContainerReader& c)
            : m_c(c)
        {}
        std::ptrdiff_t read(char* data, std::size_t size) override { return m_c.read(data, size); }
        long errorCode() const override { return m_c.errorNumber(); }

    private:
        qmk::ContainerReader& m_c;
    };
    auto opened = qmk::ContainerReader::open(std::make_unique<qmk::MemorySource>(cut), "cut");
    ASSERT_TRUE(opened.reader);
    qmk::PayloadReader records(*opened.reader);
    ASSERT_FALSE(records.readImages([](std::u16string_view, std::string_view) {}));
    LineStream lines(std::make_unique<Payload>(*opened.reader), false);
    std::string_view line;
    LONG links = -1;
    LineStream::Status s;
    while ((s = lines.readLine(line)) == LineStream::Status::Line)
        if (links >= 0 || line == "[links]")
            ++links;
    ASSERT_EQ(s, LineStream::Status::Error);
    ASSERT_GT(links, 1000);
    ASSERT_LT(links, kNodes - 1000);

    const std::string path = file("cut.qmk");
    qmtest::ScratchDir::write(path, cut);
    EXPECT_EQ(read(path), hr(0x8004007E));
    EXPECT_EQ(takeError().description,
              "File Reading Error. Error Code - " + std::to_string(lines.errorCode()) + ". ");
    LONG children = -1;
    m_control->graph->get_ChildCount(root(), &children);
    EXPECT_EQ(children, links);
}

// A container cut anywhere but inside its 4 length bytes never reads as a success.
TEST_F(QmkArxTest, ProgressiveTruncationNeverSucceedsOutsideTheLengthBytes)
{
    buildSampleTree();
    ASSERT_EQ(write(file("t.qmk")), S_OK);
    const Bytes whole = qmtest::ScratchDir::read(file("t.qmk"));
    const std::string cut = file("cut.qmk");
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        qmtest::ScratchDir::write(cut, whole.substr(0, size));
        const HRESULT h = read(cut);
        plat::com::clearErrorInfo();
        if (size >= whole.size() - 4)
            EXPECT_EQ(h, S_OK);
        else
            EXPECT_TRUE(FAILED(h)) << std::hex << h;
    }
}

} // namespace
} // namespace araccess::test
