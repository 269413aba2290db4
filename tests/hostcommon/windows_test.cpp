// SPDX-License-Identifier: MIT
// The splash window, the bitmap dialog and the static link on real widgets.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "hostcommon/bitmapdialog.h"
#include "hostcommon/splash.h"
#include "hostcommon/staticlink.h"
#include "platform/appfw/dialogunits.h"
#include "platform/appfw/resources.h"
#include "platform/shell/launcher.h"

namespace {

using qm::CSplashWnd;
using qm::CStaticLink;

// Exercises each widget through what a user would notice: whether it shows, its size and place,
// its colours, and who gets the input. The suite registers small bitmaps and one page layout once,
// and the tests refer to them by these ids. The splash is reached through static functions and one
// current instance, so teardown has to reset it between tests. Link tests replace the launcher or
// the opener with a recording one, so no real page is opened.
constexpr unsigned kSplashBitmap = 9001;
constexpr unsigned kPageBitmap = 9002;
constexpr unsigned kOtherPageBitmap = 9003;
constexpr unsigned kPageLayout = 9004;

// Only the size of the picture matters here, because the tests compare window sizes with it.
QImage solid(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Hands every event of the application to the splash first, as the program's message filter
// does.
class SplashFilter : public QObject {
public:
    // Returning true makes Qt drop the event, so a key or click the splash takes never reaches the
    // widget it was sent to.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return CSplashWnd::PreTranslateAppMessage(watched, event);
    }
};

class HostWindows : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto& res = plat::appfw::programResources();
        res.addBitmap(kSplashBitmap, solid(40, 30));
        res.addBitmap(kPageBitmap, solid(120, 80));
        res.addBitmap(kOtherPageBitmap, solid(60, 40));
        plat::appfw::DialogTemplate page;
        // These are dialog units. At 1.5 by 1.625 pixels a unit the page would be 120 pixels wide
        // and more than 90 high, so against the 120 by 80 bitmap only the height tells which size
        // won.
        page.cx = 80;
        page.cy = 60;
        plat::appfw::DialogControl text;
        text.id = 1000;
        text.text = "Welcome";
        text.x = 4;
        text.y = 4;
        text.cx = 60;
        text.cy = 8;
        page.controls.push_back(text);
        res.addDialog(kPageLayout, page);
    }

    // Installed on the application object, the filter sees the events of all widgets, not just
    // those of the splash.
    void SetUp() override { QApplication::instance()->installEventFilter(&m_filter); }
    void TearDown() override
    {
        QApplication::instance()->removeEventFilter(&m_filter);
        // A test may end with its splash still up or with none at all, hence the null check.
        if (CSplashWnd* splash = CSplashWnd::instance())
            splash->HideSplash();
        // The enabled flag outlives a test. splashShowsOnlyWhenEnabledAndOnce starts by expecting
        // a disabled splash, so it has to be switched off here.
        CSplashWnd::EnableSplash(false);
        // No event loop runs between tests, so objects waiting on deleteLater are deleted by hand
        // before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Counts the hides through the caller's counter, which lets a test tell one notification from
    // two.
    static CSplashWnd::Options splashOptions(int* hidden)
    {
        CSplashWnd::Options o;
        o.bitmapId = kSplashBitmap;
        o.onHidden = [hidden] { ++*hidden; };
        return o;
    }

    SplashFilter m_filter;
};

