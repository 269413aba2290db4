// SPDX-License-Identifier: MIT
// The node data's bulk reads against its gets, and its bulk puts against its puts: the writers
// and readers take one for the other, so every value must come out the same, and the failures
// too.
#include <limits>
#include <string>
#include <vector>

#include "tests/control/data/datafixture.h"
#include "tests/control/data/pictures.h"

#include "arbrix/databulk.h"
#include "control/interfaces/nodetext.h"
#include "control/interfaces/paintdata.h"

namespace qmtest {
namespace {

using arbrix::ArColourValues;
using arbrix::ArLinkPuts;
using arbrix::ArLinkValues;
using arbrix::ArNodePuts;
using arbrix::ArNodeValues;
using arbrix::IArDataBulk;
using arbrix::IArDataStandard;
using arbrix::LinkId;
using arbrix::NodeId;

// Checks the bulk interface against the single-value one on the same graph. The read helpers
// compare one ReadNode or ReadLink with the matching gets, and the colour helper then builds on
// those two reads, so a fault in either shows there as well. The put tests give each case two
// fresh children of the root, fill one in a single bulk call and the other put by put, and compare
// result, error text and the state left behind.
class BulkRead : public DataFixture {
protected:
    // An ASSERT here leaves the helper, not the test, so the caller goes on to the next node; the
    // trace tells which node a failure belongs to.
    void expectNodeAsGets(NodeId n)
    {
        SCOPED_TRACE("node " + std::to_string(n));
        ArNodeValues v;
        ASSERT_EQ(bulk()->ReadNode(n, &v), S_OK);
        LONG globals = 0;
        ASSERT_EQ(data->get_UseGlobals(n, 0, &globals), S_OK);
        // The bulk read is held to the low three bits of the node's globals: an answer of 15 from
        // the get would have to match 7. The link helper compares its globals unmasked.
        EXPECT_EQ(v.globals, globals & 7);
        OLE_COLOR colour = 0;
        ASSERT_EQ(data->get_FillColor(n, &colour), S_OK);
        EXPECT_EQ(v.fill, colour);
        ASSERT_EQ(data->get_TextColor(n, &colour), S_OK);
        EXPECT_EQ(v.textColour, colour);
        ASSERT_EQ(data->get_QuantityColor(n, &colour), S_OK);
        EXPECT_EQ(v.quantityColour, colour);
        // Starts at -1 so that a get that succeeds without writing does not pass for a quantity of
        // 0.
        double quantity = -1;
        ASSERT_EQ(data->get_QuantityValue(n, &quantity), S_OK);
        EXPECT_EQ(v.quantity, quantity);

        using Get = HRESULT (IArDataStandard::*)(NodeId, Bstr*);
        const std::pair<ArNodeValues::TextField, Get> texts[] = {
            {ArNodeValues::Text, &IArDataStandard::get_Text},
            {ArNodeValues::ToolTip, &IArDataStandard::get_ToolTipText},
            {ArNodeValues::Tag, &IArDataStandard::get_Tag},
            {ArNodeValues::Text2, &IArDataStandard::get_Text2},
        };
        for (const auto& [field, get] : texts) {
            Bstr text;
            ASSERT_EQ((data.get()->*get)(n, &text), S_OK);
            // Set and null are compared apart from the characters, because a text that was put as
            // an empty string and one that was never put look the same once converted.
            EXPECT_EQ(v.isSet(field), !text.isNull()) << "field " << field;
            // The bulk values hold UTF-8, so they are converted to UTF-16 before they are compared
            // with the get's string.
            EXPECT_EQ(Bstr::fromUtf8(v.text(field)).view(), text.view()) << "field " << field;
        }
        // Checked in one direction: without extras, all five variants must come back empty. Where
        // extras are reported the helper demands nothing more, and the test itself looks at the
        // flag.
        if (!v.hasExtras) {
            using GetValue = HRESULT (IArDataStandard::*)(NodeId, Variant*);
            for (GetValue get :
                 {&IArDataStandard::get_Icon, &IArDataStandard::get_ExpandedIcon,
                  &IArDataStandard::get_SelectedIcon, &IArDataStandard::get_Thumbnail,
                  &IArDataStandard::get_ClientNodeData}) {
                Variant value;
                ASSERT_EQ((data.get()->*get)(n, &value), S_OK);
                EXPECT_EQ(value.vt, VT_EMPTY);
            }
        }
    }

