// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as an ARV text file, read by ArvArx into a real control (offscreen).
// Whatever reads must write, what was written must read back, and what read back must write
// as the same text again, whatever the control held before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "access/arv/arvarx.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "tests/fuzz/fuzzcontrol.h"

namespace {

plat::com::ComPtr<araccess::ArvArx>& theAccess()
{
    static auto* access = new plat::com::ComPtr<araccess::ArvArx>;
    return *access;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fuzzcontrol::Scratch& files()
{
    return fuzzcontrol::scratch("qmfuzz", ".arv");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qmtest::TestControl& control = fuzzcontrol::control("qmfuzz");
    plat::com::ComPtr<araccess::ArvArx>& access = theAccess();
    access = plat::com::makeObject<araccess::ArvArx>();
    if (access->putref_Ar(control.dispatch()) != S_OK)
        __builtin_trap();
    files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    araccess::ArvArx* access = theAccess().get();
    const fuzzcontrol::Scratch& f = files();
    fuzzcontrol::writeFile(f.input, std::string_view(reinterpret_cast<const char*>(data), size));
    const plat::com::Bstr input = plat::com::Bstr::fromUtf8(f.input);
    const plat::com::Bstr output = plat::com::Bstr::fromUtf8(f.output);
    if (access->ReadURL(input, 0, 0) == S_OK) {
        // Links go out by their parents' ids, which the input's order of records gave: the first
        // text read back orders them by its own records, and from then on the text stays put.
        if (access->WriteFile(output, 0, 0) != S_OK || access->ReadURL(output, 0, 0) != S_OK ||
            access->WriteFile(output, 0, 0) != S_OK)
            __builtin_trap();
        const std::string written = readFile(f.output);
        if (access->ReadURL(output, 0, 0) != S_OK)
            __builtin_trap();
        // The control was cleared by the read and has read every input before this one: what it
        // read back must write as the same text, as it would in a new control.
        if (access->WriteFile(output, 0, 0) != S_OK || readFile(f.output) != written) {
            std::fprintf(stderr, "the written tree reads back different:\n%s\n----\n%s\n",
                         written.c_str(), readFile(f.output).c_str());
            __builtin_trap();
        }
    }
    plat::com::clearErrorInfo();
    return 0;
}
