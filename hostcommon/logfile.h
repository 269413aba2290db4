// SPDX-License-Identifier: MIT
// A text log that several runs append to. Opening waits for a log that another program holds busy:
//
//   qm::CLogFile log;
//   log.Open(path);                 // may give up silently: then writes do nothing
//   log.writeString(QStringLiteral("Started importing data\n"));
//   log.close();
#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QString>

namespace qm {

class CLogFile {
public:
    // Opens the file at `path` (in the file system's encoding) for writing, making it when it is
    // missing and keeping what it holds: answers its descriptor, or minus the errno of the failure.
    using Opener = std::function<int(const QByteArray& path)>;
    // Waits the given time.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    static constexpr int kOpenAttempts = 3;
    static constexpr std::chrono::milliseconds kRetryWait{1500};

    // With the system's open and sleep.
    CLogFile();
    CLogFile(Opener opener, Sleeper sleeper);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Closes what is open, then opens `path` positioned at its end. While the file is busy
    // (EBUSY, ETXTBSY) waits kRetryWait and tries again, kOpenAttempts times in all, then gives
    // up silently and stays closed. Any other failure throws plat::appfw::FileException.
    void Open(const QString& path);
    bool isOpen() const { return m_fd >= 0; }
    // Appends `text` as UTF-8; nothing when closed. A failed write throws FileException.
    void writeString(const QString& text);
    // Closes the file (nothing when closed).
    void close();

private:
    Opener m_opener;
    Sleeper m_sleeper;
    QString m_path;
    int m_fd = -1;
};

} // namespace qm
