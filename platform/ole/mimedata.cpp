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

// The prefix ends with an opening quote, so whoever builds a type must add the closing one. A
// format named Foo becomes application/x-quillmap-clipformat;value="Foo".
const QString kPrivatePrefix = QStringLiteral("application/x-quillmap-clipformat;value=\"");
// The image travels as a QVariant through imageData and setImageData, so this type is kept out of
// the byte-wise copying below.
const QString kImageType = QStringLiteral("application/x-qt-image");
const QString kHtmlType = QStringLiteral("text/html");
const QString kUriListType = QStringLiteral("text/uri-list");
const QString kMozSourceType = QStringLiteral("text/x-moz-url-priv");
const QString kChromiumSourceType = QStringLiteral("chromium/x-source-url");

const QByteArray kStartFragment = QByteArrayLiteral("<!--StartFragment-->");
const QByteArray kEndFragment = QByteArrayLiteral("<!--EndFragment-->");

// The id is registered at the first call and kept, so comparing formats costs no further
// registration.
UINT htmlFormat()
{
    static const UINT format = RegisterClipboardFormat(u"HTML Format");
    return format;
}

UINT urlFormat()
{
    static const UINT format = RegisterClipboardFormat(u"UniformResourceLocator");
    return format;
}

// The private format a MIME type stands for; 0 for the types with a standard form.
UINT formatOfMimeType(const QString& type)
{
    // These types are offered through CF_UNICODETEXT, CF_TEXT, CF_HDROP, the URL format or the
    // bitmap formats. The 0 makes the last loop of formatsOfMimeData pass over them.
    if (type == QLatin1String("text/plain") || type.startsWith(QLatin1String("text/plain;")) ||
        type == kUriListType || type == kImageType)
        return 0;
    // Other MIME types are registered under their own name, which mimeTypeOfFormat recognises by
    // its slash. That includes text/html, so markup is offered both as "HTML Format" and as its
    // plain bytes. For a prefixed type, the extra 1 taken off the length drops the closing quote.
    QString name = type;
    if (type.startsWith(kPrivatePrefix) && type.endsWith(QLatin1Char('"')))
        name = type.mid(kPrivatePrefix.size(), type.size() - kPrivatePrefix.size() - 1);
    return RegisterClipboardFormat(name.toStdU16String());
}

// The bytes of a block up to its first NUL.
QByteArray bytesOf(HGLOBAL block)
{
    // The block is fixed, so its handle is its address. Bounding the scan by GlobalSize keeps a
    // block without a NUL from being read past its end.
    const auto* bytes = static_cast<const char*>(block);
    return QByteArray(bytes, qsizetype(::strnlen(bytes, GlobalSize(block))));
}

QString textOf(HGLOBAL block, bool wide)
{
    std::size_t size = GlobalSize(block);
    const auto* bytes = static_cast<const char*>(block);
    // Units are put together from byte pairs, low byte first, so an odd last byte is ignored: a
    // block of 5 bytes gives at most 2 characters. The text ends at the first zero unit or at the
    // end of the block.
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
    // The copy is skipped for zero bytes, where the source pointer may be null. Callers get null
    // when the allocation fails.
    if (block && n)
        std::memcpy(block, bytes, n);
    return block;
}

// A block of `bytes` and a terminating NUL, as text formats end.
HGLOBAL textBlockOf(const QByteArray& bytes)
{
    // The extra byte is the NUL that QByteArray keeps after its data.
    return blockOf(bytes.constData(), std::size_t(bytes.size()) + 1);
}

// Adds `more` to the URLs of `mime`, each once, after those it holds.
void addUrls(QMimeData& mime, const QList<QUrl>& more)
{
    // setUrls replaces the whole list, so the present URLs are read first and written back with
    // the new ones. This lets file names from CF_HDROP and a URL from the URL format end up in one
    // list.
    QList<QUrl> urls = mime.urls();
    for (const QUrl& url : more)
        if (!urls.contains(url))
            urls.append(url);
    mime.setUrls(urls);
}

