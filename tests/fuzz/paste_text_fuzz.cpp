// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a block of UTF-16 text pasted or dropped, as lines and as a link.
// Each line node is a non-empty piece without line breaks or tabs, its text also its tooltip
// and Tag; the link is one node of the whole text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "studio/app/pastedata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(0, size);
    if (!block)
        return 0;
    if (size)
        std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    const QString text = qm::studio::blockUnicodeText(block);
    GlobalFree(block);
    if (std::size_t(text.size()) > size / 2)
        __builtin_trap();
    const qm::studio::PasteList lines = qm::studio::textNodes(text);
    for (const qm::studio::PastedNode& n : lines.nodes)
        if (n.text.isEmpty() || n.text.contains(u'\r') || n.text.contains(u'\n') ||
            n.text.contains(u'\t') || n.text != n.tooltip || n.text != n.tag)
            __builtin_trap();
    const qm::studio::PasteList link = qm::studio::urlNodes(text);
    if (link.nodes.size() != 1 || link.nodes[0].tag != text)
        __builtin_trap();
    return 0;
}
