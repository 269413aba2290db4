// SPDX-License-Identifier: MIT
// qm-dump: reads an ARV text file, a published container or an XML tree file
// into a real tree-view control through the access objects (ArvArx, QmkArx,
// ArfArx, bound to the control through Ar) and prints, as JSON, the read's
// result, the events it raised in order, the access object's texts and
// everything the control then holds, for an XML tree file also its summary,
// dirty elements and colour scheme; --write writes the tree (or with --template
// the design template) again in the format named and adds that result. The
// event sinks answer as the studio's document does: a reading error stops the
// read, an image asked for counts as loaded, the bytes of each image record are
// kept (and shown to the control as a picture) and handed back when a write
// asks for them. Exit codes: 0 done, 1 the read, the write or the control
// failed, 2 a bad command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "access/arv/arvarx.h"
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
#include "tools/qm-dump/dump.h"
#include "tools/qm-dump/options.h"

namespace {

using namespace qm::dump;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// The host's side of the access events: what the document keeps and how it
// answers.
class Host {
public:
    explicit Host(qmtest::TestControl& control)
        : m_control(control)
    {}

    // During an XML tree file's read, images named by the file are loaded from its folder (a
    // local file's only; a URL's images stay unloaded). Other reads get their images with the
    // file.
    void importFrom(const std::string& source)
    {
        m_importing = true;
        const std::filesystem::path path(source);
        if (source.find("://") == std::string::npos && std::filesystem::exists(path))
            m_importFolder = path.parent_path();
    }

    // Advises a sink on `access` for its event interface; the events go to `log`.
    template <class Access>
    bool advise(Access* access, const plat::com::DispatchTable& table, QJsonArray* log)
    {
        auto sink = plat::com::makeObject<plat::com::EventSink>(
            table, [this, log](const plat::com::DispEntry& e, std::span<Variant* const> args) {
                log->append(answer(e, args));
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

private:
    static const Variant& deref(const Variant& v)
    {
        return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
    }
    static QJsonObject bytes(const Bstr& bits)
    {
        if (bits.isNull())
            return {};
        const std::string_view b = bits.bytes();
        const QByteArray data(b.data(), qsizetype(b.size()));
        return {{QStringLiteral("size"), qint64(b.size())},
                {QStringLiteral("sha256"),
                 QString::fromLatin1(
                     QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex())}};
    }
    static std::string keyOf(const Variant& v)
    {
        Variant s;
        if (FAILED(plat::com::VariantChangeType(&s, deref(v), 0, VT_BSTR)))
            return {};
        return s.bstrVal.toUtf8();
    }

    QJsonObject answer(const plat::com::DispEntry& e, std::span<Variant* const> args)
    {
        QJsonObject event{
            {QStringLiteral("event"), QString::fromUtf16(e.name.data(), qsizetype(e.name.size()))}};
        switch (e.dispid) {
        case araccess::dispidErrorReading:
            // A reading error is not continued: it ends the read, or for an XML tree
            // file at least the faulty element.
            *args[4]->pboolVal = VARIANT_FALSE;
            event[QStringLiteral("ErrorId")] = int(args[0]->lVal);
            event[QStringLiteral("element")] = json(args[1]->bstrVal);
            event[QStringLiteral("description")] = json(args[2]->bstrVal);
            event[QStringLiteral("data")] = json(deref(*args[3]));
            event[QStringLiteral("continue")] = false;
            break;
        case araccess::dispidLoadArImage: {
            // A container brings its images itself: the key stays on the node. An XML
            // tree file names image files beside it, loaded now or not at all.
            bool loaded = true;
            if (m_importing)
                loaded = importImage(keyOf(*args[0]));
            *args[1]->pboolVal = loaded ? VARIANT_TRUE : VARIANT_FALSE;
            event[QStringLiteral("key")] = json(deref(*args[0]));
            event[QStringLiteral("loaded")] = loaded;
            break;
        }
        case araccess::dispidSetArImageBits: {
            // Kept under the record's name after its last backslash ("icons\a.png" is
            // "a.png").
            const std::string key = keyOf(*args[0]);
            const std::string name = key.substr(key.rfind('\\') + 1);
            const Bstr& bits = *args[1]->pbstrVal;
            m_images[name] = std::string(bits.bytes());
            addPicture(name, bits.bytes());
            event[QStringLiteral("key")] = json(deref(*args[0]));
            event[QStringLiteral("bytes")] = bytes(bits);
            break;
        }
        case araccess::dispidGetArImageBits: {
            const std::string key = keyOf(*args[0]);
            auto it = m_images.find(key);
            if (it != m_images.end())
                *args[1]->pbstrVal = Bstr::fromBytes(it->second);
            event[QStringLiteral("key")] = json(deref(*args[0]));
            event[QStringLiteral("bytes")] =
                it == m_images.end() ? QJsonValue() : QJsonValue(bytes(*args[1]->pbstrVal));
            break;
        }
        default:
            break;
        }
        return event;
    }

    // The picture the control shows for an image record, under its name unless
    // one is there. False when the bytes are no picture or the control refuses it.
    bool addPicture(const std::string& name, std::string_view data)
    {
        ComPtr<arbrix::IArImages> images;
        if (FAILED(m_control.data->get_Images(images.put())) || !images)
            return false;
        Variant at = Variant::fromUtf8(name);
        if (images->FindKey(&at) == S_OK && at.vt == VT_I4)
            return true;
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()),
                                qsizetype(data.size())))
            return false;
        ComPtr<IPicture> picture;
        if (FAILED(plat::gdi::createPictureFromImage(image, picture.put())))
            return false;
        return SUCCEEDED(
            images->Add(Variant(picture.as<IPictureDisp>().get()), Variant::fromUtf8(name)));
    }

