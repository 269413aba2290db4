// SPDX-License-Identifier: MIT
#include "studio/app/dropactions.h"

#include <cmath>
#include <cstring>
#include <cstdlib>

#include <QPaintEvent>
#include <QPainter>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/messagebox.h"
#include "platform/gdi/color.h"
#include "platform/gdi/gdi.h"
#include "platform/text/windows1252.h"
#include "studio/app/doc.h"
#include "studio/app/pastedata.h"
#include "studio/res/ids.h"

namespace qm::studio {

using arbrix::NodeId;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

constexpr LONG kEffectNone = 0;
constexpr LONG kEffectCopy = 1;
constexpr LONG kAlwaysLines = 1;
constexpr double kTwoPi = 2 * 3.1415926536;

UINT urlFormat()
{
    static const UINT format = RegisterClipboardFormat(u"UniformResourceLocator");
    return format;
}

UINT htmlFormat()
{
    static const UINT format = RegisterClipboardFormat(u"HTML Format");
    return format;
}

// A new block holding a copy of `size` bytes at `bytes`; null when memory runs out.
HGLOBAL copyBlock(const void* bytes, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    if (block && size) {
        std::memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
    }
    return block;
}

// Text as the parsers read it: UTF-16 with a closing NUL.
HGLOBAL unicodeBlock(const QString& text)
{
    std::u16string wide = text.toStdU16String();
    return copyBlock(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
}

// The global block of `format` from `source`, copied; null when the source gives none or an
// empty one.
HGLOBAL fetch(IDataObject& source, UINT format)
{
    // Asks for all the content (-1) as a global block; the medium that comes back is still tested,
    // since a source may answer with another kind.
    FORMATETC fe{CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (source.GetData(&fe, &medium) != S_OK)
        return nullptr;
    HGLOBAL copy = nullptr;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        const std::size_t size = GlobalSize(medium.hGlobal);
        if (size > 0) {
            // The copy is needed because ReleaseStgMedium below gives up the source's block.
            // GlobalSize reports the allocated size, which can exceed the data, so the copy may
            // have spare bytes at its end.
            copy = copyBlock(GlobalLock(medium.hGlobal), size);
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    return copy;
}

// Frees a global block when it goes.
struct BlockHolder {
    // Owned: take it out with std::exchange to pass it on. A copied holder would free the block
    // twice.
    HGLOBAL block = nullptr;
    ~BlockHolder()
    {
        if (block)
            GlobalFree(block);
    }
};

// The data-object interface behind the control's data argument; null when it has none.
ComPtr<IDataObject> dataObjectOf(IDispatch* data)
{
    ComPtr<IDataObject> object;
    if (!data || FAILED(data->QueryInterface(IDataObject::iid, object.putVoid())))
        return nullptr;
    return object;
}

// An angle made non-negative by one turn.
double wrapped(double angle)
{
    // One turn is enough: atan2 gives -pi to pi, and two wrapped angles differ by less than a
    // turn.
    return angle < 0 ? angle + kTwoPi : angle;
}

} // namespace

// ---------------------------------------------------------------- place finding

SiblingPlace FindSiblingPlace(const std::vector<SiblingAngle>& siblings, double a, bool firstToLast)
{
    // The result names the sibling the drop comes before and the one it comes after; 0 marks an
    // end of the row. The angles are atan2 radians that fall along the list with firstToLast and
    // rise without it.
    SiblingPlace place;
    if (siblings.empty())
        return place;
    const SiblingAngle& first = siblings.front();
    const SiblingAngle& last = siblings.back();
    const double f = wrapped(first.angle);
    const double l = wrapped(last.angle);
    const double at = wrapped(a);
    // With firstToLast, first at 2 and last at 1, a drop at 3 gives 1, -2 and 1: one wrap, so it
    // lies outside the row, and 1 < 4.28 puts it before the first. A drop at 1.5 gives -0.5, -0.5
    // and 1: two wraps, so the loop below finds its gap.
    const double raw[3] = {firstToLast ? at - f : at - l, firstToLast ? l - at : f - at,
                           firstToLast ? f - l : l - f};
    // The three differences add up to one turn for each of them that had to be wrapped; the drop
    // lies in the gap between the ends when exactly one was.
    int turns = 0;
    double d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = wrapped(raw[i]);
        turns += raw[i] < 0 ? 1 : 0;
    }
    if (turns == 1) {
        // d[0] is measured from the first sibling with firstToLast and from the last without it,
        // which is why the test flips. A single sibling has the whole turn as its gap, and this
        // test splits it into two halves.
        const bool nearerFirst = firstToLast ? d[0] < d[1] : !(d[0] < d[1]);
        if (nearerFirst)
            return {first.node, 0};
        return {0, last.node};
    }
    for (std::size_t i = 1; i < siblings.size(); ++i) {
        const double p = siblings[i - 1].angle;
        const double c = siblings[i].angle;
        bool match = false;
        if (firstToLast) {
            // A pair on either side of the jump between -pi and pi needs its own test, as these
            // angles are not wrapped. Falling from p = -3 to c = 3, both a = -3.1 and a = 3.1 lie
            // between them.
            if (c > 0 && p < 0)
                match = (a < 0 && a < p) || (a > 0 && c <= a);
            // The range takes in c but not p, so a drop exactly at a middle sibling's angle goes
            // before that sibling.
            match = match || (c <= a && a < p);
        } else {
            if (c < 0 && p > 0)
                match = (a < 0 && a <= c) || (a > 0 && p < a);
            match = match || (a <= c && p < a);
        }
        if (match)
            return {siblings[i].node, siblings[i - 1].node};
    }
    return place;
}

// ---------------------------------------------------------------- external drops

CExternalDropAction::CExternalDropAction(CQuillmapView& view, unsigned format)
    : m_view(view)
    , m_format(format)
{}

CExternalDropAction::~CExternalDropAction()
{
    try {
        clearHighlight();
    } catch (...) {
        // The view may be closing; a highlight left on a control that goes does no harm.
    }
}

void CExternalDropAction::clearHighlight()
{
    if (!m_view.arx().isBound())
        return;
    Variant parent;
    // Only a highlight that is there is cleared, so moves over empty ground don't set the control
    // again and again.
    if (m_view.arx().GetDropHighlight(&parent) == 0)
        return;
    Variant none(LONG(0));
    m_view.arx().SetDropHighlight(&none, 0);
}

void CExternalDropAction::Start(IDispatch* /*data*/, LONG* allowedEffects)
{
    if (allowedEffects)
        *allowedEffects = kEffectNone;
}

void CExternalDropAction::DragOver(IDispatch* /*data*/, LONG* effect, LONG /*button*/,
                                   LONG /*shift*/, LONG x, LONG y)
{
    NodeId node = 0, parent = 0;
    m_view.hitTest(x, y, node, parent);
    if (effect)
        *effect = node ? kEffectCopy : kEffectNone;
    if (node) {
        Variant under{LONG(parent)};
        m_view.arx().SetDropHighlight(&under, node);
    } else {
        clearHighlight();
    }
}

void CExternalDropAction::Drop(IDispatch* data, LONG* effect, LONG /*button*/, LONG /*shift*/,
                               LONG x, LONG y)
{
    NodeId node = 0, parent = 0;
    // The node is looked up again at the drop point, not taken from the last DragOver; the
    // highlight goes before a message box or a document step can run.
    m_view.hitTest(x, y, node, parent);
    clearHighlight();
    if (effect)
        *effect = node ? kEffectCopy : kEffectNone;
    if (!node)
        return;
    ComPtr<IDataObject> source = dataObjectOf(data);
    BlockHolder block{source ? readBlock(*source, m_format) : nullptr};
    if (!block.block) {
        plat::appfw::messageBox(kIdsDropUnreadable);
        return;
    }
    // A block here means source is not null too. The holder frees the block when Drop returns, so
    // DropData may only borrow it.
    DropData(*source, node, parent, block.block);
}

// Gives a block the caller must free, or null when the data is missing or empty. Text and URLs
// come out as UTF-16 with a closing NUL, whatever the source offered; file lists and other formats
// are passed on as copied bytes.
HGLOBAL CExternalDropAction::readBlock(IDataObject& source, unsigned format)
{
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        // Text is taken in its exact Unicode form; an ANSI-only source is widened here.
        if (HGLOBAL wide = fetch(source, CF_UNICODETEXT)) {
            BlockHolder held{wide};
            const QString text = blockUnicodeText(wide);
            // An empty Unicode text ends here without trying the ANSI form. On success the holder
            // is emptied, so its destructor doesn't free the block being returned.
            return text.isEmpty() ? nullptr : std::exchange(held.block, nullptr);
        }
        BlockHolder ansi{fetch(source, CF_TEXT)};
        if (!ansi.block)
            return nullptr;
        const QByteArray bytes = blockBytes(ansi.block);
        if (bytes.isEmpty())
            return nullptr;
        return unicodeBlock(QString::fromStdU16String(
            plat::text::ansiToUtf16(std::string_view(bytes.constData(), bytes.size()))));
    }
    if (format == urlFormat()) {
        BlockHolder url{fetch(source, format)};
        const QString text =
            url.block ? QString::fromUtf8(blockBytes(url.block)).trimmed() : QString();
        return text.isEmpty() ? nullptr : unicodeBlock(text);
    }
    if (format == CF_HDROP) {
        BlockHolder files{fetch(source, format)};
        if (!files.block || plat::ole::readDropFiles(files.block).empty())
            return nullptr;
        return std::exchange(files.block, nullptr);
    }
    BlockHolder bytes{fetch(source, format)};
    if (!bytes.block || blockBytes(bytes.block).isEmpty())
        return nullptr;
    return std::exchange(bytes.block, nullptr);
}

CFileDropAction::CFileDropAction(CQuillmapView& view)
    : CExternalDropAction(view, CF_HDROP)
{}

void CFileDropAction::DropData(IDataObject& /*source*/, NodeId node, NodeId parent, HGLOBAL data)
{
    view().GetDocument()->DropFilesStep(node, parent, data);
}

CUrlDropAction::CUrlDropAction(CQuillmapView& view)
    : CExternalDropAction(view, urlFormat())
{}

void CUrlDropAction::DropData(IDataObject& /*source*/, NodeId node, NodeId parent, HGLOBAL data)
{
    view().GetDocument()->DropUrlStep(node, parent, data);
}

CHtmlDropAction::CHtmlDropAction(CQuillmapView& view)
    : CExternalDropAction(view, htmlFormat())
{}

void CHtmlDropAction::DropData(IDataObject& source, NodeId node, NodeId parent, HGLOBAL data)
{
    CQuillmapDoc* doc = view().GetDocument();
    if (doc->DropHtmlStep(node, parent, data) != 0)
        return;
    // HTML without links: its text, when the data offers any. The empty HTML step left no trace.
    BlockHolder text{readBlock(source, CF_UNICODETEXT)};
    if (text.block)
        doc->DropTextStep(node, parent, text.block);
}

CTextDropAction::CTextDropAction(CQuillmapView& view)
    : CExternalDropAction(view, CF_UNICODETEXT)
{}

void CTextDropAction::DropData(IDataObject& /*source*/, NodeId node, NodeId parent, HGLOBAL data)
{
    view().GetDocument()->DropTextStep(node, parent, data);
}

// ---------------------------------------------------------------- rubber line

CRubberLine::CRubberLine(QWidget* view)
    : QWidget(view)
{
    // The line lies over the view, so it lets mouse events through and leaves its own background
    // unpainted for the view to show. It takes the view's rectangle once, which makes view points
    // its own points.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(view->rect());
    raise();
    show();
}

QPolygon CRubberLine::quadAround(QPoint from, QPoint to)
{
    // One pixel is added to each side across the line's longer direction. From (0,0) to (10,4) the
    // corners are (0,-1), (10,3), (10,5) and (0,1); a steep line is widened in x instead.
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    if (std::abs(dy) <= std::abs(dx))
        return QPolygon({QPoint(from.x(), from.y() - 1), QPoint(to.x(), to.y() - 1),
                         QPoint(to.x(), to.y() + 1), QPoint(from.x(), from.y() + 1)});
    return QPolygon({QPoint(from.x() - 1, from.y()), QPoint(to.x() - 1, to.y()),
                     QPoint(to.x() + 1, to.y()), QPoint(from.x() + 1, from.y())});
}

void CRubberLine::moveTo(QPoint anchor, QPoint end)
{
    if (m_hasLine && end == m_end && anchor == m_anchor)
        return;
    if (m_hasLine) {
        // The old quad must be worked out before the points change; its repaint wipes the old
        // line, as paintEvent draws only the new one.
        m_invalidated = quadAround(m_anchor, m_end);
        update(QRegion(m_invalidated));
    }
    m_anchor = anchor;
    m_end = end;
    m_hasLine = true;
    // Qt draws only in paint events: the new line's own quad is repainted to show it.
    update(QRegion(quadAround(m_anchor, m_end)));
}

void CRubberLine::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_hasLine)
        return;
    QPainter painter(this);
    painter.setPen(QPen(m_color, 1, Qt::DashLine));
    painter.drawLine(m_anchor, m_end);
}

