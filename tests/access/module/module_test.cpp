// SPDX-License-Identifier: MIT
// The built libaraccessarx.so, registered into a test registry through its own entry points and
// used as a host uses it: created by ProgID, bound to a control, reading and writing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "araccess/access.h"
#include "araccess/arf.h"
#include "araccess/typelib.h"
#include "platform/com/activation.h"
#include "platform/com/typeinfo.h"
#include "platform/registry/registry.h"
#include "tests/platform/scratch.h"
#include "tools/support/controlfactory.h"

namespace araccess::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
namespace reg = plat::registry;

// The test loads the module by this path and later expects the same string under InprocServer32
// and in the type library's entry. The module therefore has to register the path it was loaded
// from, spelled exactly this way.
const std::string kModulePath = QM_BINARY_DIR "/modules/libaraccessarx.so";

// The caller names the signature as F and nothing checks it against the symbol, so a wrong type
// shows up at the call. An absent name comes back as a null pointer, which callers must test
// first.
template <class F>
F entry(void* module, const char* name)
{
    return reinterpret_cast<F>(::dlsym(module, name));
}

// Comparing the optional with a plain string fails the expectation when the entry is absent
// instead of dereferencing nothing. The end of the test uses the empty result as its sign that a
// key is gone.
std::optional<std::string> value(const std::string& key, const char* name = "")
{
    return reg::queryString(reg::HKEY_CLASSES_ROOT, key, name);
}

