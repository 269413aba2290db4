// SPDX-License-Identifier: MIT
#include "studio/data/dib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>

#include "platform/fs/atomicfile.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"

namespace qm::studio {

namespace {

// Holds an uncompressed bitmap in one block laid out as the bitmap format has it: 40-byte header,
// colour table, then rows stored bottom-up and padded to 4 bytes. Creating, copying, reading a
// file and taking a global block all end in `build`, which allocates the block and sets the
// pointers into it; `Destroy` clears them, leaving a null picture. Pixel access goes through a row
// table that counts from the top, while drawing wraps or expands the stored rows and mirrors them.
// Colour conversion and blitting work on an existing 8-bit picture and keep its size.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Little-endian read. The top byte is widened to unsigned first, because a byte of 0x80 or more
// shifted by 24 would not fit the int it is otherwise promoted to.
std::uint32_t getU32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// The header as it may be held: 40 bytes, uncompressed, a depth this class reads, sane sides.
bool acceptable(const DibHeader& h)
{
    // Requiring a height of at least 1 also shuts out top-down bitmaps, whose height is negative.
    // Depths 16 and 32 are refused here for outside data, though `build` takes them from `Create`.
    const int bits = h.bitCount;
    return h.size == kInfoHeaderSize && h.compression == 0 &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 24) && h.width >= 1 &&
           h.width <= Dib::MaxSide && h.height >= 1 && h.height <= Dib::MaxSide;
}

// The block size a header asks for (TotalSize of the picture it describes).
std::size_t blockSize(const DibHeader& h)
{
    // Call only after `acceptable` has passed: the sides are then known to be positive and
    // bounded, so the product means something.
    return std::size_t(Dib::strideFor(h.width, h.bitCount)) * std::size_t(h.height) +
           std::size_t(Dib::colorCountFor(h.bitCount)) * 4 + kInfoHeaderSize;
}

} // namespace

Dib::Dib(HGLOBAL block, int /*bits*/)
{
    // The gamma table starts as the identity, so it changes nothing until `SetGamma` fills it. A
    // block that `FromGlobal` refuses leaves the new picture null; the constructor has no other
    // way to report it.
    for (int i = 0; i < 256; ++i)
        m_gammaTable[i] = static_cast<std::uint8_t>(i);
    if (block)
        FromGlobal(block);
}

Dib::~Dib() = default;

Dib::Dib(const Dib& other)
    : Dib()
{
    CopyFrom(other);
}

