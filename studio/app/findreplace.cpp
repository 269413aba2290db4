// SPDX-License-Identifier: MIT
#include "studio/app/findreplace.h"

#include <algorithm>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "hostcommon/comcalls.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/enumvariant.h"
#include "studio/app/doc.h"

namespace qm::studio {

using arbrix::LinkId;
using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// ORed into the find colour before comparing and into the replace colour before storing, so a
// query colour without this bit still equals a stored one: 0x000000FF is compared as 0x020000FF.
// Both sides must keep using it, or a colour written by a replace would not be found again.
constexpr OLE_COLOR kStoredFlag = 0x02000000;
// Ids taken from the node enumerator at a time.
constexpr ULONG kIdBatch = 256;

// Where `find` first stands in `field` at or after `start`, -1 for no hit. An empty find text hits
// nothing but an empty field, told as -2 so that it cannot be mistaken for offset 0.
int indexOf(const QString& field, const QString& find, int start, bool matchCase)
{
    if (find.isEmpty())
        return field.isEmpty() ? -2 : -1;
    // `start` equal to the size is allowed: after a hit at 0 in a one-letter field the search goes
    // on from 1 and gets -1.
    if (start < 0 || start > field.size())
        return -1;
    if (matchCase)
        return int(field.indexOf(find, start));
    // The folded copy is as long as the field, so the offset found in it also holds in the
    // original text.
    return int(foldCase(field).indexOf(foldCase(find), start));
}

// Folds `n` units of `from` into `to` (which may be `from`), one code point at a time.
void foldUnits(const QChar* from, qsizetype n, QChar* to)
{
    // The output has as many units as the input, which indexOf, replaceEvery and BatchSearch rely
    // on when they use offsets from folded text on the original. A code point whose lower case
    // needs a different number of units is therefore left as it is.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i].unicode();
        if (c < 0x80) {
            to[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c);
            continue;
        }
        // A surrogate pair is folded as one code point and the second unit skipped. An unpaired
        // surrogate fails this test and is handled as a single unit below.
        if (QChar::isHighSurrogate(c) && i + 1 < n && from[i + 1].isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(from[i], from[i + 1]));
            if (QChar::requiresSurrogates(lower)) {
                to[i] = QChar(QChar::highSurrogate(lower));
                to[i + 1] = QChar(QChar::lowSurrogate(lower));
            } else {
                to[i] = from[i];
                to[i + 1] = from[i + 1];
            }
            ++i;
            continue;
        }
        // Qt keeps U+0130 as it is (its full lower case is two code points); its simple lower
        // case is "i".
        const char32_t lower = c == 0x130 ? U'i' : QChar::toLower(char32_t(c));
        to[i] = QChar::requiresSurrogates(lower) ? QChar(c) : QChar(char16_t(lower));
    }
}

// Hands the ids of the graph's node collection, in its own order, to `batchDone(ids, n)` as the
// enumerator gives them, up to kIdBatch at a time.
template <class F>
void forEachNodeBatch(arbrix::IArGraph2* graph, F&& batchDone)
{
    // The callback never gets an empty batch, and entries that are not positive VT_I4 ids are
    // dropped. For 600 valid ids it runs with 256, 256 and 88; for exactly 512, a third Next hands
    // out nothing and ends the loop without a call.
    ComPtr<arbrix::IArGraphNodes> nodes;
    qm::check(qm::need(ComPtr<arbrix::IArGraph2>(graph))->get_Nodes(nodes.put()));
    ComPtr<IUnknown> unknown;
    qm::check(qm::need(nodes)->get__NewEnum(unknown.put()));
    auto enumerator = unknown.as<IEnumVARIANT>();
    IEnumVARIANT* ids = qm::need(enumerator);
    // Next assigns over the values it hands out, so the batch is not cleared between calls.
    std::vector<Variant> batch(kIdBatch);
    std::vector<NodeId> batchIds;
    batchIds.reserve(kIdBatch);
    for (;;) {
        ULONG fetched = 0;
        const HRESULT hr = ids->Next(kIdBatch, batch.data(), &fetched);
        qm::check(hr);
        batchIds.clear();
        for (ULONG i = 0; i < fetched && i < kIdBatch; ++i)
            if (batch[i].vt == VT_I4 && batch[i].lVal > 0)
                batchIds.push_back(batch[i].lVal);
        if (!batchIds.empty())
            batchDone(batchIds.data(), batchIds.size());
        // A short batch ends the loop as well as a result other than S_OK, so an enumerator that
        // answers S_OK with fewer ids than asked for is not called again.
        if (hr != S_OK || fetched < kIdBatch)
            return;
    }
}

