// SPDX-License-Identifier: MIT
// The palette pop-ups: a small resizable tool window of the main frame with tabs of swatches.
// Pressing a swatch posts it to the button that opened the pop-up; dragging on over further
// swatches keeps posting them. CPalettePane is the pop-ups' common part (tabs, the swatch grid,
// the protocol with the holder button); ColorPalettePage (colorpalettepage.h) shows colours
// (layout 202), CImagePalettePane (imagepalettepane.h) images (206).
//
//   qm::panes::ColorPalettePage colours(frame, sources);     // colorpalettepage.h
//   qm::panes::setFramePalettePopup(qm::panes::PaletteKind::Color, &colours);
//   colours.SetDocument(doc);            // a new document: tab 0 reloads
//
// The window exists only while the pop-up is open: a close request destroys it (its placement
// saved) and the next Open makes it again.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/gdi/gdi.h"
#include "studio/panes/dynamicdialog.h"
#include "studio/panes/palettepopup.h"

class QTabBar;

namespace plat::appfw {
class Document;
}
namespace plat::gdi {
class Canvas;
}

namespace qm::panes {

class CPalettePane;

// The cells of a palette: laid out in the client area as large as they fit, hit by the mouse.
class CSwatchGrid : public QWidget {
public:
    static constexpr int kGap = 2;

    // The layout of `count` cells in a client area of `width` x `height` pixels.
    struct Layout {
        int cellWidth = 0, cellHeight = 0;
        int columns = 1, rows = 1; // rows used
    };
    static Layout layoutFor(int width, int height, int count);

    CSwatchGrid(CPalettePane* pane, QWidget* parent);

    void SetCount(int count);
    int count() const { return m_count; }
    // Marks cell `index` (-1: none) and repaints.
    void SetMarked(int index);
    int marked() const { return m_marked; }
    const Layout& layout() const { return m_layout; }
    // The cell at a client point, -1 for none.
    int HitTest(QPoint point) const;
    QRect cellRect(int index) const;
    bool tracking() const { return m_tracking; }

    // Paints the grid into `dc` (the client area), as the widget shows it.
    void paintCells(plat::gdi::Canvas& dc);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    void track(QPoint point);

    CPalettePane* m_pane;
    int m_count = 0;
    int m_marked = -1;
    QPoint m_last;
    Layout m_layout;
    bool m_tracking = false;
};

// The tab control of a palette pop-up: a row of tabs over a framed display area.
class PaletteTabs : public QWidget {
public:
    explicit PaletteTabs(QWidget* parent);
    QTabBar* tabBar() const { return m_bar; }
    // The display area below the tabs, in the control's coordinates.
    QRect displayRect() const;
    // Lays the row of tabs across the top at its height now (which the first tab sets).
    void layoutBar();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTabBar* m_bar;
};

class CPalettePane : public PalettePopup, public plat::ui::Window {
public:
    static constexpr int kTabControl = 1214;
    static constexpr int kMoreButton = 1215;
    static constexpr int kGridControl = 1216;

    // A pop-up from layout `templateId`, a tool window of `frame`.
    CPalettePane(unsigned templateId, QWidget* frame);
    ~CPalettePane() override;

    // PalettePopup
    void Open(HWND holder, QWidget* anchor, unsigned titleId, UINT choiceMessage,
              UINT closedMessage, unsigned noImageCaptionId = 0) override;
    void SetCurrent(COLORREF colour, bool noValue = false) override;
    void SetCurrent(const QString& imageName, bool noValue = false) override;
    void Close() override;
    bool IsOpenFor(HWND holder) const override;

    // The active document, or none: none closes the pop-up; a new one refreshes it (mode 0).
    void SetDocument(plat::appfw::Document* document);
    plat::appfw::Document* document() const { return m_document; }
    // Mode 0: the document's set changed (tab 0 reloads); 1: a set's list changed (tabs 0 and
    // 1 recount); 2: tab 0 recounts. Every mode marks the holder's value again.
    void Refresh(int mode);

    // The window while the pop-up is open, else null.
    cdxCDynamicDialog* window() const;
    CSwatchGrid* grid() const { return m_grid; }
    PaletteTabs* tabs() const { return m_tabs; }
    int currentTab() const { return m_tab; }
    bool noValue() const { return m_noValue; }
    HWND holder() const { return m_holder; }
    UINT choiceMessage() const { return m_choice; }
    // Selects tab `index` as a user would.
    void SelectTab(int index);

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The pane's parts, in the order of the original's virtual table.
    virtual void DrawCell(int index, plat::gdi::Canvas& dc, const RECT& rect) = 0;
    virtual void FillTabs(int first) = 0;
    virtual void InitPane() {}
    virtual void LoadTab(int index) = 0;
    virtual int GetCellCount() = 0;
    virtual int GetCurrentIndex() = 0;
    virtual void OnCellClicked(int index, bool newChoice);
    virtual void OnMore() = 0;

protected:
    class Window;
    friend class Window;

    // Inserts a tab at the end.
    void addTab(const QString& text);
    QString tabText(int index) const;
    // Marks the holder's value: on the tab showing, else on tab 0 when it holds it.
    void markValue();
    void setNoValue(bool noValue) { m_noValue = noValue; }
    // The parent the pane's own dialogs take: the frame.
    QWidget* dialogParent() const;
    // Runs after the window is built: the layout's extra controls.
    virtual void initWindow() {}
    // Posts to the pane itself; handled after what is queued now.
    void postSelf(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A message the pane posted itself (WM_APP + 10 and up), for the derived panes.
    virtual void onSelfMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void closeRequest();
    void placeGrid();
    // Moves the window beside `anchor` (the button that opened it), keeping its size.
    void placeBeside(QWidget* anchor);
    void buildWindow();

    unsigned m_templateId;
    QPointer<QWidget> m_frame;
    std::unique_ptr<Window> m_window;
    CSwatchGrid* m_grid = nullptr;
    PaletteTabs* m_tabs = nullptr;
    HWND m_holder = nullptr;
    UINT m_choice = 0;
    UINT m_closed = 0;
    plat::appfw::Document* m_document = nullptr;
    int m_tab = 0;
    bool m_noValue = true;
    bool m_selecting = false;
};

// The files of `folder` whose names end in `suffix` (compared without case), sorted by the
// names' bytes, sub-folders skipped; full paths joined with "/".
std::vector<QString> paletteFiles(const QString& folder, const QString& suffix);
// The sub-folders of `folder` (not "." or ".."), sorted and joined the same way.
std::vector<QString> paletteFolders(const QString& folder);

} // namespace qm::panes
