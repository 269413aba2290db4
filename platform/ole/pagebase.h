// SPDX-License-Identifier: MIT
// PropertyPageBase: what every dialog-like property page shares, the standard pages and a
// module's own alike. It keeps the site, the objects, the widget, the dirty and loading flags,
// and leaves the controls, the reading and the writing to the page.
//
//   class MyPage : public plat::com::Object<MyPage, plat::ole::PropertyPageBase> {
//       void build(QWidget* page) override;    // the controls, laid out in dialog units
//       void load() override;                  // fills them from firstObject()
//       HRESULT apply() override;              // writes them to every object
//       void describe(PROPPAGEINFO* info) override;
//   };
//
// The page's widget is made by Activate as a hidden child of the frame's widget and destroyed by
// Deactivate. Every Show, whether it shows or hides the widget, fills the controls again from
// the first object, so edits that were not applied are replaced by the objects' values.
#pragma once

#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/com/comptr.h"
#include "platform/ole/propertypage.h"

namespace plat::ole {

class PropertyPageBase : public IPropertyPage {
public:
    // The object template reaches IPropertyPage and IUnknown through these.
    using Base = IPropertyPage;
    static constexpr IID iid = IPropertyPage::iid;

    // ---- IPropertyPage
    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(QWidget* parent, const RECT* rect, BOOL modal) override;
    HRESULT Deactivate() override;
    // What describe() fills; E_POINTER for null.
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    // E_POINTER for a null array with a count.
    HRESULT SetObjects(ULONG count, IUnknown* const* objects) override;
    HRESULT Show(UINT cmdShow) override;
    HRESULT Move(const RECT* rect) override;
    HRESULT IsPageDirty() override;
    // apply() when the widget exists (else nothing to write, S_OK); on success the page is
    // clean without telling the site, on failure it stays dirty.
    HRESULT Apply() override;
    // help(); E_NOTIMPL unless the page has help.
    HRESULT Help(const OLECHAR* helpDir) override;
    // S_FALSE: the page's widgets take their keys themselves.
    HRESULT TranslateAccelerator(QKeyEvent* key) override;

    // The page's widget while it is active, else null. Owned by its parent widget.
    QWidget* widget() const { return m_widget; }
    // The page's control of dialog id `id` (its object name is the id), or null.
    QWidget* item(int id) const;
    bool isDirty() const { return m_dirty; }

protected:
    PropertyPageBase() = default;
    virtual ~PropertyPageBase();

    // Makes the controls inside `page` (which has the dialog font).
    virtual void build(QWidget* page) = 0;
    // Fills the controls from firstObject(); runs with loading() set.
    virtual void load() = 0;
    // Writes the controls to every object; the first failure is answered.
    virtual HRESULT apply() = 0;
    // The page's title, size, description and help document.
    virtual void describe(PROPPAGEINFO* info) = 0;
    virtual HRESULT help(const OLECHAR* helpDir);

    // Marks the page dirty or clean; the site hears PROPPAGESTATUS_DIRTY |
    // PROPPAGESTATUS_VALIDATE or 0, and only when the flag changes.
    void setDirty(bool dirty);
    // While load() runs: the change notifications it causes are not the user's.
    bool loading() const { return m_loading; }
    // The objects handed in, in order; the first is the one the page reads.
    const std::vector<com::ComPtr<IUnknown>>& objects() const { return m_objects; }
    IUnknown* firstObject() const { return m_objects.empty() ? nullptr : m_objects.front().get(); }
    // Shows the thread's error information (its description, else a text naming `failure`) in
    // the "Error" message box owned by the page and answers `failure`. The error information
    // stays set for the caller of Apply.
    HRESULT showApplyError(HRESULT failure);
    // Names a control by its dialog id, for item().
    static void setItemId(QWidget* control, int id);

private:
    // Fills the controls when there is an object to read.
    void reload();
    void destroyWidget();

    com::ComPtr<IPropertyPageSite> m_site;
    std::vector<com::ComPtr<IUnknown>> m_objects;
    QPointer<QWidget> m_widget;
    bool m_dirty = false;
    bool m_loading = false;
};

} // namespace plat::ole
