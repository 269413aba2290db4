// SPDX-License-Identifier: MIT
#include "hostcommon/arx.h"

#include <QWidget>

#include "platform/appfw/exceptions.h"
#include "platform/ole/embeddedcontrol.h"
#include "platform/ui/messages.h"

namespace qm {

using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Both assertions pin the C++ types to the width that kHandle puts in the call table. If a
// platform defined HDC as a pointer, or std::uintptr_t as a different integer type of the same
// size, the build would stop here rather than let a handle be narrowed or mismatched in a call.
static_assert(std::is_same_v<HDC, ULONGLONG>, "device contexts travel as VT_UI8");
// GetWindow returns the ULONGLONG from its call as a std::uintptr_t without a cast, which relies
// on this identity.
static_assert(std::is_same_v<std::uintptr_t, ULONGLONG>, "window handles travel as VT_UI8");

// The invocation kind is part of a call's identity: a property's getter and setter share one
// dispatch ID, and these flags alone tell the control which of them is meant.
constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
// A put-by-reference hands the property the object itself, while a plain put assigns a value. A
// control may support one and reject the other, so the two are not interchangeable in a row.
constexpr WORD kPutRef = DISPATCH_PROPERTYPUTREF;

// As a result type this marks a call that returns nothing. Rows without parameters leave out the
// argument list instead of using this tag.
constexpr VARTYPE kNone = VT_EMPTY;
constexpr VARTYPE kLong = VT_I4;
// The Out tags are for parameters the control writes back through a pointer. The matching wrapper
// parameter must therefore be a pointer to storage that stays valid for the whole call.
constexpr VARTYPE kLongOut = VT_BYREF | VT_I4;
constexpr VARTYPE kFloat = VT_R4;
constexpr VARTYPE kFloatOut = VT_BYREF | VT_R4;
constexpr VARTYPE kDouble = VT_R8;
constexpr VARTYPE kDoubleOut = VT_BYREF | VT_R8;
constexpr VARTYPE kBool = VT_BOOL;
// Automation's boolean is 16 bits wide with true stored as -1, so it does not have the same layout
// as the C++ bool used in the wrapper signatures.
constexpr VARTYPE kBoolOut = VT_BYREF | VT_BOOL;
constexpr VARTYPE kString = VT_BSTR;
constexpr VARTYPE kObject = VT_DISPATCH;
// Arguments of this type go by value and may hold any Automation type, so the wrapper fixes no
// type for them. The by-reference form below matches the Variant* parameters instead.
constexpr VARTYPE kVariant = VT_VARIANT;
constexpr VARTYPE kVariantRef = VT_BYREF | VT_VARIANT;
// Colours are OLE_COLORs: system colours (0x80000000 and up) do not fit a signed 32-bit value.
constexpr VARTYPE kColour = VT_UI4;
// Window handles and device contexts are pointer-sized.
constexpr VARTYPE kHandle = VT_UI8;

// clang-format off
constexpr DispatchCall kAnimateEdits = dispatchCall("AnimateEdits", 7, kMethod, kNone, {kVariantRef});
// A row reads as name, dispatch ID, invocation kind, result type, then argument types in call
// order. Here ID 8 is a method with no result taking a long, two floats, a variant, a variant by
// reference and a last variant, which is exactly the parameter order of the C++ method. Changing
// one side without the other breaks the call.
constexpr DispatchCall kAnimateNodeToPoint = dispatchCall("AnimateNodeToPoint", 8, kMethod, kNone, {kLong, kFloat, kFloat, kVariant, kVariantRef, kVariant});
constexpr DispatchCall kAnimatePointToPoint = dispatchCall("AnimatePointToPoint", 9, kMethod, kNone, {kFloat, kFloat, kFloat, kFloat, kVariant, kVariantRef});
constexpr DispatchCall kAnimateRelayout = dispatchCall("AnimateRelayout", 10, kMethod, kNone, {kLong, kVariant, kVariant, kVariantRef});
// Getter and setter are separate rows with the same ID, 11 here. The getter has a result and no
// arguments; the setter has no result and takes the value.
constexpr DispatchCall kGetAnimationSpeed = dispatchCall("GetAnimationSpeed", 11, kGet, kDouble);
constexpr DispatchCall kSetAnimationSpeed = dispatchCall("SetAnimationSpeed", 11, kPut, kNone, {kDouble});
constexpr DispatchCall kGetData = dispatchCall("GetData", 25, kGet, kObject);
constexpr DispatchCall kGetDataLocator = dispatchCall("GetDataLocator", 28, kGet, kString);
constexpr DispatchCall kSetDataLocator = dispatchCall("SetDataLocator", 28, kPut, kNone, {kString});
// This property takes an argument even when read. Its setter repeats that argument first and puts
// the new value after it, the order Automation expects for a property with parameters.
constexpr DispatchCall kGetDropHighlight = dispatchCall("GetDropHighlight", 30, kGet, kLong, {kVariantRef});
constexpr DispatchCall kSetDropHighlight = dispatchCall("SetDropHighlight", 30, kPut, kNone, {kVariantRef, kLong});
constexpr DispatchCall kEnsureVisible = dispatchCall("EnsureVisible", 31, kMethod, kBool, {kLong, kVariant});
constexpr DispatchCall kGetExpanded = dispatchCall("GetExpanded", 33, kGet, kBool, {kLong, kVariant});
// The new value comes last: node, parent, then the boolean. Swapping the last two would send the
// state as the parent.
constexpr DispatchCall kSetExpanded = dispatchCall("SetExpanded", 33, kPut, kNone, {kLong, kVariant, kBool});
constexpr DispatchCall kGetFullPath = dispatchCall("GetFullPath", 39, kGet, kString, {kLong});
constexpr DispatchCall kGetNearestNode = dispatchCall("GetNearestNode", 41, kMethod, kLong, {kFloat, kFloat, kVariantRef});
// The out-parameters sit between two inputs, so position matters: the node goes in, two floats and
// a boolean come back, and the parent goes in by value.
constexpr DispatchCall kGetNodePosition = dispatchCall("GetNodePosition", 42, kMethod, kNone, {kLong, kFloatOut, kFloatOut, kBoolOut, kVariant});
constexpr DispatchCall kGetNodeArea = dispatchCall("GetNodeArea", 43, kMethod, kNone, {kLong, kFloatOut, kFloatOut, kFloatOut, kFloatOut, kVariant});
// All five parameters are by reference, including the node, so the caller supplies storage for
// each of them. The matching SetViewState row takes the same five by value.
constexpr DispatchCall kGetViewState = dispatchCall("GetViewState", 45, kMethod, kNone, {kLongOut, kFloatOut, kFloatOut, kDoubleOut, kVariantRef});
constexpr DispatchCall kGetGraph = dispatchCall("GetGraph", 46, kGet, kObject);
// The graph is assigned by reference only; there is no plain put row for ID 46, so a wrapper for
// one would need a new row.
constexpr DispatchCall kSetRefGraph = dispatchCall("SetRefGraph", 46, kPutRef, kNone, {kObject});
constexpr DispatchCall kGetHideSelection = dispatchCall("GetHideSelection", 49, kGet, kBool);
constexpr DispatchCall kSetHideSelection = dispatchCall("SetHideSelection", 49, kPut, kNone, {kBool});
constexpr DispatchCall kHitTest = dispatchCall("HitTest", 52, kMethod, kLong, {kFloat, kFloat, kLongOut, kVariantRef});
constexpr DispatchCall kGetLabelEdit = dispatchCall("GetLabelEdit", 63, kGet, kLong);
constexpr DispatchCall kSetLabelEdit = dispatchCall("SetLabelEdit", 63, kPut, kNone, {kLong});
constexpr DispatchCall kGetLayoutFirstToLast = dispatchCall("GetLayoutFirstToLast", 68, kGet, kBool);
constexpr DispatchCall kSetLayoutFirstToLast = dispatchCall("SetLayoutFirstToLast", 68, kPut, kNone, {kBool});
constexpr DispatchCall kGetLayoutFraction = dispatchCall("GetLayoutFraction", 69, kGet, kDouble);
constexpr DispatchCall kSetLayoutFraction = dispatchCall("SetLayoutFraction", 69, kPut, kNone, {kDouble});
constexpr DispatchCall kGetLayoutOrientation = dispatchCall("GetLayoutOrientation", 70, kGet, kDouble);
constexpr DispatchCall kSetLayoutOrientation = dispatchCall("SetLayoutOrientation", 70, kPut, kNone, {kDouble});
constexpr DispatchCall kGetLayoutStyle = dispatchCall("GetLayoutStyle", 71, kGet, kLong);
constexpr DispatchCall kSetLayoutStyle = dispatchCall("SetLayoutStyle", 71, kPut, kNone, {kLong});
constexpr DispatchCall kGetLinkShape = dispatchCall("GetLinkShape", 73, kGet, kLong);
constexpr DispatchCall kSetLinkShape = dispatchCall("SetLinkShape", 73, kPut, kNone, {kLong});
constexpr DispatchCall kGetLinkStyle = dispatchCall("GetLinkStyle", 74, kGet, kLong);
constexpr DispatchCall kSetLinkStyle = dispatchCall("SetLinkStyle", 74, kPut, kNone, {kLong});
constexpr DispatchCall kOLEDrag = dispatchCall("OLEDrag", 91, kMethod, kNone);
constexpr DispatchCall kGetOLEDragMode = dispatchCall("GetOLEDragMode", 93, kGet, kLong);
constexpr DispatchCall kSetOLEDragMode = dispatchCall("SetOLEDragMode", 93, kPut, kNone, {kLong});
constexpr DispatchCall kGetOLEDropMode = dispatchCall("GetOLEDropMode", 95, kGet, kLong);
constexpr DispatchCall kSetOLEDropMode = dispatchCall("SetOLEDropMode", 95, kPut, kNone, {kLong});
constexpr DispatchCall kGetPainter = dispatchCall("GetPainter", 99, kGet, kObject);
constexpr DispatchCall kGetPathSeparator = dispatchCall("GetPathSeparator", 103, kGet, kString);
constexpr DispatchCall kSetPathSeparator = dispatchCall("SetPathSeparator", 103, kPut, kNone, {kString});
// The device context is passed in a 64-bit slot, since a 32-bit tag could cut off the upper half
// of a handle.
constexpr DispatchCall kPrintView = dispatchCall("PrintView", 107, kMethod, kNone, {kHandle, kVariant, kVariant, kVariant, kVariant});
constexpr DispatchCall kRefresh = dispatchCall("Refresh", 110, kMethod, kNone, {kVariant});
constexpr DispatchCall kGetSelected = dispatchCall("GetSelected", 120, kGet, kBool, {kLong});
constexpr DispatchCall kSetSelected = dispatchCall("SetSelected", 120, kPut, kNone, {kLong, kBool});
constexpr DispatchCall kGetSelectedItem = dispatchCall("GetSelectedItem", 122, kGet, kLong);
constexpr DispatchCall kSetSelectedItem = dispatchCall("SetSelectedItem", 122, kPut, kNone, {kLong});
constexpr DispatchCall kGetSelectedNodes = dispatchCall("GetSelectedNodes", 123, kGet, kObject);
// Although it mirrors GetViewState, this is a method with its own ID, 124 against 45, and not the
// put half of a property. The two rows cannot be merged under one ID.
constexpr DispatchCall kSetViewState = dispatchCall("SetViewState", 124, kMethod, kNone, {kLong, kFloat, kFloat, kDouble, kVariant});
// The argument is the node and the result is a long rather than a boolean, unlike GetSelected, so
// callers receive a value and not just yes or no.
constexpr DispatchCall kGetSpotlighted = dispatchCall("GetSpotlighted", 133, kGet, kLong, {kLong});
constexpr DispatchCall kSetSpotlighted = dispatchCall("SetSpotlighted", 133, kPut, kNone, {kLong, kLong});
constexpr DispatchCall kGetSpotlightedNodes = dispatchCall("GetSpotlightedNodes", 134, kGet, kObject);
constexpr DispatchCall kStartLabelEdit = dispatchCall("StartLabelEdit", 135, kMethod, kNone, {kVariant, kVariant});
constexpr DispatchCall kGetStyle = dispatchCall("GetStyle", 136, kGet, kLong);
constexpr DispatchCall kSetStyle = dispatchCall("SetStyle", 136, kPut, kNone, {kLong});
constexpr DispatchCall kGetToolTips = dispatchCall("GetToolTips", 142, kGet, kBool);
constexpr DispatchCall kSetToolTips = dispatchCall("SetToolTips", 142, kPut, kNone, {kBool});
// Read-only in this table: ID 145 has a get row and no put row.
constexpr DispatchCall kGetVisibleNode = dispatchCall("GetVisibleNode", 145, kGet, kBool, {kLong, kVariant});
// The unsigned colour type matters here. The system colour 0x80000005 is 2147483653, but read as a
// signed 32-bit value it would be -2147483643.
constexpr DispatchCall kGetQuantityColor = dispatchCall("GetQuantityColor", 146, kGet, kColour);
constexpr DispatchCall kSetQuantityColor = dispatchCall("SetQuantityColor", 146, kPut, kNone, {kColour});
constexpr DispatchCall kDoProperties = dispatchCall("DoProperties", 153, kMethod, kNone);
constexpr DispatchCall kGetUIMode = dispatchCall("GetUIMode", 154, kGet, kLong);
constexpr DispatchCall kSetUIMode = dispatchCall("SetUIMode", 154, kPut, kNone, {kLong});
constexpr DispatchCall kCenterNode = dispatchCall("CenterNode", 158, kMethod, kNone, {kLong, kVariant, kVariant});
constexpr DispatchCall kCenterPoint = dispatchCall("CenterPoint", 159, kMethod, kNone, {kFloat, kFloat, kVariantRef});
constexpr DispatchCall kGetTextSizeMode = dispatchCall("GetTextSizeMode", 161, kGet, kLong);
constexpr DispatchCall kSetTextSizeMode = dispatchCall("SetTextSizeMode", 161, kPut, kNone, {kLong});
constexpr DispatchCall kGetStretchFactor = dispatchCall("GetStretchFactor", 165, kGet, kDouble);
constexpr DispatchCall kSetStretchFactor = dispatchCall("SetStretchFactor", 165, kPut, kNone, {kDouble});
constexpr DispatchCall kInteractionClearAll = dispatchCall("InteractionClearAll", 174, kMethod, kNone);
constexpr DispatchCall kInteractionAdd = dispatchCall("InteractionAdd", 175, kMethod, kNone, {kLong, kLong, kLong});
constexpr DispatchCall kStretchDrag = dispatchCall("StretchDrag", 177, kMethod, kNone, {kFloat, kFloat, kFloat, kFloat});
constexpr DispatchCall kSetInMotion = dispatchCall("SetInMotion", 183, kMethod, kNone, {kBool});
// IDs 184 to 187 repeat HitTest, GetNodePosition, GetNodeArea and GetViewState with variants by
// reference in place of typed out-pointers. They have IDs of their own because one ID cannot carry
// two parameter lists.
constexpr DispatchCall kHitTestVariant = dispatchCall("HitTestVariant", 184, kMethod, kLong, {kFloat, kFloat, kVariantRef, kVariantRef});
// Only the coordinates become variants; the visibility flag is still a typed boolean
// out-parameter, so this row mixes both styles.
constexpr DispatchCall kGetNodePositionVariant = dispatchCall("GetNodePositionVariant", 185, kMethod, kNone, {kLong, kVariantRef, kVariantRef, kBoolOut, kVariant});
constexpr DispatchCall kGetNodeAreaVariant = dispatchCall("GetNodeAreaVariant", 186, kMethod, kNone, {kLong, kVariantRef, kVariantRef, kVariantRef, kVariantRef, kVariant});
constexpr DispatchCall kGetViewStateVariant = dispatchCall("GetViewStateVariant", 187, kMethod, kNone, {kVariantRef, kVariantRef, kVariantRef, kVariantRef, kVariantRef});
constexpr DispatchCall kGetSurrogateNodes = dispatchCall("GetSurrogateNodes", 213, kGet, kObject);
// The negative IDs from here on are the stock ones that OLE reserves for common control properties
// and methods, such as -501 for the background colour. They are fixed by the platform and must not
// be renumbered to follow the positive ones.
constexpr DispatchCall kGetBackColor = dispatchCall("GetBackColor", -501, kGet, kColour);
constexpr DispatchCall kSetBackColor = dispatchCall("SetBackColor", -501, kPut, kNone, {kColour});
constexpr DispatchCall kGetBorderStyle = dispatchCall("GetBorderStyle", -504, kGet, kLong);
constexpr DispatchCall kSetBorderStyle = dispatchCall("SetBorderStyle", -504, kPut, kNone, {kLong});
constexpr DispatchCall kGetFillColor = dispatchCall("GetFillColor", -510, kGet, kColour);
constexpr DispatchCall kSetFillColor = dispatchCall("SetFillColor", -510, kPut, kNone, {kColour});
constexpr DispatchCall kGetFont = dispatchCall("GetFont", -512, kGet, kObject);
// The font has both kinds of setter under ID -512, and only the flag separates this row from the
// next. Both take an object, so the argument type would not reveal a mix-up.
constexpr DispatchCall kSetFont = dispatchCall("SetFont", -512, kPut, kNone, {kObject});
constexpr DispatchCall kSetRefFont = dispatchCall("SetRefFont", -512, kPutRef, kNone, {kObject});
constexpr DispatchCall kGetForeColor = dispatchCall("GetForeColor", -513, kGet, kColour);
constexpr DispatchCall kSetForeColor = dispatchCall("SetForeColor", -513, kPut, kNone, {kColour});
constexpr DispatchCall kGetEnabled = dispatchCall("GetEnabled", -514, kGet, kBool);
constexpr DispatchCall kSetEnabled = dispatchCall("SetEnabled", -514, kPut, kNone, {kBool});
// The window handle is read-only and uses the pointer-sized tag. controlWindow depends on this row
// to find the widget.
constexpr DispatchCall kGetWindow = dispatchCall("GetWindow", -515, kGet, kHandle);
constexpr DispatchCall kGetTabStop = dispatchCall("GetTabStop", -516, kGet, kBool);
constexpr DispatchCall kSetTabStop = dispatchCall("SetTabStop", -516, kPut, kNone, {kBool});
constexpr DispatchCall kGetCaption = dispatchCall("GetCaption", -518, kGet, kString);
constexpr DispatchCall kSetCaption = dispatchCall("SetCaption", -518, kPut, kNone, {kString});
constexpr DispatchCall kGetAppearance = dispatchCall("GetAppearance", -520, kGet, kLong);
constexpr DispatchCall kSetAppearance = dispatchCall("SetAppearance", -520, kPut, kNone, {kLong});
constexpr DispatchCall kGetMousePointer = dispatchCall("GetMousePointer", -521, kGet, kLong);
constexpr DispatchCall kSetMousePointer = dispatchCall("SetMousePointer", -521, kPut, kNone, {kLong});
constexpr DispatchCall kGetMouseIcon = dispatchCall("GetMouseIcon", -522, kGet, kObject);
// The icon can be set by reference only, so the wrapper offers SetRefMouseIcon and no plain
// setter.
constexpr DispatchCall kSetRefMouseIcon = dispatchCall("SetRefMouseIcon", -522, kPutRef, kNone, {kObject});
constexpr DispatchCall kAboutBox = dispatchCall("AboutBox", -552, kMethod, kNone);

// clang-format on
constexpr const DispatchCall* kCalls[] = {
    &kAnimateEdits,
    &kAnimateNodeToPoint,
    &kAnimatePointToPoint,
    &kAnimateRelayout,
    &kGetAnimationSpeed,
    &kSetAnimationSpeed,
    &kGetData,
    &kGetDataLocator,
    &kSetDataLocator,
    &kGetDropHighlight,
    &kSetDropHighlight,
    &kEnsureVisible,
    &kGetExpanded,
    &kSetExpanded,
    &kGetFullPath,
    &kGetNearestNode,
    &kGetNodePosition,
    &kGetNodeArea,
    &kGetViewState,
    &kGetGraph,
    &kSetRefGraph,
    &kGetHideSelection,
    &kSetHideSelection,
    &kHitTest,
    &kGetLabelEdit,
    &kSetLabelEdit,
    &kGetLayoutFirstToLast,
    &kSetLayoutFirstToLast,
    &kGetLayoutFraction,
    &kSetLayoutFraction,
    &kGetLayoutOrientation,
    &kSetLayoutOrientation,
    &kGetLayoutStyle,
    &kSetLayoutStyle,
    &kGetLinkShape,
    &kSetLinkShape,
    &kGetLinkStyle,
    &kSetLinkStyle,
    &kOLEDrag,
    &kGetOLEDragMode,
    &kSetOLEDragMode,
    &kGetOLEDropMode,
    &kSetOLEDropMode,
    &kGetPainter,
    &kGetPathSeparator,
    &kSetPathSeparator,
    &kPrintView,
    &kRefresh,
    &kGetSelected,
    &kSetSelected,
    &kGetSelectedItem,
    &kSetSelectedItem,
    &kGetSelectedNodes,
    &kSetViewState,
    &kGetSpotlighted,
    &kSetSpotlighted,
    &kGetSpotlightedNodes,
    &kStartLabelEdit,
    &kGetStyle,
    &kSetStyle,
    &kGetToolTips,
    &kSetToolTips,
    &kGetVisibleNode,
    &kGetQuantityColor,
    &kSetQuantityColor,
    &kDoProperties,
    &kGetUIMode,
    &kSetUIMode,
    &kCenterNode,
    &kCenterPoint,
    &kGetTextSizeMode,
    &kSetTextSizeMode,
    &kGetStretchFactor,
    &kSetStretchFactor,
    &kInteractionClearAll,
    &kInteractionAdd,
    &kStretchDrag,
    &kSetInMotion,
    &kHitTestVariant,
    &kGetNodePositionVariant,
    &kGetNodeAreaVariant,
    &kGetViewStateVariant,
    &kGetSurrogateNodes,
    &kGetBackColor,
    &kSetBackColor,
    &kGetBorderStyle,
    &kSetBorderStyle,
    &kGetFillColor,
    &kSetFillColor,
    &kGetFont,
    &kSetFont,
    &kSetRefFont,
    &kGetForeColor,
    &kSetForeColor,
    &kGetEnabled,
    &kSetEnabled,
    &kGetWindow,
    &kGetTabStop,
    &kSetTabStop,
    &kGetCaption,
    &kSetCaption,
    &kGetAppearance,
    &kSetAppearance,
    &kGetMousePointer,
    &kSetMousePointer,
    &kGetMouseIcon,
    &kSetRefMouseIcon,
    &kAboutBox,
};

// Tells at compile time whether a row is in kCalls. Being consteval, it costs nothing at run time
// and its answer can feed a static_assert.
template <const DispatchCall& C>
consteval bool listed()
{
    // Rows are compared by address and not by content, so a second row with identical values would
    // still count as unlisted until its own address is added.
    for (const DispatchCall* c : kCalls)
        if (c == &C)
            return true;
    // Reaching this point makes the assertion in call fail, so a row that was declared and used
    // but left out of kCalls is a build error.
    return false;
}

} // namespace