std::vector<std::u16string> localFilesOf(const QMimeData& mime)
{
    std::vector<std::u16string> files;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdU16String());
    return files;
}

// The first line of text that may be UTF-16 (with or without its byte-order mark) or UTF-8.
QString firstLineOf(const QByteArray& bytes)
{
    QString text;
    // Without a mark, an even length and a zero second byte are taken as UTF-16: "h" is stored as
    // 68 00, whereas UTF-8 "ht" has 74 in second place. With a mark, decoding starts after its two
    // bytes.
    bool bom = bytes.startsWith("\xFF\xFE");
    if (bom || (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.at(1) == '\0')) {
        std::u16string s;
        for (qsizetype i = bom ? 2 : 0; i + 1 < bytes.size(); i += 2)
            s.push_back(char16_t(static_cast<unsigned char>(bytes.at(i)) |
                                 static_cast<unsigned char>(bytes.at(i + 1)) << 8));
        text = QString::fromStdU16String(s);
    } else {
        text = QString::fromUtf8(bytes);
    }
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != QLatin1Char('\r') &&
           text.at(end) != QLatin1Char('\n') && text.at(end) != QChar(0))
        ++end;
    return text.left(end).trimmed();
}

// Where a "<tag" opens in lower-cased markup (followed by '>', '/' or a space); -1 when nowhere.
qsizetype findTag(const QByteArray& lower, const char* tag, qsizetype from = 0)
{
    // The character after the name is checked so that "<body" does not match "<bodyguard". A name
    // cut off by the end of the text counts as not found.
    const QByteArray open = QByteArray("<") + tag;
    for (qsizetype at = lower.indexOf(open, from); at >= 0; at = lower.indexOf(open, at + 1)) {
        qsizetype next = at + open.size();
        if (next >= lower.size())
            return -1;
        char c = lower.at(next);
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            return at;
    }
    return -1;
}

// Adds one medium's data to `mime`; false for a format or medium without a MIME form.
bool addToMime(QMimeData& mime, CLIPFORMAT cf, const STGMEDIUM& m)
{
    bool global = m.tymed == TYMED_HGLOBAL && m.hGlobal;
    switch (cf) {
    case CF_UNICODETEXT:
        if (!global)
            return false;
        mime.setText(textOf(m.hGlobal, true));
        return true;
    case CF_TEXT:
        if (!global)
            return false;
        // Nothing is added when text is already present, yet the answer is true because the format
        // was understood. In the other order, the Unicode case overwrites the ANSI text.
        if (!mime.hasFormat(QStringLiteral("text/plain"))) // the Unicode form is the exact one
            mime.setText(textOf(m.hGlobal, false));
        return true;
    case CF_HDROP: {
        if (!global)
            return false;
        QList<QUrl> urls;
        for (const std::u16string& name : readDropFiles(m.hGlobal))
            urls.append(QUrl::fromLocalFile(QString::fromStdU16String(name)));
        addUrls(mime, urls);
        return true;
    }
    case CF_BITMAP:
    case CF_DIB: {
        // Both bitmap formats are taken as a GDI bitmap, the same medium formatsOfMimeData offers
        // them in. A DIB held in global memory is refused.
        const QImage* image = m.tymed == TYMED_GDI ? gdi::bitmapImage(m.hBitmap) : nullptr;
        if (!image)
            return false;
        mime.setImageData(*image);
        return true;
    }
    default:
        break;
    }
    if (!global)
        return false;
    if (cf == urlFormat()) {
        // Text without a scheme parses as a relative URL and can still be valid, so the scheme is
        // checked separately.
        QUrl url = QUrl::fromEncoded(bytesOf(m.hGlobal).trimmed());
        if (!url.isValid() || url.scheme().isEmpty())
            return false;
        addUrls(mime, {url});
        return true;
    }
    if (cf == htmlFormat()) {
        QString source;
        QString html = htmlFromHtmlFormat(bytesOf(m.hGlobal), &source);
        if (!mime.hasFormat(kHtmlType)) // the markup offered as text/html itself is the exact one
            mime.setData(kHtmlType, html.toUtf8());
        // The source address is stored under a type that sourceUrlOfMimeData reads, so it survives
        // when this data is turned back into "HTML Format".
        if (!source.isEmpty() && !mime.hasFormat(kChromiumSourceType))
            mime.setData(kChromiumSourceType, source.toUtf8());
        return true;
    }
    QString type = mimeTypeOfFormat(cf);
    if (type.isEmpty())
        return false;
    // The full block is copied, zeros included, because the end of a private format cannot be told
    // from its bytes. For a format named text/html, this overwrites markup extracted earlier from
    // "HTML Format".
    mime.setData(type,
                 QByteArray(static_cast<const char*>(m.hGlobal), qsizetype(GlobalSize(m.hGlobal))));
    return true;
}

