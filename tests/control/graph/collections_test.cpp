// SPDX-License-Identifier: MIT
// The node collections and the graph's dispatch interface.
#include "tests/control/graph/graphfixture.h"

#include "arbrix/graphevents.h"
#include "control/interfaces/graphviews.h"
#include "platform/com/dispatchtable.h"
#include "platform/com/enumvariant.h"

namespace arbrix::test {
namespace {

// Checks that the spotlighted, surrogate, all-node and all-link collections keep in step with the
// graph they come from, and that the graph can be driven by dispatch id, by name and through an
// event sink. The base fixture must be set up first, because both stored collections are taken
// from its graph. The root then gets five children, so a test starts with six nodes and can work
// out positions and counts from that. Membership is read back in two ways, through the
// collection's own calls and through the flag bits on the nodes.
class CollectionsTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        graph->SpotlightedNodes(spots.put());
        graph->SurrogateNodes(surrogates.put());
        for (int i = 0; i < 5; ++i)
            nodes.push_back(add(root));
    }
    std::vector<LONG> enumerate(IUnknown* enumerator)
    {
        auto e = ComPtr<IUnknown>(enumerator).as<IEnumVARIANT>();
        std::vector<LONG> out;
        Variant batch[3];
        ULONG got = 0;
        // The comma makes the item count, not the HRESULT, decide whether to go on, since Next
        // answers S_FALSE for a short batch that still holds items. Six nodes come as 3, 3 and
        // then 0, which ends the loop.
        while (e->Next(3, batch, &got), got) {
            for (ULONG i = 0; i < got; ++i) {
                EXPECT_EQ(batch[i].vt, VT_I4);
                out.push_back(batch[i].lVal);
            }
            if (got < 3)
                break;
        }
        return out;
    }
    ComPtr<IArSpotlightedNodes> spots;
    ComPtr<IArSurrogateNodes> surrogates;
    std::vector<NodeId> nodes;
};

TEST_F(CollectionsTest, SpotlightedNodesKeepOrderKeysAndFlags)
{
    // Keys need not be unique when added: nodes[0] and nodes[1] both take "k" here.
    ASSERT_EQ(spots->Add(nodes[0], Variant(u"k")), S_OK);
    ASSERT_EQ(spots->Add(nodes[1], Variant(u"k")), S_OK);
    ASSERT_EQ(spots->Add(nodes[2], Variant()), S_OK);
    // Adding a member again moves it to the end with its new key.
    ASSERT_EQ(spots->Add(nodes[0], Variant(u"z")), S_OK);
    NodeId n = 0;
    // "k" now finds nodes[1], because adding nodes[0] again replaced its old key with "z".
    spots->get_Item(Variant(u"k"), &n);
    EXPECT_EQ(n, nodes[1]);
    spots->get_Item(Variant(u"z"), &n);
    EXPECT_EQ(n, nodes[0]);
    // The default item of this collection is its last one, and the second Add put nodes[0] there.
    spots->get_ControlDefault(&n);
    EXPECT_EQ(n, nodes[0]);
    // Bit 64 marks a member itself. Bit 128 shows on the root while a node below it is a member,
    // and is gone once the collection is cleared.
    EXPECT_EQ(flags(nodes[0]) & 64, 64);
    EXPECT_TRUE(flags(root) & 128);
    ComPtr<IUnknown> e;
    spots->get__NewEnum(e.put());
    EXPECT_EQ(enumerate(e.get()), (std::vector<LONG>{nodes[1], nodes[2], nodes[0]}));

    // Three members make 0 to 2 the valid positions, so 3 is the first one past the end. A double
    // is refused as an index even though 1.0 would name an existing position.
    struct Bad {
        const char* name;
        Variant index;
    } bad[] = {{"past the end", Variant(LONG(3))},
               {"negative", Variant(SHORT(-1))},
               {"unknown key", Variant(u"nope")},
               {"double", Variant(1.0)}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(spots->get_Item(b.index, &n), hr(0x8004000B));
    }
    // An integer is refused as a key, while put_Item below takes one as a position.
    EXPECT_EQ(spots->Add(nodes[3], Variant(LONG(1))), hr(0x80040005));
    EXPECT_EQ(spots->Add(999, Variant()), hr(0x80042002));
    // nodes[2] already sits at position 1, so it cannot also take position 0. The refused call
    // must leave the order as it was, because the next one replaces nodes[1] at that same
    // position.
    EXPECT_EQ(spots->put_Item(Variant(LONG(0)), nodes[2]), hr(0x80042012));

    ASSERT_EQ(spots->put_Item(Variant(LONG(0)), nodes[3]), S_OK);
    EXPECT_EQ(flags(nodes[1]) & 64, 0);
    EXPECT_EQ(flags(nodes[3]) & 64, 64);
    ASSERT_EQ(spots->Clear(), S_OK);
    EXPECT_FALSE(flags(root) & 128);
}

