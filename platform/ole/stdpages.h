// SPDX-License-Identifier: MIT
// The standard property pages every control may name: colours, fonts and pictures. They edit
// the objects' properties by dispatch id through IDispatch; which properties they show comes from
// the first object's IPagedProperties, else from the stock properties of their kind that the
// object answers (BackColor, ForeColor, FillColor, BorderColor; Font; MouseIcon, Picture).
//
//   ComPtr<IPropertyPage> page;
//   plat::ole::createStockPage(CLSID_StockColorPage, IPropertyPage::iid, page.putVoid());
//
// A property frame makes them itself when a page list names their class identifiers.
// The widgets a test drives are named: "properties" (the list of properties) on every page;
// "colours" (the colour list), "custom" and "sample" on the colour page; "name", "size", "bold",
// "italic", "underline", "strikeout" and "sample" on the font page; "browse", "clear" and
// "preview" on the picture page.
#pragma once

#include "platform/com/types.h"

inline constexpr CLSID CLSID_StockFontPage =
    plat::com::guid("7EBDAAE0-8120-11CF-899F-00AA00688B10");
inline constexpr CLSID CLSID_StockColorPage =
    plat::com::guid("7EBDAAE1-8120-11CF-899F-00AA00688B10");
inline constexpr CLSID CLSID_StockPicturePage =
    plat::com::guid("7EBDAAE2-8120-11CF-899F-00AA00688B10");

namespace plat::ole {

// True for the three standard pages' class identifiers.
bool isStockPage(REFCLSID clsid);
// Makes the standard page `clsid` and answers its interface `iid` (the caller's reference).
// CLASS_E_CLASSNOTAVAILABLE for another class, E_POINTER for a null `ppv`.
HRESULT createStockPage(REFCLSID clsid, REFIID iid, void** ppv);

} // namespace plat::ole
