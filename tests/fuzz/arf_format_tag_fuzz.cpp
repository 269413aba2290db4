// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a file whose root element CheckFormatTag names.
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
    plat::com::Bstr tag;
    if (access->CheckFormatTag(plat::com::Bstr::fromUtf8(input), &tag) != S_OK)
        __builtin_trap();
    // The tag is the text between a "<" and the next ">": it holds neither.
    for (char16_t c : tag.view())
        if (c == u'<' || c == u'>')
            __builtin_trap();
    plat::com::clearErrorInfo();
    return 0;
}
