// SPDX-License-Identifier: MIT
// The module's type library as run-time data: its identity, its 68 types, every enumeration
// with its values, the classes with their interfaces, the aliases and the record, and the dual
// components answering their type information.
#include "control/arbrix/typelibrary.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "arbrix/arx.h"
#include "arbrix/events.h"
#include "arbrix/typelib.h"
#include "control/data/datastandard.h"
#include "control/graph/argraph.h"
#include "control/module/classes.h"
#include "control/painter/painterstandard.h"
#include "platform/com/dispatchimpl.h"

namespace arbrix {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;

// Turns a Bstr into a std::string so that GoogleTest can compare it with a plain literal and print
// both sides readably when a check fails.
std::string utf8(const Bstr& b)
{
    return b.toUtf8();
}

// Shared fixture. The helpers put library calls behind plain return values, so a test body reads
// as a list of expectations. Tests rely on typesOf keeping library order, because they pair its
// results by index with their own expected rows.
class TypeLibrary : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use m_lib without
    // checking it again.
    void SetUp() override { ASSERT_EQ(loadTypeLibrary(m_lib.put()), S_OK); }

    // The types of one kind, in library order.
    std::vector<ComPtr<ITypeInfo>> typesOf(TYPEKIND kind)
    {
        // The index in the result counts only types of the wanted kind. The first class is element
        // 0 here, although the interfaces come before it in the library.
        std::vector<ComPtr<ITypeInfo>> found;
        UINT count = 0;
        m_lib->GetTypeInfoCount(&count);
        for (UINT i = 0; i < count; ++i) {
            TYPEKIND k;
            EXPECT_EQ(m_lib->GetTypeInfoType(i, &k), S_OK);
            if (k != kind)
                continue;
            // Declared inside the loop so that put() starts from an empty pointer on each pass;
            // the vector then holds its own reference to the type.
            ComPtr<ITypeInfo> info;
            EXPECT_EQ(m_lib->GetTypeInfo(i, info.put()), S_OK);
            found.push_back(info);
        }
        return found;
    }
    // With the default MEMBERID_NIL this gives the name of the type itself; with a member id it
    // gives the name of that function, field or enumerator. It checks with EXPECT because ASSERT
    // can only be used in functions that return void, so after a failure the caller still gets a
    // string and the test goes on.
    static std::string nameOf(ITypeInfo* info, MEMBERID memid = MEMBERID_NIL)
    {
        Bstr name;
        EXPECT_EQ(info->GetDocumentation(memid, &name, nullptr, nullptr, nullptr), S_OK);
        return utf8(name);
    }
    // GetTypeAttr fills a structure owned by the caller here, so the attributes are returned by
    // value and no release call has to be paired with it.
    static TYPEATTR attrOf(ITypeInfo* info)
    {
        TYPEATTR attr;
        EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
        return attr;
    }

    ComPtr<ITypeLib> m_lib;
};

