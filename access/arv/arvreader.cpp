// SPDX-License-Identifier: MIT
#include "access/arv/arvreader.h"

#include <cmath>
#include <cstdlib>

#include "access/arv/arvformat.h"
#include "access/module/errors.h"
#include "araccess/typelib.h"
#include "platform/ole/font.h"
#include "platform/text/numbers.h"

namespace araccess {

using arbrix::arDotted;
using arbrix::arSolid;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Turns the lines of an ARV text into calls of the control. readHeader checks the first line,
// start settles which node the first record becomes, and readBody applies the global lines, node
// records, link records and external-node records in that order. Node ids are kept in m_nodes in
// file order, because later records name nodes by position. Records after the first stay
// provisional until links place them in the tree; finish then drops the unreached ones, commits
// and reports their number. Failures travel as an ArvResult, which reportArvResult turns into an
// HRESULT.
constexpr LONG kNodeColourGlobals =
    arbrix::arUseGlobalFillColor | arbrix::arUseGlobalTextColor | arbrix::arUseGlobalQuantityColor;
// start() uses these bits in two ways: as the defaults given to a new link below the root, and as
// the mask that keeps node bits out when an existing link's settings are taken over.
constexpr LONG kLinkGlobals =
    arbrix::arUseGlobalLinkColor | arbrix::arUseGlobalLinkStyle | arbrix::arUseGlobalLinkThickness;

// Both escapes begin with "&", so a field without one is converted directly and saves the copy
// that unescape makes.
Bstr textOf(std::string_view field)
{
    if (field.find('&') == std::string_view::npos)
        return Bstr::fromUtf8(field);
    return Bstr::fromUtf8(arv::unescape(field));
}

// Puts a node's text field (`property` names the text) as the file has it: as UTF-8 where the
// node data takes it so, else as the UTF-16 put.
void putNodeText(arbrix::IArDataText* texts, arbrix::IArDataStandard* d, NodeId node,
                 DISPID property, std::string_view field)
{
    // Declared outside the block because field is redirected to view this string, which has to
    // live until the put below.
    std::string unescaped;
    if (field.find('&') != std::string_view::npos) {
        unescaped = arv::unescape(field);
        field = unescaped;
    }
    // The length is passed as a LONG, so a longer field takes the UTF-16 way, as does any field
    // when the node data offers no IArDataText.
    if (texts && field.size() <= std::size_t(INT32_MAX)) {
        texts->PutNodeTextUtf8(node, property, field.data(), static_cast<LONG>(field.size()));
        return;
    }
    const Bstr text = Bstr::fromUtf8(field);
    switch (property) {
    case arbrix::dispidDataText:
        d->put_Text(node, text);
        break;
    case arbrix::dispidDataToolTipText:
        d->put_ToolTipText(node, text);
        break;
    case arbrix::dispidDataTag:
        d->put_Tag(node, text);
        break;
    case arbrix::dispidDataText2:
        d->put_Text2(node, text);
        break;
    default:
        break;
    }
}

// A record's index or a colour's as the general number reader takes it (strtol, base 0), with
// the plain spelling every writer uses read directly: a large tree has two such numbers per link.
// An empty field, the most common of all, holds no number.
bool indexOf(std::string_view field, LONG& value)
{
    return !field.empty() &&
           (plat::text::parsePlainDecimal(field, &value) || arv::parseInt(field, value));
}

VARIANT_BOOL boolOf(LONG v)
{
    return v ? VARIANT_TRUE : VARIANT_FALSE;
}

// The error information a failing call of the control left, taken before the clean-up can
// replace it.
std::optional<plat::com::ErrorRecord> takeControlError()
{
    plat::com::ErrorRecord e;
    if (plat::com::takeErrorInfo(e))
        return e;
    return std::nullopt;
}

} // namespace

// Ok and ControlFailed give 0, as neither has a message of this module: a failing control call is
// reported through its own HRESULT and error information.
LONG ArvResult::messageId() const
{
    switch (status) {
    case ArvStatus::NoHeader:
    case ArvStatus::MissingSection:
        return msgInvalidArvFile;
    case ArvStatus::UnknownKey:
        return msgInvalidData;
    case ArvStatus::BadLink:
        return msgInvalidLink;
    case ArvStatus::ReadFailed:
        return msgFileReadingError;
    case ArvStatus::BadNodeIndex:
        return msgInvalidNodeId;
    case ArvStatus::Ok:
    case ArvStatus::ControlFailed:
        break;
    }
    return 0;
}

