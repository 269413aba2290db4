// SPDX-License-Identifier: MIT
#include "hostcommon/registryutils.h"

#include <cstring>
#include <vector>

#include "hostcommon/fileutils.h"

namespace qm {

using namespace plat::registry;

namespace {

// Text up to the first zero of `bytes`.
QString textOf(const BYTE* bytes, DWORD size)
{
    // Without a zero the whole `size` is taken, so an unterminated value is still read within its
    // bounds; the five bytes "ab", zero, "cd" give "ab".
    const void* zero = std::memchr(bytes, 0, size);
    const DWORD length = zero ? DWORD(static_cast<const BYTE*>(zero) - bytes) : size;
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(length));
}

} // namespace

DWORD ReadRegistryDword(HKEY key, const char* name, DWORD fallback)
{
    // Zeroed first because a shorter value fills only the leading bytes, and the last line reads
    // all four.
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    if (RegQueryValueEx(key, name, nullptr, bytes, &size) != ERROR_SUCCESS)
        return fallback;
    // Put together lowest byte first, whatever the byte order of the machine: 01 02 00 00 gives
    // 0x0201, which is 513.
    return DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
}

QString ReadRegistryString(HKEY key, const char* name, const QString& fallback)
{
    DWORD size = 0;
    // With a null buffer this call only asks for the size; the second one fetches the bytes.
    if (RegQueryValueEx(key, name, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return fallback;
    // The extra byte keeps the buffer non-null for a value of size 0, since the data of an empty
    // vector may be null.
    std::vector<BYTE> bytes(size + 1);
    if (RegQueryValueEx(key, name, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return fallback;
    return textOf(bytes.data(), size);
}

bool ReadRegistryPath(HKEY key, const char* name, QString& path, bool addSeparator)
{
    BYTE bytes[kMaxPath] = {};
    DWORD size = sizeof bytes;
    DWORD type = REG_NONE;
    if (RegQueryValueEx(key, name, &type, bytes, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    QString read = textOf(bytes, size);
    // Install paths are the system's folders, so the separator added is "/".
    if (addSeparator && !read.endsWith(u'/'))
        read += u'/';
    path = read;
    return true;
}

LONG ReadClassesRootDefault(const char* keyPath, QString& value)
{
    Key key;
    const LONG opened = RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, key.put());
    if (opened != ERROR_SUCCESS)
        return opened;
    // A key without a default value still answers ERROR_SUCCESS, so the caller sees only an empty
    // text.
    value = ReadRegistryString(key.get(), nullptr, QString());
    return ERROR_SUCCESS;
}

} // namespace qm
