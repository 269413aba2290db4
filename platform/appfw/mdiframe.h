// SPDX-License-Identifier: MIT
// The main frame of a program with several documents: a FrameWnd whose central widget is a
// QMdiArea in sub-window mode. The menu and accelerators follow the active document's template;
// the route goes through the active child frame; the Window menu lists the children.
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

#include <vector>

#include <QMdiSubWindow>
#include <QPointer>

#include "platform/appfw/framewnd.h"

class QAction;
class QMenu;
class QMdiArea;

namespace plat::appfw {

class Document;
class MultiDocTemplate;
class View;

class MDIChildFrame;

class MDIFrame : public FrameWnd {
public:
    explicit MDIFrame(QWidget* parent = nullptr);
    ~MDIFrame() override;

    // ---- documents and views
    QMdiArea* mdiArea() const { return m_mdiArea; }
    // The active child frame, its view and its document (null when none).
    MDIChildFrame* activeChild() const;
    View* activeView() const override;
    // Every child frame, in creation order.
    std::vector<MDIChildFrame*> childFrames() const;
    // Adds `child` to the area (the area owns it); it shows with activateFrame().
    void addChildFrame(MDIChildFrame* child);
    // Takes `child` out of the area and the frame's list (the caller deletes it); a closed child
    // leaves by itself.
    void removeChildFrame(MDIChildFrame* child);

    // The targets of the moment: active view, its document, active child frame, this frame, the
    // application (null entries dropped).
    std::vector<CommandTarget*> commandRoute() const override;
    // Called by the child frames when they open, activate or close.
    void childFramesChanged();
    // Sizes a child frame showing for the first time: maximised when the others are, or when
    // the last one closed was; otherwise three quarters of the area, cascaded below the others.
    void placeNewChild(MDIChildFrame* child);
    // "<frame title> - <document title>" with FWS_ADDTOTITLE and an active document, but only the
    // frame title while the active child is maximised: the area then adds " - [<document
    // title>]" itself, and the document is named once.
    void onUpdateFrameTitle() override;

protected:
    // The Window menu gets the list of the children before its items update.
    void updateMenu(QMenu* menu) override;
    void closeDocumentWindows() override;

private:
    friend class MDIChildFrame;
    void updateWindowMenu(QMenu* menu);
    void activateChildAt(int index);
    bool hasChildren() const;

    QMdiArea* m_mdiArea = nullptr;
    std::vector<QPointer<MDIChildFrame>> m_children;
    std::vector<QPointer<QAction>> m_windowList;
    QPointer<View> m_activeView;
    // Whether the child frame closed last was maximised.
    bool m_lastClosedMaximized = false;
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
    // The first show takes the main frame's size for a new document window.
    void showEvent(QShowEvent* event) override;

private:
    View* m_view = nullptr;
    MultiDocTemplate* m_template = nullptr;
    bool m_placed = false;
};

} // namespace plat::appfw
