// SPDX-License-Identifier: MIT
#include "platform/appfw/profile.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace plat::appfw {

namespace reg = plat::registry;

namespace {

// Keeps an application's settings as typed registry values under HKEY_CURRENT_USER, one subkey per
// section. setRegistryKey fills m_keyPath, the one piece of state here; while it is empty, reads
// give their defaults and writes fail, so that call has to succeed first. Public readers go
// through readValue, which checks the stored type before handing out raw bytes, and writers
// through writeValue, which makes the section's subkey when needed. Each call opens its key
// afresh.
std::string sectionPath(const QString& keyPath, const QString& section)
{
    QString path = keyPath;
    // An empty section addresses the application's own key: "Software\A\B" with section "S" gives
    // "Software\A\B\S", without one "Software\A\B".
    if (!section.isEmpty())
        path += u'\\' + section;
    return path.toStdString();
}

// The raw bytes of a value of type `type`; nothing when the key or value is missing or of
// another type.
std::optional<std::string> readValue(const QString& keyPath, const QString& section,
                                     const QString& entry, DWORD type)
{
    if (keyPath.isEmpty())
        return std::nullopt;
    reg::Key key;
    if (reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, sectionPath(keyPath, section).c_str(), 0,
                          reg::KEY_READ, key.put()) != reg::ERROR_SUCCESS)
        return std::nullopt;
    const std::string name = entry.toStdString();
    DWORD actual = 0;
    DWORD size = 0;
    // Without a buffer this call reports only type and byte count. Checking the type here keeps
    // the bytes of a string from being decoded as an integer.
    if (reg::RegQueryValueEx(key.get(), name.c_str(), &actual, nullptr, &size) !=
            reg::ERROR_SUCCESS ||
        actual != type)
        return std::nullopt;
    std::string data(size, '\0');
    // A value of zero length skips the second query and answers an empty string, not nullopt, so
    // the caller sees an empty setting and not its default.
    if (size > 0 &&
        reg::RegQueryValueEx(key.get(), name.c_str(), &actual, reinterpret_cast<BYTE*>(data.data()),
                             &size) != reg::ERROR_SUCCESS)
        return std::nullopt;
    // The second query rewrites size, so the buffer is cut to the count it reported.
    data.resize(size);
    return data;
}

bool writeValue(const QString& keyPath, const QString& section, const QString& entry, DWORD type,
                const void* data, std::size_t size)
{
    if (keyPath.isEmpty())
        return false;
    reg::Key key;
    // Opens the subkey or makes it, so the first write to a new section needs no preparation.
    if (reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, sectionPath(keyPath, section).c_str(), 0,
                            reg::KEY_WRITE, key.put()) != reg::ERROR_SUCCESS)
        return false;
    return reg::RegSetValueEx(key.get(), entry.toStdString().c_str(), type,
                              static_cast<const BYTE*>(data), DWORD(size)) == reg::ERROR_SUCCESS;
}

} // namespace

bool Profile::setRegistryKey(const QString& company, const QString& application)
{
    if (company.isEmpty() || application.isEmpty())
        return false;
    const QString path = QStringLiteral("Software\\") + company + u'\\' + application;
    reg::Key key;
    if (reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, path.toStdString().c_str(), 0, reg::KEY_WRITE,
                            key.put()) != reg::ERROR_SUCCESS)
        return false;
    // Set only once the key exists; a failed call leaves the path from an earlier successful one
    // in place.
    m_keyPath = path;
    return true;
}

int Profile::profileInt(const QString& section, const QString& entry, int defaultValue) const
{
    return profileIntValue(section, entry).value_or(defaultValue);
}

std::optional<int> Profile::profileIntValue(const QString& section, const QString& entry) const
{
    const auto data = readValue(m_keyPath, section, entry, reg::REG_DWORD);
    // A REG_DWORD of any other length counts as missing, which keeps b[3] within the data.
    if (!data || data->size() != 4)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(data->data());
    // Lowest byte first, whatever the machine's byte order: 2C 01 00 00 gives 44 + 256 = 300. The
    // unsigned casts keep the top byte's shift from overflowing an int.
    return int(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24);
}

QString Profile::profileString(const QString& section, const QString& entry,
                               const QString& defaultValue) const
{
    auto data = readValue(m_keyPath, section, entry, reg::REG_SZ);
    if (!data)
        return defaultValue;
    // Up to the first zero, which ends the text however it was stored.
    const std::size_t end = data->find('\0');
    // The stored bytes "abc\0" give "abc"; uncut, the zero would become part of the QString.
    if (end != std::string::npos)
        data->resize(end);
    return QString::fromStdString(*data);
}

QByteArray Profile::profileBinary(const QString& section, const QString& entry,
                                  const QByteArray& defaultValue) const
{
    const auto data = readValue(m_keyPath, section, entry, reg::REG_BINARY);
    if (!data)
        return defaultValue;
    // Built by length, so zero bytes inside the data survive.
    return QByteArray(data->data(), qsizetype(data->size()));
}

bool Profile::writeProfileInt(const QString& section, const QString& entry, int value)
{
    // Shifting the unsigned form makes negative values come back intact: -2 is stored as FE FF FF
    // FF and profileIntValue reads -2 again.
    const auto v = std::uint32_t(value);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return writeValue(m_keyPath, section, entry, reg::REG_DWORD, bytes, sizeof bytes);
}

bool Profile::writeProfileString(const QString& section, const QString& entry, const QString& value)
{
    const std::string utf8 = value.toStdString();
    // The extra byte stores the closing zero, so "abc" takes four bytes and an empty text one.
    return writeValue(m_keyPath, section, entry, reg::REG_SZ, utf8.c_str(), utf8.size() + 1);
}

bool Profile::writeProfileBinary(const QString& section, const QString& entry,
                                 const QByteArray& value)
{
    return writeValue(m_keyPath, section, entry, reg::REG_BINARY, value.constData(),
                      std::size_t(value.size()));
}

bool Profile::removeProfileEntry(const QString& section, const QString& entry)
{
    if (m_keyPath.isEmpty())
        return false;
    reg::Key key;
    const LONG opened =
        reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, sectionPath(m_keyPath, section).c_str(), 0,
                          reg::KEY_WRITE, key.put());
    // Opened rather than created, so removing from a section that does not exist leaves no empty
    // subkey behind and counts as done.
    if (opened == reg::ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != reg::ERROR_SUCCESS)
        return false;
    const LONG removed = reg::RegDeleteValue(key.get(), entry.toStdString().c_str());
    return removed == reg::ERROR_SUCCESS || removed == reg::ERROR_FILE_NOT_FOUND;
}

} // namespace plat::appfw