    void expectLinkAsGets(NodeId parent, NodeId child)
    {
        SCOPED_TRACE("link " + std::to_string(parent) + ">" + std::to_string(child));
        ArLinkValues v;
        ASSERT_EQ(bulk()->ReadLink(parent, child, &v), S_OK);
        // The gets below take a link id, while ReadLink takes the two nodes. The id is looked up
        // from the graph and also checked against the one the bulk read reports.
        LinkId link = 0;
        ASSERT_EQ(graph->GetLinkBetween(parent, child, &link), S_OK);
        EXPECT_EQ(v.link, link);
        LONG globals = 0;
        // The child comes first and the parent second here, the other way round from ReadLink.
        // With 0 as the second argument, as in the node helper, the call asks for the node's own
        // globals.
        ASSERT_EQ(data->get_UseGlobals(child, parent, &globals), S_OK);
        EXPECT_EQ(v.globals, globals);
        OLE_COLOR colour = 0;
        ASSERT_EQ(data->get_LinkColor(link, &colour), S_OK);
        EXPECT_EQ(v.colour, colour);
        LONG style = -1, thickness = -1;
        ASSERT_EQ(data->get_LinkStyle(link, &style), S_OK);
        EXPECT_EQ(v.style, style);
        ASSERT_EQ(data->get_LinkThickness(link, &thickness), S_OK);
        EXPECT_EQ(v.thickness, thickness);
        Variant client;
        ASSERT_EQ(data->get_ClientLinkData(link, &client), S_OK);
        // The flag may be false only if the get finds no client data; a true flag is not checked
        // further here.
        if (!v.hasClientData)
            EXPECT_EQ(client.vt, VT_EMPTY);
    }

    // The colours in one read are those ReadNode and ReadLink give (which match the gets).
    void expectColoursAsReads(NodeId parent, NodeId child)
    {
        SCOPED_TRACE("colours " + std::to_string(parent) + ">" + std::to_string(child));
        ArColourValues c;
        ASSERT_EQ(bulk()->ReadColours(parent, child, &c), S_OK);
        ArNodeValues v;
        ASSERT_EQ(bulk()->ReadNode(child, &v), S_OK);
        EXPECT_EQ(c.fill, v.fill);
        EXPECT_EQ(c.textColour, v.textColour);
        EXPECT_EQ(c.quantityColour, v.quantityColour);
        // Parent 0 means no link is asked for: the globals are then the node's and the link colour
        // is 0. With a parent, the globals must be those ReadLink gives for that link, so the two
        // cases need different references.
        if (parent == 0) {
            EXPECT_EQ(c.globals, v.globals);
            EXPECT_EQ(c.linkColour, OLE_COLOR(0));
            return;
        }
        ArLinkValues l;
        ASSERT_EQ(bulk()->ReadLink(parent, child, &l), S_OK);
        EXPECT_EQ(c.globals, l.globals);
        EXPECT_EQ(c.linkColour, l.colour);
    }

