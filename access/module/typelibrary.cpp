// SPDX-License-Identifier: MIT
#include "access/module/typelibrary.h"

#include <initializer_list>

#include "access/module/classes.h"
#include "araccess/access.h"
#include "araccess/arf.h"
#include "araccess/events.h"
#include "araccess/typelib.h"

namespace araccess {

namespace {

// The interfaces of each class: its default one, its others and, for the access objects, its
// events.
struct ClassInterfaces {
    const CLSID* clsid;
    std::u16string_view name;
    // Dereferenced without a test, so each row must name one.
    const IID* defaultInterface;
    // The list owns nothing: it points at an array that lives as long as this table. Empty braces
    // mean no further interfaces.
    std::initializer_list<const IID*> others;
    // Null when the class has no event interface; its coclass then gets no source interface.
    const IID* events;
};

const ClassInterfaces kClassInterfaces[] = {
    {&CLSID_ArfArx,
     u"ArfArx",
     &IID_IArAccess,
     {&IID_IArDirtyElements, &IID_IArfSummary},
     &IID_IArfArxEvents},
    {&CLSID_ArvArx, u"ArvArx", &IID_IArAccess, {}, &IID_IArvArxEvents},
    {&CLSID_QmkArx, u"QmkArx", &IID_IArAccess, {}, &IID_IQmkArxEvents},
    {&CLSID_ArfColorScheme, u"ArfColorScheme", &IID_IArfColorScheme, {}, nullptr},
};

// Registered whenever this file is part of the program or module.
const plat::com::TypeLibRegistration g_registration{LIBID_ARACCESSARXLib, &describeTypeLibrary};

} // namespace

HRESULT describeTypeLibrary(plat::com::TypeLibBuilder& b)
{
    b.setLibrary({.libid = LIBID_ARACCESSARXLib,
                  .name = kTypeLibName,
                  .helpString = kTypeLibHelpString,
                  .majorVersion = kTypeLibMajor,
                  .minorVersion = kTypeLibMinor,
                  .lcid = kTypeLibLocale});
    // TYPEFLAG_FDUAL tells clients that the interface can be called through its vtable as well as
    // through IDispatch. The event interfaces pass 0, which describes them as reachable by
    // IDispatch alone.
    b.addDispatch(u"IArAccess", kArAccessTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArvArxEvents", kArvArxEventsTable, 0);
    b.addDispatch(u"IQmkArxEvents", kQmkArxEventsTable, 0);
    b.addDispatch(u"IArfArxEvents", kArfArxEventsTable, 0);
    b.addDispatch(u"IArfColorScheme", kArfColorSchemeTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArfSummary", kArfSummaryTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArDirtyElements", kArDirtyElementsTable, TYPEFLAG_FDUAL);
    for (const ClassInterfaces& c : kClassInterfaces) {
        // A class without a row is still described, with its own name as the help text.
        const AccessClassRow* row = findAccessClass(*c.clsid);
        // implements() takes no class argument, so it relies on the coclass added just before it.
        // ArfArx thus gets IArAccess as default, two unflagged interfaces, then IArfArxEvents as
        // default source; ArfColorScheme gets its default interface only.
        b.addCoclass(c.name, *c.clsid, TYPEFLAG_FCANCREATE, row ? row->description : c.name);
        b.implements(*c.defaultInterface, IMPLTYPEFLAG_FDEFAULT);
        for (const IID* other : c.others)
            b.implements(*other, 0);
        // FSOURCE marks an interface the class calls rather than implements. FDEFAULT beside it
        // picks the default among the source interfaces, so it does not clash with the default set
        // above.
        if (c.events)
            b.implements(*c.events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    }
    // Each enumerator() call names no enum and so belongs to the latest addEnum(); a new value
    // must go inside its own group. The values come from the C++ constants themselves, which keeps
    // the library and the code in step.
    b.addEnum(u"ArvReadConstants");
    b.enumerator(u"arvReplaceGlobals", arvReplaceGlobals);
    b.enumerator(u"arvKeepGlobals", arvKeepGlobals);
    b.enumerator(u"arvReplaceGlobalsAddSubtree", arvReplaceGlobalsAddSubtree);
    b.enumerator(u"arvKeepGlobalsAddSubtree", arvKeepGlobalsAddSubtree);
    b.addEnum(u"ArvWriteConstants");
    b.enumerator(u"arvKeepSubtree", arvKeepSubtree);
    b.enumerator(u"arvRemoveSubtree", arvRemoveSubtree);
    b.addEnum(u"ArfReadConstants");
    b.enumerator(u"arfReplaceGlobals", arfReplaceGlobals);
    b.enumerator(u"arfKeepGlobals", arfKeepGlobals);
    b.enumerator(u"arfReplaceGlobalsAddSubtree", arfReplaceGlobalsAddSubtree);
    b.enumerator(u"arfKeepGlobalsAddSubtree", arfKeepGlobalsAddSubtree);
    b.enumerator(u"arfReadTemplate", arfReadTemplate);
    b.addEnum(u"ArfWriteConstants");
    b.enumerator(u"arfKeepSubtree", arfKeepSubtree);
    b.enumerator(u"arfRemoveSubtree", arfRemoveSubtree);
    b.enumerator(u"arfWriteTemplate", arfWriteTemplate);
    b.addEnum(u"ArfErrorConstants");
    b.enumerator(u"arfAttrInvalid", arfAttrInvalid);
    b.enumerator(u"arfRequiredElementNotFound", arfRequiredElementNotFound);
    b.enumerator(u"arfTooManyElementsFound", arfTooManyElementsFound);
    b.enumerator(u"arfRequiredAttributeMissing", arfRequiredAttributeMissing);
    b.enumerator(u"arfDuplicateNodeId", arfDuplicateNodeId);
    b.enumerator(u"arfInvalidLink", arfInvalidLink);
    b.enumerator(u"arfArxError", arfArxError);
    b.enumerator(u"arfOrphanNodesFound", arfOrphanNodesFound);
    b.enumerator(u"arfSummaryNotFound", arfSummaryNotFound);
    b.enumerator(u"arfInvalidElement", arfInvalidElement);
    b.addEnum(u"ArNodeLinkStatusConstants");
    b.enumerator(u"none", none);
    b.enumerator(u"added", added);
    b.enumerator(u"deleted", deleted);
    b.enumerator(u"modified", modified);
    b.addModule(u"ArfConstants");
    b.constant(u"ARF_COLORSCHEME_MAX_COLORS", ARF_COLORSCHEME_MAX_COLORS);
    return S_OK;
}

// Finds the library by the same LIBID under which g_registration entered it, and hands on the
// loader's result unchanged.
HRESULT loadTypeLibrary(ITypeLib** lib)
{
    return plat::com::loadRegisteredTypeLib(LIBID_ARACCESSARXLib, lib);
}

} // namespace araccess