// The steps depend on their order: registration fills the registry that the ProgID lookups read,
// the objects must be gone before the module may report itself unloadable, and the keys are
// checked for removal last.
TEST(AccessModule, RegistersItsClassesAndServesArvArx)
{
    qmtest::ScratchDir scratch;
    // RTLD_NOW binds all undefined function symbols here, so an unresolved one fails the load with
    // a dlerror text and not some later call. RTLD_LOCAL keeps the module's names out of global
    // lookup, which is why the entry points are fetched through the handle.
    void* module = ::dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << ::dlerror();
    auto registerServer = entry<HRESULT (*)()>(module, "DllRegisterServer");
    auto unregisterServer = entry<HRESULT (*)()>(module, "DllUnregisterServer");
    auto canUnloadNow = entry<HRESULT (*)()>(module, "DllCanUnloadNow");
    ASSERT_TRUE(registerServer && unregisterServer && canUnloadNow);
    ASSERT_EQ(registerServer(), S_OK);

    const std::string arv = "CLSID\\" + plat::com::formatGuid(CLSID_ArvArx);
    EXPECT_EQ(value("ArAccessArx.ArvArx.1"), "ArvArx Class");
    EXPECT_EQ(value("ArAccessArx.ArvArx.1\\CLSID"), plat::com::formatGuid(CLSID_ArvArx));
    // CurVer leads from the ProgID without a version to the numbered one. The creation below uses
    // the name without a version.
    EXPECT_EQ(value("ArAccessArx.ArvArx\\CurVer"), "ArAccessArx.ArvArx.1");
    EXPECT_EQ(value(arv + "\\InprocServer32"), kModulePath);
    EXPECT_EQ(value(arv + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(value(arv + "\\ProgID"), "ArAccessArx.ArvArx.1");
    EXPECT_EQ(value(arv + "\\TypeLib"), plat::com::formatGuid(LIBID_ARACCESSARXLib));
    // The two classes register different threading models, Both for ArvArx and Apartment for
    // ArfArx, so one value shared by all classes would fail here.
    EXPECT_EQ(value("CLSID\\" + plat::com::formatGuid(CLSID_ArfArx) + "\\InprocServer32",
                    "ThreadingModel"),
              "Apartment");
    EXPECT_EQ(value("ArAccessArx.ArfColorScheme.1"), "ArfColorScheme Class");
    const std::string library = "TypeLib\\" + plat::com::formatGuid(LIBID_ARACCESSARXLib) + "\\1.0";
    EXPECT_EQ(value(library), "ArAccessArx 1.0 Type Library");
    // The library's path is the module itself, so the type information has to travel inside the
    // shared object and not in a file beside it.
    EXPECT_EQ(value(library + "\\0\\win32"), kModulePath);

    {
        // The enclosing block sets the lifetimes: its closing brace releases the interface
        // pointers and then the control, which was declared first. The S_OK expected from
        // canUnloadNow after the block depends on that.
        qmtest::TestControl control;
        ASSERT_TRUE(control.ok());
        CLSID clsid;
        ASSERT_EQ(plat::com::CLSIDFromProgID(u"ArAccessArx.ArvArx", &clsid), S_OK);
        ComPtr<IArAccess> access;
        ASSERT_EQ(plat::com::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IArAccess::iid,
                                              access.putVoid()),
                  S_OK);
        // S_FALSE while an object is alive shows that the module counts what it has handed out.
        // The opposite answer would let a host unload code that is still in use.
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        // The control is bound before any file call, since writing and reading work on the bound
        // control.
        ASSERT_EQ(access->putref_Ar(control.dispatch()), S_OK);
        const std::string path = (scratch.path() / "t.arv").string();
        // Writing comes first because the scratch directory holds no t.arv until then. ReadURL is
        // then given the plain path, without a scheme in front.
        ASSERT_EQ(access->WriteFile(Bstr::fromUtf8(path), 0, 0), S_OK);
        EXPECT_EQ(access->ReadURL(Bstr::fromUtf8(path), 0, 0), S_OK);
        // The module describes its interfaces to hosts that ask.
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(access->GetTypeInfo(0, 0, info.put()), S_OK);
        Bstr name;
        // MEMBERID_NIL asks for the documentation of the type itself and not of one of its
        // members. The null arguments are results the test does not want.
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(name.toUtf8(), "IArAccess");
        // The XML tree file's object and the colour scheme, by their ProgIDs; the scheme also
        // as a part of a caller's object, which ArfArx refuses to be.
        ComPtr<IArAccess> arf;
        ASSERT_EQ(plat::com::CLSIDFromProgID(u"ArAccessArx.ArfArx", &clsid), S_OK);
        ASSERT_EQ(plat::com::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IArAccess::iid,
                                              arf.putVoid()),
                  S_OK);
        ComPtr<IArfColorScheme> part = arf.as<IArfColorScheme>();
        ASSERT_TRUE(part);
        // By COM's identity rule, asking any interface of one object for IUnknown gives the same
        // pointer. Equality here proves that the scheme belongs to the ArfArx object and is not a
        // separate one.
        EXPECT_EQ(part.as<IUnknown>().get(), arf.as<IUnknown>().get());
        ASSERT_EQ(plat::com::CLSIDFromProgID(u"ArAccessArx.ArfColorScheme", &clsid), S_OK);
        ComPtr<IArfColorScheme> scheme;
        ASSERT_EQ(plat::com::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IArfColorScheme, scheme.putVoid()),
                  S_OK);
        OLE_COLOR c = 0;
        // Index 15 is the last of 16 when counting from zero, matching the constant 16 checked
        // further down. An OLE_COLOR holds blue, green and red from high to low byte, so 0x808000
        // is blue 0x80, green 0x80 and red 0.
        EXPECT_EQ(scheme->get_QuantityColor(15, &c), S_OK);
        EXPECT_EQ(c, 0x808000u);
        ComPtr<IUnknown> inner;
        // Passing an outer object asks for aggregation, for which COM requires the caller to
        // request IUnknown. The pointer returned is the inner object's own IUnknown, the one that
        // does not delegate to the outer.
        ASSERT_EQ(plat::com::CoCreateInstance(clsid, arf.as<IUnknown>().get(), CLSCTX_INPROC_SERVER,
                                              IUnknown::iid, inner.putVoid()),
                  S_OK);
        // Interfaces of an aggregated object other than that first IUnknown must delegate to the
        // outer object. Going through IArfColorScheme back to IUnknown therefore has to end at
        // arf.
        EXPECT_EQ(inner.as<IArfColorScheme>().as<IUnknown>().get(), arf.as<IUnknown>().get());
        inner.reset();
        ComPtr<IUnknown> refused;
        // IUnknown is requested here too, so the refusal can't come from asking for a wrong
        // interface.
        EXPECT_EQ(plat::com::CoCreateInstance(CLSID_ArfArx, scheme.as<IUnknown>().get(),
                                              CLSCTX_INPROC_SERVER, IUnknown::iid,
                                              refused.putVoid()),
                  CLASS_E_NOAGGREGATION);

        // The library describes the XML tree file's interfaces, classes, enumerations and
        // constant to hosts that ask.
        ComPtr<ITypeInfo> summaryInfo;
        ASSERT_EQ(arf.as<IArfSummary>()->GetTypeInfo(0, 0, summaryInfo.put()), S_OK);
        ComPtr<ITypeLib> lib;
        UINT index = 0;
        // The library is reached from an object's own type information and not through the
        // registered path, so this tests what a host gets from a live object.
        ASSERT_EQ(summaryInfo->GetContainingTypeLib(lib.put(), &index), S_OK);
        // An unknown GUID returns a zeroed TYPEATTR, so the count checks below fail as well and no
        // null pointer is used.
        auto attrOf = [&](const GUID& guid) {
            TYPEATTR attr{};
            ComPtr<ITypeInfo> t;
            EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, t.put()), S_OK) << plat::com::formatGuid(guid);
            if (t)
                t->GetTypeAttr(&attr);
            return attr;
        };
        EXPECT_EQ(attrOf(IID_IArfSummary).cFuncs, 8);
        EXPECT_EQ(attrOf(IID_IArDirtyElements).cFuncs, 8);
        EXPECT_EQ(attrOf(IID_IArfColorScheme).cFuncs, 8);
        EXPECT_EQ(attrOf(IID_IArfArxEvents).cFuncs, 2);
        EXPECT_EQ(attrOf(CLSID_ArfArx).cImplTypes, 4);
        EXPECT_EQ(attrOf(CLSID_ArfColorScheme).cImplTypes, 1);
        // The kind is that of the type that contains the name: an enumeration for an enumerator, a
        // module for a free constant.
        struct Named {
            const char16_t* name;
            TYPEKIND kind;
            LONG value;
        } named[] = {
            {u"arfReadTemplate", TKIND_ENUM, 4},
            {u"arfWriteTemplate", TKIND_ENUM, 2},
            {u"arfInvalidElement", TKIND_ENUM, 0x2009},
            {u"modified", TKIND_ENUM, 3},
            {u"ARF_COLORSCHEME_MAX_COLORS", TKIND_MODULE, 16},
        };
        for (const Named& n : named) {
            ITypeInfo* found[1] = {};
            MEMBERID ids[1] = {};
            // The count goes in as the room in the two arrays and comes out as the number of
            // matches.
            USHORT count = 1;
            ASSERT_EQ(lib->FindName(n.name, found, ids, &count), S_OK);
            ASSERT_EQ(count, 1);
            // FindName returns a reference that the caller owns. Adopting it takes that reference
            // over without adding another, which would keep the type information alive.
            const ComPtr<ITypeInfo> owner = ComPtr<ITypeInfo>::adopt(found[0]);
            TYPEATTR attr{};
            owner->GetTypeAttr(&attr);
            EXPECT_EQ(attr.typekind, n.kind);
            // Without this flag, an owner whose variables don't include the member would pass,
            // because no value would ever be compared.
            bool seen = false;
            for (UINT v = 0; v < attr.cVars; ++v) {
                const VARDESC* d = nullptr;
                ASSERT_EQ(owner->GetVarDesc(v, &d), S_OK);
                if (d->memid == ids[0]) {
                    seen = true;
                    EXPECT_EQ(d->value, n.value);
                }
            }
            EXPECT_TRUE(seen);
        }
    }
    EXPECT_EQ(canUnloadNow(), S_OK);

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(value(arv + "\\InprocServer32"));
    EXPECT_FALSE(value("ArAccessArx.ArvArx.1"));
    EXPECT_FALSE(value(library));
}

