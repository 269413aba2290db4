// SPDX-License-Identifier: MIT
// The built libarbrix.so, registered into a test registry through its own entry points and then
// used as a host uses it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "arbrix/arx.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/dataobject.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "arbrix/images.h"
#include "arbrix/typelib.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/ole/propertypage.h"
#include "platform/registry/registry.h"
#include "tests/platform/scratch.h"

namespace {

using namespace arbrix;
using namespace plat::com;
namespace reg = plat::registry;

// Loads the built library once with dlopen, registers it through its own entry point before each
// fixture test, and then reaches its classes the way a host does, through ProgIDs, class
// identifiers and CoCreateInstance. The registration tests turn registry trees into flat maps and
// compare them whole, so a surplus key fails just as a missing one does. Later tests cover object
// creation, the unload count, removal of the keys and the error records that failing methods leave
// behind. The last kind of check needs no loading: it reads the library file as ELF data, for its
// exported names and its version note.
const std::string kModulePath = QM_BINARY_DIR "/modules/libarbrix.so";

// The module loaded once for the whole program, as CoCreateInstance loads it; its entry points.
struct Module {
    // Nothing here closes the handle, so the function pointers below stay valid until the process
    // ends. It is null when loading failed, and then the four pointers are null too.
    void* handle = nullptr;
    HRESULT (*registerServer)() = nullptr;
    HRESULT (*unregisterServer)() = nullptr;
    HRESULT (*canUnloadNow)() = nullptr;
    HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;

    // The function-local static runs its initialiser once, on the first call, and each later test
    // gets the same result, even if loading failed. It does not report a failure itself: SetUp
    // checks the handle and the pointers before a test uses them.
    static const Module& get()
    {
        static const Module m = [] {
            Module m;
            // RTLD_NOW binds the library's undefined functions here, so an unresolved one shows up
            // as a null handle rather than in the middle of a test. RTLD_LOCAL keeps its symbols
            // out of the global lookup, which is why the entry points are fetched with dlsym.
            m.handle = ::dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!m.handle)
                return m;
            m.registerServer =
                reinterpret_cast<HRESULT (*)()>(::dlsym(m.handle, "DllRegisterServer"));
            m.unregisterServer =
                reinterpret_cast<HRESULT (*)()>(::dlsym(m.handle, "DllUnregisterServer"));
            m.canUnloadNow = reinterpret_cast<HRESULT (*)()>(::dlsym(m.handle, "DllCanUnloadNow"));
            m.getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(
                ::dlsym(m.handle, "DllGetClassObject"));
            return m;
        }();
        return m;
    }
};

// Every key below `key` as "path" (keys) and "path|value name" (values, "@" for the default)
// mapped to the value's text ("" for a key).
void dump(reg::HKEY root, const std::string& key, std::map<std::string, std::string>& out)
{
    // A key that can't be opened adds nothing to the map. A dump of an absent key is therefore
    // empty, and a comparison with an expected tree fails instead of stopping the walk.
    reg::Key k;
    if (reg::RegOpenKeyEx(root, key.c_str(), 0, reg::KEY_READ, k.put()) != reg::ERROR_SUCCESS)
        return;
    out[key] = "";
    char name[512];
    BYTE data[2048];
    for (DWORD i = 0;; ++i) {
        // The lengths go in as buffer sizes and come back as the sizes used, so they must be set
        // again on each pass. Otherwise a short name would shrink the room offered to the next
        // one.
        DWORD nameLength = sizeof name, size = sizeof data, type = 0;
        if (reg::RegEnumValue(k.get(), i, name, &nameLength, &type, data, &size) !=
            reg::ERROR_SUCCESS)
            break;
        // The stored size may count the terminating null. One such null is dropped so that the
        // text equals a plain literal in the expected maps.
        std::string text(reinterpret_cast<const char*>(data), size);
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        // The default value has an empty name and is written as "@". For key Arbrix2.ArX.1 it
        // becomes "Arbrix2.ArX.1|@", while a named value becomes key, bar and its own name.
        out[key + "|" + (nameLength ? std::string(name, nameLength) : "@")] = text;
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = sizeof name;
        if (reg::RegEnumKeyEx(k.get(), i, name, &nameLength) != reg::ERROR_SUCCESS)
            break;
        // The child's full path is passed down, so entries from every depth are spelled from the
        // root. An empty key means the root itself, where a leading backslash would make a wrong
        // path.
        dump(root,
             key.empty() ? std::string(name, nameLength)
                         : key + "\\" + std::string(name, nameLength),
             out);
    }
}

// Paths in the result start at HKEY_CLASSES_ROOT rather than at the key, so dumps of separate keys
// have no entry in common and can be merged without loss.
std::map<std::string, std::string> dump(const std::string& key)
{
    std::map<std::string, std::string> out;
    dump(reg::HKEY_CLASSES_ROOT, key, out);
    return out;
}

