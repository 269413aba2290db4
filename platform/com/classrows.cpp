// SPDX-License-Identifier: MIT
#include "platform/com/classrows.h"

#include "platform/text/utf.h"

namespace plat::com {

// Finds a class's creators by scanning a table in order, and builds class rows whose names are
// views into UTF-8 copies that the ClassRows object owns.
CreatorFunction findCreator(std::span<const ClassCreator> creators, const CLSID& clsid)
{
    for (const ClassCreator& c : creators)
        if (*c.clsid == clsid)
            return c.create;
    return nullptr;
}

// Null has two causes a caller can't tell apart: no row matches, or the matching row's class
// refuses aggregation.
AggregatingCreatorFunction findAggregatingCreator(std::span<const ClassCreator> creators,
                                                  const CLSID& clsid)
{
    for (const ClassCreator& c : creators)
        if (*c.clsid == clsid)
            return c.createAggregated;
    return nullptr;
}

void ClassRows::add(ClassEntry entry, const ClassNames& names, std::string clsidText)
{
    // Stored before any view is taken: a short string may keep its characters inside itself, so
    // moving it afterwards would leave the views dangling.
    Text& text =
        m_text.emplace_back(Text{plat::text::utf16ToUtf8(names.progId),
                                 plat::text::utf16ToUtf8(names.versionIndependentProgId),
                                 plat::text::utf16ToUtf8(names.description), std::move(clsidText)});
    entry.progId = text.progId;
    entry.versionIndependentProgId = text.versionIndependentProgId;
    entry.description = text.description;
    // With no text given, the clsidText already in `entry` stays.
    if (!text.clsid.empty())
        entry.clsidText = text.clsid;
    m_entries.push_back(entry);
}

} // namespace plat::com
