// SPDX-License-Identifier: MIT
// ArfColorScheme: four tables of 16 colours (node, link, text and quantity colours), a class of its
// own and the part of ArfArx that holds the colour scheme of the file read or written.
//
//   ComPtr<IArfColorScheme> scheme;               // CLSID_ArfColorScheme, or ArfArx's
//   scheme->put_LinkColor(2, 0x00FF00);
//   OLE_COLOR c = 0;
//   scheme->get_LinkColor(16, &c);                // S_FALSE, c untouched
#pragma once

#include <array>

#include "araccess/arf.h"
#include "platform/com/dispatchimpl.h"

namespace araccess {

class ArfColorScheme final
    : public plat::com::AggregatableObject<
          ArfColorScheme,
          plat::com::DispatchImpl<ArfColorScheme, IArfColorScheme, kArfColorSchemeTable>> {
public:
    // `outer`: the object this one is a part of (not AddRef'd), or null for a scheme alone.
    explicit ArfColorScheme(IUnknown* outer = nullptr);

    // Each entry as put (a system colour stays a system colour); S_FALSE and nothing read or
    // stored for an index outside 0..15, E_POINTER for a null result.
    HRESULT get_NodeColor(LONG nIndex, OLE_COLOR* nColor) override;
    HRESULT put_NodeColor(LONG nIndex, OLE_COLOR nColor) override;
    HRESULT get_LinkColor(LONG nIndex, OLE_COLOR* nColor) override;
    HRESULT put_LinkColor(LONG nIndex, OLE_COLOR nColor) override;
    HRESULT get_TextColor(LONG nIndex, OLE_COLOR* nColor) override;
    HRESULT put_TextColor(LONG nIndex, OLE_COLOR nColor) override;
    HRESULT get_QuantityColor(LONG nIndex, OLE_COLOR* nColor) override;
    HRESULT put_QuantityColor(LONG nIndex, OLE_COLOR nColor) override;

private:
    using Table = std::array<OLE_COLOR, ARF_COLORSCHEME_MAX_COLORS>;

    static HRESULT get(const Table& table, LONG index, OLE_COLOR* color);
    static HRESULT put(Table& table, LONG index, OLE_COLOR color);

    Table m_node;
    Table m_link;
    Table m_text;
    Table m_quantity;
};

// The module's creators of the class: alone, and inside an outer object (IID_IUnknown only).
HRESULT createArfColorScheme(REFIID iid, void** ppv);
HRESULT createArfColorSchemeAggregated(IUnknown* outer, REFIID iid, void** ppv);

} // namespace araccess
