// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as the studio's private clipboard block. A block that reads has its
// snapshots inside its stated total, in order and apart, and written again from its parts it
// reads back to the same parts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QByteArray>

#include "studio/app/pastedata.h"
#include "studio/data/imagerecords.h"

namespace {

void appendLe32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<qm::studio::StudioBlock> block = qm::studio::readStudioBlock(data, size);
    if (!block)
        return 0;
    std::size_t end = 8;
    for (const auto& [offset, length] : block->snapshots) {
        if (offset < end + 4 || offset + length > size || offset + length < offset)
            __builtin_trap();
        end = offset + length;
    }

    // The same parts, written without padding, read back as they were; the packer writes a name
    // once.
    qm::studio::CImageBitsPacker packer;
    std::vector<std::pair<QString, QByteArray>> written;
    for (const auto& image : block->images) {
        const auto& [name, bytes] = image;
        if (std::none_of(written.begin(), written.end(),
                         [&image](const auto& w) { return w.first == image.first; }))
            written.emplace_back(name, bytes);
        packer.AddImage(name, bytes);
    }
    const QByteArray images = packer.bytes();
    QByteArray again;
    appendLe32(again, 0);
    appendLe32(again, std::uint32_t(images.size()));
    again.append(images);
    for (const auto& [offset, length] : block->snapshots) {
        appendLe32(again, std::uint32_t(length));
        again.append(reinterpret_cast<const char*>(data + offset), qsizetype(length));
    }
    const std::uint32_t total = std::uint32_t(again.size());
    for (int i = 0; i < 4; ++i)
        again[i] = char((total >> (8 * i)) & 0xFF);
    const std::optional<qm::studio::StudioBlock> back = qm::studio::readStudioBlock(
        reinterpret_cast<const unsigned char*>(again.constData()), std::size_t(again.size()));
    if (!back || back->images != written || back->snapshots.size() != block->snapshots.size())
        __builtin_trap();
    for (std::size_t i = 0; i < back->snapshots.size(); ++i)
        if (again.mid(qsizetype(back->snapshots[i].first), qsizetype(back->snapshots[i].second)) !=
            QByteArray(reinterpret_cast<const char*>(data + block->snapshots[i].first),
                       qsizetype(block->snapshots[i].second)))
            __builtin_trap();
    return 0;
}
