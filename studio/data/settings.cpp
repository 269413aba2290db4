// SPDX-License-Identifier: MIT
#include "studio/data/settings.h"

#include <variant>

#include "hostcommon/registryutils.h"
#include "platform/registry/registry.h"

namespace qm::studio {

namespace {

using plat::registry::HKEY;

// Moves the settings between the registry and a StudioSettings object through a table that pairs
// each value name with a pointer to member, so reading and writing share one list and the member's
// type picks the conversion. readSettings walks the table and then takes the undo limit;
// writeSettings walks the table alone and hands each value to the caller's writer.
// readInstallPaths fills a separate struct from the machine key and answers all five paths or
// none. settings() and installPaths() hold the process-wide objects, which callers pass in or
// assign to.
struct Field {
    const char* name;
    std::variant<int StudioSettings::*, std::uint32_t StudioSettings::*, bool StudioSettings::*,
                 QString StudioSettings::*>
        member;
};

// Every setting but MaxUndoSteps, in the order they are written at exit (RemoteDirectory stands
// right after FtpUserName, as it always has).
const Field kWritten[] = {
    {"AppletWindowParam", &StudioSettings::appletWindowParam},
    {"PublishFrameType", &StudioSettings::publishFrameType},
    {"NeedSamplePage", &StudioSettings::needSamplePage},
    {"PublishDestinationType", &StudioSettings::publishDestinationType},
    {"FtpUserName", &StudioSettings::ftpUserName},
    {"RemoteDirectory", &StudioSettings::remoteDirectory},
    {"FtpHostName", &StudioSettings::ftpHostName},
    {"FtpDirectory", &StudioSettings::ftpDirectory},
    {"RootColor", &StudioSettings::rootColor},
    {"BackgroundColor", &StudioSettings::backgroundColor},
    {"CaptionColor", &StudioSettings::captionColor},
    {"ImportFile", &StudioSettings::importFile},
    {"ImportFormat", &StudioSettings::importFormat},
    {"ImportHasHeader", &StudioSettings::importHasHeader},
    {"TreeType", &StudioSettings::treeType},
    {"NodeCol", &StudioSettings::nodeCol},
    {"TooltipCol", &StudioSettings::tooltipCol},
    {"URLCol", &StudioSettings::urlCol},
    {"QuantityCol", &StudioSettings::quantityCol},
    {"NodeClrCol", &StudioSettings::nodeClrCol},
    {"TextClrCol", &StudioSettings::textClrCol},
    {"LinkClrCol", &StudioSettings::linkClrCol},
    {"IconCol", &StudioSettings::iconCol},
    {"ThumbnailCol", &StudioSettings::thumbnailCol},
    {"AutoQuantityConvert", &StudioSettings::autoQuantityConvert},
    {"MinQuantityValue", &StudioSettings::minQuantityValue},
    {"MaxQuantityValue", &StudioSettings::maxQuantityValue},
    {"ImportColorPalette", &StudioSettings::importColorPalette},
    {"ParentCol", &StudioSettings::parentCol},
    {"ChildCol", &StudioSettings::childCol},
    {"Level1", &StudioSettings::level1},
    {"Level2", &StudioSettings::level2},
    {"Level3", &StudioSettings::level3},
    {"Level4", &StudioSettings::level4},
    {"Level5", &StudioSettings::level5},
};

// Kept out of kWritten because writeSettings loops over that table: an entry moved there would
// start being written.
const Field kMaxUndoSteps = {"MaxUndoSteps", &StudioSettings::maxUndoSteps};

// Passes the member's present value as the fallback, so the object's own contents serve as the
// defaults.
void readField(HKEY key, const Field& field, StudioSettings& into)
{
    // The lambda is compiled once per alternative of the variant. A new member type falls into the
    // last, numeric branch unless it gets its own branch here and in writeSettings.
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(into.*member)>;
            if constexpr (std::is_same_v<T, QString>) {
                into.*member = qm::ReadRegistryString(key, field.name, into.*member);
            } else if constexpr (std::is_same_v<T, bool>) {
                // A stored 2 reads as true and is written back as 1.
                into.*member = qm::ReadRegistryDword(key, field.name, into.*member ? 1 : 0) != 0;
            } else {
                // The casts keep the bit pattern both ways: an int of -1 goes in as 0xFFFFFFFF and
                // comes back as -1.
                into.*member = T(qm::ReadRegistryDword(key, field.name, DWORD(into.*member)));
            }
        },
        field.member);
}

} // namespace

StudioSettings& settings()
{
    // Built on the first call, so the defaults are in place whoever asks first. Later access to
    // the members is not locked.
    static StudioSettings theSettings;
    return theSettings;
}

InstallPaths& installPaths()
{
    static InstallPaths thePaths;
    return thePaths;
}

void readSettings(StudioSettings& into)
{
    plat::registry::Key key;
    // Any failure to open, not just a missing key, leaves `into` as it was.
    if (plat::registry::RegOpenKeyEx(plat::registry::HKEY_CURRENT_USER, kSettingsKey, 0,
                                     plat::registry::KEY_READ,
                                     key.put()) != plat::registry::ERROR_SUCCESS)
        return;
    for (const Field& field : kWritten)
        readField(key.get(), field, into);
    readField(key.get(), kMaxUndoSteps, into);
}

// Both functions of `writer` must be set, since calling an empty std::function throws. They return
// nothing, so a failed write is not noticed here.
void writeSettings(const StudioSettings& from, const SettingsWriter& writer)
{
    for (const Field& field : kWritten) {
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(from.*member)>;
                // Colours go through int with their bits unchanged: 0xFFFFFF is passed as
                // 16777215, and readField turns the same 4 bytes back into the colour.
                if constexpr (std::is_same_v<T, QString>)
                    writer.writeString(field.name, from.*member);
                else if constexpr (std::is_same_v<T, bool>)
                    writer.writeInt(field.name, from.*member ? 1 : 0);
                else
                    writer.writeInt(field.name, int(from.*member));
            },
            field.member);
    }
}

std::optional<InstallPaths> readInstallPaths()
{
    plat::registry::Key key;
    if (plat::registry::RegOpenKeyEx(plat::registry::HKEY_LOCAL_MACHINE, kInstallKey, 0,
                                     plat::registry::KEY_READ,
                                     key.put()) != plat::registry::ERROR_SUCCESS)
        return std::nullopt;
    struct PathField {
        const char* name;
        QString InstallPaths::*member;
        bool folder;
    };
    static const PathField kPaths[] = {
        {"QMK30NETMAC Applet Path", &InstallPaths::netMacAppletPath, false},
        {"QMK30 Applet Path", &InstallPaths::appletPath, false},
        {"Support Files Path", &InstallPaths::supportFilesPath, true},
        {"Color Palettes Path", &InstallPaths::colorPalettesPath, true},
        {"Image Palettes Path", &InstallPaths::imagePalettesPath, true},
    };
    // Filled locally so that a failure part way exposes nothing: if the fourth path cannot be
    // read, the three already read are dropped with this object.
    InstallPaths paths;
    for (const PathField& field : kPaths) {
        // A reference into `paths`, so the slash added below lands in the result. A folder read as
        // "C:/Support" becomes "C:/Support/", while the two applet paths name files and stay as
        // read.
        QString& path = paths.*field.member;
        if (!qm::ReadRegistryPath(key.get(), field.name, path, false))
            return std::nullopt;
        // An empty folder stays empty rather than becoming the root folder.
        if (field.folder && !path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    }
    return paths;
}

} // namespace qm::studio