// The switch has no default, so a compiler can point out a new status without a text. The empty
// string covers values outside the enumeration.
const char* arvStatusText(ArvStatus status)
{
    switch (status) {
    case ArvStatus::Ok:
        return "no error";
    case ArvStatus::NoHeader:
        return "the first line is not the ARV header";
    case ArvStatus::MissingSection:
        return "the data ends before a section";
    case ArvStatus::UnknownKey:
        return "unknown global key";
    case ArvStatus::BadLink:
        return "link record with an unknown node index";
    case ArvStatus::ReadFailed:
        return "the line stream failed";
    case ArvStatus::BadNodeIndex:
        return "external-node record with an unknown node index";
    case ArvStatus::ControlFailed:
        return "a call of the control failed";
    }
    return "";
}

// A control failure returns the control's own HRESULT together with the error information saved at
// the moment it failed, because the clean-up that ran since may have replaced it. Other failures
// become a message id with the detail text.
HRESULT reportArvResult(const ArvResult& result, const AccessFrame& frame)
{
    // A call of the control may leave error information behind although it succeeded.
    plat::com::clearErrorInfo();
    if (result)
        return S_OK;
    if (result.status == ArvStatus::ControlFailed) {
        if (result.controlError)
            plat::com::setErrorInfo(*result.controlError);
        return result.controlResult;
    }
    // readFailed stored the stream's error code as decimal text in detail, and strtol turns it
    // back into the number needed here.
    if (result.tooLarge)
        return frame.reportTooLarge(std::strtol(result.detail.c_str(), nullptr, 10));
    return frame.reportError(result.messageId(), result.detail);
}

ArvReader::ArvReader(AccessFrame& frame)
    : m_frame(frame)
    , m_c(frame.binding())
{}

// Stamps the result with m_line, the count of lines taken so far, so it must be called before
// another line is read.
ArvResult ArvReader::fail(ArvStatus status, std::string detail)
{
    ArvResult r;
    r.status = status;
    r.line = m_line;
    r.detail = std::move(detail);
    return r;
}

// A line that is too long arrives as an ordinary stream error; the flag is what lets
// reportArvResult tell it apart from a failing read.
ArvResult ArvReader::readFailed(const LineStream& lines)
{
    ArvResult r = fail(ArvStatus::ReadFailed, plat::text::formatLong(lines.errorCode()));
    r.tooLarge = lines.lineTooLong();
    return r;
}

// Call this straight after the failing call, before any other use of the control, since it takes
// the error information that is pending at that moment.
ArvResult ArvReader::controlFailed(HRESULT h)
{
    ArvResult r = fail(ArvStatus::ControlFailed);
    r.controlResult = h;
    r.controlError = takeControlError();
    return r;
}

// Hands out the next line, but treats an empty line at the very end of the data as the end itself.
// To know which it is, an empty line makes it read one line ahead and keep that for the next call.
// With "0,1", "" and then the end, the caller gets one line and End; with "", "0,1" it gets both
// lines. Of two empty lines at the end, the first is still handed out.
LineStream::Status ArvReader::nextLine(LineStream& lines, std::string_view& line)
{
    LineStream::Status s;
    if (m_hasPeeked) {
        // The stream has not moved since it was peeked: the line is still where it was.
        m_hasPeeked = false;
        s = m_peekedStatus;
        line = m_peeked;
    } else {
        s = lines.readLine(line);
    }
    if (s != LineStream::Status::Line)
        return s;
    ++m_line;
    if (line.empty()) {
        // Reading ahead happens only when the current line is empty, so no text the caller still
        // needs can be lost if the stream reuses its buffer. A peeked Error is kept as well, and
        // surfaces on the next call after the empty line has been delivered.
        m_peekedStatus = lines.readLine(m_peeked);
        m_hasPeeked = m_peekedStatus != LineStream::Status::End;
        if (!m_hasPeeked)
            return LineStream::Status::End;
    }
    return s;
}

