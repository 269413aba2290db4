// SPDX-License-Identifier: MIT
// Accelerator keys. They are never QAction shortcuts: one application event filter looks every
// key pressed in the main window's tree (its children, its modeless dialogs, registered panes)
// up in the accelerator table of the moment and runs the command through the router.
//
//   AcceleratorTranslator keys(mainWindow, router,
//                              [&] { return activeDocument() ? 115u : 114u; });
//   keys.registerPane(paneDialog);            // table 208 while the focus is inside it
//
// A key of the table is always taken (its ShortcutOverride accepted), so an edit widget never
// sees Ctrl+Z, Ctrl+Y or Ctrl+A; its command runs only when its update-UI enables it. A key the
// table lacks passes on, so with table 208 Ctrl+C stays with the edit box. While a modal dialog
// or a pop-up menu is open no key is translated, and a modeless window of the main window that
// is not a registered pane (a find dialog, say) keeps all its keys, as a dialog does; a docking
// bar floating out of the frame is still the frame's.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace plat::appfw {

class CommandRouter;
class ResourceTable;

// The id of the pane accelerator table.
inline constexpr unsigned kPaneAcceleratorTable = 208;

class AcceleratorTranslator : public QObject {
public:
    using TableFunction = std::function<unsigned()>;

    // Installs the filter on the application. `mainWindow` roots the tree of widgets whose keys
    // are translated (null: only registered panes); `router` (not owned) runs the commands;
    // `table` answers the main table's id of the moment; `resources` (not owned; null: the
    // program's table) holds the tables.
    AcceleratorTranslator(QWidget* mainWindow, CommandRouter& router, TableFunction table,
                          const ResourceTable* resources = nullptr);
    // Removes the filter.
    ~AcceleratorTranslator() override;

    // While the focus is inside `pane` (not owned; forgotten when destroyed), table `tableId`
    // is used. A pane may float outside the main window.
    void registerPane(QWidget* pane, unsigned tableId = kPaneAcceleratorTable);
    void unregisterPane(QWidget* pane);

    // The table for a key arriving at `receiver`: a registered pane's holding it, else the main
    // table when `receiver` is in the main window's tree; 0 when keys there are not translated.
    unsigned tableFor(const QWidget* receiver) const;
    // The command of `key` with `modifiers` (Shift, Control, Alt) in table `tableId`; 0 when
    // the table lacks it.
    unsigned commandFor(unsigned tableId, int key, Qt::KeyboardModifiers modifiers) const;

    // Turns translation off and on (a modal loop of the owner's, say).
    void setEnabled(bool on) { m_enabled = on; }
    // Runs `after` after every command a key ran (the frame's update-UI pass, say).
    void setAfterCommand(std::function<void()> after) { m_afterCommand = std::move(after); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        QPointer<QWidget> widget;
        unsigned table;
    };
    unsigned commandForEvent(QObject* watched, const QKeyEvent* key) const;

    QPointer<QWidget> m_mainWindow;
    CommandRouter& m_router;
    TableFunction m_table;
    const ResourceTable* m_resources;
    std::vector<Pane> m_panes;
    std::function<void()> m_afterCommand;
    bool m_enabled = true;
};

} // namespace plat::appfw
