// SPDX-License-Identifier: MIT
// What every access object (ArvArx, QmkArx, ArfArx) shares: the document texts of IArAccess, the
// binding to a control through Ar, the events fired to the host's sinks and the module's error
// convention with the object's ProgID as source.
//
//   // inside QmkArx::ReadURL
//   if (HRESULT h = frame().checkCall(URL); FAILED(h))
//       return h;                                     // E_FAIL unbound, E_INVALIDARG empty URL
//   const ControlBinding& c = frame().binding();
//   c.graph->Clear();
//   Bstr bits = Bstr::fromBytes(record);
//   frame().fireSetArImageBits(Bstr(name), bits);     // the host copies what it keeps
//   return frame().reportError(msgUpgradeNeeded);     // 0x800400AD with error information
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "arbrix/arx.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/images.h"
#include "arbrix/painter.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/variant.h"

namespace araccess {

using arbrix::LinkId;
using arbrix::NodeId;

// The control an access object is bound to and the components taken from it. Either all six
// references are held or none is.
struct ControlBinding {
    plat::com::ComPtr<arbrix::IArX> control;
    plat::com::ComPtr<arbrix::IArPainterStandard> painter;
    plat::com::ComPtr<arbrix::IArDataStandard> data;
    plat::com::ComPtr<arbrix::IArGraph> graph;
    plat::com::ComPtr<arbrix::IArSurrogateNodes> surrogates;
    plat::com::ComPtr<arbrix::IArImages> images;
};

// The string properties of IArAccess.
enum class AccessText {
    Author,
    BaseContentURL,
    Date,
    Description,
    Title,
    Version,
    BaseImageURL,
    CharEncoding,
};
inline constexpr std::size_t kAccessTextCount = 8;

class AccessFrame {
public:
    // `progId` (static text) names the owning class as the source of its errors; `events` is the
    // object's connection point for its event interface, which must list the events it fires.
    AccessFrame(std::u16string_view progId, plat::com::ConnectionPoint& events);
    AccessFrame(const AccessFrame&) = delete;
    AccessFrame& operator=(const AccessFrame&) = delete;

    // ---- IArAccess properties
    // A new copy of the stored string; an empty string while none is stored.
    HRESULT getText(AccessText field, plat::com::Bstr* value) const;
    // Stores a copy (a null string stays null).
    HRESULT putText(AccessText field, const plat::com::Bstr& value);
    // The stored string itself: null while none was put.
    const plat::com::Bstr& text(AccessText field) const;
    void setText(AccessText field, plat::com::Bstr value);
    HRESULT getWarningLevel(LONG* value) const;
    HRESULT putWarningLevel(LONG value);
    LONG warningLevel() const { return m_warningLevel; }
    // The bound control with a new reference, null while none is bound.
    HRESULT getControl(IDispatch** value) const;

    // Binds `control`: its IArX, then its Painter, Data and Graph and its SurrogateNodes, the
    // painter's IArPainterStandard, the data's IArDataStandard, the graph's IArGraph and the
    // data's Images. DISP_E_TYPEMISMATCH for an object without IArX, a failing get's result,
    // E_NOINTERFACE for a component without its interface. Any failure, and a null `control`,
    // leaves nothing bound (null answers S_OK).
    HRESULT bind(IDispatch* control);
    bool isBound() const { return m_binding.control != nullptr; }
    // The bound components; all null while unbound.
    const ControlBinding& binding() const { return m_binding; }

    // The checks that open ReadURL and WriteFile of the ARV and container objects: E_FAIL while
    // no control is bound, E_INVALIDARG for a null or empty path, else S_OK. Records the call's
    // ExternalRoot and Flags. Clears the thread's error information.
    HRESULT checkCall(const plat::com::Bstr& path, NodeId externalRoot, LONG flags);
    NodeId externalRoot() const { return m_externalRoot; }
    LONG flags() const { return m_flags; }

    // ---- events (every sink in connection order; what a sink answers is read afterwards)
    // ErrorReading (dispatch id 1). Answers the continue flag as the last sink left it.
    VARIANT_BOOL fireErrorReading(LONG errorId, const plat::com::Bstr& element,
                                  const plat::com::Bstr& description, plat::com::Variant& data,
                                  VARIANT_BOOL continueFlag);
    // LoadArImage (2) with the key and loaded preset FALSE. True when a sink left any non-zero
    // value.
    bool fireLoadArImage(const plat::com::Bstr& key);
    // SetArImageBits (3): the key and the bytes by reference; the caller frees both afterwards.
    void fireSetArImageBits(const plat::com::Bstr& key, plat::com::Bstr& bits);
    // GetArImageBits (4) with the bits preset null. Answers the bits the last sink left (null
    // when no sink answered); the caller owns them.
    plat::com::Bstr fireGetArImageBits(const plat::com::Bstr& key);

    // ---- errors (each sets the thread's error information with IID_IArAccess and the ProgID)
    // 0x80040000 + id, the message formatted with `argument`.
    HRESULT reportError(LONG messageId, std::string_view argument = {}) const;
    // 0x80040000 + the system error code of `err`, with the system's text.
    HRESULT reportSystemError(int err) const;
    // msgErrorWritingFile, its text followed by the system's text of `err` when that is not 0.
    HRESULT reportWriteError(int err) const;
    // araccess::reportTooLarge with the frame's ProgID.
    HRESULT reportTooLarge(long code) const;
    // 0x80040000 + the message id of a URL service error, with its text.
    HRESULT reportInetError(HRESULT inetError) const;
    std::u16string_view progId() const { return m_progId; }

private:
    std::u16string_view m_progId;
    plat::com::ConnectionPoint& m_events;
    std::array<plat::com::Bstr, kAccessTextCount> m_texts;
    LONG m_warningLevel = 0;
    ControlBinding m_binding;
    NodeId m_externalRoot = 0;
    LONG m_flags = 0;
};

} // namespace araccess
