// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as "HTML Format" text pasted or dropped: one node per anchor, its text
// also its tooltip; a BASE from the "SourceURL:" line only ever adds to the text.
#include <cstddef>
#include <cstdint>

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qm::studio::PasteList list = qm::studio::htmlNodes(bytes);
    if (list.status == qm::studio::PasteStatus::EntryMissing)
        __builtin_trap();
    if (list.status != qm::studio::PasteStatus::Ok && !list.nodes.empty())
        __builtin_trap();
    for (const qm::studio::PastedNode& n : list.nodes)
        if (n.text != n.tooltip)
            __builtin_trap();
    const QString text = QString::fromUtf8(bytes);
    const QString based = qm::studio::withSourceBase(text);
    if (text.contains(QStringLiteral("SourceURL:")) ? based.size() <= text.size() : based != text)
        __builtin_trap();
    return 0;
}
