// SPDX-License-Identifier: MIT
// Find and Replace over a document's tree, without a window: the walk from the current node
// through the tree (each link once, then the nodes the walk cannot reach), the matching of node
// texts, tooltips and URLs or of node, text, link and quantity colours, and the replacing
// through the document's undoable records. Whatever shows the search (the Find & Replace window)
// is told of each hit through FindReplaceDisplay.
//
//   FindReplaceEngine find(&display);
//   find.setDocument(doc);
//   find.setTextQuery({.findText = "apple", .replaceText = "pear"});
//   find.findNextText();     // the next hit is the current node; display shows it
//   find.replaceAllText();   // one undo step
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QSet>
#include <QString>

#include "arbrix/typelib.h"
#include "platform/gdi/gdi.h"

namespace qm::studio {

class CQuillmapDoc;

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

// A text search: the fields are 1 (node text), 2 (tooltip) and 3 (URL). An empty find text finds
// empty fields.
struct TextQuery {
    QString findText;
    QString replaceText;
    bool searchText = true;
    bool searchToolTip = false;
    bool searchUrl = false;
    bool matchCase = false;

    bool searches(int field) const
    {
        return field == 1 ? searchText : field == 2 ? searchToolTip : field == 3 && searchUrl;
    }
};

// A colour search: the fields are 1 (text colour), 2 (node colour), 3 (the link from the parent)
// and 4 (quantity colour). Colours are plain RGB; the tree stores them flagged.
struct ColorQuery {
    COLORREF findColor = 0;
    COLORREF replaceColor = 0;
    bool searchTextColor = false;
    bool searchNodeColor = true;
    bool searchLinkColor = false;
    bool searchQuantityColor = false;

    bool searches(int field) const;
};

// What the search tells whoever shows it. Every call has a default that does nothing.
class FindReplaceDisplay {
public:
    virtual ~FindReplaceDisplay() = default;
    // The control centred the hit `node` (under `parent`).
    virtual void hitCentred(arbrix::NodeId node, arbrix::NodeId parent) {}
    // The text hit of the current node: `length` units at `pos` of `field`; `pos` below 0 when
    // the hit is a whole empty field (nothing to select).
    virtual void showTextHit(int field, int pos, int length) {}
    // The colour hit of the current node in `field` 1 to 3 (a quantity colour has no control).
    virtual void showColorHit(int field) {}
    // A search that found nothing.
    virtual void noMatch() {}
    // A pass over every node begins and ends (panes may hold their refresh meanwhile).
    virtual void passBegins() {}
    virtual void passEnds() {}
};

class FindReplaceEngine {
public:
    explicit FindReplaceEngine(FindReplaceDisplay* display = nullptr);
    ~FindReplaceEngine();

    // The document searched; a different one starts the search afresh.
    void setDocument(CQuillmapDoc* document);
    CQuillmapDoc* document() const { return m_doc; }
    void setTextQuery(const TextQuery& query);
    void setColorQuery(const ColorQuery& query);
    const TextQuery& textQuery() const { return m_text; }
    const ColorQuery& colorQuery() const { return m_color; }
    // The fields searched changed: the next Find Next starts at the current node's first field.
    void restartFields();

    // The actions (a document is needed). Find Next makes the next hit the current node, or
    // tells noMatch() after a whole round; Replace replaces the hit at hand and moves to the
    // next; Replace All replaces every hit in one undo step; Find All selects every node that
    // matches in all the fields searched.
    void findNextText();
    void replaceText();
    void replaceAllText();
    void findNextColor();
    void replaceColor();
    void replaceAllColor();
    void findAll(bool colors);

    // Where the search stands: the node last looked at, the field of its hit (0: none) and the
    // text hit's position (-2 an empty field, -3 not looked at yet).
    arbrix::NodeId node() const { return m_node; }
    int textField() const { return m_field; }
    int textPosition() const { return m_pos; }
    int colorField() const { return m_colorField; }
    // Whether a text hit of the node at hand is still shown.
    bool textPending() const { return m_pos != -3 || m_field != 0; }

private:
    using Pair = std::pair<arbrix::NodeId, arbrix::NodeId>; // node, parent
    class BatchSearch;
    class Pass;

    void resetSearch();
    arbrix::NodeId followCurrentNode(arbrix::NodeId& parent, bool orRoot);
    std::optional<Pair> step(arbrix::NodeId node, arbrix::NodeId parent);
    void addVisited(arbrix::LinkId link);
    arbrix::LinkId linkBetween(arbrix::NodeId parent, arbrix::NodeId child) const;
    arbrix::NodeId root() const;
    arbrix::NodeId firstParent(arbrix::NodeId node) const;
    std::vector<arbrix::NodeId> allNodes() const;
    // Walks on to a hit with the text or colour test; false after the second end.
    bool walkToHit(bool colors);
    void centre(arbrix::NodeId node, arbrix::NodeId parent);
    void refreshOrNoMatch(bool any);

    QString textOf(int field, arbrix::NodeId node) const;
    int matchText(int field, int start) const;
    bool nextTextHit();
    bool nodeMatchesText(arbrix::NodeId node);
    void showTextHit();

    OLE_COLOR colorOf(int field, arbrix::NodeId node, arbrix::NodeId parent) const;
    bool nextColorHit();
    bool nodeMatchesColors(arbrix::NodeId node, arbrix::NodeId parent);
    void showColorHit();
    void replaceColorAt(int field, arbrix::NodeId node);

    FindReplaceDisplay m_silent;
    FindReplaceDisplay* m_display;
    CQuillmapDoc* m_doc = nullptr;
    TextQuery m_text;
    QString m_foldedFind; // the find text folded to lower case
    ColorQuery m_color;

    arbrix::NodeId m_node = 0;
    arbrix::NodeId m_parent = 0;
    int m_field = 0;
    int m_pos = -3;
    int m_colorField = 0;
    QSet<arbrix::LinkId> m_visited;
    std::vector<arbrix::LinkId> m_log;
    // Where a node's field is folded while the walk tests it; its room is kept.
    QString m_foldBuffer;
};

} // namespace qm::studio
