// SPDX-License-Identifier: MIT
// The published IArX: its dispatch table against the member list, the vtable's slot order, and
// calls by name through the table reaching the right member of an implementation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "arbrix/arx.h"
#include "tests/control/input/fakearx.h"

namespace arbrix {
namespace {

using plat::com::ComPtr;
using plat::com::Variant;
using test::FakeArX;

// These are single bits, so a member's access kinds join with | and popcount can count them: G | P
// | R is 2 + 4 + 8 = 14 and stands for three accessors.
constexpr WORD G = DISPATCH_PROPERTYGET;
constexpr WORD P = DISPATCH_PROPERTYPUT;
constexpr WORD R = DISPATCH_PROPERTYPUTREF;
constexpr WORD M = DISPATCH_METHOD;

// One expected row per member, not per accessor: a property that can be read and written is a
// single row here but takes one table entry for each of its kinds.
struct Member {
    const char16_t* name;
    DISPID dispid;
    // The union of all access kinds the member answers to under its one dispid.
    WORD kinds;
};

// Written from the control's documentation and the hosts' wrapper, which calls every member by
// these ids and access kinds; only MoveToCenter, ShowDuplicateNodes, ToggleSelection,
// ClearSelection and ReinitializeComponents, which no host reaches by id, have ids of our own.
const Member kMembers[] = {
    {u"Refresh", 110, M}, {u"StartLabelEdit", 135, M}, {u"AnimateEdits", 7, M},
    {u"AnimateNodeToPoint", 8, M}, {u"AnimatePointToPoint", 9, M}, {u"CenterNode", 158, M},
    {u"CenterPoint", 159, M}, {u"MoveToCenter", 253, M}, {u"StretchDrag", 177, M},
    {u"SetInMotion", 183, M}, {u"AnimateRelayout", 10, M}, {u"GetViewState", 45, M},
    {u"GetViewStateVariant", 187, M}, {u"SetViewState", 124, M}, {u"HitTest", 52, M},
    {u"HitTestVariant", 184, M}, {u"GetNearestNode", 41, M}, {u"GetNodePosition", 42, M},
    {u"GetNodePositionVariant", 185, M}, {u"GetNodeArea", 43, M},
    {u"GetNodeAreaVariant", 186, M}, {u"EnsureVisible", 31, M}, {u"Expanded", 33, G | P},
    {u"VisibleNode", 145, G}, {u"FullPath", 39, G}, {u"ShowDuplicateNodes", 265, M},
    {u"DropHighlight", 30, G | P}, {u"Selected", 120, G | P}, {u"SelectedItem", 122, G | P},
    {u"SelectedNodes", 123, G}, {u"ToggleSelection", 266, M}, {u"ClearSelection", 267, M},
    {u"Spotlighted", 133, G | P}, {u"SpotlightedNodes", 134, G}, {u"SurrogateNodes", 213, G},
    {u"InteractionClearAll", 174, M}, {u"InteractionAdd", 175, M}, {u"PrintView", 107, M},
    {u"OLEDrag", 91, M}, {u"DoProperties", 153, M}, {u"AboutBox", -552, M},
    {u"ReinitializeComponents", 269, M}, {u"Appearance", -520, G | P},
    {u"BackColor", -501, G | P}, {u"ForeColor", -513, G | P}, {u"FillColor", -510, G | P},
    {u"QuantityColor", 146, G | P}, {u"BorderStyle", -504, G | P}, {u"Caption", -518, G | P},
    {u"Enabled", -514, G | P}, {u"Font", -512, G | P | R}, {u"Window", -515, G},
    {u"MouseIcon", -522, G | R}, {u"MousePointer", -521, G | P}, {u"TabStop", -516, G | P},
    {u"AnimationSpeed", 11, G | P}, {u"Data", 25, G}, {u"DataLocator", 28, G | P},
    {u"Graph", 46, G | R}, {u"HideSelection", 49, G | P}, {u"LayoutFirstToLast", 68, G | P},
    {u"LayoutFraction", 69, G | P}, {u"LayoutOrientation", 70, G | P},
    {u"LayoutStyle", 71, G | P}, {u"LabelEdit", 63, G | P}, {u"LinkShape", 73, G | P},
    {u"LinkStyle", 74, G | P}, {u"Style", 136, G | P}, {u"OLEDragMode", 93, G | P},
    {u"OLEDropMode", 95, G | P}, {u"Painter", 99, G}, {u"PathSeparator", 103, G | P},
    {u"StretchFactor", 165, G | P}, {u"ToolTips", 142, G | P}, {u"UIMode", 154, G | P},
    {u"TextSizeMode", 161, G | P}, {u"DataGUID", 26, G | P}, {u"GraphGUID", 47, G | P},
    {u"InputHandlerGUID", 55, G | P}, {u"MathGUID", 79, G | P}, {u"PainterGUID", 100, G | P},
    {u"WalkerGUID", 148, G | P}, {u"DataHost", 27, G | P}, {u"GraphHost", 48, G | P},
    {u"InputHandlerHost", 56, G | P}, {u"MathHost", 80, G | P}, {u"WalkerHost", 149, G | P},
};

// Narrows each UTF-16 unit to one char without encoding it, which holds only for ASCII text. The
// member names in this file are ASCII, and the result is used only in trace messages.
std::string utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// The check works from both sides. Every expected row must be found by name with its id and kinds,
// and then the number of accessors in the rows must equal the size of the table, so an extra table
// entry fails even though no row names it.
TEST(ArXTable, EveryMemberHasItsIdAndAccessorsAndNothingElseIsListed)
{
    std::size_t accessors = 0;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(utf8(m.name));
        // The accessors of a property share one name and one id, so whichever entry this lookup
        // returns is good enough to check the id. The kinds are then asked for by id.
        const plat::com::DispEntry* e = kArXTable.find(std::u16string_view(m.name));
        // This must be an ASSERT because the next line dereferences e. It leaves the whole test,
        // so the rows after a missing name go unchecked in that run.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->dispid, m.dispid);
        // The table has to gather the kinds of all entries with this id: for Font that is get, put
        // and putref together, not just the kind of the entry found above.
        EXPECT_EQ(kArXTable.kinds(m.dispid), m.kinds);
        // Refresh adds 1 here, Expanded (G | P) adds 2 and Font (G | P | R) adds 3.
        accessors += std::popcount(unsigned(m.kinds));
    }
    // Adding a get/put property to the table raises the left side by two, so the test fails until
    // a row with G | P is added to kMembers.
    EXPECT_EQ(kArXTable.entries().size(), accessors);
    // No two members share an id.
    for (const auto& a : kArXTable.entries()) {
        // Ids do repeat legitimately among the accessors of one property, so the names are
        // compared instead of requiring unique ids. An entry also meets itself here, which passes
        // trivially.
        for (const auto& b : kArXTable.entries()) {
            if (a.dispid == b.dispid) {
                EXPECT_EQ(a.name, b.name);
            }
        }
    }
}

// The shapes callers rely on: the hosts call HitTest as (X, Y, Node, Parent) -> flags, and the
// input handler omits the optional arguments of the animations.
TEST(ArXTable, RetvalsAndOptionalArgumentsMatchTheCallers)
{
    // The expected signature of one accessor. params leaves out the return value: HitTest has five
    // C++ parameters, but its last one, the flags, is the retval, so the row says 4. VT_EMPTY as
    // retval means that the accessor returns nothing.
    struct Shape {
        const char16_t* name;
        WORD kind;
        int params;
        int required;
        VARTYPE retval;
    };
    // A put counts the new value as a parameter: Expanded takes node, parent and value, 3 in all,
    // of which 2 are required.
    const Shape shapes[] = {
        {u"HitTest", M, 4, 4, VT_I4},
        {u"HitTestVariant", M, 4, 3, VT_I4},
        {u"GetNearestNode", M, 3, 3, VT_I4},
        {u"EnsureVisible", M, 2, 1, VT_BOOL},
        {u"AnimateNodeToPoint", M, 6, 3, VT_EMPTY},
        {u"AnimatePointToPoint", M, 6, 4, VT_EMPTY},
        {u"AnimateEdits", M, 1, 0, VT_EMPTY},
        {u"CenterNode", M, 3, 1, VT_EMPTY},
        {u"ShowDuplicateNodes", M, 3, 2, VT_EMPTY},
        {u"PrintView", M, 5, 1, VT_EMPTY},
        {u"Refresh", M, 1, 0, VT_EMPTY},
        {u"Expanded", P, 3, 2, VT_EMPTY},
        {u"DropHighlight", G, 1, 1, VT_I4},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(utf8(s.name));
        const plat::com::DispEntry* named = kArXTable.find(std::u16string_view(s.name));
        ASSERT_NE(named, nullptr);
        // The lookup takes two steps because a name alone can't tell the get of Expanded from its
        // put. The name gives the id, and the id with the kind selects the accessor.
        const plat::com::DispEntry* e = kArXTable.find(named->dispid, s.kind);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->paramCount, s.params);
        EXPECT_EQ(e->requiredCount(), s.required);
        EXPECT_EQ(e->retval, s.retval);
    }
    // The loop above has already asserted that this entry exists, so hit is used without a check.
    // Indexes count from 0 in declared order, so 2 is Node and 3 is Parent, the two arguments
    // HitTest writes back through.
    const plat::com::DispEntry* hit = kArXTable.find(dispidArXHitTest, M);
    EXPECT_EQ(hit->params[2].vt, VT_BYREF | VT_I4);
    EXPECT_EQ(hit->params[3].vt, VT_BYREF | VT_VARIANT);
    // Font has both a put and a putref, so it shows which one is preferred. MouseIcon has only a
    // putref and UIMode only a put, so each of those must get the one it has.
    EXPECT_EQ(kArXTable.putKindForLoad(dispidArXFont), DISPATCH_PROPERTYPUTREF);
    EXPECT_EQ(kArXTable.putKindForLoad(dispidArXMouseIcon), DISPATCH_PROPERTYPUTREF);
    EXPECT_EQ(kArXTable.putKindForLoad(dispidArXUIMode), DISPATCH_PROPERTYPUT);
}

