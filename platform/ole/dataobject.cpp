// SPDX-License-Identifier: MIT
#include "platform/ole/dataobject.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/com/enumvariant.h"
#include "platform/gdi/objects.h"
#include "platform/text/windows1252.h"

namespace {

// Every block starts with its size, padded so that the bytes after it are aligned for anything.
struct alignas(std::max_align_t) BlockHeader {
    // The byte count asked for, without the header.
    std::size_t size;
};

// Steps back from the address callers hold to the header in front of it, so the block must be
// non-null and come from GlobalAlloc; callers test for null first.
BlockHeader* headerOf(HGLOBAL block)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader));
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
    // Without this test the sum below could wrap round and a huge request would get a tiny block.
    if (bytes > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                        : std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw)
        return nullptr;
    // The size is written after calloc has zeroed the memory. Callers get the address just past
    // the header, which is why GlobalFree has to step back before it frees.
    auto* h = new (raw) BlockHeader{bytes};
    return h + 1;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    if (block)
        std::free(headerOf(block));
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL block)
{
    return block ? headerOf(block)->size : 0;
}

void* GlobalLock(HGLOBAL block)
{
    return block;
}

BOOL GlobalUnlock(HGLOBAL)
{
    return FALSE; // no lock count is kept: the block is always unlocked
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    // The owner comes first: when one is set the handle is the owner's to free, and deleting it
    // here as well would free it twice.
    if (IUnknown* owner = medium->pUnkForRelease) {
        medium->pUnkForRelease = nullptr;
        owner->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
            GlobalFree(medium->hGlobal);
            break;
        case TYMED_GDI:
        case TYMED_MFPICT:
        case TYMED_ENHMF:
            // Palettes are plain values in this layer; deleteObject ignores what is no object.
            if (plat::gdi::GdiObject::fromHandle(medium->handle))
                plat::gdi::deleteObject(medium->handle);
            break;
        default:
            break;
        }
    }
    // An emptied medium has neither owner nor type, so releasing it a second time does nothing.
    medium->tymed = TYMED_NULL;
    medium->handle = 0;
}

HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags)
{
    using namespace plat::gdi;
    if (!source)
        return 0;
    switch (format) {
    // Both formats carry a bitmap handle in this layer, so the copy is made from the image behind
    // the handle, not from raw bytes.
    case CF_BITMAP:
    case CF_DIB: {
        const QImage* image = bitmapImage(source);
        return image ? createBitmapFromImage(*image) : 0;
    }
    case CF_METAFILEPICT:
    case CF_ENHMETAFILE: {
        auto* m = GdiObject::fromHandleAs<MetafileObject>(source);
        return m ? createMetafileFromPicture(m->picture) : 0;
    }
    case CF_PALETTE:
        return 0;
    // Any other format is taken to be a global block, so the source must come from GlobalAlloc.
    // Zero filling is dropped from the flags because the copy overwrites every byte.
    default: {
        auto* src = reinterpret_cast<HGLOBAL>(source);
        std::size_t n = GlobalSize(src);
        HGLOBAL copy = GlobalAlloc(flags & ~GMEM_ZEROINIT, n);
        if (copy && n)
            std::memcpy(copy, src, n);
        return reinterpret_cast<HANDLE>(copy);
    }
    }
}

namespace {

// Guards the list below. A name's index gives its id, so entries may only be appended: removing or
// reordering one would change ids already handed out.
std::mutex g_formatsMutex;
std::vector<std::u16string>& registeredFormats()
{
    static std::vector<std::u16string> names;
    return names;
}

// Folds a to z only; any other letter, accented ones included, must match exactly.
char16_t foldCase(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

constexpr UINT kFirstPrivateFormat = 0xC000;

} // namespace

// Searches before adding, so a known name gets its old id even when the list is full. The first
// new name gets 0xC000, the third 0xC002.
UINT RegisterClipboardFormat(std::u16string_view name)
{
    if (name.empty())
        return 0;
    std::lock_guard lock(g_formatsMutex);
    auto& names = registeredFormats();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sameName(names[i], name))
            return kFirstPrivateFormat + UINT(i);
    // 0x4000 names use up 0xC000 to 0xFFFF; one more id would no longer fit the 16 bits of a
    // CLIPFORMAT.
    if (names.size() >= 0x4000)
        return 0;
    names.emplace_back(name);
    return kFirstPrivateFormat + UINT(names.size() - 1);
}

