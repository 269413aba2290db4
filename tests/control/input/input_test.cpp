// SPDX-License-Identifier: MIT
// The input handler against a stand-in control: which IArX calls each gesture makes in each UI
// mode, the interaction table's rules and errors, and the text-click timer on a hand-driven tick.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/input/arinputhandler.h"
#include "platform/com/errorinfo.h"
#include "tests/control/input/fakearx.h"

namespace arbrix {
namespace {

using plat::com::ComPtr;
using plat::com::makeObject;
using test::FakeArX;
using Calls = std::vector<std::string>;

// These literals exceed the largest positive 32-bit signed value, so C++ gives them an unsigned
// type, and `hr()` turns each into an `HRESULT`. The table test also uses `kAlreadyDefined` to
// choose which error text to expect.
constexpr HRESULT kNoInterface = hr(0x80044002);
constexpr HRESULT kInvalidInteraction = hr(0x80042013);
constexpr HRESULT kAlreadyDefined = hr(0x80042016);

// googletest builds a new fixture for each test, so the handler's table, loaded mode and armed
// click timer start fresh every time. A test sets what the fake control will answer, sends events
// to the handler with `control()` as the sender, then compares the fake's `calls` log or the
// handler's table.
class InputHandler : public ::testing::Test {
protected:
    ComPtr<FakeArX> arx = makeObject<FakeArX>();
    ComPtr<ArInputHandler> handler = makeObject<ArInputHandler>();
    // Time stands still unless a test assigns `now`. Clicks sent without changing it are 0 ms
    // apart, too close together to start label editing.
    DWORD now = 1000;

    // The lambda captures `this` and reads `now` on each call, so a later assignment takes effect
    // without setting the source again. A test that replaces `handler` must install a source on
    // the new one, because `SetUp` runs once per test.
    void SetUp() override { handler->setTickSource([this] { return now; }); }
    IUnknown* control() { return arx->identity(); }