// Makes no call of the control, which is why ReadURL can run it before start() clears anything.
// The header is matched as a prefix, so the rest of that line is ignored, and an empty source
// counts as one without a header.
ArvResult ArvReader::readHeader(LineStream& lines)
{
    std::string_view line;
    switch (nextLine(lines, line)) {
    case LineStream::Status::Line:
        if (line.starts_with(arv::kHeader))
            return {};
        return fail(ArvStatus::NoHeader);
    case LineStream::Status::End:
        return fail(ArvStatus::NoHeader);
    case LineStream::Status::Error:
        break;
    }
    return readFailed(lines);
}

// Settles m_readRoot, the node that the first record will fill. With root 0 the graph is cleared
// and its own root is used; with another node that node itself is used, unless the flags ask for a
// subtree, in which case a new child of it is made. Must run before readBody, which relies on the
// lists and interfaces set here.
ArvResult ArvReader::start(NodeId externalRoot, LONG flags)
{
    // This interface and m_bulk below are optional and looked up once per read. When one is null,
    // putNodeText uses the UTF-16 puts, and applyNode makes its nodes with AddChild.
    m_texts = m_c.data.as<arbrix::IArDataText>();
    // Being empty matters beyond tidiness: applyNode recognises the first record of the file by
    // it.
    m_nodes.clear();
    m_colours.clear();
    m_holder = 0;
    m_orphans = 0;
    m_bulk = m_c.graph.as<arbrix::IArGraphBulk>();
    NodeId root = 0;
    if (externalRoot == 0) {
        // A whole-tree read starts from a cleared graph, so the bits of this option are dropped
        // before the tests below look at the flags.
        flags &= ~LONG(arvKeepGlobalsAddSubtree);
        if (HRESULT h = m_c.graph->Clear(); FAILED(h))
            return controlFailed(h);
        if (HRESULT h = m_c.graph->get_Root(&externalRoot); FAILED(h))
            return controlFailed(h);
    }
    m_keepGlobals = (flags & arvKeepGlobals) != 0;
    m_readRoot = externalRoot;
    if (!(flags & arvReplaceGlobalsAddSubtree))
        return {};

    // The new subtree hangs from a new child of ExternalRoot.
    const NodeId old = externalRoot;
    if (HRESULT h = m_c.graph->AddChild(old, Variant(), &m_readRoot); FAILED(h))
        return controlFailed(h);
    LinkId link = 0;
    if (HRESULT h = m_c.graph->GetLinkBetween(old, m_readRoot, &link); FAILED(h))
        return controlFailed(h);
    m_c.graph->get_Root(&root);
    // The root has no link above it to copy from, so the new link takes the defaults for colour,
    // style and thickness.
    if (old == root) {
        m_c.data->put_UseGlobals(m_readRoot, old, kLinkGlobals);
        return {};
    }
    NodeId parent = 0;
    LinkId upper = 0;
    LONG upperGlobals = 0;
    // Elsewhere the new link takes after the link between old and its first parent. If that link
    // or its settings cannot be read, the new link stays as AddChild made it and the read goes on.
    m_c.graph->get_FirstParent(old, &parent);
    if (FAILED(m_c.graph->GetLinkBetween(parent, old, &upper)) ||
        FAILED(m_c.data->get_UseGlobals(old, parent, &upperGlobals)))
        return {};
    // The mask keeps old's node colour bits from reaching the new node. If old has the global fill
    // colour and global link colour bits, only the link colour bit passes, and the style and
    // thickness are then copied from the upper link.
    upperGlobals &= kLinkGlobals;
    m_c.data->put_UseGlobals(m_readRoot, old, upperGlobals);
    // A put only adds bits; the attributes the upper link has of its own are copied, which takes
    // the new link off the defaults for them.
    if (!(upperGlobals & arbrix::arUseGlobalLinkColor)) {
        OLE_COLOR c = 0;
        if (SUCCEEDED(m_c.data->get_LinkColor(upper, &c)))
            m_c.data->put_LinkColor(link, c);
    }
    if (!(upperGlobals & arbrix::arUseGlobalLinkStyle)) {
        LONG style = 0;
        if (SUCCEEDED(m_c.data->get_LinkStyle(upper, &style)))
            m_c.data->put_LinkStyle(link, style);
    }
    if (!(upperGlobals & arbrix::arUseGlobalLinkThickness)) {
        LONG thickness = 0;
        if (SUCCEEDED(m_c.data->get_LinkThickness(upper, &thickness)))
            m_c.data->put_LinkThickness(link, thickness);
    }
    return {};
}

