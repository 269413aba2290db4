// SPDX-License-Identifier: MIT
// Versions of the programs and their component libraries, read from the version record each file
// carries (plat::shell::readVersionRecord): the file is read, never loaded or run.
//
//   qm::ModuleVersion self = qm::GetModuleVersion();           // this program's own file
//   QString text = qm::FormatProductVersion(self);              // "2.1.0.35"
//   if (!qm::CheckComponentVersion(controlPath, {2, 1, 0, 35}))
//       return false;                                           // the user was told why
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <QString>

#include "platform/appfw/messagebox.h"
#include "platform/shell/versionrecord.h"

namespace qm {

// Ids of the version format and the messages of the component check.
inline constexpr unsigned kIdsVersionFormat = 136;    // "%1!d!.%2!d!.%3!d!.%4!d!"
inline constexpr unsigned kIdsComponentMissing = 137; // "Can't find the required %1. ..."
inline constexpr unsigned kIdsComponentTooOld = 138;  // "%1 version %2 is too old. ..."

// Four 16-bit numbers, most significant first: {2, 1, 0, 35} is 2.1.0.35.
using Version = std::array<std::uint16_t, 4>;

// The version record of one module. Without a record (a file that carries none, or whose record
// is damaged) every number is 0.
struct ModuleVersion {
    QString fileName;                 // the file it was read from
    bool hasBlock = false;            // whether a record was read
    plat::shell::VersionRecord block; // all zeros and no strings when hasBlock is false
};

// The string ids a program's component check shows and the style of its boxes: the studio's are
// the defaults; the viewer passes {130, 111, 112} in plain boxes (MB_OK alone).
struct ComponentVersionMessages {
    unsigned format = kIdsVersionFormat;
    unsigned missing = kIdsComponentMissing;
    unsigned tooOld = kIdsComponentTooOld;
    unsigned boxStyle = plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION;
};

// The version record of the file `modulePath`, or of this program's own file when it is empty.
ModuleVersion GetModuleVersion(const QString& modulePath = {});
// Drops the record's block: afterwards it reads as a module without one.
void FreeModuleVersion(ModuleVersion& version);

// The record's string `name` ("LegalCopyright", ...) in `value`; false and `value` unchanged when
// the record has no block or no such string.
bool GetModuleVersionString(const ModuleVersion& version, std::string_view name, QString& value);

// The product (or file) version in string `formatId`'s "%1!d!.%2!d!.%3!d!.%4!d!".
QString FormatProductVersion(const ModuleVersion& version, unsigned formatId = kIdsVersionFormat);
QString FormatFileVersion(const ModuleVersion& version, unsigned formatId = kIdsVersionFormat);

// -1, 0 or 1 as the file version is lower than, equal to or higher than `minimum`, compared
// number by number from the first.
int CompareFileVersion(const ModuleVersion& version, const Version& minimum);

// The product version of the library file `library` in `text`, formatted with `formatId`; `text`
// is unchanged when the file cannot be read as a library.
void GetComponentVersionText(const QString& library, QString& text,
                             unsigned formatId = kIdsVersionFormat);

// Whether the library file `library` has a file version of at least `minimum`. When it cannot be
// read as a library, shows message `messages.missing` with `library`; when it is older, message
// `messages.tooOld` with `library`, the version found and the four numbers of `minimum`.
bool CheckComponentVersion(const QString& library, const Version& minimum,
                           const ComponentVersionMessages& messages = {});

} // namespace qm
