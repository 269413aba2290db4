// SPDX-License-Identifier: MIT
// The control's property stream: saved and loaded through IPersistStreamInit and, as the
// stream "Contents", through IPersistStorage. Every value goes through the control's own
// IDispatch, so a loaded value has every effect its put has.
#include <cstring>
#include <string>

#include "control/ctl/arx.h"
#include "control/module/errors.h"
#include "platform/ole/objectrecord.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// The stream opens with three 32-bit values, this version and the extent's cx and cy, which makes
// 12 bytes. One record per row of kPropertyMap follows, without a count, a property id or an end
// mark.
constexpr std::uint32_t kStreamVersion = 0x300;

// The properties the stream holds, in their order, with the type each is stored as.
struct MappedProperty {
    DISPID dispid;
    VARTYPE vt;
};
// A record is known only by its position, so moving, adding or removing a row changes the meaning
// of every record behind it in streams already saved. The order also matters to the puts on
// loading. LayoutStyle has to come before LayoutFraction and LayoutOrientation, which check their
// value against the style in force. MouseIcon has to come after MousePointer, whose put drops the
// icon when it leaves arCustom.
constexpr MappedProperty kPropertyMap[] = {
    {dispidArXBackColor, VT_UI4},         {dispidArXCaption, VT_BSTR},
    {dispidArXEnabled, VT_BOOL},          {dispidArXFont, VT_DISPATCH},
    {dispidArXFillColor, VT_UI4},         {dispidArXForeColor, VT_UI4},
    {dispidArXMousePointer, VT_I4},       {dispidArXQuantityColor, VT_UI4},
    {dispidArXAnimationSpeed, VT_R8},     {dispidArXDataLocator, VT_BSTR},
    {dispidArXHideSelection, VT_BOOL},    {dispidArXLayoutFirstToLast, VT_BOOL},
    {dispidArXLayoutStyle, VT_I4},        {dispidArXLabelEdit, VT_I4},
    {dispidArXOLEDragMode, VT_I4},        {dispidArXOLEDropMode, VT_I4},
    {dispidArXPathSeparator, VT_BSTR},    {dispidArXStyle, VT_I4},
    {dispidArXLinkShape, VT_I4},          {dispidArXLinkStyle, VT_I4},
    {dispidArXTextSizeMode, VT_I4},       {dispidArXDataGUID, VT_BSTR},
    {dispidArXDataHost, VT_BSTR},         {dispidArXGraphGUID, VT_BSTR},
    {dispidArXGraphHost, VT_BSTR},        {dispidArXInputHandlerGUID, VT_BSTR},
    {dispidArXInputHandlerHost, VT_BSTR}, {dispidArXMathGUID, VT_BSTR},
    {dispidArXMathHost, VT_BSTR},         {dispidArXPainterGUID, VT_BSTR},
    {dispidArXWalkerGUID, VT_BSTR},       {dispidArXWalkerHost, VT_BSTR},
    {dispidArXLayoutFraction, VT_R8},     {dispidArXLayoutOrientation, VT_R8},
    {dispidArXToolTips, VT_BOOL},         {dispidArXUIMode, VT_I4},
    {dispidArXMouseIcon, VT_DISPATCH},
};

// A stream may take fewer bytes than offered and still report success, so the count is compared
// too and a short write becomes STG_E_WRITEFAULT.
HRESULT write(IStream* stream, const std::string& bytes)
{
    ULONG written = 0;
    HRESULT h = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    if (FAILED(h))
        return h;
    return written == bytes.size() ? S_OK : STG_E_WRITEFAULT;
}

template <class T>
void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // little-endian: the machine's order
    out.append(bytes, sizeof(T));
}

template <class T>
HRESULT get(IStream* stream, T* value)
{
    return plat::ole::readExactly(stream, value, sizeof(T));
}

// One value record: its type, then the value (objects are written by the caller).
HRESULT writeRecord(IStream* stream, const Variant& value)
{
    // Type and value are gathered here and go out in one write. A type the switch doesn't know
    // therefore fails before anything of its record reaches the stream.
    std::string out;
    put<std::uint16_t>(out, value.vt);
    switch (value.vt) {
    case VT_BOOL:
        put<std::int16_t>(out, value.boolVal);
        break;
    case VT_I4:
        put<std::int32_t>(out, value.lVal);
        break;
    case VT_UI4:
        put<std::uint32_t>(out, value.ulVal);
        break;
    case VT_R8:
        put<double>(out, value.dblVal);
        break;
    case VT_BSTR:
        // The count is in bytes and includes the terminator, which keeps null and empty apart:
        // null is count 0 with nothing after it, empty is count 2 with only the terminator, and
        // "ab" is (2 + 1) * 2 = 6.
        if (value.bstrVal.isNull()) {
            put<std::uint32_t>(out, 0);
        } else {
            const std::u16string_view text = value.bstrVal.view();
            put<std::uint32_t>(out, std::uint32_t((text.size() + 1) * 2));
            for (char16_t c : text)
                put<std::uint16_t>(out, c);
            put<std::uint16_t>(out, 0);
        }
        break;
    case VT_DISPATCH: {
        // The object writes itself straight to the stream, so the type gathered so far has to go
        // out ahead of it.
        HRESULT h = write(stream, out);
        if (FAILED(h))
            return h;
        return plat::ole::saveObjectRecord(stream, value.pdispVal);
    }
    default:
        return E_FAIL;
    }
    return write(stream, out);
}

