// SPDX-License-Identifier: MIT
#include "studio/data/imagerecords.h"

#include <cstring>

namespace qm::studio {

namespace {

// Packs named byte blocks into one run of length-prefixed records and reads them back. The packer
// gathers records in a byte array, skipping names already written, and copies the whole run into a
// new global block on request. The reader walks the caller's memory with a position that stays
// within the size, checking each length against what is left before using it. It has to be
// attached before it has anything to read.
void appendLength(QByteArray& out, std::uint32_t length)
{
    const char bytes[4] = {char(length & 0xFF), char((length >> 8) & 0xFF),
                           char((length >> 16) & 0xFF), char((length >> 24) & 0xFF)};
    out.append(bytes, 4);
}

} // namespace

void CImageBitsPacker::Reset()
{
    m_bytes.clear();
    m_names.clear();
}

void CImageBitsPacker::AddImage(const QString& name, const QByteArray& bytes)
{
    const QByteArray utf8 = name.toUtf8();
    // The set compares UTF-8 bytes, and the first record of a name wins; later bytes under it are
    // dropped.
    std::string key(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (!m_names.insert(key).second)
        return;
    // The 1 counts the NUL. "a.jpg" with 3 bytes of data gives 4 + 6 + 4 + 3 = 17 bytes.
    appendLength(m_bytes, static_cast<std::uint32_t>(key.size() + 1));
    m_bytes.append(utf8);
    m_bytes.append('\0');
    appendLength(m_bytes, static_cast<std::uint32_t>(bytes.size()));
    m_bytes.append(bytes);
}

HGLOBAL CImageBitsPacker::GetHGlobal() const
{
    HGLOBAL block = ::GlobalAlloc(0, static_cast<std::size_t>(m_bytes.size()));
    if (block && !m_bytes.isEmpty())
        std::memcpy(::GlobalLock(block), m_bytes.constData(),
                    static_cast<std::size_t>(m_bytes.size()));
    if (block)
        ::GlobalUnlock(block);
    return block;
}

void CImageBitsReader::Attach(HGLOBAL block)
{
    if (!block) {
        attachBytes(nullptr, 0);
        return;
    }
    const std::size_t size = ::GlobalSize(block);
    const void* data = ::GlobalLock(block);
    // The blocks are fixed: the address stays valid after unlocking.
    ::GlobalUnlock(block);
    attachBytes(data, size);
}

void CImageBitsReader::attachBytes(const void* data, std::size_t size)
{
    m_data = static_cast<const unsigned char*>(data);
    m_size = data ? size : 0;
    m_position = 0;
}

bool CImageBitsReader::readLength(std::size_t* length)
{
    // Comparing with the bytes left, rather than adding to the position, cannot overflow, because
    // the position never exceeds the size.
    if (m_size - m_position < 4)
        return false;
    const unsigned char* p = m_data + m_position;
    *length = std::size_t(p[0]) | std::size_t(p[1]) << 8 | std::size_t(p[2]) << 16 |
              std::size_t(p[3]) << 24;
    m_position += 4;
    return true;
}

bool CImageBitsReader::ReadImage(QString& name, QByteArray& bytes)
{
    if (readRecord(name, bytes))
        return true;
    // A bad record ends the block: nothing after it can be trusted.
    m_position = m_size;
    return false;
}

// Fills the outputs only after every check has passed. A failure may leave the position inside the
// record, which ReadImage then moves to the end.
bool CImageBitsReader::readRecord(QString& name, QByteArray& bytes)
{
    std::size_t nameLength = 0;
    if (!readLength(&nameLength) || nameLength == 0)
        return false;
    if (nameLength > m_size - m_position)
        return false;
    const char* nameBytes = reinterpret_cast<const char*>(m_data + m_position);
    m_position += nameLength;
    // The name ends at its first NUL, which may only be its last byte.
    const void* nul = std::memchr(nameBytes, 0, nameLength);
    const std::size_t cut =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - nameBytes) : nameLength;
    // A 6-byte "a.jpg" with its NUL has cut 5 and passes; a NUL at index 2 of 5 bytes is refused,
    // as is a name that is just a NUL.
    if (cut == 0 || (nul && cut != nameLength - 1))
        return false;

    std::size_t byteCount = 0;
    if (!readLength(&byteCount))
        return false;
    if (byteCount > m_size - m_position)
        return false;
    name = QString::fromUtf8(nameBytes, static_cast<qsizetype>(cut));
    // Both results are copies, so they stay valid after the block is freed.
    bytes = QByteArray(reinterpret_cast<const char*>(m_data + m_position),
                       static_cast<qsizetype>(byteCount));
    m_position += byteCount;
    return true;
}

} // namespace qm::studio
