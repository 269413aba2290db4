// SPDX-License-Identifier: MIT
#include "hostcommon/fileutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QFile>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/fs/systemerror.h"
#include "platform/shell/launcher.h"
#include "platform/shell/systemerrors.h"

namespace qm {

namespace {

using plat::appfw::FileException;
using plat::appfw::UserException;

// Resolves paths as text, then creates folders, asks for files, makes temporary files and reports
// failures. CreateFolderPath and MakeFullPath share one resolving step but fail differently: the
// first shows a box or throws, the second returns false. Failed system calls on these paths hand
// errno to a per-thread error number, which ReportLastError reads when it is given 0. Since errno
// is overwritten easily, it must be taken straight after the call that failed.
constexpr unsigned kErrorBox = plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION;

// Each thread sees its own number. A later success does not reset it, so it means something only
// after a reported failure.
thread_local std::uint32_t t_lastError = 0;

// Records errno `err` as the thread's last error and answers its platform number.
std::uint32_t noteErrno(int err)
{
    const std::uint32_t code = plat::fs::systemErrorCode(err);
    setLastError(code);
    return code;
}

[[noreturn]] void throwFileError(int err, const QString& path)
{
    // The error is also recorded for lastError() before the exception leaves.
    throw FileException(noteErrno(err), err, path.toStdString());
}

// The full form of `path` without a length limit; false with errno set when there is none.
bool fullForm(const QString& path, QString& out)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    QString absolute = path;
    if (!path.startsWith(u'/')) {
        std::error_code ec;
        // The error_code overload keeps a vanished or unreadable current folder from throwing; the
        // failure travels through errno instead.
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
        absolute = QFile::decodeName(QByteArray::fromStdString(cwd.native())) + u'/' + path;
    }
    QStringList kept;
    // Skipping empty parts merges repeated slashes: "/a/./b//../c/" keeps a, drops ".", adds b,
    // removes it at "..", then adds c, giving "/a/c/" once the final slash is put back.
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            // A ".." at the root is dropped, so "/../x" becomes "/x". Because this works on text,
            // ".." after a link removes the link's name and does not go to its target's parent.
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    out = u'/' + kept.join(u'/');
    // The root already ends in "/", so it is not doubled.
    if (path.endsWith(u'/') && !out.endsWith(u'/'))
        out += u'/';
    return true;
}

void showInsert(unsigned id, const QString& insert)
{
    plat::appfw::messageBox(plat::appfw::formatMessage(plat::appfw::loadString(id), {insert}),
                            kErrorBox);
}

} // namespace

std::uint32_t lastError()
{
    return t_lastError;
}

void setLastError(std::uint32_t code)
{
    t_lastError = code;
}

namespace internal {

qsizetype folderWalkStart(const QString& fullPath)
{
    // A network path "\\server\share\..." is walked from the "\" after the server's name, which
    // cannot be made. Full paths here always begin with one "/", so message 121 only answers a
    // path that begins with two backslashes, which fullForm never gives: it cannot arise today.
    if (!fullPath.startsWith(QStringLiteral("\\\\")))
        return 0;
    return fullPath.indexOf(u'\\', 2);
}

} // namespace internal

QString CreateFolderPath(const QString& path)
{
    QString full;
    if (!fullForm(path, full))
        throwFileError(errno, path);
    // The final slash is not counted: 259 characters plus "/" pass, 260 plus "/" are refused.
    const qsizetype length = full.size() - (full.endsWith(u'/') ? 1 : 0);
    if (length >= kMaxPath) {
        plat::appfw::messageBox(kIdsPathTooLong, kErrorBox);
        throw UserException();
    }
    // The walk below takes a folder at each "/", so the last name needs one after it to be made as
    // well.
    AppendCharIfMissing(full, u'/');

    const qsizetype start = internal::folderWalkStart(full);
    if (start < 0) {
        showInsert(kIdsInvalidPath, full);
        throw UserException();
    }
    // For "/a/b/" the slashes at 0, 2 and 4 give the root (skipped), "/a" and "/a/b", so parents
    // exist before their children.
    for (qsizetype i = full.indexOf(u'/', start); i >= 0; i = full.indexOf(u'/', i + 1)) {
        if (i == 0)
            continue; // the root
        const QString folder = full.left(i);
        const QByteArray name = QFile::encodeName(folder);
        struct stat st {};
        bool exists = ::stat(name.constData(), &st) == 0;
        if (!exists) {
            // ENOENT means the folder is missing and can be made; other failures, such as a denied
            // search, end the walk.
            if (errno != ENOENT)
                throwFileError(errno, folder);
            if (::mkdir(name.constData(), 0777) == 0)
                continue;
            if (errno != EEXIST)
                throwFileError(errno, folder);
            // Made by someone else meanwhile: look at what is there now.
            exists = ::stat(name.constData(), &st) == 0;
            if (!exists)
                throwFileError(errno, folder);
        }
        // stat follows links, so a link to a folder is accepted as a folder.
        if (!S_ISDIR(st.st_mode)) {
            showInsert(kIdsNotADirectory, folder);
            throw UserException();
        }
    }
    return full;
}

