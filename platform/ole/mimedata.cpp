// SPDX-License-Identifier: MIT
#include "platform/ole/mimedata.h"

#include <algorithm>
#include <cstring>

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "platform/com/object.h"
#include "platform/gdi/objects.h"
#include "platform/text/windows1252.h"

namespace plat::ole {

namespace {

const QString kPrivatePrefix = QStringLiteral("application/x-quillmap-clipformat;value=\"");
const QString kImageType = QStringLiteral("application/x-qt-image");

// The private format a MIME type stands for; 0 for the types with a standard form.
UINT formatOfMimeType(const QString& type)
{
    if (type == QLatin1String("text/plain") || type.startsWith(QLatin1String("text/plain;")) ||
        type == QLatin1String("text/uri-list") || type == kImageType)
        return 0;
    QString name = type;
    if (type.startsWith(kPrivatePrefix) && type.endsWith(QLatin1Char('"')))
        name = type.mid(kPrivatePrefix.size(), type.size() - kPrivatePrefix.size() - 1);
    return RegisterClipboardFormat(name.toStdU16String());
}

QString textOf(HGLOBAL block, bool wide)
{
    std::size_t size = GlobalSize(block);
    const auto* bytes = static_cast<const char*>(block);
    if (wide) {
        std::u16string s;
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            char16_t c = char16_t(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (c == 0)
                break;
            s.push_back(c);
        }
        return QString::fromStdU16String(s);
    }
    std::size_t n = ::strnlen(bytes, size);
    return QString::fromStdU16String(text::ansiToUtf16(std::string_view(bytes, n)));
}

HGLOBAL blockOf(const void* bytes, std::size_t n)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, n);
    if (block && n)
        std::memcpy(block, bytes, n);
    return block;
}

// Adds one medium's data to `mime`; false for a format or medium without a MIME form.
bool addToMime(QMimeData& mime, const FORMATETC& fe, const STGMEDIUM& m)
{
    bool global = m.tymed == TYMED_HGLOBAL && m.hGlobal;
    switch (fe.cfFormat) {
    case CF_UNICODETEXT:
        if (!global)
            return false;
        mime.setText(textOf(m.hGlobal, true));
        return true;
    case CF_TEXT:
        if (!global)
            return false;
        if (!mime.hasText()) // the Unicode form, when offered too, is the exact one
            mime.setText(textOf(m.hGlobal, false));
        return true;
    case CF_HDROP: {
        if (!global)
            return false;
        QList<QUrl> urls;
        for (const std::u16string& name : readDropFiles(m.hGlobal))
            urls.append(QUrl::fromLocalFile(QString::fromStdU16String(name)));
        mime.setUrls(urls);
        return true;
    }
    case CF_BITMAP:
    case CF_DIB: {
        const QImage* image = m.tymed == TYMED_GDI ? gdi::bitmapImage(m.hBitmap) : nullptr;
        if (!image)
            return false;
        mime.setImageData(*image);
        return true;
    }
    default: {
        QString type = mimeTypeOfFormat(fe.cfFormat);
        if (type.isEmpty() || !global)
            return false;
        mime.setData(type, QByteArray(static_cast<const char*>(m.hGlobal),
                                      qsizetype(GlobalSize(m.hGlobal))));
        return true;
    }
    }
}

class MimeDataObject final : public com::Object<MimeDataObject, IDataObject> {
public:
    explicit MimeDataObject(const QMimeData& source)
    {
        for (const QString& type : source.formats())
            if (type != kImageType)
                m_mime.setData(type, source.data(type));
        if (source.hasImage())
            m_mime.setImageData(source.imageData());
    }

