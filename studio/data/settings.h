// SPDX-License-Identifier: MIT
// The studio's process-wide settings: read once at start-up (built-in defaults for whatever the
// registry lacks), written back at exit; and the five install paths of the machine key, read once
// and never written.
//
//   qm::studio::readSettings(qm::studio::settings());
//   if (auto paths = qm::studio::readInstallPaths())
//       qm::studio::installPaths() = *paths;
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

namespace qm::studio {

// The settings with their defaults. Colours are OLE colours (0x00BBGGRR).
struct StudioSettings {
    int appletWindowParam = 0; // where a published node's URL opens: 0 new window ... 3 top
    int publishFrameType = 0;  // 0 own page, 1 frame of a page
    bool needSamplePage = true;
    bool publishDestinationType = true; // 0 copy to a folder, 1 FTP
    QString ftpUserName;
    QString ftpHostName;
    QString ftpDirectory;
    QString remoteDirectory;
    std::uint32_t rootColor = 0xFF;
    std::uint32_t backgroundColor = 0xFFFFFF;
    std::uint32_t captionColor = 0;
    int maxUndoSteps = 100; // read, never written
    QString importFile;
    int importFormat = 0; // 0 comma, 1 tab
    bool importHasHeader = false;
    int treeType = 0; // 1 relationship tree, 0 level tree
    int nodeCol = 0;
    int tooltipCol = 0;
    int urlCol = 0;
    int quantityCol = 0;
    int nodeClrCol = 0;
    int textClrCol = 0;
    int linkClrCol = 0;
    int iconCol = 0;
    int thumbnailCol = 0;
    int autoQuantityConvert = 1;
    int minQuantityValue = 0;
    int maxQuantityValue = 100;
    QString importColorPalette = QStringLiteral("Web Named");
    int parentCol = 0;
    int childCol = 0;
    int level1 = 0;
    int level2 = 0;
    int level3 = 0;
    int level4 = 0;
    int level5 = 0;
};

// The registry key under HKEY_CURRENT_USER that holds the settings.
inline constexpr char kSettingsKey[] =
    "Software\\Corvane Quillmap Studio\\QuillmapStudio\\Settings";
// The profile section the settings are written to.
inline constexpr char kSettingsSection[] = "Settings";

// The one set of settings of the process.
StudioSettings& settings();

// Reads every setting from kSettingsKey into `into`; a value that is missing or cannot be read
// keeps what `into` holds (the defaults, for a fresh object). A missing key changes nothing.
// Numbers are read as 4 bytes; a flag is true when its number is not 0.
void readSettings(StudioSettings& into);

// Where writeSettings puts each value: a profile entry of section kSettingsSection.
struct SettingsWriter {
    std::function<void(const char* entry, int value)> writeInt;
    std::function<void(const char* entry, const QString& value)> writeString;
};

// Writes every setting but MaxUndoSteps, in the fixed order the studio has always written them:
// numbers and colours as 4-byte values, flags as 0 or 1, strings as strings.
void writeSettings(const StudioSettings& from, const SettingsWriter& writer);

// The install paths. The three folders end with a '/' (unless empty).
struct InstallPaths {
    QString netMacAppletPath;  // "QMK30NETMAC Applet Path": the first applet file of a publish
    QString appletPath;        // "QMK30 Applet Path": the second applet file
    QString supportFilesPath;  // "Support Files Path": page templates and support files
    QString colorPalettesPath; // "Color Palettes Path": colour palette files
    QString imagePalettesPath; // "Image Palettes Path": image palette folders
};

// The machine key (HKEY_LOCAL_MACHINE) that holds the install paths.
inline constexpr char kInstallKey[] = "Software\\Corvane\\Corvane Quillmap Studio 3.0";

// Reads the five paths in their fixed order. Each must exist as a string (REG_SZ) of at most 260
// bytes with its terminating zero; the first that does not ends the reading: nothing is answered.
std::optional<InstallPaths> readInstallPaths();

// The install paths of the process (empty until the application has read them).
InstallPaths& installPaths();

} // namespace qm::studio