TEST_F(CollectionsTest, ControlDefaultPutReplacesTheLastItemConsistently)
{
    spots->Add(nodes[0], Variant());
    spots->Add(nodes[1], Variant());
    // Putting the default swaps out the last item instead of appending: nodes[0], nodes[1] becomes
    // nodes[0], nodes[4], and bit 64 moves along with the membership.
    ASSERT_EQ(spots->put_ControlDefault(nodes[4]), S_OK);
    VARIANT_BOOL member = 0;
    spots->get_IsItem(nodes[1], &member);
    EXPECT_EQ(member, 0);
    spots->get_IsItem(nodes[4], &member);
    EXPECT_EQ(member, VARIANT_TRUE);
    EXPECT_EQ(flags(nodes[1]) & 64, 0);
    EXPECT_EQ(flags(nodes[4]) & 64, 64);
    // Writing false to IsItem removes the member, which leaves nodes[0] alone.
    ASSERT_EQ(spots->put_IsItem(nodes[4], VARIANT_FALSE), S_OK);
    LONG count = 0;
    spots->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(CollectionsTest, SurrogateNodesAreLeavesWithExternalUrls)
{
    // A child makes nodes[0] an inner node, so it can't become a surrogate. The rule holds the
    // other way round too: AddChild under a surrogate fails below with the same code.
    add(nodes[0]);
    EXPECT_EQ(surrogates->Add(nodes[0], plat::com::Bstr(u"x"), 0, Variant()), hr(0x80042017));
    EXPECT_EQ(surrogates->Add(nodes[1], plat::com::Bstr(), 0, Variant()), hr(0x80040057));
    // The sink has to be connected before the Add that succeeds, because its log is compared right
    // after that call and must already hold the Load.
    GraphFixture::advise(surrogates.get(), IID_IArAsynch, static_cast<IArAsynch*>(asynch.get()));
    // Two of these letters lie outside Latin-1, so the URL survives the round trip only if it is
    // kept as UTF-16 or an equal encoding.
    const char16_t* url = u"http://example.org/\u0142\u00f3d\u017a";
    ASSERT_EQ(surrogates->Add(nodes[1], plat::com::Bstr(url), 32, Variant(u"s")), S_OK);
    EXPECT_EQ(asynch->log, (CallLog{"Load " + std::to_string(nodes[1])}));
    EXPECT_TRUE(flags(nodes[1]) & kNodeSurrogate);
    NodeId child = -1;
    EXPECT_EQ(graph->AddChild(nodes[1], Variant(), &child), hr(0x80042017));
    plat::com::Bstr back;
    ASSERT_EQ(surrogates->get_ExternalURL(nodes[1], &back), S_OK);
    EXPECT_EQ(back.view(), std::u16string_view(url));
    LONG f = 0;
    surrogates->get_ExternalFlags(nodes[1], &f);
    EXPECT_EQ(f, 32);
    EXPECT_EQ(surrogates->get_ExternalFlags(nodes[2], &f), hr(0x8004000B));
    // A discarded node leaves the collection and its flag goes with it.
    commit();
    graph->RemoveNode(nodes[1]);
    commit();
    LONG count = -1;
    surrogates->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(CollectionsTest, AllNodesAndAllLinks)
{
    ComPtr<IArGraphNodes> all;
    ComPtr<IArGraphLinks> links;
    graph->get_Nodes(all.put());
    graph->get_Links(links.put());
    LONG count = 0;
    links->get_Count(&count);
    EXPECT_EQ(count, 6); // the root link is one of them
    LONG id = 0;
    all->get_Item(0, &id);
    EXPECT_EQ(id, root);
    // Here the default is the root, the first item, unlike the spotlighted nodes, whose default is
    // the last.
    all->get_ControlDefault(&id);
    EXPECT_EQ(id, root);
    // Positions run from 0 to 5 for the root and its five children, so 6 is the first invalid one.
    EXPECT_EQ(all->get_Item(6, &id), hr(0x80040057));
    EXPECT_EQ(all->get_Item(-1, &id), hr(0x80040057));
    VARIANT_BOOL is = 0;
    all->get_IsItem(nodes[4], &is);
    EXPECT_EQ(is, VARIANT_TRUE);
    ComPtr<IUnknown> e;
    all->get__NewEnum(e.put());
    std::vector<LONG> expected{root};
    expected.insert(expected.end(), nodes.begin(), nodes.end());
    EXPECT_EQ(enumerate(e.get()), expected);
}

TEST_F(CollectionsTest, CollectionOutlivingItsGraph)
{
    ComPtr<IArGraphNodes> all;
    graph->get_Nodes(all.put());
    // This must drop the last reference to the graph. The collections are still held but do not
    // keep it alive, and they answer with an error code from then on.
    graph = nullptr;
    LONG count = 0;
    EXPECT_EQ(all->get_Count(&count), hr(0x80042001));
    EXPECT_EQ(spots->Add(1, Variant()), hr(0x80042001));
    // Made alone by the module's class table, a collection belongs to nobody yet.
    auto alone = createArSelectedNodes();
    EXPECT_EQ(alone->put_IsItem(1, VARIANT_TRUE), hr(0x80042001));
    auto info = ComPtr<IArSelectedNodes>(alone.get()).as<ISupportErrorInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IArSelectedNodes), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IArGraph), S_FALSE);
}

