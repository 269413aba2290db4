// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a .bmp file for the DIB helper. A picture it takes writes back to a
// file that reads the same, draws as an image and maps onto an 8-bit palette.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "studio/data/dib.h"
#include "tests/fuzz/fuzzcontrol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& files = fuzzcontrol::scratch("qm-bmp", ".bmp");
    fuzzcontrol::writeFile(files.input,
                           std::string_view(reinterpret_cast<const char*>(data), size));
    qm::studio::Dib dib;
    if (!dib.ReadBmpFile(files.input)) {
        if (!dib.isNull())
            __builtin_trap();
        return 0;
    }
    // Its rows came from the file (they may start inside the headers, where its offset says).
    if (std::size_t(dib.stride()) * std::size_t(dib.height()) > size ||
        !dib.WriteBmpFile(files.output))
        __builtin_trap();
    qm::studio::Dib again;
    if (!again.ReadBmpFile(files.output) || again.TotalSize() != dib.TotalSize() ||
        std::memcmp(again.header(), dib.header(), dib.TotalSize()) != 0)
        __builtin_trap();
    if (dib.image().isNull())
        __builtin_trap();
    if (std::size_t(dib.width()) * std::size_t(dib.height()) <= 1 << 16) {
        qm::studio::Dib indexed;
        if (!indexed.Create(dib.width(), dib.height(), 8) || !indexed.ConvertTo8Bit(dib))
            __builtin_trap();
    }
    return 0;
}
