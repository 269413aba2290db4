// SPDX-License-Identifier: MIT
// The studio's modeless Find & Replace window: finds node texts, tooltips and URLs (page "Text")
// or node, text, link and quantity colours (page "Color") over the active document's tree, one
// hit at a time or all at once, and replaces them through the document's undoable per-node
// records.
//
//   auto* find = new FindReplaceDialog(frame);   // hidden; the frame owns it
//   find->SetDocument(doc);
//   find->show(); find->FocusFindField();
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QDialog>
#include <QSet>
#include <QString>

#include "arbrix/typelib.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"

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

// Folds `text` to lower case one code point at a time, each keeping its place (a code point
// whose lower case takes another number of UTF-16 units stays as it is).
QString foldCase(const QString& text);
// foldCase into `out`, whose room is kept from call to call.
void foldCaseInto(const QString& text, QString& out);
// `field` with every occurrence of `find` replaced by `replace` in one left-to-right pass; with
// `matchCase` off the occurrences are looked for in the folded field. An empty `find` replaces
// only an empty field.
QString replaceEvery(const QString& field, const QString& find, const QString& replace,
                     bool matchCase);

// Page "Text" (dialog 181).
class FindTextPage : public QWidget {
public:
    explicit FindTextPage(QWidget* parent = nullptr);
    QWidget* item(int id) const;
    // Reads the controls into the fields.
    void readControls();
    bool anyBoxTicked() const;
    // Whether field 1 (text), 2 (tooltip) or 3 (URL) is searched, as last read.
    bool searches(int field) const
    {
        return field == 1 ? searchText : field == 2 ? searchToolTip : searchUrl;
    }

    QString findText;
    QString foldedFind; // the find text folded to lower case
    QString replaceText;
    bool searchUrl = false;
    bool searchToolTip = false;
    bool searchText = true;
    bool matchCase = false;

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
    void readControls();
    bool anyBoxTicked() const;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    COLORREF findColor = 0;
    COLORREF replaceColor = 0;
    bool searchTextColor = false;
    bool searchQuantityColor = false;
    bool searchNodeColor = true;
    bool searchLinkColor = false;

    qm::panes::CColorButton* findButton = nullptr;
    qm::panes::CColorButton* replaceButton = nullptr;
    QCheckBox* textColorBox = nullptr;
    QCheckBox* quantityColorBox = nullptr;
    QCheckBox* nodeColorBox = nullptr;
    QCheckBox* linkColorBox = nullptr;
};

class FindReplaceDialog : public QDialog {
public:
    // Hidden, owned by `frame` (may be null in tests).
    explicit FindReplaceDialog(QWidget* frame);
    ~FindReplaceDialog() override;

    // The document searched; a different one resets the search, none hides the window.
    void SetDocument(CQuillmapDoc* document);
    CQuillmapDoc* document() const { return m_doc; }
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

    // The buttons' actions (nothing without a document).
    void OnFindNext();
    void OnFindAll();
    void OnReplace();
    void OnReplaceAll();

    // Enables the four buttons exactly when a box of the visible page is ticked.
    void UpdateButtons();

    // The search state, for tests.
    arbrix::NodeId searchNode() const { return m_node; }
    int textField() const { return m_field; }
    int textPosition() const { return m_pos; }
    int colorField() const { return m_colorField; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using Pair = std::pair<arbrix::NodeId, arbrix::NodeId>; // node, parent
    class BatchSearch;

    void runAction(void (FindReplaceDialog::*action)(), QPushButton* button);
    void ResetSearch();
    std::optional<Pair> step(arbrix::NodeId node, arbrix::NodeId parent);
    void addVisited(arbrix::LinkId link);
    arbrix::LinkId linkBetween(arbrix::NodeId parent, arbrix::NodeId child) const;
    arbrix::NodeId root() const;
    arbrix::NodeId firstParent(arbrix::NodeId node) const;
    std::vector<arbrix::NodeId> allNodes() const;

    QString textOf(int field, arbrix::NodeId node) const;
    int matchText(int field, int start) const;
    bool nextTextHit();
    bool textPending() const { return m_pos != -3 || m_field != 0; }
    bool nodeMatchesText(arbrix::NodeId node);
    void showTextHit();
    void findNextText();
    void replaceText();
    void replaceAllText();

    OLE_COLOR colorOf(int field, arbrix::NodeId node, arbrix::NodeId parent) const;
    bool nextColorHit();
    bool nodeMatchesColors(arbrix::NodeId node, arbrix::NodeId parent);
    void showColorHit(bool newNode);
    void findNextColor();
    void replaceColorAt(int field, arbrix::NodeId node);
    void replaceColor();
    void replaceAllColor();

    // Walks on to a hit with the text or colour test; false after the second end.
    bool walkToHit(bool colors);
    void noMatch();
    void refreshOrNoMatch(bool any);
    // Centres the hit in the view and moves this dialog off it.
    void centre(arbrix::NodeId node, arbrix::NodeId parent);
    // Moves the dialog above (else below) `hit`, a point on the screen, when it covers it.
    void moveOffPoint(QPoint hit);

    CMainFrame* m_frame = nullptr;
    CQuillmapDoc* m_doc = nullptr;
    qm::panes::CIconTabCtrl* m_tabs = nullptr;
    FindTextPage* m_textPage = nullptr;
    FindColorPage* m_colorPage = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_findAll = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replaceAll = nullptr;

    arbrix::NodeId m_node = 0;
    arbrix::NodeId m_parent = 0;
    int m_field = 0;
    int m_pos = -3;
    int m_colorField = 0;
    QSet<arbrix::LinkId> m_visited;
    // Where a node's field is folded while the walk tests it; its room is kept.
    QString m_foldBuffer;
    std::vector<arbrix::LinkId> m_log;
    bool m_newStep = true;
};

} // namespace qm::studio
