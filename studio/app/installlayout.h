// SPDX-License-Identifier: MIT
// Where the authoring program's installed files lie below the data folder, value by value of its
// machine key. The installation writes these paths (qm-regsvr --studio-install) and the tests
// register the same ones, so a folder renamed on one side cannot go unnoticed on the other.
// Folders end with a separator, as the program expects of a folder path.
#pragma once

namespace qm::studio {

struct InstallLayoutEntry {
    const char* valueName; // the value of the machine key (kInstallKey)
    const char* relative;  // below the installed data folder
};

inline constexpr InstallLayoutEntry kInstallLayout[] = {
    {"QMK30NETMAC Applet Path", "publish/quillmap-inflate.js"},
    {"QMK30 Applet Path", "publish/quillmap-tree.js"},
    {"Support Files Path", "publish/"},
    {"Color Palettes Path", "color-palettes/"},
    {"Image Palettes Path", "image-palettes/"},
};

} // namespace qm::studio
