// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/com/activation.h"
#include "platform/com/module.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/testmodule/testmodule.h"
#include "tests/platform/scratch.h"

namespace {

using namespace plat::com;
namespace reg = plat::registry;
using qmtest::ScratchDir;

// Takes class activation and registration end to end: the table kClasses is registered, read back
// key by key, looked up by ProgID and unregistered, while other tests create objects from
// factories registered in the process and from a module loaded with dlopen. Counter is the object
// behind both table entries, and the keys and text helpers read back what was written under
// HKEY_CLASSES_ROOT. A test that writes to the registry first makes a ScratchDir, and the exact
// key lists it compares hold only if the registry starts out empty. The typeLibrary hook takes its
// answer from g_extraResult, which all tests in the process share.
struct ICounter : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-000000000101");
    virtual HRESULT next(LONG* out) = 0;
};

class Counter : public Object<Counter, ICounter> {
public:
    // The comma expression stores the raised count before S_OK is returned, so the first call on a
    // new object yields 1.
    HRESULT next(LONG* out) override { return *out = ++m_n, S_OK; }

private:
    LONG m_n = 0;
};

constexpr CLSID kCounter = guid("6B1C2A10-0000-4000-8000-0000000001C1");
constexpr CLSID kPage = guid("6B1C2A10-0000-4000-8000-0000000001C2");
// Stays out of every table and registration here, so it also serves as a marker for out parameters
// that a failed call must leave alone.
constexpr CLSID kUnknownClass = guid("6B1C2A10-0000-4000-8000-0000000001CF");

// Both entries create a Counter but differ in what gets written: the page has no Programmable key,
// no ProgID keys under its CLSID, and a key name taken from clsidText with a lower-case c2.
const ClassEntry kClasses[] = {
    {.clsid = &kCounter,
     .progId = "QmTest.Counter.1",
     .versionIndependentProgId = "QmTest.Counter",
     .description = "Counter Class",
     .threadingModel = "Apartment",
     .programmable = true,
     .create = &createInstance<Counter>},
    {.clsid = &kPage,
     .progId = "QmTest.Page.2",
     .versionIndependentProgId = "QmTest.Page2",
     .description = "Page Class",
     .threadingModel = "Both",
     .progIdUnderClsid = false,
     .clsidText = "{6B1C2A10-0000-4000-8000-0000000001c2}",
     .create = &createInstance<Counter>},
};

// Shared by the whole process, so a test that changes it has to set it back to S_OK before it
// ends.
HRESULT g_extraResult = S_OK;
// On registering, the key is written before g_extraResult is returned, so a failure set there
// leaves something behind for registerModule to undo. On unregistering, the whole TypeLib tree
// goes and the answer is S_OK whatever g_extraResult holds.
HRESULT typeLibrary(bool registering, const std::string& modulePath)
{
    if (registering)
        reg::setString(reg::HKEY_CLASSES_ROOT, "TypeLib\\{6B1C2A10-0000-4000-8000-0000000001D0}",
                       "", modulePath);
    else
        reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, "TypeLib");
    return registering ? g_extraResult : S_OK;
}

const ModuleDefinition kModule{.extraRegistration = &typeLibrary, .classes = kClasses};

// Lists the names of the direct subkeys in enumeration order; an empty path lists the root. A key
// that cannot be opened gives an empty list, the same as a key without subkeys.
std::vector<std::string> keys(const std::string& path)
{
    std::vector<std::string> out;
    reg::Key k;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, path.c_str(), 0, reg::KEY_READ, k.put()))
        return out;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The length goes in as the room in the buffer and comes back as the length of the name,
        // so it is set anew for each key; otherwise a short name would shrink the room for the
        // next one.
        DWORD len = sizeof name;
        // Any nonzero answer ends the loop, which is how the end of the list is found.
        if (reg::RegEnumKeyEx(k.get(), i, name, &len))
            return out;
        out.emplace_back(name, len);
    }
}

// Reads the default value unless one is named. An absent value comes back as "<missing>", which
// keeps it apart from one that is present but empty.
std::string text(const std::string& path, const char* value = "")
{
    return reg::queryString(reg::HKEY_CLASSES_ROOT, path, value).value_or("<missing>");
}