// The vtable slot of a virtual member function (GCC's member-pointer layout: 1 + byte offset).
template <class F>
std::ptrdiff_t slotOf(F member)
{
    // Mirrors the two words of a member pointer. ptr carries the vtable offset plus the virtual
    // marker; adj is the adjustment of this, which the slot number doesn't depend on.
    struct Raw {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    // Stops the build on an ABI whose member pointers have another size, where the copy below
    // would read the wrong bytes.
    static_assert(sizeof(F) == sizeof(Raw));
    // The bytes are copied because reading a member pointer through a cast to Raw would break the
    // aliasing rules.
    std::memcpy(&raw, &member, sizeof raw);
    // An EXPECT, since ASSERT needs a function returning void. After a failure the function still
    // returns a number, which has no meaning then.
    EXPECT_EQ(raw.ptr & 1, 1u) << "not a virtual member";
    // With 8-byte pointers a ptr of 57 is byte offset 56, which gives slot 7.
    return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
}

// Code calling through the interface is compiled to fixed slot positions, so moving or inserting a
// member in IArX breaks callers that were built earlier. Name lookups would not notice such a
// change, which is why the order has a test of its own.
TEST(ArXVtable, MembersFollowIDispatchInTheirOrder)
{
    // The order here is the contract. A get comes directly before its setters, and Font goes get,
    // putref, put. This differs from kMembers, which lists a property once.
    const std::ptrdiff_t order[] = {
        slotOf(&IArX::Refresh), slotOf(&IArX::StartLabelEdit), slotOf(&IArX::AnimateEdits),
        slotOf(&IArX::AnimateNodeToPoint), slotOf(&IArX::AnimatePointToPoint),
        slotOf(&IArX::CenterNode), slotOf(&IArX::CenterPoint), slotOf(&IArX::MoveToCenter),
        slotOf(&IArX::StretchDrag), slotOf(&IArX::SetInMotion), slotOf(&IArX::AnimateRelayout),
        slotOf(&IArX::GetViewState), slotOf(&IArX::GetViewStateVariant),
        slotOf(&IArX::SetViewState), slotOf(&IArX::HitTest), slotOf(&IArX::HitTestVariant),
        slotOf(&IArX::GetNearestNode), slotOf(&IArX::GetNodePosition),
        slotOf(&IArX::GetNodePositionVariant), slotOf(&IArX::GetNodeArea),
        slotOf(&IArX::GetNodeAreaVariant), slotOf(&IArX::EnsureVisible),
        slotOf(&IArX::get_Expanded), slotOf(&IArX::put_Expanded), slotOf(&IArX::get_VisibleNode),
        slotOf(&IArX::get_FullPath), slotOf(&IArX::ShowDuplicateNodes),
        slotOf(&IArX::get_DropHighlight), slotOf(&IArX::put_DropHighlight),
        slotOf(&IArX::get_Selected), slotOf(&IArX::put_Selected), slotOf(&IArX::get_SelectedItem),
        slotOf(&IArX::put_SelectedItem), slotOf(&IArX::get_SelectedNodes),
        slotOf(&IArX::ToggleSelection), slotOf(&IArX::ClearSelection),
        slotOf(&IArX::get_Spotlighted), slotOf(&IArX::put_Spotlighted),
        slotOf(&IArX::get_SpotlightedNodes), slotOf(&IArX::get_SurrogateNodes),
        slotOf(&IArX::InteractionClearAll), slotOf(&IArX::InteractionAdd),
        slotOf(&IArX::PrintView), slotOf(&IArX::OLEDrag), slotOf(&IArX::DoProperties),
        slotOf(&IArX::AboutBox), slotOf(&IArX::ReinitializeComponents),
        slotOf(&IArX::get_Appearance), slotOf(&IArX::put_Appearance),
        slotOf(&IArX::get_BackColor), slotOf(&IArX::put_BackColor),
        slotOf(&IArX::get_ForeColor), slotOf(&IArX::put_ForeColor),
        slotOf(&IArX::get_FillColor), slotOf(&IArX::put_FillColor),
        slotOf(&IArX::get_QuantityColor), slotOf(&IArX::put_QuantityColor),
        slotOf(&IArX::get_BorderStyle), slotOf(&IArX::put_BorderStyle),
        slotOf(&IArX::get_Caption), slotOf(&IArX::put_Caption), slotOf(&IArX::get_Enabled),
        slotOf(&IArX::put_Enabled), slotOf(&IArX::get_Font), slotOf(&IArX::putref_Font),
        slotOf(&IArX::put_Font), slotOf(&IArX::get_Window), slotOf(&IArX::get_MouseIcon),
        slotOf(&IArX::putref_MouseIcon), slotOf(&IArX::get_MousePointer),
        slotOf(&IArX::put_MousePointer), slotOf(&IArX::get_TabStop), slotOf(&IArX::put_TabStop),
        slotOf(&IArX::get_AnimationSpeed), slotOf(&IArX::put_AnimationSpeed),
        slotOf(&IArX::get_Data), slotOf(&IArX::get_DataLocator), slotOf(&IArX::put_DataLocator),
        slotOf(&IArX::get_Graph), slotOf(&IArX::putref_Graph), slotOf(&IArX::get_HideSelection),
        slotOf(&IArX::put_HideSelection), slotOf(&IArX::get_LayoutFirstToLast),
        slotOf(&IArX::put_LayoutFirstToLast), slotOf(&IArX::get_LayoutFraction),
        slotOf(&IArX::put_LayoutFraction), slotOf(&IArX::get_LayoutOrientation),
        slotOf(&IArX::put_LayoutOrientation), slotOf(&IArX::get_LayoutStyle),
        slotOf(&IArX::put_LayoutStyle), slotOf(&IArX::get_LabelEdit),
        slotOf(&IArX::put_LabelEdit), slotOf(&IArX::get_LinkShape), slotOf(&IArX::put_LinkShape),
        slotOf(&IArX::get_LinkStyle), slotOf(&IArX::put_LinkStyle), slotOf(&IArX::get_Style),
        slotOf(&IArX::put_Style), slotOf(&IArX::get_OLEDragMode), slotOf(&IArX::put_OLEDragMode),
        slotOf(&IArX::get_OLEDropMode), slotOf(&IArX::put_OLEDropMode),
        slotOf(&IArX::get_Painter), slotOf(&IArX::get_PathSeparator),
        slotOf(&IArX::put_PathSeparator), slotOf(&IArX::get_StretchFactor),
        slotOf(&IArX::put_StretchFactor), slotOf(&IArX::get_ToolTips),
        slotOf(&IArX::put_ToolTips), slotOf(&IArX::get_UIMode), slotOf(&IArX::put_UIMode),
        slotOf(&IArX::get_TextSizeMode), slotOf(&IArX::put_TextSizeMode),
        slotOf(&IArX::get_DataGUID), slotOf(&IArX::put_DataGUID), slotOf(&IArX::get_GraphGUID),
        slotOf(&IArX::put_GraphGUID), slotOf(&IArX::get_InputHandlerGUID),
        slotOf(&IArX::put_InputHandlerGUID), slotOf(&IArX::get_MathGUID),
        slotOf(&IArX::put_MathGUID), slotOf(&IArX::get_PainterGUID),
        slotOf(&IArX::put_PainterGUID), slotOf(&IArX::get_WalkerGUID),
        slotOf(&IArX::put_WalkerGUID), slotOf(&IArX::get_DataHost), slotOf(&IArX::put_DataHost),
        slotOf(&IArX::get_GraphHost), slotOf(&IArX::put_GraphHost),
        slotOf(&IArX::get_InputHandlerHost), slotOf(&IArX::put_InputHandlerHost),
        slotOf(&IArX::get_MathHost), slotOf(&IArX::put_MathHost), slotOf(&IArX::get_WalkerHost),
        slotOf(&IArX::put_WalkerHost),
    };
    // Counting starts after Invoke, IDispatch's last method, so the check needs no fixed number
    // for the slots that come before IArX's own.
    const std::ptrdiff_t first = slotOf(&IDispatch::Invoke) + 1;
    // Swapping two members fails at both of their indexes; inserting one fails at every index from
    // that point on.
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(order[i], first + std::ptrdiff_t(i)) << "member " << i;
    // Every accessor of the table is one slot, and the list above names them all.
    EXPECT_EQ(std::size(order), kArXTable.entries().size());
}

// GoogleTest builds a new fixture for each test, so each starts with a fresh control, an empty
// call record and the default answers.
class ArXByName : public ::testing::Test {
protected:
    ComPtr<FakeArX> arx = plat::com::makeObject<FakeArX>();

    DISPID idOf(const char16_t* name)
    {
        // Preset so that a lookup that writes nothing yields DISPID_UNKNOWN instead of an
        // indeterminate value. The EXPECT reports the failure but lets the caller go on.
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(arx->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
        return id;
    }
};

TEST_F(ArXByName, HitTestAnswersTheNodeParentAndFlags)
{
    arx->hitNode = 5;
    arx->hitParent = 3;
    arx->hitFlags = arHitText;
    // The node has to go in as 0, because the fake fills in hitNode and hitParent only then. A
    // nonzero node would come back unchanged and parent would stay empty.
    NodeId node = 0;
    Variant parent;
    Variant flags;
    // The lower-case name checks that lookup ignores case. The arguments are listed in declared
    // order (X, Y, Node, Parent), and the flags arrive in the separate result because they are the
    // member's retval.
    ASSERT_EQ(plat::com::callDispatch(arx.get(), idOf(u"hittest"), DISPATCH_METHOD,
                                      {Variant(10.0f), Variant(20.0f), Variant::byRef(&node),
                                       Variant::byRef(&parent)},
                                      &flags),
              S_OK);
    EXPECT_EQ(node, 5);
    // parent went in empty, so VT_I4 shows that the Variant assigned by the fake was carried back
    // through the reference, type included.
    EXPECT_EQ(parent.vt, VT_I4);
    EXPECT_EQ(parent.lVal, 3);
    EXPECT_EQ(flags.vt, VT_I4);
    EXPECT_EQ(flags.lVal, arHitText);
}

TEST_F(ArXByName, CallsReachTheirMembersWithOmittedArgumentsMissing)
{
    // Only the three required arguments are given. Stretch, steps and parent must reach the member
    // marked as missing, which the record shows as three dashes.
    ASSERT_EQ(plat::com::callDispatch(arx.get(), idOf(u"AnimateNodeToPoint"), DISPATCH_METHOD,
                                      {Variant(LONG(5)), Variant(1.5f), Variant(2.0f)}),
              S_OK);
    // In a property put the new value comes last, after the index arguments node 7 and parent 3.
    // The bool arrives as VARIANT_TRUE, recorded as -1.
    ASSERT_EQ(plat::com::callDispatch(arx.get(), idOf(u"Expanded"), DISPATCH_PROPERTYPUT,
                                      {Variant(LONG(7)), Variant(LONG(3)), Variant(true)}),
              S_OK);
    ASSERT_EQ(plat::com::callDispatch(arx.get(), idOf(u"MoveToCenter"), DISPATCH_METHOD,
                                      {Variant(LONG(0)), Variant(LONG(4)), Variant(LONG(6))}),
              S_OK);
    // Comparing the whole vector checks the order and number of calls as well as their arguments.
    // The float 2.0 reads "2" because the stream drops the empty fraction.
    EXPECT_EQ(arx->calls, (std::vector<std::string>{"AnimateNodeToPoint(5,1.5,2,-,-,-)",
                                                     "Expanded(7,3,-1)", "MoveToCenter(0,4,6,-)"}));

    // Neither accessor of UIMode is recorded by the fake, so this part checks the returned value
    // and the field itself.
    arx->uiMode = arTesselMode;
    Variant mode;
    ASSERT_EQ(plat::com::callDispatch(arx.get(), idOf(u"UIMode"), DISPATCH_PROPERTYGET, {}, &mode),
              S_OK);
    EXPECT_EQ(mode.vt, VT_I4);
    EXPECT_EQ(mode.lVal, arTesselMode);
    ASSERT_EQ(plat::com::callDispatch(arx.get(), idOf(u"UIMode"), DISPATCH_PROPERTYPUT,
                                      {Variant(LONG(arClientMode))}),
              S_OK);
    EXPECT_EQ(arx->uiMode, arClientMode);
}

} // namespace
} // namespace arbrix