    // Uses EXPECT because the ASSERT macros need a function returning void.
    ComPtr<IArDataBulk> bulk()
    {
        ComPtr<IArDataBulk> b = data.as<IArDataBulk>();
        EXPECT_TRUE(b);
        return b;
    }
};

// root keeps every default (its fill is the root's global); a has its own colours, a quantity,
// an empty tool tip and texts beyond ASCII; b has a display text set as bytes that are no UTF-8,
// a second text and client data, and a second parent c with a link of its own; c shows an image.
// Links: own colour and dotted style, own thickness, client data, the link into the root.
TEST_F(BulkRead, NodeAndLinkValuesAreWhatTheGetsAnswer)
{
    // The colours passed all differ, so a default taken from the wrong global cannot pass for the
    // right one. They are set first so that the nodes and links left at their defaults read them.
    ASSERT_EQ(data.as<arbrix::IArPaintData>()->SetGlobalPaintData(
                  0x02000001, 0x02000002, 0x02000003, 0x02000004, 0, 3, 0x02000005),
              S_OK);
    ASSERT_EQ(data->put_FillColor(a, 0x00336699), S_OK);
    ASSERT_EQ(data->put_TextColor(a, 0x80000008), S_OK);
    ASSERT_EQ(data->put_QuantityColor(a, 0x00112233), S_OK);
    ASSERT_EQ(data->put_QuantityValue(a, 0.375), S_OK);
    ASSERT_EQ(data->put_Text(a, Bstr(u"Gr\u00fc\u00dfe, \u2713")), S_OK);
    // Put as an empty string, not left null: the read must report this text as set although it has
    // no characters.
    ASSERT_EQ(data->put_ToolTipText(a, Bstr(u"")), S_OK);
    ASSERT_EQ(data->put_Tag(a, Bstr(u"tag")), S_OK);
    // 0xFF occurs nowhere in UTF-8, and E2 82 is a three-byte sequence cut off before its last
    // byte, so this text covers both an impossible byte and a truncated end.
    ASSERT_EQ(data.as<arbrix::IArNodeText>()->SetDisplayText(b, Bstr::fromBytes("x\xff\xe2\x82")),
              S_OK);
    ASSERT_EQ(data->put_Text2(b, Bstr(u"second")), S_OK);
    ASSERT_EQ(data->put_ClientNodeData(b, Variant(LONG(7))), S_OK);
    // The image goes in before the icon below names it by number.
    ASSERT_EQ(images->Add(Variant(bitmapPicture(4, 4).get()), Variant()), S_OK);
    ASSERT_EQ(data->put_Icon(c, Variant(LONG(0))), S_OK);
    ASSERT_EQ(data->put_LinkColor(linkB, 0x00445566), S_OK);
    ASSERT_EQ(data->put_LinkStyle(linkB, arbrix::arDotted), S_OK);
    ASSERT_EQ(data->put_ClientLinkData(linkB, Variant(Bstr(u"link data"))), S_OK);
    ASSERT_EQ(data->put_LinkThickness(linkC, 5), S_OK);
    LinkId second = 0;
    ASSERT_EQ(graph->AddLink(c, b, &second), S_OK);
    ASSERT_EQ(data->put_LinkColor(second, 0x00778899), S_OK);
    ASSERT_EQ(graph->CommitEdits(), S_OK);

    for (NodeId n : {root, a, b, c})
        expectNodeAsGets(n);
    // Node b appears under both parents, whose links carry different colours (0x00445566 from a,
    // 0x00778899 from c), so a read that picked the wrong link would show.
    for (auto [parent, child] : {std::pair{root, a}, {a, b}, {root, c}, {c, b}, {NodeId(0), root}})
        expectLinkAsGets(parent, child);
    // The last two pairs ask for a and b without a parent although both have one: the link colour
    // must then be 0 even where the node's link has its own.
    for (auto [parent, child] : {std::pair{root, a},
                                 {a, b},
                                 {root, c},
                                 {c, b},
                                 {NodeId(0), root},
                                 {NodeId(0), a},
                                 {NodeId(0), b}})
        expectColoursAsReads(parent, child);

    // What the writers rely on: a node or a link with nothing beyond the defaults says so.
    ArNodeValues v;
    ASSERT_EQ(bulk()->ReadNode(root, &v), S_OK);
    EXPECT_FALSE(v.hasExtras);
    EXPECT_EQ(v.textsSet, 0u);
    // The same struct is reused on purpose or not, it must be filled anew: c has an icon, so the
    // flag that was false for root has to turn true.
    ASSERT_EQ(bulk()->ReadNode(c, &v), S_OK);
    EXPECT_TRUE(v.hasExtras);
    ArLinkValues l;
    ASSERT_EQ(bulk()->ReadLink(root, a, &l), S_OK);
    EXPECT_FALSE(l.hasClientData);
}

TEST_F(BulkRead, FailsAsTheGetsAndTheGraphFail)
{
    Bstr text;
    ArNodeValues v;
    // The expected code is not written out but taken from a get on the same unknown id, so the two
    // interfaces must agree whatever the code is.
    EXPECT_EQ(bulk()->ReadNode(999, &v), data->get_Text(999, &text));
    EXPECT_EQ(lastErrorText(), u"Invalid Node ID");
    EXPECT_EQ(bulk()->ReadNode(a, nullptr), E_POINTER);

    LinkId link = 0;
    ArLinkValues l;
    // The graph links a to b and root to c, but not b to c. The lookup's failure is kept as the
    // reference for both bulk reads that need this link, and the assertion below makes sure it is
    // a failure.
    const HRESULT none = graph->GetLinkBetween(b, c, &link);
    ASSERT_TRUE(FAILED(none));
    EXPECT_EQ(bulk()->ReadLink(b, c, &l), none);
    EXPECT_EQ(bulk()->ReadLink(a, b, nullptr), E_POINTER);

    ArColourValues colours;
    EXPECT_EQ(bulk()->ReadColours(0, 999, &colours), data->get_Text(999, &text));
    EXPECT_EQ(lastErrorText(), u"Invalid Node ID");
    // With a parent given and an unknown child, the node's failure is expected; the line below has
    // two known nodes and no link between them, and expects the link's failure.
    EXPECT_EQ(bulk()->ReadColours(a, 999, &colours), data->get_Text(999, &text));
    EXPECT_EQ(bulk()->ReadColours(b, c, &colours), none);
    EXPECT_EQ(bulk()->ReadColours(0, a, nullptr), E_POINTER);
}

// Every value a get answers for a node, and the node's globals bits.
std::vector<std::u16string> nodeState(IArDataStandard* data, NodeId n)
{
    std::vector<std::u16string> out;
    using GetText = HRESULT (IArDataStandard::*)(NodeId, Bstr*);
    for (GetText get : {&IArDataStandard::get_Text, &IArDataStandard::get_ToolTipText,
                        &IArDataStandard::get_Tag, &IArDataStandard::get_Text2}) {
        Bstr text;
        EXPECT_EQ((data->*get)(n, &text), S_OK);
        // Null gets a marker of its own, so a text never put and a text put as empty do not
        // compare equal.
        out.push_back(text.isNull() ? u"<null>" : std::u16string(text.view()));
    }
    using GetColour = HRESULT (IArDataStandard::*)(NodeId, OLE_COLOR*);
    for (GetColour get : {&IArDataStandard::get_FillColor, &IArDataStandard::get_TextColor,
                          &IArDataStandard::get_QuantityColor}) {
        OLE_COLOR colour = 0;
        EXPECT_EQ((data->*get)(n, &colour), S_OK);
        out.push_back(u"colour " + std::u16string(Bstr::fromUtf8(std::to_string(colour)).view()));
    }
    double quantity = -1;
    LONG globals = -1;
    EXPECT_EQ(data->get_QuantityValue(n, &quantity), S_OK);
    EXPECT_EQ(data->get_UseGlobals(n, 0, &globals), S_OK);
    // As text, a NaN equals a NaN, which it would not as a double. The price is precision:
    // std::to_string keeps six decimals, so 0.375 becomes 0.375000 and smaller differences go
    // unseen.
    out.push_back(std::u16string(
        Bstr::fromUtf8(std::to_string(quantity) + " " + std::to_string(globals)).view()));
    return out;
}

// A reader's puts in one call leave a new node as the puts one by one leave its twin, and fail
// where and as they fail.
TEST_F(BulkRead, NodePutsInOneCallDoWhatThePutsOneByOneDo)
{
    constexpr OLE_COLOR kNoColour = 0x05000000; // no OLE colour: refused
    struct Case {
        const char* name;
        std::string texts[4]; // by ArNodeValues::TextField
        // Bit f marks texts[f] to be put: 15 marks all four, 2 only the one at index 1.
        unsigned textsPut;
        OLE_COLOR fill, textColour, quantityColour;
        double quantity;
        // Marks the colours and the quantity in the same way, with the ArNodePuts bits.
        unsigned put;
    };
    const unsigned all = ArNodePuts::Fill | ArNodePuts::TextColour | ArNodePuts::QuantityColour |
                         ArNodePuts::Quantity;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values are filled in even where they are not marked, so that a bulk put that ignored the
    // marks would change the node and differ from its twin.
    const Case cases[] = {
        {"all plain", {"tip", "Node 7", "two", "tag"}, 15, 0x0000FF, 0x00FF00, 0xFF0000, 0.5, all},
        {"empty, beyond ASCII, malformed, clamped",
         {"", "Gr\xc3\xbc\xc3\x9f \xe2\x9c\x93", "x\xff\xe2\x82", ""},
         15,
         0x80000008,
         0x02000000,
         0x00123456,
         7.0,
         all},
        {"a refused fill stops before the rest",
         {"tip", "text", "two", "tag"},
         15,
         kNoColour,
         0x00FF00,
         0xFF0000,
         0.25,
         all},
        {"a refused quantity colour, NaN quantity",
         {"", "text", "", ""},
         2,
         0x0000FF,
         0x00FF00,
         kNoColour,
         nan,
         all},
        {"some marked",
         {"unmarked", "text", "unmarked", "unmarked"},
         2,
         0x0000FF,
         0x00FF00,
         0xFF0000,
         -3.0,
         ArNodePuts::TextColour | ArNodePuts::Quantity},
        {"nothing marked", {"a", "b", "c", "d"}, 0, 0x0000FF, 0, 0, 0.5, 0},
    };
    ComPtr<IArDataBulk> b = bulk();
    auto texts = data.as<arbrix::IArDataText>();
    ASSERT_TRUE(texts);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NodeId one = 0, twin = 0;
        ASSERT_EQ(graph->AddChild(root, Variant(), &one), S_OK);
        ASSERT_EQ(graph->AddChild(root, Variant(), &twin), S_OK);
        ArNodePuts p;
        for (int f = 0; f < 4; ++f)
            if ((k.textsPut >> f) & 1u)
                p.putText(static_cast<ArNodeValues::TextField>(f), k.texts[f]);
        // Copied whether marked or not; the mask in put decides which of them count.
        p.fill = k.fill;
        p.textColour = k.textColour;
        p.quantityColour = k.quantityColour;
        p.quantity = k.quantity;
        p.put = k.put;
        lastErrorText(); // what earlier calls left
        const HRESULT bulkResult = b->PutNode(one, p);
        const std::u16string bulkError = lastErrorText();

        // Cleared again so that the error text read after the single puts can only be theirs.
        lastErrorText();
        HRESULT result = S_OK;
        // Runs one put if its bit is marked and no earlier put has failed, so result keeps the
        // first failure and the later puts are skipped. The texts and the other values have
        // separate masks, hence isText.
        auto step = [&](unsigned bit, bool isText, auto put) {
            if (FAILED(result) || !((isText ? k.textsPut : k.put) & bit))
                return;
            result = put();
        };
        auto text = [&](ArNodeValues::TextField f, DISPID id) {
            step(1u << f, true, [&] {
                // The length is passed in bytes, so an empty text is a put of length 0 and the
                // malformed bytes go in as they are.
                return texts->PutNodeTextUtf8(twin, id, k.texts[f].data(),
                                              static_cast<LONG>(k.texts[f].size()));
            });
        };
        // The order of these steps is part of what is tested, since it decides what a failure
        // leaves behind. With the refused fill, text, tool tip and tag are already put, while
        // quantity, both other colours and the second text are not. Changing the order in the bulk
        // put means changing it here too.
        text(ArNodeValues::Text, arbrix::dispidDataText);
        text(ArNodeValues::ToolTip, arbrix::dispidDataToolTipText);
        text(ArNodeValues::Tag, arbrix::dispidDataTag);
        step(ArNodePuts::Fill, false, [&] { return data->put_FillColor(twin, k.fill); });
        step(ArNodePuts::Quantity, false,
             [&] { return data->put_QuantityValue(twin, k.quantity); });
        step(ArNodePuts::TextColour, false,
             [&] { return data->put_TextColor(twin, k.textColour); });
        step(ArNodePuts::QuantityColour, false,
             [&] { return data->put_QuantityColor(twin, k.quantityColour); });
        text(ArNodeValues::Text2, arbrix::dispidDataText2);
        const std::u16string error = lastErrorText();

        EXPECT_EQ(bulkResult, result);
        EXPECT_EQ(bulkError, error);
        // Compared after failures as well, which shows that both nodes stopped at the same step.
        EXPECT_EQ(nodeState(data.get(), one), nodeState(data.get(), twin));
    }
    // A node the graph refuses: the first put's failure, and none where nothing is put.
    ArNodePuts p;
    p.putText(ArNodeValues::Tag, "tag");
    Bstr text;
    EXPECT_EQ(b->PutNode(999, p), data->get_Tag(999, &text));
    EXPECT_EQ(lastErrorText(), u"Invalid Node ID");
    EXPECT_EQ(b->PutNode(999, ArNodePuts()), S_OK);
}

// The same for a link's colour, style and thickness.
TEST_F(BulkRead, LinkPutsInOneCallDoWhatThePutsOneByOneDo)
{
    struct Case {
        const char* name;
        OLE_COLOR colour;
        LONG style, thickness;
        unsigned put;
    };
    const unsigned all = ArLinkPuts::Colour | ArLinkPuts::Style | ArLinkPuts::Thickness;
    const Case cases[] = {
        {"solid and thick", 0x00336699, arbrix::arSolid, 5, all},
        {"dotted", 0x80000008, arbrix::arDotted, 0, ArLinkPuts::Colour | ArLinkPuts::Style},
        {"a thickness out of range stops last", 0x00445566, arbrix::arSolid, 25, all},
        {"a refused colour stops first", 0x05000000, arbrix::arSolid, 3, all},
        {"thickness alone", 0, 0, 20, ArLinkPuts::Thickness},
        {"nothing marked", 0x00FF00, arbrix::arDotted, 4, 0},
    };
    ComPtr<IArDataBulk> b = bulk();
    // Every node this test adds is a child of the root, so the child alone identifies the link.
    auto linkOf = [&](NodeId child) {
        LinkId link = 0;
        EXPECT_EQ(graph->GetLinkBetween(root, child, &link), S_OK);
        return link;
    };
    // The colour is cast to LONG to fit one vector with the other values; equal colours stay equal
    // and different ones different.
    auto state = [&](NodeId child) {
        const LinkId link = linkOf(child);
        OLE_COLOR colour = 0;
        LONG style = -1, thickness = -1, globals = -1;
        EXPECT_EQ(data->get_LinkColor(link, &colour), S_OK);
        EXPECT_EQ(data->get_LinkStyle(link, &style), S_OK);
        EXPECT_EQ(data->get_LinkThickness(link, &thickness), S_OK);
        EXPECT_EQ(data->get_UseGlobals(child, root, &globals), S_OK);
        return std::vector<LONG>{static_cast<LONG>(colour), style, thickness, globals};
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NodeId one = 0, twin = 0;
        ASSERT_EQ(graph->AddChild(root, Variant(), &one), S_OK);
        ASSERT_EQ(graph->AddChild(root, Variant(), &twin), S_OK);
        ArLinkPuts p;
        p.colour = k.colour;
        p.style = k.style;
        p.thickness = k.thickness;
        p.put = k.put;
        // Looked up before the error text is cleared, so nothing the lookup does can count as an
        // error of the put.
        const LinkId oneLink = linkOf(one);
        lastErrorText(); // what earlier calls left
        const HRESULT bulkResult = b->PutLink(oneLink, p);
        const std::u16string bulkError = lastErrorText();

        const LinkId link = linkOf(twin);
        lastErrorText();
        HRESULT result = S_OK;
        // Colour, then style, then thickness, each only while nothing has failed. A thickness of
        // 25 thus leaves colour and style changed, whereas the refused colour leaves all three as
        // they were.
        if (k.put & ArLinkPuts::Colour)
            result = data->put_LinkColor(link, k.colour);
        if (SUCCEEDED(result) && (k.put & ArLinkPuts::Style))
            result = data->put_LinkStyle(link, k.style);
        if (SUCCEEDED(result) && (k.put & ArLinkPuts::Thickness))
            result = data->put_LinkThickness(link, k.thickness);
        const std::u16string error = lastErrorText();

        EXPECT_EQ(bulkResult, result);
        EXPECT_EQ(bulkError, error);
        EXPECT_EQ(state(one), state(twin));
    }
    // A link the graph refuses: the first put's failure, which for a thickness out of range
    // alone is the range.
    for (const ArLinkPuts& p :
         {ArLinkPuts{0x0000FF, 0, 0, ArLinkPuts::Colour | ArLinkPuts::Thickness},
          ArLinkPuts{0, 0, 25, ArLinkPuts::Thickness}, ArLinkPuts{0, 0, 4, ArLinkPuts::Thickness},
          ArLinkPuts{}}) {
        HRESULT expected = S_OK;
        // Only the first marked put is made, as its failure is the one the bulk call must report:
        // the colour's where colour and thickness are both marked, the thickness's where it stands
        // alone. With nothing marked, S_OK is expected even for an unknown link.
        if (p.put & ArLinkPuts::Colour)
            expected = data->put_LinkColor(999, p.colour);
        else if (p.put & ArLinkPuts::Thickness)
            expected = data->put_LinkThickness(999, p.thickness);
        // Read before the bulk call, so that each call's error text is taken on its own.
        const std::u16string error = lastErrorText();
        EXPECT_EQ(b->PutLink(999, p), expected);
        EXPECT_EQ(lastErrorText(), error);
    }
}

} // namespace
} // namespace qmtest
