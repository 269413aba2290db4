// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a file whose summary block ReadURLSummary looks for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/errorinfo.h"
#include "tests/fuzz/arf_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    arffuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto access = arffuzz::freshAccess(0);
    const std::string& input = arffuzz::writeInput(data, size);
    auto summary = access.as<araccess::IArfSummary>();
    const HRESULT hr = summary->ReadURLSummary(plat::com::Bstr::fromUtf8(input));
    // Found or not found: nothing else can go wrong with a readable local file.
    if (hr != S_OK && hr != HRESULT(0x80040000 | araccess::arfSummaryNotFound))
        __builtin_trap();
    plat::com::clearErrorInfo();
    return 0;
}
