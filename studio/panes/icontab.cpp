// SPDX-License-Identifier: MIT
#include "studio/panes/icontab.h"

#include <QCursor>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTimerEvent>

#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/imagelist.h"

namespace qm::panes {

using namespace plat::gdi;

namespace {

// The most characters of a tab's text drawn.
constexpr int kMaxTabText = 63;

} // namespace

// The row of tabs: the style draws each tab's shape, the control draws what is inside.
class IconTabBar : public QTabBar {
public:
    explicit IconTabBar(CIconTabCtrl* owner)
        : QTabBar(owner)
        , m_owner(owner)
    {
        setDrawBase(false);
        // Each tab keeps the width from tabSizeHint instead of being stretched to fill the bar.
        setExpanding(false);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        // Reserves the blank and the image width that drawTab puts before the text. The table is
        // read by the bar's index, so AddTab and DeleteTab change m_tabs before they change the
        // bar.
        if (m_owner->m_images && index >= 0 && index < int(m_owner->m_tabs.size()) &&
            m_owner->m_tabs[std::size_t(index)].image >= 0)
            size.rwidth() += m_owner->m_images->width() + fontMetrics().horizontalAdvance(u' ');
        return size;
    }

    void paintEvent(QPaintEvent*) override
    {
        {
            // The inner scope ends the style painter before the canvas starts on the same widget,
            // as a widget can have only one active painter.
            QStylePainter p(this);
            for (int i = 0; i < count(); ++i) {
                QStyleOptionTab opt;
                initStyleOption(&opt, i);
                opt.text.clear();
                opt.icon = QIcon();
                p.drawControl(QStyle::CE_TabBarTabShape, opt);
            }
        }
        Canvas dc(this, 96, 96, DT_RASDISPLAY);
        for (int i = 0; i < count(); ++i) {
            const QRect r = tabRect(i);
            // The inset keeps drawTab's background fill off the border the style drew. QRect's
            // right() and bottom() are the last pixel inside: a tab 80 wide at 0 has right() 79,
            // so the rectangle runs from 2 to 78.
            m_owner->drawTab(dc, i, RECT{r.left() + 2, r.top() + 1, r.right() - 1, r.bottom()});
        }
    }

private:
    CIconTabCtrl* m_owner;
};

CIconTabCtrl::CIconTabCtrl(QWidget* parent)
    : QWidget(parent)
    , m_bar(new IconTabBar(this))
{
    // Mouse moves over the tabs go to the bar, not to this widget, so hot tracking has to watch
    // them there.
    m_bar->installEventFilter(this);
    QObject::connect(m_bar, &QTabBar::currentChanged, this,
                     [this](int index) { selectionChanged(index); });
    layoutBar();
}

CIconTabCtrl::~CIconTabCtrl() = default;

int CIconTabCtrl::count() const
{
    return int(m_tabs.size());
}

int CIconTabCtrl::currentIndex() const
{
    return m_bar->currentIndex();
}

QWidget* CIconTabCtrl::page(int index) const
{
    return index >= 0 && index < count() ? m_tabs[std::size_t(index)].page.data() : nullptr;
}

QString CIconTabCtrl::tabText(int index) const
{
    return m_bar->tabText(index);
}

void CIconTabCtrl::placePage(QWidget* page)
{
    if (!page)
        return;
    // Reparenting hides a widget, so it is done only when the parent differs. The page then
    // belongs to this control; its size is left alone.
    if (page->parentWidget() != this)
        page->setParent(this);
    page->move(m_pageOffset);
}

void CIconTabCtrl::showOnly(int index)
{
    QWidget* shown = page(index);
    // Pages are compared, not indexes, so a page shared by two tabs stays visible when either is
    // selected. An index without a page hides them all.
    for (const Tab& t : m_tabs)
        if (t.page && t.page != shown)
            t.page->hide();
    if (shown)
        shown->show();
}

int CIconTabCtrl::AddTab(QWidget* page, const QString& text, int image)
{
    placePage(page);
    const bool first = m_tabs.empty();
    // m_tabs and m_enabled run in parallel with the bar's tabs, so every insertion and removal has
    // to touch all three.
    m_tabs.push_back({page, image});
    m_enabled.push_back(1);
    if (page)
        page->setVisible(first);
    // Adding the first tab makes the bar select it and signal the change. The flag keeps
    // selectionChanged out, and m_previous is set below instead.
    m_changing = true;
    const int index = m_bar->addTab(text);
    m_changing = false;
    if (first)
        m_previous = m_bar->currentIndex();
    layoutBar();
    return index;
}

bool CIconTabCtrl::SetTab(int index, QWidget* page, const QString& text, int image)
{
    if (index < 0 || index >= count())
        return false;
    QPointer<QWidget> old = m_tabs[std::size_t(index)].page;
    placePage(page);
    // Hidden for now; showOnly below brings it back if this tab is the selected one.
    if (page)
        page->hide();
    m_tabs[std::size_t(index)] = {page, image};
    // Setting a tab also turns it on again, whatever EnableTab did before.
    m_enabled[std::size_t(index)] = 1;
    m_bar->setTabText(index, text);
    // A replaced page left on show would lie over the selected one.
    bool stillUsed = false;
    // showOnly reaches only pages still in the table, so one that has dropped out must be hidden
    // here. A page that another tab still uses is left to showOnly.
    for (const Tab& t : m_tabs)
        stillUsed = stillUsed || (old && t.page == old);
    if (old && !stillUsed)
        old->hide();
    showOnly(currentIndex());
    layoutBar();
    return true;
}

void CIconTabCtrl::EnableTab(int index, bool enable)
{
    if (index < 0 || index >= count())
        return;
    const DWORD flag = enable ? 1 : 0;
    if (m_enabled[std::size_t(index)] == flag)
        return;
    m_enabled[std::size_t(index)] = flag;
    // The bar keeps every tab enabled: it would move the selection off a tab turned off, which
    // stays selected here; a choice of a tab that is off is undone in selectionChanged.
    m_bar->update(m_bar->tabRect(index));
}

bool CIconTabCtrl::IsTabEnabled(int index) const
{
    return index >= 0 && index < count() && m_enabled[std::size_t(index)] != 0;
}

bool CIconTabCtrl::SelectTab(int index)
{
    // Comes before the enabled test: selecting the current tab succeeds even if it has been turned
    // off meanwhile.
    if (index >= 0 && index == currentIndex())
        return true;
    if (!IsTabEnabled(index))
        return false;
    if (QWidget* current = page(currentIndex()))
        current->hide();
    m_changing = true;
    m_bar->setCurrentIndex(index);
    m_changing = false;
    m_previous = index;
    showOnly(index);
    return true;
}

bool CIconTabCtrl::SelectTabByText(const QString& text)
{
    // Only the first tab with this text is tried; if it is off, the result is false even when a
    // later tab has the same text.
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == text)
            return SelectTab(i);
    return false;
}