// Single path for the wrapper methods below. The row is a template argument, so its types are
// known at compile time, while the argument types are deduced and taken by value: a const Variant&
// or const QString& is copied here, and a pointer still points at the caller's storage. R cannot
// be deduced, so methods with a result name it explicitly.
template <const DispatchCall& C, class R, class... A>
R CArX::call(A... args)
{
    // dispatchCalls publishes kCalls, so this check keeps the published list from missing a row
    // that the wrapper really uses. It does not catch the reverse, a listed row that nothing
    // calls.
    static_assert(listed<C>(), "every row the wrapper calls is in its table");
    return invoke<C, R>(args...);
}

CArX::CArX() = default;

// Only a control made by Create is destroyed here. After bindControl m_owned is empty, so the
// bound control outlives the wrapper and just loses the wrapper's reference.
CArX::~CArX()
{
    // The wrapper's reference goes before the embedding closes the control.
    releaseDispatch();
    // Does nothing when the wrapper owns no control.
    m_owned.reset();
}

// The span views a static array, so it stays valid for the life of the program and the caller owns
// nothing.
std::span<const DispatchCall* const> CArX::dispatchCalls()
{
    return kCalls;
}

// Makes a new control and takes ownership of it. The members are assigned only after both the
// control and its dispatch interface have been obtained, so a false return leaves the wrapper as
// it was. A wrapper that already has a control, whether created or bound, refuses a second one.
bool CArX::Create(QWidget* parent, const QRect& rect, int id, DWORD style)
{
    if (!parent || m_embedding)
        return false;
    // Held in a local until everything has succeeded, so an early return destroys the half-made
    // control automatically.
    auto embedding = std::make_unique<plat::ole::EmbeddedControl>();
    // A RECT's right and bottom edges lie one past the last pixel, while QRect::right() and
    // bottom() name the last pixel itself. For a rectangle at 10,20 of size 100 by 50 this gives
    // 110 and 70; using right() and bottom() would give 109 and 69 and lose a pixel each way.
    const RECT position{rect.left(), rect.top(), rect.left() + rect.width(),
                        rect.top() + rect.height()};
    if (FAILED(embedding->create(kClassId, parent, position)))
        return false;
    ComPtr<IDispatch> dispatch = embedding->as<IDispatch>();
    // A control without IDispatch could not serve any of the calls below, so it counts as a failed
    // creation.
    if (!dispatch)
        return false;
    // Must come before controlWindow, which returns null while no dispatch interface is attached.
    attachDispatch(std::move(dispatch));
    m_owned = std::move(embedding);
    // m_embedding is the plain pointer that the rest of the class uses, whether the control is
    // owned or bound. Here it points into m_owned and must never outlive it.
    m_embedding = m_owned.get();
    m_id = id;
    // May be null when the control reports no window or one that is not a QWidget. Creation still
    // succeeds, so users of m_widget must check it.
    m_widget = controlWindow();
    // The visible bit is the only part of style that is consulted; other bits have no effect. The
    // widget is hidden when the bit is missing, but never explicitly shown when it is set.
    if (m_widget && !(style & kStyleVisible))
        m_widget->hide();
    return true;
}