// Reads one value record into `value`.
HRESULT readRecord(IStream* stream, Variant* value)
{
    std::uint16_t vt = 0;
    HRESULT h = get(stream, &vt);
    if (FAILED(h))
        return h;
    // More types are read than writeRecord produces: VT_I2, VT_R4 and VT_UNKNOWN are accepted here
    // although Save has no record for them. An unknown type ends the load, since the length of its
    // value can't be known and the next record couldn't be found.
    switch (vt) {
    case VT_BOOL:
    case VT_I2: {
        std::int16_t v = 0;
        h = get(stream, &v);
        *value = vt == VT_BOOL ? Variant(v != 0) : Variant(SHORT(v));
        // The constructor only sees true or false. Putting the stored 16 bits back keeps the exact
        // value that was in the stream.
        if (vt == VT_BOOL)
            value->boolVal = v;
        return h;
    }
    case VT_I4:
    case VT_UI4:
    case VT_R4: {
        std::uint32_t v = 0;
        h = get(stream, &v);
        Variant r;
        r.vt = vt;
        // The three types share one four-byte read. Copying the bits, not converting the number,
        // keeps a VT_R4 pattern and a VT_UI4 above the signed range intact.
        std::memcpy(&r.lVal, &v, 4);
        *value = r;
        return h;
    }
    case VT_R8: {
        double v = 0;
        h = get(stream, &v);
        *value = Variant(v);
        return h;
    }
    case VT_BSTR: {
        std::uint32_t bytes = 0;
        h = get(stream, &bytes);
        if (FAILED(h))
            return h;
        if (bytes == 0) {
            *value = Variant(Bstr());
            return S_OK;
        }
        // A count that is odd, has no room for the terminator or outgrows any sane string is no
        // string this stream could hold.
        if (bytes % 2 != 0 || bytes > (1u << 24))
            return E_FAIL;
        // The buffer has room for the terminator as well: a count of 6 gives three units, and two
        // remain once the last is dropped. A count of 2 ends as an empty string, not a null one.
        std::u16string text(bytes / 2, u'\0');
        h = plat::ole::readExactly(stream, text.data(), bytes);
        if (FAILED(h))
            return h;
        text.pop_back(); // the terminator
        *value = Variant(Bstr(std::u16string_view(text)));
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        ComPtr<IDispatch> object;
        h = plat::ole::loadObjectRecord(stream, IDispatch::iid, object.putVoid());
        if (FAILED(h))
            return h;
        *value = Variant(object.get());
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

} // namespace

HRESULT ArX::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_ArX;
    return S_OK;
}

// Runs a real save into memory, with FALSE so that the dirty state stays untouched. A successful
// save holds at least the 12 header bytes, so an empty result can only mean failure.
std::string ArX::propertyBytes()
{
    ComPtr<IStream> stream = plat::com::makeMemoryStream();
    std::vector<BYTE> bytes;
    if (FAILED(Save(stream.get(), FALSE)) ||
        FAILED(plat::com::memoryStreamBytes(stream.get(), &bytes)))
        return {};
    return std::string(bytes.begin(), bytes.end());
}

void ArX::markClean()
{
    m_cleanProperties = propertyBytes();
    m_hasCleanProperties = true;
}

// Without a snapshot to compare with, the control counts as changed. Otherwise each call costs a
// full save into memory, including every property get and the font and icon objects.
HRESULT ArX::IsDirty()
{
    // Changed since the last save, load or fresh start: the bytes a save would write now differ.
    if (!m_hasCleanProperties)
        return S_OK;
    return propertyBytes() == m_cleanProperties ? S_FALSE : S_OK;
}

HRESULT ArX::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    std::string head;
    put<std::uint32_t>(head, kStreamVersion);
    put<std::uint32_t>(head, std::uint32_t(m_extent.cx));
    put<std::uint32_t>(head, std::uint32_t(m_extent.cy));
    HRESULT h = write(stream, head);
    if (FAILED(h))
        return h;
    for (const MappedProperty& p : kPropertyMap) {
        Variant value;
        DISPPARAMS none;
        if (FAILED(Invoke(p.dispid, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                          nullptr)))
            return E_FAIL;
        // A getter may answer in another type than the map names. Converting first keeps the
        // record's type the same from one save to the next, which the byte comparison in IsDirty
        // relies on.
        if (p.vt != VT_DISPATCH && value.vt != p.vt &&
            FAILED(plat::com::VariantChangeType(&value, value, 0, p.vt)))
            return E_FAIL;
        if (p.vt == VT_DISPATCH && value.vt != VT_DISPATCH) {
            if (value.vt != VT_EMPTY && value.vt != VT_UNKNOWN)
                return E_FAIL;
            // A getter with no object to give may answer VT_EMPTY. A null VT_DISPATCH takes its
            // place, so the record is still written and the later ones keep their positions.
            value = Variant(static_cast<IDispatch*>(nullptr));
        }
        h = writeRecord(stream, value);
        if (FAILED(h))
            return h;
    }
    // markClean comes back into this method through propertyBytes, but with clearDirty FALSE, so
    // the recursion ends after one level. The snapshot is taken only once all records have been
    // written.
    if (clearDirty) {
        m_cleanProperties.clear();
        m_hasCleanProperties = false;
        markClean();
    }
    return S_OK;
}

