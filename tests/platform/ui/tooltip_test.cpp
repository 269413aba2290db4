// SPDX-License-Identifier: MIT
// The tooltip window: tools, relayed mouse events, the delay and the font.
#include "platform/ui/tooltip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <QLabel>
#include <QToolTip>
#include <QWidget>

#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"

namespace plat::ui::test {
namespace {

// Fires only when the test says so.
class ManualTimer : public ToolTipWindow::DelayTimer {
public:
    // Keeps the delay and the callback and lets no time pass. Starting again replaces the earlier
    // wait, so at most one is ever pending.
    void start(int ms, std::function<void()> due) override
    {
        armedMs = ms;
        m_due = std::move(due);
    }
    // Dropping the callback is what cancels the wait: a later fire() finds nothing to run.
    void stop() override
    {
        armedMs = 0;
        m_due = nullptr;
    }
    bool armed() const { return bool(m_due); }
    void fire()
    {
        // The callback is taken out and the state cleared before it runs, because it may call
        // start() itself: showing a tip arms the auto-hide wait on this same timer. Clearing
        // afterwards would wipe out that new wait. With nothing armed, firing does nothing.
        auto due = std::move(m_due);
        m_due = nullptr;
        armedMs = 0;
        if (due)
            due();
    }

    // Delay of the pending wait in milliseconds, back to 0 once it is stopped or fired.
    int armedMs = 0;

private:
    std::function<void()> m_due;
};

// The window the tools belong to, placed away from the screen's origin.
class Owner : public QWidget, public Window {
public:
    Owner()
    {
        // An origin other than (0, 0) makes client and screen coordinates differ, so a popup
        // placed without the conversion would fail the position check.
        setGeometry(100, 200, 300, 300);
        Window::create();
    }
    // Destroyed in the destructor body, while this class's windowProc is still the override that
    // gets called; after the body the bases are taken apart.
    ~Owner() override { Window::destroy(); }
    LRESULT windowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

class ToolTipTest : public testing::Test {
protected:
    // Window and id together name a tool, so tests with several tools of one owner must pass
    // different ids. cbSize keeps the value that TOOLINFO gives it.
    TOOLINFO tool(RECT rect, std::string text, std::uintptr_t id = 0) const
    {
        TOOLINFO t;
        t.hwnd = owner.hwnd();
        t.uId = id;
        t.rect = rect;
        t.text = std::move(text);
        return t;
    }
    LRESULT send(UINT message, const TOOLINFO& t)
    {
        // The record travels by address and the call returns only after it was handled, so a
        // temporary TOOLINFO is good enough as argument.
        return sendMessage(tip.hwnd(), message, 0, reinterpret_cast<LPARAM>(&t));
    }
    // x and y are in the client coordinates of the window the event is for, which is the owner
    // unless another one is given.
    void relay(UINT message, LONG x, LONG y, HWND over = nullptr)
    {
        RelayedMouseEvent e{over ? over : owner.hwnd(), message, x, y};
        sendMessage(tip.hwnd(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&e));
    }
    // The pointer comes to rest at (x, y).
    void rest(LONG x, LONG y)
    {
        relay(WM_MOUSEMOVE, x, y);
        // Does nothing if the move armed no wait, so this also serves tests that expect no tip.
        // Call it only while no tip is showing: otherwise the pending wait is the auto-hide one,
        // and firing it takes the tip down.
        timer->fire();
    }
    // Null while there is no popup, and also if the popup is not a QLabel.
    const QLabel* label() const { return qobject_cast<const QLabel*>(tip.popup()); }

