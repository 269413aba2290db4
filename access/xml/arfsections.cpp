// SPDX-License-Identifier: MIT
// The XML tree file reader's handlers of the sections: the header and its summary, the global
// properties and the colour scheme.
#include <cmath>

#include "access/xml/arfreaderimpl.h"
#include "platform/ole/font.h"

namespace araccess::internal {

using arbrix::IArPainterStandard;
using plat::com::ComPtr;

namespace {

// putColours' answer when every colour given was put.
constexpr std::size_t kAllPut = static_cast<std::size_t>(-1);

// Puts each colour given in the first slots of `v` through the painter's setter of the same
// place in `puts`; answers the slot of the first value that is no colour (the ones before it put).
template <std::size_t N, std::size_t M>
std::size_t putColours(IArPainterStandard* p,
                       const std::array<std::optional<std::string_view>, N>& v,
                       HRESULT (IArPainterStandard::*const (&puts)[M])(OLE_COLOR))
{
    // The setters in `puts` pair with the leading slots only, so `v` may be longer: readPaint
    // passes 14 values and 5 setters, and slots 5 to 13 are left for its own code.
    static_assert(M <= N);
    for (std::size_t i = 0; i < M; ++i) {
        OLE_COLOR c = 0;
        // A missing colour is skipped without a call, so the painter keeps the colour it has; `i`
        // still advances, which keeps slots and setters in step.
        if (!v[i])
            continue;
        // The slot answered is also the index into the caller's `names`, which is how the caller
        // names the bad attribute in its error.
        if (!parseColour(*v[i], c))
            return i;
        (p->*puts[i])(c);
    }
    return kAllPut;
}

// Puts a whole number given as `text`; false when it is given and no whole number.
template <class Put>
bool putWhole(const std::optional<std::string_view>& text, Put put)
{
    // A missing number counts as success and `put` is not called, so the target keeps its present
    // value.
    if (!text)
        return true;
    LONG number = 0;
    if (!parseWhole(*text, number))
        return false;
    put(number);
    return true;
}

} // namespace

// ---- header, summary

// The children of the header, the global properties and the summary stand each on its own: one
// that is unknown (a newer writer's, say) or fails is reported and left out, and the rest of the
// file is read all the same.

HRESULT ArfReader::readHeader(const Element& header)
{
    for (const Element& child : header.children()) {
        const std::string name = child.name();
        bool handled = false;
        // The child's failure is dropped here and the loop goes on; readPaint, by contrast,
        // returns a failure of the same call.
        if (FAILED(dispatch(header.name(), name, handled)) || !handled)
            continue;
        static const std::pair<std::string_view, AccessText> texts[] = {
            {"title", AccessText::Title},
            {"description", AccessText::Description},
            {"author", AccessText::Author},
            {"version", AccessText::Version},
            {"date", AccessText::Date},
            {"basecontenturl", AccessText::BaseContentURL},
            {"baseimageurl", AccessText::BaseImageURL},
        };
        bool text = false;
        for (const auto& [tag, field] : texts)
            if (equalsIgnoringAsciiCase(name, tag)) {
                m_frame.setText(field, textOf(child.text()));
                text = true;
            }
        // Whatever dispatch handled and the table does not list is taken for the summary. A new
        // text element therefore needs a row in `texts` as well, or its children would be read as
        // summary blocks.
        if (!text)
            readSummary(child);
    }
    return S_OK;
}

// Fills the summary values of the shared state: the counts are overwritten, while image names and
// URLs are appended to what the vectors already hold, so a second list adds to the first.
HRESULT ArfReader::readSummary(const Element& summary)
{
    for (const Element& child : summary.children()) {
        const std::string name = child.name();
        bool handled = false;
        if (FAILED(dispatch(summary.name(), name, handled)) || !handled)
            continue;
        if (equalsIgnoringAsciiCase(name, "structureinfo")) {
            // The result is not looked at, so a bad count does not keep the lists that follow from
            // being read.
            readStructureInfo(child);
        } else if (equalsIgnoringAsciiCase(name, "imagelist")) {
            for (const Element& image : child.descendants("image"))
                m_s.imageNames.push_back(image.text());
        } else {
            // This last branch takes every handled name that is neither of the two above, so a
            // further kind of summary child needs its own branch before it.
            for (const Element& url : child.descendants("externalurl"))
                m_s.externalUrls.push_back(url.text());
        }
    }
    return S_OK;
}

HRESULT ArfReader::readStructureInfo(const Element& e)
{
    // The values picked below are string views, so `a` is a named local that stays alive until the
    // last of them has been parsed.
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 3> names{"nodecount", "linkcount",
                                                           "ndirtyelements"};
    const auto values = pick(a.views, names);
    // Same order as `names`; the loop pairs the two by index.
    LONG* targets[] = {&m_s.numberOfNodes, &m_s.numberOfLinks, &m_s.numberOfDirtyElements};
    const std::string name = e.name();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!values[i])
            continue;
        // Each count is parsed into a local first, so a bad one leaves its target as it was. With
        // nodecount="12" linkcount="x", the node count becomes 12, the link count stays, and
        // ndirtyelements is never reached.
        LONG v = 0;
        if (!parseWhole(*values[i], v))
            return invalid(names[i], name, name);
        *targets[i] = v;
    }
    return S_OK;
}

