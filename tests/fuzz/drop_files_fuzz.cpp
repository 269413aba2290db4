// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a dropped-file list. Every name read is looked up; the list gives a
// node per name, or stops at a name the file system does not find.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/appfw/resources.h"
#include "studio/app/pastedata.h"
#include "studio/res/resources.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm::studio::internal::addStrings(plat::appfw::programResources());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(0, size);
    if (!block)
        return 0;
    if (size)
        std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    const std::vector<std::u16string> names = plat::ole::readDropFiles(block);
    GlobalFree(block);
    const qm::studio::PasteList list = qm::studio::fileNodes(names);
    switch (list.status) {
    case qm::studio::PasteStatus::Ok:
        if (list.nodes.size() != names.size())
            __builtin_trap();
        for (const qm::studio::PastedNode& n : list.nodes)
            if (!n.tag.startsWith(QStringLiteral("file://")))
                __builtin_trap();
        break;
    case qm::studio::PasteStatus::EntryMissing:
        if (!list.nodes.empty() || std::none_of(names.begin(), names.end(), [&](const auto& n) {
                return QString::fromUtf16(n.data(), qsizetype(n.size())) == list.path;
            }))
            __builtin_trap();
        break;
    default:
        if (names.size() <= qm::studio::kMaxPasteNodes)
            __builtin_trap();
    }
    return 0;
}
