// SPDX-License-Identifier: MIT
#include "control/arbrix/typelibrary.h"

#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "arbrix/arx.h"
#include "arbrix/asynch.h"
#include "arbrix/dataobject.h"
#include "arbrix/events.h"
#include "arbrix/graphevents.h"
#include "arbrix/typelib.h"
#include "control/data/datatables.h"
#include "control/graph/graphtables.h"
#include "control/input/inputhandler.h"
#include "control/interfaces/math.h"
#include "control/interfaces/walker.h"
#include "control/module/classes.h"
#include "control/painter/painterstandard.h"

namespace arbrix {

namespace {

using plat::com::ParamSpec;
using plat::com::TypeLibBuilder;
using plat::com::TypeRef;

// The standard property-page interface the two page classes implement; another library
// describes it.
constexpr IID kIID_IPropertyPage = plat::com::guid("B196B28D-BAB4-101A-B69C-00AA00341D07");

// ---- Parameter types of the custom interfaces, read from their C++ signatures

// A type the library names: an enumeration or the record.
template <class T>
struct NamedType; // a parameter type the library does not describe

// The empty u"" literal joins the stringised type name and makes the whole a UTF-16 literal. The
// spelling of T is therefore the name looked up in the library, and it must equal the name given
// to addEnum or addRecord in describeTypeLibrary.
#define ARBRIX_NAMED_TYPE(T)                                                                       \
    template <>                                                                                    \
    struct NamedType<T> {                                                                          \
        static constexpr std::u16string_view name = u"" #T;                                        \
    }
ARBRIX_NAMED_TYPE(tagSIZEL);
ARBRIX_NAMED_TYPE(ArHitMasks);
ARBRIX_NAMED_TYPE(ArErrorConstants);
ARBRIX_NAMED_TYPE(ArOLEDragOverConstants);
ARBRIX_NAMED_TYPE(ArOLEDropEffectConstants);
ARBRIX_NAMED_TYPE(ArMouseButtonMasks);
ARBRIX_NAMED_TYPE(ArShiftMasks);
ARBRIX_NAMED_TYPE(ArSpotlightMasks);
ARBRIX_NAMED_TYPE(ArStyleMasks);
ARBRIX_NAMED_TYPE(ArUseGlobalMasks);
ARBRIX_NAMED_TYPE(ArMiscConstants);
ARBRIX_NAMED_TYPE(arShowExternalURLMasks);
// These twelve enumerations are the last twelve rows of kEnumerations. An enumeration newly used
// in a custom interface's signature needs an entry both here and there.
ARBRIX_NAMED_TYPE(arActuateSurrogateNodeMasks);
#undef ARBRIX_NAMED_TYPE

// Plain types. Handles (device contexts, geometry records, iterators) are pointer-sized.
template <class T>
constexpr VARTYPE kPlain = VT_EMPTY;
// An alias of LONG is the same C++ type, so a parameter declared through one is described as plain
// VT_I4 and the alias name is lost.
template <>
constexpr VARTYPE kPlain<LONG> = VT_I4;
// Every SHORT in a custom interface is described as a boolean. A method taking a real 16-bit
// integer could not be told apart here.
template <>
constexpr VARTYPE kPlain<SHORT> = VT_BOOL; // VARIANT_BOOL
template <>
constexpr VARTYPE kPlain<bool> = VT_BOOL;
template <>
constexpr VARTYPE kPlain<BYTE> = VT_UI1;
template <>
constexpr VARTYPE kPlain<float> = VT_R4;
template <>
constexpr VARTYPE kPlain<double> = VT_R8;
template <>
constexpr VARTYPE kPlain<ULONGLONG> = VT_UI8;

// Maps a C++ type to its library type: first by kPlain, then by name through NamedType. A type
// with neither stops the build, because the primary NamedType is only declared, so an undescribed
// parameter cannot slip into the library.
template <class T>
constexpr TypeRef typeOf(bool byRef)
{
    // The branch has to be if constexpr, since NamedType<LONG>::name does not exist and must not
    // be instantiated. By example, typeOf<LONG>(true) gives VT_I4 | VT_BYREF, which is 0x0003 |
    // 0x4000 = 0x4003.
    if constexpr (kPlain<T> != VT_EMPTY)
        return {VARTYPE(kPlain<T> | (byRef ? VT_BYREF : 0))};
    else
        return plat::com::userType(NamedType<T>::name, byRef);
}

// The primary template takes parameters passed by value. A C++ reference would land here too and
// fail to compile, as neither kPlain nor NamedType knows reference types; signatures have to use
// pointers.
template <class T>
struct Param {
    static constexpr ParamSpec spec{typeOf<T>(false), PARAMFLAG_FIN};
};
// A pointer may be read and written; a pointer to const is read only.
template <class T>
struct Param<T*> {
    // T is the pointed-to type and the pointer itself becomes the by-reference flag: double* is
    // described as VT_R8 | VT_BYREF, in and out.
    static constexpr ParamSpec spec{typeOf<T>(true), PARAMFLAG_FIN | PARAMFLAG_FOUT};
};
// Being more specialised than the T* form, this one is chosen for const double* and strips the
// const. The T* form would deduce T as const double, for which there is no kPlain entry.
template <class T>
struct Param<const T*> {
    static constexpr ParamSpec spec{typeOf<T>(true), PARAMFLAG_FIN};
};
// Without this full specialisation IUnknown* would match the T* form and look for a
// NamedType<IUnknown>. VT_UNKNOWN already stands for an interface pointer, so no VT_BYREF is
// added.
template <>
struct Param<IUnknown*> {
    static constexpr ParamSpec spec{{VT_UNKNOWN}, PARAMFLAG_FIN};
};

// A method of a custom interface, its slot read from the vtable.
template <auto Fn>
void method(TypeLibBuilder& b, std::u16string_view name)
{
    using M = plat::com::internal::MemberFn<decltype(Fn)>;
    // The lambda exists only to deduce the indices 0 to arity - 1 as a pack, which the array below
    // expands into one spec per argument.
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        // The specs keep the order of the C++ parameters. A method without parameters gives an
        // array of size zero.
        const std::array<ParamSpec, sizeof...(I)> params{
            Param<std::tuple_element_t<I, typename M::Args>>::spec...};
        // The slot comes from the member pointer, not from the order of the calls, so moving a
        // line in the lists below cannot shift a method to another slot.
        b.method(name, plat::com::vtableSlot(Fn), params);
    }
    (std::make_index_sequence<M::arity>());
}

// Needs a builder called b in the surrounding scope. The C++ name is also the published name, so
// renaming a method in its interface header renames it in the library. An overloaded name would
// not compile, because the template argument could not be deduced.
#define ARBRIX_METHOD(Interface, Name) method<&Interface::Name>(b, u"" #Name)

// The pattern of the four custom interfaces: addInterface comes first, then the methods. The
// method calls name no interface, so each belongs to the interface added last.
void describeAsynch(TypeLibBuilder& b)
{
    b.addInterface(u"IArAsynch", IID_IArAsynch);
    ARBRIX_METHOD(IArAsynch, InvalidateNode);
    ARBRIX_METHOD(IArAsynch, InvalidateView);
    ARBRIX_METHOD(IArAsynch, ProvideChildrenWrapper);
    ARBRIX_METHOD(IArAsynch, RemovingNodeWrapper);
    ARBRIX_METHOD(IArAsynch, LoadSurrogateNode);
    ARBRIX_METHOD(IArAsynch, NodeOrphanedWrapper);
}

// The list is kept by hand. A method left out here is missing from the library without any error,
// while the slots of the others stay right, because each is read from its own member pointer.
void describeWalker(TypeLibBuilder& b)
{
    b.addInterface(u"IArWalker", IID_IArWalker);
    ARBRIX_METHOD(IArWalker, AnimateEditsBegin);
    ARBRIX_METHOD(IArWalker, AnimateEditsNext);
    ARBRIX_METHOD(IArWalker, AnimateNodeToPointBegin);
    ARBRIX_METHOD(IArWalker, AnimateNodeToPointNext);
    ARBRIX_METHOD(IArWalker, AnimatePointToPointBegin);
    ARBRIX_METHOD(IArWalker, AnimatePointToPointNext);
    ARBRIX_METHOD(IArWalker, CalcStretch);
    ARBRIX_METHOD(IArWalker, DrawBackground);
    ARBRIX_METHOD(IArWalker, DrawNode);
    ARBRIX_METHOD(IArWalker, DrawTree);
    ARBRIX_METHOD(IArWalker, ExpandNode);
    ARBRIX_METHOD(IArWalker, ExpandPath);
    ARBRIX_METHOD(IArWalker, GetFirstToLast);
    ARBRIX_METHOD(IArWalker, GetHighlight);
    ARBRIX_METHOD(IArWalker, GetInitialNode);
    ARBRIX_METHOD(IArWalker, GetInMotion);
    ARBRIX_METHOD(IArWalker, GetLayout);
    ARBRIX_METHOD(IArWalker, GetNodePosition);
    ARBRIX_METHOD(IArWalker, GetNearestNode);
    ARBRIX_METHOD(IArWalker, GetNodeSpace);
    ARBRIX_METHOD(IArWalker, GetOrientation);
    ARBRIX_METHOD(IArWalker, GetTextRect);
    ARBRIX_METHOD(IArWalker, GetViewRect);
    ARBRIX_METHOD(IArWalker, HitTest);
    ARBRIX_METHOD(IArWalker, HitTestNode);
    ARBRIX_METHOD(IArWalker, IsNodeVisible);
    ARBRIX_METHOD(IArWalker, IsNodeExpanded);
    ARBRIX_METHOD(IArWalker, SetFirstToLast);
    ARBRIX_METHOD(IArWalker, SetHighlight);
    ARBRIX_METHOD(IArWalker, SetInitialNode);
    ARBRIX_METHOD(IArWalker, SetInMotion);
    ARBRIX_METHOD(IArWalker, SetLayout);
    ARBRIX_METHOD(IArWalker, SetOrientation);
    ARBRIX_METHOD(IArWalker, SetViewRect);
    ARBRIX_METHOD(IArWalker, ShowCloneNodes);
    ARBRIX_METHOD(IArWalker, ShowSelection);
    // Takes one parameter of each enumeration no property or event names.
    ARBRIX_METHOD(IArWalker, SecretFunc);
}

// CalcStretch and IsNodeVisible are also methods of IArWalker. The macro takes the interface as
// well as the name, so each gets the slot and the parameters of its own declaration.
void describeMath(TypeLibBuilder& b)
{
    b.addInterface(u"IArMath", IID_IArMath);
    ARBRIX_METHOD(IArMath, CalcStretch);
    ARBRIX_METHOD(IArMath, FnnBegin);
    ARBRIX_METHOD(IArMath, FnnNext);
    ARBRIX_METHOD(IArMath, GetLinkPosition);
    ARBRIX_METHOD(IArMath, GetNodeGeometry);
    ARBRIX_METHOD(IArMath, GetRequestedSpace);
    ARBRIX_METHOD(IArMath, GetVisibleResolution);
    ARBRIX_METHOD(IArMath, IsNodeVisible);
    ARBRIX_METHOD(IArMath, LayoutChildren);
    ARBRIX_METHOD(IArMath, LayoutRoot);
    ARBRIX_METHOD(IArMath, MapChild);
    ARBRIX_METHOD(IArMath, MapNode);
    ARBRIX_METHOD(IArMath, MapNodeTrajectory);
    ARBRIX_METHOD(IArMath, MapParent);
    ARBRIX_METHOD(IArMath, MapPointTrajectory);
    ARBRIX_METHOD(IArMath, OrientChild);
    ARBRIX_METHOD(IArMath, OrientRoot);
    ARBRIX_METHOD(IArMath, GetMapRect);
    ARBRIX_METHOD(IArMath, SetMapRect);
    ARBRIX_METHOD(IArMath, SetVisibleResolution);
    ARBRIX_METHOD(IArMath, ClearViewData);
}

// KeyDown, KeyUp and MouseMove are events of IArEvents too. Those are described from that
// interface's dispatch table, these from the C++ signatures, and the two do not affect each other.
void describeInputHandler(TypeLibBuilder& b)
{
    b.addInterface(u"IArInputHandler", IID_IArInputHandler);
    ARBRIX_METHOD(IArInputHandler, ButtonClick);
    ARBRIX_METHOD(IArInputHandler, ButtonDblClick);
    ARBRIX_METHOD(IArInputHandler, ButtonDown);
    ARBRIX_METHOD(IArInputHandler, ButtonUp);
    ARBRIX_METHOD(IArInputHandler, KeyDown);
    ARBRIX_METHOD(IArInputHandler, KeyPressed);
    ARBRIX_METHOD(IArInputHandler, KeyUp);
    ARBRIX_METHOD(IArInputHandler, MouseMove);
    ARBRIX_METHOD(IArInputHandler, InteractionClearAll);
    ARBRIX_METHOD(IArInputHandler, InteractionAdd);
}

#undef ARBRIX_METHOD

// What an object browser shows for each event of IArEvents.
constexpr std::pair<std::u16string_view, std::u16string_view> kEventHelp[] = {
    {u"AfterLabelEdit", u"Fired after a label has been edited"},
    {u"AfterTransition", u"Fired after a view transition has taken place"},
    {u"AfterStretched", u"Fired after a stretch has been doned"},
    {u"BeforeLabelEdit",
     u"Fired before the user attempts to edit the text of the currently selected node"},
    {u"Click", u"Fired as a result of a mouse click"},
    {u"Collapse", u"Fired after the specified node has been collapsed"},
    {u"DblClick", u"Fired as a result of mouse double click"},
    {u"Expand", u"Fired after the specified node has been expanded"},
    {u"KeyDown", u"Fired when the user presses a key"},
    {u"KeyPress", u"Fired when the user presses and releases a key"},
    {u"KeyUp", u"Fired when the user releases a key"},
    {u"MouseDown", u"Fired when the user presses a mouse button"},
    {u"MouseMove", u"Fired when the user moves the mouse"},
    {u"MouseUp", u"Fired when the user releases a mouse button"},
    {u"NodeClick", u"Fired when the user clicks inside a node"},
    {u"NodeSelected", u"Fired when the user selected a node"},
    {u"OLECompleteDrag", u"This event is fired to the source component"},
    {u"OLEDragDrop", u"Fired when a source component is dropped onto a target component when the "
                     u"source component determines that a drop can occur"},
    {u"OLEDragOver", u"Fired when one component is dragged over another"},
    {u"OLEGiveFeedback", u"Fired after every OLEDragOver event"},
    {u"OLEStartDrag", u"Fired when the OLEDrag method is called, or when a component initiates an "
                      u"OLE drag/drop operation when the OLEDragMode property is set to automatic"},
    {u"StretchChanged", u"Fired when the stretch factor changes"},
    {u"RemovingNode", u"Fired when a node is about to be removed due to data management"},
    {u"ProvideChildren", u"Asks the client to load the children of the specified node"},
    {u"NodeOrphaned", u"Fired when a node is orphaned"},
    {u"LoadSurrogateNode", u"Asks the client to load the surrogate node"},
    {u"DataLocatorChanged", u"Fired when the Data Locator changes"},
};

// The interfaces, in the order of the library's interface table.
void describeInterfaces(TypeLibBuilder& b)
{
    // Interfaces with a dispatch table are described from that table, so unlike the custom ones
    // they need no list of methods here. TYPEFLAG_FDUAL marks those that can be called both
    // through the vtable and through IDispatch.
    b.addDispatch(u"IArX", kArXTable, TYPEFLAG_FDUAL);
    // The event interfaces carry no dual flag: a client's sink receives their events through
    // IDispatch::Invoke alone.
    b.addDispatch(u"IArEvents", kArEventsTable, 0, u"Event interface for ArX");
    // memberHelp is given only the member's name, so this loop has to run right after IArEvents is
    // added and before the next interface. The names must match those in kArEventsTable.
    for (const auto& [event, help] : kEventHelp)
        b.memberHelp(event, help);
    b.addDispatch(u"IArGraphEvents", kArGraphEventsTable, 0);
    // The custom interfaces are described in between, at their places in the library's order;
    // gathering them at the end would renumber the interfaces that follow.
    describeAsynch(b);
    b.addDispatch(u"IVBDataObjectFiles", kVBDataObjectFilesTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IVBDataObject", kVBDataObjectTable, TYPEFLAG_FDUAL);
    // The two record collections share one table template, instantiated for each interface; the
    // two keyed collections below do the same with kKeyedTable.
    b.addDispatch(u"IArGraphNodes", internal::kRecordsTable<IArGraphNodes>, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArGraphLinks", internal::kRecordsTable<IArGraphLinks>, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArImages", internal::kImagesTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArSelectedNodes", internal::kKeyedTable<IArSelectedNodes>, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArSpotlightedNodes", internal::kKeyedTable<IArSpotlightedNodes>,
                  TYPEFLAG_FDUAL);
    b.addDispatch(u"IArGraph", internal::kArGraphTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArDataStandard", internal::kDataStandardTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArPainterStandard", internal::kPainterStandardTable, TYPEFLAG_FDUAL);
    describeWalker(b);
    describeMath(b);
    describeInputHandler(b);
    // Its place after the input handler, away from the other node collections, belongs to the
    // library's order.
    b.addDispatch(u"IArSurrogateNodes", internal::kSurrogateTable, TYPEFLAG_FDUAL);
}

// What the library says of each class beyond the class table.
struct ClassTypes {
    // The key that describeClasses searches by. The identifiers are compared by value, not by
    // address.
    const CLSID* clsid;
    // Published as the coclass name and, except for the control, also used to build the help text.
    std::u16string_view name;
    // Given as an IID rather than a name, so that it can also refer to an interface that another
    // library describes, as the two property pages do with IPropertyPage.
    const IID* defaultInterface;
    const IID* sourceInterface; // null: the class fires no events
};

// The order of these rows does not matter, since each is found by its CLSID. What matters is that
// every class of the class table has a row: a missing one makes describeClasses fail, while a
// surplus one is simply never used.
constexpr ClassTypes kClassTypes[] = {
    {&CLSID_ArX, u"ArX", &IID_IArX, &IID_IArEvents},
    {&CLSID_ArGraph, u"ArGraph", &IID_IArGraph, &IID_IArGraphEvents},
    {&CLSID_ArDataStandard, u"ArDataStandard", &IID_IArDataStandard, nullptr},
    {&CLSID_ArPainterStandard, u"ArPainterStandard", &IID_IArPainterStandard, nullptr},
    {&CLSID_ArWalker, u"ArWalker", &IID_IArWalker, nullptr},
    {&CLSID_ArMath, u"ArMath", &IID_IArMath, nullptr},
    {&CLSID_ArInputHandler, u"ArInputHandler", &IID_IArInputHandler, nullptr},
    {&CLSID_ArGraphNodes, u"ArGraphNodes", &IID_IArGraphNodes, nullptr},
    {&CLSID_ArGraphLinks, u"ArGraphLinks", &IID_IArGraphLinks, nullptr},
    {&CLSID_ArSpotlightedNodes, u"ArSpotlightedNodes", &IID_IArSpotlightedNodes, nullptr},
    {&CLSID_ArSelectedNodes, u"ArSelectedNodes", &IID_IArSelectedNodes, nullptr},
    {&CLSID_ArSurrogateNodes, u"ArSurrogateNodes", &IID_IArSurrogateNodes, nullptr},
    {&CLSID_ArImages, u"ArImages", &IID_IArImages, nullptr},
    {&CLSID_ArDataObject, u"ArDataObject", &IID_IVBDataObject, nullptr},
    {&CLSID_ArDataObjectFiles, u"ArDataObjectFiles", &IID_IVBDataObjectFiles, nullptr},
    {&CLSID_ArPropGeneral, u"ArPropGeneral", &kIID_IPropertyPage, nullptr},
    {&CLSID_ArPropStyle, u"ArPropStyle", &kIID_IPropertyPage, nullptr},
};

// The classes in class-table order, so the library and the registration never disagree.
HRESULT describeClasses(TypeLibBuilder& b)
{
    // The class table decides which classes appear and in what order; kClassTypes only supplies
    // the details.
    for (const ClassRow& row : classTable()) {
        const ClassTypes* types = nullptr;
        // A plain linear search, as both tables are short. It does not stop at a match, so of two
        // rows with the same CLSID the later would win.
        for (const ClassTypes& t : kClassTypes)
            if (*t.clsid == *row.clsid)
                types = &t;
        // Reached when a class was added to the class table but not to kClassTypes. The classes
        // before it are already in the builder, so after this failure its content is incomplete.
        if (!types)
            return E_UNEXPECTED;
        const bool control = *row.clsid == CLSID_ArX;
        // The control has a help text of its own; any other class gets its name with a suffix, for
        // example "ArGraph Class".
        const std::u16string help = control ? std::u16string(u"Corvane Arbrix Control")
                                            : std::u16string(types->name) + u" Class";
        // Every class is marked as creatable, which fits the module having a creator for each.
        // TYPEFLAG_FCONTROL on ArX alone tells tools that it is a control to be placed in a
        // container.
        b.addCoclass(types->name, *row.clsid,
                     control ? TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL : TYPEFLAG_FCANCREATE, help);
        // Like the methods of an interface, implements names no class and applies to the coclass
        // just added.
        b.implements(*types->defaultInterface, IMPLTYPEFLAG_FDEFAULT);
        // A class has one default for the interfaces it implements and another for those it fires,
        // so both carry IMPLTYPEFLAG_FDEFAULT. ArX thus gets IArX as its default and IArEvents as
        // its default source.
        if (types->sourceInterface)
            b.implements(*types->sourceInterface, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    }
    return S_OK;
}

// One named constant of an enumeration, as it is handed to the builder.
struct Enumerator {
    std::u16string_view name;
    // The E macro initialises this in braces, so a constant that does not fit a LONG is rejected
    // at compile time.
    LONG value;
};

// Each enumerator's name and value come from one token of the published header.
#define E(x)                                                                                       \
    Enumerator                                                                                     \
    {                                                                                              \
        u"" #x, x                                                                                  \
    }

// clang-format off
constexpr Enumerator kAppearance[] = {E(arFlat), E(ar3D)};
constexpr Enumerator kBorderStyle[] = {E(arNone), E(arFixedSingle)};
// The token passed to E is also the published name, so a spelling such as arlBeam has to stay
// exactly as the header has it.
constexpr Enumerator kMousePointer[] = {
    E(arDefault), E(arArrow), E(arCross), E(arlBeam), E(arIcon), E(arSize), E(arSizeNESW),
    E(arSizeNS), E(arSizeNWSE), E(arSizeEW), E(arUpArrow), E(arHourglass), E(arNoDrop),
    E(arArrowHourglass), E(arArrowQuestion), E(arSizeAll), E(arCustom)};
constexpr Enumerator kLayoutStyle[] = {
    E(arRadial), E(arTop), E(arLeft), E(arRight), E(arBottom), E(arClientDefined)};
constexpr Enumerator kInteractions[] = {
    E(arDragTree), E(arDragAndDrop), E(arStretchChange), E(arSelection), E(arExtendSelection),
    E(arMoveToCenter)};
constexpr Enumerator kMouseEvents[] = {
    E(arLeftClick), E(arRightClick), E(arDoubleClick), E(arMouseMove), E(arNoInteraction)};
constexpr Enumerator kLabelEdit[] = {E(arManual), E(arAutomatic)};
constexpr Enumerator kLinkShape[] = {E(arAlwaysCurves), E(arAlwaysLines), E(arLinesInMotion)};
constexpr Enumerator kLinkStyle[] = {E(arSolid), E(arDotted)};
constexpr Enumerator kOLEDrag[] = {E(arOleDragManual), E(arOleDragAutomatic)};
constexpr Enumerator kOLEDrop[] = {E(arOleDropNone), E(arOleDropManual)};
// These are the values of ArStyleConstants. The similarly named kStyleMasks further down holds the
// separate enumeration ArStyleMasks.
constexpr Enumerator kStyle[] = {
    E(arTextOnly), E(arIconText), E(arPlusMinusText), E(arPlusMinusIconText), E(arLinksText),
    E(arLinksIconText), E(arLinksPlusMinusText), E(arLinksPlusMinusIconText),
    E(arLinksPlusMinusIconTextTinyNodes), E(arThumbnailsLinksPlusText),
    E(arQuantityLinksPlusText), E(arAll)};
constexpr Enumerator kUIMode[] = {E(arWindowsMode), E(arTesselMode), E(arClientMode)};
constexpr Enumerator kTextSizeMode[] = {
    E(arUpToMaxChars), E(arExactlyNChars), E(arFitToNodeArea), E(arFitToThumbnail)};
constexpr Enumerator kNodeArrangement[] = {E(arHorizTop), E(arHorizBottom)};
constexpr Enumerator kQuantityStyle[] = {E(arThermometer), E(arWafer)};
constexpr Enumerator kTextToDisplay[] = {E(arDisplayText), E(arDisplayText2)};
// From here on the arrays belong to the enumerations that also have a NamedType, because
// signatures of the custom interfaces may refer to them by name.
constexpr Enumerator kHitMasks[] = {
    E(arHitNodeArea), E(arHitText), E(arHitIcon), E(arHitThumbnail), E(arHitPlusMinus),
    E(arHitQuantity), E(arHitSpotlight), E(arHitSurrogateCue)};
// The numbers come from the header through E, so a changed error code needs no edit here; a new
// one has to be added to the list by hand.
constexpr Enumerator kErrors[] = {
    E(arTypeMismatch), E(arBadIndex), E(arOutofMemory), E(arInvalidArg),
    E(arInvalidFORMATETCstructure), E(arObjectImproperlyInitialized), E(arInvalidNodeID),
    E(arInvalidLinkID), E(arLinkAlreadyExists), E(arMissingLink), E(arCantRemoveRootNode),
    E(arCantRemoveRootLink), E(arInvalidPrintDC), E(arInvalidPropertyValue),
    E(arLayoutstyleIsnotClientDefined), E(arCircularDependency), E(arXmlBadFormat),
    E(arNotNumeric), E(arFileNotFound), E(arNoTextData), E(arUnspecifiedNode), E(arCantUseRoot),
    E(arNodeAlreadyinCollection), E(arInvalidInteraction), E(arCantMoveRootLink),
    E(arUIModeIsNotClientMode), E(arInteractionAlreadyDefined),
    E(arSurrogateNodeIsAlwaysLeafNode), E(arUnicodeVersionNotUsed),
    E(arCyclicOrphanSubtreeNotAllowed), E(arNotImpl), E(arNoInterface), E(arFail)};
constexpr Enumerator kOLEDragOver[] = {E(arEnter), E(arLeave), E(arOver)};
constexpr Enumerator kOLEDropEffect[] = {
    E(arDropEffectNone), E(arDropEffectCopy), E(arDropEffectMove)};
constexpr Enumerator kMouseButtons[] = {E(arLeftButton), E(arRightButton), E(arMiddleButton)};
constexpr Enumerator kShifts[] = {E(arShift), E(arCtrl), E(arAlt)};
constexpr Enumerator kSpotlights[] = {
    E(arSpotlightedNode), E(arSpotlightedChildren), E(arSpotlightedPending)};
constexpr Enumerator kStyleMasks[] = {
    E(arText), E(arIcons), E(arPlusMinus), E(arThumbnails), E(arLinks), E(arQuantity),
    E(arBackground), E(arSpotlights), E(arDuplication), E(arTinyNodes), E(arHighlighting),
    E(arSurrogateCue)};
constexpr Enumerator kUseGlobals[] = {
    E(arUseGlobalFillColor), E(arUseGlobalTextColor), E(arUseGlobalQuantityColor),
    E(arUseGlobalLinkColor), E(arUseGlobalLinkStyle), E(arUseGlobalLinkThickness)};
// An enumeration with a single member still needs its array, as describeTypeLibrary handles all of
// them through the same span.
constexpr Enumerator kMisc[] = {E(arAllNodes)};
constexpr Enumerator kShowExternalURL[] = {E(arShowNew), E(arShowEmbed), E(arShowReplace)};
constexpr Enumerator kActuateSurrogate[] = {E(arActuateManual), E(arActuateAutomatic)};
// clang-format on
#undef E

// Ties an enumeration's published name to its constants, so that arrays of different lengths can
// stand in one table.
struct Enumeration {
    // Written by hand in the table, not derived from the C++ type. Where a NamedType exists the
    // two must agree to the letter, including the lower-case start of arShowExternalURLMasks.
    std::u16string_view name;
    // A view, not a copy: the arrays it points to are constants at namespace scope and so outlive
    // every use.
    std::span<const Enumerator> values;
};

// Library order.
constexpr Enumeration kEnumerations[] = {
    {u"ArAppearanceConstants", kAppearance},
    {u"ArBorderStyleConstants", kBorderStyle},
    {u"ArMousePointerConstants", kMousePointer},
    {u"ArLayoutStyleConstants", kLayoutStyle},
    {u"ArInteractions", kInteractions},
    {u"ArMouseEvents", kMouseEvents},
    {u"ArLabelEditConstants", kLabelEdit},
    {u"ArLinkShapeConstants", kLinkShape},
    {u"ArLinkStyleConstants", kLinkStyle},
    {u"ArOLEDragConstants", kOLEDrag},
    {u"ArOLEDropConstants", kOLEDrop},
    {u"ArStyleConstants", kStyle},
    {u"ArUIModeConstants", kUIMode},
    {u"ArTextSizeModeConstants", kTextSizeMode},
    {u"ArNodeArrangementConstants", kNodeArrangement},
    {u"ArQuantityStyleConstants", kQuantityStyle},
    {u"ArTextToDisplayConstants", kTextToDisplay},
    {u"ArHitMasks", kHitMasks},
    {u"ArErrorConstants", kErrors},
    {u"ArOLEDragOverConstants", kOLEDragOver},
    {u"ArOLEDropEffectConstants", kOLEDropEffect},
    {u"ArMouseButtonMasks", kMouseButtons},
    {u"ArShiftMasks", kShifts},
    {u"ArSpotlightMasks", kSpotlights},
    {u"ArStyleMasks", kStyleMasks},
    {u"ArUseGlobalMasks", kUseGlobals},
    {u"ArMiscConstants", kMisc},
    {u"arShowExternalURLMasks", kShowExternalURL},
    {u"arActuateSurrogateNodeMasks", kActuateSurrogate},
};

// Registered whenever this file is part of the program or module.
const plat::com::TypeLibRegistration g_registration{LIBID_ARBRIXLib2, &describeTypeLibrary};

} // namespace

// Fills the builder with the whole library. It is the callback that g_registration stores under
// the library's LIBID. Interfaces refer to enumerations and to tagSIZEL by name before these are
// added further down, so a name may be used ahead of its description.
HRESULT describeTypeLibrary(TypeLibBuilder& b)
{
    // The LIBID is the same one used by g_registration and loadTypeLibrary; all three have to
    // agree for the library to be found.
    b.setLibrary({.libid = LIBID_ARBRIXLib2,
                  .name = kTypeLibName,
                  .helpString = kTypeLibHelpString,
                  .helpFile = kTypeLibHelpFile,
                  .majorVersion = kTypeLibMajor,
                  .minorVersion = kTypeLibMinor,
                  .lcid = kTypeLibLocale});
    describeInterfaces(b);
    HRESULT h = describeClasses(b);
    // On failure the enumerations, aliases and the record are not added, so the caller must not
    // use what the builder holds.
    if (FAILED(h))
        return h;
    // As with interfaces and methods, enumerator names no enumeration and goes to the one added
    // last, so the two loops have to stay nested this way.
    for (const Enumeration& e : kEnumerations) {
        b.addEnum(e.name);
        for (const Enumerator& v : e.values)
            b.enumerator(v.name, v.value);
    }
    // NodeId and LinkId are separate names for the same 32-bit integer; each has its own GUID.
    b.addAlias(u"NodeId", kNodeIdAliasGuid, {VT_I4});
    b.addAlias(u"LinkId", kLinkIdAliasGuid, {VT_I4});
    // An alias of an alias: TreeNodeId leads to LinkId and from there to VT_I4. It is given no
    // GUID of its own, hence GUID_NULL.
    b.addAlias(u"TreeNodeId", GUID_NULL, plat::com::userType(u"LinkId"));
    // This name has to match the NamedType entry for tagSIZEL, through which parameters of the
    // custom interfaces refer to the record.
    b.addRecord(u"tagSIZEL");
    // The fields follow the order of the C++ structure: cx at offset 0 and cy at offset 4, eight
    // bytes together. Swapping them would exchange width and height for clients that rely on the
    // library.
    b.field(u"cx", VT_I4);
    b.field(u"cy", VT_I4);
    return S_OK;
}

// Finds the library by its LIBID through the registration made by g_registration. That object is
// set up during static initialisation, whose order between source files is not fixed, so a static
// initialiser in another file must not rely on this call.
HRESULT loadTypeLibrary(ITypeLib** lib)
{
    return plat::com::loadRegisteredTypeLib(LIBID_ARBRIXLib2, lib);
}

} // namespace arbrix
