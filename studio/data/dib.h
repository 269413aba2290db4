// SPDX-License-Identifier: MIT
// An in-memory device-independent bitmap: one block holding a 40-byte information header, the
// colour table and the pixel rows stored bottom-up, with row access by picture row (row 0 is the
// top), palettes, drawing, .bmp files, global memory blocks and conversion to an 8-bit palette.
//
//   Dib bar;
//   if (bar.Create(20, 201, 8)) {
//       for (int r = 0; r < 201; ++r) std::memset(bar.Row(r), r, bar.stride());
//       bar.SetPaletteFromRgb(rgbTriples);
//       bar.Draw(hdc, x, y, 20, 201, 0, 0);
//   }
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <QImage>

#include "platform/gdi/gdi.h"
#include "platform/ole/dataobject.h"

namespace qm::studio {

// The BITMAPINFOHEADER, as stored (little-endian, 40 bytes).
struct DibHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
static_assert(sizeof(DibHeader) == 40);

// A colour-table entry: blue, green, red, reserved.
struct DibQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

class Dib {
public:
    // The largest width or height a file or block may give.
    static constexpr int MaxSide = 32768;

    // Empty, or built from a global block holding a packed DIB (see FromGlobal); `bits` is not
    // used.
    explicit Dib(HGLOBAL block = nullptr, int bits = 8);
    virtual ~Dib();
    Dib(const Dib& other);
    Dib& operator=(const Dib& other);

    // Frees what it holds and builds a width x height picture of `bits` bits per pixel, every
    // pixel and table entry 0. False (and empty) when a side is below 1 or the block cannot be
    // allocated.
    bool Create(int width, int height, int bits);
    void Destroy();
    bool isNull() const { return m_block.empty(); }

    // Writes the colour table from red, green, blue triples (as many as both hold), each through
    // the gamma table when gamma is on; the reserved bytes become 0.
    void SetPaletteFromRgb(std::span<const std::uint8_t> triples);
    void SetPaletteFromQuads(std::span<const DibQuad> quads);
    // Keeps the exponent as the previous one and rebuilds the gamma table:
    // entry i = trunc((i / 255)^exponent * 255 + 0.5).
    void SetGamma(float exponent, bool on);
    float gamma() const { return m_gamma; }
    float previousGamma() const { return m_previousGamma; }
    std::uint8_t gammaValue(int i) const { return m_gammaTable[static_cast<std::size_t>(i)]; }

    // Picture row r (0 = the top row), null outside 0..height-1; stride() bytes long.
    std::uint8_t* Row(int r);
    const std::uint8_t* Row(int r) const;
    // 8-bit pixels; a point outside the picture writes nothing and leaves `out` unchanged.
    void SetPixel8(int x, int y, std::uint8_t index);
    void GetPixel8(int x, int y, std::uint8_t* out) const;
    // 24-bit pixels as COLORREF 0x00BBGGRR, stored blue first; outside the picture: nothing, 0.
    void SetPixel24(int x, int y, COLORREF color);
    COLORREF GetPixel24(int x, int y) const;
    // Colour-table entry i as 0x00BBGGRR; 0 outside the table.
    COLORREF PaletteColor(int i) const;
    void CopyRow(int from, int to);
    // 24 bits: every pixel becomes the colour; other depths: every byte becomes its low byte.
    void Fill(COLORREF value);
    // 8 bits: every pixel `from` becomes `to`.
    void ReplaceIndex(std::uint8_t from, std::uint8_t to);
    // 8 bits: how many distinct values the pixels hold; `used` (256 bytes) gets 1 for each.
    int CountUsedIndices() const;
    int CountUsedIndices(std::uint8_t* used) const;

