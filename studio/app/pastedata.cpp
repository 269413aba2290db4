// SPDX-License-Identifier: MIT
#include "studio/app/pastedata.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/appfw/format.h"
#include "platform/appfw/resources.h"
#include "platform/html/document.h"
#include "platform/text/dates.h"
#include "studio/res/ids.h"
#include "studio/data/imagerecords.h"

namespace qm::studio {

namespace {

// Turns clipboard memory, dropped paths, HTML, a link or plain text into finished node lists, and
// takes apart the studio's own binary block. The two block readers copy text out of global memory,
// and the list makers check it against the limits and build the nodes. Nothing here touches the
// tree. A list whose status is not Ok has no nodes, because refusals return a fresh list or clear
// the partial one. readStudioBlock stands apart: it reports a bad block as nullopt and gives
// snapshots as positions in the caller's bytes.
PasteList tooLarge()
{
    PasteList list;
    list.status = PasteStatus::TooLarge;
    return list;
}

// The name a path shows: the part after its last "/", trailing "/" left out ("/" for the root).
QString entryName(const QString& path)
{
    // Trailing slashes go first, or a folder's name would come out empty: "/home/a/" is cut to
    // "/home/a" and gives "a". The bound of 1 keeps the root's slash. Without any slash
    // lastIndexOf gives -1, so the text is taken from 0, whole.
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

QByteArray blockBytes(HGLOBAL block)
{
    if (!block)
        return {};
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    const std::size_t size = GlobalSize(block);
    // The search is bounded by the block's size, since the data need not end in a NUL. The bytes
    // are copied into `out` before the unlock, after which the pointer must not be used.
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t length = nul ? std::size_t(static_cast<const char*>(nul) - bytes) : size;
    QByteArray out(bytes, qsizetype(length));
    GlobalUnlock(block);
    return out;
}

QString blockUnicodeText(HGLOBAL block)
{
    if (!block)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    // Halving rounds down, so 7 bytes give 3 units. Each unit is put together from its low and
    // high byte, 0x41 0x00 giving "A", which asks nothing of the block's alignment.
    const std::size_t units = GlobalSize(block) / 2;
    QString out;
    out.reserve(qsizetype(units));
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (u == 0)
            break;
        out += QChar(u);
    }
    GlobalUnlock(block);
    return out;
}

QString fileTag(const QString& path)
{
    QString escaped;
    escaped.reserve(path.size());
    for (const QChar c : path) {
        if (c == u'%')
            escaped += QStringLiteral("%25");
        else if (c == u'#')
            escaped += QStringLiteral("%23");
        else if (c == u'?')
            escaped += QStringLiteral("%3F");
        else
            escaped += c;
    }
    return QStringLiteral("file://") + escaped;
}

PasteList fileNodes(const std::vector<std::u16string>& paths)
{
    if (paths.size() > kMaxPasteNodes)
        return tooLarge();
    // The size keeps all its bits: "%ld" would cut it to 32.
    QString format = plat::appfw::loadString(kIdsFileTooltip);
    format.replace(QStringLiteral("%ld"), QStringLiteral("%lld"));
    PasteList list;
    list.nodes.reserve(paths.size());
    for (const std::u16string& p : paths) {
        const QString path = QString::fromUtf16(p.data(), qsizetype(p.size()));
        const QByteArray local = path.toLocal8Bit();
        struct stat info {};
        // stat follows links and lstat does not, so a dangling link passes on the second call and
        // is described by its own size and date. When both fail, errno is the one lstat left.
        if (::stat(local.constData(), &info) != 0 && ::lstat(local.constData(), &info) != 0) {
            list.status = PasteStatus::EntryMissing;
            list.path = path;
            list.error = errno;
            list.nodes.clear();
            return list;
        }
        const std::int64_t size = S_ISDIR(info.st_mode) ? 0 : std::int64_t(info.st_size);
        PastedNode node;
        node.text = entryName(path);
        // The division drops the remainder: 1999 bytes show as 1, and 999 as 0.
        node.tooltip = plat::appfw::formatPrintf(
            format, {size / 1000, QString::fromStdString(plat::text::formatLongDate(
                                      std::int64_t(info.st_mtim.tv_sec)))});
        node.tag = fileTag(path);
        list.nodes.push_back(std::move(node));
    }
    return list;
}

QString withSourceBase(const QString& html)
{
    static const QString kSourceUrl = QStringLiteral("SourceURL:");
    const qsizetype at = html.indexOf(kSourceUrl);
    if (at < 0)
        return html;
    const qsizetype start = at + kSourceUrl.size();
    qsizetype end = start;
    while (end < html.size() && html[end] != u'\r' && html[end] != u'\n')
        ++end;
    QString url = html.mid(start, end - start);
    const qsizetype slash = url.lastIndexOf(u'/');
    if (slash >= 0) {
        const QString last = url.mid(slash + 1);
        if (last.contains(u'?') || last.contains(u'.') || last.contains(u'='))
            url.truncate(slash + 1);
    }
    const QString base = QStringLiteral("<BASE HREF=\"") + url + QStringLiteral("\" />");
    // The search is case-sensitive, so "<head>" is not found and the fallback place is used. The 6
    // is the length of "<HEAD>", and the fallback is held to the text's end when it is shorter
    // than five characters.
    const qsizetype head = html.indexOf(QStringLiteral("<HEAD>"));
    qsizetype insertAt = head >= 0 ? head + 6 : std::min<qsizetype>(5, html.size());
    // Never between the halves of a surrogate pair.
    if (insertAt > 0 && insertAt < html.size() && html[insertAt - 1].isHighSurrogate())
        ++insertAt;
    QString out = html;
    out.insert(insertAt, base);
    return out;
}

PasteList htmlNodes(const QByteArray& utf8)
{
    if (std::size_t(utf8.size()) > kMaxPasteBytes)
        return tooLarge();
    plat::html::Document doc = plat::html::Document::parse(utf8.toStdString());
    // The bytes are parsed a second time only when a base was inserted, which the changed length
    // shows. The status test below then judges whichever parse came last.
    if (doc.result().ok() && doc.baseHref().isEmpty()) {
        const QString text = QString::fromUtf8(utf8);
        const QString based = withSourceBase(text);
        if (based.size() != text.size())
            doc = plat::html::Document::parse(based.toUtf8().toStdString());
    }
    PasteList list;
    if (!doc.result().ok()) {
        list.status = PasteStatus::HtmlTooDeep;
        return list;
    }
    // The anchors are counted before any node is made, so an oversized document is refused without
    // building a list.
    if (doc.anchors().size() > kMaxPasteNodes)
        return tooLarge();
    list.nodes.reserve(doc.anchors().size());
    for (const plat::html::Anchor& a : doc.anchors()) {
        const QString& text = !a.text.isEmpty()    ? a.text
                              : !a.title.isEmpty() ? a.title
                                                   : doc.title();
        list.nodes.push_back({text, text, a.href});
    }
    return list;
}

PasteList urlNodes(const QString& url)
{
    // The limit is in bytes and a QString unit takes two, so up to 33,554,432 units pass.
    if (std::size_t(url.size()) * 2 > kMaxPasteBytes)
        return tooLarge();
    PasteList list;
    list.nodes.push_back({url, url, url});
    return list;
}

PasteList textNodes(const QString& text)
{
    if (std::size_t(text.size()) * 2 > kMaxPasteBytes)
        return tooLarge();
    PasteList list;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // CR LF needs no case of its own: the empty piece between the two is skipped. "a\r\n\tb" gives
    // "a" and " b". The limit counts only pieces that become nodes, so blank lines are free.
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end > start) {
            if (list.nodes.size() == kMaxPasteNodes)
                return tooLarge();
            QString piece = text.mid(start, end - start);
            piece.replace(u'\t', u' ');
            list.nodes.push_back({piece, piece, piece});
        }
        start = end + 1;
    }
    return list;
}