// Points the wrapper at a control that someone else owns, replacing whatever it held before. The
// control must stay alive while it is bound, and must not be the one this wrapper owns, because
// that one is destroyed before the new pointer is used. Afterwards Create returns false, since
// m_embedding is set.
void CArX::bindControl(plat::ole::EmbeddedControl& control, QWidget* widget)
{
    // The old interface is released before its control is destroyed, the same order as in the
    // destructor.
    releaseDispatch();
    m_owned.reset();
    m_embedding = &control;
    m_id = 0;
    // Attached before the fallback below, because controlWindow asks the control for its window
    // through this interface.
    attachDispatch(control.as<IDispatch>());
    // A widget given by the caller wins and saves the query to the control.
    m_widget = widget ? widget : controlWindow();
}

// Returns false when there is no control, when it is not currently embedded, or when the move
// itself fails, so the caller cannot tell these cases apart.
bool CArX::moveWindow(const QRect& rect)
{
    if (!m_embedding || !m_embedding->isEmbedded())
        return false;
    // The edges are exclusive and built from width and height, as in Create, so a control moved to
    // its creation rectangle keeps its size.
    const RECT position{rect.left(), rect.top(), rect.left() + rect.width(),
                        rect.top() + rect.height()};
    return SUCCEEDED(m_embedding->moveTo(position));
}