bool CIconTabCtrl::SelectNextTab(bool forward)
{
    const int step = forward ? 1 : -1;
    // Skips tabs that are off and does not wrap round at either end. With nothing selected the
    // index is -1, so going forward starts at tab 0 and going back finds nothing.
    for (int i = currentIndex() + step; i >= 0 && i < count(); i += step)
        if (IsTabEnabled(i))
            return SelectTab(i);
    return false;
}

bool CIconTabCtrl::DeleteTab(int index)
{
    if (index < 0 || index >= count())
        return false;
    QPointer<QWidget> gone = m_tabs[std::size_t(index)].page;
    m_tabs.erase(m_tabs.begin() + index);
    m_enabled.erase(m_enabled.begin() + index);
    // The hot index follows its tab: with tab 3 hot, deleting tab 1 makes it 2.
    if (m_hot == index)
        m_hot = -1;
    else if (m_hot > index)
        --m_hot;
    m_changing = true;
    m_bar->removeTab(index);
    m_changing = false;
    // The page is only hidden, not deleted; it stays a child of this control.
    if (gone)
        gone->hide();
    // The bar may have moved the selection on to a tab that is off: take an enabled one.
    if (const int now = currentIndex(); now >= 0 && !IsTabEnabled(now)) {
        // Tabs to the right are tried first, nearest first, then those to the left. With tabs 1
        // and 2 off and the selection on 1, tab 3 is taken if it is on, otherwise tab 0. If none
        // is on, the selection stays where the bar put it.
        int pick = -1;
        for (int i = now + 1; i < count() && pick < 0; ++i)
            pick = IsTabEnabled(i) ? i : -1;
        for (int i = now - 1; i >= 0 && pick < 0; --i)
            pick = IsTabEnabled(i) ? i : -1;
        if (pick >= 0) {
            m_changing = true;
            m_bar->setCurrentIndex(pick);
            m_changing = false;
        }
    }
    // Indexes may have shifted and selectionChanged was held off, so the tab to fall back to is
    // read afresh.
    m_previous = currentIndex();
    showOnly(m_previous);
    layoutBar();
    return true;
}

void CIconTabCtrl::DeleteAllTabs()
{
    while (count() > 0)
        DeleteTab(count() - 1);
}

void CIconTabCtrl::SetPageOffset(int x, int y)
{
    // Pages already placed do not move; the offset counts for pages handed to AddTab or SetTab
    // afterwards.
    m_pageOffset = {x, y};
}

void CIconTabCtrl::SetNormalColor(COLORREF colour)
{
    m_normal = colour;
    // A separate flag is needed because no colour value can mean "not set": 0 is black.
    m_normalSet = true;
}

void CIconTabCtrl::SetSelectedColor(COLORREF colour)
{
    m_selected = colour;
    m_selectedSet = true;
}

void CIconTabCtrl::SetDisabledColor(COLORREF colour)
{
    m_disabled = colour;
    m_disabledSet = true;
}