std::uint32_t GetFileSizeByName(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return 0;
    // A file of 4 GiB plus 5 bytes gives 5.
    return std::uint32_t(std::uint64_t(st.st_size) & 0xFFFFFFFFu);
}

bool BrowseForFolder(QString& path, QWidget* owner, const QString& title)
{
    const std::optional<QString> chosen = plat::appfw::presenter().folderDialog(owner, title, path);
    if (!chosen || chosen->isEmpty())
        return false;
    path = *chosen;
    return true;
}

bool BrowseForFile(QString& path, unsigned titleId, unsigned filterId)
{
    plat::appfw::FileDialogRequest request;
    request.mode = plat::appfw::FileDialogRequest::Mode::Open;
    request.title = plat::appfw::loadString(titleId);
    struct stat st {};
    // A folder or a missing file leaves the initial path unset.
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
        !S_ISDIR(st.st_mode))
        request.initialPath = path;
    // The table writes the filter's fields separated by tabs, where the system's dialog wanted
    // NULs; qtFilter reads the same fields separated by "|".
    QString filter = plat::appfw::loadString(filterId);
    filter.replace(u'\t', u'|');
    request.filter = plat::appfw::qtFilter(filter);
    request.fileMustExist = true;
    request.pathMustExist = true;
    const std::optional<QString> chosen = plat::appfw::presenter().fileDialog(nullptr, request);
    if (!chosen || chosen->isEmpty())
        return false;
    path = *chosen;
    return true;
}

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

bool MakeFullPath(QString& path)
{
    QString full;
    if (!fullForm(path, full)) {
        noteErrno(errno);
        return false;
    }
    // Here a final "/" does count towards the limit, unlike in CreateFolderPath.
    if (full.size() >= kMaxPath) {
        noteErrno(ENAMETOOLONG);
        return false;
    }
    path = full;
    return true;
}

bool EndsWithResourceString(const QString& text, unsigned id)
{
    const QString suffix = plat::appfw::loadString(id);
    return text.size() >= suffix.size() && text.endsWith(suffix, Qt::CaseInsensitive);
}

void AppendResourceString(QString& text, unsigned id)
{
    text += plat::appfw::loadString(id);
}

void StripSuffix(QString& text, unsigned id, bool keepFirst)
{
    const QString suffix = plat::appfw::loadString(id);
    // A text equal to the suffix is left whole, so stripping cannot empty it.
    if (suffix.isEmpty() || text.size() <= suffix.size() || !text.endsWith(suffix))
        return;
    // With the suffix ".txt", "a.txt" becomes "a", or "a." with `keepFirst`, as 3 characters are
    // cut instead of 4.
    text.chop(suffix.size() - (keepFirst ? 1 : 0));
}

void AppendCharIfMissing(QString& text, QChar c)
{
    // An empty folder stays empty; adding "/" would turn the current folder into the root.
    if (!text.isEmpty() && !text.endsWith(c))
        text += c;
}

QString MakeTempFileName(const QString& path)
{
    QString folder;
    if (!path.isEmpty()) {
        // Without a "/" lastIndexOf gives -1, so the folder is empty and the name relative.
        folder = path.left(path.lastIndexOf(u'/') + 1);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as unset.
        folder = QFile::decodeName(tmp && *tmp ? tmp : "/tmp");
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            folder = QStringLiteral(".");
        AppendCharIfMissing(folder, u'/');
    }
    QByteArray name = QFile::encodeName(folder + QStringLiteral("qmtXXXXXX.tmp"));
    // mkostemps writes the unique letters into `name` itself; 4 is the length of ".tmp", which
    // must follow the X's. The file is created in the same step, so the name is taken at once.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        ReportLastError(noteErrno(errno), true);
    ::close(fd);
    return QFile::decodeName(name);
}

QString GetFileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

void TrimBlanks(QString& text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For a text of blanks alone `begin` runs up to `end`, the second loop does nothing and the
    // result is empty.
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    if (begin > 0 || end < text.size())
        text = text.mid(begin, end - begin);
}

void ReportLastError(std::uint32_t code, bool throwAfter)
{
    if (code == 0)
        code = lastError();
    if (code == 0)
        return;
    // The argument of value_or is evaluated in either case, so string 129 is loaded even when the
    // system has a text.
    const QString text = plat::shell::systemErrorText(code).value_or(
        plat::appfw::formatPrintf(plat::appfw::loadString(kIdsUnknownError), {std::int64_t(code)}));
    plat::appfw::messageBox(text, kErrorBox);
    if (throwAfter)
        throw UserException();
}

bool OpenFileWith(const QString& program, const QString& folder, const QString& name,
                  unsigned messageId)
{
    const QString path = folder + name;
    plat::shell::DesktopLauncher& launcher = plat::shell::launcher();
    // openFile answers a number where values above 32 mean success; startDetached answers a bool.
    const bool started = program.isEmpty() ? launcher.openFile(path) > 32
                                           : launcher.startDetached(program, {path}, folder);
    if (!started)
        plat::appfw::messageBox(messageId, kErrorBox);
    return started;
}

} // namespace qm