// The library file as a loader or a host's version check sees it.
TEST(AccessModule, ExportsOnlyItsEntryPointsAndCarriesItsVersion)
{
    std::ifstream in(kModulePath, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    std::span<const Elf64_Shdr> sections(
        reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff), header->e_shnum);
    // A section's name is stored as an offset into the string table section that e_shstrndx
    // selects. The view ends at the NUL there and points into bytes, so the buffer must stay
    // unchanged.
    auto name = [&](const Elf64_Shdr& s) {
        return std::string_view(bytes.data() + sections[header->e_shstrndx].sh_offset + s.sh_name);
    };
    auto section = [&](std::string_view wanted) -> const Elf64_Shdr* {
        for (const Elf64_Shdr& s : sections)
            if (name(s) == wanted)
                return &s;
        return nullptr;
    };

    const Elf64_Shdr* symbols = section(".dynsym");
    const Elf64_Shdr* names = section(".dynstr");
    ASSERT_TRUE(symbols && names);
    std::set<std::string> exports;
    for (std::size_t off = 0; off < symbols->sh_size; off += sizeof(Elf64_Sym)) {
        const auto* s = reinterpret_cast<const Elf64_Sym*>(bytes.data() + symbols->sh_offset + off);
        const int binding = ELF64_ST_BIND(s->st_info);
        // Undefined entries are imports, and the reserved first entry of the table is dropped with
        // them. Weak and unique bindings count as exports because C++ templates and inline
        // functions would leak out of the module that way.
        if (s->st_shndx != SHN_UNDEF &&
            (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE))
            exports.insert(bytes.data() + names->sh_offset + s->st_name);
    }
    EXPECT_EQ(exports, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                              "DllRegisterServer", "DllUnregisterServer"}));

    const Elf64_Shdr* note = section(".note.quillmap.version");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->sh_type, SHT_NOTE);
    // An ELF note is a 12-byte header, the owner's name and then the descriptor. With 12 bytes for
    // the padded name, the descriptor starts 24 bytes into the section.
    const std::size_t descriptor = note->sh_offset + sizeof(Elf64_Nhdr) + 12;
    const auto* fixed = reinterpret_cast<const std::uint32_t*>(bytes.data() + descriptor);
    EXPECT_EQ(fixed[0], 0xFEEF04BDu);
    EXPECT_EQ(fixed[2], 0x00020001u); // 2.1
    EXPECT_EQ(fixed[3], 0x0001002Cu); // 1.44
    std::map<std::string, std::string> strings;
    // The strings start behind 13 words, 52 bytes into the descriptor, as pairs of key and value
    // that each end in a NUL. An empty key ends the list, while an empty value would not.
    for (const char* p = bytes.data() + descriptor + 13 * 4; *p;) {
        std::string key = p;
        p += key.size() + 1;
        strings[key] = p;
        p += std::strlen(p) + 1;
    }
    EXPECT_EQ(strings["FileVersion"], "2.1.1.44");
    EXPECT_EQ(strings["OriginalFilename"], "libaraccessarx.so");
}

} // namespace
} // namespace araccess::test
