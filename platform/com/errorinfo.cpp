// SPDX-License-Identifier: MIT
#include "platform/com/errorinfo.h"

#include <optional>
#include <tuple> // object.h uses std::tuple_element without including it

#include "platform/com/object.h"

namespace plat::com {

namespace {

// The thread keeps a plain record rather than an object: a record left behind by a failed call
// then never shows up as a live component object, and it dies with the thread.
thread_local std::optional<ErrorRecord> t_error;

// Wraps one record taken off the thread. The object owns its copy, so later errors on the thread
// do not change what its getters answer.
class ErrorInfo : public Object<ErrorInfo, IErrorInfo> {
public:
    explicit ErrorInfo(ErrorRecord r)
        : m_r(std::move(r))
    {}

    HRESULT GetGUID(GUID* p) override
    {
        if (!p)
            return E_POINTER;
        *p = m_r.iid;
        return S_OK;
    }
    HRESULT GetSource(Bstr* p) override { return copy(m_r.source, p); }
    HRESULT GetDescription(Bstr* p) override { return copy(m_r.description, p); }
    HRESULT GetHelpFile(Bstr* p) override { return copy(m_r.helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) override
    {
        if (!p)
            return E_POINTER;
        *p = m_r.helpContext;
        return S_OK;
    }

private:
    // Shared by the three string getters; assigns into the caller's Bstr and answers E_POINTER for
    // a null target.
    static HRESULT copy(const Bstr& from, Bstr* to)
    {
        if (!to)
            return E_POINTER;
        *to = from;
        return S_OK;
    }

    ErrorRecord m_r;
};

} // namespace

void setErrorInfo(const ErrorRecord& e)
{
    t_error = e;
}

// Starts from a fresh record, so helpFile and helpContext of an earlier error do not carry over
// into this one.
HRESULT reportError(HRESULT h, REFIID iid, std::u16string_view description,
                    std::u16string_view source)
{
    ErrorRecord e;
    e.iid = iid;
    e.description = Bstr(description);
    e.source = Bstr(source);
    t_error = std::move(e);
    return h;
}

bool takeErrorInfo(ErrorRecord& out)
{
    if (!t_error)
        return false;
    out = std::move(*t_error);
    // Moving out of the optional leaves it engaged, so without the reset the next call would
    // report a hollow record as an error.
    t_error.reset();
    return true;
}

// The pointer is checked before the record is taken: a call with null `ppErrorInfo` leaves the
// thread's error in place.
HRESULT GetErrorInfo(ULONG, IErrorInfo** ppErrorInfo)
{
    if (!ppErrorInfo)
        return E_POINTER;
    *ppErrorInfo = nullptr;
    ErrorRecord e;
    if (!takeErrorInfo(e))
        return S_FALSE;
    *ppErrorInfo = makeObject<ErrorInfo>(std::move(e)).detach();
    return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo)
{
    if (!perrinfo) {
        t_error.reset();
        return S_OK;
    }
    // The getters' results are ignored; a field that a getter leaves untouched keeps its
    // ErrorRecord default, such as helpContext 0.
    ErrorRecord e;
    perrinfo->GetGUID(&e.iid);
    perrinfo->GetSource(&e.source);
    perrinfo->GetDescription(&e.description);
    perrinfo->GetHelpFile(&e.helpFile);
    perrinfo->GetHelpContext(&e.helpContext);
    // Stored only after the getters have run, so whatever they do to the thread's error
    // information is overwritten here.
    t_error = std::move(e);
    return S_OK;
}

void clearErrorInfo()
{
    t_error.reset();
}

} // namespace plat::com
