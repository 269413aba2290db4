// SPDX-License-Identifier: MIT
// Type information: what a module tells about its interfaces, classes, enumerations, aliases and
// records at run time, and what an object tells about its class.
//
// A module describes its library once, with a TypeLibBuilder, and registers the description; the
// library is built at the first lookup and shared from then on. A dual interface's description
// comes from its dispatch table, so dispatch ids, names, accessor kinds and parameter types are
// written once:
//
//   HRESULT describeWidgets(plat::com::TypeLibBuilder& b)
//   {
//       b.setLibrary({.libid = kWidgetLibrary, .name = u"WidgetLib", .majorVersion = 1});
//       b.addDispatch(u"IWidget", kWidgetTable, TYPEFLAG_FDUAL);
//       b.addEnum(u"WidgetColors");
//       b.enumerator(u"wcRed", 0);
//       b.addCoclass(u"Widget", CLSID_Widget, TYPEFLAG_FCANCREATE, u"Widget Class");
//       b.implements(IID_IWidget, IMPLTYPEFLAG_FDEFAULT);
//       return S_OK;
//   }
//   const plat::com::TypeLibRegistration g_widgets{kWidgetLibrary, &describeWidgets};
//
//   // A caller:
//   ComPtr<ITypeInfo> info;
//   widget->GetTypeInfo(0, 0, info.put());          // DispatchImpl answers from the registry
//   TYPEATTR attr;
//   info->GetTypeAttr(&attr);
//   const FUNCDESC* f = nullptr;
//   info->GetFuncDesc(0, &f);                        // owned by `info`
//
// Built libraries own copies of everything they describe, so they stay valid after the module
// that described them is unloaded. They are immutable, shared data: they do not count as live
// component objects (liveObjectCount).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/dispatchtable.h"

// ---- Vocabulary

// A type's kind.
enum TYPEKIND : int {
    TKIND_ENUM,      // named 32-bit constants (VARDESC, VAR_CONST)
    TKIND_RECORD,    // a structure (VARDESC, VAR_PERINSTANCE)
    TKIND_INTERFACE, // a vtable interface reached without IDispatch (FUNCDESC, FUNC_PUREVIRTUAL)
    TKIND_DISPATCH,  // reached through IDispatch: a dispinterface or, with TYPEFLAG_FDUAL, dual
    TKIND_COCLASS,   // a class and the interfaces it implements
    TKIND_ALIAS,     // another name for a type (TYPEATTR::tdescAlias)
    TKIND_MODULE,    // a module's named constants (VARDESC, VAR_CONST)
};

// How a member is reached: the DISPATCH_ flag Invoke takes for it.
enum INVOKEKIND : int {
    INVOKE_FUNC = DISPATCH_METHOD,
    INVOKE_PROPERTYGET = DISPATCH_PROPERTYGET,
    INVOKE_PROPERTYPUT = DISPATCH_PROPERTYPUT,
    INVOKE_PROPERTYPUTREF = DISPATCH_PROPERTYPUTREF,
};

enum FUNCKIND : int {
    FUNC_PUREVIRTUAL, // a vtable member (FUNCDESC::oVft is its slot)
    FUNC_DISPATCH,    // reached by dispatch id through IDispatch::Invoke
};

enum VARKIND : int {
    VAR_PERINSTANCE, // a record's field (VARDESC::oInst is its byte offset)
    VAR_CONST,       // an enumerator or a module's constant (VARDESC::value)
};

// The platform a library's layouts were written for.
enum SYSKIND : int { SYS_WIN32 = 1 };

// Type flags (TYPEATTR::wTypeFlags).
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;       // a class that can be created
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;        // a class that is a control
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;           // reached through IDispatch and its vtable
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100; // uses only automation types
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000; // derives from IDispatch

// Flags of a class's implemented interface (GetImplTypeFlags).
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1; // the default interface of its direction
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;  // an outgoing (event) interface

// Parameter flags (ELEMDESC::wParamFlags).
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10; // may be omitted (DISP_E_PARAMNOTFOUND arrives)

