// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a palette file. Every colour read carries the palette flag, every
// name read finds a colour, and releasing each colour's uses empties the set.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "studio/data/colorpalettes.h"
#include "tests/fuzz/fuzzcontrol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = fuzzcontrol::scratch("qm-palette", ".qmp").input;
    fuzzcontrol::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    qm::studio::ColorPalettes set;
    set.LoadPaletteFile(path);
    for (int i = 0; i < set.count(); ++i) {
        const qm::studio::ColorEntry& e = set.at(i);
        if ((e.color >> 24) != 0x02 || set.IndexOf(e.color) != i)
            __builtin_trap();
        if (!e.name.isEmpty() && !set.Lookup(e.name))
            __builtin_trap();
    }
    for (int i = set.count(); i-- > 0;) {
        const qm::studio::ColorValue c = set.at(i).color;
        set.AddColorUse(c);
        set.ReleaseColorUse(c, true);
    }
    if (set.count() != 0)
        __builtin_trap();
    return 0;
}
