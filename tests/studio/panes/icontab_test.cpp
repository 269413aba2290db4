// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>

#include "platform/gdi/imagelist.h"
#include "platform/gdi/recordingcanvas.h"
#include "studio/panes/icontab.h"

using qm::panes::CIconTabCtrl;

namespace {

// A control of three tabs A, B, C with their pages, shown.
struct Tabs {
    // The dialog is the parent of the control, and AddTab makes the control the parent of each
    // page, so no test deletes them by hand. It is declared before tabs because the control is
    // built on it.
    QWidget dialog;
    CIconTabCtrl* tabs = new CIconTabCtrl(&dialog);
    // Only the first n pointers are set; after Tabs(2), pages[2] must not be read. There are three
    // names, so n may be 3 at most.
    QWidget* pages[3];
    explicit Tabs(int n = 3)
    {
        tabs->setGeometry(0, 0, 300, 200);
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < n; ++i) {
            pages[i] = new QWidget;
            // The widths 50, 51 and 52 tell the pages apart and show that a page keeps its own
            // size.
            pages[i]->resize(50 + i, 40);
            EXPECT_EQ(tabs->AddTab(pages[i], QString::fromLatin1(names[i])), i);
        }
        dialog.resize(300, 200);
        dialog.show();
        // A widget counts as visible only when its ancestors are shown too, so the page checks
        // need the dialog up first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // Gives the index of the one visible page, or -1 for none. Comparing it with an index
    // therefore also proves that the other pages are hidden.
    int shownPage() const
    {
        int shown = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->page(i)->isVisible())
                shown = shown == -1 ? i : -2; // -2: more than one
        return shown;
    }
};

} // namespace

TEST(IconTabs, AddedTabsShowTheFirstPageAtTheOffsetAndStartEnabled)
{
    Tabs t(2);
    EXPECT_EQ(t.tabs->currentIndex(), 0);
    EXPECT_TRUE(t.pages[0]->isVisible());
    EXPECT_FALSE(t.pages[1]->isVisible());
    EXPECT_TRUE(t.tabs->IsTabEnabled(0));
    EXPECT_TRUE(t.tabs->IsTabEnabled(1));
    EXPECT_EQ(t.pages[1]->parentWidget(), t.tabs);
    // The page sits at the default offset 12, 30 and keeps its size of 50 + 1 by 40.
    EXPECT_EQ(t.pages[1]->geometry(), QRect(12, 30, 51, 40));
    t.tabs->SetPageOffset(5, 6);
    QWidget* late = new QWidget;
    t.tabs->AddTab(late, QStringLiteral("Late"));
    EXPECT_EQ(late->pos(), QPoint(5, 6));
    EXPECT_FALSE(late->isVisible());
}

