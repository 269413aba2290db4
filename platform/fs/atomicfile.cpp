// SPDX-License-Identifier: MIT
#include "platform/fs/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <vector>

namespace plat::fs {

namespace {

constexpr int kMaxLinkHops = 40;            // as the kernel's own limit on a path's links
constexpr std::size_t kMaxNameInTemp = 200; // keeps the temporary name within NAME_MAX
constexpr std::string_view kTempMark = ".qmsave-";

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that writing `path` changes: `path` with the links of its last part followed, so the
// rename lands on the file a link names and not on the link. Answers 0 or an errno.
int resolveLinks(const std::string& path, std::string& out)
{
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            out = current; // a new file, or the missing file a dangling link names
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = current;
            return 0;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = 0;
        for (;;) {
            n = ::readlink(current.c_str(), buffer.data(), buffer.size());
            if (n < 0)
                return errno;
            if (static_cast<std::size_t>(n) < buffer.size())
                break;
            buffer.resize(buffer.size() * 2); // the link changed since lstat
        }
        const std::string link(buffer.data(), static_cast<std::size_t>(n));
        if (link.empty())
            return ENOENT;
        current = link.front() == '/' ? link : folderOf(current) + "/" + link;
    }
    return ELOOP;
}

bool isTempSuffix(std::string_view rest)
{
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size())
        return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9'))
            return false;
    return true;
}

// Removes the temporary files that saves of the same file left behind when their process was
// killed. A file is taken only when the process named in it is gone and no one holds its lock:
// a save in progress keeps its file locked from creation to close, and its process is alive
// from its creation to its rename.
void removeLeftovers(const std::string& folder, const std::string& prefix)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix ||
            !isTempSuffix(name.substr(prefix.size())))
            continue;
        const std::string_view digits = name.substr(prefix.size());
        long long pid = 0;
        for (char c : digits.substr(0, digits.find('-')))
            pid = pid < (1LL << 40) ? pid * 10 + (c - '0') : pid;
        if (pid <= 0 || pid > 0x7fffffff || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes the rename itself durable; a failure here cannot undo a save that is already in place.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The checks before a save starts: resolves `path` into `target` and answers 0 when that may be
// replaced; `old` then holds the target's status and `exists` whether it exists.
int prepareTarget(const std::string& path, std::string& target, struct stat& old, bool& exists,
                  Links links = Links::follow)
{
    exists = false;
    if (path.empty())
        return ENOENT;
    if (path.back() == '/')
        return EISDIR;
    if (links == Links::refuse) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return ELOOP;
    }
    if (int err = resolveLinks(path, target))
        return err;
    if (target.back() == '/')
        return EISDIR;
    if (::stat(target.c_str(), &old) != 0)
        return errno == ENOENT ? 0 : errno;
    exists = true;
    if (S_ISDIR(old.st_mode))
        return EISDIR;
    if (!S_ISREG(old.st_mode))
        return EINVAL;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

} // namespace

int checkSaveTarget(const std::string& path)
{
    std::string target;
    struct stat st;
    bool exists = false;
    if (int err = prepareTarget(path, target, st, exists))
        return err;
    const std::string folder = folderOf(target);
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

AtomicFile::~AtomicFile()
{
    discard();
}

int AtomicFile::open(const std::string& path, Links links)
{
    discard();
    std::string target;
    struct stat old;
    bool exists = false;
    if (int err = prepareTarget(path, target, old, exists, links))
        return err;

    const std::string folder = folderOf(target);
    const std::string prefix =
        folder + "/." + nameOf(target).substr(0, kMaxNameInTemp) + std::string(kTempMark);
    removeLeftovers(folder, prefix.substr(folder.size() + 1));

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = prefix + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    // The lock tells the cleaners of other processes that this file is in use.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (exists) {
        // Owner first: changing it clears the set-id bits that the mode then puts back.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    m_fd = fd;
    m_error = 0;
    m_target = std::move(target);
    m_temp = std::move(temp);
    return 0;
}

int AtomicFile::write(const void* data, std::size_t size)
{
    if (m_fd < 0)
        return EBADF;
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (!m_error && done < size) {
        const ssize_t n = ::write(m_fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_error = errno;
        else if (n == 0)
            m_error = EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    return m_error;
}

int AtomicFile::commit()
{
    if (m_fd < 0)
        return EBADF;
    int err = m_error;
    if (!err && ::fsync(m_fd) != 0)
        err = errno;
    // The bytes are on disk once fsync succeeded; a close interrupted by a signal still closed.
    if (::close(m_fd) != 0 && !err && errno != EINTR)
        err = errno;
    m_fd = -1;
    if (!err && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        err = errno;
    if (err)
        ::unlink(m_temp.c_str());
    else
        syncFolder(folderOf(m_target));
    m_error = 0;
    m_target.clear();
    m_temp.clear();
    return err;
}

void AtomicFile::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_temp.c_str());
    m_fd = -1;
    m_error = 0;
    m_target.clear();
    m_temp.clear();
}

SaveResult saveFile(const std::string& path, std::string_view bytes, Links links)
{
    AtomicFile file;
    if (int err = file.open(path, links))
        return {SaveStage::create, err};
    int err = file.write(bytes.data(), bytes.size());
    if (!err)
        err = file.commit();
    if (err)
        return {SaveStage::write, err};
    return {};
}

} // namespace plat::fs