    HRESULT GetData(const FORMATETC* fe, STGMEDIUM* medium) override
    {
        if (!fe || !medium)
            return E_INVALIDARG;
        *medium = STGMEDIUM();
        const FORMATETC* offer = find(*fe);
        if (!offer)
            return DV_E_FORMATETC;
        HANDLE h = make(offer->cfFormat);
        if (!h)
            return E_OUTOFMEMORY;
        medium->tymed = offer->tymed;
        medium->handle = h;
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC* fe) override
    {
        return fe && find(*fe) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC* fe, STGMEDIUM* medium, BOOL release) override
    {
        if (!fe || !medium)
            return E_INVALIDARG;
        if (!addToMime(m_mime, *fe, *medium))
            return DV_E_FORMATETC;
        if (release)
            ReleaseStgMedium(medium);
        return S_OK;
    }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        *out = makeEnumFormatEtc(offers()).detach();
        return S_OK;
    }
    HRESULT DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<FORMATETC> offers() const
    {
        std::vector<FORMATETC> list;
        auto offer = [&list](CLIPFORMAT cf, DWORD tymed) {
            list.push_back({cf, nullptr, DVASPECT_CONTENT, -1, tymed});
        };
        if (m_mime.hasText()) {
            offer(CF_UNICODETEXT, TYMED_HGLOBAL);
            offer(CF_TEXT, TYMED_HGLOBAL);
        }
        if (!localFiles().empty())
            offer(CF_HDROP, TYMED_HGLOBAL);
        if (m_mime.hasImage()) {
            offer(CF_BITMAP, TYMED_GDI);
            offer(CF_DIB, TYMED_GDI);
        }
        for (const QString& type : m_mime.formats())
            if (UINT cf = formatOfMimeType(type))
                offer(CLIPFORMAT(cf), TYMED_HGLOBAL);
        return list;
    }
    std::vector<std::u16string> localFiles() const
    {
        std::vector<std::u16string> files;
        for (const QUrl& url : m_mime.urls())
            if (url.isLocalFile())
                files.push_back(url.toLocalFile().toStdU16String());
        return files;
    }
    const FORMATETC* find(const FORMATETC& fe)
    {
        m_offers = offers();
        for (const FORMATETC& o : m_offers)
            if (o.cfFormat == fe.cfFormat && o.dwAspect == fe.dwAspect && (o.tymed & fe.tymed))
                return &o;
        return nullptr;
    }
    HANDLE make(CLIPFORMAT cf) const
    {
        switch (cf) {
        case CF_UNICODETEXT: {
            std::u16string s = m_mime.text().toStdU16String();
            return reinterpret_cast<HANDLE>(blockOf(s.c_str(), (s.size() + 1) * 2));
        }
        case CF_TEXT: {
            std::size_t lost = 0;
            std::string s = text::utf16ToAnsi(m_mime.text().toStdU16String(), lost);
            return reinterpret_cast<HANDLE>(blockOf(s.c_str(), s.size() + 1));
        }
        case CF_HDROP: {
            std::vector<std::u16string> files = localFiles();
            return reinterpret_cast<HANDLE>(createDropFiles(files));
        }
        case CF_BITMAP:
        case CF_DIB:
            return gdi::createBitmapFromImage(qvariant_cast<QImage>(m_mime.imageData()));
        default: {
            QByteArray bytes = m_mime.data(mimeTypeOfFormat(cf));
            return reinterpret_cast<HANDLE>(blockOf(bytes.constData(), std::size_t(bytes.size())));
        }
        }
    }

    QMimeData m_mime;
    std::vector<FORMATETC> m_offers;
};

} // namespace

QString mimeTypeOfFormat(UINT format)
{
    std::optional<std::u16string> name = clipboardFormatName(format);
    if (!name)
        return {};
    QString n = QString::fromStdU16String(*name);
    if (n.contains(QLatin1Char('/')))
        return n;
    return kPrivatePrefix + n + QLatin1Char('"');
}

std::unique_ptr<QMimeData> mimeDataFromDataObject(IDataObject* data)
{
    auto mime = std::make_unique<QMimeData>();
    com::ComPtr<IEnumFORMATETC> formats;
    if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, formats.put())) || !formats)
        return mime;
    std::vector<FORMATETC> list;
    FORMATETC fe;
    while (formats->Next(1, &fe, nullptr) == S_OK)
        list.push_back(fe);
    // The exact Unicode text first, so that an ANSI copy never hides it.
    std::stable_partition(list.begin(), list.end(),
                          [](const FORMATETC& f) { return f.cfFormat == CF_UNICODETEXT; });
    for (const FORMATETC& f : list) {
        STGMEDIUM medium;
        if (data->GetData(&f, &medium) != S_OK)
            continue;
        addToMime(*mime, f, medium);
        ReleaseStgMedium(&medium);
    }
    return mime;
}

com::ComPtr<IDataObject> dataObjectFromMimeData(const QMimeData& mime)
{
    return com::makeObject<MimeDataObject>(mime);
}

} // namespace plat::ole