TEST(IconTabs, ADisabledTabCannotBeChosen)
{
    Tabs t;
    t.tabs->EnableTab(1, false);
    EXPECT_FALSE(t.tabs->IsTabEnabled(1));
    QTest::mouseClick(t.tabs->tabBar(), Qt::LeftButton, {}, t.tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(t.tabs->currentIndex(), 0);
    EXPECT_EQ(t.shownPage(), 0);
    // However the bar is told, it goes back.
    t.tabs->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(t.tabs->currentIndex(), 0);
    EXPECT_EQ(t.shownPage(), 0);
    EXPECT_FALSE(t.tabs->SelectTab(1));
    // An index outside the tabs is refused with false, as a disabled tab is.
    EXPECT_FALSE(t.tabs->SelectTab(7));
    EXPECT_FALSE(t.tabs->IsTabEnabled(-1));

    QTest::mouseClick(t.tabs->tabBar(), Qt::LeftButton, {}, t.tabs->tabBar()->tabRect(2).center());
    EXPECT_EQ(t.tabs->currentIndex(), 2);
    EXPECT_EQ(t.shownPage(), 2);
}

TEST(IconTabs, SelectingByIndexTextAndStepNeverWraps)
{
    Tabs t;
    // Selecting the current tab counts as success, although nothing changes.
    EXPECT_TRUE(t.tabs->SelectTab(0)); // already selected
    t.tabs->EnableTab(1, false);
    EXPECT_TRUE(t.tabs->SelectNextTab(true)); // skips B
    EXPECT_EQ(t.tabs->currentIndex(), 2);
    EXPECT_FALSE(t.tabs->SelectNextTab(true)); // the last enabled tab: no wrap
    EXPECT_EQ(t.tabs->currentIndex(), 2);
    EXPECT_EQ(t.shownPage(), 2);
    EXPECT_TRUE(t.tabs->SelectNextTab(false));
    EXPECT_EQ(t.tabs->currentIndex(), 0);
    EXPECT_FALSE(t.tabs->SelectNextTab(false));

    EXPECT_TRUE(t.tabs->SelectTabByText(QStringLiteral("C")));
    EXPECT_EQ(t.shownPage(), 2);
    // The text match is case-sensitive, unlike the face lookup in the font combo.
    EXPECT_FALSE(t.tabs->SelectTabByText(QStringLiteral("c")));
    EXPECT_FALSE(t.tabs->SelectTabByText(QStringLiteral("B"))); // disabled
    EXPECT_EQ(t.tabs->currentIndex(), 2);
}

TEST(IconTabs, SetTabReplacesThePageAndEnablesTheTab)
{
    Tabs t;
    // The tab is disabled first, so its enabled state afterwards can only come from SetTab.
    t.tabs->EnableTab(0, false);
    QWidget* fresh = new QWidget;
    ASSERT_TRUE(t.tabs->SetTab(0, fresh, QStringLiteral("New")));
    EXPECT_TRUE(t.tabs->IsTabEnabled(0));
    EXPECT_EQ(t.tabs->tabText(0), QStringLiteral("New"));
    EXPECT_EQ(t.tabs->page(0), fresh);
    EXPECT_EQ(fresh->pos(), QPoint(12, 30));
    // Tab 0 is selected: its new page shows, the old one is hidden.
    EXPECT_TRUE(fresh->isVisible());
    // The old page is read after it was replaced: SetTab hides it and leaves the object alive.
    EXPECT_FALSE(t.pages[0]->isVisible());
    ASSERT_TRUE(t.tabs->SetTab(2, new QWidget, QStringLiteral("Other")));
    EXPECT_FALSE(t.tabs->page(2)->isVisible());
    EXPECT_FALSE(t.tabs->SetTab(3, fresh, QString()));
}

// Deleting a tab must take its own flag with it, not the last one.
TEST(IconTabs, DeleteTabKeepsTheFlagsWithTheirTabs)
{
    Tabs t;
    // The flags are now on, off, on. Deleting A must leave off, on for B and C; dropping the last
    // flag instead would leave on, off.
    t.tabs->EnableTab(1, false);
    ASSERT_TRUE(t.tabs->DeleteTab(0));
    EXPECT_EQ(t.tabs->count(), 2);
    EXPECT_EQ(t.tabs->tabText(0), QStringLiteral("B"));
    EXPECT_FALSE(t.tabs->IsTabEnabled(0));
    EXPECT_TRUE(t.tabs->IsTabEnabled(1));
    EXPECT_FALSE(t.pages[0]->isVisible());
    EXPECT_EQ(t.tabs->currentIndex(), 1); // the bar moved on past the disabled B
    EXPECT_EQ(t.shownPage(), 1);
    EXPECT_FALSE(t.tabs->DeleteTab(2));
    t.tabs->DeleteAllTabs();
    EXPECT_EQ(t.tabs->count(), 0);
    EXPECT_FALSE(t.tabs->IsTabEnabled(0));
}

TEST(IconTabs, DrawingATabRecordsFaceIconAndTextCutAt63)
{
    Tabs t(2);
    plat::gdi::ImageList icons(16, 15);
    // The strip is 32 pixels wide, which makes two 16 pixel icons, so icon index 1 below is valid.
    QImage strip(32, 15, QImage::Format_RGB32);
    strip.fill(Qt::red);
    icons.add(strip);
    t.tabs->setImageList(&icons);
    const QString longText(70, u'x');
    t.tabs->SetTab(1, new QWidget, longText, 1);
    // This has to follow SetTab, which enables the tab again.
    t.tabs->EnableTab(1, false);

    plat::gdi::RecordingCanvas rec;
    SIZE space;
    // The width of a space is measured in the GUI font because the icon is expected one space in
    // from the left edge. Selecting and measuring add nothing to the recorded calls.
    HGDIOBJ old = rec.selectObject(plat::gdi::getStockObject(DEFAULT_GUI_FONT));
    rec.getTextExtentPoint32(" ", &space);
    rec.selectObject(old);
    t.tabs->drawTab(rec, 1, RECT{10, 0, 200, 24});
    const std::string text(63, 'x');
    const int x = 10 + space.cx;
    // The text starts 2 pixels before the icon's right edge, at x + 16 - 2, and is grey because
    // the tab is disabled. Of the 70 characters 63 are drawn.
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{
                               "FillRect [10,2,200,24] brush=D4D0C8",
                               "ImageList #1 at " + std::to_string(x) + ",5 16x15",
                               "DrawText \"" + text + "\" [" + std::to_string(x + 16 - 2) +
                                   ",2,200,24] fmt=0x25 fg=808080",
                           }));

    rec.clear();
    t.tabs->drawTab(rec, 0, RECT{0, 0, 40, 24}); // the selected tab, no icon
    ASSERT_EQ(rec.calls().size(), 2u);
    // Without an icon neither the space nor the icon width is added, so the text starts at 0 - 2 =
    // -2.
    EXPECT_EQ(rec.calls()[1], "DrawText \"A\" [-2,2,40,24] fmt=0x25 fg=000000");

    // A set hot colour turns tracking on; the tab under the mouse is drawn in it.
    t.tabs->SetHotColor(RGB(0, 0, 255));
    t.tabs->SelectTab(0);
    t.tabs->EnableTab(1, true);
    t.tabs->AddTab(new QWidget, QStringLiteral("Hot"));
    const QPoint at = t.tabs->tabBar()->tabRect(2).center();
    // The move is sent straight to the bar, so the test does not depend on where the real pointer
    // is.
    QMouseEvent move(QEvent::MouseMove, at, t.tabs->tabBar()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t.tabs->tabBar(), &move);
    EXPECT_EQ(t.tabs->hotTab(), 2);
    rec.clear();
    t.tabs->drawTab(rec, 2, RECT{0, 0, 40, 24});
    EXPECT_EQ(rec.calls().back(), "DrawText \"Hot\" [-2,2,40,24] fmt=0x25 fg=0000FF");
}