Dib& Dib::operator=(const Dib& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Bytes per row, rounded up to a multiple of 4. Five pixels of 24 bits are 120 bits: (120 + 31) /
// 32 = 4 words, so 16 bytes. The product is taken in 64 bits so that a wide picture does not
// overflow.
int Dib::strideFor(int width, int bits)
{
    return static_cast<int>((static_cast<std::int64_t>(width) * bits + 31) / 32 * 4);
}

// Depths above 8 hold colours directly and get no table. The counts are the full tables; sizes and
// offsets elsewhere rely on that.
int Dib::colorCountFor(int bits)
{
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// Gives the memory back and nulls the pointers, which all lead into the block. With zero sides and
// colours the bounds checks of the other methods refuse every access. The gamma settings stay.
void Dib::Destroy()
{
    m_block.clear();
    m_block.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_header = nullptr;
    m_table = nullptr;
    m_bits = nullptr;
    m_width = m_height = m_stride = m_colors = 0;
}

// Makes a zeroed picture for `header`. The old picture goes first, so a failure leaves this one
// null, whether the sides or depth are out of range or memory runs out.
bool Dib::build(const DibHeader& header)
{
    Destroy();
    if (header.width < 1 || header.height < 1 || header.bitCount < 1 || header.bitCount > 32)
        return false;
    const int stride = strideFor(header.width, header.bitCount);
    const int colors = colorCountFor(header.bitCount);
    const std::size_t total = std::size_t(stride) * std::size_t(header.height) +
                              std::size_t(colors) * 4 + kInfoHeaderSize;
    try {
        m_block.assign(total, 0);
        m_rows.resize(static_cast<std::size_t>(header.height));
    } catch (const std::bad_alloc&) {
        Destroy();
        return false;
    }
    std::memcpy(m_block.data(), &header, kInfoHeaderSize);
    m_header = reinterpret_cast<DibHeader*>(m_block.data());
    m_table = reinterpret_cast<DibQuad*>(m_block.data() + kInfoHeaderSize);
    m_bits = m_block.data() + kInfoHeaderSize + std::size_t(colors) * 4;
    m_width = header.width;
    m_height = header.height;
    m_stride = stride;
    m_colors = colors;
    // Row 0 is the top of the picture but lies last in the block. With 3 rows and a stride of 16,
    // row 0 is at byte 32 of the bits and row 2 at byte 0.
    for (int r = 0; r < m_height; ++r)
        m_rows[std::size_t(r)] = m_bits + std::size_t(m_height - 1 - r) * std::size_t(stride);
    return true;
}

bool Dib::Create(int width, int height, int bits)
{
    DibHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = static_cast<std::uint16_t>(bits);
    return build(h);
}

void Dib::SetPaletteFromRgb(std::span<const std::uint8_t> triples)
{
    // Extra triples and an incomplete last one are ignored; with fewer triples than colours the
    // remaining entries keep their values. Pictures without a table have 0 colours, so nothing is
    // written.
    const std::size_t n = std::min<std::size_t>(std::size_t(m_colors), triples.size() / 3);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t r = triples[3 * i];
        std::uint8_t g = triples[3 * i + 1];
        std::uint8_t b = triples[3 * i + 2];
        // Gamma is worked into the stored entry here and nowhere else: `SetPaletteFromQuads`
        // stores its colours as given.
        if (m_gammaOn) {
            r = m_gammaTable[r];
            g = m_gammaTable[g];
            b = m_gammaTable[b];
        }
        m_table[i] = DibQuad{b, g, r, 0};
    }
}

void Dib::SetPaletteFromQuads(std::span<const DibQuad> quads)
{
    const std::size_t n = std::min<std::size_t>(std::size_t(m_colors), quads.size());
    std::copy_n(quads.begin(), n, m_table);
}

// Only later `SetPaletteFromRgb` calls see the new curve; a table already stored is not
// recomputed. The curve is filled even when `on` is false, but is then not applied.
void Dib::SetGamma(float exponent, bool on)
{
    m_previousGamma = m_gamma;
    m_gamma = exponent;
    m_gammaOn = on;
    for (int i = 0; i < 256; ++i) {
        // Adding 0.5 before truncating rounds to nearest. With exponent 2, level 128 gives 64.25 +
        // 0.5, stored as 64. The clamp also catches the infinity that a negative exponent gives
        // for level 0.
        const double v = std::pow(i / 255.0, double(exponent)) * 255.0 + 0.5;
        m_gammaTable[i] = static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
    }
}

std::uint8_t* Dib::Row(int r)
{
    return r >= 0 && r < m_height ? m_rows[std::size_t(r)] : nullptr;
}

const std::uint8_t* Dib::Row(int r) const
{
    return r >= 0 && r < m_height ? m_rows[std::size_t(r)] : nullptr;
}

void Dib::SetPixel8(int x, int y, std::uint8_t index)
{
    // The stride test keeps the byte inside the row at depths below 8: a 1-bit picture 100 pixels
    // wide has a stride of only 16 and is refused.
    if (x >= 0 && x < m_width && y >= 0 && y < m_height && m_stride >= m_width)
        m_rows[std::size_t(y)][x] = index;
}

// Outside the picture `*out` is left as it was, so the caller should set it beforehand.
void Dib::GetPixel8(int x, int y, std::uint8_t* out) const
{
    if (x >= 0 && x < m_width && y >= 0 && y < m_height && m_stride >= m_width)
        *out = m_rows[std::size_t(y)][x];
}

void Dib::SetPixel24(int x, int y, COLORREF color)
{
    if (x < 0 || x >= m_width || y < 0 || y >= m_height || m_stride < 3 * m_width)
        return;
    // Pixels are stored blue first, the reverse of the order in which COLORREF names its parts.
    std::uint8_t* p = m_rows[std::size_t(y)] + 3 * x;
    p[0] = static_cast<std::uint8_t>(GetBValue(color));
    p[1] = static_cast<std::uint8_t>(GetGValue(color));
    p[2] = static_cast<std::uint8_t>(GetRValue(color));
}

// A position outside the picture answers 0, which cannot be told from a black pixel.
COLORREF Dib::GetPixel24(int x, int y) const
{
    if (x < 0 || x >= m_width || y < 0 || y >= m_height || m_stride < 3 * m_width)
        return 0;
    const std::uint8_t* p = m_rows[std::size_t(y)] + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

COLORREF Dib::PaletteColor(int i) const
{
    if (i < 0 || i >= m_colors)
        return 0;
    const DibQuad& q = m_table[i];
    return RGB(q.red, q.green, q.blue);
}

void Dib::CopyRow(int from, int to)
{
    // Equal rows are skipped because memcpy must not be given overlapping ranges.
    if (from >= 0 && from < m_height && to >= 0 && to < m_height && from != to)
        std::memcpy(m_rows[std::size_t(to)], m_rows[std::size_t(from)], std::size_t(m_stride));
}

// Below 24 bits the low byte of `value` is written to every byte, padding included. At 8 bits that
// is the index; at 4 bits one byte covers two pixels, so index 1 everywhere needs 0x11.
void Dib::Fill(COLORREF value)
{
    if (isNull())
        return;
    if (bitCount() != 24) {
        std::memset(m_bits, int(value & 0xFF), std::size_t(m_stride) * std::size_t(m_height));
        return;
    }
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            SetPixel24(x, y, value);
}

void Dib::ReplaceIndex(std::uint8_t from, std::uint8_t to)
{
    if (bitCount() != 8)
        return;
    for (int y = 0; y < m_height; ++y)
        std::replace(m_rows[std::size_t(y)], m_rows[std::size_t(y)] + m_width, from, to);
}

int Dib::CountUsedIndices() const
{
    std::uint8_t used[256];
    return CountUsedIndices(used);
}

// `used` must have room for 256 bytes; it is cleared even when the depth is not 8 and the answer
// is 0. Only the picture's width is scanned, so padding bytes never count as an index.
int Dib::CountUsedIndices(std::uint8_t* used) const
{
    std::memset(used, 0, 256);
    if (bitCount() != 8)
        return 0;
    int count = 0;
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* row = m_rows[std::size_t(y)];
        for (int x = 0; x < m_width; ++x)
            if (!used[row[x]]) {
                used[row[x]] = 1;
                ++count;
            }
    }
    return count;
}

// The stored rows run bottom-up, so the image holds them as they are and drawing mirrors it.
QImage Dib::image() const
{
    if (isNull())
        return {};
    QList<QRgb> table;
    for (int i = 0; i < m_colors; ++i)
        table.append(qRgb(m_table[i].red, m_table[i].green, m_table[i].blue));
    const qsizetype stride = m_stride;
    QImage stored;
    switch (bitCount()) {
    case 1:
        // This image and those for depths 8, 24 and 32 use the block's memory without copying it,
        // so they must not outlive the block. Depths 4 and 16 are expanded into memory of the
        // image's own.
        stored = QImage(m_bits, m_width, m_height, stride, QImage::Format_Mono);
        break;
    case 8:
        stored = QImage(m_bits, m_width, m_height, stride, QImage::Format_Indexed8);
        break;
    case 24:
        stored = QImage(m_bits, m_width, m_height, stride, QImage::Format_BGR888);
        break;
    case 32:
        stored = QImage(m_bits, m_width, m_height, stride, QImage::Format_RGB32);
        break;
    case 4: {
        stored = QImage(m_width, m_height, QImage::Format_Indexed8);
        for (int y = 0; y < m_height; ++y) {
            const std::uint8_t* src = m_bits + std::size_t(y) * std::size_t(m_stride);
            std::uint8_t* dst = stored.scanLine(y);
            // The left pixel of each pair is the high half of the byte: 0x3A gives index 3, then
            // 10.
            for (int x = 0; x < m_width; ++x)
                dst[x] = (x % 2) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
        }
        break;
    }
    case 16: {
        stored = QImage(m_width, m_height, QImage::Format_RGB32);
        for (int y = 0; y < m_height; ++y) {
            const std::uint8_t* src = m_bits + std::size_t(y) * std::size_t(m_stride);
            auto* dst = reinterpret_cast<QRgb*>(stored.scanLine(y));
            for (int x = 0; x < m_width; ++x) {
                const unsigned v = src[2 * x] | (src[2 * x + 1] << 8); // 5-5-5
                // Repeating the top three bits below the five stretches the range fully: 31
                // becomes 255 and 16 becomes 132, where a plain shift would stop at 248.
                const auto c5 = [](unsigned c) { return int((c << 3) | (c >> 2)); };
                dst[x] = qRgb(c5((v >> 10) & 31), c5((v >> 5) & 31), c5(v & 31));
            }
        }
        break;
    }
    default:
        return {};
    }
    if (!table.isEmpty())
        stored.setColorTable(table);
    return stored;
}

bool Dib::Draw(HDC hdc, int x, int y, int width, int height, int sourceX, int sourceY) const
{
    return StretchDraw(hdc, x, y, width, height, sourceX, sourceY, width, height);
}

// False when `hdc` has no canvas or the picture gives no image. In a picture 100 rows high,
// `sourceY` 10 with a source height of 20 starts at stored row 90 with extent -20, which covers
// stored rows 70 to 89.
bool Dib::StretchDraw(HDC hdc, int x, int y, int width, int height, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight) const
{
    plat::gdi::Canvas* canvas = plat::gdi::Canvas::fromHdc(hdc);
    const QImage stored = image();
    if (!canvas || stored.isNull())
        return false;
    // Picture rows sourceY .. sourceY + h - 1 are stored rows height - sourceY - h .. height -
    // sourceY - 1: a negative source extent from the stored row height - sourceY mirrors them.
    return canvas->stretchImage(x, y, width, height, stored, sourceX, m_height - sourceY,
                                sourceWidth, -sourceHeight, SRCCOPY);
}

HBITMAP Dib::CreateDeviceBitmap(HDC) const
{
    const QImage stored = image();
    if (stored.isNull())
        return 0;
    // Mirroring puts the top row first and also gives the image its own pixels, so it no longer
    // depends on this picture's block.
    return plat::gdi::createBitmapFromImage(
        stored.mirrored(false, true).convertToFormat(QImage::Format_RGB32));
}

HBITMAP Dib::CreateBitmapCopy(HDC hdc) const
{
    return CreateDeviceBitmap(hdc);
}

void Dib::Blit(const Dib& source, int x, int y, int width, int height, int sx, int sy,
               const std::uint8_t* mask)
{
    Blit(source, x, y, width, height, sx, sy, 1, 1, mask);
}

void Dib::Blit(const Dib& source, int x, int y, int width, int height, int sx, int sy, int zoomX,
               int zoomY, const std::uint8_t* mask)
{
    if (bitCount() != 8 || source.bitCount() != 8 || zoomX < 1 || zoomY < 1)
        return;
    // The indices are copied unchanged, so they need the source's table to mean the same colours.
    // This happens before clipping: the table is replaced even when no pixel lands, and pixels
    // already here take on the new colours.
    std::copy_n(source.m_table, 256, m_table);
    // The magnified source rectangle, clipped to the source, then to this picture.
    if (sx < 0) {
        width += sx;
        x -= sx * zoomX;
        sx = 0;
    }
    if (sy < 0) {
        height += sy;
        y -= sy * zoomY;
        sy = 0;
    }
    width = std::min(width, source.m_width - sx);
    height = std::min(height, source.m_height - sy);
    if (width <= 0 || height <= 0)
        return;
    // Computed in 64 bits, as a width times its zoom may exceed an int.
    const std::int64_t right = std::min<std::int64_t>(m_width, x + std::int64_t(width) * zoomX);
    const std::int64_t bottom = std::min<std::int64_t>(m_height, y + std::int64_t(height) * zoomY);
    // Whole magnified pixels and rows that fit; a cut one repeats the last whole one.
    const std::int64_t wholeX = std::max<std::int64_t>(1, (right - x) / zoomX);
    const std::int64_t wholeY = std::max<std::int64_t>(1, (bottom - y) / zoomY);
    for (std::int64_t dy = std::max<std::int64_t>(0, y); dy < bottom; ++dy) {
        // With `y` 0, 4 source rows, zoom 3 and a target 10 rows high, 3 whole rows fit. Target
        // row 9 would start source row 3 but is held to row 2.
        const std::int64_t k = std::min((dy - y) / zoomY, wholeY - 1);
        const std::uint8_t* from = source.m_rows[std::size_t(sy + k)];
        std::uint8_t* to = m_rows[std::size_t(dy)];
        for (std::int64_t dx = std::max<std::int64_t>(0, x); dx < right; ++dx) {
            const std::uint8_t v = from[sx + std::min((dx - x) / zoomX, wholeX - 1)];
            // `mask` is looked up by colour index, not by position: an index whose entry is 0 is
            // transparent. Without a mask every pixel is copied.
            if (!mask || mask[v])
                to[dx] = v;
        }
    }
}

bool Dib::CopyFrom(const Dib& other)
{
    // Copying a null picture empties this one and counts as success.
    if (other.isNull()) {
        Destroy();
        return true;
    }
    const std::vector<std::uint8_t> copy = other.m_block; // `other` may be this picture
    if (!build(*other.m_header))
        return false;
    std::memcpy(m_block.data(), copy.data(), std::min(copy.size(), m_block.size()));
    return true;
}

std::size_t Dib::TotalSize() const
{
    return m_block.size();
}

// The new block holds header, table and rows without a file header, the layout that `FromGlobal`
// takes. It belongs to the caller.
HGLOBAL Dib::ToGlobal() const
{
    if (isNull())
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, m_block.size());
    if (!block)
        return nullptr;
    std::memcpy(GlobalLock(block), m_block.data(), m_block.size());
    GlobalUnlock(block);
    return block;
}

