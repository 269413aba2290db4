// SPDX-License-Identifier: MIT
// The studio's modeless Find & Replace window: its pages say what to find (node texts, tooltips
// and URLs on page "Text"; node, text, link and quantity colours on page "Color") and its
// buttons run the search engine (findreplace.h) over the active document's tree; the
// window shows each hit in the node pane and steps off the hit in the view.
//
//   auto* find = new FindReplaceDialog(frame);   // hidden; the frame owns it
//   find->SetDocument(doc);
//   find->show(); find->FocusFindField();
#pragma once

#include <QDialog>
#include <QString>

#include "arbrix/typelib.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"
#include "studio/app/findreplace.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qm::panes {
class CIconTabCtrl;
class CColorButton;
} // namespace qm::panes

namespace qm::studio {

class CQuillmapDoc;
class CMainFrame;

// Page "Text" (dialog 181).
class FindTextPage : public QWidget {
public:
    explicit FindTextPage(QWidget* parent = nullptr);
    QWidget* item(int id) const;
    // Reads the controls into the query.
    void readControls();
    bool anyBoxTicked() const;

    TextQuery query; // as last read

    QLineEdit* findEdit = nullptr;
    QLineEdit* replaceEdit = nullptr;
    QCheckBox* urlBox = nullptr;
    QCheckBox* toolTipBox = nullptr;
    QCheckBox* textBox = nullptr;
    QCheckBox* caseBox = nullptr;
};

// Page "Color" (dialog 182); its colour buttons tell it of each colour chosen.
class FindColorPage : public QWidget, public plat::ui::Window {
public:
    explicit FindColorPage(QWidget* parent = nullptr);
    ~FindColorPage() override;
    QWidget* item(int id) const;
    // Reads the controls into the query.
    void readControls();
    bool anyBoxTicked() const;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    ColorQuery query; // as last read, and the colours as chosen

    qm::panes::CColorButton* findButton = nullptr;
    qm::panes::CColorButton* replaceButton = nullptr;
    QCheckBox* textColorBox = nullptr;
    QCheckBox* quantityColorBox = nullptr;
    QCheckBox* nodeColorBox = nullptr;
    QCheckBox* linkColorBox = nullptr;
};

class FindReplaceDialog : public QDialog, private FindReplaceDisplay {
public:
    // Hidden, owned by `frame` (may be null in tests).
    explicit FindReplaceDialog(QWidget* frame);
    ~FindReplaceDialog() override;

    // The document searched; a different one resets the search, none hides the window.
    void SetDocument(CQuillmapDoc* document);
    CQuillmapDoc* document() const { return m_engine.document(); }
    // The document or its current node changed: nothing to do.
    void Refresh() {}
    // Focuses the visible page's find field.
    void FocusFindField();
    // Shows the window and focuses the find field (the Find and Replace command).
    void ShowFind();

    // The dialog's own controls: the tab control 1222 and buttons 1, 3, 1024, 1025.
    QWidget* item(int id) const;
    FindTextPage* textPage() const { return m_textPage; }
    FindColorPage* colorPage() const { return m_colorPage; }
    qm::panes::CIconTabCtrl* tabs() const { return m_tabs; }
    bool colorPageShown() const;

    // The buttons' actions on the pages' queries as last read (nothing without a document).
    void OnFindNext();
    void OnFindAll();
    void OnReplace();
    void OnReplaceAll();

    // Enables the four buttons exactly when a box of the visible page is ticked.
    void UpdateButtons();

    // The search state, for tests.
    arbrix::NodeId searchNode() const { return m_engine.node(); }
    int textField() const { return m_engine.textField(); }
    int textPosition() const { return m_engine.textPosition(); }
    int colorField() const { return m_engine.colorField(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Runs `action` on the pages' controls as they stand, under the wait cursor; a failure is
    // reported as a command's is.
    void runAction(void (FindReplaceDialog::*action)(), QPushButton* button);
    // Hands the pages' queries to the engine.
    void takeQueries();
    // Clears the node pane's text selections.
    void clearPaneSelections();

    // What the engine shows through this window.
    void hitCentred(arbrix::NodeId node, arbrix::NodeId parent) override;
    void showTextHit(int field, int pos, int length) override;
    void showColorHit(int field) override;
    void noMatch() override;
    void passBegins() override;
    void passEnds() override;
    // Moves the dialog above (else below) `hit`, a point on the screen, when it covers it.
    void moveOffPoint(QPoint hit);

    CMainFrame* m_frame = nullptr;
    FindReplaceEngine m_engine;
    qm::panes::CIconTabCtrl* m_tabs = nullptr;
    FindTextPage* m_textPage = nullptr;
    FindColorPage* m_colorPage = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_findAll = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replaceAll = nullptr;
};

} // namespace qm::studio