// Types that only type descriptions use.
inline constexpr VARTYPE VT_VOID = 24;        // no value (a member without retval)
inline constexpr VARTYPE VT_USERDEFINED = 29; // a type of a library, named by TYPEDESC::hreftype

// Member ids: the type itself; the first id of a custom interface's members and of a record's or
// enumeration's variables (each next one is 1 more). Neither is a dispatch id.
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;
inline constexpr MEMBERID kFirstVtableMemberId = 0x60000000;
inline constexpr MEMBERID kFirstVariableMemberId = 0x40000000;

inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = hr(0x8002801D);

// Names a type a description refers to; GetRefTypeInfo turns it into that type's information.
using HREFTYPE = DWORD;

// A type: a VARTYPE (VT_BYREF | t for a reference), or VT_USERDEFINED with the type it names.
struct TYPEDESC {
    VARTYPE vt = VT_EMPTY;
    HREFTYPE hreftype = 0; // with VT_USERDEFINED (by reference or not)
};

// A parameter, a retval, a field or a constant: its type and PARAMFLAG_ flags.
struct ELEMDESC {
    TYPEDESC tdesc;
    USHORT wParamFlags = 0;
};

struct TYPEATTR {
    GUID guid;     // GUID_NULL for a type without one
    LCID lcid = 0; // the library's locale
    TYPEKIND typekind = TKIND_ENUM;
    WORD cFuncs = 0;     // FUNCDESCs (one per accessor of a property)
    WORD cVars = 0;      // VARDESCs: enumerators or fields
    WORD cImplTypes = 0; // a class's implemented interfaces
    WORD wTypeFlags = 0; // TYPEFLAG_
    TYPEDESC tdescAlias; // TKIND_ALIAS: the type it names
};

// One member of an interface: for a property, one FUNCDESC per accessor, sharing the memid.
struct FUNCDESC {
    MEMBERID memid = MEMBERID_NIL; // the dispatch id; kFirstVtableMemberId + n for custom ones
    FUNCKIND funckind = FUNC_DISPATCH;
    INVOKEKIND invkind = INVOKE_FUNC;
    SHORT cParams = 0;    // parameters without the retval; a put's value is the last
    SHORT cParamsOpt = 0; // of them, how many carry PARAMFLAG_FOPT
    SHORT oVft = -1;      // FUNC_PUREVIRTUAL: vtable slot, QueryInterface being 0; else -1
    const ELEMDESC* lprgelemdescParam = nullptr; // cParams of them, owned by the type info
    ELEMDESC elemdescFunc; // the retval (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL), else VT_VOID
};

// One enumerator or one field.
struct VARDESC {
    MEMBERID memid = MEMBERID_NIL; // kFirstVariableMemberId + its position
    VARKIND varkind = VAR_CONST;
    ELEMDESC elemdescVar;
    LONG value = 0;  // VAR_CONST: the enumerator's value
    ULONG oInst = 0; // VAR_PERINSTANCE: the field's byte offset
};

struct TLIBATTR {
    GUID guid; // the LIBID
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN32;
    WORD wMajorVerNum = 0;
    WORD wMinorVerNum = 0;
};

struct ITypeLib;

// ---- Interfaces

// The description of one type. Every out pointer may be null where the member says "may";
// descriptions handed out by pointer belong to the type info and stay valid while the caller
// holds a reference to it.
struct ITypeInfo : IUnknown {
    QM_INTERFACE(IUnknown, "00020401-0000-0000-C000-000000000046");