class MimeDataObject final : public com::Object<MimeDataObject, IDataObject> {
public:
    // The contents are copied, so the object does not depend on `source` after construction. The
    // image goes separately as a QVariant instead of being turned into bytes.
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
        // The pointer leads into m_offers and holds until the next find. handleFromMimeData works
        // on a list of its own, so `offer` can still be used after that call.
        const FORMATETC* offer = find(*fe);
        if (!offer)
            return DV_E_FORMATETC;
        HANDLE h = handleFromMimeData(m_mime, offer->cfFormat);
        if (!h)
            return E_OUTOFMEMORY;
        // The medium reports the offered type, not the request's, which may be a mask of several.
        // A request for TYMED_HGLOBAL | TYMED_GDI on CF_BITMAP answers TYMED_GDI.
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
        // The data is copied into m_mime, so the medium need not outlive the call. It is released
        // only after success; on failure it stays with the caller even when `release` is set.
        if (!addToMime(m_mime, fe->cfFormat, *medium))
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
        *out = makeEnumFormatEtc(formatsOfMimeData(m_mime)).detach();
        return S_OK;
    }
    HRESULT DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    const FORMATETC* find(const FORMATETC& fe)
    {
        // The list is rebuilt at each call because SetData may have added formats. It is a member
        // so that the returned pointer stays good after the return.
        m_offers = formatsOfMimeData(m_mime);
        // tymed is a bit mask, so one shared bit is enough, while format and aspect must be equal.
        // Target device and lindex are not compared.
        for (const FORMATETC& o : m_offers)
            if (o.cfFormat == fe.cfFormat && o.dwAspect == fe.dwAspect && (o.tymed & fe.tymed))
                return &o;
        return nullptr;
    }

    QMimeData m_mime;
    std::vector<FORMATETC> m_offers;
};

} // namespace

QString mimeTypeOfFormat(UINT format)
{
    // The two known formats come before the name lookup: their names have no slash, so they would
    // otherwise be given private types.
    if (format == htmlFormat())
        return kHtmlType;
    if (format == urlFormat())
        return kUriListType;
    // A format without a registered name has no MIME form, and the empty result makes addToMime
    // refuse it.
    std::optional<std::u16string> name = clipboardFormatName(format);
    if (!name)
        return {};
    QString n = QString::fromStdU16String(*name);
    if (n.contains(QLatin1Char('/')))
        return n;
    return kPrivatePrefix + n + QLatin1Char('"');
}

std::vector<FORMATETC> formatsOfMimeData(const QMimeData& mime)
{
    std::vector<FORMATETC> list;
    // The first offer of a format wins and later ones are dropped. The standard forms are added
    // first, so a private type that resolves to the same id cannot list it twice.
    auto offer = [&list](UINT cf, DWORD tymed) {
        for (const FORMATETC& f : list)
            if (f.cfFormat == cf)
                return;
        list.push_back({CLIPFORMAT(cf), nullptr, DVASPECT_CONTENT, -1, tymed});
    };
    if (mime.hasText()) {
        offer(CF_UNICODETEXT, TYMED_HGLOBAL);
        offer(CF_TEXT, TYMED_HGLOBAL);
    }
    if (mime.hasUrls()) {
        // Files and web addresses may share one URL list, so each kind is looked for on its own
        // and both formats can be offered.
        if (!localFilesOf(mime).empty())
            offer(CF_HDROP, TYMED_HGLOBAL);
        if (!firstWebUrlOfMimeData(mime).isEmpty())
            offer(urlFormat(), TYMED_HGLOBAL);
    }
    if (mime.hasFormat(kHtmlType))
        offer(htmlFormat(), TYMED_HGLOBAL);
    if (mime.hasImage()) {
        offer(CF_BITMAP, TYMED_GDI);
        offer(CF_DIB, TYMED_GDI);
    }
    for (const QString& type : mime.formats())
        if (UINT cf = formatOfMimeType(type))
            offer(cf, TYMED_HGLOBAL);
    return list;
}