// Copies out of `block`, which stays the caller's. The old picture is gone even when the block is
// refused. A block larger than its header asks for is accepted and the surplus ignored.
bool Dib::FromGlobal(HGLOBAL block)
{
    Destroy();
    if (!block)
        return false;
    const std::size_t size = GlobalSize(block);
    if (size < kInfoHeaderSize)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    DibHeader h;
    std::memcpy(&h, bytes, kInfoHeaderSize);
    // The size is checked before anything is allocated: a small block cannot ask for gigabytes.
    bool ok = acceptable(h) && size >= blockSize(h) && build(h);
    if (ok)
        std::memcpy(m_block.data(), bytes, m_block.size());
    else
        Destroy();
    GlobalUnlock(block);
    return ok;
}

std::uint8_t Dib::nearestIndex(DibQuad color)
{
    // Each palette index remembers the last colour matched to it, so a repeated colour skips the
    // search below. The answers hold only while the table is unchanged, which is why
    // `ConvertTo8Bit` clears the marks first.
    for (int i = 0; i < 256; ++i)
        if (m_workingUsed[i] && m_working[i].blue == color.blue &&
            m_working[i].green == color.green && m_working[i].red == color.red)
            return static_cast<std::uint8_t>(i);
    long best = 10000000;
    int chosen = 0;
    for (int i = 0; i < m_colors; ++i) {
        const long db = long(color.blue) - m_table[i].blue;
        const long dg = long(color.green) - m_table[i].green;
        const long dr = long(color.red) - m_table[i].red;
        // Squared distance with green weighing most and blue least. It is at most 9 * 255 * 255 =
        // 585225, below the starting `best`, so the first entry is always taken; on a tie the
        // lower index stays.
        const long d = 2 * db * db + 4 * dg * dg + 3 * dr * dr;
        if (d < best) {
            best = d;
            chosen = i;
            if (d == 0)
                break;
        }
    }
    m_working[chosen] = color;
    m_workingUsed[chosen] = true;
    return static_cast<std::uint8_t>(chosen);
}

