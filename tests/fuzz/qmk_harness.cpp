// SPDX-License-Identifier: MIT
#include "tests/fuzz/qmk_harness.h"

#include <cstdint>

#include "access/qmk/qmkarx.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "tests/fuzz/fuzzcontrol.h"

namespace qmfuzz {

namespace {

// Scratch files in memory where the system has such a folder: the saves flush to disk.
const fuzzcontrol::Scratch& files()
{
    return fuzzcontrol::scratch("qmfuzz", ".qmk");
}

// The holder is allocated on the heap and not freed, so no static destructor releases the access
// object at exit. It starts empty, and initialise() uses that emptiness as its "not yet made"
// test.
plat::com::ComPtr<araccess::QmkArx>& theAccess()
{
    static auto* access = new plat::com::ComPtr<araccess::QmkArx>;
    return *access;
}

} // namespace

void initialise()
{
    plat::com::ComPtr<araccess::QmkArx>& access = theAccess();
    if (access)
        return;
    qmtest::TestControl& control = fuzzcontrol::control("qmfuzz");
    access = plat::com::makeObject<araccess::QmkArx>();
    // The seed is a constant, so an input that fails replays with the same seed in the file it
    // writes.
    access->setSeedSource([] { return std::uint16_t(0x1234); });
    if (access->putref_Ar(control.dispatch()) != S_OK)
        __builtin_trap();
    files();
}

HRESULT readContainer(std::string_view bytes)
{
    initialise();
    araccess::QmkArx* access = theAccess().get();
    const fuzzcontrol::Scratch& f = files();
    fuzzcontrol::writeFile(f.input, bytes);
    const HRESULT read = access->ReadURL(plat::com::Bstr::fromUtf8(f.input), 0, 0);
    // A refused input is a normal result and skips the round trip. Once a read gives S_OK, writing
    // may end in S_FALSE, but reading back must give S_OK exactly.
    if (read == S_OK) {
        const HRESULT written = access->WriteFile(plat::com::Bstr::fromUtf8(f.output), 0, 0);
        if (written != S_OK && written != S_FALSE)
            __builtin_trap();
        if (access->ReadURL(plat::com::Bstr::fromUtf8(f.output), 0, 0) != S_OK)
            __builtin_trap();
    }
    plat::com::clearErrorInfo();
    return read;
}

} // namespace qmfuzz
