// SPDX-License-Identifier: MIT
// Sending a publish's files to their destination: a local folder or an FTP server. The publish
// first queues the directories to make and the files to send, then runs the queue once under a
// progress window.
//
//   std::unique_ptr<qm::studio::PublishTransfer> transfer =
//       qm::studio::createPublishTransfer(destination);
//   transfer->AddDirectory(destination.directory);
//   transfer->AddFile(page, folder + QStringLiteral("Tree.html"), true); // a temporary page
//   transfer->Run(mainWindow); // throws the framework's exceptions; the page is gone after
//
// Nothing is ever half-published: every file goes first to a temporary name beside its target,
// and only after the last one was sent are they renamed over their targets. Cancel, a refused
// overwrite or a failure before that removes every temporary, so the destination stays as it
// was but for the directories made.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "platform/net/ftpsession.h"

class QWidget;

namespace plat::fs {
class AtomicFile;
}

namespace qm::studio {

// The queue and the run that both kinds of transfer share.
class PublishTransfer {
public:
    // Told how many bytes of the file being sent are sent so far; answers false to stop (the
    // user pressed Cancel).
    using Step = std::function<bool(std::uint64_t sent)>;

    // Deletes the source of every queued file marked delete-after.
    virtual ~PublishTransfer();
    PublishTransfer(const PublishTransfer&) = delete;
    PublishTransfer& operator=(const PublishTransfer&) = delete;

    // Queues a directory to make (200 units of work).
    void AddDirectory(const QString& path);
    // Queues `source` to be sent to `target` (its size in units of work); with `deleteAfter` the
    // source is deleted once sent, or when the transfer goes without sending it. Answers the
    // source's size in bytes, 0 when it does not exist.
    std::uint64_t AddFile(const QString& source, const QString& target, bool deleteAfter);
    // Queues `targetFolder` and the separator as a directory, then every entry of
    // `sourceFolder` in byte order of its name: subfolders the same way, files without
    // delete-after. A folder reached again through a link is left out.
    void AddFolder(const QString& sourceFolder, const QString& targetFolder);

    // Performs the queue under a progress window over `owner` (null: the application's main
    // window): connects, makes the directories, sends the files, renames them into place and
    // disconnects. A folder destination asks once before replacing existing files (No ends the
    // run quietly). Cancel ends it quietly too. Failures throw the framework's exceptions (a
    // FileException naming the file, or a UserException after a message). Every way out but
    // success leaves the targets as they were.
    void Run(QWidget* owner = nullptr);

    // The character that joins paths at the destination.
    QChar separator() const { return m_separator; }
    // The units of work queued: 200 a directory, a file's size in bytes.
    std::int64_t work() const { return m_work; }

    // What is queued, in order.
    struct QueuedFile {
        QString source;
        QString target;
        bool deleteAfter = false;
        std::uint64_t size = 0;
    };
    const std::deque<QString>& directories() const { return m_directories; }
    const std::deque<QueuedFile>& files() const { return m_files; }

protected:
    explicit PublishTransfer(QChar separator);

    // The destination's operations, in the order a run calls them. Each throws the framework's
    // exception on failure.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void CreateDirectory(const QString& path) = 0;
    // Sends `source` to a temporary name beside `target`, calling `step` as bytes go; answers
    // false when `step` stopped it (its temporary is removed with the others).
    virtual bool PutFile(const QString& source, const QString& target, const Step& step) = 0;
    // Renames every temporary over its target, in order of sending.
    virtual void commitFiles() = 0;
    // Removes every temporary left; never throws.
    virtual void discardFiles() = 0;
    // Whether a run asks before replacing a target that exists as a local file.
    virtual bool asksBeforeOverwrite() const { return false; }

private:
    void deleteQueuedSources();

    QChar m_separator;
    std::int64_t m_work = 0;
    std::deque<QString> m_directories;
    std::deque<QueuedFile> m_files;
};

// A copy into a local or network folder. Each file sent stays an open temporary file (the save
// helper's, beside its target) until the renames at the end.
class FolderTransfer : public PublishTransfer {
public:
    FolderTransfer();
    ~FolderTransfer() override;

protected:
    void Connect() override {}
    void Disconnect() override {}
    // Makes every missing folder of `path` (CreateFolderPath's messages and exceptions).
    void CreateDirectory(const QString& path) override;
    // Copies in 64 KiB steps; a new target is writable whatever the source's mode. A failure
    // throws FileException with the system error, naming the source when it could not be read
    // and the target when it could not be written.
    bool PutFile(const QString& source, const QString& target, const Step& step) override;
    void commitFiles() override;
    void discardFiles() override;
    bool asksBeforeOverwrite() const override { return true; }

private:
    std::vector<std::unique_ptr<plat::fs::AtomicFile>> m_pending;
};

// An upload to an FTP server over one connection, passive and binary.
class FtpTransfer : public PublishTransfer {
public:
    FtpTransfer(const QString& host, const QString& user, const QString& password,
                unsigned short port);
    ~FtpTransfer() override;

    // The session's connections so far (a run needs one).
    long connectionCount() const { return m_session.connectionCount(); }

protected:
    // An empty host shows string 238 and abandons the run.
    void Connect() override;
    void Disconnect() override;
    // MKD; a refusal with 550 or 521 (the directory exists) lets the run go on.
    void CreateDirectory(const QString& path) override;
    // STOR to "<target>.part".
    bool PutFile(const QString& source, const QString& target, const Step& step) override;
    // RNFR/RNTO of each ".part" over its target.
    void commitFiles() override;
    // DELE of each ".part" sent or begun.
    void discardFiles() override;

private:
    // Shows the failure of the last session call and abandons the run, unless the server's
    // reply is `tolerated1` or `tolerated2`: the reply's text when one came, else the transfer
    // library's text, else string 129 with its code.
    void reportError(long tolerated1 = 0, long tolerated2 = 0);

    QString m_host;
    QString m_user;
    QString m_password;
    unsigned short m_port;
    plat::net::FtpSession m_session;
    std::vector<std::pair<std::string, std::string>> m_pending; // temporary, target
};

// Where a publish goes.
struct PublishDestination {
    int type = 1;      // 0 a folder, 1 an FTP server
    QString directory; // the folder or the server's directory
    QString host;
    QString user;
    QString password;
};

// Makes the transfers of publishes: the default one makes a FolderTransfer for type 0 and an
// FtpTransfer to port 21 otherwise. The destination's directory is not queued.
using PublishTransferFactory =
    std::function<std::unique_ptr<PublishTransfer>(const PublishDestination& destination)>;

// The transfer for `destination`, made by the factory in use.
std::unique_ptr<PublishTransfer> createPublishTransfer(const PublishDestination& destination);

// Puts `factory` in use for the life of the object (tests send to their own server's port);
// overrides nest.
class PublishTransferFactoryOverride {
public:
    explicit PublishTransferFactoryOverride(PublishTransferFactory factory);
    ~PublishTransferFactoryOverride();
    PublishTransferFactoryOverride(const PublishTransferFactoryOverride&) = delete;
    PublishTransferFactoryOverride& operator=(const PublishTransferFactoryOverride&) = delete;

private:
    PublishTransferFactory m_previous;
};

} // namespace qm::studio
