// SPDX-License-Identifier: MIT
// The main frame of a program: a QMainWindow with the menus, toolbar and status bar of the
// resources, the command route, update-UI (menus on show, bars and panes on a coalesced timer)
// and the accelerator tables. MDIFrame adds the document windows of several documents, SDIFrame
// the one view of a single document.
//
//   class MainFrame : public plat::appfw::SDIFrame {
//       bool onCreate() override {
//           if (!createToolBar(121)) return false;
//           QWidget* box = setToolBarSeparator(3, 1001, 160);   // room for an edit box
//           new QLineEdit(box);
//           return setIndicators({ID_SEPARATOR, 103});
//       }
//   };
//   frame->loadFrame(121, FWS_ADDTOTITLE);   // menu 121, accelerators 121, title, onCreate()
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include "platform/appfw/actions.h"
#include "platform/appfw/commands.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class QTimer;

namespace plat::appfw {

class AcceleratorTranslator;
class Document;
class View;

// Frame style bits loadFrame takes (the window style bits are accepted and ignored).
inline constexpr unsigned FWS_ADDTOTITLE = 0x8000; // the title names the active document

class FrameWnd : public QMainWindow, public CommandTarget {
public:
    explicit FrameWnd(QWidget* parent = nullptr);
    ~FrameWnd() override;

    // Builds the frame from resource `resourceId`: menu and accelerator table of that id, the
    // title from the first "\n" field of its string (else the application's name), then
    // onCreate(). False when the menu is missing or onCreate() refused (the frame stays hidden).
    bool loadFrame(unsigned resourceId, unsigned style = FWS_ADDTOTITLE);
    // Called by loadFrame once the menus stand; false fails the creation.
    virtual bool onCreate() { return true; }
    // The application became active (true) or lost the activation (false).
    virtual void onActivateApp(bool active);
    // The resource id loadFrame took (0 before).
    unsigned frameId() const { return m_frameId; }
    // The style bits loadFrame took.
    unsigned frameStyle() const { return m_style; }
    // The frame's own title (the first field of its string, else the application's name).
    QString frameTitle() const { return m_title; }

    // ---- bars
    // Makes the movable toolbar (object id 59392) of toolbar resource `toolbarId` in the top
    // area. False when the resource is missing.
    bool createToolBar(unsigned toolbarId);
    // The toolbar, null before createToolBar.
    QToolBar* toolBar() const { return m_toolBar; }
    // Turns entry `index` of the toolbar (0-based over the toolbar resource's entries in order,
    // separators included) into a separator `width` px wide with command id `id`, holding an
    // empty child widget of that width, which it answers: the caller puts its own widgets in
    // it. Null without a toolbar or such an entry.
    QWidget* setToolBarSeparator(int index, unsigned id, int width);
    // The widget setToolBarSeparator made for `id`, null when none.
    QWidget* toolBarSeparatorWidget(unsigned id) const;
    // Makes the status bar's panes: ID_SEPARATOR (0) is the message pane (stretching), any other
    // id a fixed pane as wide as the text of its string. Answers false for an id without string.
    bool setIndicators(const std::vector<unsigned>& ids);
    // The pane of `id` (null when none). Owned by the status bar.
    QLabel* pane(unsigned id) const;
    // Sets the text of pane `id` (its width stays).
    void setPaneText(unsigned id, const QString& text);
    // Shows `text` in the message pane; an empty text shows the idle message ("Ready").
    void setMessageText(const QString& text);
    // The message pane's text.
    QString messageText() const;

    // ---- documents and views
    // The view of the moment and its document (null when none).
    virtual View* activeView() const { return nullptr; }
    virtual Document* activeDocument() const;

    // ---- commands
    // The targets of the moment: active view, its document, [child frame], this frame, the
    // application (null entries dropped).
    virtual std::vector<CommandTarget*> commandRoute() const;
    CommandRouter& router() { return m_router; }
    // Runs command `id` through the route; see CommandRouter::execute.
    bool executeCommand(unsigned id);
    // The actions of this frame by command id.
    CommandActions& actions() { return *m_actions; }
    // Runs update-UI now for the toolbar buttons and the status panes.
    void updateControlBars();
    // Runs the update-UI of each command among `actions` (separators and actions without a
    // command id are skipped) and applies it to the command's actions.
    void updateActions(const QList<QAction*>& actions);
    // Runs the update-UI of `menu`'s items as when it opens. A handler sees the item in
    // CmdUI::menu()/menuAction() and may remove and insert items; the pass goes on after the
    // item it names with CmdUI::setContinueAfter (else after its own item), and no item is
    // updated twice in one pass.
    void updateMenuItems(QMenu* menu);
    // Asks for updateControlBars() on a zero timer (several requests make one run).
    void requestUpdateUI();
    // Runs `update` at the end of every updateControlBars() while `owner` lives (a docking
    // bar updating its dialog's controls, say). Not owned.
    void addUpdateClient(QObject* owner, std::function<void()> update);
    // The translator of the frame's accelerator tables (null before loadFrame). Panes register
    // with it for table 208. Owned by the frame.
    AcceleratorTranslator* accelerators() const { return m_accelerators.get(); }
    // The accelerator table of the moment (the menu's id by default).
    virtual unsigned acceleratorTableId() const;

    // Rebuilds the title: "<frame title> - <document title>" with FWS_ADDTOTITLE and an active
    // document, else the frame title.
    virtual void onUpdateFrameTitle();
    // Files dropped on the frame open through the application, one after the other (folders
    // and non-local addresses are skipped).
    void dragAcceptFiles(bool accept = true) { setAcceptDrops(accept); }

    // The menu and accelerator id of the moment (an MDI frame takes the active document's
    // template id, else its own).
    unsigned currentMenuId() const { return m_currentMenuId; }

protected:
    // Builds the menu bar of `menuId` (nothing when there is no such menu).
    void installMenu(unsigned menuId);
    // Called when `menu` is about to show: the recent files, then updateMenuItems().
    virtual void updateMenu(QMenu* menu);
    // The frame's document windows close after every document closed (exit, close button).
    virtual void closeDocumentWindows() {}
    // Exit and the close button: every document's saveModified(), then all close; a cancel
    // keeps the frame.
    void closeEvent(QCloseEvent* event) override;
    // Fly-by prompts of menu items and toolbar buttons go to the message pane.
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Pane {
        unsigned id = 0;
        QLabel* label = nullptr;
        QString text; // shown while the pane's update-UI enables it
        int width = 0; // its string's width, which a longer text widens it past
    };
    class InputWatch;

    void prepareMenu(QMenu* menu);
    void onLockKey(int key);
    static void showPaneText(Pane& pane, const QString& text);

    QPointer<QToolBar> m_toolBar;
    QPointer<QLabel> m_messagePane;
    std::vector<Pane> m_panes;
    std::vector<std::pair<unsigned, QPointer<QWidget>>> m_toolBarWidgets;
    std::unique_ptr<CommandActions> m_actions;
    CommandRouter m_router;
    std::unique_ptr<AcceleratorTranslator> m_accelerators;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_updateClients;
    std::unique_ptr<QObject> m_inputWatch;
    QTimer* m_updateTimer = nullptr;
    unsigned m_frameId = 0;
    unsigned m_currentMenuId = 0;
    unsigned m_style = 0;
    QString m_title;
    bool m_capsLock = false;
    bool m_numLock = false;
    bool m_scrollLock = false;
    bool m_appActive = false;
};

} // namespace plat::appfw