// Lists direct children only, without their values. An empty key lists the classes root itself,
// and a key that can't be opened gives an empty set, since any nonzero result from opening means
// failure.
std::set<std::string> subKeys(const std::string& key)
{
    std::set<std::string> out;
    reg::Key k;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, key.c_str(), 0, reg::KEY_READ, k.put()))
        return out;
    char name[512];
    for (DWORD i = 0;; ++i) {
        DWORD n = sizeof name;
        if (reg::RegEnumKeyEx(k.get(), i, name, &n) != reg::ERROR_SUCCESS)
            return out;
        out.emplace(name, n);
    }
}

// GoogleTest builds a new fixture object for each test, so registration is repeated every time,
// while the loaded module and whatever state it holds are shared by the tests of one process.
class ArbrixModule : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests may use the module
    // without checking it again. The handle is checked first because its loader message explains
    // why the pointers would be null.
    void SetUp() override
    {
        const Module& m = Module::get();
        ASSERT_TRUE(m.handle) << ::dlerror();
        ASSERT_TRUE(m.registerServer && m.unregisterServer && m.canUnloadNow && m.getClassObject);
        ASSERT_EQ(m.registerServer(), S_OK);
    }

    // As a member it is constructed before SetUp registers the module and destroyed only after the
    // test has ended.
    qmtest::ScratchDir m_dir;
};

using Keys = std::map<std::string, std::string>;

