// SPDX-License-Identifier: MIT
#include "platform/ole/pagebase.h"

#include <QWidget>

#include "platform/com/errorinfo.h"
#include "platform/ole/dialogs.h"

namespace plat::ole {

// Carries a property page through its life: the frame hands over site and objects, Activate builds
// the hidden widget, Show fills it from the first object, Apply writes it back, and Deactivate or
// the destructor removes it. The widget pointer clears itself when the parent deletes the widget,
// so methods test it before use. Edits reach the site through setDirty, while the loading flag
// marks changes that come from filling the controls.
PropertyPageBase::~PropertyPageBase()
{
    // A frame that went away without deactivating the page left the widget to its parent; one
    // still standing goes with the page.
    destroyWidget();
}

void PropertyPageBase::destroyWidget()
{
    if (!m_widget)
        return;
    // The controls' handlers belong to the page (their context is the page's widget): none may
    // run while the controls are torn down, when the page may be half destroyed itself.
    for (QObject* child : m_widget->findChildren<QObject*>())
        child->disconnect(m_widget.data());
    delete m_widget.data();
    m_widget = nullptr;
}

HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* site)
{
    m_site = site;
    return S_OK;
}

HRESULT PropertyPageBase::Activate(QWidget* parent, const RECT* rect, BOOL)
{
    if (!parent || !rect)
        return E_POINTER;
    // One widget at a time: a second Activate needs a Deactivate first.
    if (m_widget)
        return E_UNEXPECTED;
    auto* page = new QWidget(parent);
    page->setFont(dialogFont());
    page->setGeometry(rect->left, rect->top, rect->width(), rect->height());
    // An explicit hide keeps the page from appearing together with its parent; Show decides that.
    page->hide();
    // Set before build() so that item() already finds controls while the page is being built.
    m_widget = page;
    build(page);
    return S_OK;
}

HRESULT PropertyPageBase::Deactivate()
{
    destroyWidget();
    return S_OK;
}

HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    *info = PROPPAGEINFO();
    describe(info);
    return S_OK;
}

HRESULT PropertyPageBase::SetObjects(ULONG count, IUnknown* const* objects)
{
    if (count && !objects)
        return E_POINTER;
    // The new references are collected before the old list is dropped, so an object in both stays
    // alive. Null entries are skipped: {a, null, b} leaves two objects. The controls keep their
    // values until the next Show.
    std::vector<com::ComPtr<IUnknown>> taken;
    taken.reserve(count);
    for (ULONG i = 0; i < count; ++i)
        if (objects[i])
            taken.emplace_back(objects[i]);
    m_objects = std::move(taken);
    return S_OK;
}

HRESULT PropertyPageBase::Show(UINT cmdShow)
{
    if (!m_widget)
        return E_UNEXPECTED;
    m_widget->setVisible(cmdShow != SW_HIDE);
    reload();
    return S_OK;
}

HRESULT PropertyPageBase::Move(const RECT* rect)
{
    if (!rect)
        return E_POINTER;
    if (!m_widget)
        return E_UNEXPECTED;
    m_widget->setGeometry(rect->left, rect->top, rect->width(), rect->height());
    return S_OK;
}

HRESULT PropertyPageBase::IsPageDirty()
{
    return m_dirty ? S_OK : S_FALSE;
}

HRESULT PropertyPageBase::Apply()
{
    if (!m_widget) {
        m_dirty = false;
        return S_OK;
    }
    HRESULT h = apply();
    if (SUCCEEDED(h))
        m_dirty = false;
    return h;
}

HRESULT PropertyPageBase::Help(const OLECHAR* helpDir)
{
    return help(helpDir);
}

HRESULT PropertyPageBase::help(const OLECHAR*)
{
    return E_NOTIMPL;
}

HRESULT PropertyPageBase::TranslateAccelerator(QKeyEvent*)
{
    return S_FALSE;
}

QWidget* PropertyPageBase::item(int id) const
{
    if (!m_widget)
        return nullptr;
    // The search covers nested children too, so a control inside a group box is found. Id 1001
    // matches the object name "1001" that setItemId gives.
    return m_widget->findChild<QWidget*>(QString::number(id));
}

void PropertyPageBase::setItemId(QWidget* control, int id)
{
    control->setObjectName(QString::number(id));
}

void PropertyPageBase::setDirty(bool dirty)
{
    if (dirty == m_dirty)
        return;
    // The flag changes before the site is told, so a site that calls IsPageDirty from
    // OnStatusChange gets the new state.
    m_dirty = dirty;
    if (m_site)
        m_site->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : 0);
}

void PropertyPageBase::reload()
{
    if (m_objects.empty() || !m_widget)
        return;
    // setDirty does not look at this flag, so a page's change handlers must test loading()
    // themselves.
    m_loading = true;
    load();
    m_loading = false;
}

HRESULT PropertyPageBase::showApplyError(HRESULT failure)
{
    com::ComPtr<IErrorInfo> info;
    // Fetching the error information also takes it away from the thread, which is why it is put
    // back below.
    com::GetErrorInfo(0, info.put());
    com::Bstr description;
    if (info)
        info->GetDescription(&description);
    QString text = QString::fromStdU16String(std::u16string(description.view()));
    // The unsigned cast and the padding give eight digits: E_INVALIDARG shows as 0x80070057.
    if (text.isEmpty())
        text = QStringLiteral("The property could not be set (error 0x%1).")
                   .arg(QString::number(quint32(failure), 16).toUpper().rightJustified(8, u'0'));
    dialogServices().showMessage(m_widget, QStringLiteral("Error"), text);
    // The box has read it; the caller of Apply may still want it.
    if (info)
        com::SetErrorInfo(0, info.get());
    return failure;
}

} // namespace plat::ole