// Either way the edits end in a commit. After a failure the earlier tree is not restored:
// abandon() drops the holder and the unreached records, and what links had already placed remains.
// The failure is held in r before the clean-up starts, so its error information is kept.
ArvResult ArvReader::readBody(LineStream& lines)
{
    ArvResult r = readSections(lines);
    if (r)
        return finish();
    abandon();
    return r;
}

ArvResult ArvReader::readSections(LineStream& lines)
{
    std::string_view line;
    // True means that line holds the next line. Otherwise stop says why there is none, with the
    // end of the data taken as a missing section; the last loop below turns that case into
    // success.
    auto next = [&](ArvResult& stop) {
        switch (nextLine(lines, line)) {
        case LineStream::Status::Line:
            return true;
        case LineStream::Status::End:
            stop = fail(ArvStatus::MissingSection);
            return false;
        case LineStream::Status::Error:
            stop = readFailed(lines);
            return false;
        }
        return false;
    };
    ArvResult r;
    // The globals have to be applied before the records, because node and link records look their
    // colours up in m_colours as they are read.
    for (;;) {
        if (!next(r))
            return r;
        if (line.starts_with(arv::kNodesSection))
            break;
        if (r = applyGlobal(line); !r)
            return r;
    }
    // An empty line in this section is a node without text, and it still takes an index; skipping
    // it would shift the nodes that later records name.
    for (;;) {
        if (!next(r))
            return r;
        if (line.starts_with(arv::kLinksSection))
            break;
        if (!applyNode(line, r))
            return r;
    }
    // The node list is complete by now, so a link may name its parent and child in either order,
    // whichever record came first.
    for (;;) {
        if (!next(r))
            return r;
        if (line.starts_with(arv::kExternalNodesSection))
            break;
        if (!applyLink(line, r))
            return r;
    }
    // The data may end here and nowhere earlier, so the MissingSection that next() reports becomes
    // Ok, while a stream error is still passed on.
    for (;;) {
        if (!next(r))
            return r.status == ArvStatus::MissingSection ? ArvResult{} : r;
        if (!applyExternalNode(line, r))
            return r;
    }
}

ArvResult ArvReader::finish()
{
    // The holder is made with the second node record. Without it the file had at most one, which
    // became the read root, so no record can be unreached and a commit is enough.
    if (!m_holder) {
        if (HRESULT h = m_c.graph->CommitEdits(); FAILED(h)) {
            ArvResult r = controlFailed(h);
            abandon();
            return r;
        }
        return {};
    }
    // Records that only the holder reached go with it; they are the orphans. The holder goes
    // before the one commit: its links, still new, go at once with the same reports as at a
    // commit, and the tree is laid out once, without it, not once with it and once again.
    const NodeId holder = m_holder;
    m_holder = 0;
    if (HRESULT h = m_c.graph->RemoveNode(holder); FAILED(h))
        return controlFailed(h);
    if (HRESULT h = discardUnreached(); FAILED(h))
        return controlFailed(h);
    if (HRESULT h = m_c.graph->CommitEdits(); FAILED(h))
        return controlFailed(h);
    // The node list is asked after the commit, when the removed records are no longer items of it.
    // With four records and the links "0,1" and "2,3", records 2 and 3 hang together but not from
    // record 0, so both count and 2 is reported.
    ComPtr<arbrix::IArGraphNodes> nodes;
    if (HRESULT h = m_c.graph->get_Nodes(nodes.put()); FAILED(h))
        return controlFailed(h);
    for (NodeId node : m_nodes) {
        VARIANT_BOOL alive = VARIANT_FALSE;
        // A failing query counts the record as gone, just as a negative answer does.
        if (FAILED(nodes->get_IsItem(node, &alive)) || !alive)
            ++m_orphans;
    }
    if (m_orphans > 0) {
        Variant data;
        const std::u16string text =
            accessMessage(msgOrphanNodes, plat::text::formatLong(m_orphans));
        m_frame.fireErrorReading(msgOrphanNodes, Bstr(), Bstr(text), data, VARIANT_TRUE);
    }
    return {};
}