// Looks up the widget behind the control: read the window handle through dispatch, map it to a
// toolkit window, then check its type. Each step may come up empty, and the result is then null
// instead of an error. The pointer is borrowed; the caller must not delete it.
QWidget* CArX::controlWindow()
{
    if (!dispatch())
        return nullptr;
    try {
        // GetWindow here is the wrapper's own property getter, whose name hides the Win32 function
        // inside the class. It returns an integer, hence the cast back to a handle.
        auto* window = plat::ui::windowFromHandle(reinterpret_cast<HWND>(GetWindow()));
        // The cast gives null both for a null window and for a window of another type, so no
        // separate check is needed.
        return dynamic_cast<QWidget*>(window);
    } catch (const plat::appfw::DispatchException&) {
        // A control that refuses the window property is treated as having no widget. This is the
        // only place in the class that catches the dispatch exception; from the other methods it
        // reaches the caller.
        return nullptr;
    }
}

// ---- Methods

void CArX::AnimateEdits(Variant* steps)
{
    call<kAnimateEdits>(steps);
}

// stretch and parent are inputs by value, while steps between them is a pointer, so the two
// Variant forms alternate and must stay in this order.
void CArX::AnimateNodeToPoint(LONG node, float x, float y, const Variant& stretch, Variant* steps,
                              const Variant& parent)
{
    call<kAnimateNodeToPoint>(node, x, y, stretch, steps, parent);
}

