// SPDX-License-Identifier: MIT
// Fuzz target: an XML tree file read by ArfArx into a real control. The first byte chooses the
// call: bits 0-2 the read flags, bits 3-4 the warning level, bit 5 reads below the root instead
// of replacing the tree, bit 6 continues reading errors, bit 7 answers image requests as loaded;
// the rest is the file. Whatever reads must write (as a tree or, for a template read, as a
// template), and what was written must read back. A tree written once more from that second read
// must read back to the same tree, header and colour scheme: the writer and the reader agree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/com/errorinfo.h"
#include "tests/fuzz/arf_harness.h"

namespace {

using plat::com::Bstr;

// Writes the tree (or template) `from` read to `path` and reads it back with a new object, which
// is returned; traps when either call fails.
plat::com::ComPtr<araccess::ArfArx> writeAndReadBack(araccess::ArfArx* from,
                                                     const std::string& path, bool designTemplate)
{
    const Bstr file = Bstr::fromUtf8(path);
    if (from->WriteFile(file, 0, designTemplate ? araccess::arfWriteTemplate : 0) != S_OK)
        __builtin_trap();
    auto again = arffuzz::freshAccess(0);
    again->put_WarningLevel(2);
    if (again->ReadURL(file, 0, designTemplate ? araccess::arfReadTemplate : 0) != S_OK)
        __builtin_trap();
    return again;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    arffuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t call = data[0];
    const LONG flags = call & 7;
    const bool designTemplate = flags & araccess::arfReadTemplate;
    auto access = arffuzz::freshAccess(std::uint8_t(call >> 6));
    access->put_WarningLevel((call >> 3) & 3);
    const LONG below = (call & 0x20) ? arffuzz::rootNode() : 0;
    const std::string& input = arffuzz::writeInput(data + 1, size - 1);
    if (access->ReadURL(Bstr::fromUtf8(input), below, flags) == S_OK) {
        auto second = writeAndReadBack(access.get(), arffuzz::outputPath(), designTemplate);
        if (!designTemplate) {
            const std::string once = arffuzz::snapshot(second.get());
            auto third = writeAndReadBack(second.get(), arffuzz::outputPath(), false);
            if (arffuzz::snapshot(third.get()) != once)
                __builtin_trap();
        }
    }
    plat::com::clearErrorInfo();
    return 0;
}
