// SPDX-License-Identifier: MIT
// A painter wired to a node data double, drawing onto a recording canvas.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/module/errors.h"
#include "control/painter/painterstandard.h"
#include "platform/com/object.h"
#include "platform/gdi/recordingcanvas.h"
#include "platform/ole/font.h"

namespace painter_test {

using plat::com::Bstr;
using plat::com::ComPtr;

// What the node data answers for one tree node.
struct NodeData {
    // The high byte 0x02 marks a palette-relative RGB. Below it come blue, green and red, so
    // 0x020000FF is red, while the recording canvas logs colours as RRGGBB and shows FF0000.
    OLE_COLOR fill = 0x02C0C0C0;
    OLE_COLOR quantity = 0x02008C00;
    OLE_COLOR text = 0x02000000;
    double value = 0;
    LONG bits = 0;
    std::string display = "Hello";
};

// What the node data answers for one link. Unchanged, it draws with the pen the canvas logs as
// solid/1/808080.
struct LinkData {
    OLE_COLOR colour = 0x02808080;
    LONG style = 0;
    LONG thickness = 1;
};

// The fields stand in the argument order of SetGlobalPaintData, which fills them by position.
// Swapping two of the same type still compiles but mixes up their values.
struct Globals {
    OLE_COLOR link, fill, quantity, text;
    LONG style, thickness;
    OLE_COLOR root;
    bool operator==(const Globals&) const = default;
};

class FakePaintData final : public plat::com::Object<FakePaintData, arbrix::IArPaintData> {
public:
    // Keyed by the id the painter passes on from DrawNode; a missing id makes the getters fail.
    std::map<LONG, NodeData> nodes;
    std::map<LONG, LinkData> links;
    // One entry for each SetGlobalPaintData call, in call order, repeats included.
    std::vector<Globals> pushed;
    std::vector<LONG> paintOptions;
    std::vector<OLE_COLOR> table;
    // GetColorTable clears this once it has handed out a table, so a test that edits the table
    // later must set it again.
    bool tableChanged = true;

    HRESULT GetNodePaintData(LONG, LONG, LONG, LONG, IPictureDisp**) override { return E_FAIL; }
    HRESULT GetLinkPaintData(LONG link, OLE_COLOR* c, LONG* s, LONG* t) override
    {
        auto it = links.find(link);
        if (it == links.end())
            return arbrix::moduleErrorCode(arbrix::arInvalidLinkID);
        *c = it->second.colour;
        *s = it->second.style;
        *t = it->second.thickness;
        return S_OK;
    }
    HRESULT GetNodeColors(LONG node, OLE_COLOR* fill, OLE_COLOR* quantity, OLE_COLOR* text,
                          double* value, LONG* bits) override
    {
        auto it = nodes.find(node);
        if (it == nodes.end())
            return arbrix::moduleErrorCode(arbrix::arInvalidLinkID);
        *fill = it->second.fill;
        *quantity = it->second.quantity;
        *text = it->second.text;
        *value = it->second.value;
        *bits = it->second.bits;
        return S_OK;
    }
    // The null check comes before the lookup, so a missing slot gives E_POINTER even for an
    // unknown node. The tip is left as the caller passed it.
    HRESULT GetNodeTexts(LONG node, Bstr* tip, Bstr* display) override
    {
        if (!tip || !display)
            return E_POINTER; // as the real store: both out values are required
        auto it = nodes.find(node);
        if (it == nodes.end())
            return arbrix::moduleErrorCode(arbrix::arInvalidNodeID);
        *display = Bstr::fromBytes(it->second.display);
        return S_OK;
    }
    HRESULT GetNodeThumbnail(LONG, LONG, float, float, IPictureDisp**) override { return E_FAIL; }
    // Succeeds without touching the out values: the caller's variables keep what they held before
    // the call.
    HRESULT GetGlobalPaintData(OLE_COLOR*, OLE_COLOR*, OLE_COLOR*, OLE_COLOR*, LONG*, LONG*,
                               OLE_COLOR*) override
    {
        return S_OK;
    }
    HRESULT SetGlobalPaintData(OLE_COLOR link, OLE_COLOR fill, OLE_COLOR quantity, OLE_COLOR text,
                               LONG style, LONG thickness, OLE_COLOR root) override
    {
        pushed.push_back({link, fill, quantity, text, style, thickness, root});
        return S_OK;
    }
    HRESULT SetPaintOption(LONG v) override
    {
        paintOptions.push_back(v);
        return S_OK;
    }
    // The count is a BYTE, so a test table may hold at most 255 colours.
    HRESULT GetColorTable(std::unique_ptr<OLE_COLOR[]>* out, BYTE* count, BYTE* changed) override
    {
        *changed = tableChanged ? 1 : 0;
        *count = BYTE(table.size());
        // An empty table leaves the out pointer alone and skips the reset below, so the change
        // flag stays up until there is something to hand out.
        if (table.empty())
            return S_OK;
        *out = std::make_unique<OLE_COLOR[]>(table.size());
        std::copy(table.begin(), table.end(), out->get());
        tableChanged = false;
        return S_OK;
    }
    HRESULT SetColorTable(const OLE_COLOR*, BYTE) override { return S_OK; }
    // Needs no entry in the maps: link 5 runs from node 1 to node 5, whether or not a test has set
    // it up.
    HRESULT GetParentChild(LONG link, LONG* parent, LONG* child) override
    {
        *parent = 1;
        *child = link;
        return S_OK;
    }
};

inline ComPtr<IFont> standardFont()
{
    FONTDESC d;
    d.lpstrName = u"MS Sans Serif";
    // CY counts ten-thousandths, so 82500 is 8.25 points; at 600 dpi that is 8.25 * 600 / 72 =
    // 68.75, a 69 pixel font.
    d.cySize = CY{82500};
    ComPtr<IFont> f;
    plat::ole::OleCreateFontIndirect(d, IFont::iid, f.putVoid());
    return f;
}

// A painter with the control's font, connected to a fake node data, and a 400 x 400 view.
struct PainterFixture : testing::Test {
    ComPtr<arbrix::ArPainterStandard> painter = plat::com::makeObject<arbrix::ArPainterStandard>();
    ComPtr<FakePaintData> data = plat::com::makeObject<FakePaintData>();
    ComPtr<IFont> font = standardFont();
    plat::gdi::RecordingCanvas rec;

