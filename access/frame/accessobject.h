// SPDX-License-Identifier: MIT
// The object template of the access classes: IArAccess through its dispatch table, the event
// connection point, error information, and every member but the three each class writes itself.
//
//   class QmkArx final : public AccessObject<QmkArx, kQmkArxEventsTable> {
//   public:
//       QmkArx() : AccessObject(u"ArAccessArx.QmkArx.1") {}
//       HRESULT ReadURL(const Bstr& URL, LONG ExternalRoot, LONG Flags) override;
//       HRESULT WriteFile(const Bstr& FilePath, LONG ExternalRoot, LONG Flags) override;
//       HRESULT CheckFormatTag(const Bstr& URL, Bstr* Tag) override { return E_NOTIMPL; }
//   };
//   // made with plat::com::makeObject<QmkArx>(); frame() holds the binding, texts and events
//
// A class with further interfaces lists them after the events table (their DispatchImpl for a
// dual interface).
#pragma once

#include "access/frame/accessframe.h"
#include "araccess/access.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"

namespace araccess {

template <class Derived, const plat::com::DispatchTable& Events, class... Extra>
class AccessObject
    : public plat::com::Object<Derived, plat::com::DispatchImpl<Derived, IArAccess, kArAccessTable>,
                               plat::com::ConnectionPointContainerImpl, ISupportErrorInfo,
                               Extra...> {
public:
    HRESULT get_Author(plat::com::Bstr* v) override
    {
        return m_frame.getText(AccessText::Author, v);
    }
    HRESULT put_Author(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::Author, v);
    }
    HRESULT get_BaseContentURL(plat::com::Bstr* v) override
    {
        return m_frame.getText(AccessText::BaseContentURL, v);
    }
    HRESULT put_BaseContentURL(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::BaseContentURL, v);
    }
    HRESULT get_Date(plat::com::Bstr* v) override { return m_frame.getText(AccessText::Date, v); }
    HRESULT put_Date(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::Date, v);
    }
    HRESULT get_Description(plat::com::Bstr* v) override
    {
        return m_frame.getText(AccessText::Description, v);
    }
    HRESULT put_Description(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::Description, v);
    }
    HRESULT get_Ar(IDispatch** v) override { return m_frame.getControl(v); }
    HRESULT putref_Ar(IDispatch* v) override { return m_frame.bind(v); }
    HRESULT get_Title(plat::com::Bstr* v) override { return m_frame.getText(AccessText::Title, v); }
    HRESULT put_Title(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::Title, v);
    }
    HRESULT get_Version(plat::com::Bstr* v) override
    {
        return m_frame.getText(AccessText::Version, v);
    }
    HRESULT put_Version(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::Version, v);
    }
    HRESULT get_WarningLevel(LONG* v) override { return m_frame.getWarningLevel(v); }
    HRESULT put_WarningLevel(LONG v) override { return m_frame.putWarningLevel(v); }
    HRESULT get_BaseImageURL(plat::com::Bstr* v) override
    {
        return m_frame.getText(AccessText::BaseImageURL, v);
    }
    HRESULT put_BaseImageURL(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::BaseImageURL, v);
    }
    HRESULT get_CharEncoding(plat::com::Bstr* v) override
    {
        return m_frame.getText(AccessText::CharEncoding, v);
    }
    HRESULT put_CharEncoding(const plat::com::Bstr& v) override
    {
        return m_frame.putText(AccessText::CharEncoding, v);
    }

    // ISupportErrorInfo: IArAccess's failures carry error information.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return riid == IID_IArAccess ? S_OK : S_FALSE;
    }

    AccessFrame& frame() { return m_frame; }
    const AccessFrame& frame() const { return m_frame; }

protected:
    // `progId` (static text) is the class's ProgID, the source of its errors.
    explicit AccessObject(std::u16string_view progId)
        : m_frame(progId, m_events)
    {
        this->addConnectionPoint(&m_events);
    }

private:
    plat::com::ConnectionPoint m_events{static_cast<IConnectionPointContainer*>(this), Events.iid(),
                                        &Events};
    AccessFrame m_frame;
};

} // namespace araccess
