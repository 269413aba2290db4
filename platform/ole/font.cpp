// SPDX-License-Identifier: MIT
#include "platform/ole/font.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/com/connectionpoint.h"
#include "platform/com/object.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"

namespace plat::ole {

namespace {

// Implements a COM font object whose properties can be reached through IFont, by name or id
// through IDispatch, or as a packed byte record. Property writes made through the setters, Invoke
// or loadFontBytes meet in setProps, which stores the new set, discards the cached HFONT and then
// tells the connected IPropertyNotifySink sinks what differs. The HFONT is built on the first
// get_hFont after such a change, from the properties and the SetRatio scale. Handles a client
// takes with AddRefHfont are counted per font object and given back in its destructor at the
// latest. This counter follows construction and destruction and feeds liveFontCount.
std::atomic<long> g_fonts{0};

// The whole state that counts for equality: setProps and IsEqual both rely on the defaulted
// comparison, so a field added here takes part in both, and also needs its own notification in
// setProps.
struct FontProps {
    std::u16string name = u"MS Sans Serif";
    // Points times 10000, so 82500 is 8.25 pt.
    CY size{82500};
    SHORT weight = 400;
    SHORT charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const FontProps&, const FontProps&) = default;
};

// Keeps one cached HFONT of its own and, apart from that, a count of the handles clients asked it
// to hold.
class Font final
    : public com::Object<Font, IFont, IFontDisp, com::ConnectionPointContainerImpl> {
public:
    explicit Font(FontProps p)
        : m_props(std::move(p))
    {
        ++g_fonts;
        addConnectionPoint(&m_notify);
    }
    ~Font() override
    {
        dropHfont();
        // Clients may leave AddRefHfont calls unbalanced; each one outstanding is released here. A
        // handle that no longer resolves to an object is passed over.
        for (auto& [h, n] : m_held)
            for (int i = 0; i < n; ++i)
                if (auto* o = gdi::GdiObject::fromHandle(h))
                    o->release();
        --g_fonts;
    }

    const FontProps& props() const { return m_props; }
    // Replaces all properties in one go. The new values are in place and the old HFONT is gone
    // before the first sink is called, so a sink that reads the font back sees the finished state.
    // Passing equal properties keeps the HFONT and notifies nobody.
    void setProps(const FontProps& p)
    {
        FontProps old = m_props;
        m_props = p;
        if (!(old == p))
            dropHfont();
        if (old.name != p.name)
            changed(DISPID_FONT_NAME);
        if (!(old.size == p.size))
            changed(DISPID_FONT_SIZE);
        // Bold is derived from the weight, so both ids are reported, even when get_Bold answers
        // the same as before (400 to 500, say).
        if (old.weight != p.weight) {
            changed(DISPID_FONT_WEIGHT);
            changed(DISPID_FONT_BOLD);
        }
        if (old.italic != p.italic)
            changed(DISPID_FONT_ITALIC);
        if (old.underline != p.underline)
            changed(DISPID_FONT_UNDER);
        if (old.strikethrough != p.strikethrough)
            changed(DISPID_FONT_STRIKE);
        if (old.charset != p.charset)
            changed(DISPID_FONT_CHARSET);
    }

    // ---- IFont
    HRESULT get_Name(com::Bstr* name) override
    {
        if (!name)
            return E_POINTER;
        *name = com::Bstr(m_props.name);
        return S_OK;
    }
    HRESULT put_Name(const com::Bstr& name) override
    {
        // An empty name is refused and leaves the font as it was.
        if (name.empty())
            return E_INVALIDARG;
        FontProps p = m_props;
        p.name = std::u16string(name.view());
        setProps(p);
        return S_OK;
    }
    HRESULT get_Size(CY* size) override
    {
        if (!size)
            return E_POINTER;
        *size = m_props.size;
        return S_OK;
    }
    HRESULT put_Size(CY size) override
    {
        // Zero is accepted; only negative sizes are refused.
        if (size.int64 < 0)
            return E_INVALIDARG;
        FontProps p = m_props;
        p.size = size;
        setProps(p);
        return S_OK;
    }
    HRESULT get_Bold(BOOL* bold) override
    {
        // There is no stored bold flag: a weight of 600 or more reads as bold.
        if (!bold)
            return E_POINTER;
        *bold = m_props.weight >= 600 ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT put_Bold(BOOL bold) override
    {
        FontProps p = m_props;
        // Overwrites the exact weight: a font of weight 900 set to bold becomes 700, and one of
        // 300 set to not bold becomes 400.
        p.weight = bold ? 700 : 400;
        setProps(p);
        return S_OK;
    }
    HRESULT get_Italic(BOOL* v) override { return getFlag(v, m_props.italic); }
    HRESULT put_Italic(BOOL v) override { return putFlag(&FontProps::italic, v); }
    HRESULT get_Underline(BOOL* v) override { return getFlag(v, m_props.underline); }
    HRESULT put_Underline(BOOL v) override { return putFlag(&FontProps::underline, v); }
    HRESULT get_Strikethrough(BOOL* v) override { return getFlag(v, m_props.strikethrough); }
    HRESULT put_Strikethrough(BOOL v) override { return putFlag(&FontProps::strikethrough, v); }
    HRESULT get_Weight(SHORT* weight) override
    {
        if (!weight)
            return E_POINTER;
        *weight = m_props.weight;
        return S_OK;
    }
    HRESULT put_Weight(SHORT weight) override
    {
        if (weight < 0 || weight > 1000)
            return E_INVALIDARG;
        FontProps p = m_props;
        p.weight = weight;
        setProps(p);
        return S_OK;
    }
    HRESULT get_Charset(SHORT* charset) override
    {
        if (!charset)
            return E_POINTER;
        *charset = m_props.charset;
        return S_OK;
    }
    HRESULT put_Charset(SHORT charset) override
    {
        FontProps p = m_props;
        p.charset = charset;
        setProps(p);
        return S_OK;
    }
    // Answers the cached handle, building it if there is none. The handle stays the font's own:
    // the next property or ratio change deletes it through dropHfont, so a client that wants to
    // keep it calls AddRefHfont. When creation fails nothing is cached, and the next call tries
    // again.
    HRESULT get_hFont(HFONT* font) override
    {
        if (!font)
            return E_POINTER;
        if (!m_hfont) {
            LOGFONT lf;
            // Points become HIMETRIC at 72 points and 2540 units to the inch: 8.25 pt gives about
            // 291.04.
            double himetric = double(m_props.size.int64) / 10000.0 * 2540.0 / 72.0;
            // The ratio turns HIMETRIC into logical units: 291.04 x 96 / 2540 is 11, stored as
            // -11. The minus sign asks GDI for the character height rather than the cell height.
            lf.lfHeight = -LONG(std::lround(himetric * m_cyLogical / m_cyHimetric));
            lf.lfWeight = m_props.weight;
            lf.lfItalic = m_props.italic;
            lf.lfUnderline = m_props.underline;
            lf.lfStrikeOut = m_props.strikethrough;
            lf.lfCharSet = BYTE(m_props.charset);
            std::string face = text::utf16ToUtf8(m_props.name);
            std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
            m_hfont = gdi::createFontIndirect(lf);
        }
        *font = m_hfont;
        return m_hfont ? S_OK : E_FAIL;
    }
    // The clone gets the properties and the ratio, but not the HDC, the cached or held handles, or
    // the connected sinks. The caller owns the reference it receives.
    HRESULT Clone(IFont** clone) override
    {
        if (!clone)
            return E_POINTER;
        auto f = com::makeObject<Font>(m_props);
        f->m_cyLogical = m_cyLogical;
        f->m_cyHimetric = m_cyHimetric;
        *clone = f.detach();
        return S_OK;
    }
    // Reads the other font through its interface, so it need not be a Font. A getter that fails
    // makes the fonts unequal (S_FALSE) instead of passing on its error. The ratio takes no part,
    // and names must match in case too.
    HRESULT IsEqual(IFont* other) override
    {
        if (!other)
            return E_POINTER;
        FontProps o;
        com::Bstr name;
        BOOL italic = FALSE, underline = FALSE, strike = FALSE;
        if (FAILED(other->get_Name(&name)) || FAILED(other->get_Size(&o.size)) ||
            FAILED(other->get_Weight(&o.weight)) || FAILED(other->get_Charset(&o.charset)) ||
            FAILED(other->get_Italic(&italic)) || FAILED(other->get_Underline(&underline)) ||
            FAILED(other->get_Strikethrough(&strike)))
            return S_FALSE;
        o.name = std::u16string(name.view());
        o.italic = italic != 0;
        o.underline = underline != 0;
        o.strikethrough = strike != 0;
        return o == m_props ? S_OK : S_FALSE;
    }
    HRESULT SetRatio(LONG cyLogical, LONG cyHimetric) override
    {
        if (cyLogical <= 0 || cyHimetric <= 0)
            return E_INVALIDARG;
        // Compares the two numbers and not their quotient: 192/5080 after 96/2540 still drops the
        // HFONT, while repeating the same pair keeps it.
        if (cyLogical != m_cyLogical || cyHimetric != m_cyHimetric) {
            m_cyLogical = cyLogical;
            m_cyHimetric = cyHimetric;
            dropHfont();
        }
        return S_OK;
    }
    HRESULT QueryTextMetrics(TEXTMETRIC* metrics) override
    {
        if (!metrics)
            return E_POINTER;
        HFONT h = 0;
        if (FAILED(get_hFont(&h)))
            return E_FAIL;
        // Measures on the HDC given to SetHdc, or else on a screen DC borrowed for this call.
        HDC dc = m_hdc ? m_hdc : gdi::getScreenDC();
        gdi::Canvas* c = gdi::Canvas::fromHdc(dc);
        HGDIOBJ old = c->selectObject(h);
        c->getTextMetrics(metrics);
        // The previous font goes back before the DC is released, so a client's HDC keeps its own
        // selection; only a borrowed DC is released here.
        c->selectObject(old);
        if (!m_hdc)
            gdi::releaseDC(dc);
        return S_OK;
    }
    // Takes the current handle or one already held. The second case matters after a property
    // change, when a held handle is no longer the cached one but may still gain references.
    HRESULT AddRefHfont(HFONT font) override
    {
        auto* o = gdi::GdiObject::fromHandleAs<gdi::FontObject>(font);
        if (!o || (font != m_hfont && m_held.find(font) == m_held.end()))
            return E_INVALIDARG;
        o->addRef();
        ++m_held[font];
        return S_OK;
    }
    HRESULT ReleaseHfont(HFONT font) override
    {
        // Only references taken through AddRefHfont can be given back; for other handles, the
        // cached one included, the answer is S_FALSE and nothing is released.
        auto it = m_held.find(font);
        if (it == m_held.end())
            return S_FALSE;
        // Erasing at zero keeps every count in the map positive. The iterator is dead after that,
        // so the release below goes by the handle.
        if (--it->second == 0)
            m_held.erase(it);
        if (auto* o = gdi::GdiObject::fromHandle(font))
            o->release();
        return S_OK;
    }
    HRESULT SetHdc(HDC hdc) override
    {
        // Only stored, with no reference taken. QueryTextMetrics uses it until another value is
        // set; 0 goes back to the screen DC.
        m_hdc = hdc;
        return S_OK;
    }

    // ---- IDispatch (the IFontDisp face)
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, com::Variant* result,
                   EXCEPINFO*, UINT* argErr) override;

private:
    HRESULT getFlag(BOOL* out, bool v)
    {
        if (!out)
            return E_POINTER;
        *out = v ? TRUE : FALSE;
        return S_OK;
    }
    // One setter for the three bool properties, chosen by member pointer; any nonzero BOOL counts
    // as true.
    HRESULT putFlag(bool FontProps::*member, BOOL v)
    {
        FontProps p = m_props;
        p.*member = v != 0;
        setProps(p);
        return S_OK;
    }
    void dropHfont()
    {
        // The member is cleared before deleteObject runs, so the next get_hFont builds a new
        // handle.
        if (m_hfont)
            gdi::deleteObject(std::exchange(m_hfont, 0));
    }
    void changed(DISPID id)
    {
        // Sinks hear of a change only after it is made; they are not asked for permission first.
        m_notify.forEach<IPropertyNotifySink>([id](IPropertyNotifySink* s) { s->OnChanged(id); });
    }

    FontProps m_props;
    // Logical units per HIMETRIC as a fraction; the default is 96 units to the inch.
    LONG m_cyLogical = 96;
    LONG m_cyHimetric = 2540;
    HFONT m_hfont = 0;
    HDC m_hdc = 0;
    // Outstanding AddRefHfont calls per handle.
    std::map<HFONT, int> m_held;
    com::ConnectionPoint m_notify{this, IPropertyNotifySink::iid};
};

struct PropName {
    std::u16string_view name;
    DISPID id;
};
// Names are in lower case because GetIDsOfNames folds the caller's name before comparing. Invoke
// also uses this table as its list of valid ids.
constexpr PropName g_props[] = {
    {u"name", DISPID_FONT_NAME},       {u"size", DISPID_FONT_SIZE},
    {u"bold", DISPID_FONT_BOLD},       {u"italic", DISPID_FONT_ITALIC},
    {u"underline", DISPID_FONT_UNDER}, {u"strikethrough", DISPID_FONT_STRIKE},
    {u"weight", DISPID_FONT_WEIGHT},   {u"charset", DISPID_FONT_CHARSET},
};

HRESULT Font::GetIDsOfNames(REFIID, const DISPIDNAME* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT h = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        std::u16string lower = names[i] ? std::u16string(names[i]) : std::u16string();
        // Folds ASCII letters only, which is enough for the names in the table.
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        // The first name is the member and later ones would be its arguments. These properties
        // take none, so {"Name", "x"} yields the name's id, then DISPID_UNKNOWN, and
        // DISP_E_UNKNOWNNAME overall.
        if (i == 0)
            for (const PropName& p : g_props)
                if (p.name == lower)
                    ids[i] = p.id;
        if (ids[i] == DISPID_UNKNOWN)
            h = DISP_E_UNKNOWNNAME;
    }
    return h;
}