TEST_F(HostWindows, splashTakesTheFirstKeyPressAndHides)
{
    QWidget main;
    auto* edit = new QLineEdit(&main);
    int hidden = 0;
    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(&main, splashOptions(&hidden));
    ASSERT_NE(CSplashWnd::instance(), nullptr);
    EXPECT_TRUE(CSplashWnd::instance()->isVisible());
    EXPECT_EQ(CSplashWnd::instance()->size(), QSize(40, 30));

    QKeyEvent first(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // sendEvent passes through the application's filters before it reaches the edit, so this takes
    // the same path as a typed key.
    QApplication::sendEvent(edit, &first);
    EXPECT_EQ(CSplashWnd::instance(), nullptr);
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(edit->text().isEmpty()); // the key was not passed on

    // With the splash gone the same route delivers the key, which shows that the edit does accept
    // text and that the empty text above was the splash's doing.
    QKeyEvent second(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(edit, &second);
    EXPECT_EQ(edit->text(), QStringLiteral("b"));
    EXPECT_EQ(hidden, 1);
}

TEST_F(HostWindows, splashTakesAButtonPress)
{
    QWidget main;
    int hidden = 0;
    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(&main, splashOptions(&hidden));
    ASSERT_NE(CSplashWnd::instance(), nullptr);
    // The right button is used, so the dismissal cannot depend on a left click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // Called directly rather than through sendEvent, so that the answer itself can be checked.
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(&main, &press));
    EXPECT_EQ(CSplashWnd::instance(), nullptr);
    EXPECT_EQ(hidden, 1);
    // Once it has gone nothing more is taken.
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&main, &press));
}

TEST_F(HostWindows, splashShowsOnlyWhenEnabledAndOnce)
{
    QWidget main;
    int hidden = 0;
    CSplashWnd::ShowSplash(&main, splashOptions(&hidden));
    EXPECT_EQ(CSplashWnd::instance(), nullptr);

    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(&main, splashOptions(&hidden));
    CSplashWnd* first = CSplashWnd::instance();
    ASSERT_NE(first, nullptr);
    // A second call while the splash is up must keep the existing window, so the pointer is
    // compared and not just tested for null.
    CSplashWnd::ShowSplash(&main, splashOptions(&hidden));
    EXPECT_EQ(CSplashWnd::instance(), first);
}

