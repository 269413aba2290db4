// SPDX-License-Identifier: MIT
// The control's property pages and about box.
#include <new>

#include <QApplication>
#include <QPointer>

#include "control/ctl/arx.h"
#include "control/ctl/arxwindow.h"
#include "control/ctl/proppages/aboutdialog.h"
#include "control/module/classes.h"
#include "control/module/errors.h"
#include "platform/ole/propertyframe.h"
#include "platform/ole/stdpages.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// The pages of the property map, in the order they show: the control's own two, then the
// standard colour, font and picture pages.
const CLSID* const kPages[] = {&CLSID_ArPropGeneral, &CLSID_ArPropStyle, &CLSID_StockColorPage,
                               &CLSID_StockFontPage, &CLSID_StockPicturePage};

// The property map's page column: which page edits each property, in the map's order (the order
// of the property stream).
struct PropertyPage {
    DISPID dispid;
    const CLSID* page;
};
const PropertyPage kPropertyPages[] = {
    {dispidArXBackColor, &CLSID_StockColorPage},
    {dispidArXCaption, &CLSID_ArPropGeneral},
    {dispidArXEnabled, &CLSID_ArPropGeneral},
    {dispidArXFont, &CLSID_StockFontPage},
    {dispidArXFillColor, &CLSID_StockColorPage},
    {dispidArXForeColor, &CLSID_StockColorPage},
    {dispidArXMousePointer, &CLSID_ArPropGeneral},
    {dispidArXQuantityColor, &CLSID_StockColorPage},
    {dispidArXAnimationSpeed, &CLSID_ArPropGeneral},
    {dispidArXDataLocator, &CLSID_ArPropGeneral},
    {dispidArXHideSelection, &CLSID_ArPropGeneral},
    {dispidArXLayoutFirstToLast, &CLSID_ArPropGeneral},
    {dispidArXLayoutStyle, &CLSID_ArPropGeneral},
    {dispidArXLabelEdit, &CLSID_ArPropGeneral},
    {dispidArXOLEDragMode, &CLSID_ArPropGeneral},
    {dispidArXOLEDropMode, &CLSID_ArPropGeneral},
    {dispidArXPathSeparator, &CLSID_ArPropGeneral},
    {dispidArXStyle, &CLSID_ArPropStyle},
    {dispidArXLinkShape, &CLSID_ArPropGeneral},
    {dispidArXLinkStyle, &CLSID_ArPropGeneral},
    {dispidArXTextSizeMode, &CLSID_ArPropGeneral},
    {dispidArXDataGUID, &CLSID_ArPropGeneral},
    {dispidArXDataHost, &CLSID_ArPropGeneral},
    {dispidArXGraphGUID, &CLSID_ArPropGeneral},
    {dispidArXGraphHost, &CLSID_ArPropGeneral},
    {dispidArXInputHandlerGUID, &CLSID_ArPropGeneral},
    {dispidArXInputHandlerHost, &CLSID_ArPropGeneral},
    {dispidArXMathGUID, &CLSID_ArPropGeneral},
    {dispidArXMathHost, &CLSID_ArPropGeneral},
    {dispidArXPainterGUID, &CLSID_ArPropGeneral},
    {dispidArXWalkerGUID, &CLSID_ArPropGeneral},
    {dispidArXWalkerHost, &CLSID_ArPropGeneral},
    {dispidArXLayoutFraction, &CLSID_ArPropGeneral},
    {dispidArXLayoutOrientation, &CLSID_ArPropGeneral},
    {dispidArXToolTips, &CLSID_ArPropGeneral},
    {dispidArXUIMode, &CLSID_ArPropGeneral},
    {dispidArXMouseIcon, &CLSID_StockPicturePage},
};

// The ambient locale a host may offer.
constexpr DISPID kAmbientLocaleId = -705;
// The module's language, when the host names no locale.
constexpr LCID kDefaultLocale = 1033;

// Dialogs need a widget application; a host without one gets a failure, never an abort.
bool widgetsAvailable()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

HRESULT ArX::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    auto* ids = static_cast<GUID*>(plat::ole::CoTaskMemAlloc(sizeof(GUID) * std::size(kPages)));
    if (!ids)
        return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < std::size(kPages); ++i)
        new (ids + i) GUID(*kPages[i]);
    pages->cElems = ULONG(std::size(kPages));
    pages->pElems = ids;
    return S_OK;
}

HRESULT ArX::GetPageProperties(REFCLSID page, std::vector<PAGEDPROPERTY>* properties)
{
    if (!properties)
        return E_POINTER;
    properties->clear();
    for (const PropertyPage& p : kPropertyPages) {
        if (*p.page != page)
            continue;
        const plat::com::DispEntry* entry = kArXTable.find(p.dispid, DISPATCH_PROPERTYGET);
        properties->push_back(
            {p.dispid, entry ? plat::com::Bstr(entry->name) : plat::com::Bstr(u"")});
    }
    return properties->empty() ? S_FALSE : S_OK;
}

HRESULT ArX::DoProperties()
{
    ComPtr<ArX> self(this);
    // The container may show a frame of its own.
    if (auto frames = m_site.as<IPropertyFrameSite>();
        frames && SUCCEEDED(frames->ShowPropertyFrame()))
        return S_OK;
    if (!widgetsAvailable())
        return error(arFail);

    CAUUID pages;
    HRESULT h = GetPages(&pages);
    if (FAILED(h))
        return h;
    std::vector<CLSID> classes(pages.pElems, pages.pElems + pages.cElems);
    plat::ole::CoTaskMemFree(pages.pElems);

    LCID locale = kDefaultLocale;
    if (auto ambient = m_site.as<IDispatch>()) {
        Variant v, number;
        if (SUCCEEDED(plat::com::callDispatch(ambient.get(), kAmbientLocaleId, DISPATCH_PROPERTYGET,
                                              {}, &v)) &&
            SUCCEEDED(plat::com::VariantChangeType(&number, v, 0, VT_I4)))
            locale = LCID(number.lVal);
    }
    const ClassRow* row = findClass(CLSID_ArX);
    const std::u16string_view caption = row ? row->description : std::u16string_view(u"ArX");
    QWidget* owner =
        m_window ? static_cast<QWidget*>(m_window.data()) : QApplication::activeWindow();
    IUnknown* objects[] = {identity()};
    return plat::ole::OleCreatePropertyFrame(owner, caption, objects, classes, locale);
}

HRESULT ArX::AboutBox()
{
    if (!widgetsAvailable())
        return error(arFail);
    ComPtr<ArX> self(this);
    // On the heap: the owner may take the box with it while the box's loop runs.
    QPointer<AboutDialog> box = new AboutDialog(QApplication::activeWindow());
    box->exec();
    delete box.data();
    return S_OK;
}

} // namespace arbrix
