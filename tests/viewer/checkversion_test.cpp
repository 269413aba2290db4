// SPDX-License-Identifier: MIT
#include "viewer/checkversion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "platform/appfw/resources.h"
#include "platform/registry/registry.h"
#include "tests/viewer/viewerfixture.h"
#include "viewer/app.h"
#include "viewer/res/resources.h"

namespace {

using namespace plat::registry;
using qm::viewer::CCheckVersionDialog;
using qm::viewer::kVersionCheckKey;
using qm::viewer::kVersionCheckValue;
using qmtest::ViewerWorld;

// A fixed zone and a fixed local time in it.
class FixedClock {
public:
    // The clock gives half past `hour` on the given day. The default of noon leaves room on both
    // sides, so the hour lost when summer time begins can't push a computed date into the next
    // day.
    FixedClock(int year, int month, int day, int hour = 12)
        : m_tz("TZ", "America/New_York")
        , m_clock(
              [=] { return QDateTime(QDate(year, month, day), QTime(hour, 30), Qt::LocalTime); })
    {
        ::tzset();
    }
    ~FixedClock() { ::tzset(); }

private:
    // Members are built in this order, so TZ is already set when the override goes in. The lambda
    // holds its numbers by copy because it outlives the constructor's parameters.
    qmtest::EnvVar m_tz;
    qm::viewer::VersionCheckClockOverride m_clock;
};

// Empty when no date is stored, which compares unequal to every expected number.
std::optional<std::uint32_t> storedDate()
{
    return qmtest::queryDword(HKEY_LOCAL_MACHINE, kVersionCheckKey, kVersionCheckValue);
}

// The install makes the key; `value` 0 leaves the date unset.
void install(std::uint32_t value)
{
    Key key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kVersionCheckKey, 0, KEY_ALL_ACCESS, key.put()),
              ERROR_SUCCESS);
    // The key exists either way, so 0 gives an installed program that has not yet stored a date.
    if (value)
        qmtest::setDword(HKEY_LOCAL_MACHINE, kVersionCheckKey, kVersionCheckValue, value);
}

// Runs `start` (the prompt alone by default) and answers the prompt with `press` once it shows;
// answers whether it showed.
bool runPrompt(
    const std::function<void(CCheckVersionDialog&)>& press,
    const std::function<void()>& start = [] { qm::viewer::RunCheckVersionPrompt(nullptr); })
{
    bool shown = false;
    // The timer can fire only while `start` runs an event loop, as a modal prompt does. If `start`
    // returns without one, `press` is never called and the answer is false.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* prompt = dynamic_cast<CCheckVersionDialog*>(w); prompt && w->isVisible()) {
                shown = true;
                // Stopped before `press`, so an event loop run while answering can't press a
                // second time.
                timer.stop();
                press(*prompt);
            }
    });
    timer.start(0);
    start();
    return shown;
}

void click(CCheckVersionDialog& prompt, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(prompt.item(id));
    // A missing item and one that is not a button both end up null here. The assertion leaves only
    // this helper, not the calling test.
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

class ViewerVersionCheck : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qm::viewer::loadViewerResources(plat::appfw::programResources());
    }
};

TEST_F(ViewerVersionCheck, DatesAreLocalCalendarDaysAheadOfNow)
{
    // 23:30 on the last day of February in a leap year.
    FixedClock clock(2024, 2, 29, 23);
    EXPECT_EQ(qm::viewer::DateFromNow(0), 20240229u);
    EXPECT_EQ(qm::viewer::DateFromNow(qm::viewer::kSevenDays), 20240307u);
    // Summer time began on the way: ninety days of seconds end after midnight.
    EXPECT_EQ(qm::viewer::DateFromNow(qm::viewer::kNinetyDays), 20240530u);
}

TEST_F(ViewerVersionCheck, TheFirstStartStoresADateNinetyDaysAheadWithoutAsking)
{
    ViewerWorld world;
    FixedClock clock(2024, 2, 28);
    install(0);
    // If the prompt did show, ending it here lets the test fail instead of waiting for an answer.
    EXPECT_FALSE(runPrompt([](CCheckVersionDialog& p) { p.endDialog(2); }));
    EXPECT_EQ(storedDate(), 20240528u);
}

TEST_F(ViewerVersionCheck, EachAnswerMovesTheDateAndEscapeKeepsIt)
{
    struct Case {
        const char* name;
        std::function<void(CCheckVersionDialog&)> press;
        std::uint32_t stored;
        bool opensPage;
    };
    // From 28 February 2024, a leap year, seven days lead to 6 March and ninety to 28 May. "Never"
    // stores a day in the year 3000, and Escape leaves the installed date.
    const Case cases[] = {
        {"Later", [](CCheckVersionDialog& p) { click(p, 1009); }, 20240306, false},
        {"Never", [](CCheckVersionDialog& p) { click(p, 3); }, 30000101, false},
        {"Yes", [](CCheckVersionDialog& p) { click(p, 1008); }, 20240528, true},
        {"Escape",
         [](CCheckVersionDialog& p) {
             // sendEvent() delivers before it returns and takes no ownership, so the event can
             // live on the stack.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&p, &esc);
         },
         20240228, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWorld world;
        FixedClock clock(2024, 2, 28);
        // The stored date is the clock's own day: the prompt is due on that day, not only after
        // it.
        install(20240228);
        qmtest::Args args({QStringLiteral("--no-splash")});
        qm::viewer::CDrifterApp app(args.argc, args.argv());
        app.setLibraryFolder(world.library());
        // The prompt comes at the end of the start.
        bool started = false;
        EXPECT_TRUE(runPrompt(c.press, [&] { started = app.initInstance(); }));
        ASSERT_TRUE(started);
        EXPECT_EQ(storedDate(), c.stored);
        // The start also runs the desktop's database tools; only addresses count here.
        QStringList urls;
        for (const auto& request : world.launcher.requests)
            if (request.kind == plat::shell::RecordingLauncher::Request::Kind::Url)
                urls << request.target;
        EXPECT_EQ(urls, c.opensPage ? QStringList{QStringLiteral(
                                          "https://www.quillmap.example/help/checkversion-3.0.0.1")}
                                    : QStringList{});
        app.exitInstance();
    }
}

TEST_F(ViewerVersionCheck, NeverAskedAfterNeverBeforeTheDateOrOnAReadOnlyMachineRoot)
{
    struct Case {
        const char* name;
        std::uint32_t stored;
        bool readOnly;
    };
    // The clock stands at 28 February, so the second date is one day ahead. The third has passed,
    // which leaves the read-only root as the only reason not to ask.
    const Case cases[] = {
        {"never again", 30000101, false},
        {"a day early", 20240229, false},
        {"due, but the machine root is read-only", 20240101, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWorld world;
        FixedClock clock(2024, 2, 28);
        install(c.stored);
        if (c.readOnly) {
            // Done after install(), which has to write the date first. The read bits stay, so the
            // date can still be queried below.
            ASSERT_EQ(::chmod(rootFilePath(HKEY_LOCAL_MACHINE).c_str(), 0444), 0);
        }
        // "Never" would store 30000101, so a prompt shown by mistake would also change the date in
        // the second case. In the first that value is already there, and only this check can tell.
        EXPECT_FALSE(runPrompt([](CCheckVersionDialog& p) { click(p, 3); }));
        EXPECT_EQ(storedDate(), c.stored);
    }
}

} // namespace
