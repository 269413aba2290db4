// SPDX-License-Identifier: MIT
#include "studio/dialogs/publishtransfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "hostcommon/fileutils.h"
#include "platform/appfw/application.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/format.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "studio/res/ids.h"
#include "studio/dialogs/progressdlg.h"

namespace qm::studio {

namespace {

using plat::appfw::FileException;
using plat::appfw::UserException;

// Holds a queue of directories and files and carries it out in one run, either as a copy into a
// folder or as an FTP upload. The base class owns the queue, the progress bar and the order of
// steps, while the two derived classes supply connecting, making directories, sending, renaming
// and cleaning up. Each file is first sent to a temporary that the derived class records in its
// m_pending, and the renames start only when the whole queue has been sent. A stop or an exception
// discards those temporaries before the connection closes. Callers get their transfer from a
// replaceable factory, kept in one static function object at the end.
constexpr std::int64_t kDirectoryWork = 200;
constexpr std::int64_t kSpareWork = 10; // the renames at the end
// Also sets how often a folder copy reports progress and notices Cancel: once per read of at most
// 65,536 bytes.
constexpr std::size_t kCopyStep = 64 * 1024;

// The FTP server's replies that say a directory exists already.
constexpr long kReplyUnavailable = 550;
constexpr long kReplyExists = 521;

// Takes the error number as an argument so that errno is read at the call, before the path
// conversion here can change it.
[[noreturn]] void throwFileError(int err, const QString& path)
{
    throw FileException(plat::fs::systemErrorCode(err), err, path.toStdString());
}

// Encodes a path the way the file system expects it, for the calls that take plain bytes;
// commitFiles reverses this with decodeName.
std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The files and folders of `folder` but "." and "..", hidden ones too, in byte order of their
// UTF-8 names.
QFileInfoList entriesInByteOrder(const QString& folder)
{
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Comparing the UTF-8 bytes keeps the order independent of the user's locale, so the same
    // folder queues the same way everywhere. QDir is told not to sort, as its order would be
    // thrown away.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().toUtf8() < b.fileName().toUtf8();
    });
    return entries;
}

// Walks depth first and queues a folder before anything in it, so a parent is made before its
// children. With target "out" and a source holding sub/a.txt, it queues the directories "out/" and
// "out/sub/" and the file "out/sub/a.txt".
void addFolderEntries(PublishTransfer& transfer, const QString& source, const QString& target,
                      std::set<QString>& visited)
{
    transfer.AddDirectory(target + transfer.separator());
    for (const QFileInfo& entry : entriesInByteOrder(source)) {
        const QString from = source + QLatin1Char('/') + entry.fileName();
        const QString to = target + transfer.separator() + entry.fileName();
        if (entry.isDir()) {
            // A link back to a folder above would queue it for ever.
            if (visited.insert(entry.canonicalFilePath()).second)
                addFolderEntries(transfer, from, to, visited);
        } else {
            // These are the user's own files, so they are never marked for deletion.
            transfer.AddFile(from, to, false);
        }
    }
}

} // namespace

// ---- PublishTransfer

PublishTransfer::PublishTransfer(QChar separator)
    : m_separator(separator)
{}

// Only the sources still queued are left to delete here. Temporaries at the destination can't be
// handled in this destructor, because discardFiles is pure virtual in this class and the derived
// part is already gone; each derived destructor calls its own.
PublishTransfer::~PublishTransfer()
{
    deleteQueuedSources();
}

void PublishTransfer::deleteQueuedSources()
{
    for (const QueuedFile& file : m_files)
        if (file.deleteAfter)
            QFile::remove(file.source);
    m_files.clear();
}

void PublishTransfer::AddDirectory(const QString& path)
{
    m_work += kDirectoryWork;
    m_directories.push_back(path);
}

std::uint64_t PublishTransfer::AddFile(const QString& source, const QString& target,
                                       bool deleteAfter)
{
    const QFileInfo info(source);
    // A missing source counts as 0 bytes but is still queued, so a folder copy reports it when
    // PutFile fails to open it.
    const std::uint64_t size =
        info.exists() && !info.isDir() ? static_cast<std::uint64_t>(info.size()) : 0;
    m_work += static_cast<std::int64_t>(size);
    m_files.push_back({source, target, deleteAfter, size});
    return size;
}

void PublishTransfer::AddFolder(const QString& sourceFolder, const QString& targetFolder)
{
    // The starting folder counts as visited, so a link inside it that leads back to it is skipped.
    // Canonical paths make a folder and a link to it compare equal.
    std::set<QString> visited{QFileInfo(sourceFolder).canonicalFilePath()};
    addFolderEntries(*this, sourceFolder, targetFolder, visited);
}