// Maps the source's pixels to the nearest colours of this picture's own table, which must be set
// beforehand and is not changed. This picture must already be 8 bits deep and of the same size.
bool Dib::ConvertTo8Bit(const Dib& source)
{
    const int bits = source.bitCount();
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || bitCount() != 8 ||
        source.m_width != m_width || source.m_height != m_height)
        return false;
    std::fill(std::begin(m_workingUsed), std::end(m_workingUsed), false);
    std::uint8_t map[256] = {};
    for (int i = 0; i < source.m_colors; ++i)
        map[i] = nearestIndex(source.m_table[i]);
    if (bits == 24) {
        std::vector<std::uint8_t> lookup;
        try {
            lookup.resize(32768);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // One search for each colour of 5 bits a channel, in place of one for each pixel. Every
        // group of 8 levels is represented by its highest: 200 falls in group 25 and is matched as
        // 207, and 255 stays exact. The index built from `p` below must pack the channels the same
        // way, blue lowest.
        for (int k = 0; k < 32768; ++k)
            lookup[std::size_t(k)] = nearestIndex(DibQuad{std::uint8_t((k % 32) * 8 + 7),
                                                          std::uint8_t(((k / 32) % 32) * 8 + 7),
                                                          std::uint8_t((k / 1024) * 8 + 7), 0});
        for (int y = 0; y < m_height; ++y) {
            const std::uint8_t* from = source.m_rows[std::size_t(y)];
            std::uint8_t* to = m_rows[std::size_t(y)];
            for (int x = 0; x < m_width; ++x) {
                const std::uint8_t* p = from + 3 * x;
                to[x] = lookup[std::size_t((p[2] / 8) * 1024 + (p[1] / 8) * 32 + p[0] / 8)];
            }
        }
        return true;
    }
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* from = source.m_rows[std::size_t(y)];
        std::uint8_t* to = m_rows[std::size_t(y)];
        for (int x = 0; x < m_width; ++x) {
            int index = 0;
            // The leftmost pixel is the byte's top bit: pixel 10 is in byte 1, shifted down by 5.
            if (bits == 1)
                index = (from[x / 8] >> (7 - x % 8)) & 1;
            else if (bits == 4)
                index = (x % 2) ? (from[x / 2] & 0x0F) : (from[x / 2] >> 4);
            else
                index = from[x];
            to[x] = map[index];
        }
    }
    return true;
}