std::optional<std::u16string> clipboardFormatName(UINT format)
{
    std::lock_guard lock(g_formatsMutex);
    auto& names = registeredFormats();
    // The lower bound is tested first, since the unsigned subtraction would wrap for a smaller id.
    if (format < kFirstPrivateFormat || format - kFirstPrivateFormat >= names.size())
        return std::nullopt;
    return names[format - kFirstPrivateFormat];
}

namespace plat::ole {

namespace {

void copyFormat(const FORMATETC& in, FORMATETC& out)
{
    out = in;
}
using EnumFormats = com::internal::SnapshotEnum<IEnumFORMATETC, FORMATETC, FORMATETC, &copyFormat>;

constexpr std::size_t kHeaderSize = 20;

// Writes the lowest byte first whatever the machine's byte order, as getDword reads it: 20 becomes
// 14 00 00 00 in hexadecimal.
void putDword(char* at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}

DWORD getDword(const unsigned char* at)
{
    return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24;
}

} // namespace

com::ComPtr<IEnumFORMATETC> makeEnumFormatEtc(std::vector<FORMATETC> formats)
{
    return com::makeObject<EnumFormats>(
        std::make_shared<const std::vector<FORMATETC>>(std::move(formats)));
}

HGLOBAL createDropFiles(std::span<const std::u16string> names)
{
    // The first pass encodes every name before anything is sized. A single name that loses a
    // character makes the whole list wide, because the flag in the header covers all names.
    std::vector<std::string> ansi;
    bool wide = false;
    for (const std::u16string& name : names) {
        std::size_t lost = 0;
        ansi.push_back(text::utf16ToAnsi(name, lost));
        wide = wide || lost != 0;
    }
    std::size_t unit = wide ? 2 : 1;
    std::size_t size = kHeaderSize + unit; // the closing zero
    // Each name takes its units plus a zero. For "a.txt" and "bc" the block is 20 + 1 + 6 + 3 = 30
    // bytes in ANSI and 20 + 2 + 12 + 6 = 40 when wide.
    for (std::size_t i = 0; i < names.size(); ++i)
        size += ((wide ? names[i].size() : ansi[i].size()) + 1) * unit;
    auto* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
    if (!block)
        return nullptr;
    // Only the offset and the wide flag are written. The other header fields and all the closing
    // zeros rely on GMEM_ZEROINIT, so the loop below just steps over each terminator.
    putDword(block, DWORD(kHeaderSize));
    putDword(block + 16, wide ? 1 : 0);
    char* at = block + kHeaderSize;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (wide) {
            for (char16_t c : names[i]) {
                *at++ = char(c & 0xFF);
                *at++ = char(c >> 8);
            }
            at += 2;
        } else {
            std::memcpy(at, ansi[i].data(), ansi[i].size());
            at += ansi[i].size() + 1;
        }
    }
    return block;
}

std::vector<std::u16string> readDropFiles(HGLOBAL block)
{
    std::vector<std::u16string> names;
    std::size_t size = GlobalSize(block);
    // A null block has size 0 and so ends here too, before its bytes are read.
    if (size < kHeaderSize)
        return names;
    const auto* bytes = static_cast<const unsigned char*>(block);
    std::size_t at = getDword(bytes);
    bool wide = getDword(bytes + 16) != 0;
    if (wide) {
        for (;;) {
            std::u16string name;
            bool ended = false;
            // Needs two whole bytes for a character, so an odd byte at the end of the block is
            // left unread.
            for (; at + 2 <= size; at += 2) {
                char16_t c = char16_t(bytes[at] | bytes[at + 1] << 8);
                if (c == 0) {
                    ended = true;
                    at += 2;
                    break;
                }
                name.push_back(c);
            }
            // An empty name is the closing zero of the list. A name that meets the end of the
            // block before its zero is dropped, while those read before it are kept.
            if (!ended || name.empty())
                break;
            names.push_back(std::move(name));
        }
    } else {
        for (;;) {
            std::string name;
            bool ended = false;
            // An offset at or past the end fails this test at once, which leaves the list empty.
            for (; at < size; ++at) {
                if (bytes[at] == 0) {
                    ended = true;
                    ++at;
                    break;
                }
                name.push_back(char(bytes[at]));
            }
            if (!ended || name.empty())
                break;
            names.push_back(text::ansiToUtf16(name));
        }
    }
    return names;
}

} // namespace plat::ole