void PublishTransfer::Run(QWidget* owner)
{
    if (!owner) {
        if (plat::appfw::Application* app = plat::appfw::Application::instance())
            owner = app->mainWindow();
    }
    CProgressDlg progress(0, false);
    progress.create(owner);
    // Two directories and a file of 1,000 bytes give 2 * 200 + 1,000 + 10 = 1,410 units.
    const std::int64_t range = m_work + kSpareWork;
    progress.setRange(range);
    std::int64_t done = 0;
    bool stopped = false;
    try {
        progress.setMessage(plat::appfw::loadString(kIdsConnecting));
        progress.setPosition(done);
        Connect();

        // The assignment inside the condition is intended: it keeps the answer of cancelled() so
        // that the file loop and the cleanup below see it.
        while (!m_directories.empty() && !(stopped = progress.cancelled())) {
            QString directory = m_directories.front();
            m_directories.pop_front();
            // A blank path means the destination's current directory, so it becomes "." and not an
            // empty name.
            qm::TrimBlanks(directory);
            if (directory.isEmpty())
                directory = QStringLiteral(".");
            progress.setMessage(plat::appfw::formatString1(
                plat::appfw::loadString(kIdsCreatingDirectory), directory));
            CreateDirectory(directory);
            done += kDirectoryWork;
            progress.setPosition(done);
        }

        bool asked = false;
        while (!stopped && !m_files.empty() && !(stopped = progress.cancelled())) {
            // The entry stays queued until it is sent, so a temporary page that fails is still
            // deleted with the queue.
            const QueuedFile file = m_files.front();
            progress.setMessage(plat::appfw::formatString2(plat::appfw::loadString(kIdsCopying),
                                                           file.source, file.target));
            // One Yes covers the rest of the run. Until a target that exists turns up, each file
            // is checked, so the question may come after some files have been sent to their
            // temporaries.
            if (!asked && asksBeforeOverwrite()) {
                const QFileInfo existing(file.target);
                if (existing.exists() && !existing.isDir()) {
                    asked = true;
                    const int answer = plat::appfw::messageBox(
                        kIdsOverwrite, plat::appfw::MB_YESNO | plat::appfw::MB_ICONQUESTION);
                    if (answer != plat::appfw::IDYES) {
                        // Drops the temporaries sent so far. The unsent entries stay queued, so
                        // their delete-after sources go when the transfer is destroyed.
                        discardFiles();
                        progress.destroyWindow();
                        return;
                    }
                }
            }
            // The step reports the running total of the current file, not an increment, so it is
            // added to the position where that file began.
            const std::int64_t before = done;
            const bool sent = PutFile(file.source, file.target, [&](std::uint64_t bytes) {
                // A file that grew since it was queued does not push the bar past its share.
                progress.setPosition(before +
                                     static_cast<std::int64_t>(std::min(bytes, file.size)));
                return !progress.cancelled();
            });
            if (!sent) {
                stopped = true;
                break;
            }
            // Adds the size taken when the file was queued, even if the file has changed since, so
            // that the sum still matches the bar's range.
            done += static_cast<std::int64_t>(file.size);
            progress.setPosition(done);
            if (file.deleteAfter)
                QFile::remove(file.source);
            m_files.pop_front();
        }

        if (stopped) {
            // Must come before Disconnect: an FTP transfer needs its session to delete the
            // temporaries.
            discardFiles();
            Disconnect();
            progress.destroyWindow();
            return;
        }
        commitFiles();
        progress.setPosition(range);
        Disconnect();
    } catch (...) {
        // Catches everything so that temporaries are removed for any exception type, then rethrows
        // the same exception to the caller.
        discardFiles();
        Disconnect();
        throw;
    }
    progress.destroyWindow();
}

// ---- FolderTransfer

FolderTransfer::FolderTransfer()
    : PublishTransfer(QLatin1Char('/'))
{}

FolderTransfer::~FolderTransfer()
{
    discardFiles();
}

void FolderTransfer::CreateDirectory(const QString& path)
{
    qm::CreateFolderPath(path);
}