HANDLE handleFromMimeData(const QMimeData& mime, CLIPFORMAT cf)
{
    // A format that is not on offer gives a null handle here, so the cases below can rely on their
    // data being listed.
    std::vector<FORMATETC> offers = formatsOfMimeData(mime);
    if (std::none_of(offers.begin(), offers.end(),
                     [cf](const FORMATETC& f) { return f.cfFormat == cf; }))
        return 0;
    switch (cf) {
    case CF_UNICODETEXT: {
        std::u16string s = mime.text().toStdU16String();
        // The size is in bytes and includes the terminating zero unit: "ab" takes (2 + 1) * 2 = 6
        // bytes.
        return reinterpret_cast<HANDLE>(blockOf(s.c_str(), (s.size() + 1) * 2));
    }
    case CF_TEXT: {
        // The count is required by the conversion but not looked at, so the ANSI form is handed
        // out whatever it says. CF_UNICODETEXT carries the exact text.
        std::size_t lost = 0;
        std::string s = text::utf16ToAnsi(mime.text().toStdU16String(), lost);
        return reinterpret_cast<HANDLE>(blockOf(s.c_str(), s.size() + 1));
    }
    case CF_HDROP: {
        std::vector<std::u16string> files = localFilesOf(mime);
        return reinterpret_cast<HANDLE>(createDropFiles(files));
    }
    case CF_BITMAP:
    case CF_DIB:
        return gdi::createBitmapFromImage(qvariant_cast<QImage>(mime.imageData()));
    default:
        break;
    }
    if (cf == urlFormat())
        return reinterpret_cast<HANDLE>(textBlockOf(firstWebUrlOfMimeData(mime)));
    if (cf == htmlFormat() && mime.hasFormat(kHtmlType))
        return reinterpret_cast<HANDLE>(
            textBlockOf(htmlFormatFromHtml(mime.html(), sourceUrlOfMimeData(mime))));
    // A private format offered under its own MIME type.
    QString type = mimeTypeOfFormat(cf);
    // A name can arrive inside the private prefix although mimeTypeOfFormat maps it elsewhere. For
    // a private type with the value "HTML Format" and no text/html present, the lookup gives
    // text/html, which is missing, so the prefixed type is tried instead.
    if (!mime.hasFormat(type))
        type = kPrivatePrefix + QString::fromStdU16String(clipboardFormatName(cf).value_or(u"")) +
               QLatin1Char('"');
    QByteArray bytes = mime.data(type);
    return reinterpret_cast<HANDLE>(blockOf(bytes.constData(), std::size_t(bytes.size())));
}

// The medium is only read; releasing it remains the caller's task.
bool addMediumToMimeData(QMimeData& mime, CLIPFORMAT format, const STGMEDIUM& medium)
{
    return addToMime(mime, format, medium);
}

