// SPDX-License-Identifier: MIT
#include "access/xml/colorscheme.h"

#include "platform/com/classfactory.h"

namespace araccess {

namespace {

// The palette every table starts with (RGB, red in the low byte).
constexpr std::array<OLE_COLOR, ARF_COLORSCHEME_MAX_COLORS> kPalette{
    0x000000, // black
    0xFFFFFF, // white
    0x0000FF, // red
    0x00FF00, // green
    0xFF0000, // blue
    0x00FFFF, // yellow
    0xFF00FF, // magenta
    0xFFFF00, // cyan
    0x808080, // grey
    0xC0C0C0, // light grey
    0x000080, // dark red
    0x008000, // dark green
    0x800000, // dark blue
    0x008080, // olive
    0x800080, // purple
    0x808000, // teal
};

// Both bounds are tested on the signed LONG, before get and put cast the index to size_t: -1 cast
// first would turn into a huge offset past the table.
bool inRange(LONG index)
{
    return index >= 0 && index < ARF_COLORSCHEME_MAX_COLORS;
}

} // namespace

// Each table takes its own copy of the palette, so index 2 starts as 0x0000FF in all four, and a
// later put to one leaves the other three as they were.
ArfColorScheme::ArfColorScheme(IUnknown* outer)
    : AggregatableObject(outer)
    , m_node(kPalette)
    , m_link(kPalette)
    , m_text(kPalette)
    , m_quantity(kPalette)
{}

HRESULT ArfColorScheme::get(const Table& table, LONG index, OLE_COLOR* color)
{
    // The index is tested before the pointer, so index 16 with a null result gives S_FALSE, not
    // E_POINTER. S_FALSE passes SUCCEEDED(), so a caller must compare with S_OK to know that a
    // colour was written.
    if (!inRange(index))
        return S_FALSE;
    if (!color)
        return E_POINTER;
    *color = table[static_cast<std::size_t>(index)];
    return S_OK;
}

HRESULT ArfColorScheme::put(Table& table, LONG index, OLE_COLOR color)
{
    if (!inRange(index))
        return S_FALSE;
    table[static_cast<std::size_t>(index)] = color;
    return S_OK;
}

// This and the accessors below differ only in the table they pass; the checks and return codes
// come from get and put.
HRESULT ArfColorScheme::get_NodeColor(LONG nIndex, OLE_COLOR* nColor)
{
    return get(m_node, nIndex, nColor);
}

HRESULT ArfColorScheme::put_NodeColor(LONG nIndex, OLE_COLOR nColor)
{
    return put(m_node, nIndex, nColor);
}

HRESULT ArfColorScheme::get_LinkColor(LONG nIndex, OLE_COLOR* nColor)
{
    return get(m_link, nIndex, nColor);
}

HRESULT ArfColorScheme::put_LinkColor(LONG nIndex, OLE_COLOR nColor)
{
    return put(m_link, nIndex, nColor);
}

HRESULT ArfColorScheme::get_TextColor(LONG nIndex, OLE_COLOR* nColor)
{
    return get(m_text, nIndex, nColor);
}

HRESULT ArfColorScheme::put_TextColor(LONG nIndex, OLE_COLOR nColor)
{
    return put(m_text, nIndex, nColor);
}

HRESULT ArfColorScheme::get_QuantityColor(LONG nIndex, OLE_COLOR* nColor)
{
    return get(m_quantity, nIndex, nColor);
}

HRESULT ArfColorScheme::put_QuantityColor(LONG nIndex, OLE_COLOR nColor)
{
    return put(m_quantity, nIndex, nColor);
}

HRESULT createArfColorScheme(REFIID iid, void** ppv)
{
    return plat::com::createInstance<ArfColorScheme>(iid, ppv);
}

// COM asks for IID_IUnknown when aggregating because the outer object needs the part's own,
// non-delegating IUnknown to control its lifetime.
HRESULT createArfColorSchemeAggregated(IUnknown* outer, REFIID iid, void** ppv)
{
    return plat::com::createAggregatable<ArfColorScheme>(outer, iid, ppv);
}

} // namespace araccess