// The results of these calls are dropped on purpose: the caller already holds the failure to
// report, and a second one must not take its place. The holder goes before the commit, as in
// finish().
void ArvReader::abandon()
{
    if (m_holder) {
        m_c.graph->RemoveNode(m_holder);
        m_holder = 0;
        discardUnreached();
    }
    m_c.graph->CommitEdits();
}

HRESULT ArvReader::discardUnreached()
{
    // Under the holder, the records no link reached went with it; loose ones go now, in the
    // order they were made, as they went with it.
    if (!m_bulk || m_nodes.size() < 2)
        return S_OK;
    // Starts at the second entry because the first is the read root, which is the target of the
    // read and not a loose record.
    return m_bulk->DiscardUnreached(m_nodes.data() + 1, static_cast<LONG>(m_nodes.size() - 1));
}

// ---- global lines

ArvResult ArvReader::applyGlobal(std::string_view line)
{
    // The key ends at the first "="; a value may hold further ones (a URL's query, say).
    const std::size_t eq = line.find('=');
    // A line without "=" becomes a key with an empty value, since substr then takes the whole
    // line. "caption=a=b" gives the key "caption" and the value "a=b".
    const std::string key = arv::unescape(line.substr(0, eq));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
    // The colour map is taken even when the globals are kept, because the records' colour indices
    // mean nothing without it. The base content URL below is taken for the same flags.
    if (key == "colormap") {
        applyColourMap(value);
        return {};
    }
    if (key == "basecontenturl") {
        std::string url = arv::unescape(value);
        if (!url.empty())
            m_frame.setText(AccessText::BaseContentURL, Bstr::fromUtf8(url));
        return {};
    }
    // With kept globals the remaining lines are passed over before their keys are looked at, so an
    // unknown key is an error only when globals are replaced.
    if (m_keepGlobals)
        return {};
    if (key == "layoutprops")
        applyLayout(value);
    else if (key == "paintprops")
        applyPaint(value);
    else if (key == "defaultprops")
        applyDefaults(value);
    else if (key == "caption") {
        std::string caption = arv::unescape(value);
        if (!caption.empty())
            m_c.painter->put_Caption(Bstr::fromUtf8(caption));
    } else if (key == "captionfont")
        applyFont(value, true);
    else if (key == "textfont")
        applyFont(value, false);
    else
        return fail(ArvStatus::UnknownKey, key);
    return {};
}

// Fields go by position, and next() stands first in each condition because it must step on even
// when the field is empty. An empty or missing field leaves its setting alone: "1.00,0,0,," sets
// the stretch factor to 1, the order flag to false and the style to 0, and leaves fraction and
// orientation as they were.
void ArvReader::applyLayout(std::string_view value)
{
    arv::FieldReader f(value);
    std::string_view field;
    double real = 0;
    LONG number = 0;
    if (f.next(field) && arv::parseReal(field, real))
        m_c.control->put_StretchFactor(real);
    if (f.next(field) && arv::parseInt(field, number))
        m_c.control->put_LayoutFirstToLast(boolOf(number));
    if (f.next(field) && arv::parseHex(field, number))
        m_c.control->put_LayoutStyle(number);
    if (f.next(field) && arv::parseReal(field, real))
        m_c.control->put_LayoutFraction(real);
    if (f.next(field) && arv::parseReal(field, real))
        m_c.control->put_LayoutOrientation(real);
}

