// SPDX-License-Identifier: MIT
// The main frame and its document windows: a QMainWindow whose central widget is a QMdiArea in
// sub-window mode, with the menus, toolbar and status bar of the resources, the command route
// (active view, its document, active child frame, main frame, application), update-UI and the
// accelerator tables.
//
//   class MainFrame : public plat::appfw::MDIFrame {
//       bool onCreate() override {
//           if (!createToolBar(114)) return false;
//           setIndicators({ID_SEPARATOR, 148, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
//           ID_INDICATOR_SCRL}); return true;
//       }
//   };
//   frame->loadFrame(114, 0xCF8000);     // menu 114, accelerators 114, title, then onCreate()
#pragma once

#include <memory>
#include <vector>

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QLabel>
#include <QPointer>
#include <QToolBar>

#include "platform/appfw/actions.h"
#include "platform/appfw/commands.h"

class QAction;
class QMenu;
class QMdiArea;
class QTimer;

namespace plat::appfw {

class AcceleratorTranslator;
class Document;
class MultiDocTemplate;
class View;

// Frame style bits loadFrame takes (the window style bits are accepted and ignored).
inline constexpr unsigned FWS_ADDTOTITLE = 0x8000; // the title shows " - <document title>"

class MDIChildFrame;

class MDIFrame : public QMainWindow, public CommandTarget {
public:
    explicit MDIFrame(QWidget* parent = nullptr);
    ~MDIFrame() override;

    // Builds the frame from resource `resourceId`: menu and accelerator table of that id, the
    // title from the first "\n" field of its string (else the application's name), then
    // onCreate(). False when the menu is missing or onCreate() refused (the frame stays hidden).
    bool loadFrame(unsigned resourceId, unsigned style = FWS_ADDTOTITLE);
    // Called by loadFrame once the menus stand; false fails the creation.
    virtual bool onCreate() { return true; }
    // The application became active (true) or lost the activation (false).
    virtual void onActivateApp(bool active);

    // ---- bars
    // Makes the movable toolbar (object id 59392) of toolbar resource `toolbarId` in the top
    // area. False when the resource is missing.
    bool createToolBar(unsigned toolbarId);
    // The toolbar, null before createToolBar.
    QToolBar* toolBar() const { return m_toolBar; }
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
    QMdiArea* mdiArea() const { return m_mdiArea; }
    // The active child frame, its view and its document (null when none).
    MDIChildFrame* activeChild() const;
    View* activeView() const;
    Document* activeDocument() const;
    // Every child frame, in creation order.
    std::vector<MDIChildFrame*> childFrames() const;
    // Adds `child` to the area (the area owns it); it shows with activateFrame().
    void addChildFrame(MDIChildFrame* child);
    // Takes `child` out of the area and the frame's list (the caller deletes it); a closed child
    // leaves by itself.
    void removeChildFrame(MDIChildFrame* child);

    // ---- commands
    // The targets of the moment: active view, its document, active child frame, this frame, the
    // application (null entries dropped).
    std::vector<CommandTarget*> commandRoute() const;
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
    // Asks for updateControlBars() on a zero timer (several requests make one run).
    void requestUpdateUI();
    // The accelerator table of the moment: 115's kind (the document template's id) with an
    // active document, the frame's own without.
    unsigned acceleratorTableId() const;

    // Rebuilds the title: "<app name> - <document title>" with FWS_ADDTOTITLE and an active
    // document, else the application's title.
    virtual void onUpdateFrameTitle();
    // The menu and accelerator id of the moment (the active document's template id, else the
    // frame's).
    unsigned currentMenuId() const { return m_currentMenuId; }
    // Called by the child frames when they open, activate or close.
    void childFramesChanged();

protected:
    // Exit and the close button: every document's saveModified(), then all close; a cancel
    // keeps the frame.
    void closeEvent(QCloseEvent* event) override;
    // Fly-by prompts of menu items and toolbar buttons go to the message pane.
    bool event(QEvent* event) override;

private:
    struct Pane {
        unsigned id = 0;
        QLabel* label = nullptr;
        QString text; // shown while the pane's update-UI enables it
    };
    class InputWatch;

    void installMenu(unsigned menuId);
    void prepareMenu(QMenu* menu);
    void updateMenu(QMenu* menu);
    void updateWindowMenu(QMenu* menu);
    void onLockKey(int key);
    void activateChildAt(int index);
    bool hasChildren() const;

    QMdiArea* m_mdiArea = nullptr;
    QPointer<QToolBar> m_toolBar;
    QPointer<QLabel> m_messagePane;
    std::vector<Pane> m_panes;
    std::unique_ptr<CommandActions> m_actions;
    CommandRouter m_router;
    std::unique_ptr<AcceleratorTranslator> m_accelerators;
    std::unique_ptr<QObject> m_inputWatch;
    QTimer* m_updateTimer = nullptr;
    std::vector<QPointer<MDIChildFrame>> m_children;
    std::vector<QPointer<QAction>> m_windowList;
    QPointer<View> m_activeView;
    unsigned m_frameId = 0;
    unsigned m_currentMenuId = 0;
    unsigned m_style = 0;
    QString m_title;
    bool m_capsLock = false;
    bool m_numLock = false;
    bool m_scrollLock = false;
    bool m_appActive = false;
};

// A document window: a sub-window of the main frame's area holding one view.
class MDIChildFrame : public QMdiSubWindow, public CommandTarget {
public:
    explicit MDIChildFrame(QWidget* parent = nullptr);
    ~MDIChildFrame() override;

    // The view (owned as the frame's widget), its document and the template that made them.
    View* view() const { return m_view; }
    Document* document() const;
    MultiDocTemplate* docTemplate() const { return m_template; }
    // The main frame holding this child (null before it is added).
    MDIFrame* mainFrame() const;

    // Puts `view` in the frame (owned from now on) for documents of `docTemplate`.
    void setView(View* view, MultiDocTemplate* docTemplate);
    // Sets the window title from the document's title.
    virtual void onUpdateFrameTitle();
    // Makes this the active child frame.
    void activateFrame();

protected:
    // Closing the document's last view asks saveModified() first; a cancel keeps the window.
    void closeEvent(QCloseEvent* event) override;

private:
    View* m_view = nullptr;
    MultiDocTemplate* m_template = nullptr;
};

} // namespace plat::appfw