TEST_F(ArbrixModule, RegistrationWritesEachScriptAndTheTypeLibrary)
{
    // Map keys compare case by case, so the spelling matters: class keys have a lower-case "11d2"
    // here, although a GUID lookup would not care.
    const std::string control = "CLSID\\{E21EE2E3-E606-11d2-814A-00C04F6D8726}";
    Keys expected = {
        {"Arbrix2.ArX.1", ""},
        {"Arbrix2.ArX.1|@", "Corvane Arbrix Control 2.1"},
        {"Arbrix2.ArX.1\\CLSID", ""},
        {"Arbrix2.ArX.1\\CLSID|@", "{E21EE2E3-E606-11d2-814A-00C04F6D8726}"},
        {"Arbrix2.ArX.1\\Insertable", ""},
    };
    EXPECT_EQ(dump("Arbrix2.ArX.1"), expected);
    expected = {
        {"Arbrix2.ArX", ""},
        {"Arbrix2.ArX|@", "Corvane Arbrix Control 2.1"},
        {"Arbrix2.ArX\\CurVer", ""},
        {"Arbrix2.ArX\\CurVer|@", "Arbrix2.ArX.1"},
    };
    EXPECT_EQ(dump("Arbrix2.ArX"), expected);
    expected = {
        {control, ""},
        {control + "|@", "Corvane Arbrix Control 2.1"},
        {control + "\\Control", ""},
        {control + "\\InprocServer32", ""},
        {control + "\\InprocServer32|@", kModulePath},
        {control + "\\InprocServer32|ThreadingModel", "Apartment"},
        {control + "\\Insertable", ""},
        {control + "\\MiscStatus", ""},
        {control + "\\MiscStatus|@", "0"},
        {control + "\\MiscStatus\\1", ""},
        {control + "\\MiscStatus\\1|@", "131473"},
        {control + "\\ProgID", ""},
        {control + "\\ProgID|@", "Arbrix2.ArX.1"},
        {control + "\\Programmable", ""},
        {control + "\\ToolboxBitmap32", ""},
        {control + "\\ToolboxBitmap32|@", kModulePath + ", 1"},
        {control + "\\TypeLib", ""},
        {control + "\\TypeLib|@", "{E21EE2E2-E606-11d2-814A-00C04F6D8726}"},
        {control + "\\Version", ""},
        {control + "\\Version|@", "1.1"},
        {control + "\\VersionIndependentProgID", ""},
        {control + "\\VersionIndependentProgID|@", "Arbrix2.ArX"},
    };
    EXPECT_EQ(dump(control), expected);

    // A plain row that is not programmable.
    const std::string math = "CLSID\\{4E9C3A46-E6F8-11d2-814B-00C04F6D8726}";
    expected = {
        {"Arbrix2.ArMath.1", ""},
        {"Arbrix2.ArMath.1|@", "ArMath Class 2.1"},
        {"Arbrix2.ArMath.1\\CLSID", ""},
        {"Arbrix2.ArMath.1\\CLSID|@", "{4E9C3A46-E6F8-11d2-814B-00C04F6D8726}"},
        {"Arbrix2.ArMath", ""},
        {"Arbrix2.ArMath|@", "ArMath Class 2.1"},
        {"Arbrix2.ArMath\\CurVer", ""},
        {"Arbrix2.ArMath\\CurVer|@", "Arbrix2.ArMath.1"},
        {math, ""},
        {math + "|@", "ArMath Class 2.1"},
        {math + "\\InprocServer32", ""},
        {math + "\\InprocServer32|@", kModulePath},
        {math + "\\InprocServer32|ThreadingModel", "Apartment"},
        {math + "\\ProgID", ""},
        {math + "\\ProgID|@", "Arbrix2.ArMath.1"},
        {math + "\\VersionIndependentProgID", ""},
        {math + "\\VersionIndependentProgID|@", "Arbrix2.ArMath"},
    };
    // Merge skips a path that is already present, but the three trees are disjoint: the dump of
    // Arbrix2.ArMath follows only its own subkeys and does not take in Arbrix2.ArMath.1, which is
    // a sibling.
    Keys got = dump("Arbrix2.ArMath.1");
    got.merge(dump("Arbrix2.ArMath"));
    got.merge(dump(math));
    EXPECT_EQ(got, expected);

    // A property page: its ProgIDs, but no ProgID values under its class key.
    const std::string page = "CLSID\\{D94E6ED6-E650-11d2-814A-00C04F6D8726}";
    // The two names differ by more than a suffix: the versioned one ends in ".2", the
    // version-independent one in a plain "2". CurVer in the second leads to the first.
    expected = {
        {"ArPropGeneral.ArPropGeneral.2", ""},
        {"ArPropGeneral.ArPropGeneral.2|@", "ArPropGeneral Class 2.1"},
        {"ArPropGeneral.ArPropGeneral.2\\CLSID", ""},
        {"ArPropGeneral.ArPropGeneral.2\\CLSID|@", "{D94E6ED6-E650-11d2-814A-00C04F6D8726}"},
        {"ArPropGeneral.ArPropGeneral2", ""},
        {"ArPropGeneral.ArPropGeneral2|@", "ArPropGeneral Class 2.1"},
        {"ArPropGeneral.ArPropGeneral2\\CurVer", ""},
        {"ArPropGeneral.ArPropGeneral2\\CurVer|@", "ArPropGeneral.ArPropGeneral.2"},
        {page, ""},
        {page + "|@", "ArPropGeneral Class 2.1"},
        {page + "\\InprocServer32", ""},
        {page + "\\InprocServer32|@", kModulePath},
        {page + "\\InprocServer32|ThreadingModel", "Apartment"},
        {page + "\\Programmable", ""},
    };
    got = dump("ArPropGeneral.ArPropGeneral.2");
    got.merge(dump("ArPropGeneral.ArPropGeneral2"));
    got.merge(dump(page));
    EXPECT_EQ(got, expected);

    // The library's own key has the GUID in upper case, "11D2", whereas the TypeLib value under
    // the control's class key has "11d2". Both spellings are checked as written.
    const std::string lib = "TypeLib\\{E21EE2E2-E606-11D2-814A-00C04F6D8726}";
    expected = {
        {"TypeLib", ""},
        {lib, ""},
        {lib + "\\1.1", ""},
        {lib + "\\1.1|@", "Arbrix 2.1 Type Library"},
        {lib + "\\1.1\\409", ""},
        {lib + "\\1.1\\409\\win32", ""},
        {lib + "\\1.1\\409\\win32|@", kModulePath},
        {lib + "\\1.1\\FLAGS", ""},
        {lib + "\\1.1\\FLAGS|@", "0"},
        {lib + "\\1.1\\HELPDIR", ""},
        {lib + "\\1.1\\HELPDIR|@", QM_BINARY_DIR "/modules"},
    };
    // The whole TypeLib root is compared, not just this library's branch, so the registry must
    // hold no other library when the test runs.
    EXPECT_EQ(dump("TypeLib"), expected);

    // Two ProgID keys per row beside the two roots, one class key per row, the third group of
    // every class key in lower case.
    EXPECT_EQ(subKeys("").size(), 2u * 17 + 2);
    const std::set<std::string> classes = subKeys("CLSID");
    EXPECT_EQ(classes.size(), 17u);
    // In "{E21EE2E3-E606-11d2-..." the brace, eight digits, a dash, four digits and another dash
    // take up positions 0 to 14, so the third group is the four characters from position 15.
    for (const std::string& c : classes)
        EXPECT_TRUE(c.substr(15, 4) == "11d2" || c.substr(15, 4) == "11d3") << c;
}

