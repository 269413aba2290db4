// SPDX-License-Identifier: MIT
// A tab control that owns one page widget per tab, shows only the selected tab's page, can turn
// single tabs off so that they cannot be selected, and draws its tabs itself: an optional icon
// of its image list, then the text.
//
//   auto* tabs = new qm::panes::CIconTabCtrl(dialog);
//   tabs->AddTab(textPage, plat::appfw::loadString(20062));
//   tabs->AddTab(colorPage, plat::appfw::loadString(20063));
//   tabs->EnableTab(1, false);          // "Color" cannot be chosen now
#pragma once

#include <vector>

#include <QBasicTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/gdi/gdi.h"

class QTabBar;

namespace plat::gdi {
class Canvas;
class ImageList;
} // namespace plat::gdi

namespace qm::panes {

class CIconTabCtrl : public QWidget {
public:
    explicit CIconTabCtrl(QWidget* parent = nullptr);
    ~CIconTabCtrl() override;

    // Appends a tab for `page` (made a child of the control, placed at the page offset with its
    // size kept; shown when it is the first tab, else hidden), labelled `text`, with icon
    // `image` of the image list (-1: none). The tab starts enabled. Answers its index.
    int AddTab(QWidget* page, const QString& text, int image = -1);
    // Replaces tab `index`'s page, text and icon; the new page is placed and hidden, the tab
    // enabled, and the selected tab's page shown (a replaced page that is not used by another
    // tab is hidden). False for an index out of range.
    bool SetTab(int index, QWidget* page, const QString& text, int image = -1);
    // Turns tab `index` on or off and repaints it when that changes.
    void EnableTab(int index, bool enable);
    // False for a disabled tab and for an index out of range.
    bool IsTabEnabled(int index) const;
    // True when `index` is selected already; false when it is disabled or out of range;
    // otherwise hides the current page, selects the tab and shows its page.
    bool SelectTab(int index);
    // Selects the first tab whose text is exactly `text`; false when none is.
    bool SelectTabByText(const QString& text);
    // Steps from the selected tab to the next enabled one forward or back, never wrapping; false
    // (nothing changes) when there is none.
    bool SelectNextTab(bool forward);
    // Removes tab `index` and its flag (its page is hidden, not deleted); false out of range.
    bool DeleteTab(int index);
    void DeleteAllTabs();
    // Where every page is placed inside the control; (12, 30) at first.
    void SetPageOffset(int x, int y);
    QPoint pageOffset() const { return m_pageOffset; }

    // Text colours of normal, selected and disabled tabs (the system's until set), and the hot
    // colour, which turns on hot tracking: the tab under the mouse is drawn in it.
    void SetNormalColor(COLORREF colour);
    void SetSelectedColor(COLORREF colour);
    void SetDisabledColor(COLORREF colour);
    void SetHotColor(COLORREF colour);
    bool isHotTracking() const { return m_hotTracking; }
    int hotTab() const { return m_hot; }

    // The icons drawn before the tabs' texts; the caller keeps the list alive (null: none).
    void setImageList(const plat::gdi::ImageList* images);

    int count() const;
    int currentIndex() const;
    QWidget* page(int index) const;
    QString tabText(int index) const;
    QTabBar* tabBar() const { return m_bar; }

    // Draws tab `index` into its item rectangle `item` of `canvas`.
    void drawTab(plat::gdi::Canvas& canvas, int index, const RECT& item) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class IconTabBar;
    struct Tab {
        QPointer<QWidget> page;
        int image = -1;
    };
    void placePage(QWidget* page);
    void showOnly(int index);
    void selectionChanged(int index);
    void trackHot(const QPoint& at);
    void layoutBar();

    QTabBar* m_bar = nullptr;
    std::vector<Tab> m_tabs;
    std::vector<DWORD> m_enabled; // one flag per tab, in tab order
    QPoint m_pageOffset{12, 30};
    int m_previous = -1;
    bool m_changing = false;
    const plat::gdi::ImageList* m_images = nullptr;
    COLORREF m_normal = 0, m_selected = 0, m_disabled = 0, m_hotColour = 0;
    bool m_normalSet = false, m_selectedSet = false, m_disabledSet = false;
    bool m_hotTracking = false;
    int m_hot = -1;
    QBasicTimer m_hotTimer;
};

} // namespace qm::panes