QByteArray htmlFormatFromHtml(const QString& html, const QString& sourceUrl)
{
    // The format counts bytes of UTF-8, so the text is converted before any position is taken.
    // Lower-casing keeps the length, so positions found in `lower` hold for `markup` too.
    QByteArray markup = html.toUtf8();
    const QByteArray lower = markup.toLower();
    QByteArray doc;
    qsizetype fragmentStart = 0;
    qsizetype fragmentEnd = 0;
    qsizetype marked = lower.indexOf(kStartFragment.toLower());
    // The end marker is sought only after the start marker, so a stray one further up is ignored.
    // If either is missing, the markup is treated as unmarked.
    qsizetype markedEnd =
        marked < 0 ? -1 : lower.indexOf(kEndFragment.toLower(), marked + kStartFragment.size());
    if (markedEnd >= 0) {
        doc = markup;
        fragmentStart = marked + kStartFragment.size();
        fragmentEnd = markedEnd;
    } else if (findTag(lower, "html") >= 0) {
        doc = markup;
        // The whole document is the fragment unless a body is found. In
        // "<html><body>Hi</body></html>" the body tag closes at 11, so the fragment runs from 12
        // to 14. Without a closing tag it runs to the end.
        fragmentStart = 0;
        fragmentEnd = markup.size();
        qsizetype body = findTag(lower, "body");
        qsizetype bodyOpenEnd = body < 0 ? -1 : lower.indexOf('>', body);
        if (bodyOpenEnd >= 0) {
            fragmentStart = bodyOpenEnd + 1;
            qsizetype close = lower.indexOf("</body", fragmentStart);
            fragmentEnd = close >= 0 ? close : markup.size();
        }
    } else {
        // Bare markup gets a document and markers around it. The head is 36 bytes long, so
        // "<b>x</b>" becomes the fragment from 36 to 44.
        const QByteArray head = QByteArrayLiteral("<html>\r\n<body>\r\n") + kStartFragment;
        doc = head + markup + kEndFragment + QByteArrayLiteral("\r\n</body>\r\n</html>");
        fragmentStart = head.size();
        fragmentEnd = head.size() + markup.size();
    }

    // The source line ends the header: a line break inside it would end it early.
    QByteArray source = sourceUrl.toUtf8();
    // A NUL ends the address as well, because htmlFromHtmlFormat reads no further than the first
    // one.
    qsizetype cut = 0;
    while (cut < source.size() && source.at(cut) != '\r' && source.at(cut) != '\n' &&
           source.at(cut) != '\0')
        ++cut;
    source.truncate(cut);

    // Offsets count from the start of the header, so the header's own length must be added to
    // each. It is built once with 0 to measure it and again with the result. Without a source line
    // it takes 105 bytes, so a fragment at 36 in the document is written as 0000000141.
    auto header = [&](qsizetype offset) {
        auto number = [](qsizetype v) { return QByteArray::number(v).rightJustified(10, '0'); };
        QByteArray h = "Version:0.9\r\nStartHTML:" + number(offset) +
                       "\r\nEndHTML:" + number(offset + doc.size()) +
                       "\r\nStartFragment:" + number(offset + fragmentStart) +
                       "\r\nEndFragment:" + number(offset + fragmentEnd) + "\r\n";
        if (!source.isEmpty())
            h += "SourceURL:" + source + "\r\n";
        return h;
    };
    // Ten digits hold any offset below 10^10, so the header's length does not depend on them.
    const qsizetype headerSize = header(0).size();
    return header(headerSize) + doc;
}