// A node's text field 1 (text), 2 (tooltip) or 3 (URL) into `value`.
void readField(arbrix::IArDataStandard* data, int field, NodeId node, Bstr& value)
{
    switch (field) {
    case 1:
        qm::check(data->get_Text(node, &value));
        break;
    case 2:
        qm::check(data->get_ToolTipText(node, &value));
        break;
    default:
        qm::check(data->get_Tag(node, &value));
        break;
    }
}

} // namespace

// Which nodes of a batch hold the find text in one field: the batch's fields, folded when case
// does not matter, go into one buffer that is searched once, and each hit counts for the field
// it lies wholly in.
class FindReplaceEngine::BatchSearch {
public:
    // Clears keep[i] for each ids[i] still kept whose `field` lacks the query's find text
    // (`foldedFind` folded).
    void filter(arbrix::IArDataStandard* data, int field, const TextQuery& query,
                const QString& foldedFind, const NodeId* ids, std::size_t n,
                std::vector<char>& keep)
    {
        // Grows and never shrinks, so the strings are reused from one field and batch to the next.
        // Entries past `n` or for dropped nodes hold old values, which is why the later steps go
        // through m_slots.
        m_values.resize(std::max(m_values.size(), n));
        m_slots.clear();
        m_starts.clear();
        qsizetype total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Nodes an earlier field has ruled out are not read again. Calling filter once per
            // searched field thus leaves the nodes that match in all of them.
            if (!keep[i])
                continue;
            readField(data, field, ids[i], m_values[i]);
            if (query.findText.isEmpty()) {
                keep[i] = m_values[i].length() == 0;
                continue;
            }
            m_slots.push_back(i);
            m_starts.push_back(total);
            total += qsizetype(m_values[i].length());
        }
        if (query.findText.isEmpty() || m_slots.empty())
            return;
        // The closing entry gives the last field an end like the others. It also stops the inner
        // loop below, since a hit of a non-empty needle starts before the buffer's end.
        m_starts.push_back(total);
        m_buffer.resize(total);
        QChar* to = m_buffer.data();
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            const Bstr& value = m_values[m_slots[k]];
            const auto* from = reinterpret_cast<const QChar*>(value.c_str());
            if (query.matchCase)
                std::copy(from, from + value.length(), to + m_starts[k]);
            else
                foldUnits(from, qsizetype(value.length()), to + m_starts[k]);
        }
        // The fields stand in the buffer with nothing between them. With "ab", "" and "abc" the
        // starts are 0, 2, 2, 5 and the buffer is "ababc"; finding "bc" hits at 3, k moves past
        // the empty field to 2, and 3 + 2 <= 5 puts the hit in the third field.
        m_found.assign(m_slots.size(), 0);
        const QStringView needle = query.matchCase ? query.findText : foldedFind;
        const QStringView haystack(m_buffer);
        std::size_t k = 0;
        for (qsizetype at = haystack.indexOf(needle); at >= 0;) {
            while (m_starts[k + 1] <= at)
                ++k;
            if (at + needle.size() <= m_starts[k + 1]) {
                // The rest of this field can only find it again.
                m_found[k] = 1;
                at = k + 1 < m_slots.size() ? haystack.indexOf(needle, m_starts[k + 1]) : -1;
            } else {
                // The hit runs over into the next field and belongs to neither: "ba" and "b" make
                // "bab", where "ab" at 1 would end at 3, past the first field's end at 2. The
                // search goes on one unit later, so a real hit further on is not skipped.
                at = haystack.indexOf(needle, at + 1);
            }
        }
        for (std::size_t j = 0; j < m_slots.size(); ++j)
            if (!m_found[j])
                keep[m_slots[j]] = 0;
    }

private:
    std::vector<Bstr> m_values;       // the batch's fields, as read
    std::vector<std::size_t> m_slots; // the batch positions of the fields in the buffer
    std::vector<qsizetype> m_starts;  // where each of them starts, then the buffer's end
    // One entry per slot, 1 once a hit lies wholly in that field.
    std::vector<char> m_found;
    QString m_buffer;
};

