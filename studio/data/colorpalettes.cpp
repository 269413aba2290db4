// SPDX-License-Identifier: MIT
#include "studio/data/colorpalettes.h"

#include <algorithm>

#include "platform/appfw/profile.h"
#include "platform/text/numbers.h"
#include "studio/data/delimitedfilereader.h"

namespace qm::studio {

namespace internal {

// find past the home slot: the colour of the free key, then probing on.
ColorIndex::Slot* ColorIndex::findFurther(ColorValue key) const
{
    // FreeKey marks an unused slot in the table, so a colour with that very value cannot be stored
    // there. It has its own slot and entry number beside the table.
    if (key == FreeKey)
        return m_hasFreeKey ? const_cast<Slot*>(&m_freeKeySlot) : nullptr;
    if (m_slots.empty())
        return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    // The loop needs no bound of its own: insert keeps at least three quarters of the slots free,
    // so probing always meets either the key or a free slot.
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.key == key)
            return const_cast<Slot*>(&s);
        if (s.key == FreeKey)
            return nullptr;
    }
}

// Doubles the table and places every key anew, because its home depends on the capacity. All Slot
// pointers into the table are dead afterwards. m_entries runs parallel to m_slots, so both must
// move together.
void ColorIndex::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    std::vector<std::uint32_t> oldEntries = std::move(m_entries);
    const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
    m_slots.assign(capacity, Slot{});
    m_entries.assign(capacity, 0);
    // Ends as 32 minus the base-2 logarithm of the capacity: 28 for 16 slots, 27 for 32.
    m_shift = 32;
    for (std::size_t c = capacity; c > 1; c >>= 1)
        --m_shift;
    const std::size_t mask = capacity - 1;
    for (std::size_t j = 0; j < old.size(); ++j) {
        if (old[j].key == FreeKey)
            continue;
        std::size_t i = home(old[j].key);
        while (m_slots[i].key != FreeKey)
            i = (i + 1) & mask;
        m_slots[i] = old[j];
        m_entries[i] = oldEntries[j];
    }
}

// The key must not be in the index yet, since duplicates are not looked for. The new slot starts
// with a use count of 0, and the returned pointer holds only until a later insert grows the table
// or an erase shifts slots.
ColorIndex::Slot* ColorIndex::insert(ColorValue key, std::uint32_t entry)
{
    if (key == FreeKey) {
        m_freeKeySlot = Slot{key, 0};
        m_hasFreeKey = true;
        m_freeKeyEntry = entry;
        ++m_size;
        return &m_freeKeySlot;
    }
    // With 16 slots the fourth colour still fits (16 > 16 is false) and the fifth doubles the
    // table. An empty table grows to 16 here before the mask is computed.
    if ((m_size + 1) * 4 > m_slots.size()) // at most a quarter full: short probes
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = home(key);
    while (m_slots[i].key != FreeKey)
        i = (i + 1) & mask;
    m_slots[i] = Slot{key, 0};
    m_entries[i] = entry;
    ++m_size;
    return &m_slots[i];
}

// Backward-shift deletion: the entries after the hole that may live there move up, so no
// tombstone is left to lengthen later searches.
void ColorIndex::erase(Slot* slot)
{
    --m_size;
    if (slot == &m_freeKeySlot) {
        m_freeKeySlot = Slot{};
        m_hasFreeKey = false;
        return;
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(slot - m_slots.data());
    for (std::size_t j = (i + 1) & mask; m_slots[j].key != FreeKey; j = (j + 1) & mask) {
        // Example without wrapping: with the hole at 3 and j at 5, a key whose home is 4 stays,
        // while one with home 3 moves, as a search from 3 would stop at the hole. Wrapped, with
        // the hole at 15 and j at 1, home 0 stays and home 15 moves.
        const std::size_t k = home(m_slots[j].key);
        // Slot j may move to i unless its home lies cyclically in (i, j].
        const bool stays = i < j ? (k > i && k <= j) : (k > i || k <= j);
        if (!stays) {
            m_slots[i] = m_slots[j];
            m_entries[i] = m_entries[j];
            i = j;
        }
    }
    m_slots[i] = Slot{};
    m_entries[i] = 0;
}

void ColorIndex::clear()
{
    m_slots.clear();
    m_entries.clear();
    m_freeKeySlot = Slot{};
    m_hasFreeKey = false;
    m_size = 0;
    m_shift = 32;
}

} // namespace internal