    // The image file `key` names in the imported file's folder, kept under the key.
    bool importImage(const std::string& key)
    {
        if (key.empty() || m_importFolder.empty())
            return false;
        std::ifstream in(m_importFolder / key, std::ios::binary);
        if (!in)
            return false;
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!addPicture(key, data))
            return false;
        m_images[key] = std::move(data);
        return true;
    }

    qmtest::TestControl& m_control;
    bool m_importing = false;
    std::filesystem::path m_importFolder;
    std::map<std::string, std::string> m_images;
    std::vector<ComPtr<plat::com::EventSink>> m_sinks;
};

QJsonObject texts(araccess::IArAccess* access)
{
    using A = araccess::IArAccess;
    const std::pair<const char*, HRESULT (A::*)(Bstr*)> fields[] = {
        {"Author", &A::get_Author},
        {"BaseContentURL", &A::get_BaseContentURL},
        {"BaseImageURL", &A::get_BaseImageURL},
        {"Date", &A::get_Date},
        {"Description", &A::get_Description},
        {"Title", &A::get_Title},
        {"Version", &A::get_Version},
        {"CharEncoding", &A::get_CharEncoding},
    };
    QJsonObject out;
    for (auto [name, get] : fields) {
        Bstr value;
        (access->*get)(&value);
        out[QLatin1String(name)] = json(value);
    }
    LONG level = 0;
    access->get_WarningLevel(&level);
    out[QStringLiteral("WarningLevel")] = int(level);
    return out;
}

// What a write of an XML tree file takes over from the XML tree file read: the header texts, the
// encoding and the colour scheme.
void copyArf(araccess::IArAccess* from, araccess::IArAccess* to)
{
    using A = araccess::IArAccess;
    const std::pair<HRESULT (A::*)(Bstr*), HRESULT (A::*)(const Bstr&)> fields[] = {
        {&A::get_Author, &A::put_Author},
        {&A::get_BaseImageURL, &A::put_BaseImageURL},
        {&A::get_Date, &A::put_Date},
        {&A::get_Description, &A::put_Description},
        {&A::get_Title, &A::put_Title},
        {&A::get_Version, &A::put_Version},
        {&A::get_CharEncoding, &A::put_CharEncoding},
    };
    for (auto [get, put] : fields) {
        Bstr value;
        if (SUCCEEDED((from->*get)(&value)))
            (to->*put)(value);
    }
    using C = araccess::IArfColorScheme;
    auto source = ComPtr<A>(from).as<C>();
    auto target = ComPtr<A>(to).as<C>();
    if (!source || !target)
        return;
    const std::pair<HRESULT (C::*)(LONG, OLE_COLOR*), HRESULT (C::*)(LONG, OLE_COLOR)> tables[] = {
        {&C::get_NodeColor, &C::put_NodeColor},
        {&C::get_LinkColor, &C::put_LinkColor},
        {&C::get_TextColor, &C::put_TextColor},
        {&C::get_QuantityColor, &C::put_QuantityColor},
    };
    for (auto [get, put] : tables) {
        OLE_COLOR c = 0;
        for (LONG i = 0; (source.get()->*get)(i, &c) == S_OK; ++i)
            (target.get()->*put)(i, c);
    }
}

