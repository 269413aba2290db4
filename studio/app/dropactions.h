// SPDX-License-Identifier: MIT
// The drop actions of the studio's view: data dragged in from outside (files, a web link, HTML,
// text) becomes nodes under the node it is dropped on, and a node dragged with Alt moves among its
// siblings, with a dashed rubber line from its parent to the pointer while it goes.
//
//   auto action = std::make_unique<CFileDropAction>(view);      // on the drag's enter
//   action->DragOver(data, &effect, button, shift, x, y);       // 1 over a node, else 0
//   action->Drop(data, &effect, button, shift, x, y);           // one undo step
#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QPoint>
#include <QPolygon>
#include <QWidget>

#include "arbrix/typelib.h"
#include "platform/ole/dataobject.h"
#include "studio/app/view.h"

namespace qm::studio {

// ---- place finding of the sibling move

// One child of the moved node's parent: its id and the angle at which it stands from the parent
// (radians, counter-clockwise from the x axis with y up, as atan2 gives it).
struct SiblingAngle {
    arbrix::NodeId node = 0;
    double angle = 0;
};

// Where a moved node goes: in front of `next` and after `previous` (0: at that end; both 0: no
// place found).
struct SiblingPlace {
    arbrix::NodeId next = 0;
    arbrix::NodeId previous = 0;
    bool operator==(const SiblingPlace&) const = default;
};

// The place among `siblings` (in child order) for a drop at `angle` from the parent, with the
// control's LayoutFirstToLast. A drop in the gap between the last and the first sibling goes to
// the end it is nearer to; otherwise the first pair of neighbours whose angles enclose the drop.
SiblingPlace FindSiblingPlace(const std::vector<SiblingAngle>& siblings, double angle,
                              bool firstToLast);

// ---- external drops

// Data dragged in from outside, offered in `format` (the clipboard format the action reads).
// Over a node the drop would copy (effect 1) and the node is highlighted; over empty space it
// would do nothing (effect 0) and nothing is highlighted. The highlight goes when the action
// does (the drag left or dropped).
class CExternalDropAction : public CDropAction {
public:
    CExternalDropAction(CQuillmapView& view, unsigned format);
    ~CExternalDropAction() override;

    void Start(IDispatch* data, LONG* allowedEffects) override;
    void DragOver(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y) override;
    // Hit-tests the point; over a node, reads the data and hands it to the document's step of the
    // kind. A format offered without bytes shows 20090 and changes nothing; a drop on no node
    // does nothing.
    void Drop(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y) override;

protected:
    // Adds the data's nodes under (node, parent) through the document; `data` is the format's
    // global block, which the caller frees.
    virtual void DropData(IDataObject& source, arbrix::NodeId node, arbrix::NodeId parent,
                          HGLOBAL data) = 0;
    // The block of `format` from `source` as the document's parsers read it (text as UTF-16);
    // null when the source gives no bytes. The caller frees it.
    static HGLOBAL readBlock(IDataObject& source, unsigned format);
    CQuillmapView& view() { return m_view; }
    unsigned format() const { return m_format; }

private:
    void clearHighlight();

    CQuillmapView& m_view;
    unsigned m_format;
};

// The desktop's dropped-file list: "&Undo Drop", one node per file or folder.
class CFileDropAction : public CExternalDropAction {
public:
    explicit CFileDropAction(CQuillmapView& view);

protected:
    void DropData(IDataObject& source, arbrix::NodeId node, arbrix::NodeId parent,
                  HGLOBAL data) override;
};

// "UniformResourceLocator": "&Undo", one node for the link.
class CUrlDropAction : public CExternalDropAction {
public:
    explicit CUrlDropAction(CQuillmapView& view);

protected:
    void DropData(IDataObject& source, arbrix::NodeId node, arbrix::NodeId parent,
                  HGLOBAL data) override;
};

// "HTML Format": "&Undo Drop", one node per link; HTML without links falls back on the text the
// data offers beside it, in a step of its own.
class CHtmlDropAction : public CExternalDropAction {
public:
    explicit CHtmlDropAction(CQuillmapView& view);

protected:
    void DropData(IDataObject& source, arbrix::NodeId node, arbrix::NodeId parent,
                  HGLOBAL data) override;
};

// Text: "&Undo Drop", one node per non-empty line.
class CTextDropAction : public CExternalDropAction {
public:
    explicit CTextDropAction(CQuillmapView& view);

protected:
    void DropData(IDataObject& source, arbrix::NodeId node, arbrix::NodeId parent,
                  HGLOBAL data) override;
};

// ---- the sibling move

// The dashed line from the parent to the pointer, drawn on a transparent child laid over the
// view's control; each move repaints only the thin quad around the old line and the new one.
class CRubberLine : public QWidget {
public:
    explicit CRubberLine(QWidget* view);

    void setPen(const QColor& color) { m_color = color; }
    // Moves the line's end to `end` (view pixels), from `anchor`.
    void moveTo(QPoint anchor, QPoint end);
    // The thin four-cornered region around the line from `from` to `to`: its ends moved a pixel
    // up and down when it is at most 45 degrees steep, else left and right.
    static QPolygon quadAround(QPoint from, QPoint to);
    // The quad last invalidated around the old line (empty before the first move).
    const QPolygon& lastInvalidated() const { return m_invalidated; }
    bool hasLine() const { return m_hasLine; }
    QPoint anchor() const { return m_anchor; }
    QPoint end() const { return m_end; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QPoint m_anchor;
    QPoint m_end;
    bool m_hasLine = false;
    QPolygon m_invalidated;
};

// Moves the dragged node among the children of its parent: the drag starts with `Begin` (links
// drawn straight meanwhile), each move draws the rubber line, and the drop finds the place and
// commits it as one undo step. The saved LinkShape comes back at `End`, or when the action goes
// without a drop.
class CMoveSiblingAction : public CDropAction {
public:
    CMoveSiblingAction(CQuillmapView& view, arbrix::NodeId node, arbrix::NodeId parent);
    ~CMoveSiblingAction() override;

    void Start(IDispatch* data, LONG* allowedEffects) override;
    void DragOver(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y) override;
    void Drop(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y) override;

    // The line's overlay while the drag runs (null before Start and after End).
    const CRubberLine* rubberLine() const { return m_line.get(); }
    const std::vector<SiblingAngle>& siblings() const { return m_siblings; }
    QPoint anchor() const { return m_anchor; }

private:
    void Begin();
    void End();
    QColor GetLineColor();
    void Commit(arbrix::NodeId next, arbrix::NodeId previous);

    CQuillmapView& m_view;
    arbrix::NodeId m_node;
    arbrix::NodeId m_parent;
    QPoint m_anchor;
    LONG m_savedLinkShape = 0;
    bool m_begun = false;
    std::unique_ptr<CRubberLine> m_line;
    std::vector<SiblingAngle> m_siblings;
};

} // namespace qm::studio
