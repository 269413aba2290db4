// SPDX-License-Identifier: MIT
// RecordingCanvas: a canvas that writes down every drawing call with its coordinates (as given,
// in logical units) and the colours and pens it draws with, for tests that check what was drawn
// rather than pixels. It can also draw for real (a memory canvas: select a bitmap into it).
//
//   plat::gdi::RecordingCanvas rec;
//   painter->DrawNode(rec.hdc(), ...);
//   EXPECT_EQ(rec.calls()[0], "ExtTextOut opaque [10,20,14,24] bk=0000FF");
//
// Forms of the records (colours as RRGGBB, pens as style/width/RRGGBB):
//   MoveTo x,y                         LineTo x,y pen=...
//   Polyline (x,y)... pen=...          Polygon (x,y)... pen=... brush=...
//   Rectangle [l,t,r,b] pen=... brush=...   Ellipse [l,t,r,b] pen=... brush=...
//   Arc [l,t,r,b] (xs,ys)->(xe,ye) pen=...
//   FillRect [l,t,r,b] brush=...       FillPolygon (x,y)... brush=...
//   FramePolygon (x,y)... wxh brush=...
//   PatBlt [x,y,w,h] ROP               StretchBlt [x,y,w,h] <- WxH [sx,sy,sw,sh] ROP
//   DrawIcon [x,y,cx,cy]               PlayMetafile [l,t,r,b]
//   ExtTextOut [opaque] [clipped] [l,t,r,b] at x,y "text" fg=... bk=...  (no "at" without text)
//   DrawText "text" [l,t,r,b] fmt=0x... fg=...     SetPixel x,y RRGGBB
//   FrameControl [l,t,r,b] push [pushed]       (other kinds: type=N state=0x...)
//   Edge [l,t,r,b] raised|sunken|etched|bump|0xN flags=0x...
//   ImageList #index at x,y WxH
// Brushes: RRGGBB, "null", "pattern" or "hatchN".
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/canvas.h"

namespace plat::gdi {

class RecordingCanvas : public Canvas {
public:
    // With `render` the calls are also drawn into the selected bitmap.
    explicit RecordingCanvas(int dpiX = 96, int dpiY = 96, bool render = false);

    const std::vector<std::string>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // The records whose text starts with `prefix`.
    std::vector<std::string> callsStartingWith(std::string_view prefix) const;

    bool moveToEx(int x, int y, POINT* old = nullptr) override;
    bool lineTo(int x, int y) override;
    bool polyline(const POINT* points, int count) override;
    bool polygon(const POINT* points, int count) override;
    bool rectangle(int left, int top, int right, int bottom) override;
    bool ellipse(int left, int top, int right, int bottom) override;
    bool arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) override;
    bool fillRect(const RECT& rect, HBRUSH brush) override;
    bool fillPolygon(const POINT* points, int count, HBRUSH brush) override;
    bool framePolygon(const POINT* points, int count, HBRUSH brush, int w, int h) override;
    bool patBlt(int x, int y, int w, int h, DWORD rop) override;
    bool stretchBlt(int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                    DWORD rop) override;
    bool stretchImage(int x, int y, int w, int h, const QImage& image, int sx, int sy, int sw,
                      int sh, DWORD rop) override;
    bool drawIconEx(int x, int y, HICON icon, int cx, int cy) override;
    bool playMetafile(HMETAFILE metafile, const RECT& rect) override;
    bool extTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text) override;
    int drawText(std::string_view text, RECT* rect, UINT format) override;
    COLORREF setPixel(int x, int y, COLORREF c) override;
    bool drawFrameControl(const RECT& rect, UINT type, UINT state) override;
    bool drawEdge(RECT* rect, UINT edge, UINT flags) override;
    bool drawImageList(const ImageList& list, int index, int x, int y, UINT style) override;

    static std::string colour(COLORREF c);
    static std::string brushText(HBRUSH brush);

private:
    std::string penText() const;
    void add(std::string s) { m_calls.push_back(std::move(s)); }

    bool m_render;
    std::vector<std::string> m_calls;
};

} // namespace plat::gdi
