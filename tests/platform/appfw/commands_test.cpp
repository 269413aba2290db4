// SPDX-License-Identifier: MIT
// The command router: order of targets, update-UI, and the exceptions it stops.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/appfw/commands.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/com/errorinfo.h"
#include "platform/fs/systemerror.h"

using namespace plat::appfw;

namespace {

// A target whose handlers write "<name>:<id>" into a shared log.
class Target : public CommandTarget {
public:
    // Several targets write to the one log, so it records the order of runs across all of them. It
    // is held by reference and must outlive them.
    Target(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_log(log)
    {}
    // Without an update function the command counts as enabled. The handler captures this, so a
    // target must stay at its address once it has handlers.
    void handle(unsigned id, std::function<void(CmdUI&)> update = {})
    {
        onCommand(
            id, [this, id] { m_log.push_back(m_name + ":" + std::to_string(id)); },
            std::move(update));
    }
    // The handler is given the id that was fired, so the log shows which member of the range ran.
    void handleRange(unsigned first, unsigned last)
    {
        onCommandRange(first, last,
                       [this](unsigned id) { m_log.push_back(m_name + ":" + std::to_string(id)); });
    }
    void throwing(unsigned id, std::function<void()> thrower) { onCommand(id, std::move(thrower)); }
    void update(unsigned id, std::function<void(CmdUI&)> fn) { onUpdate(id, std::move(fn)); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

} // namespace

TEST(CommandRouter, FirstTargetHoldingTheIdRunsItAndUnhandledIdsAreDisabled)
{
    std::vector<std::string> log;
    Target view("view", log), doc("doc", log), frame("frame", log), app("app", log);
    view.handle(100);
    doc.handle(100);
    doc.handle(200);
    app.handleRange(57616, 57619);
    app.handle(300);
    // A second registration of an id in the same target replaces the first.
    app.handle(300, [](CmdUI& ui) { ui.setText(QStringLiteral("later wins")); }); // later wins
    bool docOn = false;
    // docOn is captured by reference, so changing it later changes what the next execute decides.
    doc.handle(400, [&](CmdUI& ui) { ui.enable(docOn); });
    frame.update(200, [](CmdUI& ui) { ui.setCheck(); }); // comes after doc: doc decides

    CommandRouter router([&] {
        // The null entry stands for a target that is absent at the moment; the router has to step
        // over it.
        return std::vector<CommandTarget*>{&view, &doc, nullptr, &frame, &app};
    });
    EXPECT_TRUE(router.execute(100));
    EXPECT_TRUE(router.execute(200));
    EXPECT_TRUE(router.execute(57618));
    EXPECT_FALSE(router.execute(400)); // disabled: not run
    docOn = true;
    EXPECT_TRUE(router.execute(400));
    EXPECT_FALSE(router.execute(999)); // nobody handles it
    // Command 100 appears once, from view, although doc holds it too: the first target ends the
    // search.
    EXPECT_EQ(log, (std::vector<std::string>{"view:100", "doc:200", "app:57618", "doc:400"}));

    CmdUI unhandled(999);
    router.update(unhandled);
    EXPECT_FALSE(unhandled.isEnabled());
    EXPECT_FALSE(unhandled.isHandled());
    CmdUI retitled(300);
    router.update(retitled);
    EXPECT_TRUE(retitled.isHandled());
    EXPECT_EQ(retitled.text().value_or(QString()), QStringLiteral("later wins"));
    CmdUI checked(200);
    router.update(checked);
    // The update for 200 stops at doc, whose handler has no update function, so the frame's check
    // mark is never set.
    EXPECT_EQ(checked.check(), 0);
    // 57620 is one past the range registered for app.
    EXPECT_FALSE(router.isEnabled(57620));
}

TEST(CommandRouter, AnUpdateOfItsOwnJoinsTheCommandAndCanDisableIt)
{
    std::vector<std::string> log;
    Target view("view", log), app("app", log);
    view.handle(10);
    bool on = true;
    view.update(10, [&](CmdUI& ui) { ui.enable(on); });
    // An update-only entry in front decides enabling; the command runs further down.
    view.update(20, [&](CmdUI& ui) { ui.enable(on); });
    app.handle(20);
    CommandRouter router([&] { return std::vector<CommandTarget*>{&view, &app}; });
    EXPECT_TRUE(router.execute(10));
    EXPECT_TRUE(router.execute(20));
    on = false;
    // A disabled update blocks the command in both layouts, whether the handler sits in the same
    // target or in a later one.
    EXPECT_FALSE(router.execute(10));
    EXPECT_FALSE(router.execute(20));
    EXPECT_EQ(log, (std::vector<std::string>{"view:10", "app:20"}));
}

TEST(CommandRouter, StopsEveryExceptionWithItsMessage)
{
    std::vector<std::string> log;
    Target app("app", log);
    app.throwing(1, [] { throw UserException(); });
    app.throwing(2, [] { throw FileException(2, ENOENT, "/x/y.qmk"); });
    app.throwing(3, [] { throw FileException(999, 0); });
    app.throwing(4, [] { throw DispatchException(E_FAIL, "Invalid Node ID", "Arbrix"); });
    app.throwing(5, [] { throw ComError(E_INVALIDARG, "Bad argument"); });
    app.throwing(6, [] { throw std::runtime_error("boom"); });
    app.throwing(7, [] { throw 42; });
    // The error info is set first and checkHr then throws for the bare E_FAIL, so the text in row
    // 8 can only come from that info.
    app.throwing(8, [] {
        plat::com::reportError(E_FAIL, IUnknown::iid, u"From the error info", u"src");
        checkHr(E_FAIL);
    });
    app.throwing(9, [] { throw FileException(5, 0); }); // no errno: taken from the system code
    CommandRouter router([&] { return std::vector<CommandTarget*>{&app}; });

    RecordingPresenter rec;
    PresenterOverride use(&rec);
    const QString internal = QStringLiteral("An internal error ended the command.");
    struct Row {
        unsigned id;
        std::optional<QString> text;
    };
    // An empty text means the exception ends the command without a message box. Row 2 takes its
    // text from the errno, row 3 has neither errno nor a known code and falls back to the number,
    // and row 9 maps system code 5 to EACCES.
    const Row rows[] = {
        {1, std::nullopt},
        {2, QString::fromStdString(plat::fs::systemErrorText(ENOENT))},
        {3, QStringLiteral("Unknown error (999).")},
        {4, QStringLiteral("Invalid Node ID")},
        {5, QStringLiteral("Bad argument")},
        {6, internal},
        {7, internal},
        {8, QStringLiteral("From the error info")},
        {9, QString::fromStdString(plat::fs::systemErrorText(EACCES))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        rec.boxes.clear();
        // A command that threw counts as not run, with or without a message.
        EXPECT_FALSE(router.execute(row.id));
        if (!row.text) {
            EXPECT_TRUE(rec.boxes.empty());
            continue;
        }
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].text, *row.text);
        // The title is the application display name, set when the test environment starts.
        EXPECT_EQ(rec.boxes[0].title, QStringLiteral("Core Test"));
    }
}

TEST(MessageBox, PresentersNestAndFiltersBecomeQts)
{
    RecordingPresenter outer;
    // One answer is queued, so the first box gets IDNO and the second falls back to the default.
    outer.boxAnswers = {IDNO};
    {
        PresenterOverride useOuter(&outer);
        // Declared outside the block of its override, so its boxes can still be read after the
        // override has ended.
        RecordingPresenter inner;
        {
            PresenterOverride useInner(&inner);
            // With no answers queued the recorder gives the affirmative one, IDYES here and IDOK
            // for a plain OK box.
            EXPECT_EQ(messageBox(QStringLiteral("inner"), MB_YESNOCANCEL), IDYES);
        }
        EXPECT_EQ(messageBox(QStringLiteral("outer"), MB_YESNO), IDNO);
        EXPECT_EQ(messageBox(QStringLiteral("again"), MB_OK), IDOK);
        ASSERT_EQ(inner.boxes.size(), 1u);
        EXPECT_EQ(inner.boxes[0].flags, MB_YESNOCANCEL);
    }
    // Both later boxes arrived here, so ending the inner override brought the outer one back.
    EXPECT_EQ(outer.boxes.size(), 2u);
    EXPECT_NE(&presenter(), static_cast<Presenter*>(&outer)); // the system presenter again

    // Names and patterns alternate between the bars. Semicolons become spaces, a pattern already
    // in the name is not repeated, and *.* becomes a plain *.
    EXPECT_EQ(qtFilter(QStringLiteral("Quillmap Files|*.qmk;*.qmf|All Files (*.*)|*.*||")),
              QStringLiteral("Quillmap Files (*.qmk *.qmf);;All Files (*)"));
    // A leading space is trimmed, and a single closing bar is enough.
    EXPECT_EQ(qtFilter(QStringLiteral(" QMK Files (*.qmk)|*.qmk|")),
              QStringLiteral("QMK Files (*.qmk)"));
    EXPECT_EQ(qtFilter(QString()), QString());
}
