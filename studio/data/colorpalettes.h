// SPDX-License-Identifier: MIT
// Named colour sets: the document's colours in use with their counts, the recent colours, a
// palette file (".qmp") or the import's colour names.
//
//   ColorPalettes set;
//   set.LoadPaletteFile(path);            // throws plat::appfw::FileException
//   if (auto c = set.Lookup(u"Red"_s)) use(*c);
//   doc.UseColor(0x02123456);             // the document's set counts one use more
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QHash>
#include <QString>

namespace plat::appfw {
class Profile;
}

namespace qm::studio {

// A colour value 0x00BBGGRR, or 0x02BBGGRR for a colour read from a palette or picked by hand.
using ColorValue = std::uint32_t;

class ColorEntry {
public:
    ColorValue color = 0;
    QString name;     // as first given, case kept; empty when none
    // Uses in the tree (the document's set only), as of the call that handed the entry out
    // (Add, Find, at): the set counts in its index, which a count touches alone.
    int useCount = 0;

private:
    friend class ColorPalettes;
    std::vector<QString> m_keys; // the name keys that lead here
};

namespace internal {
// An open-addressing map from a colour value to its entry's number (linear probing, deletion by
// backward shift). The entries belong to the palette set.
// A slot is the colour and its use count alone, 8 bytes, so that counting a use touches one
// small slot; the entry numbers stand in a table of their own at the same positions, read only
// when an entry is asked for. A slot holding `FreeKey` is free; the colour of that value, should
// it be used, is kept beside the table.
class ColorIndex {
public:
    struct Slot {
        ColorValue key = FreeKey;
        int count = 0;
    };
    static constexpr ColorValue FreeKey = 0xFFFFFFFFu;
    // The colour's slot, null when absent; good until the next insert or erase.
    Slot* find(ColorValue key) const
    {
        // A count or a release is little more than this look-up, and nearly every look-up ends
        // at the colour's home slot: that much is inline, the probing on is not.
        if (key != FreeKey && !m_slots.empty()) {
            const Slot& s = m_slots[home(key)];
            if (s.key == key)
                return const_cast<Slot*>(&s);
        }
        return findFurther(key);
    }
    Slot* insert(ColorValue key, std::uint32_t entry); // key must be absent; count 0
    // The entry number of a slot that find or insert answered.
    std::uint32_t entry(const Slot* slot) const
    {
        if (slot == &m_freeKeySlot)
            return m_freeKeyEntry;
        return m_entries[static_cast<std::size_t>(slot - m_slots.data())];
    }
    // Removes the slot that find or insert answered.
    void erase(Slot* slot);
    void clear();
    std::size_t size() const { return m_size; }

private:
    // The colour's bits are mixed (the finaliser of MurmurHash3) before the top bits pick the
    // home slot, so that colours spaced by any stride spread over the table.
    std::size_t home(ColorValue key) const
    {
        std::uint32_t h = key;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return static_cast<std::size_t>(h >> m_shift);
    }
    Slot* findFurther(ColorValue key) const;
    void grow();
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_entries; // beside m_slots
    std::size_t m_size = 0;
    int m_shift = 32; // 32 - log2(slot count)
    Slot m_freeKeySlot;
    bool m_hasFreeKey = false; // whether FreeKey is a colour of the set
    std::uint32_t m_freeKeyEntry = 0;
};
} // namespace internal

class ColorPalettes {
public:
    static constexpr int MaxRecentColors = 20;

    ColorPalettes();
    ~ColorPalettes();
    ColorPalettes(const ColorPalettes&) = delete;
    ColorPalettes& operator=(const ColorPalettes&) = delete;

    // Deletes every entry and empties both indexes.
    void RemoveAll();
    // The entry of `color`, appended (count 0, named `name`) when absent; an existing entry keeps
    // its name. A non-empty name then leads to this entry, taken from any entry it led to. The
    // set owns the entry; it lives until it is removed.
    ColorEntry* Add(ColorValue color, const QString& name = {});
    // The colour that `name` leads to (case-insensitive by the Windows-1252 table), none when
    // unknown.
    std::optional<ColorValue> Lookup(const QString& name) const;
    // The entry of `color`, null when absent. The set keeps ownership.
    ColorEntry* Find(ColorValue color) const;
    // The position of `color` in the list, -1 when absent.
    int IndexOf(ColorValue color) const;
    // Add without a name, then one use more; answers the new count.
    int AddColorUse(ColorValue color);
    // One use less; at 0 with `remove` the entry and all its names go. Answers the new count; a
    // colour that is not in the set changes nothing and answers 0.
    int ReleaseColorUse(ColorValue color, bool remove);
    // Empties the set, then reads the palette file at `path` (UTF-8 path, Windows-1252 text):
    // one "RRGGBB,name" per line. Throws plat::appfw::FileException when the file cannot be
    // opened or read; the set is then empty.
    void LoadPaletteFile(const std::string& path);
    // Puts `color` first, adding it when absent; the list keeps at most 20 entries.
    void AddRecentColor(ColorValue color);
    // Adds "Recent Colors" Color1, Color2, ... up to Color20, stopping at the first missing one.
    void LoadRecentColors(const plat::appfw::Profile& profile);
    // Writes the list as Color1..ColorN and removes the values numbered past it.
    void SaveRecentColors(plat::appfw::Profile& profile) const;

    int count() const { return static_cast<int>(m_live); }
    // Entry `i` in list order (0 <= i < count()); the set keeps ownership.
    const ColorEntry& at(int i) const;

    // The colour value a palette file's first field stands for: the hexadecimal number (red
    // first) as 0x02BBGGRR; text that is no number gives black, 0x02000000.
    static ColorValue paletteColor(std::string_view field);
    // The name key of `name`: lower-cased by the Windows-1252 table (other characters stay).
    static QString nameKey(const QString& name);

private:
    // The entry of a slot with its use count brought up to date.
    ColorEntry* synced(const internal::ColorIndex::Slot* slot) const;
    ColorEntry& entryAt(std::uint32_t id) const { return m_blocks[id / kBlock][id % kBlock]; }
    // The number of `color`'s entry, appended (count 0, named `name`) when absent.
    std::uint32_t addEntry(ColorValue color, const QString& name);
    // Removes entry `id` with its names; `slot` is its index slot when the caller holds it.
    void removeEntry(std::uint32_t id, internal::ColorIndex::Slot* indexSlot = nullptr);
    void compact() const;

    // The entries stand in blocks that never move, each found by its number; beside them, by
    // number, small marks and list places that a removal or a closing of the list's gaps reads
    // and writes without touching the entries themselves.
    static constexpr std::uint32_t kBlock = 256;
    enum Mark : std::uint8_t { Removed = 1, Named = 2 };
    std::vector<std::unique_ptr<ColorEntry[]>> m_blocks;
    std::uint32_t m_made = 0;                      // entry numbers handed out so far
    mutable std::vector<std::uint32_t> m_reusable; // numbers of removed entries out of the list
    mutable std::vector<std::uint8_t> m_marks;
    mutable std::vector<std::uint32_t> m_places; // place in the list, removed places counted
    mutable std::vector<std::uint32_t> m_list;   // entry numbers; removed ones kept, marked
    std::size_t m_live = 0;
    internal::ColorIndex m_colors;
    QHash<QString, ColorEntry*> m_names;
};

} // namespace qm::studio
