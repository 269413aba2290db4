// SPDX-License-Identifier: MIT
#include "studio/panes/palettepane.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

#include "platform/appfw/resources.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/objects.h"
#include "studio/panes/placement.h"
#include "studio/res/ids.h"

namespace qm::panes {

using namespace plat::gdi;

namespace {

// The close request the pane posts itself.
constexpr UINT kCloseRequest = WM_APP + 10;

} // namespace

// ---- CSwatchGrid

CSwatchGrid::Layout CSwatchGrid::layoutFor(int width, int height, int count)
{
    const int w = width - 2 * kGap, h = height - 2 * kGap;
    int side = count > 0 && w > 0 && h > 0
                   ? int(std::floor(std::sqrt(double(w) * double(h) / count)))
                   : 10;
    int columns = 0, rows = 0;
    for (;;) {
        columns = std::max((w + kGap) / (side + kGap), 1);
        rows = std::max((h + kGap) / (side + kGap), 1);
        if (columns * rows >= count || side < 5)
            break;
        --side;
    }
    Layout out;
    out.columns = columns;
    out.rows = std::max((count - 1) / columns + 1, 1);
    // At least one pixel, so that a hit never divides by a zero stride.
    out.cellWidth = std::max((w + kGap) / out.columns - kGap, 1);
    out.cellHeight = std::max((h + kGap) / out.rows - kGap, 1);
    return out;
}

CSwatchGrid::CSwatchGrid(CPalettePane* pane, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
}

void CSwatchGrid::relayout()
{
    m_layout = layoutFor(width(), height(), m_count);
}

void CSwatchGrid::SetCount(int count)
{
    m_count = std::max(count, 0);
    if (m_marked >= m_count)
        m_marked = -1;
    relayout();
    update();
}

void CSwatchGrid::SetMarked(int index)
{
    m_marked = index >= 0 && index < m_count ? index : -1;
    update();
}

QRect CSwatchGrid::cellRect(int index) const
{
    const int column = index % m_layout.columns, row = index / m_layout.columns;
    return QRect((m_layout.cellWidth + kGap) * column + kGap,
                 (m_layout.cellHeight + kGap) * row + kGap, m_layout.cellWidth,
                 m_layout.cellHeight);
}

int CSwatchGrid::HitTest(QPoint p) const
{
    if (!rect().contains(p))
        return -1;
    const int column = (p.x() - kGap) / (m_layout.cellWidth + kGap);
    const int row = (p.y() - kGap) / (m_layout.cellHeight + kGap);
    const int index = row * m_layout.columns + column;
    if (column >= m_layout.columns || index >= m_count)
        return -1;
    return index;
}

void CSwatchGrid::paintCells(Canvas& dc)
{
    HBRUSH face = createSolidBrush(GetSysColor(COLOR_BTNFACE));
    dc.fillRect(RECT{0, 0, width(), height()}, face);
    deleteObject(face);
    HPEN grey = createPen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    HGDIOBJ oldPen = dc.selectObject(grey);
    HGDIOBJ oldBrush = dc.selectObject(getStockObject(WHITE_BRUSH));
    for (int i = 0; i < m_count; ++i) {
        const QRect r = cellRect(i);
        if (r.bottom() + 1 > height())
            break;
        m_pane->DrawCell(i, dc, RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    if (m_marked >= 0) {
        const QRect r = cellRect(m_marked);
        dc.selectObject(getStockObject(NULL_BRUSH));
        dc.selectObject(getStockObject(WHITE_PEN));
        dc.rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        dc.selectObject(getStockObject(BLACK_PEN));
        dc.rectangle(r.left() - 1, r.top() - 1, r.right() + 2, r.bottom() + 2);
        dc.rectangle(r.left() - 2, r.top() - 2, r.right() + 3, r.bottom() + 3);
    }
    dc.selectObject(oldPen);
    dc.selectObject(oldBrush);
    deleteObject(grey);
}

void CSwatchGrid::paintEvent(QPaintEvent*)
{
    Canvas dc(this, 96, 96, DT_RASDISPLAY);
    paintCells(dc);
}

void CSwatchGrid::resizeEvent(QResizeEvent*)
{
    relayout();
}

void CSwatchGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tracking = true;
    m_last = event->position().toPoint();
    const int index = HitTest(m_last);
    if (index >= 0) {
        SetMarked(index);
        repaint();
        m_pane->OnCellClicked(index, true);
    }
}

void CSwatchGrid::track(QPoint p)
{
    if (std::abs(p.x() - m_last.x()) <= 2 && std::abs(p.y() - m_last.y()) <= 2)
        return;
    const int index = HitTest(p);
    if (index < 0)
        return;
    SetMarked(index);
    m_pane->OnCellClicked(index, false);
    m_last = p;
}

void CSwatchGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking)
        track(event->position().toPoint());
}

void CSwatchGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    track(event->position().toPoint());
    m_tracking = false;
}

// ---- PaletteTabs