// The graph answers late-bound callers by the type library's dispatch ids.
TEST_F(CollectionsTest, GraphByDispatchId)
{
    IDispatch* disp = static_cast<IArGraph*>(graph.get());
    Variant result;
    ASSERT_EQ(
        plat::com::callDispatch(disp, dispidAddChild, DISPATCH_METHOD, {Variant(root)}, &result),
        S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    // The id is copied out because the calls below reuse result.
    NodeId made = result.lVal;
    EXPECT_EQ(graph->IsValidNode(made), S_OK);
    ASSERT_EQ(plat::com::callDispatch(disp, dispidRoot, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.lVal, root);
    ASSERT_EQ(plat::com::callDispatch(disp, dispidChildCount, DISPATCH_PROPERTYGET, {Variant(root)},
                                      &result),
              S_OK);
    // Five children from the fixture and the one just made.
    EXPECT_EQ(result.lVal, 6);
    LONG link = 0;
    // The link id comes back through the by-reference third argument, so no result variant is
    // passed.
    ASSERT_EQ(plat::com::callDispatch(disp, dispidGetLinkBetweenVariant, DISPATCH_METHOD,
                                      {Variant(root), Variant(made), Variant::byRef(&link)}),
              S_OK);
    EXPECT_EQ(link, between(root, made));
    EXPECT_EQ(plat::com::callDispatch(disp, dispidRemoveNode, DISPATCH_METHOD, {Variant(root)}),
              hr(0x80042006));
    // The name is given in lower case on purpose of the lookup, which must ignore case.
    const DISPIDNAME names[] = {u"copysubtree"};
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, dispidCopySubTree);
    // The omitted destination graph is this graph.
    ASSERT_EQ(plat::com::callDispatch(disp, dispidCopySubTree, DISPATCH_METHOD,
                                      {Variant(made), Variant(root)}),
              S_OK);
}

// Every member's name resolves to the dispatch id the type library gives it: late-bound hosts
// and scripts depend on these numbers.
TEST_F(CollectionsTest, DispatchIdsByName)
{
    struct Face {
        const char* name;
        IDispatch* disp;
        std::vector<std::pair<const char16_t*, DISPID>> members;
    };
    ComPtr<IArGraphNodes> all;
    ComPtr<IArGraphLinks> links;
    graph->get_Nodes(all.put());
    graph->get_Links(links.put());
    // -4 and 0 are Automation's own DISPID_NEWENUM and DISPID_VALUE, which clients use for
    // enumeration and for the default member.
    const std::vector<std::pair<const char16_t*, DISPID>> records = {
        {u"_NewEnum", -4}, {u"ControlDefault", 0}, {u"Count", 23}, {u"IsItem", 58}, {u"Item", 59}};
    const std::vector<std::pair<const char16_t*, DISPID>> keyed = {
        {u"Add", 1},       {u"Clear", 113},        {u"Remove", 112},
        {u"_NewEnum", -4}, {u"ControlDefault", 0}, {u"Count", 23},
        {u"IsItem", 58},   {u"Item", 59}};
    // A copy, so that the two external members are expected of the surrogates only and not of the
    // spotlighted nodes.
    auto surrogateMembers = keyed;
    surrogateMembers.push_back({u"ExternalURL", 211});
    surrogateMembers.push_back({u"ExternalFlags", 212});
    // The disp pointers are borrowed. The ComPtr made by as() is gone after this statement, so the
    // collections' own ComPtrs must outlive the loop.
    const Face faces[] = {
        {"IArGraph",
         static_cast<IArGraph*>(graph.get()),
         {{u"AddChild", 3},
          {u"AddLink", 4},
          {u"Clear", 113},
          {u"CommitEdits", 22},
          {u"GetLinkBetween", 40},
          {u"GetParentChild", 44},
          {u"InsertChild", 57},
          {u"RemoveDescendents", 114},
          {u"RemoveLink", 115},
          {u"RemoveNode", 116},
          {u"MoveChild", 137},
          {u"MoveParent", 138},
          {u"MoveParentToFront", 164},
          {u"FirstChild", 16},
          {u"ChildCount", 17},
          {u"Data", 25},
          {u"LastChild", 169},
          {u"LastParent", 66},
          {u"Links", 76},
          {u"MainParentMode", 78},
          {u"MaxManagedNodes", 81},
          {u"NextChild", 167},
          {u"NextParent", 86},
          {u"Nodes", 89},
          {u"FirstParent", 101},
          {u"ParentCount", 102},
          {u"PendingChildren", 104},
          {u"PrevChild", 168},
          {u"PrevParent", 106},
          {u"Root", 118},
          {u"MoveLink", 178},
          {u"GetLinkBetweenVariant", 188},
          {u"GetParentChildVariant", 189},
          {u"IsManagedNode", 190},
          {u"GetManagedNodeCount", 191},
          {u"CopySubTree", 193}}},
        {"IArGraphNodes", all.as<IDispatch>().get(), records},
        {"IArGraphLinks", links.as<IDispatch>().get(), records},
        {"IArSpotlightedNodes", spots.as<IDispatch>().get(), keyed},
        {"IArSurrogateNodes", surrogates.as<IDispatch>().get(), surrogateMembers},
    };
    for (const Face& face : faces) {
        ASSERT_NE(face.disp, nullptr) << face.name;
        for (const auto& [name, expected] : face.members) {
            SCOPED_TRACE(std::string(face.name) + "." +
                         std::string(name, name + std::char_traits<char16_t>::length(name)));
            // No member has this id, so a lookup that succeeds without writing one still fails the
            // comparison.
            DISPID id = 12345;
            EXPECT_EQ(face.disp->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
            EXPECT_EQ(id, expected);
        }
    }
}

// A host's sink built from the event table hears NodeOrphaned and answers ProvideChildren.
TEST_F(CollectionsTest, EventSinkFromTheEventTable)
{
    CallLog heard;
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        kArGraphEventsTable, [&](const plat::com::DispEntry& e, std::span<Variant* const> args) {
            // Both events expected here carry the node id as their first argument.
            heard.push_back(std::string(e.name.begin(), e.name.end()) + " " +
                            std::to_string(args[0]->lVal));
            // Only ProvideChildren has its second argument written, as the answer to the graph.
            if (e.dispid == dispidProvideChildren)
                *args[1]->pboolVal = VARIANT_TRUE;
            return S_OK;
        });
    GraphFixture::advise(graph->identity(), IID_IArGraphEvents, sink->identity());
    NodeId m = add(root, true);
    graph->put_PendingChildren(m, VARIANT_TRUE);
    NodeId first = 0;
    // Asking a pending node for its first child is what raises ProvideChildren. With the sink's
    // answer of true, the node is no longer pending, though no child was added.
    graph->get_FirstChild(m, &first);
    // Starts as -1, which is VARIANT_TRUE, so the check for 0 proves that the getter wrote it.
    VARIANT_BOOL pending = -1;
    graph->get_PendingChildren(m, &pending);
    EXPECT_EQ(pending, 0);
    commit();
    graph->RemoveNode(nodes[0]);
    commit();
    // The whole log is compared, so a repeated event, another node's event or a different order
    // fails too.
    EXPECT_EQ(heard, (CallLog{"ProvideChildren " + std::to_string(m),
                              "NodeOrphaned " + std::to_string(nodes[0])}));
}

} // namespace
} // namespace arbrix::test