// Folds into a buffer the caller keeps, for loops that fold many fields; foldCase is the same with
// a new string for each call.
void foldCaseInto(const QString& text, QString& out)
{
    // The buffer keeps its room between calls.
    out.resize(text.size());
    foldUnits(text.constData(), text.size(), out.data());
}

QString foldCase(const QString& text)
{
    QString out;
    foldCaseInto(text, out);
    return out;
}

// Replaces the hits from left to right without overlap and without searching the inserted text, so
// a replacement that contains the find text cannot loop. Finding "aa" in "aaa" with "b" as
// replacement gives "ba". An empty find text fills an empty field and leaves others as they are.
QString replaceEvery(const QString& field, const QString& find, const QString& replace,
                     bool matchCase)
{
    if (find.isEmpty())
        return field.isEmpty() ? replace : field;
    // Hits are looked for in folded copies but the kept pieces are cut from `field`, so the text
    // around them keeps its case. "Cat cat" with "CAT" to "dog", case ignored, hits at 0 and 4 and
    // gives "dog dog".
    const QString haystack = matchCase ? field : foldCase(field);
    const QString needle = matchCase ? find : foldCase(find);
    QString out;
    qsizetype from = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, from)) {
        out += QStringView(field).mid(from, at - from);
        out += replace;
        from = at + needle.size();
    }
    out += QStringView(field).mid(from);
    return out;
}

// Colour fields are numbered 1 text, 2 node fill, 3 link and 4 quantity, here as in colorOf and
// replaceColorAt. The loops over 1 to 4 follow that order, so it is also the order in which hits
// on one node come up.
bool ColorQuery::searches(int field) const
{
    switch (field) {
    case 1:
        return searchTextColor;
    case 2:
        return searchNodeColor;
    case 3:
        return searchLinkColor;
    default:
        return searchQuantityColor;
    }
}