PaletteTabs::PaletteTabs(QWidget* parent)
    : QWidget(parent)
    , m_bar(new QTabBar(this))
{
    m_bar->setExpanding(false);
    m_bar->setUsesScrollButtons(true);
    m_bar->setDrawBase(false);
    m_bar->setElideMode(Qt::ElideNone);
}

QRect PaletteTabs::displayRect() const
{
    const int top = m_bar->sizeHint().height();
    return QRect(2, top + 2, std::max(width() - 4, 0), std::max(height() - top - 4, 0));
}

void PaletteTabs::layoutBar()
{
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
}

void PaletteTabs::resizeEvent(QResizeEvent*)
{
    layoutBar();
}

bool PaletteTabs::event(QEvent* event)
{
    // The bar asks for a new layout when its tabs or font change its height.
    if (event->type() == QEvent::LayoutRequest)
        layoutBar();
    return QWidget::event(event);
}

void PaletteTabs::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, m_bar->height() - 1, width(), height() - m_bar->height() + 1);
    frame.tabBarSize = m_bar->size();
    frame.selectedTabRect = m_bar->tabRect(m_bar->currentIndex());
    p.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

// ---- CPalettePane

class CPalettePane::Window : public cdxCDynamicDialog {
public:
    // A size grip in the corner, and no full redraw while an edge is dragged.
    Window(CPalettePane& pane, unsigned templateId, QWidget* parent)
        : cdxCDynamicDialog(templateId, parent, kFreedomBoth, kLayoutSizeIcon | kLayoutNoFlicker)
        , m_pane(pane)
    {
        setWindowFlags(Qt::Tool);
        onCommand(kMoreButton, [this] { m_pane.OnMore(); });
    }

protected:
    bool onInitDialog() override
    {
        cdxCDynamicDialog::onInitDialog();
        addControl(kTabControl, LayoutMode::Stretch, LayoutMode::Stretch);
        addControl(kMoreButton, LayoutMode::Relative, LayoutMode::Move);
        m_pane.m_tabs = dynamic_cast<PaletteTabs*>(item(kTabControl));
        m_pane.m_grid = dynamic_cast<CSwatchGrid*>(item(kGridControl));
        if (m_pane.m_grid)
            m_pane.m_grid->raise();
        m_pane.InitPane();
        m_pane.initWindow();
        m_pane.addTab(plat::appfw::loadString(studio::kIdsThisFileTab));
        m_pane.addTab(plat::appfw::loadString(studio::kIdsRecentTab));
        m_pane.FillTabs(2);
        if (m_pane.m_tabs)
            connect(m_pane.m_tabs->tabBar(), &QTabBar::currentChanged, this, [this](int index) {
                if (!m_pane.m_selecting && index >= 0)
                    m_pane.SelectTab(index);
            });
        layoutControls();
        m_pane.placeGrid();
        m_pane.SelectTab(0);
        return true;
    }
    QWidget* createCustomControl(const plat::appfw::DialogControl& c, QWidget* parent) override
    {
        if (c.className == "SysTabControl32")
            return new PaletteTabs(parent);
        if (c.className == "CSwatchGrid")
            return new CSwatchGrid(&m_pane, parent);
        return nullptr;
    }
    // Enter chooses nothing; Escape and the close box ask the pane to close.
    void onOK() override {}
    void onCancel() override { m_pane.Close(); }
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        m_pane.Close();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        cdxCDynamicDialog::resizeEvent(event);
        m_pane.placeGrid();
    }

private:
    CPalettePane& m_pane;
};

CPalettePane::CPalettePane(unsigned templateId, QWidget* frame)
    : m_templateId(templateId)
    , m_frame(frame)
{
    plat::ui::Window::create();
}

CPalettePane::~CPalettePane()
{
    plat::ui::Window::destroy();
    m_window.reset();
}

cdxCDynamicDialog* CPalettePane::window() const
{
    return m_window.get();
}

QWidget* CPalettePane::dialogParent() const
{
    // The frame outlives the pop-up's window, which a close request deletes even while one of
    // the pane's modal dialogs runs.
    return m_frame ? m_frame.data() : static_cast<QWidget*>(m_window.get());
}

void CPalettePane::buildWindow()
{
    m_window = std::make_unique<Window>(*this, m_templateId, m_frame);
    m_window->create();
}

void CPalettePane::Open(HWND holder, QWidget* anchor, unsigned titleId, UINT choiceMessage,
                        UINT closedMessage, unsigned)
{
    if (m_holder && m_holder != holder)
        plat::ui::sendMessage(m_holder, m_closed, 0, 0);
    m_holder = holder;
    m_choice = choiceMessage;
    m_closed = closedMessage;
    if (!m_window)
        buildWindow();
    m_window->setWindowTitle(plat::appfw::loadString(titleId));
    placeBeside(anchor);
    m_window->show();
    // Shown, the window has its frame: the frame, not only the client area, goes beside.
    placeBeside(anchor);
    m_window->raise();
}

