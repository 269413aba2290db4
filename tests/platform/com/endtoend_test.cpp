// SPDX-License-Identifier: MIT
// A module registered by the registrar program, then used as a host uses the real modules.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/testmodule/testmodule.h"
#include "tests/platform/scratch.h"

namespace {

using namespace plat::com;
namespace reg = plat::registry;

// Registers a test module with the command-line registrar, then activates and uses its class in
// this process, and finally unregisters it and checks that it can no longer be made. The registrar
// runs as a child process, so the two sides share only what is written to the scratch registry.
// The order inside the first test matters: later totals, recorded events and registry checks build
// on the earlier steps. A second test covers the registrar's exit codes and checks that failed
// runs leave nothing behind.
const std::string kModulePath = QM_BINARY_DIR "/tests/modules/libqmtestmodule.so";

// Runs the registrar with `args` in the test's registry; answers its exit status and output.
std::pair<int, std::string> regsvr(const std::string& args)
{
    // The arguments go through a shell as they are, so callers put their own quotes around paths.
    // Error output is merged in so that a failed assertion can print the reason.
    std::string command = "'" QM_BINARY_DIR "/tools/qm-regsvr' " + args + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return {-1, {}};
    std::string out;
    char buf[256];
    // Reads to the end before closing, so the child is not cut off while it still has output to
    // write.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    int status = ::pclose(p);
    // pclose gives a wait status, not an exit code. A child ended by a signal has no exit code and
    // is answered as -1, the same as a failed start.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(EndToEnd, RegisteredModuleServesItsClassUntilUnregistered)
{
    // Must exist before the first registrar run, so that registration goes to a throwaway
    // registry. Each test makes its own.
    qmtest::ScratchDir dir;
    auto [status, out] = regsvr("'" + kModulePath + "'");
    ASSERT_EQ(status, 0) << out;
    std::tie(status, out) = regsvr("--list");
    ASSERT_EQ(status, 0) << out;
    // The exact comparison also proves that this is the only class listed: class id, versioned
    // ProgID and module path, separated by tabs.
    EXPECT_EQ(out, formatGuid(CLSID_Tally) + "\tQmTest.Tally.1\t" + kModulePath + "\n");

    // By class identifier and by ProgID.
    ComPtr<ITally> byClsid, byProgId;
    ASSERT_EQ(CoCreateInstance(CLSID_Tally, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               ITally::iid, byClsid.putVoid()),
              S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"QmTest.Tally", &clsid), S_OK);
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITally::iid, byProgId.putVoid()),
        S_OK);
    // Each activation makes a new object, so the running total below belongs to byClsid alone.
    EXPECT_FALSE(sameObject(byClsid.get(), byProgId.get()));

    // An event sink on the connection point hears every change.
    std::vector<LONG> heard;
    auto sink = makeObject<EventSink>(kTallyEventsTable,
                                      [&](const DispEntry& e, std::span<Variant* const> args) {
                                          EXPECT_EQ(e.dispid, kDispChanged);
                                          heard.push_back(args[0]->lVal);
                                          return S_OK;
                                      });
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(byClsid.as<IConnectionPointContainer>()->FindConnectionPoint(DIID_ITallyEvents,
                                                                           point.put()),
              S_OK);
    DWORD cookie = 0;
    // The cookie identifies this connection and is needed later to end it.
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);

    // Through the vtable, by dispatch id and by name.
    LONG total = 0;
    ASSERT_EQ(byClsid->Add(2, &total), S_OK);
    EXPECT_EQ(total, 2);
    Variant result;
    // Continues from the total of 2 left by the vtable call, so 2 + 5 = 7 shows that both routes
    // reach the same object.
    ASSERT_EQ(callDispatch(byClsid.get(), kDispAdd, DISPATCH_METHOD, {Variant(LONG(5))}, &result),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 7);
    // Given in lower case, and the id it resolves to is then used to read the property.
    const DISPIDNAME name = u"total";
    DISPID dispid = DISPID_UNKNOWN;
    ASSERT_EQ(byClsid->GetIDsOfNames(IID{}, &name, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, kDispTotal);
    ASSERT_EQ(callDispatch(byClsid.get(), dispid, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.lVal, 7);
    // The sink is told the new total rather than the amount added, whichever route made the
    // change.
    EXPECT_EQ(heard, (std::vector<LONG>{2, 7}));
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    // Moves the total on again after the sink has been disconnected. The list staying at two
    // entries shows that Unadvise took effect.
    byClsid->Add(1, &total);
    EXPECT_EQ(heard.size(), 2u);

    // A failure carries its error information, through the vtable and through Invoke.
    ComPtr<ISupportErrorInfo> supports = byClsid.as<ISupportErrorInfo>();
    ASSERT_TRUE(supports);
    // The object vouches for errors from its own interface only. S_FALSE for IDispatch tells a
    // caller not to trust error information after a failure there.
    EXPECT_EQ(supports->InterfaceSupportsErrorInfo(ITally::iid), S_OK);
    EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
    EXPECT_EQ(byProgId->Refuse(), kTallyRefused);
    ComPtr<IErrorInfo> info;
    // Taken straight after the failing call, since the record belongs to the thread and later
    // calls may replace or clear it.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Bstr description, source;
    GUID iid{};
    info->GetDescription(&description);
    info->GetSource(&source);
    info->GetGUID(&iid);
    EXPECT_EQ(description.view(), kTallyRefusedText);
    EXPECT_EQ(source.view(), u"QmTest.Tally.1");
    EXPECT_EQ(iid, ITally::iid);
    EXCEPINFO excep;
    // The same refusal made through Invoke arrives as an exception, with the code and texts moved
    // into excep.
    EXPECT_EQ(callDispatch(byProgId.get(), kDispRefuse, DISPATCH_METHOD, {}, nullptr, &excep),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, kTallyRefused);
    EXPECT_EQ(excep.bstrDescription.view(), kTallyRefusedText);
    EXPECT_EQ(excep.bstrSource.view(), u"QmTest.Tally.1");

    // Drops the references to the module's objects before it is unregistered. byClsid is used
    // again below to receive the failed activation.
    point = nullptr;
    byClsid = nullptr;
    byProgId = nullptr;

    // Unregistered: the keys are gone and the class cannot be made any more.
    std::tie(status, out) = regsvr("/u '" + kModulePath + "'");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(regsvr("--list").second, "");
    // A nonzero start shows that the count was really written by the query.
    DWORD subKeys = 99;
    reg::RegQueryInfoKey(reg::HKEY_CLASSES_ROOT, &subKeys, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(subKeys, 1u); // "CLSID", which stays
    EXPECT_EQ(reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, "QmTest.Tally", 0, reg::KEY_READ,
                                reg::Key().put()),
              reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CoCreateInstance(CLSID_Tally, nullptr, CLSCTX_INPROC_SERVER, ITally::iid,
                               byClsid.putVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(u"QmTest.Tally", &clsid), CO_E_CLASSSTRING);
}

TEST(EndToEnd, RegistrarReportsWhatFails)
{
    qmtest::ScratchDir dir;
    // Exit code 2 stands for a command line that cannot be used, and 3 for a module that is
    // missing or has no entry point.
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"", 2},
        {"--bogus", 2},
        {"'" + (dir.path() / "missing.so").string() + "'", 3},
        {"'" QM_BINARY_DIR "/lib/libqmregistry.so'", 3}, // no entry point
    };
    for (const Case& c : cases)
        EXPECT_EQ(regsvr(c.args).first, c.status) << c.args;
    // No failed run may leave a partial registration or even an empty registry file.
    EXPECT_TRUE(qmtest::ScratchDir::entries(dir.registry()).empty());
}

} // namespace
