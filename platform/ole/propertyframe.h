// SPDX-License-Identifier: MIT
// The property frame: a modal dialog with one tab per property page of a set of objects, and
// OK, Cancel, Apply and Help buttons.
//
//   CLSID pages[] = {CLSID_MyPage, CLSID_StockColorPage, CLSID_StockFontPage};
//   IUnknown* objects[] = {control};
//   plat::ole::OleCreatePropertyFrame(ownerWidget, u"My Control", objects, pages, 1033);
//
// Pages are made by class identifier: the standard colour, font and picture pages by this layer,
// any other through CoCreateInstance. Each page gets a site of its own, the objects, and its
// widget when its tab is first shown. Apply is enabled while a page reports edits; OK applies the
// dirty pages and closes, Cancel closes without applying. A page whose Apply fails is brought to
// the front and the frame stays open.
//
// A test opens the frame without blocking:
//   plat::ole::PropertyFrame frame(nullptr, u"My Control", objects, pages, 1033);
//   ASSERT_EQ(frame.initialize(), S_OK);
//   frame.show();
//   ... frame.page(0), frame.applyButton()->click() ...
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include <QDialog>

#include "platform/com/comptr.h"
#include "platform/ole/propertypage.h"

class QDialogButtonBox;
class QPushButton;
class QTabBar;

namespace plat::ole {

class FramePageSite;

class PropertyFrame : public QDialog {
public:
    // A frame titled "<caption> Properties" over `objects` (the frame keeps references) with the
    // pages `pages` in that order. Nothing is made before initialize().
    PropertyFrame(QWidget* owner, std::u16string_view caption, std::span<IUnknown* const> objects,
                  std::span<const CLSID> pages, LCID locale);
    // Deactivates the pages and lets them go.
    ~PropertyFrame() override;

    // Makes the pages, hands them their sites and the objects, lays the frame out for the
    // largest page and shows the first. A page that cannot be made is left out; when none can
    // be, answers the first page's failure (E_INVALIDARG for no pages or no objects).
    HRESULT initialize();

    // The pages that were made, in order; the frame owns the references.
    int pageCount() const { return int(m_pages.size()); }
    IPropertyPage* page(int index) const;
    // The class identifier page `index` was made from.
    CLSID pageClass(int index) const;
    int currentPage() const { return m_current; }
    // Brings page `index` to the front (the page behind is hidden, the new one activated when
    // needed and shown).
    void setCurrentPage(int index);

    // Applies every dirty page in tab order and stops at the first failure, which brings that
    // page to the front and is answered. S_OK when all were applied.
    HRESULT applyAll();
    // Whether any page said it has edits that are not applied (the Apply button's state).
    bool anyPageDirty() const;

    LCID locale() const { return m_locale; }
    QTabBar* tabBar() const { return m_tabs; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* helpButton() const { return m_help; }
    // The widget the pages' widgets are children of.
    QWidget* pageArea() const { return m_pageArea; }

    // From a page's site: the page's status changed (PROPPAGESTATUS_ bits).
    void pageStatusChanged(int index, DWORD flags);

protected:
    void done(int result) override;

private:
    struct Page {
        CLSID clsid;
        com::ComPtr<IPropertyPage> page;
        com::ComPtr<FramePageSite> site;
        PROPPAGEINFO info;
        bool active = false;
        bool dirty = false;
    };

    void activate(Page& p);
    void releasePages();
    void updateButtons();

    std::vector<com::ComPtr<IUnknown>> m_objects;
    std::vector<CLSID> m_classes;
    LCID m_locale;
    std::vector<Page> m_pages;
    int m_current = -1;
    QSize m_pageSize;

    QTabBar* m_tabs = nullptr;
    QWidget* m_pageArea = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_help = nullptr;
};

// Shows a modal frame owned by `owner` for `objects` with `pages` and returns when it is closed.
// S_OK whether it closed with OK or Cancel; E_INVALIDARG without objects or pages, or the first
// page's failure when no page could be made.
HRESULT OleCreatePropertyFrame(QWidget* owner, std::u16string_view caption,
                               std::span<IUnknown* const> objects, std::span<const CLSID> pages,
                               LCID locale);

} // namespace plat::ole