void CPalettePane::placeBeside(QWidget* anchor)
{
    if (!m_window || !anchor)
        return;
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QRect area;
    if (const QScreen* screen = QGuiApplication::screenAt(button.center()))
        area = screen->availableGeometry();
    else if (const QScreen* screen = anchor->screen())
        area = screen->availableGeometry();
    // A window's position is its frame's.
    const QRect frame = m_window->isVisible() ? m_window->frameGeometry() : m_window->geometry();
    m_window->move(besideRect(frame.size(), button, area).topLeft());
}

void CPalettePane::SetCurrent(COLORREF, bool) {}

void CPalettePane::SetCurrent(const QString&, bool) {}

void CPalettePane::Close()
{
    if (m_window)
        postSelf(kCloseRequest);
}

bool CPalettePane::IsOpenFor(HWND holder) const
{
    return m_window && holder && m_holder == holder;
}

void CPalettePane::closeRequest()
{
    if (HWND holder = m_holder) {
        m_holder = nullptr;
        plat::ui::sendMessage(holder, m_closed, 0, 0);
    }
    m_grid = nullptr;
    m_tabs = nullptr;
    m_window.reset(); // saves the placement
}

void CPalettePane::postSelf(UINT message, WPARAM wParam, LPARAM lParam)
{
    plat::ui::postMessage(hwnd(), message, wParam, lParam);
}

LRESULT CPalettePane::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kCloseRequest) {
        if (m_window)
            closeRequest();
    } else {
        onSelfMessage(message, wParam, lParam);
    }
    return 0;
}

void CPalettePane::onSelfMessage(UINT, WPARAM, LPARAM) {}

void CPalettePane::SetDocument(plat::appfw::Document* document)
{
    const bool changed = document != m_document;
    m_document = document;
    if (!document) {
        m_noValue = true;
        Close();
    } else if (changed) {
        Refresh(0);
    }
}

void CPalettePane::Refresh(int mode)
{
    if (!m_window || !m_grid)
        return;
    const bool recount = mode == 0 ? m_tab == 0 : mode == 1 ? m_tab <= 1 : m_tab == 0;
    if (mode == 0 && recount)
        LoadTab(0);
    if (recount)
        m_grid->SetCount(GetCellCount());
    if (recount || mode != 2)
        markValue();
    m_grid->update();
}

void CPalettePane::addTab(const QString& text)
{
    if (m_tabs) {
        m_selecting = true;
        m_tabs->tabBar()->addTab(text);
        m_selecting = false;
        // The first tab gives the row its height: without it the row would stay empty until
        // the window is resized, and the grid would cover the tabs.
        m_tabs->layoutBar();
        placeGrid();
    }
}

QString CPalettePane::tabText(int index) const
{
    return m_tabs ? m_tabs->tabBar()->tabText(index) : QString();
}

void CPalettePane::placeGrid()
{
    if (m_grid && m_tabs) {
        const QRect display = m_tabs->displayRect();
        m_grid->setGeometry(
            QRect(m_tabs->mapTo(m_window.get(), display.topLeft()), display.size()));
    }
}

void CPalettePane::SelectTab(int index)
{
    if (!m_grid)
        return;
    m_tab = index;
    if (m_tabs && m_tabs->tabBar()->currentIndex() != index) {
        m_selecting = true;
        m_tabs->tabBar()->setCurrentIndex(index);
        m_selecting = false;
    }
    LoadTab(index);
    m_grid->SetCount(GetCellCount());
    m_grid->SetMarked(GetCurrentIndex());
    m_grid->update();
}

void CPalettePane::markValue()
{
    if (!m_grid)
        return;
    if (m_noValue) {
        m_grid->SetMarked(-1);
        return;
    }
    const int index = GetCurrentIndex();
    if (index >= 0) {
        m_grid->SetMarked(index);
        return;
    }
    if (m_tab != 0) {
        LoadTab(0);
        if (GetCurrentIndex() >= 0) {
            SelectTab(0);
            return;
        }
        LoadTab(m_tab);
    }
    m_grid->SetMarked(-1);
}

void CPalettePane::OnCellClicked(int, bool)
{
    m_noValue = false;
}

// ---- the palette folders

namespace {

// `names` of entries of `folder`, sorted by their bytes, as paths joined with "/".
std::vector<QString> sortedPaths(const QString& folder, std::vector<QString> names)
{
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    for (QString& name : names)
        name = base + name;
    return names;
}

} // namespace

std::vector<QString> paletteFiles(const QString& folder, const QString& suffix)
{
    std::vector<QString> names;
    if (folder.isEmpty())
        return names;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (info.fileName().endsWith(suffix, Qt::CaseInsensitive) &&
            info.fileName().size() > suffix.size())
            names.push_back(info.fileName());
    return sortedPaths(folder, std::move(names));
}

std::vector<QString> paletteFolders(const QString& folder)
{
    std::vector<QString> names;
    if (folder.isEmpty())
        return names;
    for (const QString& name :
         QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        names.push_back(name);
    return sortedPaths(folder, std::move(names));
}

} // namespace qm::panes