HRESULT ArX::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    std::uint32_t version = 0;
    HRESULT h = get(stream, &version);
    if (FAILED(h))
        return h;
    // Older versions pass and are read with the same layout. Only a newer one is refused, before
    // anything in the control has changed.
    if (version > kStreamVersion)
        return E_FAIL;
    // Both halves are read before m_extent is touched, so a header cut short leaves the old
    // extent. The cast back to LONG restores negative values, which Save wrote as unsigned.
    std::uint32_t cx = 0, cy = 0;
    h = get(stream, &cx);
    if (SUCCEEDED(h))
        h = get(stream, &cy);
    if (FAILED(h))
        return h;
    m_extent = SIZEL{LONG(cx), LONG(cy)};
    // The next paint applies the loaded extent.
    m_extentApplied = false;
    // The type found in the stream is passed on without comparing it with p.vt. Puts take effect
    // one by one, and a failure further on doesn't undo those already made.
    for (const MappedProperty& p : kPropertyMap) {
        Variant value;
        h = readRecord(stream, &value);
        if (FAILED(h))
            return h;
        // Automation expects the new value of a property put as a named argument with this id; an
        // unnamed one would not be taken as the value.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS args;
        args.rgvarg = &value;
        args.cArgs = 1;
        args.rgdispidNamedArgs = &named;
        args.cNamedArgs = 1;
        // Objects go by reference where the property takes one (a missing mouse icon answers
        // S_FALSE, which is no failure).
        if (FAILED(Invoke(p.dispid, GUID_NULL, 0, kArXTable.putKindForLoad(p.dispid), &args,
                          nullptr, nullptr, nullptr)))
            return E_FAIL;
    }
    // Taken after the last put, so the snapshot holds what the setters made of the loaded values,
    // not the bytes that were read.
    markClean();
    return S_OK;
}

HRESULT ArX::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    // The size is that of a trial save at this moment, not an upper limit for later states: a
    // longer caption put afterwards needs more.
    const std::string bytes = propertyBytes();
    if (bytes.empty())
        return E_FAIL;
    size->QuadPart = bytes.size();
    return S_OK;
}

HRESULT ArX::InitNew()
{
    // The values the control was made with stay.
    markClean();
    return S_OK;
}

HRESULT ArX::InitNew(IStorage*)
{
    return InitNew();
}

HRESULT ArX::Load(IStorage* storage)
{
    if (!storage)
        return E_POINTER;
    ComPtr<IStream> contents;
    HRESULT h = storage->OpenStream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, contents.put());
    if (FAILED(h))
        return h;
    return Load(contents.get());
}

HRESULT ArX::Save(IStorage* storage, BOOL)
{
    if (!storage)
        return E_POINTER;
    ComPtr<IStream> contents;
    // STGM_CREATE replaces a "Contents" stream that is already there, so no tail of a longer
    // earlier save is left behind the new records.
    HRESULT h = storage->CreateStream(
        u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, contents.put());
    if (FAILED(h))
        return h;
    return Save(contents.get(), TRUE);
}

HRESULT ArX::SaveCompleted(IStorage*)
{
    // Load and Save let go of their stream before they return and keep no pointer to the storage,
    // so neither this call nor HandsOffStorage has anything to reopen or release.
    return S_OK;
}

HRESULT ArX::HandsOffStorage()
{
    return S_OK;
}

} // namespace arbrix
