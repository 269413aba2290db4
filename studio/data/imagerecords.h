// SPDX-License-Identifier: MIT
// Image records: named image files packed one after another into a global memory block, the
// form images take on the clipboard.
//
//   CImageBitsPacker packer;
//   packer.AddImage(QStringLiteral("a.jpg"), bytes);
//   HGLOBAL block = packer.GetHGlobal();            // the caller's: hand it on or GlobalFree it
//
//   CImageBitsReader reader;
//   reader.Attach(block);
//   QString name;
//   QByteArray bytes;
//   while (!reader.AtEnd() && reader.ReadImage(name, bytes))
//       ...;
//
// A record is: the name's length in bytes counting a terminating NUL (32-bit little-endian), the
// name in UTF-8 with that NUL, the byte count (32-bit little-endian), the bytes.
// Records follow each other directly.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include <QByteArray>
#include <QString>

#include "platform/ole/dataobject.h"

namespace qm::studio {

class CImageBitsPacker {
public:
    // Forgets what was written and starts a new, empty block.
    void Reset();
    // Writes the record of `name` (in UTF-8) and `bytes`, unless a
    // record of that name was written already (then nothing happens).
    void AddImage(const QString& name, const QByteArray& bytes);
    // A new global block holding the records written so far; the caller owns it (GlobalFree, or
    // a medium that takes it). Null when memory runs out.
    HGLOBAL GetHGlobal() const;
    // The records written so far.
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    std::set<std::string> m_names; // names written, in UTF-8
};

class CImageBitsReader {
public:
    // Reads from `block` (not freed, not copied: it must outlive the reader) from its start.
    // A null block reads as empty.
    void Attach(HGLOBAL block);
    // Reads from `size` bytes at `data` instead (same rules as Attach).
    void attachBytes(const void* data, std::size_t size);
    // True when the position is at the end of the block.
    bool AtEnd() const { return m_position >= m_size; }
    // Reads one record. The name is its counted bytes up to a NUL (a last byte other than NUL is
    // taken as part of the name). False, with `name` and `bytes` untouched and the position at
    // the end, when the record is short, a length runs past the block, the name length is 0, or
    // the name is empty or holds a NUL before its last byte. Every length is checked against the
    // bytes left before anything is allocated.
    bool ReadImage(QString& name, QByteArray& bytes);
    // Bytes read so far.
    std::size_t position() const { return m_position; }

private:
    bool readRecord(QString& name, QByteArray& bytes);
    bool readLength(std::size_t* length);

    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
};

} // namespace qm::studio