    Owner owner;
    ManualTimer* timer = new ManualTimer; // owned by tip
    // Declared last because it needs the two members above. Members are destroyed in reverse
    // order, so here the tip goes before its owner; ToolTipOwnerTest covers the opposite order.
    ToolTipWindow tip{&owner, std::unique_ptr<ManualTimer>(timer)};
};

// Right and bottom are exclusive: the tool covers 10 to 29 on both axes.
const RECT kRect{10, 10, 30, 30};

TEST_F(ToolTipTest, RestingInAToolShowsItsTextNearThePointUntilThePointerLeaves)
{
    ASSERT_TRUE(isWindow(tip.hwnd()));
    EXPECT_TRUE(tip.isActive()) << "active from creation";
    ASSERT_EQ(send(TTM_ADDTOOL, tool(kRect, "Node <b>one</b> & co")), TRUE);
    EXPECT_EQ(tip.toolCount(), 1);

    relay(WM_MOUSEMOVE, 20, 20);
    EXPECT_FALSE(tip.isShowing()) << "not before the delay";
    EXPECT_EQ(timer->armedMs, ToolTipWindow::initialDelayMs);
    timer->fire();
    ASSERT_TRUE(tip.isShowing());
    EXPECT_EQ(tip.text(), "Node <b>one</b> & co");
    ASSERT_NE(label(), nullptr);
    EXPECT_TRUE(label()->isVisible());
    EXPECT_EQ(label()->text(), QStringLiteral("Node <b>one</b> & co"));
    // With QLabel's automatic format the tags would be taken as rich text and vanish from the
    // display.
    EXPECT_EQ(label()->textFormat(), Qt::PlainText);
    // The owner sits at (100, 200), so the client point (20, 20) is (120, 220) on the screen, and
    // the popup's offset is added to that.
    EXPECT_EQ(label()->pos(), owner.mapToGlobal(QPoint(20, 20)) +
                                  QPoint(ToolTipWindow::popupOffsetX, ToolTipWindow::popupOffsetY));

    relay(WM_MOUSEMOVE, 25, 26);
    relay(WM_LBUTTONUP, 25, 26);
    EXPECT_TRUE(tip.isShowing()) << "moving inside the tool keeps the tip";

    relay(WM_MOUSEMOVE, 40, 40);
    EXPECT_FALSE(tip.isShowing());
    EXPECT_FALSE(label()->isVisible());
    EXPECT_EQ(tip.text(), "");
    // Leaving must cancel the auto-hide wait too, which was armed when the tip appeared.
    EXPECT_FALSE(timer->armed());
}

TEST_F(ToolTipTest, OnlyMouseEventsInsideTheRectangleOfTheToolsOwnerShowATip)
{
    send(TTM_ADDTOOL, tool(kRect, "tip"));
    // Its event uses a point inside kRect, so only the window handle can make the tip stay away.
    Owner stranger;
    struct Case {
        const char* name;
        UINT message;
        LONG x, y;
        HWND over; // null: the tool's owner
        bool shows;
    };
    const Case cases[] = {
        {"top-left corner", WM_MOUSEMOVE, 10, 10, nullptr, true},
        {"last pixel inside", WM_MOUSEMOVE, 29, 29, nullptr, true},
        {"right edge excluded", WM_MOUSEMOVE, 30, 20, nullptr, false},
        {"bottom edge excluded", WM_MOUSEMOVE, 20, 30, nullptr, false},
        {"left of it", WM_MOUSEMOVE, 9, 20, nullptr, false},
        {"above it", WM_MOUSEMOVE, 20, 9, nullptr, false},
        {"over another window", WM_MOUSEMOVE, 20, 20, stranger.hwnd(), false},
        {"not a mouse message", WM_USER, 20, 20, nullptr, false},
        {"button up inside", WM_LBUTTONUP, 20, 20, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay(c.message, c.x, c.y, c.over);
        EXPECT_EQ(timer->armed(), c.shows);
        timer->fire();
        EXPECT_EQ(tip.isShowing(), c.shows);
        // Leaving also ends the auto-hide wait of a tip that was shown; left armed, it would make
        // the next case's armed() check true.
        relay(WM_MOUSEMOVE, 200, 200); // away, for the next case
        ASSERT_FALSE(tip.isShowing());
    }
    RelayedMouseEvent* none = nullptr;
    EXPECT_EQ(sendMessage(tip.hwnd(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(none)), 0);
}

TEST_F(ToolTipTest, InactiveWindowNeverShows)
{
    send(TTM_ADDTOOL, tool(kRect, "tip"));
    rest(20, 20);
    ASSERT_TRUE(tip.isShowing());

    sendMessage(tip.hwnd(), TTM_ACTIVATE, FALSE, 0);
    EXPECT_FALSE(tip.isActive());
    EXPECT_FALSE(tip.isShowing()) << "deactivating hides the tip";
    rest(21, 21);
    EXPECT_FALSE(tip.isShowing());

    sendMessage(tip.hwnd(), TTM_ACTIVATE, TRUE, 0);
    // The move only arms the wait. Deactivation comes between arming and firing, so the tip must
    // not appear even though the pointer is still inside the tool.
    relay(WM_MOUSEMOVE, 22, 22);
    sendMessage(tip.hwnd(), TTM_ACTIVATE, FALSE, 0);
    timer->fire();
    EXPECT_FALSE(tip.isShowing()) << "deactivated while waiting";

    sendMessage(tip.hwnd(), TTM_ACTIVATE, TRUE, 0);
    EXPECT_TRUE(tip.isActive());
    // The pointer has not left the tool since the first tip, so deactivating, unlike a button
    // press, does not keep the tip away afterwards.
    rest(23, 23);
    EXPECT_TRUE(tip.isShowing());
}

TEST_F(ToolTipTest, DeletingAToolHidesItsTipAndCancelsItsWait)
{
    const TOOLINFO one = tool(kRect, "one", 1);
    const TOOLINFO two = tool({50, 50, 70, 70}, "two", 2);
    send(TTM_ADDTOOL, one);
    send(TTM_ADDTOOL, two);
    rest(20, 20);
    ASSERT_EQ(tip.text(), "one");

    EXPECT_EQ(send(TTM_DELTOOL, two), TRUE);
    EXPECT_EQ(tip.text(), "one") << "another tool's removal leaves the tip";
    EXPECT_EQ(send(TTM_DELTOOL, one), TRUE);
    EXPECT_FALSE(tip.isShowing());
    EXPECT_FALSE(label()->isVisible());
    EXPECT_EQ(tip.toolCount(), 0);
    EXPECT_EQ(send(TTM_DELTOOL, one), FALSE) << "already gone";

    send(TTM_ADDTOOL, one);
    relay(WM_MOUSEMOVE, 20, 20);
    send(TTM_DELTOOL, one);
    timer->fire();
    EXPECT_FALSE(tip.isShowing()) << "deleted while waiting";
}

TEST_F(ToolTipTest, RecordsOfAnotherSizeAreRefused)
{
    send(TTM_ADDTOOL, tool(kRect, "kept"));
    for (UINT message : {TTM_ADDTOOL, TTM_DELTOOL, TTM_NEWTOOLRECT, TTM_UPDATETIPTEXT}) {
        SCOPED_TRACE(message);
        for (UINT size : {0u, 40u, 48u}) {
            // Window and id match the registered tool, so a refusal can only come from the size.
            // An accepted record would show below: as a missing tool, as a rectangle that contains
            // (50, 50), or as the text "changed".
            TOOLINFO t = tool({0, 0, 100, 100}, "changed");
            t.cbSize = size;
            EXPECT_EQ(send(message, t), FALSE) << size;
        }
        EXPECT_EQ(sendMessage(tip.hwnd(), message, 0, 0), FALSE) << "null record";
    }
    EXPECT_EQ(tip.toolCount(), 1);
    relay(WM_MOUSEMOVE, 50, 50);
    EXPECT_FALSE(timer->armed()) << "the rectangle did not change";
    rest(20, 20);
    EXPECT_EQ(tip.text(), "kept");
}

TEST_F(ToolTipTest, ToolRectangleAndTextFollowTheirUpdates)
{
    TOOLINFO t = tool(kRect, "old");
    send(TTM_ADDTOOL, t);
    relay(WM_MOUSEMOVE, 20, 20);
    // The pointer rests at (20, 20), outside the new rectangle, so the wait armed for the old one
    // must not end in a tip.
    t.rect = {100, 100, 120, 120};
    ASSERT_EQ(send(TTM_NEWTOOLRECT, t), TRUE);
    timer->fire();
    EXPECT_FALSE(tip.isShowing()) << "the tool moved away from the pointer while it waited";

    rest(110, 110);
    ASSERT_TRUE(tip.isShowing());
    t.text = "new";
    // Sent while the tip is up: the stored text and the visible label must both change without
    // another mouse event.
    ASSERT_EQ(send(TTM_UPDATETIPTEXT, t), TRUE);
    EXPECT_EQ(tip.text(), "new");
    EXPECT_EQ(label()->text(), QStringLiteral("new"));

    t.text = "newer";
    EXPECT_EQ(send(TTM_ADDTOOL, t), TRUE) << "same owner and id: replaced";
    EXPECT_EQ(tip.toolCount(), 1);
    EXPECT_EQ(label()->text(), QStringLiteral("newer"));

    TOOLINFO unknown = tool(kRect, "x", 9);
    EXPECT_EQ(send(TTM_NEWTOOLRECT, unknown), FALSE);
    EXPECT_EQ(send(TTM_UPDATETIPTEXT, unknown), FALSE);
}

TEST_F(ToolTipTest, MovingIntoAnotherToolSwitchesTheTipAtOnce)
{
    send(TTM_ADDTOOL, tool(kRect, "one", 1));
    // The rectangles touch at x = 30, which belongs to this tool only. The timer is not fired
    // after the move to (35, 20), so the switch has to come from the move itself.
    send(TTM_ADDTOOL, tool({30, 10, 50, 30}, "two", 2));
    rest(20, 20);
    relay(WM_MOUSEMOVE, 35, 20);
    EXPECT_TRUE(tip.isShowing());
    EXPECT_EQ(tip.text(), "two");
}

TEST_F(ToolTipTest, PressOrTimeoutHidesTheTipUntilThePointerLeavesTheTool)
{
    send(TTM_ADDTOOL, tool(kRect, "tip"));
    for (UINT press : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_LBUTTONDBLCLK}) {
        SCOPED_TRACE(press);
        rest(20, 20);
        ASSERT_TRUE(tip.isShowing());
        relay(press, 20, 20);
        EXPECT_FALSE(tip.isShowing());
        relay(WM_MOUSEMOVE, 21, 21);
        EXPECT_FALSE(timer->armed());
        // Leaving the tool lifts the suppression; without this the next press would start with no
        // tip to hide.
        relay(WM_MOUSEMOVE, 40, 40);
    }

    rest(20, 20);
    // Firing the first delay showed the tip and armed the same timer again, now with the auto-hide
    // time.
    EXPECT_EQ(timer->armedMs, ToolTipWindow::autoPopMs);
    timer->fire();
    EXPECT_FALSE(tip.isShowing()) << "hidden after showing for a while";
    rest(21, 21);
    EXPECT_FALSE(tip.isShowing());
    relay(WM_MOUSEMOVE, 40, 40);
    rest(20, 20);
    EXPECT_TRUE(tip.isShowing()) << "back after leaving and coming in again";

    EXPECT_EQ(sendMessage(tip.hwnd(), TTM_POP, 0, 0), 0);
    EXPECT_FALSE(tip.isShowing());
    // Still inside the tool and without leaving it first, in contrast to the press and the timeout
    // above.
    rest(22, 22);
    EXPECT_TRUE(tip.isShowing()) << "popping does not keep the tip away";
}

// The popup is a child of the owner window, which may be deleted first.
TEST(ToolTipOwnerTest, OwnerDeletedFirstTakesThePopupAlong)
{
    auto owner = std::make_unique<Owner>();
    auto* timer = new ManualTimer;
    // The owner is held by pointer here so that it can be destroyed while the tip lives on.
    ToolTipWindow tip(owner.get(), std::unique_ptr<ManualTimer>(timer));
    TOOLINFO t;
    t.hwnd = owner->hwnd();
    t.rect = kRect;
    t.text = "tip";
    sendMessage(tip.hwnd(), TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&t));
    RelayedMouseEvent e{owner->hwnd(), WM_MOUSEMOVE, 20, 20};
    sendMessage(tip.hwnd(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&e));
    timer->fire();
    ASSERT_NE(tip.popup(), nullptr);
    EXPECT_EQ(tip.popup()->parentWidget(), owner.get());

    // Qt deletes child widgets with their parent, so the tip must notice that its label is gone.
    // The messages below have to be answered without touching it, and the tool is still found by
    // its recorded window handle.
    owner.reset();
    EXPECT_EQ(tip.popup(), nullptr);
    t.text = "still answered";
    EXPECT_EQ(sendMessage(tip.hwnd(), TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&t)), TRUE);
    EXPECT_EQ(sendMessage(tip.hwnd(), TTM_POP, 0, 0), 0);
    EXPECT_FALSE(tip.isShowing());
}

// A negative height asks for a character height in pixels, so -20 comes back as pixel size 20 in
// the font test.
LOGFONT logFont(const char* face, LONG height)
{
    LOGFONT lf;
    lf.lfHeight = height;
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

TEST_F(ToolTipTest, FontIsRecordedHeldAndUsedByThePopup)
{
    // Taken before any font is made, so equal counts later mean that each object created here was
    // released.
    const long liveBefore = gdi::GdiObject::liveCount();
    HFONT font = gdi::createFontIndirect(logFont("Arial", -20));
    EXPECT_EQ(tip.font(), 0u);
    EXPECT_EQ(sendMessage(tip.hwnd(), WM_SETFONT, font, TRUE), 0);
    EXPECT_EQ(tip.font(), font);
    gdi::deleteObject(font); // its creator lets go; the window still uses it

    send(TTM_ADDTOOL, tool(kRect, "tip"));
    rest(20, 20);
    EXPECT_EQ(label()->font().pixelSize(), 20);
    EXPECT_EQ(label()->font().family(), gdi::familyForFace("Arial"));

    HBRUSH brush = gdi::createSolidBrush(0);
    sendMessage(tip.hwnd(), WM_SETFONT, brush, TRUE);
    EXPECT_EQ(tip.font(), font) << "not a font: ignored";
    gdi::deleteObject(brush);

    // A zero handle drops the recorded font. The creator already let go of it, so the window held
    // the last use and the live count can return to its start.
    sendMessage(tip.hwnd(), WM_SETFONT, 0, TRUE);
    EXPECT_EQ(tip.font(), 0u);
    EXPECT_EQ(label()->font(), QToolTip::font()) << "redrawn in the default font at once";
    EXPECT_EQ(gdi::GdiObject::liveCount(), liveBefore) << "the replaced font was let go";

    // A window that goes lets its font go too.
    {
        // Has no owner window and is never shown. The inner scope destroys it before the count is
        // compared, and by then it is the only holder of its font.
        ToolTipWindow other(nullptr, std::make_unique<ManualTimer>());
        HFONT held = gdi::createFontIndirect(logFont("Tahoma", -11));
        sendMessage(other.hwnd(), WM_SETFONT, held, FALSE);
        gdi::deleteObject(held);
    }
    EXPECT_EQ(gdi::GdiObject::liveCount(), liveBefore);
}

} // namespace
} // namespace plat::ui::test