namespace {

std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool allZero(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

std::optional<StudioBlock> readStudioBlock(const unsigned char* bytes, std::size_t size)
{
    if (size < 8)
        return std::nullopt;
    const std::size_t total = readLe32(bytes);
    const std::size_t imageLength = readLe32(bytes + 4);
    // The order matters: total is known to be at least 8 before 8 is taken from it, or the
    // unsigned difference would wrap and let any image length through.
    if (total < 8 || total > size || imageLength > total - 8)
        return std::nullopt;
    StudioBlock block;
    // With a total of 20 and no images, a length of 8 at offset 8 gives the snapshot (12, 8), and
    // the offset moves to 20, the end.
    for (std::size_t offset = 8 + imageLength; offset < total;) {
        // A zero length, or fewer than four bytes left, can only be padding, so everything up to
        // the total must be zero. This test also keeps the subtraction of 4 below from wrapping.
        if (total - offset < 4 || readLe32(bytes + offset) == 0) {
            if (allZero(bytes + offset, total - offset))
                break;
            return std::nullopt;
        }
        const std::size_t length = readLe32(bytes + offset);
        if (length > total - offset - 4)
            return std::nullopt;
        block.snapshots.emplace_back(offset + 4, length);
        offset += 4 + length;
    }
    if (imageLength > 0) {
        CImageBitsReader reader;
        reader.attachBytes(bytes + 8, imageLength);
        QString name;
        QByteArray imageBytes;
        while (!reader.AtEnd()) {
            // The position is taken before the read, so that after a failed read the check covers
            // the record's first byte onward, however far the reader got.
            const std::size_t at = reader.position();
            if (!reader.ReadImage(name, imageBytes)) {
                // Zero bytes after the last record end the list; anything else is damage.
                if (!allZero(bytes + 8 + at, imageLength - at))
                    return std::nullopt;
                break;
            }
            block.images.emplace_back(name, imageBytes);
        }
    }
    return block;
}

} // namespace qm::studio