    // The type's attributes. E_POINTER when `attr` is null.
    virtual HRESULT GetTypeAttr(TYPEATTR* attr) = 0;
    // The index-th member in description order (table order for a dual or dispinterface, slot
    // order for a custom interface); TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) = 0;
    // The index-th enumerator or field; TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HRESULT GetVarDesc(UINT index, const VARDESC** desc) = 0;
    // The member's name and then its parameters' names, at most `maxNames` of them (the caller
    // owns the strings); MEMBERID_NIL names the type. TYPE_E_ELEMENTNOTFOUND for an unknown id.
    virtual HRESULT GetNames(MEMBERID memid, plat::com::Bstr* names, UINT maxNames,
                             UINT* count) = 0;
    // As IDispatch::GetIDsOfNames: the member (a function or a variable), then the 0-based
    // positions of its parameters; unknown names answer DISP_E_UNKNOWNNAME and MEMBERID_NIL.
    virtual HRESULT GetIDsOfNames(const DISPIDNAME* names, UINT count, MEMBERID* ids) = 0;
    // Name and help string of the member (MEMBERID_NIL: of the type), and the library's help
    // file; each out pointer may be null. TYPE_E_ELEMENTNOTFOUND for an unknown id.
    virtual HRESULT GetDocumentation(MEMBERID memid, plat::com::Bstr* name,
                                     plat::com::Bstr* docString, DWORD* helpContext,
                                     plat::com::Bstr* helpFile) = 0;
    // A class's index-th implemented interface, for GetRefTypeInfo; TYPE_E_ELEMENTNOTFOUND past
    // the end (and for any type that is not a class).
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
    // IMPLTYPEFLAG_ of a class's index-th implemented interface.
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
    // The type `ref` names: one of the same library, or one registered by another library
    // (TYPE_E_ELEMENTNOTFOUND when none is). The caller owns the reference.
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
    // The library holding the type and the type's index in it; `index` may be null. The caller
    // owns the reference.
    virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
};

// A library of type descriptions.
struct ITypeLib : IUnknown {
    QM_INTERFACE(IUnknown, "00020402-0000-0000-C000-000000000046");

    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    // The index-th type; TYPE_E_ELEMENTNOTFOUND past the end. The caller owns the reference.
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
    // The type whose GUID is `guid` (GUID_NULL matches none); TYPE_E_ELEMENTNOTFOUND otherwise.
    virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR* attr) = 0;
    // Name and help string of the index-th type (-1: of the library), and the help file; each
    // out pointer may be null. TYPE_E_ELEMENTNOTFOUND for a bad index.
    virtual HRESULT GetDocumentation(INT index, plat::com::Bstr* name, plat::com::Bstr* docString,
                                     DWORD* helpContext, plat::com::Bstr* helpFile) = 0;
    // Types and members named `name` (letter case ignored), library order: on entry `*found` is
    // the room in `infos` and `memids`, on return the number written. A type answers
    // MEMBERID_NIL, a member its id; the caller owns the references.
    virtual HRESULT FindName(const OLECHAR* name, ITypeInfo** infos, MEMBERID* memids,
                             USHORT* found) = 0;
};

// GetGUID: the IID of the object's default outgoing dispatch interface.
inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

// The object's class described.
struct IProvideClassInfo : IUnknown {
    QM_INTERFACE(IUnknown, "B196B283-BAB4-101A-B69C-00AA00341D07");
    // The type information of the object's class (coclass); the caller owns the reference.
    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    QM_INTERFACE(IProvideClassInfo, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
    // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the IID of the event interface; E_INVALIDARG otherwise.
    virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};

namespace plat::com {

// A type a described member refers to: a VARTYPE, or a type of the same library by its name.
struct TypeRef {
    VARTYPE vt = VT_EMPTY;         // VT_USERDEFINED (optionally | VT_BYREF) for a named type
    std::u16string_view name = {}; // with VT_USERDEFINED
};
constexpr TypeRef userType(std::u16string_view name, bool byRef = false)
{
    return {VARTYPE(VT_USERDEFINED | (byRef ? VT_BYREF : 0)), name};
}

// One parameter of a custom interface's method.
struct ParamSpec {
    TypeRef type;
    USHORT flags = PARAMFLAG_FIN;
};

// Writes the description of a library. Each add* starts a type; the calls after it until the
// next add* describe that type (enumerator for an enumeration, field for a record, method for a
// custom interface, implements for a class). Misuse and failed references are kept and answered
// by build(), so a description needs no checks of its own.
class TypeLibBuilder {
public:
    struct Library {
        GUID libid{};
        std::u16string_view name = {};
        std::u16string_view helpString = {};
        std::u16string_view helpFile = {};
        WORD majorVersion = 0;
        WORD minorVersion = 0;
        LCID lcid = 0;
    };

