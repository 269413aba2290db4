// SPDX-License-Identifier: MIT
#include "access/module/typelibrary.h"

#include "access/module/classes.h"
#include "araccess/access.h"
#include "araccess/events.h"
#include "araccess/typelib.h"

namespace araccess {

namespace {

// The interfaces of each class: its default one and, for the access objects, its events.
struct ClassInterfaces {
    const CLSID* clsid;
    std::u16string_view name;
    const IID* defaultInterface;
    const IID* events;
};

const ClassInterfaces kClassInterfaces[] = {
    {&CLSID_ArfArx, u"ArfArx", &IID_IArAccess, &IID_IArfArxEvents},
    {&CLSID_ArvArx, u"ArvArx", &IID_IArAccess, &IID_IArvArxEvents},
    {&CLSID_QmkArx, u"QmkArx", &IID_IArAccess, &IID_IQmkArxEvents},
    // Its own interface is described with the class's implementation.
    {&CLSID_ArfColorScheme, u"ArfColorScheme", nullptr, nullptr},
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
    b.addDispatch(u"IArAccess", kArAccessTable, TYPEFLAG_FDUAL);
    b.addDispatch(u"IArvArxEvents", kArvArxEventsTable, 0);
    b.addDispatch(u"IQmkArxEvents", kQmkArxEventsTable, 0);
    b.addDispatch(u"IArfArxEvents", kArfArxEventsTable, 0);
    for (const ClassInterfaces& c : kClassInterfaces) {
        const AccessClassRow* row = findAccessClass(*c.clsid);
        b.addCoclass(c.name, *c.clsid, TYPEFLAG_FCANCREATE, row ? row->description : c.name);
        if (c.defaultInterface)
            b.implements(*c.defaultInterface, IMPLTYPEFLAG_FDEFAULT);
        if (c.events)
            b.implements(*c.events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    }
    b.addEnum(u"ArvReadConstants");
    b.enumerator(u"arvReplaceGlobals", arvReplaceGlobals);
    b.enumerator(u"arvKeepGlobals", arvKeepGlobals);
    b.enumerator(u"arvReplaceGlobalsAddSubtree", arvReplaceGlobalsAddSubtree);
    b.enumerator(u"arvKeepGlobalsAddSubtree", arvKeepGlobalsAddSubtree);
    b.addEnum(u"ArvWriteConstants");
    b.enumerator(u"arvKeepSubtree", arvKeepSubtree);
    b.enumerator(u"arvRemoveSubtree", arvRemoveSubtree);
    return S_OK;
}

HRESULT loadTypeLibrary(ITypeLib** lib)
{
    return plat::com::loadRegisteredTypeLib(LIBID_ARACCESSARXLib, lib);
}

} // namespace araccess