void CArX::AnimatePointToPoint(float x1, float y1, float x2, float y2, const Variant& stretch,
                               Variant* steps)
{
    call<kAnimatePointToPoint>(x1, y1, x2, y2, stretch, steps);
}

void CArX::AnimateRelayout(LONG style, const Variant& orientation, const Variant& angleWidth,
                           Variant* steps)
{
    call<kAnimateRelayout>(style, orientation, angleWidth, steps);
}

bool CArX::EnsureVisible(LONG node, const Variant& parent)
{
    return call<kEnsureVisible, bool>(node, parent);
}

LONG CArX::GetNearestNode(float x, float y, Variant* parent)
{
    return call<kGetNearestNode, LONG>(x, y, parent);
}

// x, y and visible are results written through the caller's pointers, and the method itself
// returns nothing.
void CArX::GetNodePosition(LONG node, float* x, float* y, bool* visible, const Variant& parent)
{
    call<kGetNodePosition>(node, x, y, visible, parent);
}

void CArX::GetNodeArea(LONG node, float* x, float* y, float* w, float* h, const Variant& parent)
{
    call<kGetNodeArea>(node, x, y, w, h, parent);
}

void CArX::GetViewState(LONG* node, float* x, float* y, double* stretch, Variant* parent)
{
    call<kGetViewState>(node, x, y, stretch, parent);
}