ColorPalettes::ColorPalettes() = default;
ColorPalettes::~ColorPalettes() = default;

void ColorPalettes::RemoveAll()
{
    m_names.clear();
    m_colors.clear();
    m_list.clear();
    m_blocks.clear();
    m_made = 0;
    m_reusable.clear();
    m_marks.clear();
    m_places.clear();
    m_live = 0;
}

// Folds the capital letters of Windows-1252 to lower case, so "É" (C9) and "é" (E9) give the same
// key. D7 is the multiplication sign and is left out of the range. Other characters stay as they
// are, so names in other scripts remain case-sensitive.
QString ColorPalettes::nameKey(const QString& name)
{
    QString key = name;
    for (QChar& ch : key) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = QChar(static_cast<char16_t>(c + 0x20));
        else if (c == 0x0160 || c == 0x0152 || c == 0x017D) // Š Œ Ž
            ch = QChar(static_cast<char16_t>(c + 1));
        else if (c == 0x0178) // Ÿ
            ch = QChar(char16_t{0xFF});
    }
    return key;
}

// The live use count is kept in the index slot, and the entry's useCount is only a copy refreshed
// here. A ColorEntry pointer kept across AddColorUse or ReleaseColorUse can therefore show an old
// count.
ColorEntry* ColorPalettes::synced(const internal::ColorIndex::Slot* slot) const
{
    if (!slot)
        return nullptr;
    ColorEntry& entry = entryAt(m_colors.entry(slot));
    entry.useCount = slot->count;
    return &entry;
}

// Finds or creates the entry of a colour and returns its number. A known colour keeps its first
// name and list place; a further name only becomes one more key for Lookup.
std::uint32_t ColorPalettes::addEntry(ColorValue color, const QString& name)
{
    std::uint32_t id = 0;
    if (const internal::ColorIndex::Slot* slot = m_colors.find(color)) {
        id = m_colors.entry(slot);
        entryAt(id).useCount = slot->count;
    } else {
        if (!m_reusable.empty()) {
            id = m_reusable.back();
            m_reusable.pop_back();
            entryAt(id).m_keys.clear();
        } else {
            id = m_made++;
            // True just when the number is the first of a new block. Blocks are never resized, so
            // pointers to existing entries survive later additions.
            if (id / kBlock == m_blocks.size())
                m_blocks.push_back(std::make_unique<ColorEntry[]>(kBlock));
            m_marks.push_back(0);
            m_places.push_back(0);
        }
        ColorEntry& entry = entryAt(id);
        entry.color = color;
        entry.name = name;
        entry.useCount = 0;
        m_marks[id] = 0;
        m_places[id] = static_cast<std::uint32_t>(m_list.size());
        m_list.push_back(id);
        ++m_live;
        m_colors.insert(color, id);
    }
    if (!name.isEmpty()) {
        ColorEntry* entry = &entryAt(id);
        QString key = nameKey(name);
        auto it = m_names.find(key);
        if (it == m_names.end()) {
            entry->m_keys.push_back(key);
            m_names.insert(key, entry);
        } else if (it.value() != entry) {
            // The name belonged to another colour: the latest addition wins. The key must leave
            // the old owner's m_keys too, or removing that colour later would delete the name from
            // its new owner.
            auto& keys = it.value()->m_keys;
            keys.erase(std::find(keys.begin(), keys.end(), key));
            it.value() = entry;
            entry->m_keys.push_back(std::move(key));
        }
        m_marks[id] |= Named;
    }
    return id;
}

