// SPDX-License-Identifier: MIT
#include "tools/qm-library/convert.h"

#include <cstdio>
#include <map>
#include <vector>

#include "access/qmk/qmkarx.h"
#include "access/xml/arfarx.h"
#include "araccess/events.h"
#include "arbrix/images.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/gdi/picture.h"
#include "tools/support/controlfactory.h"
#include "tools/qm-library/pictures.h"

namespace qm::library {

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

std::string keyOf(const Variant& v)
{
    // An argument may be a VARIANT that only points at another one. That single level is followed
    // first, so the conversion below works on the value itself.
    const Variant& value = v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
    Variant s;
    // Conversion to text lets a key arrive as something other than a string: the integer 7 becomes
    // "7". A value with no text form gives an empty key.
    if (FAILED(plat::com::VariantChangeType(&s, value, 0, VT_BSTR)))
        return {};
    return s.bstrVal.toUtf8();
}

// The host's side of the access events: pictures drawn when the read asks for them, their
// bytes handed back when the write asks, the first reading error kept.
class Host {
public:
    explicit Host(qmtest::TestControl& control)
        : m_control(control)
    {}

    template <class Access>
    bool advise(Access* access, const plat::com::DispatchTable& table)
    {
        // The lambda holds `this`, so the Host must stay alive while an access object can still
        // fire events. Each event returns S_OK whatever answer() decided, because results travel
        // back through the by-reference arguments.
        auto sink = plat::com::makeObject<plat::com::EventSink>(
            table, [this](const plat::com::DispEntry& e, std::span<Variant* const> args) {
                answer(e.dispid, args);
                return S_OK;
            });
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        if (FAILED(access->FindConnectionPoint(table.iid(), point.put())) ||
            FAILED(point->Advise(sink->identity(), &cookie)))
            return false;
        m_sinks.push_back(sink);
        return true;
    }

    const std::string& problem() const { return m_problem; }

private:
    void answer(DISPID dispid, std::span<Variant* const> args)
    {
        switch (dispid) {
        case araccess::dispidErrorReading:
            *args[4]->pboolVal = VARIANT_FALSE;
            // Only the first error is kept, since later ones may just follow from it. With "X" in
            // args[2] and "Y" in args[1] the text becomes "X (Y)".
            if (m_problem.empty())
                m_problem = args[2]->bstrVal.toUtf8() + " (" + args[1]->bstrVal.toUtf8() + ")";
            break;
        case araccess::dispidLoadArImage: {
            const std::string key = keyOf(*args[0]);
            const bool loaded = load(key);
            // A picture that cannot be loaded is refused through the flag and also recorded, so
            // convertTree() fails even when the read itself reports success.
            if (!loaded && m_problem.empty())
                m_problem = "no picture named \"" + key + "\"";
            *args[1]->pboolVal = loaded ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case araccess::dispidGetArImageBits: {
            auto it = m_bytes.find(keyOf(*args[0]));
            // Bytes exist only for keys that load() accepted; for another key the argument is left
            // untouched. The explicit size matters because PNG data contains zero bytes.
            if (it != m_bytes.end())
                *args[1]->pbstrVal = Bstr::fromBytes(
                    std::string_view(it->second.constData(), std::size_t(it->second.size())));
            break;
        }
        default:
            break;
        }
    }

    // The picture `key` names, added to the control's collection under its key.
    bool load(const std::string& key)
    {
        // Several nodes may name the same picture; it joins the collection once and later requests
        // succeed at once.
        if (m_bytes.count(key))
            return true;
        const QByteArray bytes = pictureBytes(key);
        if (bytes.isEmpty())
            return false;
        QImage image;
        if (!image.loadFromData(bytes, "PNG"))
            return false;
        ComPtr<arbrix::IArImages> images;
        ComPtr<IPicture> picture;
        // The order of the tests matters: `images` is checked before Add is called on it, and the
        // picture is created before it is wrapped for Add.
        if (FAILED(m_control.data->get_Images(images.put())) || !images ||
            FAILED(plat::gdi::createPictureFromImage(image, picture.put())) ||
            FAILED(images->Add(Variant(picture.as<IPictureDisp>().get()), Variant::fromUtf8(key))))
            return false;
        // Recorded last, so a key in m_bytes stands for a picture that really reached the
        // collection.
        m_bytes.emplace(key, bytes);
        return true;
    }

    qmtest::TestControl& m_control;
    std::map<std::string, QByteArray> m_bytes;
    std::string m_problem;
    std::vector<ComPtr<plat::com::EventSink>> m_sinks;
};

std::string describe(HRESULT hr)
{
    plat::com::ErrorRecord e;
    if (plat::com::takeErrorInfo(e) && !e.description.isNull())
        return e.description.toUtf8();
    char buffer[16];
    // Where unsigned long has 64 bits, a negative HRESULT is sign-extended by the cast; the mask
    // cuts it back to eight digits, such as 0x80004005.
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr) & 0xFFFFFFFFul);
    return buffer;
}