// Two kinds of result come back: the return value, and the node and parent through the pointers.
LONG CArX::HitTest(float x, float y, LONG* node, Variant* parent)
{
    return call<kHitTest, LONG>(x, y, node, parent);
}

void CArX::OLEDrag()
{
    call<kOLEDrag>();
}

void CArX::PrintView(HDC dc, const Variant& x, const Variant& y, const Variant& w, const Variant& h)
{
    // HDC and ULONGLONG are the same type by the assertion at the top, so the conversion changes
    // no bits; it states the type that the row expects.
    call<kPrintView>(ULONGLONG(dc), x, y, w, h);
}

void CArX::Refresh(const Variant& force)
{
    call<kRefresh>(force);
}

// Takes by value what GetViewState delivers through pointers, in the same order: node, x, y,
// stretch, parent.
void CArX::SetViewState(LONG node, float x, float y, double stretch, const Variant& parent)
{
    call<kSetViewState>(node, x, y, stretch, parent);
}

void CArX::StartLabelEdit(const Variant& node, const Variant& parent)
{
    call<kStartLabelEdit>(node, parent);
}

void CArX::DoProperties()
{
    call<kDoProperties>();
}

void CArX::CenterNode(LONG node, const Variant& steps, const Variant& parent)
{
    call<kCenterNode>(node, steps, parent);
}

void CArX::CenterPoint(float x, float y, Variant* steps)
{
    call<kCenterPoint>(x, y, steps);
}

void CArX::InteractionClearAll()
{
    call<kInteractionClearAll>();
}