// A pass over every node: the display told when it begins and when it ends, however it ends.
class FindReplaceEngine::Pass {
public:
    explicit Pass(FindReplaceDisplay& display)
        : m_display(display)
    {
        m_display.passBegins();
    }
    ~Pass() { m_display.passEnds(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

private:
    FindReplaceDisplay& m_display;
};

// A null display is replaced by the engine's own m_silent, so the other methods call m_display
// without testing it.
FindReplaceEngine::FindReplaceEngine(FindReplaceDisplay* display)
    : m_display(display ? display : &m_silent)
{}

FindReplaceEngine::~FindReplaceEngine() = default;

// Setting the same document again keeps the search where it stands. Another one drops the trail
// and the node, whose ids mean nothing there, but keeps the queries.
void FindReplaceEngine::setDocument(CQuillmapDoc* document)
{
    if (document == m_doc)
        return;
    m_doc = document;
    resetSearch();
    m_node = 0;
    m_parent = 0;
}

// The folded find text is made once here and read by nodeMatchesText and BatchSearch, so m_text
// must not be changed without it. The search position is left alone.
void FindReplaceEngine::setTextQuery(const TextQuery& query)
{
    m_text = query;
    m_foldedFind = foldCase(query.findText);
}

void FindReplaceEngine::setColorQuery(const ColorQuery& query)
{
    m_color = query;
}

// Starts the fields over but, unlike resetSearch, keeps m_visited and m_log, so a walk under way
// keeps its trail.
void FindReplaceEngine::restartFields()
{
    m_field = 0;
    m_colorField = 0;
}

// ---- the walk

void FindReplaceEngine::resetSearch()
{
    // The set and the log belong together and are cleared together. m_node stays, since callers
    // still compare it with the current node.
    m_visited.clear();
    m_log.clear();
    m_field = 0;
    m_colorField = 0;
    // m_pos is -3 before a field is begun, -2 for a hit on an empty field, -1 for no hit, and
    // otherwise the hit's offset in the field.
    m_pos = -3;
}

NodeId FindReplaceEngine::root() const
{
    NodeId node = 0;
    qm::check(qm::need(ComPtr<arbrix::IArGraph2>(m_doc->graph()))->get_Root(&node));
    return node;
}

NodeId FindReplaceEngine::firstParent(NodeId node) const
{
    NodeId parent = 0;
    qm::check(m_doc->graph()->get_FirstParent(node, &parent));
    return parent;
}

// A failed lookup gives 0 instead of throwing. Pairs without a link do occur, such as the root
// with parent 0, and colorOf takes 0 as having no link colour.
LinkId FindReplaceEngine::linkBetween(NodeId parent, NodeId child) const
{
    LinkId link = 0;
    if (FAILED(m_doc->graph()->GetLinkBetween(parent, child, &link)))
        return 0;
    return link;
}

// m_visited answers quickly whether a link was passed, while m_log keeps the order of passing so
// that step can go back along it. A link already in the set is not logged a second time, even
// after step has cut it from the log.
void FindReplaceEngine::addVisited(LinkId link)
{
    if (m_visited.contains(link))
        return;
    m_visited.insert(link);
    m_log.push_back(link);
}

// Collects the ids before anything is done with them, so the replace passes add their records with
// no enumerator open.
std::vector<NodeId> FindReplaceEngine::allNodes() const
{
    std::vector<NodeId> out;
    forEachNodeBatch(m_doc->graph(), [&out](const NodeId* ids, std::size_t n) {
        out.insert(out.end(), ids, ids + n);
    });
    return out;
}

// One step of a walk in depth: first child, else next sibling, else the next sibling of the
// nearest ancestor that has one. Under a root R with children A and B, where A has a child C, it
// gives R, A, C, B and then nothing. Links are remembered rather than nodes, because a node can be
// reached through several parents. A node of 0 starts over at the root.
std::optional<FindReplaceEngine::Pair> FindReplaceEngine::step(NodeId node, NodeId parent)
{
    arbrix::IArGraph2* graph = qm::need(ComPtr<arbrix::IArGraph2>(m_doc->graph()));
    const NodeId top = root();
    if (node <= 0) {
        resetSearch();
        return Pair{top, 0};
    }
    LONG children = 0;
    qm::check(graph->get_ChildCount(node, &children));
    if (children > 0) {
        NodeId child = 0;
        qm::check(graph->get_FirstChild(node, &child));
        if (CArX* arx = m_doc->arx()) {
            try {
                arx->SetExpanded(child, Variant(LONG(node)), true);
                arx->Refresh(Variant(true));
            } catch (const plat::appfw::Exception&) {
                // Expanding is only for the eye.
            }
        }
        // An unpassed link leads down. A passed one means that this branch was already entered,
        // for instance through another parent of the node, and the walk has to go on elsewhere.
        LinkId link = linkBetween(node, child);
        if (!m_visited.contains(link)) {
            addVisited(link);
            return Pair{child, node};
        }
        if (m_log.empty())
            return std::nullopt;
        // Cuts the log back to before this branch was entered and takes the last link left as the
        // place to go on from, or the root if none is left. The cut links stay in m_visited, so
        // their branches still count as passed.
        const auto at = std::find(m_log.begin(), m_log.end(), link);
        const bool found = at != m_log.end();
        if (found)
            m_log.erase(at, m_log.end());
        Pair pair{top, 0};
        if (!m_log.empty()) {
            NodeId from = 0;
            NodeId to = 0;
            qm::check(graph->GetParentChild(m_log.back(), &from, &to));
            pair = {to, from};
        }
        NodeId next = 0;
        if (pair.second > 0)
            qm::check(graph->get_NextChild(pair.second, pair.first, &next));
        if (next) {
            addVisited(linkBetween(pair.second, next));
            return Pair{next, pair.second};
        }
        // No sibling follows there, so the place itself is returned and the next call goes on from
        // it with the shorter log. If the link was not in the log nothing was cut, and the walk
        // ends.
        if (found)
            return pair;
        return std::nullopt;
    }
    for (;;) {
        NodeId next = 0;
        if (parent > 0)
            qm::check(graph->get_NextChild(parent, node, &next));
        if (next) {
            addVisited(linkBetween(parent, next));
            return Pair{next, parent};
        }
        if (node == top || parent <= 0)
            return std::nullopt;
        // Climbs by the first parent, whichever parent the walk came down through. The link
        // climbed is logged too, as a search begun in the middle of the tree has not passed it on
        // the way down.
        node = parent;
        parent = firstParent(node);
        addVisited(linkBetween(parent, node));
    }
}

void FindReplaceEngine::centre(NodeId node, NodeId parent)
{
    CArX* arx = m_doc->arx();
    if (!arx || !arx->isBound())
        return;
    arx->CenterNode(node, Variant(SHORT(0)), Variant(LONG(parent)));
    m_display->hitCentred(node, parent);
}

void FindReplaceEngine::refreshOrNoMatch(bool any)
{
    if (!any) {
        m_display->noMatch();
        return;
    }
    if (CArX* arx = m_doc->arx(); arx && arx->isBound())
        arx->Refresh(Variant(true));
}

// Looks for the next node with a hit, starting after the current one. The first walk runs to the
// end of the tree and the second starts again at the root, so the current node comes up again late
// and not first. A hit makes its node current and leaves m_node, m_parent and the field state on
// it, from where the next find goes on.
bool FindReplaceEngine::walkToHit(bool colors)
{
    // Both walks of one search end at the latest after every link was passed once each way.
    NodeId node = 0;
    NodeId parent = 0;
    m_doc->GetCurrentNode(node, parent);
    QSet<NodeId> reached;
    int ends = 0;
    const auto test = [&](NodeId n, NodeId p) {
        // Set before the test because matchText and nextColorHit read the node from these members.
        // The field state starts afresh for the new node.
        m_node = n;
        m_parent = p;
        if (colors) {
            m_colorField = 0;
            return nextColorHit();
        }
        m_field = 0;
        m_pos = -3;
        return nextTextHit();
    };
    for (;;) {
        const std::optional<Pair> next = step(node, parent);
        if (!next) {
            resetSearch();
            // The first end wraps to the root, with node 0 making step start over; the second
            // gives up the walk. The trail is cleared both times, or the links passed before would
            // turn the second walk back.
            if (++ends == 1) {
                node = 0;
                parent = 0;
                continue;
            }
            break;
        }
        std::tie(node, parent) = *next;
        reached.insert(node);
        if (test(node, parent)) {
            m_doc->SetCurrentNode(node, parent, true, true);
            centre(node, parent);
            return true;
        }
    }
    // Nodes the walk cannot reach from the root (a later parent's children seen through an
    // earlier one) are looked at in the collection's order before giving up.
    for (NodeId n : allNodes()) {
        if (reached.contains(n))
            continue;
        const NodeId p = firstParent(n);
        if (test(n, p)) {
            m_doc->SetCurrentNode(n, p, true, true);
            centre(n, p);
            return true;
        }
    }
    // With m_node at 0, a later find that has a current node sees it as a change and starts
    // afresh.
    resetSearch();
    m_node = 0;
    m_parent = 0;
    return false;
}

// ---- text

QString FindReplaceEngine::textOf(int field, NodeId node) const
{
    if (node <= 0 || field < 1 || field > 3)
        return {};
    Bstr value;
    readField(qm::need(ComPtr<arbrix::IArDataStandard>(m_doc->data())), field, node, value);
    return qm::qstr(value);
}

int FindReplaceEngine::matchText(int field, int start) const
{
    const TextQuery& p = m_text;
    if (!p.searches(field))
        return -1;
    return indexOf(textOf(field, m_node), p.findText, start, p.matchCase);
}

// Finds the next hit on m_node from m_field and m_pos on, in the order text, tooltip, URL. A hit
// leaves both on it; without one they go back to 0 and -3. The search begins at m_pos itself, so a
// caller that wants the hit after the present one moves m_pos first.
bool FindReplaceEngine::nextTextHit()
{
    const TextQuery& p = m_text;
    const auto hit = [this](int field) {
        m_field = field;
        if (m_pos == -3)
            m_pos = 0;
        m_pos = matchText(field, m_pos);
        return m_pos >= 0 || m_pos == -2;
    };
    // A field is entered when none is begun, or when it is the one begun and still has text to
    // search. After a hit on an empty field neither condition holds for text or tooltip, so that
    // hit ends the node.
    const auto enters = [this](int field) {
        return m_field == 0 || (m_field == field && m_pos != -1 && m_pos != -2);
    };
    if (p.searchText && enters(1)) {
        if (hit(1))
            return true;
        m_field = 0;
        m_pos = 0;
    }
    if (p.searchToolTip && enters(2)) {
        if (hit(2))
            return true;
        m_field = 0;
        m_pos = 0;
    }
    if (p.searchUrl) {
        // Reached with another field still begun, or with the URL used up: the node has no more
        // hits.
        if ((m_field != 0 && m_field != 3) || (m_field == 3 && m_pos == -1)) {
            m_field = 0;
            m_pos = -3;
            return false;
        }
        if (hit(3))
            return true;
    }
    m_field = 0;
    m_pos = -3;
    return false;
}

// replaceText calls this after nextTextHit without looking at its result, so the display must cope
// with field 0 and position -3 as well as with -2 for an empty field.
void FindReplaceEngine::showTextHit()
{
    m_display->showTextHit(m_field, m_pos, int(m_text.findText.size()));
}

// The node the search stands on, as the document has it (the root when none is and `orRoot`);
// a search moved to another node starts again there.
NodeId FindReplaceEngine::followCurrentNode(NodeId& parent, bool orRoot)
{
    NodeId node = 0;
    parent = 0;
    m_doc->GetCurrentNode(node, parent);
    if (node != m_node)
        resetSearch();
    if (!node && orRoot) {
        node = root();
        parent = 0;
        resetSearch();
    }
    return node;
}

void FindReplaceEngine::findNextText()
{
    NodeId parent = 0;
    const NodeId node = followCurrentNode(parent, false);
    if (textPending() && node == m_node) {
        // Goes on one unit after the hit's start, not after its end, so overlapping hits are
        // found: "aa" in "aaaa" comes up at 0, 1 and 2. A hit on an empty field turns from -2 into
        // -1, which nextTextHit takes as used up.
        ++m_pos;
        if (nextTextHit()) {
            showTextHit();
            return;
        }
    }
    if (walkToHit(false))
        showTextHit();
    else
        m_display->noMatch();
}

// True if every searched field holds the find text (or is empty, for an empty find text), and
// false when no field is searched. Find Next is looser and stops at a hit in a single field.
// BatchSearch applies the same rule for Find All, so the two must change together.
bool FindReplaceEngine::nodeMatchesText(NodeId node)
{
    const TextQuery& p = m_text;
    bool any = false;
    for (int field = 1; field <= 3; ++field) {
        if (!p.searches(field))
            continue;
        any = true;
        const QString value = textOf(field, node);
        if (p.findText.isEmpty() || p.matchCase) {
            if (p.findText.isEmpty() ? !value.isEmpty() : !value.contains(p.findText))
                return false;
            continue;
        }
        // One folding buffer for every field the walk reads.
        foldCaseInto(value, m_foldBuffer);
        if (!m_foldBuffer.contains(m_foldedFind))
            return false;
    }
    return any;
}

void FindReplaceEngine::replaceText()
{
    const TextQuery& p = m_text;
    NodeId parent = 0;
    NodeId node = followCurrentNode(parent, true);
    // With a hit pending, the search below starts at its own position and so confirms that it is
    // still there before anything is replaced. Otherwise the current node is searched from its
    // first field, and if it has no hit the call turns into a plain find.
    const bool pendingAtStart = textPending() && node == m_node;
    if (!pendingAtStart) {
        m_node = node;
        m_parent = parent;
        m_field = 0;
        m_pos = -3;
        if (!nextTextHit())
            return findNextText();
    } else if (!nextTextHit()) {
        // The pending hit is gone, and the failed search has reset the fields. This call looks
        // through the node from the start; what it finds is shown but not replaced, and without a
        // hit the walk moves on.
        nextTextHit();
        showTextHit();
        if (!textPending())
            findNextText();
        return;
    }
    // Begun once a hit is certain, so a search without one leaves no empty step behind.
    m_doc->BeginReplaceTextStep();
    centre(m_node, m_parent);
    QString value = textOf(m_field, m_node);
    if (m_pos == -2) {
        value = p.replaceText;
        // An empty field's hit is the node's last.
        m_pos = -1;
    } else {
        value.replace(m_pos, p.findText.size(), p.replaceText);
        // Goes on behind the inserted text, so that it is not searched itself. In "a cat cat" with
        // "cat" to "cats" the hit at 2 gives "a cats cat", m_pos becomes 6 and the next hit is at
        // 7.
        m_pos += int(p.replaceText.size());
    }
    switch (m_field) {
    case 1:
        m_doc->AddNodeTextRecord(m_node, value);
        break;
    case 2:
        m_doc->AddNodeToolTipRecord(m_node, value);
        break;
    default:
        m_doc->AddNodeUrlRecord(m_node, value);
        break;
    }
    // The node may be the root that followCurrentNode fell back on. Once it is current,
    // findNextText finds it equal to m_node and keeps the search position.
    m_doc->SetCurrentNode(m_node, m_parent, true, true);
    if (pendingAtStart) {
        nextTextHit();
        showTextHit();
    }
    if (!textPending())
        findNextText();
}

void FindReplaceEngine::replaceAllText()
{
    const TextQuery& p = m_text;
    bool newStep = true;
    m_doc->SetCurrentNode(0, 0, true, false);
    bool any = false;
    {
        // The inner block ends the pass before refreshOrNoMatch, so passEnds reaches the display
        // ahead of noMatch.
        Pass pass(*m_display);
        for (NodeId node : allNodes()) {
            const NodeId parent = firstParent(node);
            m_doc->SetCurrentNode(node, parent, true, false);
            if (!nodeMatchesText(node))
                continue;
            for (int field = 1; field <= 3; ++field) {
                if (!p.searches(field))
                    continue;
                const QString value =
                    replaceEvery(textOf(field, node), p.findText, p.replaceText, p.matchCase);
                // Begun before the first record and not again, so that all replacements share one
                // step and a pass without a match adds none.
                if (newStep) {
                    m_doc->BeginReplaceTextStep();
                    newStep = false;
                }
                any = true;
                if (field == 1)
                    m_doc->AddNodeTextRecord(node, value);
                else if (field == 2)
                    m_doc->AddNodeToolTipRecord(node, value);
                else
                    m_doc->AddNodeUrlRecord(node, value);
            }
        }
    }
    refreshOrNoMatch(any);
}

// ---- colours

OLE_COLOR FindReplaceEngine::colorOf(int field, NodeId node, NodeId parent) const
{
    arbrix::IArDataStandard* data = qm::need(ComPtr<arbrix::IArDataStandard>(m_doc->data()));
    OLE_COLOR colour = 0;
    switch (field) {
    case 1:
        qm::check(data->get_TextColor(node, &colour));
        break;
    case 2:
        qm::check(data->get_FillColor(node, &colour));
        break;
    case 3: {
        const LinkId link = linkBetween(parent, node);
        // Without a link, as for the root, there is no link colour. The value returned has all
        // bits set, whereas a 24-bit find colour with kStoredFlag has 0x02 as its top byte, so the
        // two do not match.
        if (!link)
            return ~OLE_COLOR(0);
        qm::check(data->get_LinkColor(link, &colour));
        break;
    }
    default:
        qm::check(data->get_QuantityColor(node, &colour));
        break;
    }
    return colour;
}

// Starts at m_colorField itself, or at 1 when that is 0, so callers add one to get past the
// present hit. After a hit on field 4 that makes 5, which skips every field and ends the node with
// 0.
bool FindReplaceEngine::nextColorHit()
{
    const ColorQuery& p = m_color;
    const OLE_COLOR wanted = p.findColor | kStoredFlag;
    for (int field = 1; field <= 4; ++field) {
        if (!p.searches(field) || m_colorField > field)
            continue;
        if (colorOf(field, m_node, m_parent) == wanted) {
            m_colorField = field;
            return true;
        }
    }
    m_colorField = 0;
    return false;
}

// As nodeMatchesText does for text, this asks for the wanted colour in every searched field and is
// false when none is searched. Find All uses it; replaceAllColor does not.
bool FindReplaceEngine::nodeMatchesColors(NodeId node, NodeId parent)
{
    const ColorQuery& p = m_color;
    const OLE_COLOR wanted = p.findColor | kStoredFlag;
    bool any = false;
    for (int field = 1; field <= 4; ++field) {
        if (!p.searches(field))
            continue;
        any = true;
        if (colorOf(field, node, parent) != wanted)
            return false;
    }
    return any;
}

void FindReplaceEngine::showColorHit()
{
    if (m_colorField != 0 && m_colorField != 4)
        m_display->showColorHit(m_colorField);
}

void FindReplaceEngine::findNextColor()
{
    NodeId parent = 0;
    const NodeId node = followCurrentNode(parent, false);
    if (m_colorField != 0 && node == m_node) {
        ++m_colorField;
        if (nextColorHit()) {
            showColorHit();
            return;
        }
    }
    if (!walkToHit(true))
        m_display->noMatch();
}

// Adds records without beginning a step, so the caller must have called BeginReplaceColorStep
// first.
void FindReplaceEngine::replaceColorAt(int field, NodeId node)
{
    const OLE_COLOR colour = m_color.replaceColor | kStoredFlag;
    switch (field) {
    case 1:
        m_doc->AddNodeTextColorRecord(node, colour);
        break;
    case 2:
        m_doc->AddNodeFillColorRecord(node, colour);
        break;
    case 3:
        m_doc->AddLinkColorRecords(node, colour);
        break;
    default:
        m_doc->AddNodeQuantityColorRecord(node, colour);
        break;
    }
}

void FindReplaceEngine::replaceColor()
{
    NodeId parent = 0;
    NodeId node = followCurrentNode(parent, true);
    const bool pendingAtStart = m_colorField != 0 && node == m_node;
    if (!pendingAtStart) {
        m_node = node;
        m_parent = parent;
        m_colorField = 0;
    }
    // With a hit pending this tests its field again, so a colour changed in the meantime is passed
    // over in favour of a later field on the same node. With none left m_colorField becomes 0, and
    // the last lines go on to another node.
    if (nextColorHit()) {
        m_doc->BeginReplaceColorStep();
        centre(m_node, m_parent);
        replaceColorAt(m_colorField, m_node);
        if (CArX* arx = m_doc->arx(); arx && arx->isBound())
            arx->Refresh(Variant(true));
    } else if (!pendingAtStart) {
        return findNextColor();
    }
    // The hit just replaced was already pending, so the next one is looked up at once. A first
    // call on a node leaves m_colorField on the replaced field, and the call after it takes that
    // as its pending hit.
    if (pendingAtStart && m_colorField != 0) {
        ++m_colorField;
        if (nextColorHit())
            showColorHit();
    }
    if (m_colorField == 0)
        findNextColor();
}

void FindReplaceEngine::replaceAllColor()
{
    const ColorQuery& p = m_color;
    const OLE_COLOR wanted = p.findColor | kStoredFlag;
    bool newStep = true;
    m_doc->SetCurrentNode(0, 0, true, false);
    bool any = false;
    {
        Pass pass(*m_display);
        for (NodeId node : allNodes()) {
            const NodeId parent = firstParent(node);
            m_doc->SetCurrentNode(node, parent, true, false);
            for (int field = 1; field <= 4; ++field) {
                // Fields are tested one by one. When text and fill colours are searched, a node
                // that matches in its fill alone is recoloured here, although Find All would pass
                // over it.
                if (!p.searches(field) || colorOf(field, node, parent) != wanted)
                    continue;
                if (newStep) {
                    m_doc->BeginReplaceColorStep();
                    newStep = false;
                }
                any = true;
                replaceColorAt(field, node);
            }
        }
    }
    refreshOrNoMatch(any);
}

// ---- Find All

void FindReplaceEngine::findAll(bool colors)
{
    const TextQuery& p = m_text;
    arbrix::IArDataStandard* data = qm::need(ComPtr<arbrix::IArDataStandard>(m_doc->data()));
    m_doc->SetCurrentNode(0, 0, true, false);
    bool any = false;
    {
        Pass pass(*m_display);
        BatchSearch search;
        std::vector<char> keep;
        std::vector<NodeId> parents;
        forEachNodeBatch(m_doc->graph(), [&](const NodeId* ids, std::size_t n) {
            // All nodes start as kept and each searched field takes out those that lack the find
            // text.
            keep.assign(n, 1);
            parents.assign(n, 0);
            if (colors) {
                for (std::size_t i = 0; i < n; ++i) {
                    parents[i] = firstParent(ids[i]);
                    keep[i] = nodeMatchesColors(ids[i], parents[i]);
                }
            } else if (!p.searches(1) && !p.searches(2) && !p.searches(3)) {
                // With no field searched, filter would never run and every node would stay kept,
                // so the batch is emptied here.
                keep.assign(n, 0);
            } else {
                for (int field = 1; field <= 3; ++field)
                    if (p.searches(field))
                        search.filter(data, field, p, m_foldedFind, ids, n, keep);
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (!keep[i])
                    continue;
                // The text page reads the parent only for the nodes it selects.
                const NodeId parent = colors ? parents[i] : firstParent(ids[i]);
                m_doc->SetCurrentNode(ids[i], parent, false, false);
                any = true;
            }
        });
    }
    refreshOrNoMatch(any);
}

} // namespace qm::studio