TEST(ClassId, StringsParseOnlyInTheirBracedForm)
{
    struct Case {
        const char16_t* text;
        HRESULT expected;
    } cases[] = {
        {u"{6B1C2A10-0000-4000-8000-0000000001C1}", S_OK},
        {u"{6b1c2a10-0000-4000-8000-0000000001c1}", S_OK},
        {u"6B1C2A10-0000-4000-8000-0000000001C1", CO_E_CLASSSTRING},
        {u"{6B1C2A10-0000-4000-8000-0000000001C1", CO_E_CLASSSTRING},
        {u"{6B1C2A10-0000-4000-8000-0000000001CG}", CO_E_CLASSSTRING},
        {u"{6B1C2A10+0000-4000-8000-0000000001C1}", CO_E_CLASSSTRING},
        {u"QmTest.Counter", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
        {nullptr, CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        // None of the cases parses to this id, so finding it unchanged afterwards proves that a
        // failed parse wrote nothing.
        CLSID clsid = kUnknownClass;
        // Building a u16string from a null pointer is undefined, so the null case prints a
        // placeholder instead.
        EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.expected)
            << testing::PrintToString(c.text ? std::u16string(c.text) : u"(null)");
        EXPECT_EQ(clsid, c.expected == S_OK ? kCounter : kUnknownClass);
    }
    Bstr s;
    ASSERT_EQ(StringFromCLSID(kCounter, &s), S_OK);
    EXPECT_EQ(s.view(), u"{6B1C2A10-0000-4000-8000-0000000001C1}");
}

TEST(Activation, ProcessRegisteredClassesComeFirst)
{
    ScratchDir dir;
    ClassRegistration r(kCounter, makeClassFactory<Counter>());
    ASSERT_EQ(r.result(), S_OK);
    ComPtr<ICounter> c;
    // Nothing was written to the scratch registry, so only the factory registered above can
    // answer.
    ASSERT_EQ(CoCreateInstance(kCounter, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               ICounter::iid, c.putVoid()),
              S_OK);
    LONG n = 0;
    c->next(&n);
    EXPECT_EQ(n, 1);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(
        CoGetClassObject(kCounter, CLSCTX_INPROC_SERVER, IClassFactory::iid, factory.putVoid()),
        S_OK);
    // The live object and factory may already count, so the test compares with this baseline
    // instead of with zero.
    long locks = moduleLockCount();
    factory->LockServer(TRUE);
    EXPECT_EQ(moduleLockCount(), locks + 1);
    factory->LockServer(FALSE);
    EXPECT_EQ(moduleLockCount(), locks);
}

TEST(Activation, CreationErrors)
{
    ScratchDir dir;
    constexpr CLSID kMissingModule = guid("6B1C2A10-0000-4000-8000-0000000001E1");
    constexpr CLSID kNoEntryPoint = guid("6B1C2A10-0000-4000-8000-0000000001E2");
    constexpr CLSID kSingle = guid("6B1C2A10-0000-4000-8000-0000000001E3");
    constexpr CLSID kRemote = guid("6B1C2A10-0000-4000-8000-0000000001E4");
    reg::setString(reg::HKEY_CLASSES_ROOT,
                   "CLSID\\" + formatGuid(kMissingModule) + "\\InprocServer32", "",
                   (dir.path() / "missing.so").string());
    // A real library without the entry point.
    reg::setString(reg::HKEY_CLASSES_ROOT,
                   "CLSID\\" + formatGuid(kNoEntryPoint) + "\\InprocServer32", "",
                   QM_BINARY_DIR "/lib/libqmregistry.so");
    // The class key exists but has no server subkey, which must give the same answer as a class
    // that is not there at all.
    reg::setString(reg::HKEY_CLASSES_ROOT, "CLSID\\" + formatGuid(kRemote), "", "no server");
    ClassRegistration counter(kCounter, makeClassFactory<Counter>());
    ClassRegistration single(kSingle, makeClassFactory<Counter>(), CLSCTX_INPROC_SERVER,
                             REGCLS_SINGLEUSE);
    // Registered for local servers only: a request for CLSCTX_INPROC_SERVER misses it, while
    // CLSCTX_SERVER includes the local bit and finds it.
    ClassRegistration local(kPage, makeClassFactory<Counter>(), CLSCTX_LOCAL_SERVER);

    // Checks with every call that the pointer is set exactly when the call succeeds, then drops
    // the object and passes on the result.
    auto create = [](REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid) {
        ComPtr<IUnknown> p;
        HRESULT h = CoCreateInstance(clsid, outer, clsctx, iid, p.putVoid());
        EXPECT_EQ(SUCCEEDED(h), p != nullptr);
        return h;
    };
    ComPtr<ICounter> outer = makeObject<Counter>();
    // The calls run while the array is being initialised, and a braced list is evaluated from top
    // to bottom. The first single-use case therefore uses up the registration before the second
    // one asks, so the rows cannot be reordered freely.
    struct Case {
        const char* what;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"unknown class", create(kUnknownClass, nullptr, CLSCTX_ALL, IUnknown::iid),
         REGDB_E_CLASSNOTREG},
        {"class key without server", create(kRemote, nullptr, CLSCTX_ALL, IUnknown::iid),
         REGDB_E_CLASSNOTREG},
        {"module missing", create(kMissingModule, nullptr, CLSCTX_ALL, IUnknown::iid),
         CO_E_DLLNOTFOUND},
        {"module without entry point",
         create(kNoEntryPoint, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid), CO_E_ERRORINDLL},
        {"no server kind", create(kCounter, nullptr, 0, IUnknown::iid), E_INVALIDARG},
        {"aggregation", create(kCounter, outer.get(), CLSCTX_ALL, IUnknown::iid),
         CLASS_E_NOAGGREGATION},
        {"interface not offered", create(kCounter, nullptr, CLSCTX_ALL, IClassFactory::iid),
         E_NOINTERFACE},
        {"registered for another context",
         create(kPage, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid), REGDB_E_CLASSNOTREG},
        {"matching context", create(kPage, nullptr, CLSCTX_SERVER, IUnknown::iid), S_OK},
        {"single use, first", create(kSingle, nullptr, CLSCTX_ALL, IUnknown::iid), S_OK},
        {"single use, second", create(kSingle, nullptr, CLSCTX_ALL, IUnknown::iid),
         REGDB_E_CLASSNOTREG},
        {"revoke unknown cookie", CoRevokeClassObject(0xFFFF), CO_E_OBJNOTREG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(Registration, WritesTheClassTableAndRemovesExactlyIt)
{
    ScratchDir dir;
    // Someone else's keys that registration must keep.
    reg::setString(reg::HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-0000000000AA}", "",
                   "Other");
    // This key is also the table's version-independent ProgID, so registration writes into a key
    // that already holds a foreign value.
    reg::setString(reg::HKEY_CLASSES_ROOT, "QmTest.Counter", "Note", "kept");
    // A stale subkey of an older registration of the class goes.
    reg::setString(reg::HKEY_CLASSES_ROOT, "CLSID\\" + formatGuid(kCounter) + "\\Stale", "", "x");

    ASSERT_EQ(registerModule(kModule, &kModule), S_OK);
    // Both calls get the address of the same object in this binary, so this is the path
    // InprocServer32 must hold.
    const std::string self = modulePathOf(&kModule);
    const std::string counter = "CLSID\\{6B1C2A10-0000-4000-8000-0000000001C1}";
    const std::string page = "CLSID\\{6B1C2A10-0000-4000-8000-0000000001c2}";
    EXPECT_EQ(keys(counter), (std::vector<std::string>{"InprocServer32", "ProgID", "Programmable",
                                                       "VersionIndependentProgID"}));
    EXPECT_EQ(text(counter), "Counter Class");
    EXPECT_EQ(text(counter + "\\ProgID"), "QmTest.Counter.1");
    EXPECT_EQ(text(counter + "\\VersionIndependentProgID"), "QmTest.Counter");
    EXPECT_EQ(text(counter + "\\InprocServer32"), self);
    EXPECT_EQ(text(counter + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(keys(page), std::vector<std::string>{"InprocServer32"});
    // The key name is clsidText letter for letter. It comes last of three, after the foreign id
    // and the counter's.
    EXPECT_EQ(keys("CLSID").back(), "{6B1C2A10-0000-4000-8000-0000000001c2}");
    EXPECT_EQ(text(page + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(text("QmTest.Counter.1"), "Counter Class");
    EXPECT_EQ(text("QmTest.Counter.1\\CLSID"), "{6B1C2A10-0000-4000-8000-0000000001C1}");
    EXPECT_EQ(text("QmTest.Page2"), "Page Class");
    // The version-independent name has no CLSID key of its own, only CurVer pointing to
    // QmTest.Page.2.
    EXPECT_EQ(keys("QmTest.Page2"), std::vector<std::string>{"CurVer"});
    EXPECT_EQ(text("QmTest.Page2\\CurVer"), "QmTest.Page.2");
    EXPECT_EQ(text("QmTest.Page.2\\CLSID"), "{6B1C2A10-0000-4000-8000-0000000001c2}");
    EXPECT_EQ(text("TypeLib\\{6B1C2A10-0000-4000-8000-0000000001D0}"), self);

    CLSID clsid{};
    // The lookup goes from QmTest.Page2 through CurVer to QmTest.Page.2 and parses the id found
    // there; the lower-case c2 still gives kPage.
    EXPECT_EQ(CLSIDFromProgID(u"QmTest.Page2", &clsid), S_OK);
    EXPECT_EQ(clsid, kPage);
    // Key names match without regard to case.
    EXPECT_EQ(CLSIDFromProgID(u"qmtest.counter.1", &clsid), S_OK);
    EXPECT_EQ(clsid, kCounter);
    Bstr progId;
    EXPECT_EQ(ProgIDFromCLSID(kCounter, &progId), S_OK);
    EXPECT_EQ(progId.view(), u"QmTest.Counter.1");
    // With progIdUnderClsid false there is no ProgID subkey to read, although the class itself is
    // registered.
    EXPECT_EQ(ProgIDFromCLSID(kPage, &progId), REGDB_E_CLASSNOTREG);

    // Registering again changes nothing.
    const std::string file = reg::rootFilePath(reg::HKEY_CLASSES_ROOT);
    // Comparing the whole file also catches reordered or duplicated entries that single lookups
    // would miss.
    const std::string once = ScratchDir::read(file);
    ASSERT_EQ(registerModule(kModule, &kModule), S_OK);
    EXPECT_EQ(ScratchDir::read(file), once);

    ASSERT_EQ(unregisterModule(kModule, &kModule), S_OK);
    // CLSID stays because of the foreign class in it, and QmTest.Counter because of its Note
    // value; only the default value that registration wrote there is gone.
    EXPECT_EQ(keys(""), (std::vector<std::string>{"CLSID", "QmTest.Counter"}));
    EXPECT_EQ(keys("CLSID"), std::vector<std::string>{"{00000000-0000-0000-0000-0000000000AA}"});
    EXPECT_EQ(text("QmTest.Counter", "Note"), "kept");
    EXPECT_EQ(text("QmTest.Counter"), "<missing>");
    // Removing what is already gone counts as success.
    EXPECT_EQ(unregisterModule(kModule, &kModule), S_OK);
}

TEST(Registration, ProgIdTakenByAnotherClassIsLeftAlone)
{
    ScratchDir dir;
    ASSERT_EQ(registerModule(kModule, &kModule), S_OK);
    // The ProgID now belongs to another class, so unregistering must compare the id stored there
    // before it deletes the key.
    reg::setString(reg::HKEY_CLASSES_ROOT, "QmTest.Counter.1\\CLSID", "",
                   "{00000000-0000-0000-0000-0000000000AA}");
    ASSERT_EQ(unregisterModule(kModule, &kModule), S_OK);
    EXPECT_EQ(text("QmTest.Counter.1\\CLSID"), "{00000000-0000-0000-0000-0000000000AA}");
    EXPECT_EQ(keys(""), (std::vector<std::string>{"CLSID", "QmTest.Counter.1"}));
}

TEST(Registration, FailureUndoesWhatWasWritten)
{
    ScratchDir dir;
    g_extraResult = SELFREG_E_TYPELIB;
    // EXPECT rather than ASSERT lets the test go on to the reset below even when this check fails.
    EXPECT_EQ(registerModule(kModule, &kModule), SELFREG_E_TYPELIB);
    g_extraResult = S_OK;
    // TypeLib is absent although the hook wrote it before failing. The emptied CLSID root remains.
    EXPECT_EQ(keys(""), std::vector<std::string>{"CLSID"});
    EXPECT_TRUE(keys("CLSID").empty());
}

TEST(Registration, ClassObjectsOfTheTable)
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(plat::com::internal::moduleGetClassObject(kModule, kUnknownClass, IClassFactory::iid,
                                                        factory.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(plat::com::internal::moduleGetClassObject(kModule, kPage, IClassFactory::iid,
                                                        factory.putVoid()),
              S_OK);
    ComPtr<ICounter> c;
    // The page entry creates a Counter, hence the counter interface.
    EXPECT_EQ(factory->CreateInstance(nullptr, ICounter::iid, c.putVoid()), S_OK);
}

TEST(ProgId, LookupErrors)
{
    ScratchDir dir;
    // The two names point at each other, so a lookup that followed CurVer without a limit would
    // never return.
    reg::setString(reg::HKEY_CLASSES_ROOT, "Loop.A\\CurVer", "", "Loop.B");
    reg::setString(reg::HKEY_CLASSES_ROOT, "Loop.B\\CurVer", "", "Loop.A");
    reg::setString(reg::HKEY_CLASSES_ROOT, "Bad.1\\CLSID", "", "not a class id");
    reg::setString(reg::HKEY_CLASSES_ROOT, "Odd.1\\CurVer", "", "CLSID\\x");
    for (const char16_t* progId : {u"Missing.1", u"Loop.A", u"Bad.1", u"Odd.1", u"", u"A\\B"}) {
        CLSID clsid = kUnknownClass;
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), CO_E_CLASSSTRING)
            << testing::PrintToString(std::u16string(progId));
        EXPECT_EQ(clsid, kUnknownClass);
    }
}

TEST(Module, ServesItsClassesThroughItsEntryPoints)
{
    ScratchDir dir;
    const std::string path = QM_BINARY_DIR "/tests/modules/libqmtestmodule.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Entry = HRESULT (*)();
    auto registerServer = reinterpret_cast<Entry>(dlsym(module, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<Entry>(dlsym(module, "DllUnregisterServer"));
    auto canUnloadNow = reinterpret_cast<Entry>(dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(registerServer && unregisterServer && canUnloadNow);
    // The module keeps its own lock count: objects of this program do not hold it.
    ComPtr<ICounter> ours = makeObject<Counter>();
    EXPECT_EQ(canUnloadNow(), S_OK);

    ASSERT_EQ(registerServer(), S_OK);
    // The registered path is the normalised one, so the path built above is normalised before
    // comparing.
    EXPECT_EQ(text("CLSID\\" + formatGuid(CLSID_Tally) + "\\InprocServer32"),
              std::filesystem::path(path).lexically_normal().string());
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"QmTest.Tally", &clsid), S_OK);
    ComPtr<ITally> tally;
    // Loading a library that is already open yields the same instance, so canUnloadNow below sees
    // the lock held by this object.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITally::iid, tally.putVoid()),
              S_OK);
    LONG total = 0;
    tally->Add(2, &total);
    tally->Add(3, &total);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // The object's code lives in the module, so it has to be released before dlclose.
    tally = nullptr;
    EXPECT_EQ(canUnloadNow(), S_OK);

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_EQ(keys(""), std::vector<std::string>{"CLSID"});
    EXPECT_EQ(
        CoCreateInstance(CLSID_Tally, nullptr, CLSCTX_INPROC_SERVER, ITally::iid, tally.putVoid()),
        REGDB_E_CLASSNOTREG);
    dlclose(module);
}

} // namespace