HRESULT Font::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, com::Variant* result,
                     EXCEPINFO*, UINT* argErr)
{
    bool known = false;
    // Unknown ids must be turned away here, since the id later indexes the types array.
    for (const PropName& p : g_props)
        known = known || p.id == id;
    if (!known)
        return DISP_E_MEMBERNOTFOUND;
    UINT argc = params ? params->cArgs : 0;
    // A call with both the get and put flags is treated as a get.
    if (flags & DISPATCH_PROPERTYGET) {
        if (argc != 0)
            return DISP_E_BADPARAMCOUNT;
        com::Variant v;
        BOOL b = FALSE;
        switch (id) {
        case DISPID_FONT_NAME:
            v = com::Variant(com::Bstr(m_props.name));
            break;
        case DISPID_FONT_SIZE:
            v.vt = VT_CY;
            v.cyVal = m_props.size;
            break;
        case DISPID_FONT_BOLD:
            get_Bold(&b);
            v = com::Variant(b != 0);
            break;
        case DISPID_FONT_ITALIC:
            v = com::Variant(m_props.italic);
            break;
        case DISPID_FONT_UNDER:
            v = com::Variant(m_props.underline);
            break;
        case DISPID_FONT_STRIKE:
            v = com::Variant(m_props.strikethrough);
            break;
        case DISPID_FONT_WEIGHT:
            v = com::Variant(m_props.weight);
            break;
        case DISPID_FONT_CHARSET:
            v = com::Variant(m_props.charset);
            break;
        }
        if (result)
            *result = std::move(v);
        return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYPUT))
        return DISP_E_MEMBERNOTFOUND;
    if (argc != 1)
        return DISP_E_BADPARAMCOUNT;
    // The type each property is converted to, indexed by DISPID; index 1 belongs to no property
    // and only fills the gap. A new property needs its slot here as well as an entry in g_props.
    static const VARTYPE types[] = {VT_BSTR, VT_EMPTY, VT_CY, VT_BOOL, VT_BOOL,
                                    VT_BOOL, VT_BOOL,  VT_I2, VT_I2};
    com::Variant v;
    HRESULT h = com::VariantChangeType(&v, params->rgvarg[0], 0, types[id]);
    if (FAILED(h)) {
        if (argErr)
            *argErr = 0;
        return DISP_E_TYPEMISMATCH;
    }
    // Goes through the put_ methods so that their checks and notifications apply: a weight of 1500
    // converts to VT_I2 but comes back as E_INVALIDARG.
    switch (id) {
    case DISPID_FONT_NAME:
        return put_Name(v.bstrVal);
    case DISPID_FONT_SIZE:
        return put_Size(v.cyVal);
    case DISPID_FONT_BOLD:
        return put_Bold(v.boolVal != 0);
    case DISPID_FONT_ITALIC:
        return put_Italic(v.boolVal != 0);
    case DISPID_FONT_UNDER:
        return put_Underline(v.boolVal != 0);
    case DISPID_FONT_STRIKE:
        return put_Strikethrough(v.boolVal != 0);
    case DISPID_FONT_WEIGHT:
        return put_Weight(v.iVal);
    default:
        return put_Charset(v.iVal);
    }
}

} // namespace

