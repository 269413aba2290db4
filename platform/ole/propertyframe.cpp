// SPDX-License-Identifier: MIT
#include "platform/ole/propertyframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/com/activation.h"
#include "platform/com/object.h"
#include "platform/ole/dialogs.h"
#include "platform/ole/stdpages.h"

namespace plat::ole {

// The site of one page: it tells the frame what the page says and nothing after the frame went.
class FramePageSite final : public com::Object<FramePageSite, IPropertyPageSite> {
public:
    // `index` is the place the page takes in m_pages once its setup succeeds; pageStatusChanged()
    // finds the page by it.
    FramePageSite(PropertyFrame* frame, int index)
        : m_frame(frame)
        , m_index(index)
    {}

    HRESULT OnStatusChange(DWORD flags) override
    {
        // A page may hold its site longer than the frame lives, so a report that comes after
        // detach() is dropped and still answered with S_OK.
        if (m_frame)
            m_frame->pageStatusChanged(m_index, flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override
    {
        if (!locale)
            return E_POINTER;
        *locale = m_frame ? m_frame->locale() : 0;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) override
    {
        if (container)
            *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(QKeyEvent*) override { return S_FALSE; }

    void detach() { m_frame = nullptr; }

private:
    // Goes null by itself when the frame is destroyed; detach() clears it earlier, when the frame
    // lets the page go.
    QPointer<PropertyFrame> m_frame;
    int m_index;
};

namespace {

// Stock classes are tested first, so their pages come from createStockPage() and CoCreateInstance
// is left for the rest.
HRESULT makePage(REFCLSID clsid, IPropertyPage** page)
{
    if (isStockPage(clsid))
        return createStockPage(clsid, IPropertyPage::iid, reinterpret_cast<void**>(page));
    return com::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid,
                                 reinterpret_cast<void**>(page));
}

QString toQString(std::u16string_view s)
{
    return QString::fromStdU16String(std::u16string(s));
}

} // namespace

PropertyFrame::PropertyFrame(QWidget* owner, std::u16string_view caption,
                             std::span<IUnknown* const> objects, std::span<const CLSID> pages,
                             LCID locale)
    : QDialog(owner)
    , m_classes(pages.begin(), pages.end())
    , m_locale(locale)
{
    // Null entries are dropped, so a list of nothing but nulls makes initialize() answer
    // E_INVALIDARG just as an empty one does.
    for (IUnknown* o : objects)
        if (o)
            m_objects.emplace_back(o);
    setWindowTitle(toQString(caption) + QStringLiteral(" Properties"));
    setFont(dialogFont());
}

// Covers a frame destroyed without done(); after done() the page list is already empty and nothing
// happens. The page area still exists here, since Qt deletes child widgets later, in the base
// destructor.
PropertyFrame::~PropertyFrame()
{
    releasePages();
}

HRESULT PropertyFrame::initialize()
{
    if (!m_pages.empty())
        return S_OK;
    if (m_objects.empty() || m_classes.empty())
        return E_INVALIDARG;
    // Borrowed pointers for SetObjects; m_objects holds the references.
    std::vector<IUnknown*> raw;
    for (const auto& o : m_objects)
        raw.push_back(o.get());
    HRESULT firstFailure = S_OK;
    for (const CLSID& clsid : m_classes) {
        Page p;
        p.clsid = clsid;
        HRESULT h = makePage(clsid, p.page.put());
        if (SUCCEEDED(h)) {
            // The index is the size before push_back, so a page that fails uses none up: when the
            // first of three fails, the others get 0 and 1. A status report during setup carries
            // an index equal to pageCount() and is ignored there.
            p.site = com::makeObject<FramePageSite>(this, int(m_pages.size()));
            h = p.page->SetPageSite(p.site.get());
            if (SUCCEEDED(h))
                h = p.page->SetObjects(ULONG(raw.size()), raw.data());
            if (SUCCEEDED(h))
                h = p.page->GetPageInfo(&p.info);
            if (FAILED(h)) {
                // Undoes a partial setup in the order releasePages() uses, so a page that is left
                // out keeps neither the objects nor a site that leads to the frame.
                p.page->SetObjects(0, nullptr);
                p.page->SetPageSite(nullptr);
                p.site->detach();
            }
        }
        if (FAILED(h)) {
            if (SUCCEEDED(firstFailure))
                firstFailure = h;
            continue;
        }
        // The maximum is taken per axis: pages of 300x200 and 250x260 give an area of 300x260.
        m_pageSize = m_pageSize.expandedTo(QSize(p.info.size.cx, p.info.size.cy));
        m_pages.push_back(std::move(p));
    }
    if (m_pages.empty())
        return FAILED(firstFailure) ? firstFailure : E_FAIL;

    const int gap = dluToPixelsX(4);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(gap, gap, gap, gap);
    outer->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    for (const Page& p : m_pages)
        m_tabs->addTab(toQString(p.info.pszTitle.view()));
    outer->addWidget(m_tabs);
    auto* pane = new QFrame(this);
    pane->setFrameShape(QFrame::StyledPanel);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(gap, gap, gap, gap);
    m_pageArea = new QWidget(pane);
    m_pageArea->setFixedSize(m_pageSize);
    paneLayout->addWidget(m_pageArea);
    outer->addWidget(pane);
    outer->addSpacing(gap);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(gap);
    buttons->addStretch(1);
    const QSize buttonSize = dialogRect(0, 0, 50, 14).size();
    auto button = [&](const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setFixedSize(buttonSize);
        // Otherwise a push button in a dialog becomes the default while it has focus, and Enter
        // would no longer mean OK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_ok = button("OK");
    m_ok->setDefault(true);
    m_cancel = button("Cancel");
    m_apply = button("&Apply");
    m_help = button("&Help");
    outer->addLayout(buttons);
    // The dialog follows the layout's size hint and the user cannot resize it; the page area is
    // fixed as well.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (SUCCEEDED(applyAll()))
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { applyAll(); });
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (m_current >= 0)
            m_pages[std::size_t(m_current)].page->Help(nullptr);
    });
    // Connected after the tabs are added, because the first addTab() already makes tab 0 current
    // and emits the signal. That is also why page 0 has to be shown by a direct call below.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { setCurrentPage(index); });