void CArX::InteractionAdd(LONG action, LONG triggerEvent, LONG keyState)
{
    call<kInteractionAdd>(action, triggerEvent, keyState);
}

void CArX::StretchDrag(float x, float y, float px, float py)
{
    call<kStretchDrag>(x, y, px, py);
}

void CArX::SetInMotion(bool inMotion)
{
    call<kSetInMotion>(inMotion);
}

// Does the same job as HitTest but returns the node in a Variant instead of a LONG, for callers
// that hold variants.
LONG CArX::HitTestVariant(float x, float y, Variant* node, Variant* parent)
{
    return call<kHitTestVariant, LONG>(x, y, node, parent);
}

void CArX::GetNodePositionVariant(LONG node, Variant* x, Variant* y, bool* visible,
                                  const Variant& parent)
{
    call<kGetNodePositionVariant>(node, x, y, visible, parent);
}

void CArX::GetNodeAreaVariant(LONG node, Variant* x, Variant* y, Variant* w, Variant* h,
                              const Variant& parent)
{
    call<kGetNodeAreaVariant>(node, x, y, w, h, parent);
}

void CArX::GetViewStateVariant(Variant* node, Variant* x, Variant* y, Variant* stretch,
                               Variant* parent)
{
    call<kGetViewStateVariant>(node, x, y, stretch, parent);
}

void CArX::AboutBox()
{
    call<kAboutBox>();
}

// ---- Properties

double CArX::GetAnimationSpeed()
{
    return call<kGetAnimationSpeed, double>();
}

void CArX::SetAnimationSpeed(double value)
{
    call<kSetAnimationSpeed>(value);
}

// The ComPtr owns the returned reference and releases it when it goes out of scope, so the caller
// needs no Release. The same holds for the other object getters.
ComPtr<IDispatch> CArX::GetData()
{
    return call<kGetData, ComPtr<IDispatch>>();
}

QString CArX::GetDataLocator()
{
    return call<kGetDataLocator, QString>();
}

void CArX::SetDataLocator(const QString& value)
{
    call<kSetDataLocator>(value);
}

LONG CArX::GetDropHighlight(Variant* parent)
{
    return call<kGetDropHighlight, LONG>(parent);
}

// The parent comes before the node because the node is the value being assigned, and it must be
// the last argument.
void CArX::SetDropHighlight(Variant* parent, LONG node)
{
    call<kSetDropHighlight>(parent, node);
}

bool CArX::GetExpanded(LONG node, const Variant& parent)
{
    return call<kGetExpanded, bool>(node, parent);
}

void CArX::SetExpanded(LONG node, const Variant& parent, bool value)
{
    call<kSetExpanded>(node, parent, value);
}

QString CArX::GetFullPath(LONG node)
{
    return call<kGetFullPath, QString>(node);
}

ComPtr<IDispatch> CArX::GetGraph()
{
    return call<kGetGraph, ComPtr<IDispatch>>();
}

// Passes a raw interface pointer, so the caller keeps its own reference and remains responsible
// for releasing it.
void CArX::SetRefGraph(IDispatch* value)
{
    call<kSetRefGraph>(value);
}

bool CArX::GetHideSelection()
{
    return call<kGetHideSelection, bool>();
}

void CArX::SetHideSelection(bool value)
{
    call<kSetHideSelection>(value);
}

LONG CArX::GetLabelEdit()
{
    return call<kGetLabelEdit, LONG>();
}

void CArX::SetLabelEdit(LONG value)
{
    call<kSetLabelEdit>(value);
}

bool CArX::GetLayoutFirstToLast()
{
    return call<kGetLayoutFirstToLast, bool>();
}

void CArX::SetLayoutFirstToLast(bool value)
{
    call<kSetLayoutFirstToLast>(value);
}

double CArX::GetLayoutFraction()
{
    return call<kGetLayoutFraction, double>();
}

void CArX::SetLayoutFraction(double value)
{
    call<kSetLayoutFraction>(value);
}

double CArX::GetLayoutOrientation()
{
    return call<kGetLayoutOrientation, double>();
}

void CArX::SetLayoutOrientation(double value)
{
    call<kSetLayoutOrientation>(value);
}

LONG CArX::GetLayoutStyle()
{
    return call<kGetLayoutStyle, LONG>();
}

void CArX::SetLayoutStyle(LONG value)
{
    call<kSetLayoutStyle>(value);
}

LONG CArX::GetLinkShape()
{
    return call<kGetLinkShape, LONG>();
}

void CArX::SetLinkShape(LONG value)
{
    call<kSetLinkShape>(value);
}

LONG CArX::GetLinkStyle()
{
    return call<kGetLinkStyle, LONG>();
}

void CArX::SetLinkStyle(LONG value)
{
    call<kSetLinkStyle>(value);
}

LONG CArX::GetOLEDragMode()
{
    return call<kGetOLEDragMode, LONG>();
}

void CArX::SetOLEDragMode(LONG value)
{
    call<kSetOLEDragMode>(value);
}

LONG CArX::GetOLEDropMode()
{
    return call<kGetOLEDropMode, LONG>();
}

void CArX::SetOLEDropMode(LONG value)
{
    call<kSetOLEDropMode>(value);
}

ComPtr<IDispatch> CArX::GetPainter()
{
    return call<kGetPainter, ComPtr<IDispatch>>();
}

QString CArX::GetPathSeparator()
{
    return call<kGetPathSeparator, QString>();
}