TEST_F(ArbrixModule, ProgIdsResolveToTheirRows)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Arbrix2.ArImages", &clsid), S_OK);
    // The formatted text is in upper case throughout, unlike the class keys in the registry,
    // because the GUID has been parsed into binary and written out again.
    EXPECT_EQ(formatGuid(clsid), "{592A4003-34B7-11D3-9EF4-00C04F6D87D4}");
    ASSERT_EQ(CLSIDFromProgID(u"Arbrix2.ArSurrogateNodes", &clsid), S_OK);
    EXPECT_EQ(formatGuid(clsid), "{00635AE5-E708-11D2-814B-00C04F6D8726}");

    // The class identifiers are held by reference, so a row must be built from constants that
    // outlive it, as the CLSID constants do.
    struct Row {
        const char16_t* progId;
        const char16_t* versionIndependent;
        const CLSID& clsid;
        bool hasProgIdUnderClass;
    } rows[] = {
        {u"Arbrix2.ArX.1", u"Arbrix2.ArX", CLSID_ArX, true},
        {u"Arbrix2.ArMath.1", u"Arbrix2.ArMath", CLSID_ArMath, true},
        {u"Arbrix2.ArDataObjectFiles.1", u"Arbrix2.ArDataObjectFiles", CLSID_ArDataObjectFiles,
         true},
        {u"ArPropGeneral.ArPropGeneral.2", u"ArPropGeneral.ArPropGeneral2", CLSID_ArPropGeneral,
         false},
        {u"ArPropStyle.ArPropStyle.1", u"ArPropStyle.ArPropStyle", CLSID_ArPropStyle, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(formatGuid(r.clsid));
        // Both names must give the same class, but by different routes: the versioned key has a
        // CLSID subkey, while the version-independent key holds only CurVer, so its lookup has to
        // go on through the versioned key.
        for (const char16_t* name : {r.progId, r.versionIndependent}) {
            ASSERT_EQ(CLSIDFromProgID(name, &clsid), S_OK);
            EXPECT_EQ(clsid, r.clsid);
        }
        Bstr progId;
        if (r.hasProgIdUnderClass) {
            ASSERT_EQ(ProgIDFromCLSID(r.clsid, &progId), S_OK);
            EXPECT_EQ(progId.view(), r.progId);
        } else {
            // The property pages are registered, yet the reverse lookup answers
            // REGDB_E_CLASSNOTREG, because it depends on the ProgID subkey that their class keys
            // lack.
            EXPECT_EQ(ProgIDFromCLSID(r.clsid, &progId), REGDB_E_CLASSNOTREG);
        }
    }
}

// The reference members need constants that live as long as the table, which is why the rows use
// the named CLSID and IID objects and no temporaries.
struct BuiltClass {
    const char16_t* progId;
    const CLSID& clsid;
    const IID& iid;
    // The interface ISupportErrorInfo answers S_OK for.
    const IID& errorInfoIid;
};

// These fifteen classes and the two property pages make up the seventeen registered rows. A class
// added to the module needs a row here as well, or its creation goes untested.
const BuiltClass kBuilt[] = {
    {u"Arbrix2.ArX", CLSID_ArX, IID_IArX, IID_IArX},
    {u"Arbrix2.ArGraph", CLSID_ArGraph, IID_IArGraph, IID_IArGraph},
    {u"Arbrix2.ArDataStandard", CLSID_ArDataStandard, IID_IArDataStandard, IID_IArDataStandard},
    {u"Arbrix2.ArPainterStandard", CLSID_ArPainterStandard, IID_IArPainterStandard,
     IID_IArPainterStandard},
    {u"Arbrix2.ArWalker", CLSID_ArWalker, IID_IArWalker, IID_IArWalker},
    {u"Arbrix2.ArMath", CLSID_ArMath, IID_IArMath, IID_IArMath},
    {u"Arbrix2.ArGraphNodes", CLSID_ArGraphNodes, IID_IArGraphNodes, IID_IArGraphNodes},
    {u"Arbrix2.ArGraphLinks", CLSID_ArGraphLinks, IID_IArGraphLinks, IID_IArGraphLinks},
    {u"Arbrix2.ArSpotlightedNodes", CLSID_ArSpotlightedNodes, IID_IArSpotlightedNodes,
     IID_IArSpotlightedNodes},
    {u"Arbrix2.ArSelectedNodes", CLSID_ArSelectedNodes, IID_IArSelectedNodes, IID_IArSelectedNodes},
    {u"Arbrix2.ArSurrogateNodes", CLSID_ArSurrogateNodes, IID_IArSurrogateNodes,
     IID_IArSurrogateNodes},
    {u"Arbrix2.ArImages", CLSID_ArImages, IID_IArImages, IID_IArImages},
    {u"Arbrix2.ArInputHandler", CLSID_ArInputHandler, IID_IArInputHandler, IID_IArInputHandler},
    {u"Arbrix2.ArDataObject", CLSID_ArDataObject, IID_IVBDataObject, IID_IVBDataObject},
    {u"Arbrix2.ArDataObjectFiles", CLSID_ArDataObjectFiles, IID_IVBDataObjectFiles,
     IID_IVBDataObjectFiles},
};

