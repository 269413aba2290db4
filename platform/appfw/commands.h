// SPDX-License-Identifier: MIT
// Commands by id. A CommandTarget (application, frame, document, view) registers its handlers in
// its constructor, as a message map would list them; the router offers a command to the targets
// of the moment in order (active view, its document, child frame, main frame, application) and
// the first that handles the id runs it. Update-UI handlers enable, check and retitle the
// command's menu items, toolbar buttons and status panes; an id that no target handles is
// disabled.
//
//   Doc::Doc() {
//       onCommand(57603, [this] { onFileSave(); }, [this](CmdUI& ui) { ui.enable(canSave()); });
//       onCommandRange(57616, 57631, [this](unsigned id) { openRecent(id - 57616); });
//   }
//   router.execute(57603);          // runs onFileSave, stopping any exception it throws
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>

class QAction;
class QMenu;

namespace plat::appfw {

// The state an update-UI handler gives one command. Starts enabled, unchecked, text unchanged.
class CmdUI {
public:
    explicit CmdUI(unsigned id)
        : m_id(id)
    {}
    unsigned id() const { return m_id; }

    void enable(bool on = true) { m_enabled = on; }
    // 0 unchecked, 1 checked, 2 indeterminate.
    void setCheck(int check = 1)
    {
        m_check = check;
        m_radio = false;
    }
    void setRadio(bool on = true)
    {
        m_check = on ? 1 : 0;
        m_radio = true;
    }
    // A new menu text (with its "\t" key column, as in the menu resource).
    void setText(const QString& text) { m_text = text; }

    bool isEnabled() const { return m_enabled; }
    int check() const { return m_check; }
    bool isRadio() const { return m_radio; }
    const std::optional<QString>& text() const { return m_text; }
    // Whether a handler looked at it (the router marks it; an unhandled id is disabled).
    bool isHandled() const { return m_handled; }
    void setHandled(bool handled) { m_handled = handled; }

    // ---- menu items
    // The menu and the item being updated; both null for toolbar, pane and accelerator updates.
    QMenu* menu() const { return m_menu; }
    QAction* menuAction() const { return m_menuAction; }
    void setMenuItem(QMenu* menu, QAction* action)
    {
        m_menu = menu;
        m_menuAction = action;
    }
    // A handler that removed or inserted items names the item after which the menu's update
    // goes on (the items it inserted are then not updated again).
    void setContinueAfter(QAction* action) { m_continueAfter = action; }
    QAction* continueAfter() const { return m_continueAfter; }

private:
    unsigned m_id;
    QMenu* m_menu = nullptr;
    QAction* m_menuAction = nullptr;
    QAction* m_continueAfter = nullptr;
    bool m_enabled = true;
    int m_check = 0;
    bool m_radio = false;
    bool m_handled = false;
    std::optional<QString> m_text;
};

// One target's handler of one id or range. `run` gets the command id.
struct CommandHandler {
    unsigned first = 0;
    unsigned last = 0;
    std::function<void(unsigned)> run;
    std::function<void(CmdUI&)> update; // none: always enabled
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // The handler of `id`, or null when this target has none. Later registrations of an id win.
    virtual const CommandHandler* findHandler(unsigned id) const;

protected:
    void onCommand(unsigned id, std::function<void()> run, std::function<void(CmdUI&)> update = {});
    void onCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> run,
                        std::function<void(CmdUI&)> update = {});
    // An update-UI handler for an id whose command another target (or nobody) runs.
    void onUpdate(unsigned id, std::function<void(CmdUI&)> update);

private:
    std::vector<CommandHandler> m_handlers;
};

// Runs `body` as a command runs, for work a window starts without the router (a modeless
// dialog's buttons): UserException ends it silently; FileException, DispatchException and
// ComError show their texts in a message box; anything else shows "An internal error ended the
// command.". Answers whether `body` returned normally.
bool runReporting(const std::function<void()>& body);

// Offers commands to the targets that `route` names at the moment of the call (null entries are
// skipped).
class CommandRouter {
public:
    using Route = std::function<std::vector<CommandTarget*>()>;
    explicit CommandRouter(Route route)
        : m_route(std::move(route))
    {}

    // Runs `id` on the first target that handles it, when its update-UI enables it. Stops every
    // exception: UserException silently; FileException, DispatchException, ComError with their
    // texts in a message box; anything else with "An internal error ended the command.".
    // Answers whether a handler ran and returned normally.
    bool execute(unsigned id);
    // Fills `ui` from the first target that handles its id; an unhandled id is disabled, and so
    // is one whose update handler throws.
    void update(CmdUI& ui);
    // update() on a fresh CmdUI, answering whether the command is enabled.
    bool isEnabled(unsigned id);

    // Tests: told every id that execute() of any router is asked to run, before its update-UI;
    // answering false stops the command there. Answers the previous observer; an empty one
    // removes it.
    using ExecuteObserver = std::function<bool(unsigned id)>;
    static ExecuteObserver setExecuteObserver(ExecuteObserver observer);

private:
    Route m_route;
};

} // namespace plat::appfw
