// SPDX-License-Identifier: MIT
#include "hostcommon/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include <QFile>

#include "platform/appfw/exceptions.h"
#include "platform/fs/systemerror.h"

namespace qm {

namespace {

// Only a regular file is a log: a FIFO would hold the open (O_NONBLOCK lets it go) and a device
// would take the text; both answer EINVAL, as the atomic save answers them.
int systemOpen(const QByteArray& path)
{
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == ENXIO ? -EINVAL : -errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EINVAL;
    }
    // Writes wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void systemSleep(std::chrono::milliseconds wait)
{
    std::this_thread::sleep_for(wait);
}

[[noreturn]] void throwFileError(int err, const QString& path)
{
    throw plat::appfw::FileException(plat::fs::systemErrorCode(err), err, path.toStdString());
}

} // namespace

CLogFile::CLogFile()
    : CLogFile(systemOpen, systemSleep)
{}

CLogFile::CLogFile(Opener opener, Sleeper sleeper)
    : m_opener(std::move(opener))
    , m_sleeper(std::move(sleeper))
{}

CLogFile::~CLogFile()
{
    close();
}

void CLogFile::Open(const QString& path)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 1;; ++attempt) {
        const int result = m_opener(name);
        if (result >= 0) {
            m_fd = result;
            m_path = path;
            break;
        }
        // A file another program holds busy may come free: the only failure worth waiting for.
        const int err = -result;
        if (err != EBUSY && err != ETXTBSY)
            throwFileError(err, path);
        if (attempt == kOpenAttempts)
            return;
        m_sleeper(kRetryWait);
    }
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        const int err = errno;
        close();
        throwFileError(err, path);
    }
}

void CLogFile::writeString(const QString& text)
{
    if (m_fd < 0)
        return;
    const QByteArray bytes = text.toUtf8();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(errno, m_path);
        }
        data += n;
        left -= n;
    }
}

void CLogFile::close()
{
    if (m_fd < 0)
        return;
    ::close(std::exchange(m_fd, -1));
    m_path.clear();
}

} // namespace qm
