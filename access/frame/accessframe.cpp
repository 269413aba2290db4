// SPDX-License-Identifier: MIT
#include "access/frame/accessframe.h"

#include <sys/stat.h>

#include "access/frame/localfile.h"
#include "access/module/errors.h"
#include "araccess/events.h"
#include "platform/com/errorinfo.h"
#include "platform/fs/systemerror.h"
#include "platform/text/utf.h"

namespace araccess {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// Holds what an access object keeps between calls: its text properties, warning level, current
// control binding, and the root and flags of the running call. A successful bind() has to come
// first, because checkCall() refuses an unbound frame, and checkCall() then stores the root and
// flags. The fire methods pass arguments by reference through the connection point and read the
// handlers' answers back from them. The report methods add the stored program id to the shared
// error helpers.
AccessFrame::AccessFrame(std::u16string_view progId, plat::com::ConnectionPoint& events)
    : m_progId(progId)
    , m_events(events)
{}

HRESULT AccessFrame::getText(AccessText field, Bstr* value) const
{
    if (!value)
        return E_POINTER;
    // A text that was never set is stored as a null string but handed out as an empty one, so
    // callers get a real string either way.
    const Bstr& stored = text(field);
    *value = stored.isNull() ? Bstr(u"") : stored;
    return S_OK;
}

HRESULT AccessFrame::putText(AccessText field, const Bstr& value)
{
    setText(field, value);
    return S_OK;
}

const Bstr& AccessFrame::text(AccessText field) const
{
    // The enumerator's number is the index, so AccessText and the size of m_texts have to change
    // together.
    return m_texts[static_cast<std::size_t>(field)];
}

void AccessFrame::setText(AccessText field, Bstr value)
{
    m_texts[static_cast<std::size_t>(field)] = std::move(value);
}

HRESULT AccessFrame::getWarningLevel(LONG* value) const
{
    if (!value)
        return E_POINTER;
    *value = m_warningLevel;
    return S_OK;
}

HRESULT AccessFrame::putWarningLevel(LONG value)
{
    m_warningLevel = value;
    return S_OK;
}

HRESULT AccessFrame::getControl(IDispatch** value) const
{
    if (!value)
        return E_POINTER;
    *value = m_binding.control.get();
    // The caller receives a reference of its own and must release it. An unbound frame answers
    // S_OK with a null pointer.
    if (*value)
        (*value)->AddRef();
    return S_OK;
}

HRESULT AccessFrame::bind(IDispatch* control)
{
    // Whatever happens, nothing of an earlier binding stays: a half-bound object would let a
    // later ReadURL reach a null component.
    m_binding = ControlBinding{};
    if (!control)
        return S_OK;
    // Everything is gathered in this local and moved to m_binding only once complete, so each
    // early return below leaves the frame unbound.
    ControlBinding b;
    if (FAILED(control->QueryInterface(arbrix::IArX::iid, b.control.putVoid())) || !b.control)
        return DISP_E_TYPEMISMATCH;
    ComPtr<arbrix::IArPainterStandard> painter;
    ComPtr<arbrix::IArDataStandard> data;
    ComPtr<arbrix::IArGraph> graph;
    if (HRESULT h = b.control->get_Painter(painter.put()); FAILED(h))
        return h;
    if (HRESULT h = b.control->get_Data(data.put()); FAILED(h))
        return h;
    if (HRESULT h = b.control->get_Graph(graph.put()); FAILED(h))
        return h;
    if (HRESULT h = b.control->get_SurrogateNodes(b.surrogates.put()); FAILED(h))
        return h;
    // The properties answer the interfaces already; asking again keeps a replaced component
    // that answers them differently honest.
    b.painter = painter.as<arbrix::IArPainterStandard>();
    b.data = data.as<arbrix::IArDataStandard>();
    b.graph = graph.as<arbrix::IArGraph>();
    // The images come from the data component. When that is null this step is skipped, and the
    // check below answers E_NOINTERFACE.
    if (b.data) {
        if (HRESULT h = b.data->get_Images(b.images.put()); FAILED(h))
            return h;
    }
    if (!b.painter || !b.data || !b.graph || !b.surrogates || !b.images)
        return E_NOINTERFACE;
    m_binding = std::move(b);
    return S_OK;
}

HRESULT AccessFrame::checkCall(const Bstr& path, NodeId externalRoot, LONG flags)
{
    // Error information left on the thread by an earlier call must not be taken for this one's.
    plat::com::clearErrorInfo();
    if (!isBound())
        return E_FAIL;
    if (path.empty())
        return E_INVALIDARG;
    // Stored only after both checks pass, so a refused call leaves the previous root and flags in
    // place.
    m_externalRoot = externalRoot;
    m_flags = flags;
    return S_OK;
}

VARIANT_BOOL AccessFrame::fireErrorReading(LONG errorId, const Bstr& element,
                                           const Bstr& description, Variant& data,
                                           VARIANT_BOOL continueFlag)
{
    // continueFlag is this function's own copy. Handlers write to it through the reference, and if
    // none does, the caller's default comes back.
    m_events.fire(dispidErrorReading, {Variant(errorId), Variant(element), Variant(description),
                                       Variant::byRef(&data), Variant::byRefBool(&continueFlag)});
    return continueFlag;
}

bool AccessFrame::fireLoadArImage(const Bstr& key)
{
    Variant keyValue(key);
    // Starts false, so without a handler that sets it the image counts as not loaded. A handler's
    // change to the key stays in the local variant.
    VARIANT_BOOL loaded = VARIANT_FALSE;
    m_events.fire(dispidLoadArImage, {Variant::byRef(&keyValue), Variant::byRefBool(&loaded)});
    return loaded != VARIANT_FALSE;
}

void AccessFrame::fireSetArImageBits(const Bstr& key, Bstr& bits)
{
    Variant keyValue(key);
    m_events.fire(dispidSetArImageBits, {Variant::byRef(&keyValue), Variant::byRef(&bits)});
}

Bstr AccessFrame::fireGetArImageBits(const Bstr& key)
{
    Variant keyValue(key);
    Bstr bits;
    // With no handler to fill it, the string goes back as constructed.
    m_events.fire(dispidGetArImageBits, {Variant::byRef(&keyValue), Variant::byRef(&bits)});
    return bits;
}

HRESULT AccessFrame::reportError(LONG messageId, std::string_view argument) const
{
    return reportAccessError(messageId, m_progId, argument);
}

HRESULT AccessFrame::reportTooLarge(long code) const
{
    // The qualification is needed: inside the class the plain name finds this member, not the
    // namespace function.
    return araccess::reportTooLarge(m_progId, code);
}

HRESULT AccessFrame::reportSystemError(int err) const
{
    return araccess::reportSystemError(err, m_progId);
}

HRESULT AccessFrame::reportWriteError(int err) const
{
    std::u16string text = accessMessage(msgErrorWritingFile);
    // A full disk or a lost device is worth telling: the user can do something about it.
    if (err != 0)
        text += u" " + plat::text::utf8ToUtf16(plat::fs::systemErrorText(err));
    return reportAccessFailure(moduleError(static_cast<std::uint32_t>(msgErrorWritingFile)), text,
                               m_progId);
}

HRESULT AccessFrame::reportInetError(HRESULT inetError) const
{
    return araccess::reportInetError(inetError, m_progId);
}

bool isLocalFile(const std::string& path)
{
    struct stat st;
    // stat() follows symbolic links, so a link to a regular file counts. A directory, a device or
    // a path that cannot be examined does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace araccess