bool FolderTransfer::PutFile(const QString& source, const QString& target, const Step& step)
{
    const int in = ::open(localPath(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throwFileError(errno, source);
    // Closes the source on each way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeIn{in};

    auto out = std::make_unique<plat::fs::AtomicFile>();
    if (int err = out->open(localPath(target)))
        throwFileError(err, target);
    std::vector<char> buffer(kCopyStep);
    std::uint64_t sent = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwFileError(errno, source);
        if (n == 0)
            break;
        if (int err = out->write(buffer.data(), static_cast<std::size_t>(n)))
            throwFileError(err, target);
        // With full reads, a file of 150,000 bytes calls the step with 65,536, then 131,072, then
        // 150,000. An empty file never calls it.
        sent += static_cast<std::uint64_t>(n);
        if (step && !step(sent))
            return false; // `out` goes and takes its temporary with it
    }
    // Ownership moves to the list only after the whole file is written, so a partial copy can't be
    // committed.
    m_pending.push_back(std::move(out));
    return true;
}

void FolderTransfer::commitFiles()
{
    for (std::unique_ptr<plat::fs::AtomicFile>& file : m_pending) {
        const QString target = QFile::decodeName(QByteArray::fromStdString(file->target()));
        if (int err = file->commit())
            throwFileError(err, target);
    }
    m_pending.clear();
}

void FolderTransfer::discardFiles()
{
    // Destroying an AtomicFile that was not committed removes its temporary, so clearing the list
    // is all the cleanup needed.
    m_pending.clear();
}

// ---- FtpTransfer

FtpTransfer::FtpTransfer(const QString& host, const QString& user, const QString& password,
                         unsigned short port)
    : PublishTransfer(QLatin1Char('/'))
    , m_host(host)
    , m_user(user)
    , m_password(password)
    , m_port(port)
{}

FtpTransfer::~FtpTransfer()
{
    // The deletions need the session, so they come before it is closed.
    discardFiles();
    m_session.disconnect();
}

void FtpTransfer::Connect()
{
    // Checked before the session is touched, so the user gets a message about the missing server
    // and not a connection error.
    if (m_host.isEmpty()) {
        plat::appfw::messageBox(kIdsNoServer);
        throw UserException();
    }
    const plat::net::FtpSite site{m_host.toStdString(), m_port, m_user.toStdString(),
                                  m_password.toStdString()};
    if (FAILED(m_session.connect(site)))
        reportError();
}

void FtpTransfer::Disconnect()
{
    m_session.disconnect();
}

void FtpTransfer::CreateDirectory(const QString& path)
{
    if (FAILED(m_session.makeDirectory(path.toStdString())))
        reportError(kReplyUnavailable, kReplyExists);
}

bool FtpTransfer::PutFile(const QString& source, const QString& target, const Step& step)
{
    const std::string remote = target.toStdString();
    // The temporary lies in the target's own directory: "site/Tree.html" is stored as
    // "site/Tree.html.part".
    const std::string temporary = remote + ".part";
    // Known before the store starts: a store that breaks off may leave part of it.
    m_pending.emplace_back(temporary, remote);
    const HRESULT hr = m_session.storeFile(localPath(source), temporary, step);
    // A stop asked for by the step is not a failure, so it is sorted out first and shows no
    // message.
    if (hr == E_ABORT)
        return false;
    // Trouble with the local file is reported with the source's name, before the server's reply is
    // considered.
    if (m_session.localError())
        throwFileError(m_session.localError(), source);
    if (FAILED(hr))
        reportError();
    return true;
}

void FtpTransfer::commitFiles()
{
    while (!m_pending.empty()) {
        // The pair is copied, so both names outlive the erase below. An entry leaves the list only
        // after its rename succeeded; if one fails, discardFiles deletes just the temporaries not
        // yet renamed.
        const auto [temporary, target] = m_pending.front();
        if (FAILED(m_session.rename(temporary, target)))
            reportError();
        m_pending.erase(m_pending.begin());
    }
}

void FtpTransfer::discardFiles()
{
    // Only a session that logged in can delete; the handle reconnects when a stop closed it.
    if (m_session.isConnected())
        for (const auto& [temporary, target] : m_pending)
            m_session.deleteFile(temporary);
    // Makes a second call harmless, such as the destructor's after Run has already cleaned up.
    m_pending.clear();
}

// Returns only for a tolerated reply; otherwise it shows a message and throws. The default of 0
// tolerates nothing, as only codes from 400 up are compared. For CreateDirectory a 550 returns,
// while a 530 shows the server's text and ends the run.
void FtpTransfer::reportError(long tolerated1, long tolerated2)
{
    const plat::net::FtpReply& reply = m_session.lastReply();
    QString text;
    if (reply.code >= 400) {
        if (reply.code == tolerated1 || reply.code == tolerated2)
            return;
        text = QString::fromStdString(reply.text);
    } else if (!m_session.errorText().empty()) {
        text = QString::fromStdString(m_session.errorText());
    } else {
        text = plat::appfw::formatPrintf(plat::appfw::loadString(qm::kIdsUnknownError),
                                         {static_cast<std::int64_t>(m_session.curlCode())});
    }
    plat::appfw::messageBox(text, plat::appfw::MB_OK);
    throw UserException();
}

// ---- the factory

namespace {

std::unique_ptr<PublishTransfer> makeDefaultTransfer(const PublishDestination& destination)
{
    if (destination.type == 0)
        return std::make_unique<FolderTransfer>();
    return std::make_unique<FtpTransfer>(destination.host, destination.user, destination.password,
                                         21);
}

PublishTransferFactory& factoryInUse()
{
    // Created on first use, so it is ready even if an override is made during static
    // initialisation.
    static PublishTransferFactory factory = makeDefaultTransfer;
    return factory;
}

} // namespace

std::unique_ptr<PublishTransfer> createPublishTransfer(const PublishDestination& destination)
{
    return factoryInUse()(destination);
}

// The factory in use is moved into m_previous before the new one takes its place.
PublishTransferFactoryOverride::PublishTransferFactoryOverride(PublishTransferFactory factory)
    : m_previous(std::move(factoryInUse()))
{
    factoryInUse() = std::move(factory);
}

PublishTransferFactoryOverride::~PublishTransferFactoryOverride()
{
    // Overrides must end in the reverse order of their creation, as each restores what it found:
    // with A and then B, ending B brings back A, and ending A brings back the default.
    factoryInUse() = std::move(m_previous);
}

} // namespace qm::studio