// Each class is made twice, once from its identifier and once from its ProgID, which exercises the
// registry path and the class factory together. The trace names the class, as one loop serves all
// rows.
TEST_F(ArbrixModule, EveryBuiltClassIsCreatedByClassIdAndByProgId)
{
    for (const BuiltClass& c : kBuilt) {
        SCOPED_TRACE(formatGuid(c.clsid));
        ComPtr<IUnknown> byClsid, byProgId;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid,
                                   reinterpret_cast<void**>(byClsid.put())),
                  S_OK);
        ASSERT_TRUE(byClsid);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid,
                                   reinterpret_cast<void**>(byProgId.put())),
                  S_OK);
        // Both objects are still alive at this point, so a difference shows that the class hands
        // out a new object for each request and not one shared instance.
        EXPECT_FALSE(sameObject(byClsid.get(), byProgId.get()));

        ComPtr<ISupportErrorInfo> support = byClsid.as<ISupportErrorInfo>();
        ASSERT_TRUE(support);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.errorInfoIid), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IUnknown::iid), S_FALSE);
        // The control is left out because IID_IArX is its own error interface, for which it
        // answers S_OK. For the others it stands for an interface that belongs to a different
        // class.
        if (c.errorInfoIid != IID_IArX) {
            EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IArX), S_FALSE);
        }
    }
}

// A class that is not the module's answers CLASS_E_CLASSNOTAVAILABLE.
TEST_F(ArbrixModule, ClassesOutsideTheTableAreNotAvailable)
{
    // The pointer starts out non-null so that the final check proves that the module cleared it on
    // failure. With a null start the check would pass even if the argument was never touched.
    void* p = reinterpret_cast<void*>(1);
    // The entry point is called directly, so the answer comes from the module itself and not from
    // a failed registry lookup in CoCreateInstance.
    EXPECT_EQ(Module::get().getClassObject(CLSID_ArInstallation, IClassFactory::iid, &p),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
}

// The two property pages, made by class identifier and by ProgID, describe themselves from the
// module's string table: a 271 x 145 dialog-unit page (407 x 236 pixels).
TEST_F(ArbrixModule, PropertyPagesAreServed)
{
    struct Page {
        const char16_t* progId;
        const CLSID& clsid;
        const char16_t* title;
        const char16_t* description;
    } pages[] = {
        {u"ArPropGeneral.ArPropGeneral2", CLSID_ArPropGeneral, u"&General", u"General properties"},
        {u"ArPropStyle.ArPropStyle", CLSID_ArPropStyle, u"&Style", u"Style Properties"},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(formatGuid(p.clsid));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(p.progId, &clsid), S_OK);
        EXPECT_EQ(clsid, p.clsid);
        ComPtr<IPropertyPage> page;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid,
                                   page.putVoid()),
                  S_OK);
        PROPPAGEINFO info;
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        EXPECT_EQ(info.pszTitle.view(), p.title);
        EXPECT_EQ(info.pszDocString.view(), p.description);
        EXPECT_EQ(info.pszHelpFile.view(), u"doc\\Demo Guide\\prop.htm");
        // The pixel size agrees with base units of 6 by 13: 271 * 6 / 4 is 406.5 and 145 * 13 / 8
        // is about 235.6, which round to 407 and 236.
        EXPECT_EQ(info.size, (SIZE{407, 236}));
        // The page has just been created and was given no object to edit, so it must report that
        // it has nothing to apply.
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    }
}