// The header texts the container keeps, taken over from the file read.
void copyHeader(araccess::IArAccess* from, araccess::IArAccess* to)
{
    using A = araccess::IArAccess;
    const std::pair<HRESULT (A::*)(Bstr*), HRESULT (A::*)(const Bstr&)> fields[] = {
        {&A::get_Title, &A::put_Title},
        {&A::get_Description, &A::put_Description},
        {&A::get_Author, &A::put_Author},
        {&A::get_Version, &A::put_Version},
        {&A::get_Date, &A::put_Date},
        {&A::get_BaseContentURL, &A::put_BaseContentURL},
        {&A::get_BaseImageURL, &A::put_BaseImageURL},
    };
    for (auto [get, put] : fields) {
        Bstr value;
        // A text that is missing or cannot be read is skipped, leaving the target's own value. The
        // result of the put is ignored, so a refused header text does not stop the conversion.
        if (SUCCEEDED((from->*get)(&value)) && !value.isNull())
            (to->*put)(value);
    }
}

} // namespace

bool convertTree(const std::string& source, const std::string& target, std::string& error)
{
    qmtest::TestControl control;
    if (!control.ok()) {
        error = "the control could not be made";
        return false;
    }
    // Declared after the control it refers to and before the reader and writer that call it, so
    // destruction in reverse order releases these local references first.
    Host host(control);
    auto reader = plat::com::makeObject<araccess::ArfArx>();
    // The sink is connected before the read starts, because the pictures are requested and the
    // errors reported by events during it.
    if (!host.advise(reader.get(), araccess::kArfArxEventsTable) ||
        reader->putref_Ar(control.dispatch()) != S_OK) {
        error = "the XML reader could not be bound to the control";
        return false;
    }
    const HRESULT read = reader->ReadURL(Bstr::fromUtf8(source), 0, 0);
    // An error reported only by event counts as a failure too, and its text is preferred to the
    // HRESULT's description.
    if (FAILED(read) || !host.problem().empty()) {
        error =
            "reading " + source + ": " + (host.problem().empty() ? describe(read) : host.problem());
        // describe() is skipped when the host has a message, so an error record could still be
        // pending and be mistaken for the cause of a later failure.
        plat::com::clearErrorInfo();
        return false;
    }

    auto writer = plat::com::makeObject<araccess::QmkArx>();
    // The writer is bound to the control the reader has just filled, and to the same Host, whose
    // m_bytes now holds the pictures it will ask for.
    if (!host.advise(writer.get(), araccess::kQmkArxEventsTable) ||
        writer->putref_Ar(control.dispatch()) != S_OK) {
        error = "the container writer could not be bound to the control";
        return false;
    }
    copyHeader(reader.get(), writer.get());
    const HRESULT written = writer->WriteFile(Bstr::fromUtf8(target), 0, 0);
    if (FAILED(written)) {
        error = "writing " + target + ": " + describe(written);
        return false;
    }
    return true;
}

} // namespace qm::library