void CIconTabCtrl::SetHotColor(COLORREF colour)
{
    m_hotColour = colour;
    m_hotTracking = true;
    // Without mouse tracking the bar would get move events only while a button is held.
    m_bar->setMouseTracking(true);
}

void CIconTabCtrl::setImageList(const ImageList* images)
{
    // Only the pointer is kept, so the list must outlive its use here.
    m_images = images;
    layoutBar();
}

void CIconTabCtrl::selectionChanged(int index)
{
    // Set while this class moves the selection itself; those callers update m_previous and the
    // pages on their own.
    if (m_changing)
        return;
    if (index >= 0 && !IsTabEnabled(index)) {
        // A tab that is off cannot be chosen: back to the one selected before.
        m_changing = true;
        // This signals a change again at once, and the flag stops that nested call. The pages were
        // not touched yet, so the previous one is still showing.
        m_bar->setCurrentIndex(m_previous);
        m_changing = false;
        return;
    }
    m_previous = index;
    showOnly(index);
}

void CIconTabCtrl::drawTab(Canvas& dc, int index, const RECT& item) const
{
    if (index < 0 || index >= count())
        return;
    RECT r = item;
    r.top += getSystemMetrics(SM_CYEDGE);
    HBRUSH face = createSolidBrush(GetSysColor(COLOR_BTNFACE));
    dc.fillRect(r, face);
    deleteObject(face);
    dc.setBkMode(TRANSPARENT);
    HGDIOBJ oldFont = dc.selectObject(getStockObject(DEFAULT_GUI_FONT));

    const Tab& tab = m_tabs[std::size_t(index)];
    if (m_images && tab.image >= 0) {
        SIZE space;
        dc.getTextExtentPoint32(" ", &space);
        r.left += space.cx;
        // The image is centred in the tab's height, and the left edge then moves past it so that
        // the text is centred in what remains.
        dc.drawImageList(*m_images, tab.image, r.left,
                         r.top + (r.height() - m_images->height()) / 2, ILD_TRANSPARENT);
        r.left += m_images->width();
    }

    COLORREF colour;
    // The order sets the priority: off beats selected, selected beats hot. A selected tab under
    // the mouse keeps the selected colour.
    if (!IsTabEnabled(index))
        colour = m_disabledSet ? m_disabled : GetSysColor(COLOR_GRAYTEXT);
    else if (index == currentIndex())
        colour = m_selectedSet ? m_selected : GetSysColor(COLOR_BTNTEXT);
    else if (m_hotTracking && index == m_hot)
        colour = m_hotColour;
    else
        colour = m_normalSet ? m_normal : GetSysColor(COLOR_BTNTEXT);
    dc.setTextColor(colour);

    r.left -= getSystemMetrics(SM_CYEDGE);
    QString text = tabText(index);
    // If the 63rd unit is the first half of a surrogate pair, the cut is made one earlier, at 62,
    // so that no half character is drawn.
    if (text.size() > kMaxTabText)
        text.truncate(text[kMaxTabText - 1].isHighSurrogate() ? kMaxTabText - 1 : kMaxTabText);
    const QByteArray utf8 = text.toUtf8();
    dc.drawText(std::string_view(utf8.constData(), std::size_t(utf8.size())), &r,
                DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    dc.selectObject(oldFont);
}

void CIconTabCtrl::trackHot(const QPoint& at)
{
    // Every move restarts the timer. It is needed because the bar gets no more moves once the
    // mouse has left it, and the tab would stay hot.
    m_hotTimer.start(10, this);
    const int tab = m_bar->tabAt(at);
    // The old tab is marked for repainting while m_hot still names it. After this, m_hot is either
    // -1 or the tab under the mouse.
    if (m_hot >= 0 && tab != m_hot) {
        m_bar->update(m_bar->tabRect(m_hot));
        m_hot = -1;
    }
    if (tab >= 0 && tab != m_hot && IsTabEnabled(tab)) {
        m_hot = tab;
        m_bar->update(m_bar->tabRect(tab));
    }
}

void CIconTabCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_hotTimer.timerId())
        return QWidget::timerEvent(event);
    const QPoint at = m_bar->mapFromGlobal(QCursor::pos());
    // While the mouse rests on the hot tab the timer keeps running and checks again; once it has
    // left, the timer stops until the next move over the bar.
    if (m_hot < 0 || !m_bar->tabRect(m_hot).contains(at)) {
        m_hotTimer.stop();
        if (m_hot >= 0)
            m_bar->update(m_bar->tabRect(m_hot));
        m_hot = -1;
    }
}

bool CIconTabCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar && m_hotTracking && event->type() == QEvent::MouseMove)
        trackHot(static_cast<QMouseEvent*>(event)->position().toPoint());
    // The move is observed, not consumed, so the bar still handles it.
    return QWidget::eventFilter(watched, event);
}

void CIconTabCtrl::layoutBar()
{
    // The bar spans the full width at its own preferred height; the pages are not resized with the
    // control.
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
}

void CIconTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

} // namespace qm::panes