// ---- global properties

HRESULT ArfReader::readGlobalProps(const Element& props)
{
    // Blocks are applied in file order straight to the control and the painter, so where two set
    // the same property the later one wins.
    for (const Element& child : props.children()) {
        const std::string name = child.name();
        bool handled = false;
        if (FAILED(dispatch(props.name(), name, handled)) || !handled)
            continue;
        if (equalsIgnoringAsciiCase(name, "layoutprops"))
            readLayout(child);
        else if (equalsIgnoringAsciiCase(name, "paintprops"))
            readPaint(child);
        else if (equalsIgnoringAsciiCase(name, "defaultprops"))
            readDefaults(child);
        else
            m_c.painter->put_Caption(textOf(child.text()));
    }
    return S_OK;
}

HRESULT ArfReader::readLayout(const Element& e)
{
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 5> names{"style", "fraction", "orientation",
                                                           "stretchfactor", "firsttolast"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    arbrix::IArX* x = m_c.control.get();
    // Without a style attribute 0 is put, the value of "radial", rather than leaving the control's
    // style alone.
    LONG style = 0;
    if (v[0]) {
        // The answer is put as it stands, so the order of the words is the numbering of the
        // styles: "left" gives 2. A negative answer means the word is not in the list.
        style = vocabulary(*v[0], {"radial", "top", "left", "right", "bottom", "custom"});
        if (style < 0)
            return invalid(names[0], name, name);
    }
    // The style is put before the numbers are parsed, so it stays changed even when one of them
    // turns out bad.
    x->put_LayoutStyle(style);
    double real = 0;
    HRESULT(arbrix::IArX::*reals[])
    (double) = {&arbrix::IArX::put_LayoutFraction, &arbrix::IArX::put_LayoutOrientation,
                &arbrix::IArX::put_StretchFactor};
    // Slot 0 was the style, hence the shift by one: stretchfactor is slot 3 and uses reals[2]. A
    // missing number leaves the control's value alone.
    for (std::size_t i = 1; i <= 3; ++i) {
        if (!v[i])
            continue;
        if (!parseReal(*v[i], real))
            return invalid(names[i], name, name);
        (x->*reals[i - 1])(real);
    }
    // Three cases: missing puts true, a valid flag puts its value, and a text that is no flag puts
    // nothing and raises no error, so the control keeps what it has.
    const std::optional<bool> firstToLast = v[4] ? parseFlag(*v[4]) : std::optional<bool>(true);
    if (firstToLast)
        x->put_LayoutFirstToLast(*firstToLast ? VARIANT_TRUE : VARIANT_FALSE);
    return S_OK;
}

HRESULT ArfReader::readPaint(const Element& e)
{
    // The font children come before the element's own attributes, so a failing font returns before
    // any attribute is applied.
    for (const Element& child : e.children()) {
        const std::string name = child.name();
        bool handled = false;
        if (HRESULT h = dispatch(e.name(), name, handled); FAILED(h))
            return h;
        // Every handled child other than "captionfont" sets the painter's general font.
        if (handled)
            if (HRESULT h = readFontContainer(child, equalsIgnoringAsciiCase(name, "captionfont"));
                FAILED(h))
                return h;
    }

    const OwnedAttributes a(e);
    // The code below addresses these names by number, and the first five must match `colours` in
    // order. Add new names at the end, or every later slot number has to move.
    static constexpr std::array<std::string_view, 14> names{
        "background",   "captioncolor", "highlightcolor", "spotlightcolor",  "rootmarkercolor",
        "style",        "linkshape",    "quantitystyle",  "nodearrangement", "textsizemode",
        "shownodearea", "displaytext",  "nchars",         "maxchars"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    IArPainterStandard* p = m_c.painter.get();
    HRESULT(IArPainterStandard::*colours[])
    (OLE_COLOR) = {&IArPainterStandard::put_BackColor, &IArPainterStandard::put_CaptionColor,
                   &IArPainterStandard::put_HighlightColor, &IArPainterStandard::put_SpotlightColor,
                   &IArPainterStandard::put_RootMarkerColor};
    // A bad spotlightcolor gives 3, so names[3] goes into the error; the three colours before it
    // have already been put.
    if (const std::size_t bad = putColours(p, v, colours); bad != kAllPut)
        return invalid(names[bad], name, name);
    if (v[5]) {
        LONG style = 0;
        if (!parseWord(*v[5], style))
            return invalid(names[5], name, name);
        p->put_Style(style);
    }
    // Vocabulary values; a missing one puts its default.
    struct Word {
        std::size_t slot;
        // The list does not own its words. The arrays behind it live as long as the local `words`
        // table, so a Word must not be copied out of this function.
        std::initializer_list<std::string_view> words;
        // An index into `words`, used when the attribute is missing: 2 for linkshape means
        // "linesinmotion", 1 for quantitystyle means "wafer".
        LONG fallback;
        HRESULT (IArPainterStandard::*put)(LONG);
    };
    const Word words[] = {
        {6,
         {"alwayscurves", "alwayslines", "linesinmotion"},
         2,
         &IArPainterStandard::put_LinkShape},
        {7, {"thermometer", "wafer"}, 1, &IArPainterStandard::put_QuantityStyle},
        {8, {"top", "bottom"}, 0, &IArPainterStandard::put_NodeArrangement},
        {9,
         {"uptomaxchars", "exactlynchars", "fittonodearea", "fittothumbnail"},
         2,
         &IArPainterStandard::put_TextSizeMode},
    };
    // Each value is put as soon as it is known, so an unknown word ends the read with the earlier
    // rows already applied.
    for (const Word& w : words) {
        LONG value = w.fallback;
        if (v[w.slot]) {
            value = vocabulary(*v[w.slot], w.words);
            if (value < 0)
                return invalid(names[w.slot], name, name);
        }
        (p->*w.put)(value);
    }
    // Missing means false and is still put; unlike firsttolast in readLayout, a text that is no
    // flag is an error here.
    bool show = false;
    if (v[10]) {
        const std::optional<bool> flag = parseFlag(*v[10]);
        if (!flag)
            return invalid(names[10], name, name);
        show = *flag;
    }
    p->put_ShowNodeArea(show ? VARIANT_TRUE : VARIANT_FALSE);
    LONG display = 0;
    if (v[11]) {
        display = vocabulary(*v[11], {"text", "text2"});
        if (display < 0)
            return invalid(names[11], name, name);
    }
    p->put_TextToDisplay(display);
    if (!putWhole(v[12], [&](LONG number) { p->put_NChars(number); }))
        return invalid(names[12], name, name);
    if (!putWhole(v[13], [&](LONG number) { p->put_MaxChars(number); }))
        return invalid(names[13], name, name);
    return S_OK;
}

HRESULT ArfReader::readFontContainer(const Element& e, bool caption)
{
    Element fontElement;
    // No font element is not an error: the painter's font stays untouched.
    if (HRESULT h = find(e, "font", true, fontElement); FAILED(h) || fontElement.isNull())
        return FAILED(h) ? h : S_OK;
    // The getters may hand out copies, so the changed font is put back.
    ComPtr<IFontDisp> disp;
    if (caption)
        m_c.painter->get_CaptionFont(disp.put());
    else
        m_c.painter->get_Font(disp.put());
    ComPtr<IFont> original = disp.as<IFont>();
    ComPtr<IFont> font;
    // Working on a clone keeps the name, weight, charset and size that the file does not give.
    // When the painter has no font, a new one is made from a zeroed description; if neither works,
    // the font is skipped and the read goes on.
    if (original ? FAILED(original->Clone(font.put()))
                 : FAILED(plat::ole::OleCreateFontIndirect(FONTDESC{}, IFont::iid, font.putVoid())))
        return S_OK;
    if (!font)
        return S_OK;
    // The result is held back until the font has been put, so the attributes read before a bad one
    // still take effect.
    const HRESULT h = readFont(fontElement, font.get());
    ComPtr<IFontDisp> changed = font.as<IFontDisp>();
    if (changed) {
        if (caption)
            m_c.painter->putref_CaptionFont(changed.get());
        else
            m_c.painter->putref_Font(changed.get());
    }
    return h;
}

HRESULT ArfReader::readFont(const Element& e, IFont* font)
{
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 8> names{
        "name", "bold", "italic", "underline", "strikethrough", "weight", "charset", "size"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    if (v[0])
        font->put_Name(textOf(*v[0]));
    HRESULT(IFont::*flags[])
    (BOOL) = {&IFont::put_Bold, &IFont::put_Italic, &IFont::put_Underline,
              &IFont::put_Strikethrough};
    for (std::size_t i = 1; i <= 4; ++i) {
        // A missing flag puts false, so a bold font loses its bold unless the file repeats it. A
        // text that is no flag leaves the cloned font's setting.
        const std::optional<bool> flag = v[i] ? parseFlag(*v[i]) : std::optional<bool>(false);
        if (flag)
            (font->*flags[i - 1])(*flag ? TRUE : FALSE);
    }
    if (!putWhole(v[5], [&](LONG number) { font->put_Weight(static_cast<SHORT>(number)); }))
        return invalid(names[5], name, name);
    if (!putWhole(v[6], [&](LONG number) { font->put_Charset(static_cast<SHORT>(number)); }))
        return invalid(names[6], name, name);
    if (v[7]) {
        double points = 0;
        if (!parseReal(*v[7], points))
            return invalid(names[7], name, name);
        // CY counts in ten-thousandths, so 8.25 points becomes 82500. Rounding keeps a product
        // that falls just below a whole number from losing a unit.
        font->put_Size(CY{std::llround(points * 10000.0)});
    }
    return S_OK;
}

// Nothing here has a fallback: attributes that are missing leave the painter's values as they are,
// unlike the word lists of readPaint.
HRESULT ArfReader::readDefaults(const Element& e)
{
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 6> names{
        "nodecolor", "textcolor", "quantitycolor", "linkcolor", "linkthickness", "linkstyle"};
    const auto v = pick(a.views, names);
    const std::string name = e.name();
    IArPainterStandard* p = m_c.painter.get();
    HRESULT(IArPainterStandard::*colours[])
    (OLE_COLOR) = {&IArPainterStandard::put_FillColor, &IArPainterStandard::put_ForeColor,
                   &IArPainterStandard::put_QuantityColor, &IArPainterStandard::put_LinkColor};
    if (const std::size_t bad = putColours(p, v, colours); bad != kAllPut)
        return invalid(names[bad], name, name);
    if (!putWhole(v[4], [&](LONG number) { p->put_LinkThickness(number); }))
        return invalid(names[4], name, name);
    if (v[5]) {
        const LONG style = vocabulary(*v[5], {"solid", "dotted"});
        if (style < 0)
            return invalid(names[5], name, name);
        p->put_LinkStyle(style);
    }
    return S_OK;
}

// ---- colour scheme

HRESULT ArfReader::readColourScheme(const Element& scheme)
{
    using Put = HRESULT (IArfColorScheme::*)(LONG, OLE_COLOR);
    const std::pair<std::string_view, Put> tables[] = {
        {"nodecolors", &IArfColorScheme::put_NodeColor},
        {"linkcolors", &IArfColorScheme::put_LinkColor},
        {"textcolors", &IArfColorScheme::put_TextColor},
        {"quantitycolors", &IArfColorScheme::put_QuantityColor},
    };
    // The tables are looked up in this fixed order, whatever their order in the file, and a
    // missing one leaves its colours unchanged.
    for (const auto& [tag, put] : tables) {
        Element table;
        if (HRESULT h = find(scheme, tag, true, table); FAILED(h))
            return h;
        // The test for the scheme comes after the lookup, so a failing lookup is returned even
        // when there is no scheme to fill.
        if (table.isNull() || !m_s.scheme)
            continue;
        // The index starts again at 0 for each table. For the texts colour, non-colour, colour,
        // the two colours go to indexes 0 and 1.
        LONG index = 0;
        for (const Element& c : table.descendants("color")) {
            OLE_COLOR colour = 0;
            // A text that is no colour uses up no index; the scheme refuses indexes past 15.
            if (parseColour(c.text(), colour))
                (m_s.scheme->*put)(index++, colour);
        }
    }
    return S_OK;
}

} // namespace araccess::internal