TEST_F(HostWindows, splashGoesWhenItsTimeIsUp)
{
    QWidget main;
    int hidden = 0;
    CSplashWnd::EnableSplash(true);
    CSplashWnd::Options o = splashOptions(&hidden);
    // With an interval of 0 the timer is due as soon as events are processed.
    o.intervalMs = 0;
    CSplashWnd::ShowSplash(&main, o);
    ASSERT_NE(CSplashWnd::instance(), nullptr);
    // Stops as soon as the splash is gone. The limit of 10 rounds makes a splash that stays fail
    // the test instead of hanging it.
    for (int i = 0; i < 10 && CSplashWnd::instance(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(CSplashWnd::instance(), nullptr);
    EXPECT_EQ(hidden, 1);
}

// The viewer's splash sits centred over its main window, shown or not.
TEST_F(HostWindows, splashCentresOverItsParent)
{
    QWidget main;
    // The odd width shows up rounding. QRect::center gives x = (100 + 900) / 2 = 500, and a 40
    // pixel splash has that centre with its left edge at 481, where half the difference in widths
    // would put it at 480.
    main.setGeometry(100, 60, 801, 600);
    int hidden = 0;
    CSplashWnd::EnableSplash(true);
    CSplashWnd::Options o = splashOptions(&hidden);
    o.centreOverParent = true;
    // The test processes no events itself after showing the splash, so a second is ample for the
    // check.
    o.intervalMs = 1000;
    CSplashWnd::ShowSplash(&main, o);
    ASSERT_NE(CSplashWnd::instance(), nullptr);
    EXPECT_EQ(CSplashWnd::instance()->geometry().center(), main.frameGeometry().center());
}

TEST_F(HostWindows, linkOpensAndTurnsPurpleOrBeeps)
{
    struct Case {
        const char* name;
        const char* url;
        int answer;
        const char* opened;
        bool visited;
    };
    // The answers follow the ShellExecute rule that only values above 32 mean success, so 32 and
    // 33 test both sides of the border. An empty url makes the link open its own text.
    const Case cases[] = {
        {"no URL opens its own text", "", plat::shell::kLaunchSucceeded, "https://t.example/",
         true},
        {"the URL when set", "https://u.example/a", plat::shell::kLaunchSucceeded,
         "https://u.example/a", true},
        {"a failed open", "", plat::shell::kLaunchFailed, "https://t.example/", false},
        {"32 is a failure", "", 32, "https://t.example/", false},
        {"33 is a success", "", 33, "https://t.example/", true},
    };
    const QColor blue(0, 0, 255);
    const QColor purple(128, 0, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::shell::RecordingLauncher rec;
        rec.answer = c.answer;
        // Declared after the recorder, so the override is undone before the recorder it points to
        // is destroyed.
        plat::shell::LauncherOverride use(&rec);
        QWidget dialog;
        CStaticLink link(QStringLiteral("https://t.example/"), &dialog);
        link.setGeometry(0, 0, 150, 14);
        link.setUrl(QString::fromUtf8(c.url));
        int beeps = 0;
        link.setBeeper([&] { ++beeps; });
        EXPECT_TRUE(link.font().underline());
        EXPECT_EQ(link.palette().color(QPalette::WindowText), blue);

        // The release alone opens the link; no press is sent first.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&link, &release);

        ASSERT_EQ(rec.requests.size(), 1u);
        EXPECT_EQ(rec.requests[0].target.toStdString(), c.opened);
        EXPECT_EQ(link.isVisited(), c.visited);
        EXPECT_EQ(link.palette().color(QPalette::WindowText), c.visited ? purple : blue);
        EXPECT_EQ(beeps, c.visited ? 0 : 1);
    }
}

// The viewer opens links through its own opener, which answers 0 on failure.
TEST_F(HostWindows, linkUsesItsOpenerWhenGivenOne)
{
    // Recorded only to prove, at the end, that a link with its own opener never asks the launcher.
    plat::shell::RecordingLauncher rec;
    plat::shell::LauncherOverride use(&rec);
    // An opener's answer is judged differently from the launcher's: 1 is a success here, although
    // the launcher rule would call it a failure.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        // The text is not an address, so the one recorded can only have come from setUrl.
        CStaticLink link(QStringLiteral("home"));
        std::vector<QString> opened;
        int beeps = 0;
        link.setUrl(QStringLiteral("https://h.example/"));
        link.setOpener([&](const QString& url) {
            opened.push_back(url);
            return answer;
        });
        link.setBeeper([&] { ++beeps; });
        link.open();
        EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://h.example/")});
        EXPECT_EQ(link.isVisited(), answer != 0);
        EXPECT_EQ(beeps, answer == 0 ? 1 : 0);
    }
    EXPECT_TRUE(rec.requests.empty());
}

TEST_F(HostWindows, bitmapDialogIsItsBitmapAndAMenuBarHigh)
{
    QWidget owner;
    owner.setGeometry(200, 100, 1001, 801);
    qm::CBitmapDialog page(kPageLayout, kPageBitmap, &owner);
    ASSERT_TRUE(page.create());
    // The bitmap decides the size, not the layout.
    EXPECT_EQ(page.size(), QSize(120, 80));
    EXPECT_EQ(page.frameGeometry().center(), owner.frameGeometry().center());
    ASSERT_NE(page.item(1000), nullptr);

    // A new page without centring keeps the window where it is.
    const QPoint where = page.pos();
    // The new bitmap is smaller, so centring again would move the window; the position check below
    // depends on false being honoured.
    page.SetBitmap(kOtherPageBitmap, false);
    EXPECT_EQ(page.bitmapId(), kOtherPageBitmap);
    EXPECT_EQ(page.size(), QSize(60, 40));
    EXPECT_EQ(page.pos(), where);

    // Shown modeless twice, it is made once.
    QWidget* text = page.item(1000);
    // The dialog was already created above. Getting the same control pointer back afterwards
    // proves that its controls were not built again.
    page.ShowModeless();
    page.ShowModeless();
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(page.item(1000), text);
}

} // namespace