QString htmlFromHtmlFormat(const QByteArray& text, QString* sourceUrl)
{
    // Anything after the first NUL is block padding or leftovers, and the offsets below are
    // checked against this shorter size.
    const qsizetype size =
        std::min<qsizetype>(text.size(), ::strnlen(text.constData(), std::size_t(text.size())));
    qsizetype startHtml = -1;
    qsizetype endHtml = -1;
    QString source;
    qsizetype at = 0;
    // Header lines run up to StartHTML once it is known, else while they read "Name:value".
    while (at < size && (startHtml < 0 || at < startHtml)) {
        qsizetype eol = text.indexOf('\n', at);
        // A last line without a line break, or one whose break lies after the NUL, ends at `size`.
        if (eol < 0 || eol > size)
            eol = size;
        QByteArray line = text.mid(at, eol - at);
        if (line.endsWith('\r'))
            line.chop(1);
        qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            break;
        QByteArray key = line.left(colon);
        // Only letters may form a name, which stops markup from being read as header: in "<html
        // xmlns:o=" the part before the colon holds '<' and a space.
        if (!std::all_of(key.begin(), key.end(),
                         [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            break;
        QByteArray value = line.mid(colon + 1);
        bool ok = false;
        if (key == "StartHTML") {
            // An unreadable number counts as absent. A written -1 has the same effect, and the end
            // of the header is then found from the shape of its lines.
            qlonglong v = value.trimmed().toLongLong(&ok);
            startHtml = ok ? qsizetype(v) : -1;
        } else if (key == "EndHTML") {
            qlonglong v = value.trimmed().toLongLong(&ok);
            endHtml = ok ? qsizetype(v) : -1;
        } else if (key == "SourceURL") {
            source = QString::fromUtf8(value).trimmed();
        }
        at = eol + 1;
    }
    // After a last line without a break, `at` is size + 1, so it is brought back into range.
    const qsizetype headerEnd = std::min(at, size);
    if (sourceUrl)
        *sourceUrl = source;
    // Offsets outside the text are replaced, the start by the end of the header and the end by the
    // end of the text. The fragment offsets are not used: the whole document comes back with its
    // markers, which htmlFormatFromHtml can find again.
    qsizetype start = startHtml >= headerEnd && startHtml <= size ? startHtml : headerEnd;
    qsizetype end = endHtml >= start && endHtml <= size ? endHtml : size;
    return QString::fromUtf8(text.constData() + start, end - start);
}

QString sourceUrlOfMimeData(const QMimeData& mime)
{
    // The types are tried in this order, and one whose first line is empty does not stop the
    // search.
    for (const QString& type : {kMozSourceType, kChromiumSourceType}) {
        if (!mime.hasFormat(type))
            continue;
        QString url = firstLineOf(mime.data(type));
        if (!url.isEmpty())
            return url;
    }
    return {};
}

QByteArray firstWebUrlOfMimeData(const QMimeData& mime)
{
    if (!mime.hasFormat(kUriListType))
        return {};
    const QByteArray list = mime.data(kUriListType);
    // Splitting at the line feed leaves a carriage return on each line, which trimmed removes.
    // Lines opening with '#' are comments in this list format.
    for (const QByteArray& raw : list.split('\n')) {
        QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QUrl url = QUrl::fromEncoded(line);
        // Local files are passed over because they travel as CF_HDROP. The line is returned as it
        // was written, so its percent-encoding is not changed.
        if (url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile())
            return line;
    }
    return {};
}

std::unique_ptr<QMimeData> mimeDataFromDataObject(IDataObject* data)
{
    auto mime = std::make_unique<QMimeData>();
    com::ComPtr<IEnumFORMATETC> formats;
    // A missing object or a failed enumeration gives an empty QMimeData, not null.
    if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, formats.put())) || !formats)
        return mime;
    std::vector<FORMATETC> list;
    FORMATETC fe;
    // All formats are gathered before any data is fetched, because the list is reordered first.
    while (formats->Next(1, &fe, nullptr) == S_OK)
        list.push_back(fe);
    // The exact Unicode text first, so that an ANSI copy never hides it.
    std::stable_partition(list.begin(), list.end(),
                          [](const FORMATETC& f) { return f.cfFormat == CF_UNICODETEXT; });
    for (const FORMATETC& f : list) {
        STGMEDIUM medium;
        // A format that is listed but cannot be delivered is skipped, and the others are still
        // taken.
        if (data->GetData(&f, &medium) != S_OK)
            continue;
        // A false answer is ignored, since it means only that this format has no MIME form. The
        // medium has to be released either way.
        addToMime(*mime, f.cfFormat, medium);
        ReleaseStgMedium(&medium);
    }
    return mime;
}

// The new object takes its own copy of the data, so later changes to `mime` do not show in it.
com::ComPtr<IDataObject> dataObjectFromMimeData(const QMimeData& mime)
{
    return com::makeObject<MimeDataObject>(mime);
}

} // namespace plat::ole
