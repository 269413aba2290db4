// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a block of image records, as they arrive from the clipboard.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "studio/data/imagerecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(0, size);
    if (!block)
        return 0;
    if (size)
        std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    qm::studio::CImageBitsReader reader;
    reader.Attach(block);
    QString name;
    QByteArray bytes;
    while (!reader.AtEnd() && reader.ReadImage(name, bytes)) {
        if (name.isEmpty() || reader.position() > size)
            __builtin_trap();
        // A record read packs back into one that reads the same.
        qm::studio::CImageBitsPacker packer;
        packer.AddImage(name, bytes);
        qm::studio::CImageBitsReader again;
        again.attachBytes(packer.bytes().constData(),
                          static_cast<std::size_t>(packer.bytes().size()));
        QString name2;
        QByteArray bytes2;
        if (!again.ReadImage(name2, bytes2) || name2 != name || bytes2 != bytes || !again.AtEnd())
            __builtin_trap();
    }
    if (!reader.AtEnd())
        __builtin_trap();
    GlobalFree(block);
    return 0;
}