void ArvReader::applyPaint(std::string_view value)
{
    arbrix::IArPainterStandard* p = m_c.painter.get();
    arv::FieldReader f(value);
    std::string_view field;
    LONG number = 0;
    if (f.next(field) && arv::parseHex(field, number))
        p->put_Style(number);
    // The test for an empty field is needed for colours, because parseColour reads an empty one as
    // 0, which would set black instead of leaving the colour alone.
    if (f.next(field) && !field.empty())
        p->put_BackColor(arv::parseColour(field));
    if (f.next(field) && arv::parseHex(field, number))
        p->put_QuantityStyle(number);
    if (f.next(field) && arv::parseHex(field, number))
        p->put_LinkShape(number);
    if (f.next(field) && arv::parseHex(field, number))
        p->put_NodeArrangement(number);
    if (f.next(field) && arv::parseInt(field, number))
        p->put_ShowNodeArea(boolOf(number));
    if (f.next(field) && arv::parseHex(field, number))
        p->put_TextToDisplay(number);
    // The meaning of the field after the mode depends on the mode in force. The painter's current
    // mode is read first, so that a count still lands in the right property when the file leaves
    // the mode empty.
    LONG mode = 0;
    p->get_TextSizeMode(&mode);
    if (f.next(field) && arv::parseInt(field, number)) {
        p->put_TextSizeMode(number);
        mode = number;
    }
    if (f.next(field) && arv::parseInt(field, number)) {
        if (mode == arbrix::arExactlyNChars)
            p->put_NChars(number);
        else
            p->put_MaxChars(number);
    }
    HRESULT(arbrix::IArPainterStandard::*colours[])
    (OLE_COLOR) = {&arbrix::IArPainterStandard::put_RootMarkerColor,
                   &arbrix::IArPainterStandard::put_CaptionColor,
                   &arbrix::IArPainterStandard::put_HighlightColor,
                   &arbrix::IArPainterStandard::put_SpotlightColor};
    // The table is in the order of the fields in the file, so changing its order would give the
    // colours to the wrong properties.
    for (auto put : colours)
        if (f.next(field) && !field.empty())
            (p->*put)(arv::parseColour(field));
}

void ArvReader::applyDefaults(std::string_view value)
{
    arbrix::IArPainterStandard* p = m_c.painter.get();
    arv::FieldReader f(value);
    std::string_view field;
    LONG number = 0;
    if (f.next(field) && !field.empty())
        p->put_FillColor(arv::parseColour(field));
    if (f.next(field) && !field.empty())
        p->put_ForeColor(arv::parseColour(field));
    if (f.next(field) && !field.empty())
        p->put_LinkColor(arv::parseColour(field));
    if (f.next(field) && arv::parseInt(field, number)) {
        // One number carries both style and thickness: "3" is a solid line of thickness 3, while
        // "0" is a dotted line and leaves the thickness untouched. applyLink reads its field the
        // same way.
        if (number) {
            p->put_LinkStyle(arSolid);
            p->put_LinkThickness(number);
        } else {
            p->put_LinkStyle(arDotted);
        }
    }
    if (f.next(field) && !field.empty())
        p->put_QuantityColor(arv::parseColour(field));
}

void ArvReader::applyFont(std::string_view value, bool caption)
{
    // The getters hand out copies (the caption font always, the text font where the painter
    // shares its own), so the changed font is put back.
    ComPtr<IFontDisp> disp;
    if (caption)
        m_c.painter->get_CaptionFont(disp.put());
    // Reached for the text font, and also for a caption font the painter did not supply, so the
    // caption then starts from the control's font.
    if (!disp)
        m_c.control->get_Font(disp.put());
    ComPtr<IFont> original = disp.as<IFont>();
    ComPtr<IFont> font;
    // A control that was never given a font starts from the standard one.
    if (original ? FAILED(original->Clone(font.put()))
                 : FAILED(plat::ole::OleCreateFontIndirect(FONTDESC{}, IFont::iid, font.putVoid())))
        return;
    if (!font)
        return;
    arv::FieldReader f(value);
    std::string_view field;
    LONG number = 0;
    double real = 0;
    if (f.next(field) && !field.empty())
        font->put_Name(textOf(field));
    // CY counts in ten-thousandths, so a size of 8.25 becomes 82500. Rounding keeps a binary
    // fraction just below the wanted value from losing a unit.
    if (f.next(field) && arv::parseReal(field, real))
        font->put_Size(CY{std::llround(real * 10000.0)});
    HRESULT(IFont::*flags[])
    (BOOL) = {&IFont::put_Bold, &IFont::put_Italic, &IFont::put_Underline,
              &IFont::put_Strikethrough};
    for (auto put : flags)
        if (f.next(field) && arv::parseInt(field, number))
            (font.get()->*put)(number ? TRUE : FALSE);
    // Bold and weight are tied together in a standard OLE font, so the weight, being put later,
    // has the last word.
    if (f.next(field) && arv::parseInt(field, number))
        font->put_Weight(static_cast<SHORT>(number));
    if (f.next(field) && arv::parseInt(field, number))
        font->put_Charset(static_cast<SHORT>(number));
    ComPtr<IFontDisp> changed = font.as<IFontDisp>();
    if (!changed)
        return;
    if (caption)
        m_c.painter->putref_CaptionFont(changed.get());
    else
        m_c.control->putref_Font(changed.get());
}