long liveFontCount()
{
    return g_fonts.load();
}

HRESULT OleCreateFontIndirect(const FONTDESC& desc, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    FontProps p;
    // A null or empty name keeps the default face.
    if (desc.lpstrName && *desc.lpstrName)
        p.name = desc.lpstrName;
    p.size = desc.cySize;
    p.weight = desc.sWeight;
    p.charset = desc.sCharset;
    p.italic = desc.fItalic != 0;
    p.underline = desc.fUnderline != 0;
    p.strikethrough = desc.fStrikethrough != 0;
    // The caller's reference is the one QueryInterface hands out, and its result is the answer, so
    // an interface the font lacks is reported as such.
    return com::makeObject<Font>(std::move(p))->QueryInterface(riid, out);
}

// Writes a record of 11 bytes plus the name: version 1, charset (2), flags (1), weight (2), size
// (4), name length (1), then the name in the ANSI code page. Numbers are little endian. A font
// named Arial takes 16 bytes; a null font gives an empty string.
std::string saveFontBytes(IFont* font)
{
    if (!font)
        return {};
    com::Bstr name;
    CY size;
    SHORT weight = 400, charset = 0;
    BOOL italic = FALSE, underline = FALSE, strike = FALSE;
    font->get_Name(&name);
    font->get_Size(&size);
    font->get_Weight(&weight);
    font->get_Charset(&charset);
    font->get_Italic(&italic);
    font->get_Underline(&underline);
    font->get_Strikethrough(&strike);
    std::size_t lost = 0;
    std::string ansi = text::utf8ToAnsi(name.toUtf8(), lost);
    // The length has to fit in the single byte written before the name.
    if (ansi.size() > 255)
        ansi.resize(255);
    std::string out;
    auto put16 = [&](std::uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    out += char(1);
    put16(std::uint16_t(charset));
    out += char((italic ? 2 : 0) | (underline ? 4 : 0) | (strike ? 8 : 0));
    put16(std::uint16_t(weight));
    // Only the low 32 bits of the size are stored: 82500 (0x14244) becomes 44 42 01 00.
    std::uint32_t s = std::uint32_t(size.int64);
    for (int i = 0; i < 4; ++i)
        out += char((s >> (8 * i)) & 0xFF);
    out += char(ansi.size());
    out += ansi;
    return out;
}

// Reads the record saveFontBytes writes and answers how many bytes it took, so a caller can carry
// on behind it; extra bytes are ignored. A null font, another version or a record that is too
// short answers 0 and leaves the font untouched.
std::size_t loadFontBytes(IFont* font, std::string_view bytes)
{
    auto* f = dynamic_cast<Font*>(font);
    if (!font || bytes.size() < 11 || BYTE(bytes[0]) != 1)
        return 0;
    // Passing through BYTE keeps values above 127 from being sign-extended where char is signed;
    // weight 400 is stored as 90 01 and would otherwise come out wrong.
    auto byte = [&](std::size_t i) { return std::uint32_t(BYTE(bytes[i])); };
    std::size_t nameLength = byte(10);
    if (bytes.size() < 11 + nameLength)
        return 0;
    FontProps p;
    p.charset = SHORT(byte(1) | (byte(2) << 8));
    BYTE flags = BYTE(byte(3));
    p.italic = flags & 2;
    p.underline = flags & 4;
    p.strikethrough = flags & 8;
    p.weight = SHORT(byte(4) | (byte(5) << 8));
    p.size.int64 = byte(6) | (byte(7) << 8) | (byte(8) << 16) | (byte(9) << 24);
    p.name = text::ansiToUtf16(bytes.substr(11, nameLength));
    // A Font takes the whole set at once, so its sinks are called with all of it in place. Another
    // implementation is filled property by property, and its answers are not checked.
    if (f) {
        f->setProps(p);
    } else {
        font->put_Name(com::Bstr(p.name));
        font->put_Size(p.size);
        font->put_Weight(p.weight);
        font->put_Charset(p.charset);
        font->put_Italic(p.italic);
        font->put_Underline(p.underline);
        font->put_Strikethrough(p.strikethrough);
    }
    return 11 + nameLength;
}

} // namespace plat::ole