TEST_F(ArbrixModule, CanUnloadOnlyWithoutObjectsAndLocks)
{
    const Module& m = Module::get();
    // This holds only if earlier tests in the same process released their objects, since the
    // module stays loaded and its count carries over from test to test.
    EXPECT_EQ(m.canUnloadNow(), S_OK);
    {
        // The inner block ends the graph's life before the next check: the smart pointer releases
        // the only reference at the closing brace.
        ComPtr<IUnknown> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_ArGraph, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                   reinterpret_cast<void**>(graph.put())),
                  S_OK);
        EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(m.canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_ArImages, CLSCTX_INPROC_SERVER, IClassFactory::iid,
                               factory.putVoid()),
              S_OK);
    EXPECT_EQ(m.canUnloadNow(), S_FALSE); // the factory itself is a live object
    // The lock is taken before the factory is released, so after the release the lock alone must
    // keep the module in use.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory = nullptr;
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    // The factory that took the lock has been given up, so another is fetched to undo it. That
    // works because the lock counts for the module and is not tied to the pointer it was taken
    // through.
    ASSERT_EQ(CoGetClassObject(CLSID_ArImages, CLSCTX_INPROC_SERVER, IClassFactory::iid,
                               factory.putVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory = nullptr;
    // Unloading is possible again only now that the lock is undone and the second factory is
    // released as well. Either one left over would still give S_FALSE.
    EXPECT_EQ(m.canUnloadNow(), S_OK);
}

TEST_F(ArbrixModule, UnregistrationRemovesExactlyWhatRegistrationWrote)
{
    const Module& m = Module::get();
    // Keys of others in the shared roots, and a second registration over the first.
    ASSERT_EQ(reg::setString(reg::HKEY_CLASSES_ROOT,
                             "CLSID\\{11111111-2222-3333-4444-555555555555}", "", "Other"),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(reg::HKEY_CLASSES_ROOT,
                             "TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0", "", "Other"),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(reg::HKEY_CLASSES_ROOT, "Other.Thing\\CLSID", "",
                             "{11111111-2222-3333-4444-555555555555}"),
              reg::ERROR_SUCCESS);
    // Registering over existing keys must succeed and must leave nothing extra behind, which the
    // removal below then shows.
    ASSERT_EQ(m.registerServer(), S_OK);
    // The snapshot is taken just before unregistering, so the later comparison shows what the
    // removal did to the foreign keys, their values included.
    const Keys others = [] {
        Keys k = dump("CLSID\\{11111111-2222-3333-4444-555555555555}");
        k.merge(dump("TypeLib\\{11111111-2222-3333-4444-555555555555}"));
        k.merge(dump("Other.Thing"));
        return k;
    }();

    ASSERT_EQ(m.unregisterServer(), S_OK);
    // CLSID and TypeLib survive because other keys still live below them. The module's ProgID keys
    // sit directly under the root and must all be gone.
    EXPECT_EQ(subKeys(""), (std::set<std::string>{"CLSID", "Other.Thing", "TypeLib"}));
    EXPECT_EQ(subKeys("CLSID"), (std::set<std::string>{"{11111111-2222-3333-4444-555555555555}"}));
    EXPECT_EQ(subKeys("TypeLib"),
              (std::set<std::string>{"{11111111-2222-3333-4444-555555555555}"}));
    Keys after = dump("CLSID\\{11111111-2222-3333-4444-555555555555}");
    after.merge(dump("TypeLib\\{11111111-2222-3333-4444-555555555555}"));
    after.merge(dump("Other.Thing"));
    EXPECT_EQ(after, others);

    ComPtr<IUnknown> graph;
    // The library is still loaded in this process, but creation goes through the registry and
    // fails once the class key is gone.
    EXPECT_EQ(CoCreateInstance(CLSID_ArGraph, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                               reinterpret_cast<void**>(graph.put())),
              REGDB_E_CLASSNOTREG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Arbrix2.ArGraph", &clsid), CO_E_CLASSSTRING);
    // Nothing left to remove is no failure.
    EXPECT_EQ(m.unregisterServer(), S_OK);
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value. If no record is pending, the failure is noted and the caller compares an empty
// record.
ErrorRecord takeError()
{
    ErrorRecord e;
    EXPECT_TRUE(takeErrorInfo(e));
    return e;
}

TEST_F(ArbrixModule, FailuresReportInterfaceDescriptionAndRegisteredSource)
{
    ComPtr<IArImages> images;
    ASSERT_EQ(CoCreateInstance(CLSID_ArImages, nullptr, CLSCTX_INPROC_SERVER, IID_IArImages,
                               images.putVoid()),
              S_OK);
    // The collection is new and nothing has been added to it, so index 5 refers to no image and
    // the call fails with the bad-index code.
    EXPECT_EQ(images->Remove(Variant(LONG(5))), hr(0x8004000B));
    ErrorRecord e = takeError();
    EXPECT_EQ(e.iid, IID_IArImages);
    EXPECT_EQ(e.description.view(),
              u"Attempt to evaluate a VARIANT record resulted in a bad index");
    // The source is the versioned ProgID, the same text that registration writes under the class
    // key.
    EXPECT_EQ(e.source.view(), u"Arbrix2.ArImages.1");
    EXPECT_TRUE(e.helpFile.isNull());
    EXPECT_EQ(e.helpContext, 0u);

    // The graph's collections name the installation's class as source: none while it is not
    // registered, its ProgID once it is.
    ComPtr<IArGraphNodes> nodes;
    ASSERT_EQ(CoCreateInstance(CLSID_ArGraphNodes, nullptr, CLSCTX_INPROC_SERVER, IID_IArGraphNodes,
                               nodes.putVoid()),
              S_OK);
    LONG count = 0;
    // A collection created on its own has no graph behind it, so even reading the count fails.
    // That makes it a handy way to provoke an error on the installation's path.
    EXPECT_EQ(nodes->get_Count(&count), hr(0x80042001));
    e = takeError();
    EXPECT_EQ(e.iid, IID_IArGraphNodes);
    EXPECT_EQ(e.description.view(), u"Object improperly initialized");
    EXPECT_TRUE(e.source.isNull());
    // Only the ProgID subkey is written. Naming a source needs no more than that, so the
    // installation's class does not have to be creatable.
    ASSERT_EQ(reg::setString(reg::HKEY_CLASSES_ROOT,
                             "CLSID\\{A871F91F-52FA-11D1-AFDD-E4F6B4000000}\\ProgID", "",
                             "Corvane.Installation.1"),
              reg::ERROR_SUCCESS);
    // The same object is asked again, so the new source shows that the earlier empty answer was
    // not remembered.
    EXPECT_EQ(nodes->get_Count(&count), hr(0x80042001));
    EXPECT_EQ(takeError().source.view(), u"Corvane.Installation.1");

    // The source is read from the registry at the time of the failure.
    ASSERT_EQ(Module::get().unregisterServer(), S_OK);
    // The object goes on working after its keys are removed: the call still fails with the same
    // code and interface, and only the source is lost.
    EXPECT_EQ(images->Remove(Variant(LONG(5))), hr(0x8004000B));
    e = takeError();
    EXPECT_EQ(e.iid, IID_IArImages);
    EXPECT_TRUE(e.source.isNull());
}

// The library file as a version check or a loader sees it.
class ElfFile {
public:
    // Opening at the end makes tellg return the file size, so the buffer can be sized before going
    // back to the start and reading everything in one go.
    explicit ElfFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        m_bytes.resize(std::size_t(in.tellg()));
        in.seekg(0);
        in.read(m_bytes.data(), std::streamsize(m_bytes.size()));
    }
    // Must hold before the other members are used, because they read the header without checking
    // it. The class byte matters as the code uses the 64-bit ELF structures throughout.
    bool valid() const
    {
        return m_bytes.size() > sizeof(Elf64_Ehdr) &&
               !std::memcmp(m_bytes.data(), ELFMAG, SELFMAG) && m_bytes[EI_CLASS] == ELFCLASS64;
    }
    // The section called `name`, or null.
    const Elf64_Shdr* section(std::string_view name) const
    {
        // The result points into the file buffer, so it is good only as long as this object lives.
        for (const Elf64_Shdr& s : sections())
            if (sectionName(s) == name)
                return &s;
        return nullptr;
    }
    // Views the bytes in place without copying or checking bounds, so the offset must lie inside
    // the file. With the default type the result serves as a C string up to the next null.
    template <class T = char>
    const T* at(std::size_t offset) const
    {
        return reinterpret_cast<const T*>(m_bytes.data() + offset);
    }
    // The names of the functions and objects the file offers to others.
    std::set<std::string> exports() const
    {
        std::set<std::string> out;
        // The dynamic symbol table is what the loader consults. Its entries hold offsets into
        // .dynstr, so both sections are needed, and without either the set is empty.
        const Elf64_Shdr* symbols = section(".dynsym");
        const Elf64_Shdr* names = section(".dynstr");
        if (!symbols || !names)
            return out;
        for (std::size_t off = 0; off < symbols->sh_size; off += sizeof(Elf64_Sym)) {
            const auto* s = at<Elf64_Sym>(symbols->sh_offset + off);
            const int binding = ELF64_ST_BIND(s->st_info);
            // An undefined section index marks a symbol the library imports. Weak and unique
            // bindings count as exports too, since inline functions and template instances that
            // leak out usually have them.
            if (s->st_shndx != SHN_UNDEF &&
                (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE))
                out.insert(at(names->sh_offset + s->st_name));
        }
        return out;
    }

private:
    // The header gives the position and number of the section headers, and the span covers them
    // where they lie in the buffer.
    std::span<const Elf64_Shdr> sections() const
    {
        const auto* h = at<Elf64_Ehdr>(0);
        return {at<Elf64_Shdr>(h->e_shoff), h->e_shnum};
    }
    // A section stores its name as an offset into a string table, which is itself a section whose
    // index is in the header. The view ends at the name's null.
    std::string_view sectionName(const Elf64_Shdr& s) const
    {
        const auto* h = at<Elf64_Ehdr>(0);
        return at(sections()[h->e_shstrndx].sh_offset + s.sh_name);
    }
    std::vector<char> m_bytes;
};

// A plain TEST, since the file is only read: neither the loaded module nor its registration is
// needed.
TEST(ArbrixModuleFile, ExportsOnlyTheEntryPointsAndCarriesItsVersion)
{
    ElfFile elf(kModulePath);
    ASSERT_TRUE(elf.valid());
    EXPECT_EQ(elf.exports(), (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                                    "DllRegisterServer", "DllUnregisterServer"}));

    const Elf64_Shdr* note = elf.section(".note.quillmap.version");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->sh_type, SHT_NOTE);
    EXPECT_TRUE(note->sh_flags & SHF_ALLOC);
    const auto* header = elf.at<Elf64_Nhdr>(note->sh_offset);
    // Nine is the eight letters of "Quillmap" plus the terminating null, which the note format
    // counts.
    ASSERT_EQ(header->n_namesz, 9u);
    EXPECT_STREQ(elf.at(note->sh_offset + sizeof(Elf64_Nhdr)), "Quillmap");
    EXPECT_EQ(header->n_type, 1u);
    // The nine name bytes are padded to a multiple of four, which makes 12. With the 12-byte note
    // header, the descriptor starts 24 bytes into the section.
    const std::size_t descriptor = note->sh_offset + sizeof(Elf64_Nhdr) + 12;
    const auto* fixed = elf.at<std::uint32_t>(descriptor);
    EXPECT_EQ(fixed[0], 0xFEEF04BDu);
    EXPECT_EQ(fixed[2], 0x00020001u); // 2.1
    EXPECT_EQ(fixed[3], 0x00000023u); // 0.35
    std::map<std::string, std::string> strings;
    // Thirteen 32-bit words, 52 bytes, come before the strings. Then names and values alternate,
    // each closed by a null, and an empty name ends the list. "FileVersion" has 11 letters, so its
    // value starts 12 bytes on.
    for (const char* p = elf.at(descriptor + 13 * 4); *p;) {
        std::string name = p;
        p += name.size() + 1;
        strings[name] = p;
        p += std::strlen(p) + 1;
    }
    // Indexing the map yields an empty string for a name that is not there, so a missing entry
    // fails the comparison.
    EXPECT_EQ(strings["FileVersion"], "2.1.0.35");
    EXPECT_EQ(strings["ProductVersion"], "2.1.0.35");
    EXPECT_FALSE(strings["LegalCopyright"].empty());
}

