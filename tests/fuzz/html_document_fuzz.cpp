// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as an HTML document. Whatever reads gives anchors that name elements
// of the document, A elements all; a refused document is empty.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/html/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const plat::html::Document doc =
        plat::html::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc.result().ok()) {
        if (!doc.elements().empty() || !doc.anchors().empty() || doc.result().offset >= size)
            __builtin_trap();
        return 0;
    }
    for (const plat::html::Anchor& a : doc.anchors()) {
        if (a.element >= doc.elements().size())
            __builtin_trap();
        const plat::html::Element& e = doc.elements()[a.element];
        if (e.name != u"a" || e.foreign || (!e.attribute(u"href") && !a.href.isEmpty()))
            __builtin_trap();
    }
    return 0;
}
