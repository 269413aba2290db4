// SPDX-License-Identifier: MIT
// The node data's bulk reads against its gets: the writers take one for the other, so every
// value must come out the same, and the failures too.
#include "tests/control/data/datafixture.h"
#include "tests/control/data/pictures.h"

#include "arbrix/databulk.h"
#include "control/interfaces/nodetext.h"
#include "control/interfaces/paintdata.h"

namespace qmtest {
namespace {

using arbrix::ArLinkValues;
using arbrix::ArNodeValues;
using arbrix::IArDataBulk;
using arbrix::IArDataStandard;
using arbrix::LinkId;
using arbrix::NodeId;

class BulkRead : public DataFixture {
protected:
    void expectNodeAsGets(NodeId n)
    {
        SCOPED_TRACE("node " + std::to_string(n));
        ArNodeValues v;
        ASSERT_EQ(bulk()->ReadNode(n, &v), S_OK);
        LONG globals = 0;
        ASSERT_EQ(data->get_UseGlobals(n, 0, &globals), S_OK);
        EXPECT_EQ(v.globals, globals & 7);
        OLE_COLOR colour = 0;
        ASSERT_EQ(data->get_FillColor(n, &colour), S_OK);
        EXPECT_EQ(v.fill, colour);
        ASSERT_EQ(data->get_TextColor(n, &colour), S_OK);
        EXPECT_EQ(v.textColour, colour);
        ASSERT_EQ(data->get_QuantityColor(n, &colour), S_OK);
        EXPECT_EQ(v.quantityColour, colour);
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
            EXPECT_EQ(v.isSet(field), !text.isNull()) << "field " << field;
            EXPECT_EQ(Bstr::fromUtf8(v.text(field)).view(), text.view()) << "field " << field;
        }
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
        LinkId link = 0;
        ASSERT_EQ(graph->GetLinkBetween(parent, child, &link), S_OK);
        EXPECT_EQ(v.link, link);
        LONG globals = 0;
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
        if (!v.hasClientData)
            EXPECT_EQ(client.vt, VT_EMPTY);
    }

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
    ASSERT_EQ(data.as<arbrix::IArPaintData>()->SetGlobalPaintData(
                  0x02000001, 0x02000002, 0x02000003, 0x02000004, 0, 3, 0x02000005),
              S_OK);
    ASSERT_EQ(data->put_FillColor(a, 0x00336699), S_OK);
    ASSERT_EQ(data->put_TextColor(a, 0x80000008), S_OK);
    ASSERT_EQ(data->put_QuantityColor(a, 0x00112233), S_OK);
    ASSERT_EQ(data->put_QuantityValue(a, 0.375), S_OK);
    ASSERT_EQ(data->put_Text(a, Bstr(u"Gr\u00fc\u00dfe, \u2713")), S_OK);
    ASSERT_EQ(data->put_ToolTipText(a, Bstr(u"")), S_OK);
    ASSERT_EQ(data->put_Tag(a, Bstr(u"tag")), S_OK);
    ASSERT_EQ(data.as<arbrix::IArNodeText>()->SetDisplayText(b, Bstr::fromBytes("x\xff\xe2\x82")),
              S_OK);
    ASSERT_EQ(data->put_Text2(b, Bstr(u"second")), S_OK);
    ASSERT_EQ(data->put_ClientNodeData(b, Variant(LONG(7))), S_OK);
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
    for (auto [parent, child] : {std::pair{root, a}, {a, b}, {root, c}, {c, b}, {NodeId(0), root}})
        expectLinkAsGets(parent, child);

    // What the writers rely on: a node or a link with nothing beyond the defaults says so.
    ArNodeValues v;
    ASSERT_EQ(bulk()->ReadNode(root, &v), S_OK);
    EXPECT_FALSE(v.hasExtras);
    EXPECT_EQ(v.textsSet, 0u);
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
    EXPECT_EQ(bulk()->ReadNode(999, &v), data->get_Text(999, &text));
    EXPECT_EQ(lastErrorText(), u"Invalid Node ID");
    EXPECT_EQ(bulk()->ReadNode(a, nullptr), E_POINTER);

    LinkId link = 0;
    ArLinkValues l;
    const HRESULT none = graph->GetLinkBetween(b, c, &link);
    ASSERT_TRUE(FAILED(none));
    EXPECT_EQ(bulk()->ReadLink(b, c, &l), none);
    EXPECT_EQ(bulk()->ReadLink(a, b, nullptr), E_POINTER);
}

} // namespace
} // namespace qmtest
