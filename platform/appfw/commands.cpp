// SPDX-License-Identifier: MIT
#include "platform/appfw/commands.h"

#include <utility>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/format.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/fs/systemerror.h"

namespace plat::appfw {

namespace {

// Keeps each target's handlers in a list and runs a command by walking the route twice: first to
// settle the enabled state, then to find a handler that can run. The two walks may stop at
// different targets, since an entry can carry an update handler without a run function. Exceptions
// from either walk end in runReporting, which turns them into message boxes through the text
// helpers here. One observer, shared by all routers, can veto a command before the first walk.
QString unknownError(std::int64_t code)
{
    return formatPrintf(loadString(IDS_FW_UNKNOWN_ERROR), {code});
}

QString fileErrorText(const FileException& e)
{
    // The errno value wins when set; otherwise the system code is translated to one. If that also
    // gives 0, the text falls back to the raw system code.
    const int err =
        e.errnoValue() != 0 ? e.errnoValue() : plat::fs::errnoForSystemCode(e.systemCode());
    if (err == 0)
        return unknownError(e.systemCode());
    return QString::fromStdString(plat::fs::systemErrorText(err));
}

QString describedError(const std::string& description, HRESULT code)
{
    // Going through 32 bits keeps the sign whatever the width of HRESULT: 0x80004005 is shown from
    // -2147467259.
    if (description.empty())
        return unknownError(std::int64_t(std::int32_t(code)));
    return QString::fromStdString(description);
}

void report(const QString& text)
{
    messageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

const CommandHandler* CommandTarget::findHandler(unsigned id) const
{
    // Searching backwards lets a later entry override part of an earlier range. The pointer
    // returned goes into the vector, so the next registration can invalidate it.
    for (auto it = m_handlers.rbegin(); it != m_handlers.rend(); ++it)
        if (id >= it->first && id <= it->last)
            return &*it;
    return nullptr;
}

void CommandTarget::onCommand(unsigned id, std::function<void()> run,
                              std::function<void(CmdUI&)> update)
{
    m_handlers.push_back({id, id, [run = std::move(run)](unsigned) { run(); }, std::move(update)});
}

void CommandTarget::onCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> run,
                                   std::function<void(CmdUI&)> update)
{
    m_handlers.push_back({first, last, std::move(run), std::move(update)});
}

void CommandTarget::onUpdate(unsigned id, std::function<void(CmdUI&)> update)
{
    // An update for a command this target runs joins that command, so the later entry (which
    // findHandler answers) still runs it.
    std::function<void(unsigned)> run;
    // The run function is copied before push_back, which may move the entries. Without an existing
    // handler it stays empty, and execute() passes on to the next target.
    if (const CommandHandler* existing = findHandler(id))
        run = existing->run;
    m_handlers.push_back({id, id, std::move(run), std::move(update)});
}

namespace {

CommandRouter::ExecuteObserver& executeObserver()
{
    static CommandRouter::ExecuteObserver observer;
    return observer;
}

} // namespace

CommandRouter::ExecuteObserver CommandRouter::setExecuteObserver(ExecuteObserver observer)
{
    return std::exchange(executeObserver(), std::move(observer));
}

bool runReporting(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const UserException&) {
        // Its cause was shown already.
    } catch (const FileException& e) {
        report(fileErrorText(e));
    } catch (const DispatchException& e) {
        report(describedError(e.description(), e.code()));
    } catch (const ComError& e) {
        report(describedError(e.description(), e.error()));
    } catch (...) {
        report(loadString(IDS_FW_INTERNAL_FAILURE));
    }
    return false;
}

bool CommandRouter::execute(unsigned id)
{
    if (executeObserver() && !executeObserver()(id))
        return false;
    bool ran = false;
    runReporting([&] {
        // The update comes first, so a command that is disabled or has no handler never reaches
        // its run function.
        CmdUI ui(id);
        update(ui);
        if (!ui.isEnabled())
            return;
        for (CommandTarget* target : m_route()) {
            if (!target)
                continue;
            const CommandHandler* handler = target->findHandler(id);
            if (handler && handler->run) {
                // A copy: the handler may register or drop handlers of its own target.
                const auto run = handler->run;
                run(id);
                // Set only after the handler returns, so one that throws leaves the answer false.
                ran = true;
                return;
            }
        }
    });
    return ran;
}

void CommandRouter::update(CmdUI& ui)
{
    for (CommandTarget* target : m_route()) {
        if (!target)
            continue;
        const CommandHandler* handler = target->findHandler(ui.id());
        if (!handler)
            continue;
        ui.setHandled(true);
        // The first target with an entry decides, even if a later one runs the command. Without an
        // update handler the state is set to enabled explicitly, because the caller's CmdUI may
        // arrive disabled.
        if (!handler->update) {
            ui.enable(true);
            return;
        }
        // An update handler that fails leaves its command disabled; the failure goes no further.
        try {
            handler->update(ui);
        } catch (...) {
            ui.enable(false);
        }
        return;
    }
    ui.setHandled(false);
    ui.enable(false);
}

bool CommandRouter::isEnabled(unsigned id)
{
    CmdUI ui(id);
    update(ui);
    return ui.isEnabled();
}

} // namespace plat::appfw