// Checks the library's identity and help data, then that loading it again, or asking one of its
// types for its library, leads to the same object.
TEST_F(TypeLibrary, IdentityAndDocumentation)
{
    TLIBATTR attr;
    ASSERT_EQ(m_lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr.guid, plat::com::guid("E21EE2E2-E606-11D2-814A-00C04F6D8726"));
    EXPECT_EQ(attr.lcid, 1033u);
    EXPECT_EQ(attr.syskind, SYS_WIN32);
    EXPECT_EQ(attr.wMajorVerNum, 1);
    EXPECT_EQ(attr.wMinorVerNum, 1);

    Bstr name, help, file;
    // Starts at a value other than the expected 0, so the check below proves that the call wrote
    // the context.
    DWORD context = 7;
    // Index -1 asks for the documentation of the library itself; indexes from 0 up mean its types.
    ASSERT_EQ(m_lib->GetDocumentation(-1, &name, &help, &context, &file), S_OK);
    EXPECT_EQ(utf8(name), "ARBRIXLib2");
    EXPECT_EQ(utf8(help), "Arbrix 2.1 Type Library");
    EXPECT_EQ(utf8(file), "ARX_F1HELP.HLP");
    EXPECT_EQ(context, 0u);
    // With 68 types the last valid index is 67, so 68 is the first one past the end. The null
    // arguments show that a caller may leave out the strings it does not want.
    EXPECT_EQ(m_lib->GetDocumentation(68, &name, nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);

    // One library, shared: a second load and a type's containing library are the same object.
    ComPtr<ITypeLib> again;
    ASSERT_EQ(loadTypeLibrary(again.put()), S_OK);
    // Compares addresses, not contents: two equal but separate libraries would fail here.
    EXPECT_EQ(again.get(), m_lib.get());
    ComPtr<ITypeInfo> arx;
    ASSERT_EQ(m_lib->GetTypeInfoOfGuid(IID_IArX, arx.put()), S_OK);
    ComPtr<ITypeLib> holder;
    // Starts at 99 so that the expected 0 must come from the call. Index 0 also fixes IArX as the
    // first type of the library.
    UINT index = 99;
    ASSERT_EQ(arx->GetContainingTypeLib(holder.put(), &index), S_OK);
    EXPECT_EQ(holder.get(), m_lib.get());
    EXPECT_EQ(index, 0u);
}

// The kinds add up to the total: 18 interfaces, 17 classes, 29 enumerations, 3 aliases and 1
// record make 68. Adding a type means changing its kind's count, the total and the past-the-end
// index 68 used in these tests.
TEST_F(TypeLibrary, HoldsEighteenInterfacesSeventeenClassesTwentyNineEnumerationsAndFourMore)
{
    UINT count = 0;
    ASSERT_EQ(m_lib->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 68u);
    // Interfaces are spread over two kinds: the 12 dual and 2 event interfaces report
    // TKIND_DISPATCH, and the 4 custom ones report TKIND_INTERFACE.
    const std::size_t interfaces = typesOf(TKIND_DISPATCH).size() + typesOf(TKIND_INTERFACE).size();
    EXPECT_EQ(interfaces, 18u);
    EXPECT_EQ(typesOf(TKIND_COCLASS).size(), 17u);
    EXPECT_EQ(typesOf(TKIND_ENUM).size(), 29u);
    EXPECT_EQ(typesOf(TKIND_ALIAS).size(), 3u);
    EXPECT_EQ(typesOf(TKIND_RECORD).size(), 1u);
    TYPEKIND kind;
    EXPECT_EQ(m_lib->GetTypeInfoType(68, &kind), TYPE_E_ELEMENTNOTFOUND);
    ComPtr<ITypeInfo> none;
    EXPECT_EQ(m_lib->GetTypeInfo(68, none.put()), TYPE_E_ELEMENTNOTFOUND);
    // Types without a GUID are not found by GUID_NULL.
    EXPECT_EQ(m_lib->GetTypeInfoOfGuid(GUID_NULL, none.put()), TYPE_E_ELEMENTNOTFOUND);
}

// Pins the first 18 library positions. The rows stand in library order and are read by index, so
// an interface inserted in the middle shifts all that follow it.
TEST_F(TypeLibrary, InterfacesWithTheirIdentifiersAndKinds)
{
    // The kind decides what the loop expects: Dual is a dispatch type with both the dual and the
    // dispatchable flag, Events is a dispatch type with only the dispatchable flag, and Custom is
    // a plain interface with neither.
    enum Kind { Dual, Events, Custom };
    struct Row {
        const char* name;
        GUID iid;
        Kind kind;
    };
    const Row rows[] = {
        {"IArX", plat::com::guid("E21EE2FE-E606-11D2-814A-00C04F6D8726"), Dual},
        {"IArEvents", plat::com::guid("CD26BDE1-E70A-11D2-814B-00C04F6D8726"), Events},
        {"IArGraphEvents", plat::com::guid("CD26BDE2-E70A-11D2-814B-00C04F6D8726"), Events},
        {"IArAsynch", plat::com::guid("CD26BDE3-E70A-11D2-814B-00C04F6D8726"), Custom},
        {"IVBDataObjectFiles", plat::com::guid("D94E6EE0-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IVBDataObject", plat::com::guid("D94E6EE1-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArGraphNodes", plat::com::guid("D94E6EE2-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArGraphLinks", plat::com::guid("D94E6EE3-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArImages", plat::com::guid("D94E6EE4-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArSelectedNodes", plat::com::guid("D94E6EE5-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArSpotlightedNodes", plat::com::guid("D94E6EE6-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArGraph", plat::com::guid("D94E6EE7-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArDataStandard", plat::com::guid("D94E6EE8-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArPainterStandard", plat::com::guid("D94E6EE9-E650-11D2-814A-00C04F6D8726"), Dual},
        {"IArWalker", plat::com::guid("D94E6EEB-E650-11D2-814A-00C04F6D8726"), Custom},
        {"IArMath", plat::com::guid("D94E6EF9-E650-11D2-814A-00C04F6D8726"), Custom},
        {"IArInputHandler", plat::com::guid("D94E6EFA-E650-11D2-814A-00C04F6D8726"), Custom},
        {"IArSurrogateNodes", plat::com::guid("592A4001-34B7-11D3-9EF4-00C04F6D87D4"), Dual},
    };
    // The same i selects the row and the library type, which works because the interfaces occupy
    // indexes 0 to 17.
    for (UINT i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(m_lib->GetTypeInfo(i, info.put()), S_OK);
        EXPECT_EQ(nameOf(info.get()), row.name);
        const TYPEATTR attr = attrOf(info.get());
        EXPECT_EQ(attr.guid, row.iid);
        EXPECT_EQ(attr.lcid, 1033u);
        EXPECT_EQ(attr.typekind, row.kind == Custom ? TKIND_INTERFACE : TKIND_DISPATCH);
        // The masked flag is turned into a bool first, so the comparison tests for presence and
        // absence alike: an event interface that carried the dual flag would fail too.
        EXPECT_EQ((attr.wTypeFlags & TYPEFLAG_FDUAL) != 0, row.kind == Dual);
        EXPECT_EQ((attr.wTypeFlags & TYPEFLAG_FDISPATCHABLE) != 0, row.kind != Custom);
        EXPECT_GT(attr.cFuncs, 0);
        // An interface lists no base or implemented types; only the classes do, as their own test
        // checks.
        EXPECT_EQ(attr.cImplTypes, 0);
        // Every member of a dispatch type carries its dispatch id and is found under its name.
        for (UINT f = 0; f < attr.cFuncs; ++f) {
            // GetFuncDesc hands out a pointer to a const description instead of filling a copy,
            // and the test gives nothing back.
            const FUNCDESC* desc = nullptr;
            ASSERT_EQ(info->GetFuncDesc(f, &desc), S_OK);
            EXPECT_EQ(desc->funckind, row.kind == Custom ? FUNC_PUREVIRTUAL : FUNC_DISPATCH);
            // A round trip: member id to name, then name back to id. The result is compared with
            // the id and not with the index f, since the accessors of one property are separate
            // functions under one name.
            const std::string member = nameOf(info.get(), desc->memid);
            // Widens the name byte by byte, which is right only while member names are plain
            // ASCII. The string must also outlive the lookup, because n only points into it.
            const std::u16string wide(member.begin(), member.end());
            DISPIDNAME n = wide.c_str();
            MEMBERID id = 0;
            EXPECT_EQ(info->GetIDsOfNames(&n, 1, &id), S_OK) << member;
            EXPECT_EQ(id, desc->memid) << member;
        }
    }
}

// The dual and event interfaces are their dispatch tables, entry for entry.
TEST_F(TypeLibrary, DispatchTypesFollowTheirTables)
{
    // The expected data is the dispatch table itself, so a new table entry is covered without a
    // change here. What this guards is that the library repeats the table in the same order and
    // with the same details.
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(m_lib->GetTypeInfoOfGuid(IID_IArX, info.put()), S_OK);
    const auto entries = kArXTable.entries();
    // Fatal on purpose: the loop runs over the table's size and reads function i, so both sides
    // must have the same length.
    ASSERT_EQ(attrOf(info.get()).cFuncs, entries.size());
    for (UINT i = 0; i < entries.size(); ++i) {
        const plat::com::DispEntry& e = entries[i];
        const FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        EXPECT_EQ(f->memid, e.dispid);
        // The two kinds are different enumeration types, so they are compared as numbers; the
        // table's kind values must therefore equal the INVOKEKIND values.
        EXPECT_EQ(int(f->invkind), int(e.kind));
        EXPECT_EQ(f->cParams, e.paramCount);
        // The optional count is what remains after the required parameters: an entry with 4
        // parameters, 3 of them required, must report 1.
        EXPECT_EQ(f->cParamsOpt, e.paramCount - e.requiredCount());
        // Dispatch types report no vtable slot but -1, unlike the custom interfaces, whose
        // functions report their slot number.
        EXPECT_EQ(f->oVft, -1);
        for (int p = 0; p < e.paramCount; ++p) {
            EXPECT_EQ(f->lprgelemdescParam[p].tdesc.vt, e.params[p].vt);
            EXPECT_EQ((f->lprgelemdescParam[p].wParamFlags & PARAMFLAG_FOPT) != 0,
                      e.params[p].optional);
        }
        // VT_EMPTY in the table means that the member returns nothing, which the library reports
        // as VT_VOID. Any other type appears as the function's own type, marked as an out and
        // return value.
        if (e.retval == VT_EMPTY) {
            EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_VOID);
        } else {
            EXPECT_EQ(f->elemdescFunc.tdesc.vt, e.retval);
            EXPECT_EQ(f->elemdescFunc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
        }
    }

    // Names: the member, then its parameters; GetIDsOfNames answers their positions.
    const char16_t* names[] = {u"hittest", u"Y", u"parent", u"Bogus"};
    MEMBERID ids[4];
    // One unknown name makes the whole call fail, yet the known names are still answered. The
    // first name is matched without regard to case and gives the member id; the later ones give
    // zero-based parameter positions, so Y is 1 and parent, the last of four, is 3.
    EXPECT_EQ(info->GetIDsOfNames(names, 4, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], dispidArXHitTest);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 3);
    EXPECT_EQ(ids[3], MEMBERID_NIL);
    Bstr got[6];
    UINT n = 0;
    // Five names come back: the member's own and then its four parameters, which puts Parent at
    // index 4 although its parameter position is 3.
    ASSERT_EQ(info->GetNames(dispidArXHitTest, got, 6, &n), S_OK);
    ASSERT_EQ(n, 5u);
    EXPECT_EQ(utf8(got[0]), "HitTest");
    EXPECT_EQ(utf8(got[4]), "Parent");
    // With room for only two names the call still succeeds, and n tells how many were written, not
    // how many exist.
    ASSERT_EQ(info->GetNames(dispidArXHitTest, got, 2, &n), S_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(info->GetNames(12345, got, 6, &n), TYPE_E_ELEMENTNOTFOUND);

    // The event interface is a dispinterface of its events.
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(m_lib->GetTypeInfoOfGuid(IID_IArEvents, events.put()), S_OK);
    EXPECT_EQ(attrOf(events.get()).cFuncs, kArEventsTable.entries().size());
    Bstr help;
    ASSERT_EQ(events->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(utf8(help), "Event interface for ArX");
    const char16_t* drop[] = {u"OLEDragDrop", u"State"};
    EXPECT_EQ(events->GetIDsOfNames(drop, 1, ids), S_OK);
    EXPECT_EQ(ids[0], dispidEventOLEDragDrop);
}

// The custom interfaces list their methods in vtable order (QueryInterface, AddRef and Release
// hold slots 0 to 2), so a method left out or out of place shows as a gap.
TEST_F(TypeLibrary, CustomInterfacesListTheirMethodsInSlotOrder)
{
    struct Row {
        const IID* iid;
        // Counts only the interface's own methods, without the three it inherits from IUnknown.
        WORD methods;
    };
    const Row rows[] = {
        {&IID_IArAsynch, 6}, {&IID_IArWalker, 37}, {&IID_IArMath, 21}, {&IID_IArInputHandler, 10}};
    for (const Row& row : rows) {
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(m_lib->GetTypeInfoOfGuid(*row.iid, info.put()), S_OK);
        SCOPED_TRACE(nameOf(info.get()));
        const TYPEATTR attr = attrOf(info.get());
        EXPECT_EQ(attr.typekind, TKIND_INTERFACE);
        EXPECT_EQ(attr.cFuncs, row.methods);
        for (UINT i = 0; i < attr.cFuncs; ++i) {
            const FUNCDESC* f = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
            // The slot is a plain index, not a byte offset. The first own method has slot 3, and
            // the walker's last one, at index 36, has slot 39.
            EXPECT_EQ(f->oVft, SHORT(3 + i)) << nameOf(info.get(), f->memid);
            // Methods of custom interfaces have no dispatch id, so their member ids run on from
            // kFirstVtableMemberId in method order. Moving a method therefore changes its id as
            // well as its slot.
            EXPECT_EQ(f->memid, kFirstVtableMemberId + MEMBERID(i));
            EXPECT_EQ(f->invkind, INVOKE_FUNC);
            EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_VOID);
        }
    }

    // The walker's SecretFunc carries the twelve enumerations no property or event names.
    ComPtr<ITypeInfo> walker;
    ASSERT_EQ(m_lib->GetTypeInfoOfGuid(IID_IArWalker, walker.put()), S_OK);
    const FUNCDESC* secret = nullptr;
    // Index 36 is the last of the walker's 37 methods, so adding a method to IArWalker calls for a
    // look at this index and at the count above.
    ASSERT_EQ(walker->GetFuncDesc(36, &secret), S_OK);
    EXPECT_EQ(nameOf(walker.get(), secret->memid), "SecretFunc");
    const char* carried[] = {"ArHitMasks",
                             "ArErrorConstants",
                             "ArOLEDragOverConstants",
                             "ArOLEDropEffectConstants",
                             "ArMouseButtonMasks",
                             "ArShiftMasks",
                             "ArSpotlightMasks",
                             "ArStyleMasks",
                             "ArUseGlobalMasks",
                             "ArMiscConstants",
                             "arShowExternalURLMasks",
                             "arActuateSurrogateNodeMasks"};
    // Fatal because the loop below indexes carried by the function's parameter count; a longer
    // parameter list would read past the end of the array.
    ASSERT_EQ(secret->cParams, SHORT(std::size(carried)));
    for (int i = 0; i < secret->cParams; ++i) {
        const TYPEDESC& t = secret->lprgelemdescParam[i].tdesc;
        ASSERT_EQ(t.vt, VT_USERDEFINED);
        ComPtr<ITypeInfo> named;
        // A user-defined parameter carries only a reference number. It is resolved through the
        // type that holds it, here the walker, and leads to the description of the enumeration.
        ASSERT_EQ(walker->GetRefTypeInfo(t.hreftype, named.put()), S_OK);
        EXPECT_EQ(nameOf(named.get()), carried[i]);
        EXPECT_EQ(attrOf(named.get()).typekind, TKIND_ENUM);
    }

    // The view rectangle's dot size is the record, by value and by reference.
    const FUNCDESC* setViewRect = nullptr;
    ASSERT_EQ(walker->GetFuncDesc(33, &setViewRect), S_OK);
    EXPECT_EQ(nameOf(walker.get(), setViewRect->memid), "SetViewRect");
    ASSERT_EQ(setViewRect->cParams, 5);
    EXPECT_EQ(setViewRect->lprgelemdescParam[0].tdesc.vt, VT_R4);
    // The dot size is the last of the five parameters.
    const TYPEDESC& dot = setViewRect->lprgelemdescParam[4].tdesc;
    ASSERT_EQ(dot.vt, VT_USERDEFINED);
    ComPtr<ITypeInfo> sizel;
    ASSERT_EQ(walker->GetRefTypeInfo(dot.hreftype, sizel.put()), S_OK);
    EXPECT_EQ(nameOf(sizel.get()), "tagSIZEL");
}

// Checks each class against the library's literal names and help texts and against the module's
// class table, so the order of typesOf, of classTable and of the rows must stay the same.
TEST_F(TypeLibrary, ClassesInClassTableOrderWithHelpAndInterfaces)
{
    struct Row {
        const char* name;
        const char* help;
        const IID* defaultInterface;
        // Null for a class that raises no events; it then implements one interface instead of two.
        const IID* source;
    };
    // Must come before the rows, since two of them hold its address. The loop compares the GUID by
    // value to recognise the property pages.
    const IID propertyPage = plat::com::guid("B196B28D-BAB4-101A-B69C-00AA00341D07");
    const Row rows[] = {
        {"ArX", "Corvane Arbrix Control", &IID_IArX, &IID_IArEvents},
        {"ArGraph", "ArGraph Class", &IID_IArGraph, &IID_IArGraphEvents},
        {"ArDataStandard", "ArDataStandard Class", &IID_IArDataStandard, nullptr},
        {"ArPainterStandard", "ArPainterStandard Class", &IID_IArPainterStandard, nullptr},
        {"ArWalker", "ArWalker Class", &IID_IArWalker, nullptr},
        {"ArMath", "ArMath Class", &IID_IArMath, nullptr},
        {"ArInputHandler", "ArInputHandler Class", &IID_IArInputHandler, nullptr},
        {"ArGraphNodes", "ArGraphNodes Class", &IID_IArGraphNodes, nullptr},
        {"ArGraphLinks", "ArGraphLinks Class", &IID_IArGraphLinks, nullptr},
        {"ArSpotlightedNodes", "ArSpotlightedNodes Class", &IID_IArSpotlightedNodes, nullptr},
        {"ArSelectedNodes", "ArSelectedNodes Class", &IID_IArSelectedNodes, nullptr},
        {"ArSurrogateNodes", "ArSurrogateNodes Class", &IID_IArSurrogateNodes, nullptr},
        {"ArImages", "ArImages Class", &IID_IArImages, nullptr},
        {"ArDataObject", "ArDataObject Class", &IID_IVBDataObject, nullptr},
        {"ArDataObjectFiles", "ArDataObjectFiles Class", &IID_IVBDataObjectFiles, nullptr},
        {"ArPropGeneral", "ArPropGeneral Class", &propertyPage, nullptr},
        {"ArPropStyle", "ArPropStyle Class", &propertyPage, nullptr},
    };
    const auto classes = typesOf(TKIND_COCLASS);
    ASSERT_EQ(classes.size(), std::size(rows));
    // All three lists are indexed with the same i below, so their sizes are checked first.
    ASSERT_EQ(classTable().size(), std::size(rows));
    for (std::size_t i = 0; i < classes.size(); ++i) {
        ITypeInfo* info = classes[i].get();
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        Bstr name, help;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
        EXPECT_EQ(utf8(name), row.name);
        EXPECT_EQ(utf8(help), row.help);
        const TYPEATTR attr = attrOf(info);
        EXPECT_EQ(attr.guid, *classTable()[i].clsid);
        EXPECT_TRUE(attr.wTypeFlags & TYPEFLAG_FCANCREATE);
        // Only the first class, ArX, is marked as a control; the flag on any other class would
        // fail as well.
        EXPECT_EQ((attr.wTypeFlags & TYPEFLAG_FCONTROL) != 0, i == 0);
        ASSERT_EQ(attr.cImplTypes, row.source ? 2 : 1);

        INT flags = -1;
        HREFTYPE ref = 0;
        // Position 0 holds the default incoming interface, and position 1, where there is one, the
        // default event source.
        ASSERT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
        EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
        // An implemented interface is reached in two steps: from its position to a reference
        // number, then from that number to its type information.
        ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
        ComPtr<ITypeInfo> implemented;
        // For the property pages the reference number is still handed out; only resolving it
        // fails.
        if (*row.defaultInterface == propertyPage) {
            // Described by another library, which is not registered here.
            EXPECT_EQ(info->GetRefTypeInfo(ref, implemented.put()), TYPE_E_ELEMENTNOTFOUND);
        } else {
            ASSERT_EQ(info->GetRefTypeInfo(ref, implemented.put()), S_OK);
            EXPECT_EQ(attrOf(implemented.get()).guid, *row.defaultInterface);
        }
        if (row.source) {
            ASSERT_EQ(info->GetImplTypeFlags(1, &flags), S_OK);
            EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
            ASSERT_EQ(info->GetRefTypeOfImplType(1, &ref), S_OK);
            ComPtr<ITypeInfo> events;
            ASSERT_EQ(info->GetRefTypeInfo(ref, events.put()), S_OK);
            EXPECT_EQ(attrOf(events.get()).guid, *row.source);
        }
        // The implemented count is also the first invalid position: 2 for a class with events, 1
        // for the others.
        EXPECT_EQ(info->GetImplTypeFlags(attr.cImplTypes, &flags), TYPE_E_ELEMENTNOTFOUND);
    }
}

// Written from the library's own listing, not from the header, so a slip in either shows.
TEST_F(TypeLibrary, EveryEnumerationWithItsValuesInLibraryOrder)
{
    struct Value {
        const char* name;
        LONG value;
    };
    struct Enumeration {
        const char* name;
        std::vector<Value> values;
    };
    // The list is in library order, and so are the values within an entry. The ArStyleConstants
    // are sums of ArStyleMasks bits: arTextOnly is 1024 + 1 = 1025,
    // arLinksPlusMinusIconTextTinyNodes is 1024 + 512 + 16 + 4 + 2 + 1 = 1559, and arAll is all
    // twelve bits, 4095. Some masks leave gaps, such as the step from 64 to 256 in ArHitMasks, so
    // the numbers cannot be derived from the position.
    const Enumeration expected[] = {
        {"ArAppearanceConstants", {{"arFlat", 0}, {"ar3D", 1}}},
        {"ArBorderStyleConstants", {{"arNone", 0}, {"arFixedSingle", 1}}},
        {"ArMousePointerConstants",
         {{"arDefault", 0},
          {"arArrow", 1},
          {"arCross", 2},
          {"arlBeam", 3},
          {"arIcon", 4},
          {"arSize", 5},
          {"arSizeNESW", 6},
          {"arSizeNS", 7},
          {"arSizeNWSE", 8},
          {"arSizeEW", 9},
          {"arUpArrow", 10},
          {"arHourglass", 11},
          {"arNoDrop", 12},
          {"arArrowHourglass", 13},
          {"arArrowQuestion", 14},
          {"arSizeAll", 15},
          {"arCustom", 99}}},
        {"ArLayoutStyleConstants",
         {{"arRadial", 0},
          {"arTop", 1},
          {"arLeft", 2},
          {"arRight", 3},
          {"arBottom", 4},
          {"arClientDefined", 5}}},
        {"ArInteractions",
         {{"arDragTree", 0},
          {"arDragAndDrop", 1},
          {"arStretchChange", 2},
          {"arSelection", 3},
          {"arExtendSelection", 4},
          {"arMoveToCenter", 5}}},
        {"ArMouseEvents",
         {{"arLeftClick", 0},
          {"arRightClick", 1},
          {"arDoubleClick", 2},
          {"arMouseMove", 3},
          {"arNoInteraction", 4}}},
        {"ArLabelEditConstants", {{"arManual", 0}, {"arAutomatic", 1}}},
        {"ArLinkShapeConstants",
         {{"arAlwaysCurves", 0}, {"arAlwaysLines", 1}, {"arLinesInMotion", 2}}},
        {"ArLinkStyleConstants", {{"arSolid", 0}, {"arDotted", 1}}},
        {"ArOLEDragConstants", {{"arOleDragManual", 0}, {"arOleDragAutomatic", 1}}},
        {"ArOLEDropConstants", {{"arOleDropNone", 0}, {"arOleDropManual", 1}}},
        {"ArStyleConstants",
         {{"arTextOnly", 1025},
          {"arIconText", 1027},
          {"arPlusMinusText", 1029},
          {"arPlusMinusIconText", 1031},
          {"arLinksText", 1041},
          {"arLinksIconText", 1043},
          {"arLinksPlusMinusText", 1045},
          {"arLinksPlusMinusIconText", 1047},
          {"arLinksPlusMinusIconTextTinyNodes", 1559},
          {"arThumbnailsLinksPlusText", 1053},
          {"arQuantityLinksPlusText", 1077},
          {"arAll", 4095}}},
        {"ArUIModeConstants", {{"arWindowsMode", 0}, {"arTesselMode", 1}, {"arClientMode", 2}}},
        {"ArTextSizeModeConstants",
         {{"arUpToMaxChars", 0},
          {"arExactlyNChars", 1},
          {"arFitToNodeArea", 2},
          {"arFitToThumbnail", 3}}},
        {"ArNodeArrangementConstants", {{"arHorizTop", 0}, {"arHorizBottom", 1}}},
        {"ArQuantityStyleConstants", {{"arThermometer", 0}, {"arWafer", 1}}},
        {"ArTextToDisplayConstants", {{"arDisplayText", 0}, {"arDisplayText2", 1}}},
        {"ArHitMasks",
         {{"arHitNodeArea", 1},
          {"arHitText", 2},
          {"arHitIcon", 4},
          {"arHitThumbnail", 8},
          {"arHitPlusMinus", 16},
          {"arHitQuantity", 32},
          {"arHitSpotlight", 64},
          {"arHitSurrogateCue", 256}}},
        {"ArErrorConstants",
         {{"arTypeMismatch", 5},
          {"arBadIndex", 11},
          {"arOutofMemory", 14},
          {"arInvalidArg", 87},
          {"arInvalidFORMATETCstructure", 100},
          {"arObjectImproperlyInitialized", 8193},
          {"arInvalidNodeID", 8194},
          {"arInvalidLinkID", 8195},
          {"arLinkAlreadyExists", 8196},
          {"arMissingLink", 8197},
          {"arCantRemoveRootNode", 8198},
          {"arCantRemoveRootLink", 8199},
          {"arInvalidPrintDC", 8200},
          {"arInvalidPropertyValue", 8201},
          {"arLayoutstyleIsnotClientDefined", 8202},
          {"arCircularDependency", 8203},
          {"arXmlBadFormat", 8204},
          {"arNotNumeric", 8205},
          {"arFileNotFound", 8206},
          {"arNoTextData", 8207},
          {"arUnspecifiedNode", 8208},
          {"arCantUseRoot", 8209},
          {"arNodeAlreadyinCollection", 8210},
          {"arInvalidInteraction", 8211},
          {"arCantMoveRootLink", 8212},
          {"arUIModeIsNotClientMode", 8213},
          {"arInteractionAlreadyDefined", 8214},
          {"arSurrogateNodeIsAlwaysLeafNode", 8215},
          {"arUnicodeVersionNotUsed", 8216},
          {"arCyclicOrphanSubtreeNotAllowed", 8217},
          {"arNotImpl", 16385},
          {"arNoInterface", 16386},
          {"arFail", 16389}}},
        {"ArOLEDragOverConstants", {{"arEnter", 0}, {"arLeave", 1}, {"arOver", 2}}},
        {"ArOLEDropEffectConstants",
         {{"arDropEffectNone", 0}, {"arDropEffectCopy", 1}, {"arDropEffectMove", 2}}},
        {"ArMouseButtonMasks", {{"arLeftButton", 1}, {"arRightButton", 2}, {"arMiddleButton", 16}}},
        {"ArShiftMasks", {{"arShift", 4}, {"arCtrl", 8}, {"arAlt", 32}}},
        {"ArSpotlightMasks",
         {{"arSpotlightedNode", 64},
          {"arSpotlightedChildren", 128},
          {"arSpotlightedPending", 256}}},
        {"ArStyleMasks",
         {{"arText", 1},
          {"arIcons", 2},
          {"arPlusMinus", 4},
          {"arThumbnails", 8},
          {"arLinks", 16},
          {"arQuantity", 32},
          {"arBackground", 64},
          {"arSpotlights", 128},
          {"arDuplication", 256},
          {"arTinyNodes", 512},
          {"arHighlighting", 1024},
          {"arSurrogateCue", 2048}}},
        {"ArUseGlobalMasks",
         {{"arUseGlobalFillColor", 1},
          {"arUseGlobalTextColor", 2},
          {"arUseGlobalQuantityColor", 4},
          {"arUseGlobalLinkColor", 8},
          {"arUseGlobalLinkStyle", 16},
          {"arUseGlobalLinkThickness", 32}}},
        {"ArMiscConstants", {{"arAllNodes", -1}}},
        {"arShowExternalURLMasks", {{"arShowNew", 1}, {"arShowEmbed", 2}, {"arShowReplace", 4}}},
        {"arActuateSurrogateNodeMasks", {{"arActuateManual", 16}, {"arActuateAutomatic", 32}}},
    };
    const auto enums = typesOf(TKIND_ENUM);
    // Stops the test before expected is read past its end if the library holds more enumerations
    // than the list.
    ASSERT_EQ(enums.size(), std::size(expected));
    for (std::size_t i = 0; i < enums.size(); ++i) {
        ITypeInfo* info = enums[i].get();
        const Enumeration& e = expected[i];
        EXPECT_EQ(nameOf(info), e.name);
        const TYPEATTR attr = attrOf(info);
        // Enumerations have no GUID, so they are reached by index, by name or through a reference,
        // not by GetTypeInfoOfGuid.
        EXPECT_EQ(attr.guid, GUID_NULL);
        ASSERT_EQ(attr.cVars, e.values.size()) << e.name;
        for (UINT v = 0; v < attr.cVars; ++v) {
            // An enumerator is a constant variable of its enumeration: its name comes through its
            // member id, and its number stands directly in the description.
            const VARDESC* d = nullptr;
            ASSERT_EQ(info->GetVarDesc(v, &d), S_OK);
            EXPECT_EQ(nameOf(info, d->memid), e.values[v].name) << e.name;
            EXPECT_EQ(d->varkind, VAR_CONST);
            EXPECT_EQ(d->elemdescVar.tdesc.vt, VT_I4);
            EXPECT_EQ(d->value, e.values[v].value) << e.values[v].name;
        }
        const VARDESC* past = nullptr;
        EXPECT_EQ(info->GetVarDesc(attr.cVars, &past), TYPE_E_ELEMENTNOTFOUND);
    }

    // An enumerator is found by name in the library and in its enumeration.
    ITypeInfo* found[2] = {};
    MEMBERID ids[2] = {};
    // Goes in as the room in both arrays and comes back as the number of matches.
    USHORT n = 2;
    // The name is written in capitals to show that the search ignores case, while nameOf below
    // returns the library's own spelling.
    ASSERT_EQ(m_lib->FindName(u"ARCLIENTMODE", found, ids, &n), S_OK);
    ASSERT_EQ(n, 1);
    // FindName returns references that the caller owns. adopt takes the reference over without
    // adding another, so it is released exactly once.
    const ComPtr<ITypeInfo> mode = ComPtr<ITypeInfo>::adopt(found[0]);
    EXPECT_EQ(nameOf(mode.get()), "ArUIModeConstants");
    EXPECT_EQ(nameOf(mode.get(), ids[0]), "arClientMode");
    // A type by its name; the property accessors of one member count once.
    n = 2;
    ASSERT_EQ(m_lib->FindName(u"IArX", found, ids, &n), S_OK);
    ASSERT_EQ(n, 1);
    const ComPtr<ITypeInfo> arx = ComPtr<ITypeInfo>::adopt(found[0]);
    // A match on the type itself has no member, which MEMBERID_NIL expresses.
    EXPECT_EQ(ids[0], MEMBERID_NIL);
    // The previous call left 1 in n. Without this reset there would be room for one match only,
    // and the check that LayoutStyle counts once would prove nothing.
    n = 2;
    ASSERT_EQ(m_lib->FindName(u"LayoutStyle", found, ids, &n), S_OK);
    ASSERT_EQ(n, 1);
    const ComPtr<ITypeInfo> owner = ComPtr<ITypeInfo>::adopt(found[0]);
    EXPECT_EQ(owner.get(), arx.get());
    EXPECT_EQ(ids[0], dispidArXLayoutStyle);
}

// The aliases are taken by position, so their order in the library matters: NodeId, LinkId,
// TreeNodeId.
TEST_F(TypeLibrary, AliasesAndTheRecord)
{
    const auto aliases = typesOf(TKIND_ALIAS);
    ASSERT_EQ(aliases.size(), 3u);
    EXPECT_EQ(nameOf(aliases[0].get()), "NodeId");
    EXPECT_EQ(attrOf(aliases[0].get()).guid,
              plat::com::guid("A61D2890-0179-11D2-88DD-006008901CC6"));
    EXPECT_EQ(attrOf(aliases[0].get()).tdescAlias.vt, VT_I4);
    EXPECT_EQ(nameOf(aliases[1].get()), "LinkId");
    EXPECT_EQ(attrOf(aliases[1].get()).guid,
              plat::com::guid("A61D2891-0179-11D2-88DD-006008901CC6"));
    EXPECT_EQ(attrOf(aliases[1].get()).tdescAlias.vt, VT_I4);
    // TreeNodeId names LinkId.
    EXPECT_EQ(nameOf(aliases[2].get()), "TreeNodeId");
    const TYPEDESC tree = attrOf(aliases[2].get()).tdescAlias;
    ASSERT_EQ(tree.vt, VT_USERDEFINED);
    ComPtr<ITypeInfo> linkId;
    // TreeNodeId does not name a base type directly: it refers to LinkId, which in turn stands for
    // VT_I4. The comparison of addresses shows that the reference leads to the library's own
    // LinkId and not to a copy.
    ASSERT_EQ(aliases[2]->GetRefTypeInfo(tree.hreftype, linkId.put()), S_OK);
    EXPECT_EQ(linkId.get(), aliases[1].get());
    // The aliases with a GUID are found by it, in the library and in the process.
    ComPtr<ITypeInfo> byGuid;
    // This lookup names no library; it goes by the GUID alone and must still reach the same object
    // as the walk through the library.
    ASSERT_EQ(plat::com::findTypeInfo(kNodeIdAliasGuid, byGuid.put()), S_OK);
    EXPECT_EQ(byGuid.get(), aliases[0].get());

    const auto records = typesOf(TKIND_RECORD);
    ASSERT_EQ(records.size(), 1u);
    ITypeInfo* sizel = records[0].get();
    EXPECT_EQ(nameOf(sizel), "tagSIZEL");
    ASSERT_EQ(attrOf(sizel).cVars, 2);
    const char* fields[] = {"cx", "cy"};
    for (UINT i = 0; i < 2; ++i) {
        const VARDESC* d = nullptr;
        ASSERT_EQ(sizel->GetVarDesc(i, &d), S_OK);
        EXPECT_EQ(nameOf(sizel, d->memid), fields[i]);
        EXPECT_EQ(d->varkind, VAR_PERINSTANCE);
        EXPECT_EQ(d->elemdescVar.tdesc.vt, VT_I4);
        // Both fields are four-byte integers without padding, so cx lies at offset 0 and cy at
        // offset 4.
        EXPECT_EQ(d->oInst, 4 * i);
    }
}

// Components reached through IDispatch hand out their interface's description.
TEST_F(TypeLibrary, DualComponentsAnswerTheirTypeInformation)
{
    // The nodes collection is taken from a live graph, while the graph, the data standard and the
    // painter are created directly, so both ways of getting a component are covered.
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArGraphNodes> nodes;
    ASSERT_EQ(graph->get_Nodes(nodes.put()), S_OK);
    ComPtr<IArDataStandard> data = createArDataStandard();
    ComPtr<ArPainterStandard> painter = plat::com::makeObject<ArPainterStandard>();
    struct Row {
        ComPtr<IDispatch> object;
        const IID* iid;
    };
    const Row rows[] = {{graph.as<IDispatch>(), &IID_IArGraph},
                        {nodes.as<IDispatch>(), &IID_IArGraphNodes},
                        {data.as<IDispatch>(), &IID_IArDataStandard},
                        {painter.as<IDispatch>(), &IID_IArPainterStandard}};
    for (const Row& row : rows) {
        UINT count = 0;
        // One type information means that index 0 is the only valid one, and index 1 must be
        // refused.
        ASSERT_EQ(row.object->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(row.object->GetTypeInfo(0, 0, info.put()), S_OK);
        EXPECT_EQ(attrOf(info.get()).guid, *row.iid);
        // info still holds the description from the call before, so the check after this one shows
        // that a refused request leaves the caller with an empty pointer and not the old type.
        EXPECT_EQ(row.object->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);
        EXPECT_FALSE(info);
    }
}

// A library registered for a while: lookups find it only meanwhile, and what a caller took from
// it stays usable after its registration went.
TEST(TypeLibRegistration, LookupsEndWithTheRegistrationButHeldTypesLiveOn)
{
    // Static, so the lambda below can use both GUIDs without capturing them.
    static constexpr GUID libid = plat::com::guid("0B6E4A51-63C2-4D58-9A3C-2F1B7E0C5D11");
    static constexpr GUID iid = plat::com::guid("0B6E4A52-63C2-4D58-9A3C-2F1B7E0C5D11");
    // The calls build on each other: the interface is added first, and the method then belongs to
    // it. Slot 3 is the first one after the three methods of IUnknown.
    auto describe = [](plat::com::TypeLibBuilder& b) {
        b.setLibrary({.libid = libid, .name = u"Scratch", .helpFile = u"scratch.hlp"});
        b.addInterface(u"IScratch", iid);
        b.method(u"Poke", 3, {});
        return S_OK;
    };
    // Declared outside the block so that it outlives the registration; the test depends on this
    // order.
    ComPtr<ITypeInfo> held;
    {
        // The registration lasts as long as this object, so the closing brace ends it.
        plat::com::TypeLibRegistration registration(libid, describe);
        ASSERT_EQ(plat::com::findTypeInfo(iid, held.put()), S_OK);
    }
    ComPtr<ITypeInfo> gone;
    EXPECT_EQ(plat::com::findTypeInfo(iid, gone.put()), TYPE_E_ELEMENTNOTFOUND);
    ComPtr<ITypeLib> lib;
    // The two lookups fail differently: a missing type is an element not found, a missing library
    // is one not registered.
    EXPECT_EQ(plat::com::loadRegisteredTypeLib(libid, lib.put()), TYPE_E_LIBNOTREGISTERED);
    Bstr name, file;
    // Poke is the first method, so it has the first vtable member id. The help file was set on the
    // library and not on the interface, so getting it here shows that the held type still reaches
    // its library's data.
    ASSERT_EQ(held->GetDocumentation(kFirstVtableMemberId, &name, nullptr, nullptr, &file), S_OK);
    EXPECT_EQ(utf8(name), "Poke");
    EXPECT_EQ(utf8(file), "scratch.hlp");
}

// A broken description is refused whole, with the reason.
TEST(TypeLibBuilder, RefusesMisplacedCallsAndUnknownTypeNames)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*describe)(plat::com::TypeLibBuilder&);
        HRESULT expected;
    };
    // The describe functions return nothing, so an error made while describing has to come out of
    // build. Misplaced calls and unfit field types give E_INVALIDARG, and a name that leads to no
    // type gives TYPE_E_ELEMENTNOTFOUND.
    const Case cases[] = {
        {"an enumerator outside an enumeration",
         [](plat::com::TypeLibBuilder& b) {
             b.addRecord(u"R");
             // The type being described is a record, which takes fields and not enumerators.
             b.enumerator(u"x", 1);
         },
         E_INVALIDARG},
        {"a field of a type a record cannot hold",
         [](plat::com::TypeLibBuilder& b) {
             b.addRecord(u"R");
             b.field(u"name", VT_BSTR);
         },
         E_INVALIDARG},
        {"an alias of a type the library lacks",
         [](plat::com::TypeLibBuilder& b) {
             b.addAlias(u"A", GUID_NULL, plat::com::userType(u"Missing"));
         },
         TYPE_E_ELEMENTNOTFOUND},
        {"a parameter of a type the library lacks",
         [](plat::com::TypeLibBuilder& b) {
             b.addInterface(u"I", GUID_NULL);
             // This array belongs to the lambda and is gone by the time build runs.
             const plat::com::ParamSpec p[] = {{plat::com::userType(u"Missing", true)}};
             b.method(u"M", 3, p);
         },
         TYPE_E_ELEMENTNOTFOUND},
    };
    for (const Case& c : cases) {
        // Each case gets a new builder, so the error of one description cannot show up in the
        // next.
        plat::com::TypeLibBuilder b;
        c.describe(b);
        ComPtr<ITypeLib> lib;
        // The check is not fatal and carries the case's text, so one wrong result is named and the
        // remaining cases still run.
        EXPECT_EQ(b.build(lib.put()), c.expected) << c.what;
        EXPECT_FALSE(lib) << c.what;
    }
}

} // namespace
} // namespace arbrix
