// SPDX-License-Identifier: MIT
// Foreign clipboard and drop data as the nodes a paste or drop adds: files and folders, the
// links of an HTML text, a web link, lines of text. Each list is made whole before the first
// node is added, so data that cannot be read changes nothing.
//
//   const PasteList list = htmlNodes(blockBytes(block));
//   if (list.status != PasteStatus::Ok)
//       return refuse(list);
//   for (const PastedNode& n : list.nodes)
//       add(n.text, n.tooltip, n.tag);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/ole/dataobject.h"

namespace qm::studio {

// The most a paste or drop takes: bytes of data, and nodes made.
inline constexpr std::size_t kMaxPasteBytes = std::size_t(64) << 20;
inline constexpr std::size_t kMaxPasteNodes = 100000;

// One node to add: its Text, ToolTipText and Tag.
struct PastedNode {
    QString text;
    QString tooltip;
    QString tag;
};

enum class PasteStatus {
    Ok,
    TooLarge,    // more than kMaxPasteBytes of data or kMaxPasteNodes nodes
    HtmlTooDeep, // the HTML nests too deeply to be read
    EntryMissing // a dropped path the file system does not find (path, error)
};

struct PasteList {
    PasteStatus status = PasteStatus::Ok;
    std::vector<PastedNode> nodes;
    // EntryMissing: the path and the errno of its lookup.
    QString path;
    int error = 0;
};

// The bytes of a global block up to its first NUL (the whole block without one); empty for a
// null block.
QByteArray blockBytes(HGLOBAL block);
// The UTF-16 text of a global block up to its first NUL; an odd last byte is left out.
QString blockUnicodeText(HGLOBAL block);

// One node per path, in order: its name, "Size: n KB, Last Modified: date" (string 20087 with
// the size in thousands of bytes, 0 for a folder, and the last change's day in the zone in use)
// and fileTag. A path is looked up as it stands, then as a link when what it names cannot be
// reached (a dangling or looping link shows itself). The first path neither finds ends the
// list: EntryMissing.
PasteList fileNodes(const std::vector<std::u16string>& paths);
// "file://" + `path` with "%", "#" and "?" escaped, so the Tag reads back as the path.
QString fileTag(const QString& path);

// "HTML Format" text, header included: one node per A element of the document, in order. Tag:
// its href resolved against the document's base; Text and tooltip: its inner text, else its
// title attribute, else the document's title. A document without a BASE href of its own gets
// one from its "SourceURL:" line (withSourceBase).
PasteList htmlNodes(const QByteArray& utf8);
// `html` with a BASE element made from its "SourceURL:" line: the URL up to its last "/" when
// the part after it holds "?", "." or "=", else whole, inserted after the first "<HEAD>" or,
// without one, after the fifth character. Unchanged without a "SourceURL:" line.
QString withSourceBase(const QString& html);

// The studio's own clipboard block: a total length and an image-record length (32-bit, little
// endian), the image records, then snapshots, each after its length. Zero bytes may follow the
// last image record and the last snapshot, and the block may be longer than its total.
struct StudioBlock {
    std::vector<std::pair<QString, QByteArray>> images;         // name and bytes
    std::vector<std::pair<std::size_t, std::size_t>> snapshots; // offset and length in the block
};
// The parts of a studio block, every length checked against the bytes there are; nullopt when
// one does not fit or an image record is damaged.
std::optional<StudioBlock> readStudioBlock(const unsigned char* bytes, std::size_t size);

// One node for the link: Text, tooltip and Tag are all `url`.
PasteList urlNodes(const QString& url);
// One node per non-empty piece of `text` split at every CR and every LF, tabs made spaces;
// Text, tooltip and Tag are all the piece.
PasteList textNodes(const QString& text);

} // namespace qm::studio
