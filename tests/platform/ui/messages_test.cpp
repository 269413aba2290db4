// SPDX-License-Identifier: MIT
// Window handles, posted and sent messages, and taking queued messages out.
#include "platform/ui/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>

namespace plat::ui::test {
namespace {

// Records every message it handles; `onMessage`, when set, runs inside the handler and gives
// the answer (else 0).
class RecordingWindow : public Window {
public:
    RecordingWindow() { create(); }
    ~RecordingWindow() override { destroy(); }

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        got.push_back({hwnd(), message, wParam, lParam});
        return onMessage ? onMessage(message, wParam, lParam) : 0;
    }

    std::vector<UINT> messages() const
    {
        std::vector<UINT> out;
        for (const MSG& m : got)
            out.push_back(m.message);
        return out;
    }

    std::vector<MSG> got;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
};

void pump()
{
    QCoreApplication::processEvents();
}

class MessagesTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Nothing a test queued may reach the next one.
        while (peekMessage(nullptr, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

TEST_F(MessagesTest, PostedMessagesWaitForTheEventLoopAndArriveInOrder)
{
    RecordingWindow a, b;
    EXPECT_TRUE(postMessage(a.hwnd(), WM_USER + 1, 7, -8));
    EXPECT_TRUE(postMessage(b.hwnd(), WM_APP + 2, 0, 0));
    EXPECT_TRUE(postMessage(a.hwnd(), WM_USER + 3, ~WPARAM(0), LPARAM(-1)));
    EXPECT_TRUE(a.got.empty());
    EXPECT_TRUE(b.got.empty());

    pump();
    ASSERT_EQ(a.got.size(), 2u);
    EXPECT_EQ(a.got[0].message, WM_USER + 1);
    EXPECT_EQ(a.got[0].wParam, 7u);
    EXPECT_EQ(a.got[0].lParam, -8);
    EXPECT_EQ(a.got[1].message, WM_USER + 3);
    EXPECT_EQ(a.got[1].wParam, ~WPARAM(0)); // pointer-sized both ways
    EXPECT_EQ(a.got[1].lParam, -1);
    EXPECT_EQ(b.messages(), std::vector<UINT>{WM_APP + 2});

    pump();
    EXPECT_EQ(a.got.size(), 2u) << "each posted message is delivered once";
}

TEST_F(MessagesTest, SentMessageIsHandledBeforeTheCallReturnsWithItsAnswer)
{
    RecordingWindow w;
    short answer = 0;
    w.onMessage = [](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        *reinterpret_cast<short*>(lParam) = -1; // the handler writes through the caller's pointer
        return LRESULT(wParam) * 2;
    };
    postMessage(w.hwnd(), WM_USER + 1, 0, 0);

    EXPECT_EQ(sendMessage(w.hwnd(), WM_USER + 3, 21, reinterpret_cast<LPARAM>(&answer)), 42);
    EXPECT_EQ(answer, -1);
    // The send overtakes what was posted before it.
    EXPECT_EQ(w.messages(), std::vector<UINT>{WM_USER + 3});
    w.onMessage = nullptr;
    pump();
    EXPECT_EQ(w.messages(), (std::vector<UINT>{WM_USER + 3, WM_USER + 1}));
}

TEST_F(MessagesTest, PeekFindsTheOldestMatchingMessageAndRemovesOnlyWhenAsked)
{
    struct Case {
        const char* name;
        bool anyWindow;
        UINT first, last;
        bool found;
        UINT message; // of the message found
        WPARAM wParam;
    };
    // Queue: a:USER+1(1), b:USER+1(2), a:USER+2(3), a:USER+1(4), a:APP(5).
    const Case cases[] = {
        {"one kind for one window", false, WM_USER + 1, WM_USER + 1, true, WM_USER + 1, 1},
        {"a range", false, WM_USER + 2, WM_APP, true, WM_USER + 2, 3},
        {"both bounds 0 take any", false, 0, 0, true, WM_USER + 1, 1},
        {"a kind nobody posted", false, WM_USER + 9, WM_USER + 9, false, 0, 0},
        {"any window", true, WM_USER + 1, WM_USER + 1, true, WM_USER + 1, 1},
        {"an empty range", false, WM_USER + 2, WM_USER + 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow a, b;
        postMessage(a.hwnd(), WM_USER + 1, 1, 0);
        postMessage(b.hwnd(), WM_USER + 1, 2, 0);
        postMessage(a.hwnd(), WM_USER + 2, 3, 0);
        postMessage(a.hwnd(), WM_USER + 1, 4, 0);
        postMessage(a.hwnd(), WM_APP, 5, 0);
        HWND target = c.anyWindow ? nullptr : a.hwnd();

        MSG m;
        ASSERT_EQ(peekMessage(&m, target, c.first, c.last, PM_NOREMOVE), c.found);
        ASSERT_EQ(peekMessage(&m, target, c.first, c.last, PM_REMOVE), c.found);
        if (c.found) {
            EXPECT_EQ(m.hwnd, a.hwnd());
            EXPECT_EQ(m.message, c.message);
            EXPECT_EQ(m.wParam, c.wParam);
        }
        pump();
        // Everything else is still delivered, in order; the removed message is not.
        std::vector<WPARAM> delivered;
        for (const RecordingWindow* w : {&a, &b})
            for (const MSG& got : w->got)
                delivered.push_back(got.wParam);
        std::vector<WPARAM> expected;
        for (WPARAM w : {1, 3, 4, 5, 2})
            if (!c.found || w != c.wParam)
                expected.push_back(w);
        EXPECT_EQ(delivered, expected);
    }
}

// The repaint pattern: the first repaint request handled takes the rest of its kind for its
// window out of the queue, so a burst costs one repaint; other messages are untouched.
TEST_F(MessagesTest, HandlerDrainingItsOwnKindLeavesOneDeliveryAndKeepsTheRest)
{
    RecordingWindow w, other;
    w.onMessage = [&w](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 1)
            while (peekMessage(nullptr, w.hwnd(), WM_USER + 1, WM_USER + 1, PM_REMOVE)) {
            }
        return 0;
    };
    for (int i = 0; i < 10; ++i) {
        postMessage(w.hwnd(), WM_USER + 1, 0, 0);
        postMessage(other.hwnd(), WM_USER + 1, 0, 0);
        if (i == 4)
            postMessage(w.hwnd(), WM_USER + 2, 0, 0);
    }
    pump();
    EXPECT_EQ(w.messages(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(other.got.size(), 10u);

    // A request posted while handling (after the drain) is a new burst of its own.
    w.onMessage = [&w](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 2)
            postMessage(w.hwnd(), WM_USER + 1, 0, 0);
        return 0;
    };
    w.got.clear();
    postMessage(w.hwnd(), WM_USER + 2, 0, 0);
    pump();
    pump();
    EXPECT_EQ(w.messages(), (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));
}

TEST_F(MessagesTest, DestroyedWindowLosesItsQueueAndRefusesMessages)
{
    RecordingWindow w, other;
    HWND old = w.hwnd();
    ASSERT_TRUE(isWindow(old));
    EXPECT_EQ(windowFromHandle(old), &w);
    postMessage(old, WM_USER + 1, 0, 0);
    postMessage(other.hwnd(), WM_USER + 1, 0, 0);

    w.destroy();
    EXPECT_EQ(w.hwnd(), nullptr);
    EXPECT_FALSE(isWindow(old));
    EXPECT_EQ(windowFromHandle(old), nullptr);
    EXPECT_FALSE(peekMessage(nullptr, old, 0, 0, PM_NOREMOVE)) << "its queued messages are gone";
    EXPECT_FALSE(postMessage(old, WM_USER + 1, 0, 0));
    short answer = 5;
    w.onMessage = [](UINT, WPARAM, LPARAM l) -> LRESULT {
        *reinterpret_cast<short*>(l) = -1;
        return 9;
    };
    EXPECT_EQ(sendMessage(old, WM_USER + 3, 0, reinterpret_cast<LPARAM>(&answer)), 0);
    EXPECT_EQ(answer, 5) << "nothing handled the send";

    // Re-created, it gets a handle never used before, so the old one still reaches nothing.
    HWND fresh = w.create();
    EXPECT_NE(fresh, old);
    EXPECT_EQ(w.create(), fresh) << "a live window keeps its handle";
    EXPECT_FALSE(postMessage(old, WM_USER + 1, 0, 0));
    pump();
    EXPECT_TRUE(w.got.empty());
    EXPECT_EQ(other.got.size(), 1u);

    EXPECT_FALSE(postMessage(nullptr, WM_USER + 1, 0, 0));
    EXPECT_EQ(sendMessage(nullptr, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(windowFromHandle(nullptr), nullptr);
}

TEST_F(MessagesTest, WindowDestroyedByAnEarlierMessageGetsNoMoreDeliveries)
{
    auto doomed = std::make_unique<RecordingWindow>();
    RecordingWindow killer;
    killer.onMessage = [&](UINT, WPARAM, LPARAM) -> LRESULT {
        doomed.reset(); // the C++ object goes too: a late delivery would touch freed memory
        return 0;
    };
    postMessage(killer.hwnd(), WM_USER + 1, 0, 0);
    postMessage(doomed->hwnd(), WM_USER + 1, 0, 0);
    pump();
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(killer.got.size(), 1u);

    // A window may destroy itself while it handles a message.
    RecordingWindow self;
    self.onMessage = [&self](UINT, WPARAM, LPARAM) -> LRESULT {
        self.destroy();
        return 1;
    };
    HWND h = self.hwnd();
    postMessage(h, WM_USER + 1, 0, 0);
    EXPECT_EQ(sendMessage(h, WM_USER + 2, 0, 0), 1);
    pump();
    EXPECT_EQ(self.messages(), std::vector<UINT>{WM_USER + 2});
}

TEST(RegisterWindowMessageTest, NamesMapToStableNumbersInTheRegisteredRange)
{
    const UINT a = registerWindowMessage("Quillmap.Test.Alpha");
    const UINT b = registerWindowMessage("Quillmap.Test.Beta");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_LE(a, kLastRegisteredMessage);
    EXPECT_GE(b, kFirstRegisteredMessage);
    EXPECT_NE(a, b);
    EXPECT_EQ(registerWindowMessage("Quillmap.Test.Alpha"), a);
    EXPECT_EQ(registerWindowMessage("QUILLMAP.test.ALPHA"), a) << "case does not matter";
    EXPECT_EQ(registerWindowMessage(""), 0u);
}

} // namespace
} // namespace plat::ui::test
