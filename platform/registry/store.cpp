// SPDX-License-Identifier: MIT
#include "platform/registry/store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/fs/atomicfile.h"
#include "platform/registry/registry.h"

#ifndef QUILLMAP_SYSCONFDIR
// Keeps a parsed copy of each root's file and brings it in line with the disk around every use.
// refresh compares the file's stamp with the one remembered and calls load only when they differ.
// modify makes the folder, locks it, refreshes, runs the change and then saves, an order that
// keeps writers from losing each other's changes. When a change cannot be completed, invalidate
// drops the tree so the next refresh starts from the disk. Stores are found by file path, and none
// of this locks between threads, so callers must serialise their calls.
#define QUILLMAP_SYSCONFDIR "/usr/local/etc"
#endif

namespace plat::registry::internal {

namespace {

const char* fileName(RootId root)
{
    switch (root) {
    case RootId::classes:
        return "classes.qmreg";
    case RootId::user:
        return "user.qmreg";
    case RootId::machine:
        return "machine.qmreg";
    }
    return "";
}

std::string userConfigDir()
{
    // A relative XDG_CONFIG_HOME is ignored, since its meaning would depend on the working
    // directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return std::string(pw->pw_dir) + "/.config";
    return "/tmp";
}

LONG writeError(int err)
{
    return (err == EACCES || err == EPERM || err == EROFS) ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
}

LONG readError(int err)
{
    return (err == EACCES || err == EPERM) ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string parentDir(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p; answers 0 or errno.
int makeDirs(const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::size_t slash = dir.rfind('/');
    // Parents are made first: "/a/b" recurses to "/a", whose only slash is at 0, which ends the
    // recursion.
    if (slash != std::string::npos && slash > 0)
        if (int e = makeDirs(dir.substr(0, slash)))
            return e;
    // EEXIST is accepted because another process may make the folder after the stat above.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Holds an exclusive lock on a folder: writers of the roots in one folder take turns, so no
// process saves over a change another one made since it last read the file.
class DirLock {
public:
    // The lock is on the folder because a save replaces the file, and a lock on the old file would
    // not stop a writer that opens the new one.
    explicit DirLock(const std::string& dir)
        : m_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        // A signal can interrupt the wait, so it is started again.
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~DirLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing drops the lock
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int m_fd;
};

} // namespace

RootStore::Stamp RootStore::stampOf(const struct stat& st)
{
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

std::string rootFile(RootId root)
{
    // The environment is read on each call, so a changed variable takes effect at the next one.
    if (const char* dir = std::getenv("QUILLMAP_REGISTRY_DIR"); dir && *dir)
        return std::string(dir) + "/" + fileName(root);
    if (root == RootId::machine)
        return std::string(QUILLMAP_SYSCONFDIR) + "/quillmap/" + fileName(root);
    return userConfigDir() + "/quillmap/" + fileName(root);
}

LONG RootStore::refresh()
{
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0) {
        // A missing file, or a missing folder on the way to it, counts as an empty root rather
        // than an error.
        if (errno != ENOENT && errno != ENOTDIR)
            return readError(errno);
        if (!m_known || m_exists) {
            m_tree = std::make_unique<Node>();
            m_known = true;
            m_exists = false;
            m_loadError = 0;
        }
        return 0;
    }
    if (m_known && m_exists && stampOf(st) == m_stamp)
        return m_loadError;
    return load();
}

LONG RootStore::load()
{
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return refresh();
        invalidate();
        return readError(errno);
    }
    // The stamp comes from the open file, so it describes exactly the bytes read even when another
    // process renames a new file into place meanwhile.
    struct stat st;
    std::string text;
    bool ok = fstat(fd, &st) == 0;
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (!ok) {
        invalidate();
        return readError(err);
    }
    auto tree = std::make_unique<Node>();
    ParseError e = parse(text, *tree);
    // A parse error discards whatever was read up to that point, so no partial tree is ever used.
    m_tree = e.line ? std::make_unique<Node>() : std::move(tree);
    m_loadError = e.line ? ERROR_BADDB : 0;
    m_stamp = stampOf(st);
    m_known = true;
    m_exists = true;
    return m_loadError;
}

void RootStore::invalidate()
{
    m_tree = std::make_unique<Node>();
    m_known = false;
    m_loadError = 0;
}

LONG RootStore::modify(const std::function<LONG(Node& root, bool& changed)>& change)
{
    std::string dir = parentDir(m_path);
    if (int e = makeDirs(dir))
        return writeError(e);
    // The folder must exist by now, because the lock opens it.
    DirLock lock(dir);
    // Refreshing under the lock picks up other writers' latest save. A file that cannot be read or
    // parsed stops here, so it is not overwritten.
    if (LONG r = refresh())
        return r;
    bool changed = false;
    LONG r = change(*m_tree, changed);
    if (r == 0 && changed)
        r = save();
    // The tree now holds changes the file lacks, so it must not be used again.
    if (r != 0 && changed)
        invalidate();
    return r;
}

LONG RootStore::save()
{
    // Through a link the file it names is replaced, so the stamp below describes it too.
    if (const plat::fs::SaveResult r = plat::fs::saveFile(m_path, serialize(*m_tree)); !r.ok())
        return writeError(r.error);
    struct stat st;
    // Taking the new stamp keeps the next refresh from reading back what was just written.
    if (::stat(m_path.c_str(), &st) == 0) {
        m_stamp = stampOf(st);
        m_known = true;
        m_exists = true;
    } else
        m_known = false;
    return 0;
}

RootStore& storeFor(RootId root)
{
    static std::map<std::string, std::unique_ptr<RootStore>> stores;
    std::string path = rootFile(root);
    auto& slot = stores[path];
    if (!slot)
        slot = std::make_unique<RootStore>(path);
    return *slot;
}

} // namespace plat::registry::internal