ColorEntry* ColorPalettes::Add(ColorValue color, const QString& name)
{
    return &entryAt(addEntry(color, name));
}

std::optional<ColorValue> ColorPalettes::Lookup(const QString& name) const
{
    auto it = m_names.constFind(nameKey(name));
    if (it == m_names.constEnd())
        return std::nullopt;
    return it.value()->color;
}

ColorEntry* ColorPalettes::Find(ColorValue color) const
{
    return synced(m_colors.find(color));
}

int ColorPalettes::IndexOf(ColorValue color) const
{
    const internal::ColorIndex::Slot* slot = m_colors.find(color);
    if (!slot)
        return -1;
    // Places are exact only without gaps. Compacting leaves m_colors alone, so the slot found
    // above is still valid.
    compact();
    return static_cast<int>(m_places[m_colors.entry(slot)]);
}

// The index is not checked; it must lie between 0 and the number of live entries minus one.
const ColorEntry& ColorPalettes::at(int i) const
{
    compact();
    ColorEntry& entry = entryAt(m_list[static_cast<std::size_t>(i)]);
    synced(m_colors.find(entry.color));
    return entry;
}

int ColorPalettes::AddColorUse(ColorValue color)
{
    // The colours of a tree repeat: most uses find their slot at once.
    if (internal::ColorIndex::Slot* slot = m_colors.find(color))
        return ++slot->count;
    const std::uint32_t id = addEntry(color, {});
    // The slot has to be looked up after addEntry, which has just created it and may have grown
    // the table.
    internal::ColorIndex::Slot* slot = m_colors.find(color);
    entryAt(id).useCount = ++slot->count;
    return slot->count;
}

// An unknown colour gives 0. Without `remove` the entry stays even when its count reaches zero,
// and keeps its names and list place.
int ColorPalettes::ReleaseColorUse(ColorValue color, bool remove)
{
    internal::ColorIndex::Slot* slot = m_colors.find(color);
    if (!slot)
        return 0;
    const int count = --slot->count;
    if (count <= 0 && remove) {
        removeEntry(m_colors.entry(slot), slot);
        return 0;
    }
    return count;
}

// Removal marks the entry beside the entries and leaves its number in its list place, so that
// releasing every colour of a large tree stays linear and, in whatever order the colours go,
// touches neither the entry (unless it has names) nor a list place at random; the list closes
// its gaps before it is read by position, or once the gaps outnumber the entries, and the
// numbers it drops are used again.
void ColorPalettes::removeEntry(std::uint32_t id, internal::ColorIndex::Slot* indexSlot)
{
    // m_names holds plain pointers to entries, so the keys must go before the entry's number can
    // be reused or its block freed.
    if (m_marks[id] & Named) {
        ColorEntry& entry = entryAt(id);
        for (const QString& key : entry.m_keys)
            m_names.remove(key);
        entry.m_keys.clear();
    }
    m_colors.erase(indexSlot ? indexSlot : m_colors.find(entryAt(id).color));
    m_marks[id] = Removed;
    --m_live;
    // Once the last colour is gone, no gap or number is worth keeping, so everything starts again
    // from 0. This frees the blocks and with them every ColorEntry handed out.
    if (m_live == 0) {
        m_list.clear();
        m_blocks.clear();
        m_made = 0;
        m_reusable.clear();
        m_marks.clear();
        m_places.clear();
    } else if (m_list.size() - m_live > std::max<std::size_t>(64, m_live)) {
        // With 10 live colours this happens at the 65th gap, with 100 at the 101st. Each pass thus
        // follows at least as many removals as there are entries to keep, which keeps the total
        // cost linear.
        compact();
    }
}

void ColorPalettes::compact() const
{
    if (m_list.size() == m_live)
        return;
    std::size_t w = 0;
    for (const std::uint32_t id : m_list) {
        if (m_marks[id] & Removed) {
            // A number becomes reusable only when it leaves the list. Handed out earlier, it would
            // stand in the list twice, at its old place and its new one.
            m_reusable.push_back(id);
            continue;
        }
        // Example: with 7 removed, the list 4, 7, 2 becomes 4, 2, and the places of 4 and 2 become
        // 0 and 1.
        m_places[id] = static_cast<std::uint32_t>(w);
        m_list[w++] = id;
    }
    m_list.resize(w);
}