// Which interface and which source each class's failures carry: a class's own methods name its
// ProgID; the graph and its collections (and the setup faces) name the installation's class, here
// registered with a ProgID of its own; the data objects name themselves ("ArDataObjectFiles").
TEST_F(ArbrixModule, EachClassReportsOnItsOwnPathOrTheInstallations)
{
    ASSERT_EQ(reg::setString(reg::HKEY_CLASSES_ROOT,
                             "CLSID\\{A871F91F-52FA-11D1-AFDD-E4F6B4000000}\\ProgID", "",
                             "Quillmap.Installation.1"),
              reg::ERROR_SUCCESS);
    // The generic out parameter accepts the address from any of the smart pointers below. The
    // lambda returns nothing, as the fatal assertion inside it requires.
    auto make = [](const CLSID& clsid, const IID& iid, auto** out) {
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                                   reinterpret_cast<void**>(out)),
                  S_OK);
    };
    struct Row {
        const char* name;
        std::function<HRESULT()> fail;
        const IID* iid;
        const char16_t* source;
    };
    ComPtr<IArX> control;
    ComPtr<IArGraph> graph;
    ComPtr<IArDataStandard> data;
    ComPtr<IArPainterStandard> painter;
    ComPtr<IArGraphNodes> nodes;
    ComPtr<IVBDataObjectFiles> files;
    make(CLSID_ArX, IID_IArX, control.put());
    make(CLSID_ArGraph, IID_IArGraph, graph.put());
    make(CLSID_ArDataStandard, IID_IArDataStandard, data.put());
    make(CLSID_ArPainterStandard, IID_IArPainterStandard, painter.put());
    make(CLSID_ArGraphNodes, IID_IArGraphNodes, nodes.put());
    make(CLSID_ArDataObjectFiles, IID_IVBDataObjectFiles, files.put());
    // The calls below write to these two through reference captures, so they must outlive the
    // rows. Their contents are never looked at, because each call is meant to fail.
    LONG count = 0;
    Bstr item;
    // Each row provokes a failure with an argument its class rejects, such as node 9999, which
    // does not exist, or a thickness of 0. The graph collection needs no bad argument, as it has
    // no graph.
    const Row rows[] = {
        {"control", [&] { return control->put_AnimationSpeed(0); }, &IID_IArX, u"Arbrix2.ArX.1"},
        {"graph", [&] { return graph->get_ChildCount(9999, &count); }, &IID_IArGraph,
         u"Quillmap.Installation.1"},
        {"node data", [&] { return data->get_Text(9999, &item); }, &IID_IArDataStandard,
         u"Arbrix2.ArDataStandard.1"},
        {"painter", [&] { return painter->put_LinkThickness(0); }, &IID_IArPainterStandard,
         u"Arbrix2.ArPainterStandard.1"},
        {"graph collection", [&] { return nodes->get_Count(&count); }, &IID_IArGraphNodes,
         u"Quillmap.Installation.1"},
        {"file names", [&] { return files->get_Item(7, &item); }, &IID_IVBDataObjectFiles,
         u"ArDataObjectFiles"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears any record left by an earlier call, so the one taken after the failure must come
        // from this row.
        SetErrorInfo(0, nullptr);
        EXPECT_TRUE(FAILED(r.fail()));
        ErrorRecord e = takeError();
        EXPECT_EQ(e.iid, *r.iid);
        EXPECT_EQ(e.source.view(), std::u16string_view(r.source));
        EXPECT_FALSE(e.description.empty());
    }
}

} // namespace
