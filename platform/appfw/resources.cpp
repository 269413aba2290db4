// SPDX-License-Identifier: MIT
#include "platform/appfw/resources.h"

#include <mutex>

#include "platform/appfw/frameworkstrings.h"

namespace plat::appfw {

namespace {

// Keeps resources in one map per kind, keyed by number, and answers lookups through this helper
// with a pointer into the map, or null. Adding under a used id replaces the entry. loadString and
// hasString join two shared tables, the program's and the framework's. Bitmaps may be drawn at
// first lookup under a lock; the add methods take none, so a table has to be filled before several
// threads use it.
template <class Map>
const typename Map::mapped_type* find(const Map& map, unsigned id)
{
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

DialogControl dialogControl(DialogControl::Kind kind, int id, std::string text, int x, int y,
                            int cx, int cy)
{
    DialogControl c;
    c.kind = kind;
    c.id = id;
    c.text = std::move(text);
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

DialogControl dialogLabel(int id, std::string text, int x, int y, int cx, int cy)
{
    DialogControl c = dialogControl(DialogControl::Kind::Static, id, std::move(text), x, y, cx, cy);
    c.tabStop = false;
    return c;
}

void ResourceTable::addString(unsigned id, std::string text)
{
    m_strings[id] = std::move(text);
}

void ResourceTable::addMenu(unsigned id, Menu menu)
{
    m_menus[id] = std::move(menu);
}

void ResourceTable::addAccelerators(unsigned id, AcceleratorTable table)
{
    m_accelerators[id] = std::move(table);
}

void ResourceTable::addToolbar(unsigned id, Toolbar toolbar)
{
    m_toolbars[id] = std::move(toolbar);
}

void ResourceTable::addDialog(unsigned id, DialogTemplate dialog)
{
    m_dialogs[id] = std::move(dialog);
}

void ResourceTable::addBitmap(unsigned id, QImage image)
{
    m_bitmaps[id] = Bitmap{std::move(image), {}};
}

void ResourceTable::addDrawnBitmap(unsigned id, std::function<QImage()> draw)
{
    // The null image is a placeholder; the stored function tells bitmap that the picture is still
    // to be made.
    m_bitmaps[id] = Bitmap{QImage(), std::move(draw)};
}

void ResourceTable::addIcon(unsigned id, QImage image)
{
    m_icons[id] = std::move(image);
}

std::optional<QString> ResourceTable::string(unsigned id) const
{
    const std::string* text = find(m_strings, id);
    if (!text)
        return std::nullopt;
    // Converted from UTF-8 on each lookup. An empty stored text still answers a value, unlike a
    // missing id.
    return QString::fromStdString(*text);
}

const Menu* ResourceTable::menu(unsigned id) const
{
    return find(m_menus, id);
}

const AcceleratorTable* ResourceTable::accelerators(unsigned id) const
{
    return find(m_accelerators, id);
}

const Toolbar* ResourceTable::toolbar(unsigned id) const
{
    return find(m_toolbars, id);
}

const DialogTemplate* ResourceTable::dialog(unsigned id) const
{
    return find(m_dialogs, id);
}

const QImage* ResourceTable::bitmap(unsigned id) const
{
    const Bitmap* entry = find(m_bitmaps, id);
    if (!entry)
        return nullptr;
    // Tables are shared by the whole program: two first lookups draw the picture once.
    static std::mutex drawing;
    // One mutex serves all tables and is held while drawing, so a draw function must not look up a
    // bitmap itself: it would lock the same mutex again.
    std::lock_guard lock(drawing);
    if (entry->draw) {
        entry->image = entry->draw();
        // Cleared only after the image is kept, so a draw that throws runs again at the next
        // lookup.
        entry->draw = nullptr;
    }
    return &entry->image;
}

const QImage* ResourceTable::icon(unsigned id) const
{
    return find(m_icons, id);
}

ResourceTable& programResources()
{
    static ResourceTable table;
    return table;
}

const ResourceTable& frameworkResources()
{
    // The lambda fills a changeable table once, on the first call; afterwards it is const.
    static const ResourceTable table = [] {
        ResourceTable t;
        addFrameworkStrings(t);
        return t;
    }();
    return table;
}

QString loadString(unsigned id)
{
    // The program's text wins for an id both tables hold, even when it is empty, because the test
    // is for presence and not for content.
    if (auto text = programResources().string(id))
        return *text;
    return frameworkResources().string(id).value_or(QString());
}

bool hasString(unsigned id)
{
    // Tells an empty text from a missing one, which loadString's answer cannot.
    return programResources().string(id) || frameworkResources().string(id);
}

} // namespace plat::appfw
