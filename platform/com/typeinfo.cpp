// SPDX-License-Identifier: MIT
#include "platform/com/typeinfo.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatchimpl.h"

namespace plat::com {

namespace {

// Builds type libraries in memory, answers questions about them through ITypeLib and ITypeInfo,
// and keeps a process-wide registry of them. TypeLibBuilder collects plain records, and build
// resolves names and interface GUIDs to type references and freezes the result in a TypeLibImpl.
// Each type's TypeInfoImpl is a thin view that reads its library's records by index and shares its
// reference count. Registrations store a function that describes a library; the first lookup runs
// it under the registry lock and keeps the built library for later ones. Objects with a dispatch
// table find their type information there by interface GUID.
char16_t fold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Ignores ASCII case, for lookups by callers. The builder's own references compare names exactly.
bool sameName(std::u16string_view a, std::u16string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// "a,b" gives two names and an empty list none. An inner empty piece is kept, so "a,,b" gives
// three, while a comma at the very end adds nothing.
std::vector<std::u16string> splitNames(std::u16string_view list)
{
    std::vector<std::u16string> names;
    while (!list.empty()) {
        std::size_t comma = list.find(u',');
        names.emplace_back(list.substr(0, comma));
        if (comma == std::u16string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return names;
}

// A reference to another library's type: its GUID, looked up among the registered libraries.
constexpr HREFTYPE kExternalRef = 0x80000000u;

// `params`, `paramTypeNames` and, where names are given, `paramNames` run in parallel. The pointer
// desc.lprgelemdescParam must lead into this record's own `params`; a copied record would still
// point at the old array, so TypeLibImpl sets it last.
struct FuncRecord {
    FUNCDESC desc;
    std::vector<ELEMDESC> params;
    std::vector<std::u16string> paramTypeNames; // per parameter: the named type, or empty
    std::u16string name;
    std::vector<std::u16string> paramNames;
    std::u16string help;
};

struct VarRecord {
    VARDESC desc;
    std::u16string name;
};

// One interface of a coclass. `ref` stays 0 until TypeLibBuilder::build resolves `iid` to a type
// index or an external reference.
struct ImplRecord {
    GUID iid;
    INT flags = 0;
    HREFTYPE ref = 0;
};

// One record for all kinds of type, each kind filling its own part: `funcs` for interfaces and
// dispatch types, `vars` for constants and fields, `impls` for coclasses, `alias` for aliases.
// `aliasTypeName` is kept until build turns it into a reference.
struct TypeRecord {
    TYPEKIND kind = TKIND_ENUM;
    std::u16string name;
    std::u16string help;
    GUID guid;
    WORD flags = 0;
    std::vector<FuncRecord> funcs;
    std::vector<VarRecord> vars;
    std::vector<ImplRecord> impls;
    TYPEDESC alias;
    std::u16string aliasTypeName;
    ULONG nextOffset = 0; // a record's next field offset
};

struct LibraryRecord {
    GUID libid;
    std::u16string name;
    std::u16string help;
    std::u16string helpFile;
    WORD major = 0;
    WORD minor = 0;
    LCID lcid = 0;
};

// Documentation calls allow null for outputs the caller does not want; those are skipped.
void setOut(Bstr* out, std::u16string_view text)
{
    if (out)
        *out = Bstr(text);
}

class TypeLibImpl;

// One type of a library. It shares its library's reference count, so a caller holding any type
// of a library keeps all of it.
class TypeInfoImpl final : public ITypeInfo {
public:
    TypeInfoImpl(TypeLibImpl& lib, UINT index)
        : m_lib(lib)
        , m_index(index)
    {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // Asking for ITypeLib fails here: the library is a separate object, reached through
        // GetContainingTypeLib.
        if (riid != IUnknown::iid && riid != ITypeInfo::iid) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<ITypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTypeAttr(TYPEATTR* attr) override;
    HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) override;
    HRESULT GetVarDesc(UINT index, const VARDESC** desc) override;
    HRESULT GetNames(MEMBERID memid, Bstr* names, UINT maxNames, UINT* count) override;
    HRESULT GetIDsOfNames(const DISPIDNAME* names, UINT count, MEMBERID* ids) override;
    HRESULT GetDocumentation(MEMBERID memid, Bstr* name, Bstr* docString, DWORD* helpContext,
                             Bstr* helpFile) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override;
    HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
    // The caller gets a counted reference to the library; `index` may be null.
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;

private:
    const TypeRecord& rec() const;
    // The first function with `memid`, or null.
    const FuncRecord* func(MEMBERID memid) const;
    const VarRecord* var(MEMBERID memid) const;

    // A plain reference is enough, since the library owns this object and is deleted only when no
    // counted reference to either is left.
    TypeLibImpl& m_lib;
    // The place in the library's list of types, which is also the HREFTYPE of this type within the
    // library.
    UINT m_index;
};

// Owns the records and the type info objects and does not change them after construction, so the
// descriptions handed out by pointer stay valid as long as a reference to the library or one of
// its types is held.
class TypeLibImpl final : public ITypeLib {
public:
    TypeLibImpl(LibraryRecord library, std::vector<TypeRecord> types, std::vector<GUID> externals)
        : m_library(std::move(library))
        , m_types(std::move(types))
        , m_externals(std::move(externals))
    {
        // The parameter arrays are final now: point the descriptions at them.
        for (TypeRecord& t : m_types)
            for (FuncRecord& f : t.funcs)
                f.desc.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
        // One object per record in the same order, so m_infos[i] describes m_types[i] and one
        // index serves both.
        m_infos.reserve(m_types.size());
        for (UINT i = 0; i < m_types.size(); ++i)
            m_infos.push_back(std::make_unique<TypeInfoImpl>(*this, i));
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid != IUnknown::iid && riid != ITypeLib::iid) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<ITypeLib*>(this);
        AddRef();
        return S_OK;
    }
    // The count starts at 0 and build takes the first reference.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new value is taken once from the atomic decrement. Reading m_refs again could let
        // two threads both see 0, or touch a deleted object.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = UINT(m_types.size());
        return S_OK;
    }
    // The type info is the library's own object, not a new one, so two calls with one index give
    // the same pointer. AddRef counts on the whole library.
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index >= m_infos.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *info = m_infos[index].get();
        (*info)->AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override
    {
        if (!kind)
            return E_POINTER;
        if (index >= m_types.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *kind = m_types[index].kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        // Enums, modules and records are added with GUID_NULL, so without this test the first of
        // them would match.
        if (guid == GUID_NULL)
            return TYPE_E_ELEMENTNOTFOUND;
        for (UINT i = 0; i < m_types.size(); ++i)
            if (m_types[i].guid == guid)
                return GetTypeInfo(i, info);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR* attr) override
    {
        if (!attr)
            return E_POINTER;
        *attr = TLIBATTR();
        attr->guid = m_library.libid;
        attr->lcid = m_library.lcid;
        attr->syskind = SYS_WIN32;
        attr->wMajorVerNum = m_library.major;
        attr->wMinorVerNum = m_library.minor;
        return S_OK;
    }
    HRESULT GetDocumentation(INT index, Bstr* name, Bstr* docString, DWORD* helpContext,
                             Bstr* helpFile) override
    {
        // -1 stands for the library itself. The size is cast to INT because comparing -1 with an
        // unsigned size would turn it into a huge number.
        if (index < -1 || index >= INT(m_types.size()))
            return TYPE_E_ELEMENTNOTFOUND;
        if (index == -1) {
            setOut(name, m_library.name);
            setOut(docString, m_library.help);
        } else {
            setOut(name, m_types[index].name);
            setOut(docString, m_types[index].help);
        }
        if (helpContext)
            *helpContext = 0;
        setOut(helpFile, m_library.helpFile);
        return S_OK;
    }
    // `*found` is the room in both arrays on entry and the number filled on return. Matches are
    // gathered type by type: the type's own name first, with MEMBERID_NIL, then functions, then
    // variables. No match is S_OK with a count of 0.
    HRESULT FindName(const OLECHAR* name, ITypeInfo** infos, MEMBERID* memids,
                     USHORT* found) override
    {
        if (!name || !infos || !memids || !found)
            return E_POINTER;
        const std::u16string_view wanted(name);
        const USHORT room = *found;
        USHORT n = 0;
        // Matches beyond the room are dropped silently. Each pointer stored carries a reference
        // that the caller must release.
        auto add = [&](UINT type, MEMBERID id) {
            if (n >= room)
                return;
            infos[n] = m_infos[type].get();
            infos[n]->AddRef();
            memids[n++] = id;
        };
        for (UINT i = 0; i < m_types.size(); ++i) {
            const TypeRecord& t = m_types[i];
            if (sameName(t.name, wanted))
                add(i, MEMBERID_NIL);
            for (std::size_t f = 0; f < t.funcs.size(); ++f) {
                // The accessors of one property are one member.
                const MEMBERID id = t.funcs[f].desc.memid;
                // Looks back for an earlier function with the same id, so a property with a get
                // and a put entry takes one slot of the result instead of two.
                bool seen = std::any_of(t.funcs.begin(), t.funcs.begin() + f,
                                        [&](const FuncRecord& g) { return g.desc.memid == id; });
                if (!seen && sameName(t.funcs[f].name, wanted))
                    add(i, id);
            }
            for (const VarRecord& v : t.vars)
                if (sameName(v.name, wanted))
                    add(i, v.desc.memid);
        }
        *found = n;
        return S_OK;
    }

    const LibraryRecord& library() const { return m_library; }
    const TypeRecord& type(UINT index) const { return m_types[index]; }
    UINT typeCount() const { return UINT(m_types.size()); }
    const std::vector<GUID>& externals() const { return m_externals; }

private:
    // Private so that a library goes away through Release and cannot be put on the stack or
    // deleted from outside.
    ~TypeLibImpl() = default;

    std::atomic<ULONG> m_refs{0};
    LibraryRecord m_library;
    std::vector<TypeRecord> m_types;
    std::vector<GUID> m_externals;
    std::vector<std::unique_ptr<TypeInfoImpl>> m_infos;
};

ULONG TypeInfoImpl::AddRef()
{
    return m_lib.AddRef();
}

ULONG TypeInfoImpl::Release()
{
    // Nothing of this object may be touched after this call.
    return m_lib.Release(); // may delete this type info with its library
}

const TypeRecord& TypeInfoImpl::rec() const
{
    return m_lib.type(m_index);
}

// Accessors of one property share an id, so callers see the names and help of the one listed
// first; GetFuncDesc reaches the others by index.
const FuncRecord* TypeInfoImpl::func(MEMBERID memid) const
{
    for (const FuncRecord& f : rec().funcs)
        if (f.desc.memid == memid)
            return &f;
    return nullptr;
}

const VarRecord* TypeInfoImpl::var(MEMBERID memid) const
{
    for (const VarRecord& v : rec().vars)
        if (v.desc.memid == memid)
            return &v;
    return nullptr;
}

// Fills the caller's structure by value, so there is nothing to give back afterwards. The counts
// are the limits for the indexes of GetFuncDesc, GetVarDesc and GetRefTypeOfImplType.
HRESULT TypeInfoImpl::GetTypeAttr(TYPEATTR* attr)
{
    if (!attr)
        return E_POINTER;
    const TypeRecord& t = rec();
    *attr = TYPEATTR();
    attr->guid = t.guid;
    attr->lcid = m_lib.library().lcid;
    attr->typekind = t.kind;
    attr->cFuncs = WORD(t.funcs.size());
    attr->cVars = WORD(t.vars.size());
    attr->cImplTypes = WORD(t.impls.size());
    attr->wTypeFlags = t.flags;
    attr->tdescAlias = t.alias;
    return S_OK;
}

// The pointer leads into the library's records. The caller does not free it and must hold a
// reference to the type or library while using it.
HRESULT TypeInfoImpl::GetFuncDesc(UINT index, const FUNCDESC** desc)
{
    if (!desc)
        return E_POINTER;
    *desc = nullptr;
    if (index >= rec().funcs.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *desc = &rec().funcs[index].desc;
    return S_OK;
}

HRESULT TypeInfoImpl::GetVarDesc(UINT index, const VARDESC** desc)
{
    if (!desc)
        return E_POINTER;
    *desc = nullptr;
    if (index >= rec().vars.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *desc = &rec().vars[index].desc;
    return S_OK;
}

// For a function the list is its name and then its parameters in order; for a variable or the type
// itself it is one name. With room for 2, a function of three parameters gives its name and the
// first parameter, and `*count` is 2.
HRESULT TypeInfoImpl::GetNames(MEMBERID memid, Bstr* names, UINT maxNames, UINT* count)
{
    if (!names || !count)
        return E_POINTER;
    *count = 0;
    // Views into the records, which outlive the call; the copy into a Bstr is made only for names
    // that fit.
    std::vector<std::u16string_view> found;
    if (memid == MEMBERID_NIL) {
        found.push_back(rec().name);
    } else if (const FuncRecord* f = func(memid)) {
        found.push_back(f->name);
        found.insert(found.end(), f->paramNames.begin(), f->paramNames.end());
    } else if (const VarRecord* v = var(memid)) {
        found.push_back(v->name);
    } else {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    for (std::u16string_view n : found) {
        if (*count >= maxNames)
            break;
        names[(*count)++] = Bstr(n);
    }
    return S_OK;
}

// names[0] is the member and the rest are parameters of it. For a function with id 5 and
// parameters a and b, asking for {function, "b", "c"} gives {5, 1, MEMBERID_NIL} and
// DISP_E_UNKNOWNNAME: a parameter's id is its place counted from 0.
HRESULT TypeInfoImpl::GetIDsOfNames(const DISPIDNAME* names, UINT count, MEMBERID* ids)
{
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    // Set before the lookups, so entries that are not found read MEMBERID_NIL whichever way the
    // call ends.
    std::fill(ids, ids + count, MEMBERID_NIL);
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    const std::u16string_view member(names[0]);
    const FuncRecord* f = nullptr;
    // Functions win over variables, and the first of several with the name is taken.
    for (const FuncRecord& g : rec().funcs)
        if (!f && sameName(g.name, member))
            f = &g;
    if (!f) {
        for (const VarRecord& v : rec().vars) {
            if (sameName(v.name, member)) {
                ids[0] = v.desc.memid;
                // A variable has no parameters, so further names cannot be known; ids[0] is valid
                // all the same.
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = f->desc.memid;
    HRESULT result = S_OK;
    // Does not stop at an unknown name, so the ids of the known ones after it are still filled in.
    for (UINT i = 1; i < count; ++i) {
        auto at =
            std::find_if(f->paramNames.begin(), f->paramNames.end(), [&](const std::u16string& p) {
                return names[i] && sameName(p, names[i]);
            });
        if (at == f->paramNames.end())
            result = DISP_E_UNKNOWNNAME;
        else
            ids[i] = MEMBERID(at - f->paramNames.begin());
    }
    return result;
}

HRESULT TypeInfoImpl::GetDocumentation(MEMBERID memid, Bstr* name, Bstr* docString,
                                       DWORD* helpContext, Bstr* helpFile)
{
    // `help` stays empty for a variable, whose record has no help text, and the caller then gets
    // an empty string.
    std::u16string_view n, help;
    if (memid == MEMBERID_NIL) {
        n = rec().name;
        help = rec().help;
    } else if (const FuncRecord* f = func(memid)) {
        n = f->name;
        help = f->help;
    } else if (const VarRecord* v = var(memid)) {
        n = v->name;
    } else {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    setOut(name, n);
    setOut(docString, help);
    if (helpContext)
        *helpContext = 0;
    setOut(helpFile, m_lib.library().helpFile);
    return S_OK;
}

HRESULT TypeInfoImpl::GetRefTypeOfImplType(UINT index, HREFTYPE* ref)
{
    if (!ref)
        return E_POINTER;
    // Only coclasses have entries here, so for another kind of type each index is out of range.
    // The value is meant for GetRefTypeInfo.
    if (index >= rec().impls.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *ref = rec().impls[index].ref;
    return S_OK;
}

HRESULT TypeInfoImpl::GetImplTypeFlags(UINT index, INT* flags)
{
    if (!flags)
        return E_POINTER;
    if (index >= rec().impls.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *flags = rec().impls[index].flags;
    return S_OK;
}

HRESULT TypeInfoImpl::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // The top bit chooses the table. 0x80000002 is entry 2 of the library's external GUIDs and is
    // looked up in the registry on each call, so it fails while no registered library has that
    // type. Without the bit, the value is a type index in this library.
    if (ref & kExternalRef) {
        const HREFTYPE k = ref & ~kExternalRef;
        if (k >= m_lib.externals().size())
            return TYPE_E_ELEMENTNOTFOUND;
        return findTypeInfo(m_lib.externals()[k], info);
    }
    return m_lib.GetTypeInfo(ref, info);
}

HRESULT TypeInfoImpl::GetContainingTypeLib(ITypeLib** lib, UINT* index)
{
    if (!lib)
        return E_POINTER;
    *lib = &m_lib;
    m_lib.AddRef();
    if (index)
        *index = m_index;
    return S_OK;
}

// The byte size of a plain field type, or 0 for a type a record cannot hold here.
ULONG fieldSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// The state of a description in progress. Members go to the type added last, so each type's
// members must be described before the next type is added.
struct TypeLibBuilder::Data {
    LibraryRecord library;
    std::vector<TypeRecord> types;
    HRESULT status = S_OK;

    // Keeps the first failure, the one nearest the cause. The describing calls return nothing;
    // build reports it.
    void fail(HRESULT h)
    {
        if (status == S_OK)
            status = h;
    }
    // The type being described, when it is of `kind`; records the misuse otherwise.
    TypeRecord* current(TYPEKIND kind)
    {
        if (types.empty() || types.back().kind != kind) {
            fail(E_INVALIDARG);
            return nullptr;
        }
        // This pointer leads into `types` and is good only until the next add.
        return &types.back();
    }
    // The reference is good until the next call, which may move the vector's storage.
    TypeRecord& add(TYPEKIND kind, std::u16string_view name, const GUID& guid, WORD flags,
                    std::u16string_view help)
    {
        TypeRecord& t = types.emplace_back();
        t.kind = kind;
        t.name = name;
        t.guid = guid;
        t.flags = flags;
        t.help = help;
        return t;
    }
};

TypeLibBuilder::TypeLibBuilder()
    : m_data(std::make_unique<Data>())
{}

TypeLibBuilder::~TypeLibBuilder() = default;

// May be called at any point before build. A second call replaces all the fields.
void TypeLibBuilder::setLibrary(const Library& library)
{
    LibraryRecord& l = m_data->library;
    l.libid = library.libid;
    l.name = library.name;
    l.help = library.helpString;
    l.helpFile = library.helpFile;
    l.major = library.majorVersion;
    l.minor = library.minorVersion;
    l.lcid = library.lcid;
}

// Turns a dispatch table into a type: one function per entry, under the entry's dispid, so a
// property's get and put stay two functions with one id. The type's GUID is the table's, which is
// how tableTypeInfo finds it again.
void TypeLibBuilder::addDispatch(std::u16string_view name, const DispatchTable& table, WORD flags,
                                 std::u16string_view help)
{
    flags |= TYPEFLAG_FDISPATCHABLE;
    // A dual interface is marked as limited to automation types as well, so callers need not pass
    // both flags.
    if (flags & TYPEFLAG_FDUAL)
        flags |= TYPEFLAG_FOLEAUTOMATION;
    TypeRecord& t = m_data->add(TKIND_DISPATCH, name, table.iid(), flags, help);
    for (const DispEntry& e : table.entries()) {
        FuncRecord& f = t.funcs.emplace_back();
        f.name = e.name;
        f.paramNames = splitNames(e.argNames);
        f.desc.memid = e.dispid;
        f.desc.funckind = FUNC_DISPATCH;
        f.desc.invkind = INVOKEKIND(e.kind);
        f.desc.cParams = SHORT(e.paramCount);
        for (int i = 0; i < e.paramCount; ++i) {
            const DispParam& p = e.params[i];
            ELEMDESC d;
            d.tdesc.vt = p.vt;
            // A by-reference argument can carry a value both ways, so it is marked in and out;
            // others are in only.
            d.wParamFlags = (p.vt & VT_BYREF) ? PARAMFLAG_FIN | PARAMFLAG_FOUT : PARAMFLAG_FIN;
            if (p.optional) {
                d.wParamFlags |= PARAMFLAG_FOPT;
                ++f.desc.cParamsOpt;
            }
            f.params.push_back(d);
            // An empty name keeps this list as long as `params`; build indexes both with one
            // counter.
            f.paramTypeNames.emplace_back();
        }
        if (e.retval != VT_EMPTY)
            f.desc.elemdescFunc = {{e.retval, 0}, USHORT(PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)};
        else
            f.desc.elemdescFunc.tdesc.vt = VT_VOID;
    }
}

// Gives the text to each entry of the name, so both accessors of a property get it. The match is
// exact in case, and a name that is not there makes build fail, which catches misspelt
// descriptions. Call it after addDispatch and before the next type is added.
void TypeLibBuilder::memberHelp(std::u16string_view member, std::u16string_view help)
{
    TypeRecord* t = m_data->current(TKIND_DISPATCH);
    if (!t)
        return;
    bool found = false;
    for (FuncRecord& f : t->funcs)
        if (f.name == member) {
            f.help = help;
            found = true;
        }
    if (!found)
        m_data->fail(TYPE_E_ELEMENTNOTFOUND);
}

void TypeLibBuilder::addInterface(std::u16string_view name, const IID& iid,
                                  std::u16string_view help)
{
    m_data->add(TKIND_INTERFACE, name, iid, 0, help);
}

// `slot` is stored as given in oVft, while the member id follows the order of the calls: the first
// method gets kFirstVtableMemberId, the second one more.
void TypeLibBuilder::method(std::u16string_view name, SHORT slot, std::span<const ParamSpec> params)
{
    TypeRecord* t = m_data->current(TKIND_INTERFACE);
    if (!t)
        return;
    FuncRecord& f = t->funcs.emplace_back();
    f.name = name;
    f.desc.memid = kFirstVtableMemberId + MEMBERID(t->funcs.size() - 1);
    f.desc.funckind = FUNC_PUREVIRTUAL;
    f.desc.invkind = INVOKE_FUNC;
    f.desc.oVft = slot;
    f.desc.cParams = SHORT(params.size());
    f.desc.elemdescFunc.tdesc.vt = VT_VOID;
    for (const ParamSpec& p : params) {
        ELEMDESC d;
        d.tdesc.vt = p.type.vt;
        d.wParamFlags = p.flags;
        f.params.push_back(d);
        // The mask drops modifier bits such as by-reference, so a pointer to a named type keeps
        // its name too. Build turns the name into a reference; other types get an empty entry.
        f.paramTypeNames.emplace_back(
            (p.type.vt & VT_TYPEMASK) == VT_USERDEFINED ? p.type.name : std::u16string_view());
        if (p.flags & PARAMFLAG_FOPT)
            ++f.desc.cParamsOpt;
    }
}

namespace {

// A VT_I4 constant `name` = `value` appended to the variables of `t` (none when `t` is null).
void addConstantVar(TypeRecord* t, std::u16string_view name, LONG value)
{
    if (!t)
        return;
    VarRecord& v = t->vars.emplace_back();
    v.name = name;
    // The entry is already in the list, so the size less 1 is its index and ids start at
    // kFirstVariableMemberId.
    v.desc.memid = kFirstVariableMemberId + MEMBERID(t->vars.size() - 1);
    v.desc.varkind = VAR_CONST;
    v.desc.elemdescVar.tdesc.vt = VT_I4;
    v.desc.value = value;
}

} // namespace

void TypeLibBuilder::addEnum(std::u16string_view name, std::u16string_view help)
{
    m_data->add(TKIND_ENUM, name, GUID_NULL, 0, help);
}

// Goes to the enum added last; after a type of another kind it adds nothing and build fails with
// E_INVALIDARG.
void TypeLibBuilder::enumerator(std::u16string_view name, LONG value)
{
    addConstantVar(m_data->current(TKIND_ENUM), name, value);
}

void TypeLibBuilder::addModule(std::u16string_view name, std::u16string_view help)
{
    m_data->add(TKIND_MODULE, name, GUID_NULL, 0, help);
}

void TypeLibBuilder::constant(std::u16string_view name, LONG value)
{
    addConstantVar(m_data->current(TKIND_MODULE), name, value);
}

void TypeLibBuilder::addRecord(std::u16string_view name, std::u16string_view help)
{
    m_data->add(TKIND_RECORD, name, GUID_NULL, 0, help);
}

// Places fields in the order of the calls, each at a multiple of its own size.
void TypeLibBuilder::field(std::u16string_view name, VARTYPE vt)
{
    TypeRecord* t = m_data->current(TKIND_RECORD);
    const ULONG size = fieldSize(vt);
    // When there is no open record, current has already noted the failure and the second note
    // changes nothing.
    if (!t || size == 0) {
        m_data->fail(E_INVALIDARG);
        return;
    }
    VarRecord& v = t->vars.emplace_back();
    v.name = name;
    v.desc.memid = kFirstVariableMemberId + MEMBERID(t->vars.size() - 1);
    v.desc.varkind = VAR_PERINSTANCE;
    v.desc.elemdescVar.tdesc.vt = vt;
    // Rounds the next free offset up to a multiple of `size`. A VT_UI1 at 0 leaves 1 free; a VT_I4
    // then gets (1 + 3) / 4 * 4 = 4 and leaves 8; a VT_R8 gets (8 + 7) / 8 * 8 = 8 and leaves 16.
    v.desc.oInst = (t->nextOffset + size - 1) / size * size;
    t->nextOffset = v.desc.oInst + size;
}

void TypeLibBuilder::addAlias(std::u16string_view name, const GUID& guid, TypeRef aliasOf,
                              std::u16string_view help)
{
    TypeRecord& t = m_data->add(TKIND_ALIAS, name, guid, 0, help);
    t.alias.vt = aliasOf.vt;
    // An alias of a plain type needs no name. For a named one the reference is filled in by build,
    // so the target may be added later.
    if ((aliasOf.vt & VT_TYPEMASK) == VT_USERDEFINED)
        t.aliasTypeName = aliasOf.name;
}

void TypeLibBuilder::addCoclass(std::u16string_view name, const CLSID& clsid, WORD flags,
                                std::u16string_view help)
{
    m_data->add(TKIND_COCLASS, name, clsid, flags, help);
}

// Adds to the coclass added last. The interface may be described before or after it, or belong to
// another library; build sorts that out.
void TypeLibBuilder::implements(const IID& iid, INT implFlags)
{
    if (TypeRecord* t = m_data->current(TKIND_COCLASS))
        t->impls.push_back({iid, implFlags, 0});
}

// Resolves names and GUIDs only now, when all types are known, so references may point forward. An
// unknown type name is an error, while an unknown interface GUID becomes an external reference. On
// success the caller owns the one reference.
HRESULT TypeLibBuilder::build(ITypeLib** lib)
{
    if (!lib)
        return E_POINTER;
    *lib = nullptr;
    if (FAILED(m_data->status))
        return m_data->status;
    try {
        // Works on a copy: the resolved references and the move into the library leave the
        // builder's own records as they were.
        std::vector<TypeRecord> types = m_data->types;
        std::vector<GUID> externals;
        // Finds a type by exact name and stores its index as the reference. The order of `types`
        // must not change after this.
        auto indexOf = [&](std::u16string_view name, HREFTYPE* ref) {
            for (std::size_t i = 0; i < types.size(); ++i) {
                if (types[i].name == name) {
                    *ref = HREFTYPE(i);
                    return true;
                }
            }
            return false;
        };
        for (TypeRecord& t : types) {
            for (FuncRecord& f : t.funcs)
                for (std::size_t i = 0; i < f.params.size(); ++i)
                    if (!f.paramTypeNames[i].empty() &&
                        !indexOf(f.paramTypeNames[i], &f.params[i].tdesc.hreftype))
                        return TYPE_E_ELEMENTNOTFOUND;
            if (!t.aliasTypeName.empty() && !indexOf(t.aliasTypeName, &t.alias.hreftype))
                return TYPE_E_ELEMENTNOTFOUND;
            for (ImplRecord& impl : t.impls) {
                // The kind is tested as well, so a coclass or alias with the same GUID is not
                // taken for the interface.
                auto at = std::find_if(types.begin(), types.end(), [&](const TypeRecord& u) {
                    return u.guid == impl.iid &&
                           (u.kind == TKIND_INTERFACE || u.kind == TKIND_DISPATCH);
                });
                if (at != types.end()) {
                    impl.ref = HREFTYPE(at - types.begin());
                } else {
                    // The index is taken before the push, so the first external is 0x80000000, the
                    // second 0x80000001. An interface named twice gets two entries.
                    impl.ref = kExternalRef | HREFTYPE(externals.size());
                    externals.push_back(impl.iid);
                }
            }
        }
        auto* made = new TypeLibImpl(m_data->library, std::move(types), std::move(externals));
        made->AddRef();
        *lib = made;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

struct Registered {
    const TypeLibRegistration* owner;
    GUID libid;
    TypeLibDescriber describe;
    ComPtr<ITypeLib> lib; // built at the first lookup
};

// The mutex guards the list and the `lib` of each entry, and is held while a library is being
// built.
struct Registry {
    std::mutex mutex;
    std::vector<Registered> entries;
};

// Never destroyed: registrations in modules and programs may outlive any order of static
// destruction.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// The entry's library, built now if need be. Called with the registry locked.
HRESULT builtLibrary(Registered& entry, ComPtr<ITypeLib>& lib)
{
    if (!entry.lib) {
        try {
            TypeLibBuilder builder;
            HRESULT h = entry.describe(builder);
            if (FAILED(h))
                return h;
            h = builder.build(entry.lib.put());
            if (FAILED(h))
                return h;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // A second reference for the caller; the entry keeps its own until its registration ends.
    lib = entry.lib;
    return S_OK;
}

// The registered type of `guid` if it is reached through IDispatch.
HRESULT dispatchTypeInfo(const GUID& guid, ITypeInfo** info)
{
    ComPtr<ITypeInfo> found;
    HRESULT h = findTypeInfo(guid, found.put());
    if (FAILED(h))
        return h;
    TYPEATTR attr;
    found->GetTypeAttr(&attr);
    if (attr.typekind != TKIND_DISPATCH)
        return TYPE_E_ELEMENTNOTFOUND;
    *info = found.detach();
    return S_OK;
}

} // namespace

// Stores the describer without running it, so registering at static initialization is cheap and
// needs nothing else to be ready. The object's address is the key its destructor looks for.
TypeLibRegistration::TypeLibRegistration(const GUID& libid, TypeLibDescriber describe)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.push_back({this, libid, describe, nullptr});
}

TypeLibRegistration::~TypeLibRegistration()
{
    Registry& r = registry();
    // Declared before the lock because locals are destroyed in reverse order: the mutex is free
    // again when this reference goes and perhaps deletes the library. Libraries already handed out
    // live on with their holders.
    ComPtr<ITypeLib> last; // released after the lock
    std::lock_guard lock(r.mutex);
    auto at = std::find_if(r.entries.begin(), r.entries.end(),
                           [this](const Registered& e) { return e.owner == this; });
    if (at != r.entries.end()) {
        last = std::move(at->lib);
        r.entries.erase(at);
    }
}

// The first entry with the id decides: if it cannot be built, its error is returned and later
// entries with the same id are not tried.
HRESULT loadRegisteredTypeLib(const GUID& libid, ITypeLib** lib)
{
    if (!lib)
        return E_POINTER;
    *lib = nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (Registered& e : r.entries) {
        if (e.libid != libid)
            continue;
        ComPtr<ITypeLib> built;
        HRESULT h = builtLibrary(e, built);
        if (SUCCEEDED(h))
            *lib = built.detach();
        return h;
    }
    return TYPE_E_LIBNOTREGISTERED;
}

// Searches the libraries in the order of registration, and the first type with the GUID wins. The
// first call builds each registered library that is not built yet; one that fails is passed over,
// so it does not hide types of the others.
HRESULT findTypeInfo(const GUID& guid, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // References are gathered under the lock and searched after it is freed. They keep the
    // libraries alive even if a registration ends meanwhile.
    std::vector<ComPtr<ITypeLib>> libs;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (Registered& e : r.entries) {
            ComPtr<ITypeLib> built;
            if (SUCCEEDED(builtLibrary(e, built)))
                libs.push_back(std::move(built));
        }
    }
    for (const ComPtr<ITypeLib>& lib : libs)
        if (SUCCEEDED(lib->GetTypeInfoOfGuid(guid, info)))
            return S_OK;
    return TYPE_E_ELEMENTNOTFOUND;
}

namespace internal {

// A missing type is a count of 0 and not an error, which fits an object whose library is not
// registered.
HRESULT tableTypeInfoCount(const DispatchTable& table, UINT* count)
{
    if (!count)
        return E_POINTER;
    ComPtr<ITypeInfo> info;
    *count = SUCCEEDED(dispatchTypeInfo(table.iid(), info.put())) ? 1 : 0;
    return S_OK;
}

HRESULT tableTypeInfo(const DispatchTable& table, UINT index, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // There is at most one type info, at index 0. A failed lookup gives the same DISP_E_BADINDEX
    // as a wrong index, in keeping with the count of 0.
    if (index != 0)
        return DISP_E_BADINDEX;
    return SUCCEEDED(dispatchTypeInfo(table.iid(), info)) ? S_OK : DISP_E_BADINDEX;
}

} // namespace internal

} // namespace plat::com