// ---------------------------------------------------------------- sibling move

CMoveSiblingAction::CMoveSiblingAction(CQuillmapView& view, NodeId node, NodeId parent)
    : m_view(view)
    , m_node(node)
    , m_parent(parent)
{}

CMoveSiblingAction::~CMoveSiblingAction()
{
    try {
        End();
    } catch (...) {
        // The control may be gone with its view; there is nothing left to put back.
    }
}

void CMoveSiblingAction::Begin()
{
    CArX& arx = m_view.arx();
    // Saved before the change below. A second Begin without End would save kAlwaysLines in its
    // place and lose the shape to restore.
    m_savedLinkShape = arx.GetLinkShape();
    m_begun = true;
    arx.SetLinkShape(kAlwaysLines);
    arx.Refresh(Variant(true));
}

void CMoveSiblingAction::End()
{
    if (m_begun) {
        // Cleared first, so a second End, from the destructor after Drop, doesn't set the shape
        // again.
        m_begun = false;
        m_view.arx().SetLinkShape(m_savedLinkShape);
        m_view.arx().Refresh(Variant(true));
    }
    m_line.reset();
    m_siblings.clear();
}

// The dragged link's own colour, or black when the document, the link or the colour can't be had.
// An OLE_COLOR may name a system colour, so it is translated before its parts are read.
QColor CMoveSiblingAction::GetLineColor()
{
    CQuillmapDoc* doc = m_view.GetDocument();
    arbrix::LinkId link = 0;
    OLE_COLOR color = 0;
    if (!doc || !doc->graph() || !doc->data() ||
        FAILED(doc->graph()->GetLinkBetween(m_parent, m_node, &link)) ||
        FAILED(doc->data()->get_LinkColor(link, &color)))
        return QColor(Qt::black);
    COLORREF rgb = 0;
    if (FAILED(plat::gdi::OleTranslateColor(color, 0, &rgb)))
        return QColor(Qt::black);
    rgb = plat::gdi::rgbOf(rgb);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

void CMoveSiblingAction::Start(IDispatch* /*data*/, LONG* allowedEffects)
{
    Begin();
    CArX& arx = m_view.arx();
    CQuillmapDoc* doc = m_view.GetDocument();
    // The control is asked for the parent's position under its own displayed parent; that argument
    // is left out when there is none.
    const NodeId grandParent = doc ? doc->GetDisplayedParent(m_parent) : 0;
    float px = 0, py = 0;
    bool visible = false;
    arx.GetNodePosition(m_parent, &px, &py, &visible,
                        grandParent ? Variant(LONG(grandParent)) : Variant::missing());
    m_anchor = m_view.controlToView(LONG(px), LONG(py));

    m_line = std::make_unique<CRubberLine>(&m_view);
    m_line->setPen(GetLineColor());

    m_siblings.clear();
    if (arbrix::IArGraph2* graph = doc ? doc->graph() : nullptr) {
        LONG count = 0;
        NodeId child = 0;
        if (SUCCEEDED(graph->get_ChildCount(m_parent, &count)) &&
            SUCCEEDED(graph->get_FirstChild(m_parent, &child))) {
            // The dragged node is listed too; Commit relies on that to see a drop beside its old
            // place. A failed step keeps the siblings found so far.
            for (LONG i = 0; i < count && child != 0; ++i) {
                float x = 0, y = 0;
                bool shown = false;
                arx.GetNodePosition(child, &x, &y, &shown, Variant(LONG(m_parent)));
                const QPoint at = m_view.controlToView(LONG(x), LONG(y));
                // Screen y grows downward, so the y difference is reversed to make angles grow
                // counter-clockwise: with the anchor at (100,100), a child at (100,50) gives
                // atan2(50, 0), about 1.57.
                m_siblings.push_back({child, std::atan2(double(m_anchor.y() - at.y()),
                                                        double(at.x() - m_anchor.x()))});
                if (FAILED(graph->get_NextChild(m_parent, child, &child)))
                    break;
            }
        }
    }
    if (allowedEffects)
        *allowedEffects = kEffectCopy;
}

void CMoveSiblingAction::DragOver(IDispatch* /*data*/, LONG* effect, LONG /*button*/,
                                  LONG /*shift*/, LONG x, LONG y)
{
    if (m_line)
        m_line->moveTo(m_anchor, m_view.controlToView(x, y));
    if (effect)
        *effect = kEffectCopy;
}

void CMoveSiblingAction::Drop(IDispatch* /*data*/, LONG* effect, LONG /*button*/, LONG /*shift*/,
                              LONG x, LONG y)
{
    const QPoint at = m_view.controlToView(x, y);
    SiblingPlace place;
    if (!m_siblings.empty()) {
        const double angle =
            std::atan2(double(m_anchor.y() - at.y()), double(at.x() - m_anchor.x()));
        place = FindSiblingPlace(m_siblings, angle, m_view.arx().GetLayoutFirstToLast());
    }
    if (effect)
        *effect = kEffectCopy;
    // The move comes before End, which empties the siblings and refreshes with the old link shape.
    // If it throws, the destructor still calls End.
    Commit(place.next, place.previous);
    End();
}

void CMoveSiblingAction::Commit(NodeId next, NodeId previous)
{
    // In A, B, C, D with B dragged, a drop between A and B gives next B, and one between B and C
    // gives previous B; neither changes the order. Between C and D, next is D and the document is
    // asked to move B.
    if ((next == 0 && previous == 0) || next == m_node || previous == m_node)
        return;
    // Only next is passed on: 0 stands for a place after the last sibling.
    if (CQuillmapDoc* doc = m_view.GetDocument())
        doc->MoveSibling(m_node, m_parent, next);
}

// ---------------------------------------------------------------- the document's factories

std::unique_ptr<CDropAction> CQuillmapDoc::CreateSiblingMoveAction(CQuillmapView& view, NodeId node,
                                                                   NodeId parent)
{
    // A node without a parent has no siblings to move among.
    if (!graph() || node == 0 || parent == 0)
        return nullptr;
    return std::make_unique<CMoveSiblingAction>(view, node, parent);
}

std::unique_ptr<CDropAction> CQuillmapDoc::CreateDropAction(CQuillmapView& view, DropFormat format)
{
    if (!graph())
        return nullptr;
    switch (format) {
    case DropFormat::Files:
        return std::make_unique<CFileDropAction>(view);
    case DropFormat::Url:
        return std::make_unique<CUrlDropAction>(view);
    case DropFormat::Html:
        return std::make_unique<CHtmlDropAction>(view);
    case DropFormat::Text:
        return std::make_unique<CTextDropAction>(view);
    }
    return nullptr;
}

} // namespace qm::studio