    // The control shows node 5 under parent 3 at (110, 120) everywhere; `flags` is the part hit.
    void overNode(LONG flags)
    {
        arx->hitNode = 5;
        arx->hitParent = 3;
        arx->hitFlags = flags;
        // The position differs from the points where the tests press the button, so a drag must
        // keep the grab offset. Pressing at (100, 100) leaves the node (10, 20) away. A move to
        // (130.6, 140.2) then expects (140, 160), with the fractions dropped, and a move to (150,
        // 150) expects (160, 170).
        arx->positions[5] = {110.0f, 120.0f};
    }
    void overNothing()
    {
        // The zero ids can reach the control as arguments: a Shift click on nothing in Windows
        // mode expects `MoveToCenter(0,10,20,0)`.
        arx->hitNode = 0;
        arx->hitParent = 0;
        arx->hitFlags = 0;
    }
    std::vector<InteractionRecord> table() const
    {
        // The records are copied, so the result can be compared as a plain vector and stays as it
        // was when the handler's table changes. The comparison depends on order as well as
        // content.
        auto r = handler->interactions().records();
        return {r.begin(), r.end()};
    }
};

// ---- The interaction table

TEST_F(InputHandler, InteractionAddChecksEachRuleInTurn)
{
    // The rows in `before` go in through `InteractionAdd` too, so each must be valid and already
    // in its stored form. A double click without a button would come back with the left button
    // added and no longer match `before`.
    struct Case {
        const char* name;
        std::vector<InteractionRecord> before;
        InteractionRecord add;
        HRESULT result;
        std::vector<InteractionRecord> after; // empty: `before` plus nothing
    };
    const InteractionRecord dblSel{arSelection, arDoubleClick, arLeftButton};
    // A gesture is taken when its mouse event and key state are both in the table, whatever the
    // action: `arMoveToCenter` on a plain left click is refused after `arSelection` on the same
    // click. The button default is filled in before that check, so a double click with key state 0
    // collides with one stored with key state 1. A click may not name its own button as held, yet
    // a right click with the left button held is accepted.
    const Case cases[] = {
        {"double click gets the left button", {}, {arSelection, arDoubleClick, 0}, S_OK,
         {dblSel}},
        {"double click keeps its own button", {}, {arSelection, arDoubleClick, LONG(arMiddleButton) | arCtrl},
         S_OK, {{arSelection, arDoubleClick, LONG(arMiddleButton) | arCtrl}}},
        {"same gesture twice", {dblSel}, {arSelection, arDoubleClick, arLeftButton},
         kAlreadyDefined, {}},
        // Without a button the record would land on (arDoubleClick, 1) behind the first one,
        // where no gesture can reach it.
        {"double click without button onto a taken one", {dblSel},
         {arMoveToCenter, arDoubleClick, 0}, kAlreadyDefined, {}},
        {"same click gesture twice", {{arSelection, arLeftClick, 0}},
         {arMoveToCenter, arLeftClick, 0}, kAlreadyDefined, {}},
        {"drag on a click", {}, {arDragTree, arLeftClick, 0}, kInvalidInteraction, {}},
        {"drag on a double click", {}, {arStretchChange, arDoubleClick, 1}, kInvalidInteraction,
         {}},
        {"selection on a move", {}, {arSelection, arMouseMove, 1}, kInvalidInteraction, {}},
        {"left click holding the left button", {}, {arSelection, arLeftClick, 1},
         kInvalidInteraction, {}},
        {"right click holding the right button", {}, {arSelection, arRightClick, 2},
         kInvalidInteraction, {}},
        {"right click holding the left button", {}, {arSelection, arRightClick, 1}, S_OK,
         {{arSelection, arRightClick, 1}}},
        {"an action of its own on a click", {}, {99, arLeftClick, 0}, S_OK, {{99, arLeftClick, 0}}},
        {"an unknown mouse event takes no drag", {}, {arDragAndDrop, 7, 0}, kInvalidInteraction,
         {}},
        {"no interaction with keys", {}, {arSelection, arNoInteraction, 4}, kInvalidInteraction,
         {}},
        {"no interaction on an empty table", {}, {arSelection, arNoInteraction, 0}, S_OK, {}},
        {"no interaction removes the action everywhere",
         {{arSelection, arLeftClick, 0}, {arDragTree, arMouseMove, 1}, {arSelection, arDoubleClick, 1}},
         {arSelection, arNoInteraction, 0}, S_OK, {{arDragTree, arMouseMove, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One handler serves all the cases, so rows left by the previous case would cause false
        // duplicates.
        handler->InteractionClearAll();
        // A failed `ASSERT_EQ` returns from the whole test body, so a bad `before` row also ends
        // the cases after it.
        for (const InteractionRecord& r : c.before)
            ASSERT_EQ(handler->InteractionAdd(r.action, r.mouseEvent, r.keyState), S_OK);
        EXPECT_EQ(handler->InteractionAdd(c.add.action, c.add.mouseEvent, c.add.keyState),
                  c.result);
        // An empty `after` has two meanings. With a failing result it stands for an untouched
        // table, so `before` is expected. With `S_OK` it really means an empty table, as when
        // `arNoInteraction` is added to an empty one.
        const bool unchanged = c.after.empty() && c.result != S_OK;
        EXPECT_EQ(table(), unchanged ? c.before : c.after);
        if (FAILED(c.result)) {
            plat::com::ErrorRecord e;
            ASSERT_TRUE(plat::com::takeErrorInfo(e));
            // The error record carries the control's interface id, although the call was made on
            // the handler.
            EXPECT_EQ(e.iid, IID_IArX);
            EXPECT_EQ(e.description.view(), c.result == kAlreadyDefined
                                                ? u"The user action is already defined"
                                                : u"The requested interaction is invalid.");
        }
    }
}

TEST_F(InputHandler, MouseAndKeyCallsNeedTheControlsIArX)
{
    // This is a live COM object that does not offer `IArX`, so the loop covers a failed interface
    // query as well as a null pointer.
    auto notAControl = makeObject<test::FakeSelection>(0);
    // The cast gives both list elements the type `IUnknown*`. With a bare `nullptr` the element
    // type of the list could not be deduced.
    for (IUnknown* unk : {static_cast<IUnknown*>(nullptr), notAControl->identity()}) {
        EXPECT_EQ(handler->ButtonClick(unk, 1, 0, 0, 0), kNoInterface);
        EXPECT_EQ(handler->ButtonDblClick(unk, 1, 1, 0, 0), kNoInterface);
        EXPECT_EQ(handler->ButtonDown(unk, 1, 1, 0, 0), kNoInterface);
        EXPECT_EQ(handler->MouseMove(unk, 0, 0, 0), kNoInterface);
        // Key 112 is one the handler acts on, as the F1 gesture case shows, so the call has a
        // reason to need the control. The key members tested further down use 65.
        EXPECT_EQ(handler->KeyDown(unk, 112, 1, 0), kNoInterface);
        plat::com::ErrorRecord e;
        ASSERT_TRUE(plat::com::takeErrorInfo(e));
        EXPECT_EQ(e.iid, IID_IArX);
        EXPECT_EQ(e.description.view(),
                  u"A needed COM Interface was not found execution could not continue");
        // The members that do nothing ask for nothing.
        EXPECT_EQ(handler->ButtonUp(unk, 1, 0, 0, 0), S_OK);
        EXPECT_EQ(handler->KeyPressed(unk, 65, 1, 0), S_OK);
        EXPECT_EQ(handler->KeyUp(unk, 65, 1, 0), S_OK);
    }
}

TEST_F(InputHandler, FailuresOfTheModeAndHitTestEndTheCall)
{
    arx->uiModeResult = hr(0x80042002);
    EXPECT_EQ(handler->ButtonClick(control(), 1, 0, 0, 0), hr(0x80042002));
    // The mode query has to succeed again, or the calls below would stop there and never reach the
    // failing hit test.
    arx->uiModeResult = S_OK;
    arx->hitTestResult = hr(0x80042005);
    EXPECT_EQ(handler->ButtonDown(control(), 1, 1, 0, 0), hr(0x80042005));
    EXPECT_EQ(handler->ButtonClick(control(), 1, 0, 0, 0), hr(0x80042005));
    // A failed hit test must not pass for a hit on nothing. In Windows mode a plain click on
    // nothing calls `ClearSelection()`, which would lose the user's selection because of an error.
    EXPECT_TRUE(arx->calls.empty());
}

// ---- UI modes and their tables

TEST_F(InputHandler, TheFirstEventLoadsTheModesTableAndAModeChangeReplacesIt)
{
    // Written from the documented defaults, row by row.
    const std::vector<InteractionRecord> windows = {
        {0, 3, 5}, {1, 3, 1}, {2, 3, 33}, {3, 0, 0}, {3, 0, 32}, {4, 0, 8}, {5, 0, 4}};
    // Each row is action, mouse event, key state, in the order the table must hold them. `{1, 3,
    // 5}` is an OLE drag on a move with key state 5, the left button (1) plus Shift (4), and the
    // case `TesselShiftDragIsAnOleDrag` plays that gesture.
    const std::vector<InteractionRecord> tessel = {{0, 3, 1},  {0, 3, 9}, {1, 3, 5},
                                                   {2, 3, 33}, {3, 0, 4}, {4, 0, 12},
                                                   {5, 0, 0},  {5, 0, 32}, {5, 0, 8}};
    // Nothing is loaded at construction, because the mode is learned from the control that sends
    // the first event.
    EXPECT_TRUE(table().empty());
    arx->uiMode = arWindowsMode;
    ASSERT_EQ(handler->MouseMove(control(), 0, 1, 1), S_OK);
    EXPECT_EQ(table(), windows);

    // Client mode keeps what the previous mode left, and the host's additions.
    arx->uiMode = arClientMode;
    // The switch to client mode is announced by a key event here, while the other steps use mouse
    // events. The table must come through unchanged.
    ASSERT_EQ(handler->KeyDown(control(), 65, 1, 0), S_OK);
    EXPECT_EQ(table(), windows);

    arx->uiMode = arTesselMode;
    // The result must equal the Tessel rows alone, so the new mode's table replaces the Windows
    // rows and is not appended to them.
    ASSERT_EQ(handler->ButtonDown(control(), 1, 1, 1, 1), S_OK);
    EXPECT_EQ(table(), tessel);

    // The same mode again does not reload: a host's change survives.
    handler->InteractionAdd(arSelection, arNoInteraction, 0);
    ASSERT_EQ(handler->ButtonClick(control(), 1, 0, 1, 1), S_OK);
    // Tessel has nine rows and just one of them, `{3, 0, 4}`, selects, so eight remain. A reload
    // on the click would bring the count back to nine.
    EXPECT_EQ(table().size(), tessel.size() - 1);
}

TEST_F(InputHandler, AControlStartingInClientModeKeepsExactlyWhatTheHostAdded)
{
    arx->uiMode = arClientMode;
    // The row is added before any event has arrived. The first event then finds client mode and
    // must neither clear the row nor add defaults to it.
    ASSERT_EQ(handler->InteractionAdd(arDragTree, arMouseMove, arLeftButton), S_OK);
    overNothing();
    ASSERT_EQ(handler->ButtonDown(control(), 1, 1, 100, 100), S_OK);
    // The fractions show how the target is rounded: (104.5, 90.25) reaches the control as (104,
    // 90).
    ASSERT_EQ(handler->MouseMove(control(), arLeftButton, 104.5f, 90.25f), S_OK);
    // This click hits nothing and has no row in the table, so it must not produce the
    // `ClearSelection()` that Windows mode would give.
    ASSERT_EQ(handler->ButtonClick(control(), 1, 0, 104, 90), S_OK);
    // The parentheses around the vector keep the commas inside its braces from splitting the
    // macro's arguments.
    EXPECT_EQ(table(), (std::vector<InteractionRecord>{{arDragTree, arMouseMove, arLeftButton}}));
    EXPECT_EQ(arx->calls, Calls{"AnimatePointToPoint(100,100,104,90,-,1)"});
}

// ---- Gestures

struct Gesture {
    enum Kind { Down, Move, Click, Dbl, Key } kind;
    LONG button; // the key code for Key
    // Buttons and modifier keys held during the event, combined as bits. A `Down` from the helper
    // below includes its own button here, whereas a `Click` lists just what is still held.
    LONG flags;
    float x, y;
};

// One row of the table. `name` becomes part of the googletest name, so it must be unique and made
// of letters, digits and underscores. `calls` is the complete expected log, and an empty list
// means that the gestures must leave the control alone.
struct GestureCase {
    const char* name;
    LONG mode;
    LONG hitFlags; // the part of node 5 under the cursor; 0: nothing there
    std::vector<Gesture> gestures;
    Calls calls;
    // The default lets most rows leave this out; an empty function is skipped when the case runs.
    std::function<void(FakeArX&)> setup = {};
};

// Each row runs as a test of its own with a new fixture, so drag points and highlights do not
// carry over between rows.
class Gestures : public InputHandler, public ::testing::WithParamInterface<GestureCase> {};

// Plays a row's gestures in order on one handler. The state from earlier gestures matters: a drag
// needs the point of the `Down` before it, and each further move continues from the last one.
TEST_P(Gestures, MakeTheseCalls)
{
    const GestureCase& c = GetParam();
    arx->uiMode = c.mode;
    if (c.hitFlags)
        overNode(c.hitFlags);
    else
        overNothing();
    // The setup runs after the hit is in place, so it can prepare a state that conflicts with it.
    // One hover case marks node 5 under parent 4 as highlighted while the cursor is over node 5
    // under parent 3. The handler must then move the highlight and hide and show the duplicates
    // again, although the node id is the same.
    if (c.setup)
        c.setup(*arx);
    // The hit stays the same for the whole row, so in a drag the cursor is still over the same
    // node, or over nothing, after each move.
    for (const Gesture& g : c.gestures) {
        HRESULT h = S_OK;
        switch (g.kind) {
        case Gesture::Down:
            h = handler->ButtonDown(control(), g.button, g.flags, g.x, g.y);
            break;
        case Gesture::Move:
            h = handler->MouseMove(control(), g.flags, g.x, g.y);
            break;
        case Gesture::Click:
            h = handler->ButtonClick(control(), g.button, g.flags, g.x, g.y);
            break;
        case Gesture::Dbl:
            h = handler->ButtonDblClick(control(), g.button, g.flags, g.x, g.y);
            break;
        case Gesture::Key:
            h = handler->KeyDown(control(), g.button, 1, g.flags);
            break;
        }
        // A gesture without a matching record still returns `S_OK`; doing nothing is not an error.
        EXPECT_EQ(h, S_OK);
    }
    // The whole log is compared, so an extra, missing or reordered call fails the row. When the
    // view is dragged, the start point keeps its fraction and the target loses it: after a move to
    // (130.6, 140.2), the next one to (150, 150) logs
    // `AnimatePointToPoint(130.6,140.2,150,150,-,1)`. `StretchDrag` logs the new point first and
    // the previous one after it.
    EXPECT_EQ(arx->calls, c.calls);
}

// The button is passed twice, as the one that changed and as part of the held state, since it is
// already down when the event arrives.
Gesture down(LONG button, float x, float y) { return {Gesture::Down, button, button, x, y}; }
Gesture move(LONG flags, float x, float y) { return {Gesture::Move, 0, flags, x, y}; }
// The default point has fractions so that rounding shows: `MoveToCenter` is expected with (10,
// 20), where rounding to nearest would turn 10.7 into 11.
Gesture click(LONG button, LONG flags, float x = 10.7f, float y = 20.2f)
{
    return {Gesture::Click, button, flags, x, y};
}
Gesture dbl(LONG button, LONG flags) { return {Gesture::Dbl, button, flags, 10, 20}; }
// The key code travels in `button`, and the runner passes it on as the first argument after the
// control.
Gesture key(LONG code) { return {Gesture::Key, code, 0, 0, 0}; }

void automaticOleDrag(FakeArX& a) { a.oleDragMode = arOleDragAutomatic; }
// The bit is added with `|=`, so the fake's other style bits stay as they were.
void highlighting(FakeArX& a) { a.style |= arHighlighting; }
void selectedItem7(FakeArX& a) { a.selectedItem = 7; }

constexpr LONG L = arLeftButton, R = arRightButton;
constexpr LONG kText = arHitText, kIcon = arHitIcon;

// clang-format off
const GestureCase kGestureCases[] = {
    // Windows mode.
    {"WinClickSelects", arWindowsMode, kText, {click(L, 0)}, {"Selected(5,-1)"}},
    {"WinAltClickSelects", arWindowsMode, kIcon, {click(L, arAlt)}, {"Selected(5,-1)"}},
    {"WinClickOnNothingClears", arWindowsMode, 0, {click(L, 0)}, {"ClearSelection()"}},
    {"WinShiftClickCentres", arWindowsMode, kIcon, {click(L, arShift)}, {"MoveToCenter(5,10,20,3)"}},
    {"WinShiftClickOnNothingCentresThePoint", arWindowsMode, 0, {click(L, arShift)}, {"MoveToCenter(0,10,20,0)"}},
    {"WinCtrlClickToggles", arWindowsMode, kText, {click(L, arCtrl)}, {"ToggleSelection(5)"}},
    {"WinCtrlClickOnNothing", arWindowsMode, 0, {click(L, arCtrl)}, {}},
    {"WinRightClickHasNoRecord", arWindowsMode, kText, {click(R, 0)}, {}},
    {"WinMiddleClickLooksUpRightClicks", arWindowsMode, kText, {click(arMiddleButton, 0)}, {}},
    {"WinDoubleClickHasNoRecord", arWindowsMode, kText, {dbl(L, L)}, {}},
    {"WinPlusMinusTogglesAndKeepsTheNodeInPlace", arWindowsMode, arHitPlusMinus | arHitNodeArea,
     {click(L, arCtrl)}, {"Expanded(5,3,-1)", "SetViewState(5,110,120,0,3)", "AnimateEdits(-)"}},
    {"WinPlusMinusCollapsesAnExpandedNode", arWindowsMode, arHitPlusMinus, {click(L, 0)},
     {"Expanded(5,3,0)", "SetViewState(5,110,120,0,3)", "AnimateEdits(-)"},
     [](FakeArX& a) { a.expanded.insert(5); }},
    {"WinPlusMinusWithTheRightButtonIsAClick", arWindowsMode, arHitPlusMinus, {click(R, 0)}, {}},
    {"WinSurrogateCueIsTheControls", arWindowsMode, arHitSurrogateCue | kText, {click(L, 0)}, {}},
    {"WinShiftDragCarriesTheNode", arWindowsMode, kText,
     {down(L, 100, 100), move(L | arShift, 130.6f, 140.2f), move(L | arShift, 150, 150)},
     {"AnimateNodeToPoint(5,140,160,-,1,3)", "AnimateNodeToPoint(5,160,170,-,1,3)"}},
    {"WinShiftDragOnNothingDragsTheViewFromTheLastMove", arWindowsMode, 0,
     {down(L, 100, 100), move(L | arShift, 130.6f, 140.2f), move(L | arShift, 150, 150)},
     {"AnimatePointToPoint(100,100,130,140,-,1)", "AnimatePointToPoint(130.6,140.2,150,150,-,1)"}},
    {"WinDragStartsAnOleDragWhenAutomatic", arWindowsMode, kText,
     {down(L, 100, 100), move(L, 101, 101)}, {"OLEDrag()"}, automaticOleDrag},
    {"WinDragWithManualOleDragDoesNothing", arWindowsMode, kText,
     {down(L, 100, 100), move(L, 101, 101)}, {}},
    {"WinAltDragStretches", arWindowsMode, 0,
     {down(L, 100, 100), move(L | arAlt, 120.5f, 80), move(L | arAlt, 130, 90)},
     {"StretchDrag(120,80,100,100)", "StretchDrag(130,90,120.5,80)"}},
    {"WinF1ShowsAndF2HidesTheSelectedNodesDuplicates", arWindowsMode, 0,
     {key(112), key(113), key(114)}, {"ShowDuplicateNodes(7,-1,-)", "ShowDuplicateNodes(7,0,-)"},
     selectedItem7},
    // Hover highlighting.
    {"HoverHighlightsTheNodeAndItsDuplicatesOnce", arWindowsMode, kText,
     {move(0, 5, 5), move(0, 6, 6)}, {"DropHighlight(5,3)", "ShowDuplicateNodes(5,-1,-)"},
     highlighting},
    {"HoverOffTheNodeTakesTheHighlightAway", arWindowsMode, 0, {move(0, 5, 5)},
     {"DropHighlight(0,0)", "ShowDuplicateNodes(9,0,-)"},
     [](FakeArX& a) { highlighting(a); a.highlight = 9; a.highlightParent = 2; }},
    {"HoverMovesFromOneOccurrenceToAnother", arWindowsMode, kText, {move(0, 5, 5)},
     {"DropHighlight(5,3)", "ShowDuplicateNodes(5,0,-)", "ShowDuplicateNodes(5,-1,-)"},
     [](FakeArX& a) { highlighting(a); a.highlight = 5; a.highlightParent = 4; }},
    {"StretchingStillHovers", arWindowsMode, kText, {move(L | arAlt, 5, 5)},
     {"StretchDrag(5,5,0,0)", "DropHighlight(5,3)", "ShowDuplicateNodes(5,-1,-)"}, highlighting},
    {"DraggingTheTreeDoesNotHover", arWindowsMode, kText,
     {down(L, 100, 100), move(L | arShift, 100, 100)}, {"AnimateNodeToPoint(5,110,120,-,1,3)"},
     highlighting},
    {"NoHoverWithoutHighlightingStyle", arWindowsMode, kText, {move(0, 5, 5)}, {}},
    // Tessel mode.
    {"TesselClickCentres", arTesselMode, kText, {click(L, 0)}, {"MoveToCenter(5,10,20,3)"}},
    {"TesselCtrlClickCentres", arTesselMode, kText, {click(L, arCtrl)}, {"MoveToCenter(5,10,20,3)"}},
    {"TesselShiftClickSelects", arTesselMode, kText, {click(L, arShift)}, {"Selected(5,-1)"}},
    {"TesselShiftCtrlClickToggles", arTesselMode, kText, {click(L, arShift | arCtrl)},
     {"ToggleSelection(5)"}},
    {"TesselDragCarriesTheNode", arTesselMode, kText, {down(L, 100, 100), move(L, 90, 95)},
     {"AnimateNodeToPoint(5,100,115,-,1,3)"}},
    {"TesselCtrlDragCarriesTheNode", arTesselMode, kText, {down(L, 100, 100), move(L | arCtrl, 90, 95)},
     {"AnimateNodeToPoint(5,100,115,-,1,3)"}},
    {"TesselShiftDragIsAnOleDrag", arTesselMode, kText, {down(L, 100, 100), move(L | arShift, 90, 95)},
     {"OLEDrag()"}, automaticOleDrag},
    // Client mode: only what the host added.
    {"ClientPlainClickDoesNothing", arClientMode, kText, {click(L, 0), move(L, 3, 3)}, {}},
    {"ClientPlusMinusStillToggles", arClientMode, arHitPlusMinus, {click(L, 0)},
     {"Expanded(5,3,-1)", "SetViewState(5,110,120,0,3)", "AnimateEdits(-)"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(InputHandler, Gestures, ::testing::ValuesIn(kGestureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Label editing by a second click

TEST_F(InputHandler, ASecondClickOnTheSelectedNodeStartsLabelEditing)
{
    struct Click {
        // The value of the tick source during this click, in milliseconds. It is absolute and not
        // a delay since the previous click.
        DWORD at;
        LONG hitFlags;
        LONG flags;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        Calls calls;
        // Automatic editing is the default, so just the manual case has to name a value.
        LONG labelEdit = arAutomatic;
    };
    // A plain text click arms the timer, and a later plain click on the selected node edits if
    // more than 200 ms have passed since the arming click. With clicks at 1000, 1150 and 1250, the
    // last one edits because it is 250 ms after the first; the early click did not restart the
    // timer. The elapsed time is an unsigned difference, so 0x50 minus 0xFFFFFF00 gives 0x150, or
    // 336 ms, across the wrap. Starting an edit disarms the timer, which is why a third click at
    // 1600 only arms it.
    const Case cases[] = {
        {"a text click, then one 201 ms later", {{1000, kText, 0}, {1201, kText, 0}},
         {"Selected(5,-1)", "StartLabelEdit(5,3)"}},
        {"200 ms is too soon", {{1000, kText, 0}, {1200, kText, 0}}, {"Selected(5,-1)"}},
        {"a click too soon leaves the timer armed",
         {{1000, kText, 0}, {1150, kText, 0}, {1250, kIcon, 0}},
         {"Selected(5,-1)", "StartLabelEdit(5,3)"}},
        {"the second click may hit the icon", {{1000, kText, 0}, {1300, kIcon, 0}},
         {"Selected(5,-1)", "StartLabelEdit(5,3)"}},
        {"an icon click does not arm", {{1000, kIcon, 0}, {1300, kText, 0}, {1400, kText, 0}},
         {"Selected(5,-1)"}},
        {"a third click arms again", {{1000, kText, 0}, {1300, kText, 0}, {1600, kText, 0}},
         {"Selected(5,-1)", "StartLabelEdit(5,3)"}},
        {"manual label editing only disarms", {{1000, kText, 0}, {1300, kText, 0}},
         {"Selected(5,-1)"}, arManual},
        {"a ctrl click disarms", {{1000, kText, 0}, {1100, kText, arCtrl}, {1300, kText, 0}},
         {"Selected(5,-1)", "ToggleSelection(5)", "Selected(5,-1)"}},
        {"a click without a record disarms", {{1000, kText, 0}, {1100, kText, arShift | arCtrl},
         {1300, kText, 0}}, {"Selected(5,-1)"}},
        {"the tick wraps", {{0xFFFFFF00u, kText, 0}, {0x50, kText, 0}},
         {"Selected(5,-1)", "StartLabelEdit(5,3)"}},
        // The tick reads 0 once in 49.7 days; that click still arms.
        {"a click at tick 0 arms", {{0, kText, 0}, {250, kText, 0}},
         {"Selected(5,-1)", "StartLabelEdit(5,3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects are replaced for each case, because the selection lives in the control and
        // the armed timer in the handler. Either one would affect the next case's first click.
        arx = makeObject<FakeArX>();
        handler = makeObject<ArInputHandler>();
        handler->setTickSource([this] { return now; });
        // This places node 5 under the cursor with no part set yet; each click below fills in its
        // own. Unlike in the gesture rows, 0 does not mean an empty spot here.
        overNode(0);
        arx->labelEdit = c.labelEdit;
        for (const Click& k : c.clicks) {
            // The tick and the hit part must be set before the click, as the handler reads both
            // during the call.
            now = k.at;
            arx->hitFlags = k.hitFlags;
            EXPECT_EQ(handler->ButtonClick(control(), L, k.flags, 10, 20), S_OK);
        }
        EXPECT_EQ(arx->calls, c.calls);
    }
}

TEST_F(InputHandler, AMoveWithoutARecordDisarmsTheTextClick)
{
    overNode(kText);
    now = 1000;
    ASSERT_EQ(handler->ButtonClick(control(), L, 0, 10, 20), S_OK);
    // The moves in the Windows table all include the left button, so a move with just the right
    // button finds no record. That alone must disarm the timer.
    ASSERT_EQ(handler->MouseMove(control(), arRightButton, 11, 21), S_OK);
    // At 300 ms after the first click the limit has passed, so a timer that was still armed would
    // start an edit.
    now = 1300;
    ASSERT_EQ(handler->ButtonClick(control(), L, 0, 10, 20), S_OK);
    EXPECT_EQ(arx->calls, Calls{"Selected(5,-1)"});
}

TEST_F(InputHandler, DraggingTheNodeDisarmsTheTextClick)
{
    overNode(kText);
    ASSERT_EQ(handler->ButtonClick(control(), L, 0, 10, 20), S_OK);
    // Pressing at (10, 20) leaves the node at (110, 120) an offset of (100, 100), so the move to
    // (11, 21) expects the node at (111, 121).
    ASSERT_EQ(handler->ButtonDown(control(), L, L, 10, 20), S_OK);
    ASSERT_EQ(handler->MouseMove(control(), L | arShift, 11, 21), S_OK);
    // 500 ms is well past the limit, so the missing `StartLabelEdit` can only come from the drag
    // and not from a click made too early.
    now += 500;
    ASSERT_EQ(handler->ButtonClick(control(), L, 0, 10, 20), S_OK);
    EXPECT_EQ(arx->calls, (Calls{"Selected(5,-1)", "AnimateNodeToPoint(5,111,121,-,1,3)"}));
}

// A double click reaches the double-click record for its own button only.
TEST_F(InputHandler, DoubleClickRecordsMatchTheirButton)
{
    // Client mode loads no defaults, so the row added below is the only one a double click could
    // match.
    arx->uiMode = arClientMode;
    overNode(kText);
    // Key state 0 is stored as the left button, which makes this a record for left double clicks
    // and not for any button.
    ASSERT_EQ(handler->InteractionAdd(arSelection, arDoubleClick, 0), S_OK);
    // The right button finds no record: the call succeeds and the log stays empty. The left double
    // click after it then shows that the record itself works.
    ASSERT_EQ(handler->ButtonDblClick(control(), R, R, 10, 20), S_OK);
    EXPECT_TRUE(arx->calls.empty());
    ASSERT_EQ(handler->ButtonDblClick(control(), L, L, 10, 20), S_OK);
    EXPECT_EQ(arx->calls, Calls{"Selected(5,-1)"});
}

} // namespace
} // namespace arbrix
