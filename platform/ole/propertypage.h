// SPDX-License-Identifier: MIT
// Property pages: the pages an object names for editing its properties, the page's own face and
// the site a property frame gives each page.
//
//   ComPtr<IPropertyPage> page;
//   CoCreateInstance(pageClsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid, page.putVoid());
//   page->SetPageSite(site);                 // the page tells the site when it becomes dirty
//   IUnknown* objects[] = {control};
//   page->SetObjects(1, objects);            // the page reads the first, writes all of them
//   PROPPAGEINFO info;
//   page->GetPageInfo(&info);                // title and size of the page's dialog
//   RECT r{0, 0, info.size.cx, info.size.cy};
//   page->Activate(pageArea, &r, TRUE);      // makes the page's widget inside `pageArea`
//   page->Show(SW_SHOW);
//   if (page->IsPageDirty() == S_OK)
//       page->Apply();
//   page->Deactivate();
//   page->SetObjects(0, nullptr);
//   page->SetPageSite(nullptr);
//
// A property frame (propertyframe.h) does these steps for every page of a set of objects.
#pragma once

#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/gdi/gdi.h"

class QKeyEvent;
class QWidget;

// A counted array of GUIDs in task memory; the receiver frees pElems with CoTaskMemFree.
struct CAUUID {
    ULONG cElems = 0;
    GUID* pElems = nullptr;
};

struct ISpecifyPropertyPages : IUnknown {
    QM_INTERFACE(IUnknown, "B196B28B-BAB4-101A-B69C-00AA00341D07");
    // The class identifiers of the object's property pages, in the order they show.
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// What a page tells its site (IPropertyPageSite::OnStatusChange).
inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;    // values changed since the last Apply
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2; // the page wants them checked
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

// Show commands of IPropertyPage::Show.
inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOW = 5;

// What a page says about itself. The page fills it; the caller owns the strings.
struct PROPPAGEINFO {
    plat::com::Bstr pszTitle;     // the tab's text, "&" marking its mnemonic
    SIZE size;                    // the page's dialog, in pixels
    plat::com::Bstr pszDocString; // a line that describes the page
    plat::com::Bstr pszHelpFile;  // the page's help document, relative to the installation
    DWORD dwHelpContext = 0;
};

// The frame's side of one page.
struct IPropertyPageSite : IUnknown {
    QM_INTERFACE(IUnknown, "B196B28C-BAB4-101A-B69C-00AA00341D07");
    // The page's state changed: PROPPAGESTATUS_ bits (0 when it became clean again).
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
    // The locale the frame was opened with.
    virtual HRESULT GetLocaleID(LCID* locale) = 0;
    // The frame's own object; E_NOTIMPL when it offers none.
    virtual HRESULT GetPageContainer(IUnknown** container) = 0;
    // A key the page did not use, for the frame's own keys; S_OK when the frame used it.
    virtual HRESULT TranslateAccelerator(QKeyEvent* key) = 0;
};

// One page of a property frame: a widget that edits some properties of a set of objects.
struct IPropertyPage : IUnknown {
    QM_INTERFACE(IUnknown, "B196B28D-BAB4-101A-B69C-00AA00341D07");
    // Gives the page its site (null takes it away); the page keeps a reference.
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    // Makes the page's widget as a hidden child of `parent` at `rect` (pixels of the parent).
    // E_UNEXPECTED when it already exists, E_POINTER without a parent or rectangle.
    virtual HRESULT Activate(QWidget* parent, const RECT* rect, BOOL modal) = 0;
    // Destroys the widget; edits not applied are lost. S_OK also when there is none.
    virtual HRESULT Deactivate() = 0;
    // The page's title, size, description and help document.
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    // The objects the page edits (the page keeps references; 0 objects releases them). The page
    // reads the first and writes every one.
    virtual HRESULT SetObjects(ULONG count, IUnknown* const* objects) = 0;
    // SW_HIDE hides the widget, anything else shows it. E_UNEXPECTED before Activate.
    virtual HRESULT Show(UINT cmdShow) = 0;
    // Moves the widget to `rect`. E_UNEXPECTED before Activate.
    virtual HRESULT Move(const RECT* rect) = 0;
    // S_OK when there are edits not applied, else S_FALSE.
    virtual HRESULT IsPageDirty() = 0;
    // Writes the edits to every object. On failure the page stays dirty and answers the failure.
    virtual HRESULT Apply() = 0;
    // Opens the page's help; `helpDir` may name the folder of the help document (null: the
    // page finds it).
    virtual HRESULT Help(const OLECHAR* helpDir) = 0;
    // A key the frame saw first; S_OK when the page used it, S_FALSE otherwise.
    virtual HRESULT TranslateAccelerator(QKeyEvent* key) = 0;
};

// One property an object's property map gives to a page.
struct PAGEDPROPERTY {
    DISPID dispid = 0;
    plat::com::Bstr name;
};

// Which properties of an object a page edits. Objects here offer no type information, so the
// standard colour, font and picture pages ask the object for its property map's entries of their
// page; an object without this interface gets the stock properties of the page's kind.
//
//   std::vector<PAGEDPROPERTY> colours;
//   if (auto map = object.as<IPagedProperties>())
//       map->GetPageProperties(CLSID_StockColorPage, &colours);   // BackColor, ForeColor, ...
struct IPagedProperties : IUnknown {
    QM_INTERFACE(IUnknown, "478A2DEE-AD01-46F1-92F6-2DF1E572443E");
    // The properties page `page` edits, in the order of the map, replacing what `properties`
    // held. S_OK, or S_FALSE and none when the map gives the page nothing; E_POINTER for null.
    virtual HRESULT GetPageProperties(REFCLSID page, std::vector<PAGEDPROPERTY>* properties) = 0;
};

// A container that shows a property frame of its own for a control it holds. A control asks its
// client site for it before opening a frame itself.
//
//   if (auto frames = site.as<IPropertyFrameSite>(); frames &&
//   SUCCEEDED(frames->ShowPropertyFrame()))
//       return S_OK;                                  // the container showed its frame
//   return plat::ole::OleCreatePropertyFrame(...);    // else the control's own
struct IPropertyFrameSite : IUnknown {
    QM_INTERFACE(IUnknown, "C5497454-D931-47EE-B9FD-A71A9327B98B");
    // Shows the container's frame for the control (it returns when the frame is closed). A
    // failure, E_NOTIMPL say, means the container showed nothing.
    virtual HRESULT ShowPropertyFrame() = 0;
};