// Empty fields are stored too, as 0, so the later colours keep their index: in "ff0000,,0000ff"
// the blue is index 2. A further colormap line adds to the list instead of replacing it.
void ArvReader::applyColourMap(std::string_view value)
{
    arv::FieldReader f(value);
    std::string_view field;
    while (f.next(field))
        m_colours.push_back(arv::parseColour(field));
}

// ---- records

bool ArvReader::colourAt(std::string_view field, OLE_COLOR& colour) const
{
    LONG index = 0;
    // An index past the colour map names no colour: the attribute is left as it is.
    if (!indexOf(field, index) || index < 0 || static_cast<std::size_t>(index) >= m_colours.size())
        return false;
    colour = m_colours[static_cast<std::size_t>(index)];
    return true;
}

// Looks up a record by its position in the file, counted from 0, where 0 is the read root. Unlike
// a colour index out of range, which is passed over, a false answer here makes the callers stop
// the read.
bool ArvReader::nodeAt(std::string_view field, NodeId& node) const
{
    LONG index = 0;
    if (!indexOf(field, index) || index < 0 || static_cast<std::size_t>(index) >= m_nodes.size())
        return false;
    node = m_nodes[static_cast<std::size_t>(index)];
    return true;
}

void ArvReader::applyImage(NodeId node, std::string_view field, bool thumbnail)
{
    const Variant key(textOf(field));
    // The picture is fetched merely to learn whether the key exists; the node is given the key.
    // When neither the list nor the host has the image, the node goes without it and the read goes
    // on.
    Variant picture;
    bool present = SUCCEEDED(m_c.images->get_Item(key, &picture));
    // The host may add the image when asked; only then can the node name it.
    if (!present)
        present = m_frame.fireLoadArImage(key.bstrVal);
    if (!present)
        return;
    if (thumbnail)
        m_c.data->put_Thumbnail(node, key);
    else
        m_c.data->put_Icon(node, key);
}

// The first record fills the read root; later ones become new nodes with no place in the tree yet,
// waiting for a link. Failing to make a node stops the read, while the results of the puts for its
// attributes are not looked at.
bool ArvReader::applyNode(std::string_view line, ArvResult& stop)
{
    arbrix::IArDataStandard* d = m_c.data.get();
    NodeId node = 0;
    if (m_nodes.empty()) {
        node = m_readRoot;
        // The read root can be an existing node with colours of its own. It is put back on the
        // defaults first, so that a record with empty colour fields does not inherit them.
        d->put_UseGlobals(node, 0, kNodeColourGlobals);
    } else {
        if (!m_holder) {
            if (HRESULT h = m_c.graph->AddChild(m_readRoot, Variant(), &m_holder); FAILED(h)) {
                stop = controlFailed(h);
                return false;
            }
        }
        // The holder is made all the same: the records get the ids they always had, and its
        // going at the end is reported as before.
        HRESULT h = m_bulk ? m_bulk->AddLooseNode(&node) : S_FALSE;
        // S_FALSE stands both for a missing bulk interface and for a bulk call that made no node.
        // In either case the node is made under the holder, so it has a parent until the links are
        // read.
        if (h == S_FALSE)
            h = m_c.graph->AddChild(m_holder, Variant(), &node);
        if (FAILED(h)) {
            stop = controlFailed(h);
            return false;
        }
    }
    // Entered before the fields are applied and once per record, so that an entry's position
    // equals the index used in links, and discardUnreached() knows about the node.
    m_nodes.push_back(node);

    // Given a colour map, "Soups,,,0,0.50,,soup.png,,,," sets the text, takes the first map colour
    // as fill, sets the quantity to 0.5 and names soup.png as the icon; the empty fields change
    // nothing.
    arv::FieldReader f(line);
    std::string_view field;
    OLE_COLOR colour = 0;
    double real = 0;
    arbrix::IArDataText* texts = m_texts.get();
    if (f.next(field) && !field.empty())
        putNodeText(texts, d, node, arbrix::dispidDataText, field);
    if (f.next(field) && !field.empty())
        putNodeText(texts, d, node, arbrix::dispidDataToolTipText, field);
    if (f.next(field) && !field.empty())
        putNodeText(texts, d, node, arbrix::dispidDataTag, field);
    if (f.next(field) && colourAt(field, colour))
        d->put_FillColor(node, colour);
    if (f.next(field) && !field.empty() && arv::parseReal(field, real))
        d->put_QuantityValue(node, real);
    if (f.next(field) && !field.empty())
        applyImage(node, field, true);
    if (f.next(field) && !field.empty())
        applyImage(node, field, false);
    if (f.next(field) && colourAt(field, colour))
        d->put_TextColor(node, colour);
    if (f.next(field) && colourAt(field, colour))
        d->put_QuantityColor(node, colour);
    if (f.next(field) && !field.empty())
        putNodeText(texts, d, node, arbrix::dispidDataText2, field);
    if (f.next(field) && !field.empty())
        d->put_ClientNodeData(node, Variant(textOf(field)));
    return true;
}

