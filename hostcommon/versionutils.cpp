// SPDX-License-Identifier: MIT
#include "hostcommon/versionutils.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include <QFile>

#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"

namespace qm {

namespace {

using plat::shell::VersionRecordStatus;

// The record of `path`, or nothing when the file is not a library at all: it cannot be read, is
// no ELF file, or ends inside its own headers. A library whose record is missing or damaged
// still answers, with every number 0.
std::optional<ModuleVersion> readModule(const QString& path)
{
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    plat::shell::VersionRecordResult read = plat::shell::readVersionRecord(file);
    // Only these three mean "no library"; every other status falls through and yields a
    // ModuleVersion, whose block is filled just for Ok.
    switch (read.status) {
    case VersionRecordStatus::Unreadable:
    case VersionRecordStatus::NotElf:
    case VersionRecordStatus::Truncated:
        return std::nullopt;
    default:
        break;
    }
    ModuleVersion version;
    version.fileName = path;
    if (read.status == VersionRecordStatus::Ok) {
        version.hasBlock = true;
        version.block = std::move(read.record);
    }
    return version;
}

QString formatVersion(const Version& v, unsigned formatId)
{
    return plat::appfw::formatMessage(
        plat::appfw::loadString(formatId),
        {std::int64_t(v[0]), std::int64_t(v[1]), std::int64_t(v[2]), std::int64_t(v[3])});
}

} // namespace

// An empty path stands for the running program. Unlike readModule, this answers a ModuleVersion
// even for a file that is no library; hasBlock is false then, just as for a library without a
// record, so callers cannot tell the two apart.
ModuleVersion GetModuleVersion(const QString& modulePath)
{
    QString path = modulePath;
    if (path.isEmpty()) {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        // If the link cannot be resolved, its own path is used, and fileName then shows that path
        // instead of the program's.
        path = ec ? QStringLiteral("/proc/self/exe")
                  : QFile::decodeName(QByteArray::fromStdString(self.native()));
    }
    if (std::optional<ModuleVersion> read = readModule(path))
        return std::move(*read);
    ModuleVersion none;
    none.fileName = path;
    return none;
}

void FreeModuleVersion(ModuleVersion& version)
{
    // fileName is kept. Afterwards string lookups answer false and the version numbers are back at
    // their defaults.
    version.hasBlock = false;
    version.block = {};
}

// `value` is written only on success, so a default the caller put there survives a missing block
// or name.
bool GetModuleVersionString(const ModuleVersion& version, std::string_view name, QString& value)
{
    if (!version.hasBlock)
        return false;
    const std::optional<std::string> found = version.block.string(name);
    if (!found)
        return false;
    value = QString::fromStdString(*found);
    return true;
}

QString FormatProductVersion(const ModuleVersion& version, unsigned formatId)
{
    // hasBlock is not asked: without a record the numbers are all 0 and are formatted like any
    // others.
    return formatVersion(version.block.productVersion, formatId);
}

QString FormatFileVersion(const ModuleVersion& version, unsigned formatId)
{
    return formatVersion(version.block.fileVersion, formatId);
}

int CompareFileVersion(const ModuleVersion& version, const Version& minimum)
{
    const Version& v = version.block.fileVersion;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != minimum[i])
            return v[i] < minimum[i] ? -1 : 1;
    }
    return 0;
}

void GetComponentVersionText(const QString& library, QString& text, unsigned formatId)
{
    // `text` stays unchanged when the library cannot be read, so set it to the wanted default
    // before the call. It gets the product version, whereas CheckComponentVersion goes by the file
    // version.
    if (const std::optional<ModuleVersion> read = readModule(library))
        text = FormatProductVersion(*read, formatId);
}

bool CheckComponentVersion(const QString& library, const Version& minimum,
                           const ComponentVersionMessages& messages)
{
    using plat::appfw::formatMessage;
    using plat::appfw::loadString;
    const unsigned flags = messages.boxStyle;
    const std::optional<ModuleVersion> read = readModule(library);
    // A file that exists but is no ELF library also ends here, with the same message as an absent
    // one.
    if (!read) {
        plat::appfw::messageBox(formatMessage(loadString(messages.missing), {library}), flags);
        return false;
    }
    if (CompareFileVersion(*read, minimum) >= 0)
        return true;
    // The string receives six arguments in this order: the library, its version already formatted
    // as one text, then the four numbers of the minimum one by one. Changing the order changes
    // what the places in the string show.
    plat::appfw::messageBox(formatMessage(loadString(messages.tooOld),
                                          {library, FormatFileVersion(*read, messages.format),
                                           std::int64_t(minimum[0]), std::int64_t(minimum[1]),
                                           std::int64_t(minimum[2]), std::int64_t(minimum[3])}),
                            flags);
    return false;
}

} // namespace qm
