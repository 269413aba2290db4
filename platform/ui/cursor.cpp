// SPDX-License-Identifier: MIT
#include "platform/ui/cursor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "platform/gdi/objects.h"

namespace plat::ui {

namespace {

// Keeps mouse cursors in one process-wide table of numbered handles, and window classes that each
// pair a cursor with the widgets showing it. Handles come from loadCursor, which makes one shared
// entry per system id on first use, or from createCursorFromIcon, which copies the icon's image
// into a counted entry. setClassCursor moves the class's reference to the new cursor, then pushes
// the resulting QCursor to each widget; registerClassWidget does the same for a widget that joins
// later. An icon entry is erased when its count reaches zero, while system entries stay.
struct SystemCursor {
    int id;
    Qt::CursorShape shape;
};

// Qt has no "icon" and no plain "size" cursor: the arrow and the four-way arrows stand in.
constexpr SystemCursor kSystemCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},        {IDC_IBEAM, Qt::IBeamCursor},
    {IDC_WAIT, Qt::WaitCursor},          {IDC_CROSS, Qt::CrossCursor},
    {IDC_UPARROW, Qt::UpArrowCursor},    {IDC_SIZE, Qt::SizeAllCursor},
    {IDC_ICON, Qt::ArrowCursor},         {IDC_SIZENWSE, Qt::SizeFDiagCursor},
    {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
    {IDC_SIZENS, Qt::SizeVerCursor},     {IDC_SIZEALL, Qt::SizeAllCursor},
    {IDC_NO, Qt::ForbiddenCursor},       {IDC_APPSTARTING, Qt::BusyCursor},
    {IDC_HELP, Qt::WhatsThisCursor},
};

// The table keeps images, not QCursors or QPixmaps: it outlives the application object, and
// pixmaps must not.
struct CursorEntry {
    Qt::CursorShape shape = Qt::ArrowCursor;
    QImage image;        // icon cursors only
    bool shared = false; // system cursor: never counted, never freed
    bool creatorReleased = false;
    int refs = 0;
};

// A counted cursor stored here has one reference held by the class, so its table entry lasts at
// least as long. The widgets are weak pointers that turn null when Qt deletes them.
struct ClassEntry {
    HCURSOR cursor = nullptr;
    std::vector<QPointer<QWidget>> widgets;
};

struct State {
    std::unordered_map<HCURSOR, CursorEntry> cursors;
    std::unordered_map<int, HCURSOR> systemHandles;
    std::uintptr_t lastHandle = 0;
    // Keyed by the lower-case name.
    std::unordered_map<std::string, ClassEntry> classes;
};

State& state()
{
    static State s;
    return s;
}

// Increments before use: the first handle is 1, so null is never handed out as a cursor.
HCURSOR newHandle()
{
    return reinterpret_cast<HCURSOR>(++state().lastHandle);
}

// The pointer survives later insertions, since unordered_map does not move its elements, but not
// the erasure of its entry.
CursorEntry* entryOf(HCURSOR cursor)
{
    auto& cursors = state().cursors;
    auto it = cursors.find(cursor);
    return it == cursors.end() ? nullptr : &it->second;
}

void addRef(HCURSOR cursor)
{
    if (CursorEntry* e = entryOf(cursor); e && !e->shared)
        ++e->refs;
}

// May erase the entry, so a pointer from entryOf must not be used after this call. Null and
// unknown handles are ignored, which lets setClassCursor release a class's empty slot.
void release(HCURSOR cursor)
{
    CursorEntry* e = entryOf(cursor);
    if (e && !e->shared && --e->refs == 0)
        state().cursors.erase(cursor);
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The icon as the cursor shows it. An icon drawn through its masks may invert the screen where
// its AND mask keeps the destination and its colour is not black; a cursor image cannot, so
// those pixels are left transparent.
QImage iconImage(const gdi::IconObject& icon)
{
    if (!icon.argb.isNull())
        return icon.argb.convertToFormat(QImage::Format_ARGB32);
    QImage out(icon.mask.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* m = reinterpret_cast<const QRgb*>(icon.mask.constScanLine(y));
        auto* c = reinterpret_cast<const QRgb*>(icon.color.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        // A black mask pixel takes the colour and is forced opaque: mask 0xFF000000 with colour
        // 0x00336699 gives 0xFF336699. Any other mask pixel gives 0, fully transparent. The mask's
        // own alpha byte is ignored.
        for (int x = 0; x < out.width(); ++x)
            o[x] = (m[x] & 0xFFFFFFu) == 0 ? (c[x] | 0xFF000000u) : 0u;
    }
    return out;
}

QCursor makeQCursor(const CursorEntry& e)
{
    if (e.image.isNull())
        return QCursor(e.shape);
    return QCursor(QPixmap::fromImage(e.image));
}

void applyTo(QWidget* widget, HCURSOR cursor)
{
    if (!cursor) {
        widget->unsetCursor();
        return;
    }
    if (const CursorEntry* e = entryOf(cursor))
        widget->setCursor(makeQCursor(*e));
}

void dropDeadWidgets(ClassEntry& c)
{
    std::erase_if(c.widgets, [](const QPointer<QWidget>& w) { return w.isNull(); });
}

} // namespace

HCURSOR loadCursor(int id)
{
    auto known = std::find_if(std::begin(kSystemCursors), std::end(kSystemCursors),
                              [id](const SystemCursor& s) { return s.id == id; });
    if (known == std::end(kSystemCursors))
        return nullptr;
    State& s = state();
    // Keyed by id, not by shape: IDC_SIZE and IDC_SIZEALL look alike but get different handles.
    auto [it, added] = s.systemHandles.try_emplace(id, nullptr);
    if (added) {
        it->second = newHandle();
        CursorEntry e;
        e.shape = known->shape;
        e.shared = true;
        s.cursors.emplace(it->second, std::move(e));
    }
    return it->second;
}

HCURSOR createCursorFromIcon(HICON icon)
{
    const auto* io = gdi::GdiObject::fromHandleAs<gdi::IconObject>(icon);
    if (!io || io->mask.isNull())
        return nullptr;
    CursorEntry e;
    e.shape = Qt::BitmapCursor;
    e.image = iconImage(*io);
    e.refs = 1;
    HCURSOR h = newHandle();
    state().cursors.emplace(h, std::move(e));
    return h;
}

// For an icon cursor set on one class, the count goes 1 at creation, 2 in setClassCursor, 1 here,
// and 0 when the class changes cursor, which erases it. creatorReleased makes a second call fail
// instead of taking the class's reference.
bool destroyCursor(HCURSOR cursor)
{
    CursorEntry* e = entryOf(cursor);
    if (!e || e->creatorReleased)
        return false;
    if (e->shared)
        return true;
    // Set before release, which may erase the entry e points to.
    e->creatorReleased = true;
    release(cursor);
    return true;
}

std::optional<QCursor> qtCursor(HCURSOR cursor)
{
    const CursorEntry* e = entryOf(cursor);
    if (!e)
        return std::nullopt;
    return makeQCursor(*e);
}

bool setClassCursor(std::string_view className, HCURSOR cursor)
{
    // Checked before the class is looked up with [], which would create it, so a refused call
    // leaves no empty class behind.
    if (className.empty() || (cursor && !entryOf(cursor)))
        return false;
    ClassEntry& c = state().classes[lowerAscii(className)];
    // Take the new reference first: the old and new cursor may be the same.
    addRef(cursor);
    release(c.cursor);
    c.cursor = cursor;
    // Must come before the loop, because applyTo uses its widget without a null check.
    dropDeadWidgets(c);
    for (const QPointer<QWidget>& w : c.widgets)
        applyTo(w.data(), cursor);
    return true;
}

HCURSOR classCursor(std::string_view className)
{
    auto& classes = state().classes;
    auto it = classes.find(lowerAscii(className));
    return it == classes.end() ? nullptr : it->second.cursor;
}

void registerClassWidget(std::string_view className, QWidget* widget)
{
    if (!widget || className.empty())
        return;
    // Also keeps a widget registered twice under one name from being listed twice.
    unregisterClassWidget(widget);
    ClassEntry& c = state().classes[lowerAscii(className)];
    dropDeadWidgets(c);
    c.widgets.emplace_back(widget);
    // A class without a cursor leaves the widget's own cursor alone; only setClassCursor with null
    // unsets it.
    if (c.cursor)
        applyTo(widget, c.cursor);
}

void unregisterClassWidget(QWidget* widget)
{
    if (!widget)
        return;
    // Nothing maps a widget to its class, so every class is searched, and dead widgets are swept
    // out on the way.
    for (auto& [name, c] : state().classes)
        std::erase_if(c.widgets, [widget](const QPointer<QWidget>& w) {
            return w.isNull() || w.data() == widget;
        });
}

} // namespace plat::ui