    TypeLibBuilder();
    ~TypeLibBuilder();
    TypeLibBuilder(const TypeLibBuilder&) = delete;
    TypeLibBuilder& operator=(const TypeLibBuilder&) = delete;

    // The library's identity and documentation (copied).
    void setLibrary(const Library& library);

    // A dual interface (TYPEFLAG_FDUAL in `flags`) or a dispinterface, one FUNCDESC per entry of
    // `table` in table order; its GUID is the table's IID. TYPEFLAG_FDISPATCHABLE is added, and
    // TYPEFLAG_FOLEAUTOMATION for a dual one.
    void addDispatch(std::u16string_view name, const DispatchTable& table, WORD flags,
                     std::u16string_view help = {});
    // The help string of the dispatch interface's member `member` (each of its accessors, for a
    // property); build() answers TYPE_E_ELEMENTNOTFOUND when the interface has no such member.
    void memberHelp(std::u16string_view member, std::u16string_view help);
    // A custom interface; its methods follow in slot order.
    void addInterface(std::u16string_view name, const IID& iid, std::u16string_view help = {});
    // A method of the custom interface at vtable `slot`, returning only its HRESULT.
    void method(std::u16string_view name, SHORT slot, std::span<const ParamSpec> params);
    void addEnum(std::u16string_view name, std::u16string_view help = {});
    void enumerator(std::u16string_view name, LONG value);
    // A module of constants; each follows as constant().
    void addModule(std::u16string_view name, std::u16string_view help = {});
    void constant(std::u16string_view name, LONG value);
    void addRecord(std::u16string_view name, std::u16string_view help = {});
    // A field of a plain type (laid out one after another at its natural alignment).
    void field(std::u16string_view name, VARTYPE vt);
    void addAlias(std::u16string_view name, const GUID& guid, TypeRef aliasOf,
                  std::u16string_view help = {});
    void addCoclass(std::u16string_view name, const CLSID& clsid, WORD flags,
                    std::u16string_view help = {});
    // An interface of the class: one of this library by IID, or one another library describes.
    void implements(const IID& iid, INT implFlags);

    // Makes the library. Answers E_INVALIDARG for a call out of place (an enumerator outside an
    // enumeration, say), TYPE_E_ELEMENTNOTFOUND for a TypeRef naming no type of the library,
    // E_OUTOFMEMORY; `lib` is null on failure. The builder can build more than once.
    HRESULT build(ITypeLib** lib);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

// Writes a library's description; answers S_OK or the failure that keeps it from being built.
using TypeLibDescriber = HRESULT (*)(TypeLibBuilder& builder);

// Registers a module's library with the process while the object lives. The library is built
// at the first lookup that needs it and kept until the registration goes; callers that hold its
// type information keep theirs. Make one static object per library in the module.
class TypeLibRegistration {
public:
    TypeLibRegistration(const GUID& libid, TypeLibDescriber describe);
    ~TypeLibRegistration();
    TypeLibRegistration(const TypeLibRegistration&) = delete;
    TypeLibRegistration& operator=(const TypeLibRegistration&) = delete;
};

// The registered library `libid` (the earliest registration wins); TYPE_E_LIBNOTREGISTERED, or
// the description's own failure. The caller owns the reference.
HRESULT loadRegisteredTypeLib(const GUID& libid, ITypeLib** lib);
// The type whose GUID is `guid` (an interface, class or alias) in any registered library;
// TYPE_E_ELEMENTNOTFOUND when none describes it. The caller owns the reference.
HRESULT findTypeInfo(const GUID& guid, ITypeInfo** info);

// The vtable slot of a virtual member function, QueryInterface being 0, or -1 for a member that
// is not virtual. Under the Itanium C++ ABI (GCC and Clang on Linux), a pointer to a virtual
// member holds 1 plus the member's byte offset in the vtable.
template <class C, class F>
SHORT vtableSlot(F C::*member)
{
    struct Rep {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    };
    static_assert(sizeof(member) == sizeof(Rep), "not an Itanium member function pointer");
    Rep rep;
    std::memcpy(&rep, &member, sizeof rep);
    if (!(rep.ptr & 1))
        return -1;
    return SHORT((rep.ptr - 1) / sizeof(void*));
}

} // namespace plat::com