// An access object of the format, bound to the control, its events going to
// `log`.
ComPtr<araccess::IArAccess> makeAccess(Format format, qmtest::TestControl& control, Host& host,
                                       QJsonArray* log)
{
    ComPtr<araccess::IArAccess> access;
    bool advised = false;
    if (format == Format::Arv) {
        auto arv = plat::com::makeObject<araccess::ArvArx>();
        advised = host.advise(arv.get(), araccess::kArvArxEventsTable, log);
        access = arv;
    } else if (format == Format::Qmk) {
        auto qmk = plat::com::makeObject<araccess::QmkArx>();
        advised = host.advise(qmk.get(), araccess::kQmkArxEventsTable, log);
        access = qmk;
    } else {
        auto arf = plat::com::makeObject<araccess::ArfArx>();
        advised = host.advise(arf.get(), araccess::kArfArxEventsTable, log);
        access = arf;
    }
    if (!advised || access->putref_Ar(control.dispatch()) != S_OK)
        return nullptr;
    return access;
}

std::string head(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char buffer[8] = {};
    in.read(buffer, sizeof buffer);
    return std::string(buffer, std::size_t(in.gcount()));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "qm-dump: %s\n%s", parsed.error.c_str(), usage().c_str());
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    const Format format =
        options.readFormat.value_or(formatOf(options.source, head(options.source)));
    if (options.designTemplate &&
        (format != Format::Qmf || (options.writeFormat && *options.writeFormat != Format::Qmf))) {
        std::fprintf(stderr, "qm-dump: --template reads and writes XML tree files (qmf) only\n%s",
                     usage().c_str());
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    int status = 0;
    QJsonObject out;
    {
        qmtest::TestControl control;
        if (!control.ok()) {
            std::fputs("qm-dump: the control could not be made\n", stderr);
            return 1;
        }
        Host host(control);
        QJsonArray readEvents;
        ComPtr<araccess::IArAccess> access = makeAccess(format, control, host, &readEvents);
        if (!access) {
            std::fputs("qm-dump: the access object could not be bound to the control\n", stderr);
            return 1;
        }
        if (options.warningLevel)
            access->put_WarningLevel(LONG(*options.warningLevel));
        if (format == Format::Qmf)
            host.importFrom(options.source);
        const LONG readFlags = options.designTemplate ? LONG(araccess::arfReadTemplate) : 0;
        const HRESULT read = access->ReadURL(Bstr::fromUtf8(options.source), 0, readFlags);
        out[QStringLiteral("format")] = QString::fromStdString(formatName(format));
        out[QStringLiteral("source")] = QString::fromUtf8(options.source.c_str());
        out[QStringLiteral("read")] = callResult(read);
        out[QStringLiteral("events")] = readEvents;
        out[QStringLiteral("texts")] = texts(access.get());
        QJsonObject tree = describeControl(control.arx.get());
        if (format == Format::Qmf) {
            const QJsonObject arf = describeArf(access.get(), control.arx.get());
            for (auto it = arf.begin(); it != arf.end(); ++it)
                tree[it.key()] = it.value();
        }
        for (auto it = tree.begin(); it != tree.end(); ++it)
            out[it.key()] = it.value();
        if (FAILED(read))
            status = 1;

        if (options.writeFormat) {
            QJsonArray writeEvents;
            // One access object per operation, as the programs use them.
            ComPtr<araccess::IArAccess> writer =
                makeAccess(*options.writeFormat, control, host, &writeEvents);
            QJsonObject written;
            if (!writer) {
                written[QStringLiteral("HRESULT")] = hex(static_cast<unsigned long>(E_FAIL));
                status = 1;
            } else {
                // What the file read said of its base goes with the tree; an XML tree
                // file takes the whole header and the encoding over.
                Bstr base;
                access->get_BaseContentURL(&base);
                writer->put_BaseContentURL(base);
                if (*options.writeFormat == Format::Qmf && format == Format::Qmf)
                    copyArf(access.get(), writer.get());
                const LONG writeFlags =
                    options.designTemplate ? LONG(araccess::arfWriteTemplate) : 0;
                const HRESULT hr =
                    writer->WriteFile(Bstr::fromUtf8(options.writePath), 0, writeFlags);
                written = callResult(hr);
                written[QStringLiteral("events")] = writeEvents;
                if (*options.writeFormat == Format::Qmf) {
                    written[QStringLiteral("texts")] = texts(writer.get());
                    const QJsonObject arf = describeArf(writer.get(), control.arx.get());
                    for (auto it = arf.begin(); it != arf.end(); ++it)
                        written[it.key()] = it.value();
                }
                if (FAILED(hr))
                    status = 1;
            }
            written[QStringLiteral("format")] =
                QString::fromStdString(formatName(*options.writeFormat));
            written[QStringLiteral("path")] = QString::fromUtf8(options.writePath.c_str());
            out[QStringLiteral("write")] = written;
        }
    }
    const QByteArray text = QJsonDocument(out).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return status;
}