    // Draws part of the picture (source row counted from the top) at its size, or stretched.
    // False for an empty picture or a handle that is no device context.
    bool Draw(HDC hdc, int x, int y, int width, int height, int sourceX, int sourceY) const;
    bool StretchDraw(HDC hdc, int x, int y, int width, int height, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight) const;
    // A device bitmap of the picture, owned by the caller (plat::gdi::deleteObject); 0 when empty.
    HBITMAP CreateDeviceBitmap(HDC hdc) const;
    HBITMAP CreateBitmapCopy(HDC hdc) const;
    // The picture as an image, top row first. 1, 8, 24 and 32 bits look at the block without
    // copying it (valid while the picture is unchanged); 4 and 16 bits are expanded.
    QImage image() const;

    // Copies the source rectangle (sx, sy, width, height) of an 8-bit `source` to (x, y), clipped
    // to both pictures, after taking the source's colour table. With `mask` (256 entries) only
    // source pixels whose entry is non-zero are copied. Both pictures must be 8-bit.
    void Blit(const Dib& source, int x, int y, int width, int height, int sx, int sy,
              const std::uint8_t* mask = nullptr);
    // The same with each source pixel repeated `zoomX` times across and each row `zoomY` times
    // down; where the clipping cuts a magnified pixel or row, the cut part repeats the last whole
    // one.
    void Blit(const Dib& source, int x, int y, int width, int height, int sx, int sy, int zoomX,
              int zoomY, const std::uint8_t* mask = nullptr);
    // Builds this picture from the other's header, table and pixels; false when allocation fails.
    bool CopyFrom(const Dib& other);

    // stride * height + colours * 4 + 40; 0 when empty.
    std::size_t TotalSize() const;
    // A new global block holding header, table and rows (the clipboard's DIB form), owned by
    // the caller; null when empty or out of memory.
    HGLOBAL ToGlobal() const;
    // Frees what it holds and builds the picture from a packed DIB block. False (and empty) for a
    // block too small for what its header says, a compressed picture, a depth other than 1, 4,
    // 8 or 24 bits, a side below 1 or above MaxSide, or when allocation fails.
    bool FromGlobal(HGLOBAL block);

    // Fills this 8-bit picture of the source's size, whose colour table holds the target
    // palette, with the indices nearest to the source's colours. False (nothing changed) for a
    // source of another depth than 1, 4, 8 or 24 bits or another size, or when this picture is
    // not 8-bit.
    bool ConvertTo8Bit(const Dib& source);

    // Reads a .bmp file. False (and empty) when it cannot be opened or read whole, lacks "BM",
    // its header is not 40 bytes, is compressed, has a depth other than 1, 4, 8 or 24 bits, or
    // a side below 1 or above MaxSide.
    bool ReadBmpFile(const std::string& path);
    // Writes the picture as a .bmp file, replacing the file only when every byte is written.
    // A non-zero `refuse` writes nothing and answers false, as does an empty picture or a
    // failed write.
    bool WriteBmpFile(const std::string& path, int refuse = 0) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitCount() const { return m_header ? m_header->bitCount : 0; }
    int stride() const { return m_stride; }
    int colorCount() const { return m_colors; }
    const DibHeader* header() const { return m_header; }
    const DibQuad* colorTable() const { return m_table; }

    static int strideFor(int width, int bits);
    static int colorCountFor(int bits);

private:
    bool build(const DibHeader& header);
    std::uint8_t nearestIndex(DibQuad color);

    std::vector<std::uint8_t> m_block; // header, colour table, rows bottom-up
    DibHeader* m_header = nullptr;
    DibQuad* m_table = nullptr;
    std::uint8_t* m_bits = nullptr;    // the first stored row (the bottom one)
    std::vector<std::uint8_t*> m_rows; // picture row r -> its bytes
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_colors = 0;
    bool m_gammaOn = false;
    float m_gamma = 1.0f;
    float m_previousGamma = 1.0f;
    std::uint8_t m_gammaTable[256] = {};
    DibQuad m_working[256] = {}; // colours already mapped during a conversion
    bool m_workingUsed[256] = {};
};

} // namespace qm::studio