// Gives a record its place in the tree. "0,1,,2," links record 1 below record 0, leaves the colour
// alone, makes the line solid with thickness 2 and sets no client data.
bool ArvReader::applyLink(std::string_view line, ArvResult& stop)
{
    arv::FieldReader f(line);
    std::string_view parentField, childField, field;
    NodeId parent = 0, child = 0;
    f.next(parentField);
    // The first next() on a fresh reader succeeds even for an empty line, so only the second is
    // tested. A line without a comma therefore fails here, and the whole line becomes the detail
    // of the error.
    if (!f.next(childField) || !nodeAt(parentField, parent) || !nodeAt(childField, child)) {
        stop = fail(ArvStatus::BadLink, std::string(line));
        return false;
    }
    LinkId link = 0;
    if (HRESULT h = m_c.graph->AddLink(parent, child, &link); FAILED(h)) {
        stop = controlFailed(h);
        return false;
    }
    // The parent is passed along because a child can be linked below several parents, and the
    // expansion asked for here concerns this one.
    m_c.control->put_Expanded(child, Variant(LONG(parent)), VARIANT_TRUE);
    arbrix::IArDataStandard* d = m_c.data.get();
    OLE_COLOR colour = 0;
    LONG style = 0;
    if (f.next(field) && colourAt(field, colour))
        d->put_LinkColor(link, colour);
    if (f.next(field) && !field.empty() && arv::parseInt(field, style)) {
        if (style) {
            d->put_LinkStyle(link, arSolid);
            d->put_LinkThickness(link, style);
        } else {
            d->put_LinkStyle(link, arDotted);
        }
    }
    if (f.next(field) && !field.empty())
        d->put_ClientLinkData(link, Variant(textOf(field)));
    return true;
}

bool ArvReader::applyExternalNode(std::string_view line, ArvResult& stop)
{
    arv::FieldReader f(line);
    std::string_view field;
    NodeId node = 0;
    // An empty line fails this lookup and stops the read, unless it is the last line of the data,
    // which nextLine() has already taken as the end.
    if (!f.next(field) || !nodeAt(field, node)) {
        stop = fail(ArvStatus::BadNodeIndex);
        return false;
    }
    Bstr url(u"");
    LONG flags = 0;
    if (f.next(field) && !field.empty())
        url = textOf(field);
    // parseInt leaves flags untouched when the field has no digits, so an empty or unreadable
    // field means 0, the same as a missing one.
    if (f.next(field))
        arv::parseInt(field, flags);
    if (HRESULT h = m_c.surrogates->Add(node, url, flags, Variant::missing()); FAILED(h)) {
        stop = controlFailed(h);
        return false;
    }
    return true;
}

} // namespace araccess