    PainterFixture()
    {
        painter->SetFont(font.get());
        painter->ConnectData(static_cast<arbrix::IArPaintData*>(data.get()));
        // Comes last so that tests see only what is pushed after the set-up, whatever connecting
        // has recorded.
        data->pushed.clear();
    }
    // Background and BeginDraw on the recording canvas, then forget those calls.
    void beginPass(LONG mode = 0, float size = 400)
    {
        // Goes first because the painter takes its scale from the canvas here: a 600 dpi canvas
        // makes scaleX 6.
        painter->DrawBackground(rec.hdc(), 0, 0, size, size);
        painter->BeginDraw(rec.hdc(), mode);
        rec.clear();
    }
    int sx() const { return painter->scaleX(); }
    const arbrix::internal::PartSizes& sizes() const { return painter->partSizes(); }
    // Measures on the same canvas and with the same font as the painter, so expected widths follow
    // the font in use and need no fixed numbers.
    LONG textWidth(const std::string& s)
    {
        HFONT h;
        font->get_hFont(&h);
        HGDIOBJ old = rec.selectObject(h);
        SIZE size{};
        rec.getTextExtentPoint32(s, &size);
        // The canvas is shared with the painter, so its own font goes back. The handle belongs to
        // the IFont and is not deleted here.
        rec.selectObject(old);
        return size.cx;
    }
};

inline std::string box(long l, long t, long r, long b)
{
    return "[" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
           std::to_string(b) + "]";
}

// The log line of a plain filled rectangle: an opaque ExtTextOut without text. The four numbers
// are edges, not a size.
inline std::string strip(long l, long t, long r, long b, const std::string& colour)
{
    return "ExtTextOut opaque " + box(l, t, r, b) + " bk=" + colour;
}

// The four strips of a frame of thickness (fw, fh) just outside the rectangle.
inline std::vector<std::string> frameAround(long l, long t, long r, long b, int fw, int fh,
                                            const std::string& colour)
{
    // For (10,20,50,40) and a 1 x 1 frame, L is 9 and T is 19. The strips are left [9,19,10,41],
    // top [9,19,51,20], right [50,19,51,41] and bottom [9,40,51,41]. They overlap at the corners,
    // and their order counts because tests compare whole call lists.
    long L = l - fw, T = t - fh;
    return {strip(L, T, L + fw, b + fh, colour), strip(L, T, r + fw, T + fh, colour),
            strip(r, T, r + fw, b + fh, colour), strip(L, b, r + fw, b + fh, colour)};
}

inline void append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace painter_test
