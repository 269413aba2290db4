// SPDX-License-Identifier: MIT
// Paths, files and folders shared by both programs. Paths split at "/" only; a "\" is an ordinary
// character of a name. Texts of messages come from the program's string table (loadString), so
// each program supplies strings 120, 121, 122 and 129. Failures are reported the framework's way:
// a message box and a UserException, or a FileException built from the system error.
//
//   QString folder = qm::CreateFolderPath(QStringLiteral("out/pages")); // "/cwd/out/pages/"
//   QString page = qm::JoinPath(folder, QStringLiteral("index.html"));
#pragma once

#include <cstdint>

#include <QChar>
#include <QString>

class QWidget;

namespace qm {

// The longest path the programs keep, in characters.
inline constexpr int kMaxPath = 260;

// Ids of the messages these utilities show.
inline constexpr unsigned kIdsPathTooLong = 120;   // "The path is too long."
inline constexpr unsigned kIdsInvalidPath = 121;   // "%1 is an invalid path."
inline constexpr unsigned kIdsNotADirectory = 122; // "%1 exists and is not a directory."
inline constexpr unsigned kIdsUnknownError = 129;  // "Unknown error (%d)."

// The calling thread's last system error (platform numbers, see plat::fs::systemErrorCode), as
// the utilities below leave it when they fail; 0 when none.
std::uint32_t lastError();
void setLastError(std::uint32_t code);

// Makes every missing folder of `path` and answers its full form ending in "/". A full path of
// kMaxPath characters or more (not counting a final "/") shows message 120, and an entry in the way
// that is not a folder message 122 with the path up to it; both then throw UserException. A folder
// that cannot be made throws FileException.
QString CreateFolderPath(const QString& path);

// The size in bytes (its low 32 bits) of the entry at `path`: 0 for a folder or when there is none.
std::uint32_t GetFileSizeByName(const QString& path);

// Asks for a folder, starting at `path`, with `owner` and `title`; true and the chosen folder in
// `path` on OK, false (and `path` unchanged) on cancel or when nothing was chosen.
bool BrowseForFolder(QString& path, QWidget* owner, const QString& title);

// Asks for an existing file with the title of string `titleId` and the filter of string
// `filterId` (name and pattern fields separated by tabs: "Text\t*.txt\tAll\t*.*\t\t"). The dialog
// starts at `path` when it names a file. True and the chosen path in `path` on OK.
bool BrowseForFile(QString& path, unsigned titleId, unsigned filterId);

// `folder`, a "/" unless it ends with one, then `name`.
QString JoinPath(const QString& folder, const QString& name);

// Replaces `path` by its full form: made absolute against the current folder, "." and ".."
// resolved, repeated "/" merged, a final "/" kept, links not followed, the entry need not exist.
// False (and `path` unchanged, lastError set) when `path` is empty, the current folder cannot be
// read, or the full form has kMaxPath characters or more.
bool MakeFullPath(QString& path);

// Whether `text` ends with string `id`, ignoring case; false when `text` is the shorter.
bool EndsWithResourceString(const QString& text, unsigned id);
// Appends string `id` to `text`.
void AppendResourceString(QString& text, unsigned id);
// Cuts string `id` off the end of `text` when `text` is longer and ends with it (case counts);
// with `keepFirst` the suffix's first character stays.
void StripSuffix(QString& text, unsigned id, bool keepFirst = false);
// Appends `c` unless `text` is empty or already ends with it.
void AppendCharIfMissing(QString& text, QChar c);

// Makes a new empty file "qmtXXXXXX.tmp" with a unique name and answers its path: in the folder of
// `path` (up to and including its last "/"; the current folder when it has none) or, when `path`
// is empty, in the temporary folder ($TMPDIR, else /tmp; "." when neither is a folder). When no
// file can be made, the system error is reported (ReportLastError with throw).
QString MakeTempFileName(const QString& path = {});

// The part of `path` after its last "/", or the whole path.
QString GetFileNamePart(const QString& path);

// Removes spaces, tabs and line feeds at both ends of `text` (a carriage return stays).
void TrimBlanks(QString& text);

// Shows the system's text for `code` (0: lastError(); when that is 0 too, nothing happens), or
// string 129 with the code when the number has no text; then, with `throwAfter`, throws
// UserException.
void ReportLastError(std::uint32_t code = 0, bool throwAfter = false);

// Opens `folder` + `name` (plain concatenation: `folder` ends with "/") with the desktop's handler
// or, when `program` is not empty, starts `program` with that path as its one argument in
// `folder` without waiting. When that fails, shows message `messageId` and answers false.
bool OpenFileWith(const QString& program, const QString& folder, const QString& name,
                  unsigned messageId);

namespace internal {

// Where the folder walk of CreateFolderPath starts in `fullPath` (ending in "/"): 0, or for a
// network path "\\server\..." the index of the "\" after the server's name; -1 when a network
// path has none.
qsizetype folderWalkStart(const QString& fullPath);

} // namespace internal
} // namespace qm