bool Dib::ReadBmpFile(const std::string& path)
{
    Destroy();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::uint8_t head[kFileHeaderSize + kInfoHeaderSize];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != 'B' || head[1] != 'M')
        return false;
    DibHeader h;
    std::memcpy(&h, head + kFileHeaderSize, kInfoHeaderSize);
    if (!acceptable(h))
        return false;
    // A file too short for its table and rows is refused before the picture is allocated.
    const std::size_t table = std::size_t(colorCountFor(h.bitCount)) * 4;
    const std::size_t rows = blockSize(h) - table - kInfoHeaderSize;
    const std::uint32_t offset = getU32(head + 10);
    if (!in.seekg(0, std::ios::end))
        return false;
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    // Measuring the size left the stream at the end, so it is set back to just behind the headers,
    // where the table begins.
    if (fileSize < sizeof head + table || fileSize < std::uint64_t{offset} + rows ||
        !in.seekg(std::streamoff(sizeof head)) || !build(h))
        return false;
    bool ok = bool(in.read(reinterpret_cast<char*>(m_table), std::streamsize(table)));
    // The rows are found by the offset in the file header, since a file may leave a gap between
    // the table and the rows.
    ok = ok && bool(in.seekg(std::streamoff(offset)));
    ok = ok && bool(in.read(reinterpret_cast<char*>(m_bits), std::streamsize(rows)));
    if (!ok)
        Destroy();
    return ok;
}

bool Dib::WriteBmpFile(const std::string& path, int refuse) const
{
    if (refuse || isNull())
        return false;
    // The block already has the file's layout, so only the 14-byte file header is put in front.
    std::string bytes(kFileHeaderSize + m_block.size(), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    p[0] = 'B';
    p[1] = 'M';
    putU32(p + 2, static_cast<std::uint32_t>(m_block.size() + kFileHeaderSize));
    putU16(p + 6, 0);
    putU16(p + 8, 0);
    // Where the rows begin: 54 for a 24-bit picture, 14 + 40 + 1024 = 1078 for an 8-bit one.
    putU32(p + 10, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize +
                                              std::size_t(m_colors) * 4));
    std::memcpy(p + kFileHeaderSize, m_block.data(), m_block.size());
    return plat::fs::saveFile(path, bytes).ok();
}

} // namespace qm::studio