    setCurrentPage(0);
    return S_OK;
}

IPropertyPage* PropertyFrame::page(int index) const
{
    if (index < 0 || index >= pageCount())
        return nullptr;
    return m_pages[std::size_t(index)].page.get();
}

CLSID PropertyFrame::pageClass(int index) const
{
    if (index < 0 || index >= pageCount())
        return GUID_NULL;
    return m_pages[std::size_t(index)].clsid;
}

// Makes the page's widget the first time its tab is shown. After a failure `active` stays false,
// so the next visit to the tab tries again.
void PropertyFrame::activate(Page& p)
{
    if (p.active)
        return;
    RECT r{0, 0, m_pageSize.width(), m_pageSize.height()};
    p.active = SUCCEEDED(p.page->Activate(m_pageArea, &r, TRUE));
}

void PropertyFrame::setCurrentPage(int index)
{
    if (index < 0 || index >= pageCount() || index == m_current)
        return;
    if (m_current >= 0) {
        Page& old = m_pages[std::size_t(m_current)];
        if (old.active)
            old.page->Show(SW_HIDE);
    }
    // Set before the tab bar is moved: setCurrentIndex() emits currentChanged, which calls this
    // method again, and the index == m_current test ends that second call.
    m_current = index;
    Page& p = m_pages[std::size_t(index)];
    activate(p);
    if (p.active)
        p.page->Show(SW_SHOWNORMAL);
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
    updateButtons();
}

HRESULT PropertyFrame::applyAll()
{
    HRESULT result = S_OK;
    for (int i = 0; i < pageCount(); ++i) {
        Page& p = m_pages[std::size_t(i)];
        // Asks the page itself rather than trusting `dirty`, which only reflects what the site was
        // told.
        if (p.page->IsPageDirty() != S_OK)
            continue;
        HRESULT h = p.page->Apply();
        if (FAILED(h)) {
            // Pages before this one stay applied and later ones are not tried. If page 1 of three
            // dirty pages fails, page 0 is written and page 2 keeps its edits.
            setCurrentPage(i);
            result = h;
            break;
        }
    }
    // A page may turn clean on Apply without telling its site.
    for (Page& p : m_pages)
        p.dirty = p.page->IsPageDirty() == S_OK;
    updateButtons();
    return result;
}

bool PropertyFrame::anyPageDirty() const
{
    for (const Page& p : m_pages)
        if (p.dirty)
            return true;
    return false;
}

void PropertyFrame::pageStatusChanged(int index, DWORD flags)
{
    if (index < 0 || index >= pageCount())
        return;
    // Only the dirty bit counts: 0x3 marks the page dirty, while 0, 0x2 or 0x4 marks it clean.
    m_pages[std::size_t(index)].dirty = (flags & PROPPAGESTATUS_DIRTY) != 0;
    updateButtons();
}

void PropertyFrame::updateButtons()
{
    // A page can report a status from inside initialize(), before the buttons are made.
    if (!m_apply)
        return;
    m_apply->setEnabled(anyPageDirty());
    const bool hasHelp =
        m_current >= 0 && !m_pages[std::size_t(m_current)].info.pszHelpFile.view().empty();
    m_help->setEnabled(hasHelp);
}

// QDialog's accept() and reject() both end here, so the pages are let go while the frame still
// exists.
void PropertyFrame::done(int result)
{
    releasePages();
    QDialog::done(result);
}

// The widget goes first, then the objects, then the site. The list is cleared last, so a status
// report made during these calls still finds its page. A second call finds no pages.
void PropertyFrame::releasePages()
{
    for (Page& p : m_pages) {
        if (p.active)
            p.page->Deactivate();
        p.active = false;
        p.page->SetObjects(0, nullptr);
        p.page->SetPageSite(nullptr);
        p.site->detach();
    }
    m_pages.clear();
    m_current = -1;
}

HRESULT OleCreatePropertyFrame(QWidget* owner, std::u16string_view caption,
                               std::span<IUnknown* const> objects, std::span<const CLSID> pages,
                               LCID locale)
{
    // On the heap: the owner may take the frame with it while the frame's loop runs.
    QPointer<PropertyFrame> frame = new PropertyFrame(owner, caption, objects, pages, locale);
    HRESULT h = frame->initialize();
    if (SUCCEEDED(h))
        frame->exec();
    // The pointer is null if the owner already deleted the frame, and deleting null does nothing.
    delete frame.data();
    return h;
}

} // namespace plat::ole
