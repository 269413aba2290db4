// SPDX-License-Identifier: MIT
// The automation interfaces of a web browser object, as far as browser access drives them: load an
// address, show the window, quit, and the event that tells the host the user closed it.
//
//   ComPtr<IWebBrowser2> browser;
//   plat::com::CoCreateInstance(qm::kInternetExplorerClsid, nullptr, CLSCTX_SERVER,
//                               IWebBrowser2::iid, browser.putVoid());
//   browser->Navigate(Bstr(url), Variant::missing(), Variant::missing(), Variant::missing(),
//                     Variant::missing());
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/dispatchtable.h"
#include "platform/com/variant.h"

namespace qm {

// The class of the automated browser.
inline constexpr CLSID kInternetExplorerClsid =
    plat::com::guid("0002DF01-0000-0000-C000-000000000046");
// The browser's event interface; its OnQuit event has dispatch id 253 and no arguments.
inline constexpr IID kWebBrowserEvents2Iid =
    plat::com::guid("34A715A0-6587-11D0-924A-0020AFC7AC4D");
inline constexpr DISPID kDispidOnQuit = 253;

// Loading an address.
struct IWebBrowser : IDispatch {
    QM_INTERFACE(IDispatch, "EAB22AC1-30C1-11CF-A7EB-0000C05BAE0B");
    // Loads `url`; the four others may be missing (Variant::missing()).
    virtual HRESULT Navigate(const plat::com::Bstr& url, const plat::com::Variant& flags,
                             const plat::com::Variant& targetFrame,
                             const plat::com::Variant& postData,
                             const plat::com::Variant& headers) = 0;
};

// The browser as an application: its window and its end.
struct IWebBrowserApp : IWebBrowser {
    QM_INTERFACE(IWebBrowser, "0002DF05-0000-0000-C000-000000000046");
    // Closes the browser.
    virtual HRESULT Quit() = 0;
    virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
    virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
    // The id of the browser's top-level window; 0 when it has none.
    virtual HRESULT get_HWND(LONG* window) = 0;
};

// The interface browser access asks the class for.
struct IWebBrowser2 : IWebBrowserApp {
    QM_INTERFACE(IWebBrowserApp, "D30C1661-CDAF-11D0-8A3E-00C04FC9E26E");
};

using WebBrowserBuilder = plat::com::DispBuilder<IWebBrowserApp>;
inline constexpr plat::com::DispEntry kWebBrowserEntries[] = {
    WebBrowserBuilder::method<&IWebBrowserApp::Navigate>(104, u"Navigate")
        .optionalFrom(1)
        .args(u"URL,Flags,TargetFrameName,PostData,Headers"),
    WebBrowserBuilder::method<&IWebBrowserApp::Quit>(300, u"Quit"),
    WebBrowserBuilder::get<&IWebBrowserApp::get_Visible>(402, u"Visible"),
    WebBrowserBuilder::put<&IWebBrowserApp::put_Visible>(402, u"Visible"),
    WebBrowserBuilder::get<&IWebBrowserApp::get_HWND>(-515, u"HWND"),
};
// The table an automated browser's IDispatch answers from (IWebBrowser2's members).
inline constexpr plat::com::DispatchTable kWebBrowserTable{IWebBrowser2::iid, kWebBrowserEntries};

// The events a host of the browser hears; browser access listens to OnQuit only.
inline constexpr plat::com::DispEntry kWebBrowserEventEntries[] = {
    plat::com::dispEvent(kDispidOnQuit, u"OnQuit", {}),
};
inline constexpr plat::com::DispatchTable kWebBrowserEventsTable{kWebBrowserEvents2Iid,
                                                                 kWebBrowserEventEntries};

} // namespace qm