void CArX::SetPathSeparator(const QString& value)
{
    call<kSetPathSeparator>(value);
}

bool CArX::GetSelected(LONG node)
{
    return call<kGetSelected, bool>(node);
}

void CArX::SetSelected(LONG node, bool value)
{
    call<kSetSelected>(node, value);
}

LONG CArX::GetSelectedItem()
{
    return call<kGetSelectedItem, LONG>();
}

void CArX::SetSelectedItem(LONG node)
{
    call<kSetSelectedItem>(node);
}

ComPtr<IDispatch> CArX::GetSelectedNodes()
{
    return call<kGetSelectedNodes, ComPtr<IDispatch>>();
}

LONG CArX::GetSpotlighted(LONG node)
{
    return call<kGetSpotlighted, LONG>(node);
}

void CArX::SetSpotlighted(LONG node, LONG flags)
{
    call<kSetSpotlighted>(node, flags);
}

ComPtr<IDispatch> CArX::GetSpotlightedNodes()
{
    return call<kGetSpotlightedNodes, ComPtr<IDispatch>>();
}

LONG CArX::GetStyle()
{
    return call<kGetStyle, LONG>();
}

void CArX::SetStyle(LONG value)
{
    call<kSetStyle>(value);
}

bool CArX::GetToolTips()
{
    return call<kGetToolTips, bool>();
}

void CArX::SetToolTips(bool value)
{
    call<kSetToolTips>(value);
}

bool CArX::GetVisibleNode(LONG node, const Variant& parent)
{
    return call<kGetVisibleNode, bool>(node, parent);
}

// Returned as an unsigned OLE_COLOR that may name a system colour instead of holding red, green
// and blue, so it needs translating before it is used as a plain RGB value.
OLE_COLOR CArX::GetQuantityColor()
{
    return call<kGetQuantityColor, OLE_COLOR>();
}

void CArX::SetQuantityColor(OLE_COLOR value)
{
    call<kSetQuantityColor>(value);
}

LONG CArX::GetUIMode()
{
    return call<kGetUIMode, LONG>();
}

void CArX::SetUIMode(LONG value)
{
    call<kSetUIMode>(value);
}

LONG CArX::GetTextSizeMode()
{
    return call<kGetTextSizeMode, LONG>();
}

void CArX::SetTextSizeMode(LONG value)
{
    call<kSetTextSizeMode>(value);
}

double CArX::GetStretchFactor()
{
    return call<kGetStretchFactor, double>();
}

void CArX::SetStretchFactor(double value)
{
    call<kSetStretchFactor>(value);
}

ComPtr<IDispatch> CArX::GetSurrogateNodes()
{
    return call<kGetSurrogateNodes, ComPtr<IDispatch>>();
}

OLE_COLOR CArX::GetBackColor()
{
    return call<kGetBackColor, OLE_COLOR>();
}

void CArX::SetBackColor(OLE_COLOR value)
{
    call<kSetBackColor>(value);
}

LONG CArX::GetBorderStyle()
{
    return call<kGetBorderStyle, LONG>();
}

void CArX::SetBorderStyle(LONG value)
{
    call<kSetBorderStyle>(value);
}

OLE_COLOR CArX::GetFillColor()
{
    return call<kGetFillColor, OLE_COLOR>();
}

void CArX::SetFillColor(OLE_COLOR value)
{
    call<kSetFillColor>(value);
}

ComPtr<IDispatch> CArX::GetFont()
{
    return call<kGetFont, ComPtr<IDispatch>>();
}

void CArX::SetFont(IDispatch* value)
{
    call<kSetFont>(value);
}

// Differs from SetFont only in the row's flag: this one asks the control to take the font object
// itself rather than assign from its value.
void CArX::SetRefFont(IDispatch* value)
{
    call<kSetRefFont>(value);
}

OLE_COLOR CArX::GetForeColor()
{
    return call<kGetForeColor, OLE_COLOR>();
}

void CArX::SetForeColor(OLE_COLOR value)
{
    call<kSetForeColor>(value);
}

bool CArX::GetEnabled()
{
    return call<kGetEnabled, bool>();
}

void CArX::SetEnabled(bool value)
{
    call<kSetEnabled>(value);
}

// The call is typed as ULONGLONG to match the row, and the result needs no conversion because both
// types are the same. The handle belongs to the control, so the caller must not destroy the
// window.
std::uintptr_t CArX::GetWindow()
{
    return call<kGetWindow, ULONGLONG>();
}

bool CArX::GetTabStop()
{
    return call<kGetTabStop, bool>();
}

void CArX::SetTabStop(bool value)
{
    call<kSetTabStop>(value);
}

QString CArX::GetCaption()
{
    return call<kGetCaption, QString>();
}

void CArX::SetCaption(const QString& value)
{
    call<kSetCaption>(value);
}

LONG CArX::GetAppearance()
{
    return call<kGetAppearance, LONG>();
}

void CArX::SetAppearance(LONG value)
{
    call<kSetAppearance>(value);
}

LONG CArX::GetMousePointer()
{
    return call<kGetMousePointer, LONG>();
}

void CArX::SetMousePointer(LONG value)
{
    call<kSetMousePointer>(value);
}

ComPtr<IDispatch> CArX::GetMouseIcon()
{
    return call<kGetMouseIcon, ComPtr<IDispatch>>();
}

void CArX::SetRefMouseIcon(IDispatch* value)
{
    call<kSetRefMouseIcon>(value);
}

} // namespace qm
