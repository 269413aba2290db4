// SPDX-License-Identifier: MIT
// The framework's command ids and the actions that show commands in a frame: one QAction per
// command id and frame, its text from the menu resource (the part after "\t" shows as the key
// column, exactly as written; never a QAction shortcut), its status tip and tooltip from the
// string of the same id, split at "\n". Menus and toolbars are built from the resources over
// those actions; update-UI writes a CmdUI back into them.
//
//   CommandActions actions(frame, [this](unsigned id) { router.execute(id); });
//   actions.buildMenuBar(frame->menuBar(), *programResources().menu(114));
//   actions.apply(ui);                 // enable, check and retitle the id's action
#pragma once

#include <functional>
#include <map>

#include <QString>

#include "platform/appfw/resources.h"

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QToolBar;

namespace plat::appfw {

class CmdUI;

// The framework's command, bar and pane ids.
namespace ids {
inline constexpr unsigned ID_SEPARATOR = 0;
inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_CLOSE = 57602;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
inline constexpr unsigned ID_FILE_PRINT = 57607;
inline constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
inline constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr unsigned ID_WINDOW_NEW = 57648;
inline constexpr unsigned ID_WINDOW_ARRANGE = 57649;
inline constexpr unsigned ID_WINDOW_CASCADE = 57650;
inline constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;
inline constexpr unsigned ID_WINDOW_TILE_VERT = 57652;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_INDICATOR_CAPS = 59137;
inline constexpr unsigned ID_INDICATOR_NUM = 59138;
inline constexpr unsigned ID_INDICATOR_SCRL = 59139;
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;    // also the toolbar's object id
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393; // also the status bar's object id
inline constexpr unsigned AFX_IDW_REBAR = 59396;
// The entries the Window menu adds for the child frames: first child, second, ...
inline constexpr unsigned AFX_IDM_FIRST_MDICHILD = 65280;
} // namespace ids

// The actions of one frame, by command id. Actions are children of `owner` (Qt ownership).
class CommandActions {
public:
    // `trigger` runs a command (the frame's router).
    CommandActions(QObject* owner, std::function<void(unsigned)> trigger);

    // The action of `id`, made on first use with the texts of the resources (`menuText` when
    // given, else the string's tooltip half). Owned by the owner.
    QAction* action(unsigned id, const QString& menuText = {});
    // The action of `id`, or null when none was made.
    QAction* find(unsigned id) const;
    // All actions made so far, by id.
    const std::map<unsigned, QAction*>& actions() const { return m_actions; }

    // Clears `bar` and fills it with the pop-ups of `menu`; answers the QMenu of each pop-up in
    // order (owned by the bar).
    std::vector<QMenu*> buildMenuBar(QMenuBar* bar, const Menu& menu);
    // Fills `menu` with `entries` (pop-ups become sub-menus).
    void buildMenu(QMenu* menu, const std::vector<MenuEntry>& entries);
    // Fills `bar` with the buttons of `toolbar` (icons cut from its strip).
    void buildToolBar(QToolBar* bar, const Toolbar& toolbar);

    // Writes `ui` into the action of its id (enabled, checked, text); nothing when none exists.
    void apply(const CmdUI& ui);

private:
    QObject* m_owner;
    std::function<void(unsigned)> m_trigger;
    std::map<unsigned, QAction*> m_actions;
};

// The status prompt of command `id`: the first half of its string (before "\n"); empty when none.
QString commandPrompt(unsigned id);
// The tooltip of command `id`: the second half of its string; empty when none.
QString commandTip(unsigned id);

} // namespace plat::appfw