ColorValue ColorPalettes::paletteColor(std::string_view field)
{
    const std::uint32_t rgb = plat::text::parseUnsignedLong(field, 16).value & 0xFFFFFF;
    const std::uint32_t red = rgb >> 16;
    const std::uint32_t green = (rgb >> 8) & 0xFF;
    const std::uint32_t blue = rgb & 0xFF;
    // The field is hexadecimal with red first, the result has red in the lowest byte: "FF8000"
    // becomes 0x020080FF.
    return 0x02000000u | (blue << 16) | (green << 8) | red;
}

void ColorPalettes::LoadPaletteFile(const std::string& path)
{
    RemoveAll();
    try {
        DelimitedFileReader reader;
        reader.Open(path, DelimitedFileReader::Comma, DelimitedFileReader::Ansi);
        while (reader.ReadLine()) {
            const std::string_view first = reader.Field(0);
            if (first.empty())
                continue;
            std::string_view name = reader.Field(1);
            const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
            while (!name.empty() && blank(name.front()))
                name.remove_prefix(1);
            while (!name.empty() && blank(name.back()))
                name.remove_suffix(1);
            Add(paletteColor(first),
                QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
    } catch (...) {
        // A failure halfway leaves the palette empty rather than partly loaded; the colours held
        // before the call are gone in either case.
        RemoveAll();
        throw;
    }
}

void ColorPalettes::AddRecentColor(ColorValue color)
{
    const std::uint32_t id = addEntry(color, {});
    // The rotation works on list positions, so the gaps must be closed before m_places is read.
    compact();
    const std::size_t slot = m_places[id];
    const auto first = m_list.begin();
    // Moves the colour to the front and keeps the order of the rest: A, B, C, D with C used
    // becomes C, A, B, D. Only the places up to C's old one change, so only those are renumbered.
    std::rotate(first, first + static_cast<std::ptrdiff_t>(slot),
                first + static_cast<std::ptrdiff_t>(slot) + 1);
    for (std::size_t i = 0; i <= slot; ++i)
        m_places[m_list[i]] = static_cast<std::uint32_t>(i);
    if (m_live > MaxRecentColors) {
        // The entry just past the limit is dropped whatever its use count. A call adds at most one
        // colour, so one removal is enough for a list that kept the limit before.
        removeEntry(m_list[MaxRecentColors]);
        compact();
    }
}

namespace {
const QString kRecentSection = QStringLiteral("Recent Colors");
QString recentEntry(int n)
{
    return QStringLiteral("Color%1").arg(n);
}
} // namespace

void ColorPalettes::LoadRecentColors(const plat::appfw::Profile& profile)
{
    for (int n = 1; n <= MaxRecentColors; ++n) {
        const std::optional<int> value = profile.profileIntValue(kRecentSection, recentEntry(n));
        if (!value)
            break;
        // Add appends, so the stored order is kept; AddRecentColor would put each colour in front
        // and reverse it.
        Add(static_cast<ColorValue>(*value));
    }
}

void ColorPalettes::SaveRecentColors(plat::appfw::Profile& profile) const
{
    compact();
    const int n = count();
    for (int i = 0; i < n; ++i)
        profile.writeProfileInt(
            kRecentSection, recentEntry(i + 1),
            static_cast<int>(entryAt(m_list[static_cast<std::size_t>(i)]).color));
    // Deletes entries left from a longer list. Loading stops at the first missing number, so after
    // saving three colours a remaining Color4 would otherwise come back as a fourth.
    for (int i = n + 1; i <= MaxRecentColors; ++i)
        profile.removeProfileEntry(kRecentSection, recentEntry(i));
}

} // namespace qm::studio
