// SPDX-License-Identifier: MIT
// The application's profile: settings in the current user's registry under
// "Software\<company>\<application>", one subkey per section.
//
//   Profile profile;
//   profile.setRegistryKey(QStringLiteral("Corvane"), QStringLiteral("Quillmap Studio"));
//   int x = profile.profileInt(QStringLiteral("Settings"), QStringLiteral("Left"), 10);
//   profile.writeProfileString(QStringLiteral("Settings"), QStringLiteral("Folder"), folder);
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace plat::appfw {

class Profile {
public:
    // Puts the profile under HKEY_CURRENT_USER "Software\<company>\<application>" and makes that
    // key. Answers false (and leaves the profile unset) when the key cannot be made.
    bool setRegistryKey(const QString& company, const QString& application);
    // "Software\<company>\<application>", or empty while no key is set.
    const QString& keyPath() const { return m_keyPath; }
    bool isSet() const { return !m_keyPath.isEmpty(); }

    // Reads value `entry` of subkey `section`. A missing key or value, a value of another type,
    // or an unset profile answers `defaultValue`. Integers are REG_DWORD, strings REG_SZ (UTF-8),
    // binaries REG_BINARY.
    int profileInt(const QString& section, const QString& entry, int defaultValue) const;
    // The integer value `entry` of `section`; nothing when the key or value is missing, the
    // value is not REG_DWORD or the profile is unset (a reader that must tell these apart).
    std::optional<int> profileIntValue(const QString& section, const QString& entry) const;
    QString profileString(const QString& section, const QString& entry,
                          const QString& defaultValue = {}) const;
    QByteArray profileBinary(const QString& section, const QString& entry,
                             const QByteArray& defaultValue = {}) const;

    // Writes value `entry` of subkey `section` (made when missing). Answers false when the
    // profile is unset or the registry refuses the change.
    bool writeProfileInt(const QString& section, const QString& entry, int value);
    bool writeProfileString(const QString& section, const QString& entry, const QString& value);
    bool writeProfileBinary(const QString& section, const QString& entry, const QByteArray& value);
    // Deletes value `entry` of `section`; true also when it was not there.
    bool removeProfileEntry(const QString& section, const QString& entry);

private:
    QString m_keyPath;
};

} // namespace plat::appfw
