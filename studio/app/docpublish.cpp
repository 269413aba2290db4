// SPDX-License-Identifier: MIT
// The document's Publish command, the steps that queue a publish's files and the page builders.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>

#include "hostcommon/fileutils.h"
#include "hostcommon/urlutils.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/waitcursor.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "studio/app/doc.h"
#include "studio/app/docinternal.h"
#include "studio/app/mainframe.h"
#include "studio/app/publish.h"
#include "studio/dialogs/publishwizard.h"
#include "studio/res/ids.h"
#include "studio/data/settings.h"
#include "studio/dialogs/publishtransfer.h"

namespace qm::studio {

namespace {

using plat::appfw::FileException;

// The error number is passed by value, so it is fixed before the path is converted or the
// exception built, either of which could change errno.
[[noreturn]] void throwFileError(int err, const QString& path)
{
    throw FileException(plat::fs::systemErrorCode(err), err, path.toStdString());
}

// `destination` followed by the transfer's separator unless it ends with it.
QString folderOf(const PublishTransfer& transfer, const QString& destination)
{
    QString folder = destination;
    // With "/" as the separator, "a/b" and "a/b/" both give "a/b/", so callers can append a file
    // name directly.
    if (!folder.endsWith(transfer.separator()))
        folder += transfer.separator();
    return folder;
}

QString readWholeFile(const QString& path)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a program started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwFileError(errno, path);
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal has delivered nothing, so it is repeated and not
            // treated as a failure.
            if (errno == EINTR)
                continue;
            // Saved before close, which may overwrite errno with its own result.
            const int err = errno;
            ::close(fd);
            throwFileError(err, path);
        }
        if (n == 0)
            break;
        // A read may return less than the buffer holds, so only the n bytes received are appended.
        bytes.append(buffer, n);
    }
    ::close(fd);
    // Decoded once at the end, because a multi-byte character may lie across two 64 KiB reads and
    // would be damaged if each were decoded alone.
    return QString::fromUtf8(bytes);
}

void writeWholeFile(const QString& path, const QString& text)
{
    // Kept in a named variable because the string view passed to saveFile points into it and does
    // not own the bytes.
    const QByteArray bytes = text.toUtf8();
    const plat::fs::SaveResult r = plat::fs::saveFile(
        QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()));
    if (!r.ok())
        throwFileError(r.error, path);
}

// Builds a page into a new temporary file with `write` and queues it to `target`, deleted once
// sent. A page that fails is removed before the failure goes on.
template <typename Write>
void queuePage(PublishTransfer& transfer, const QString& target, Write write)
{
    const QString file = MakeTempFileName();
    try {
        // Runs at once, before the file is queued, so the lambdas passed in may refer to their
        // caller's locals.
        write(file);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
    // The final true hands the temporary file over to the transfer, which deletes it; the
    // installed files and the user's document are queued with false.
    transfer.AddFile(file, target, true);
}

} // namespace

// Returns a reference to one string shared by the whole program, held apart from the settings.
// OnPublish passes it to the wizard for loading and storing, so a later publish in the same run
// starts with it.
QString& publishPassword()
{
    static QString password;
    return password;
}

QString PublishedName(const QString& title)
{
    // Every published file is named after the tree: a plain file name, so that none of them
    // lands outside the chosen folder, locally or on the server.
    QString name = internal::plainFileName(title);
    // Removed because each published file adds its own ending; CopyContainer puts this very suffix
    // back.
    StripSuffix(name, kIdsQmkSuffix);
    return name;
}

void CopyAppletFiles(PublishTransfer& transfer, const QString& destination)
{
    const QString folder = folderOf(transfer, destination);
    const InstallPaths& paths = installPaths();
    // Queued with false, as these are the installed originals and must still be there for the next
    // publish.
    for (const QString& applet : {paths.netMacAppletPath, paths.appletPath})
        transfer.AddFile(applet, folder + GetFileNamePart(applet), false);
}

void CopyReadme(PublishTransfer& transfer, const QString& destination, const QString& name)
{
    const QString readme = plat::appfw::loadString(kIdsReadme);
    QString target = folderOf(transfer, destination) + name;
    // The tree's name is put before the readme's, joined by one underscore: both "Plan" and
    // "Plan_" give "Plan_" followed by the readme's name.
    if (!target.endsWith(QLatin1Char('_')))
        target += QLatin1Char('_');
    transfer.AddFile(JoinPath(installPaths().supportFilesPath, readme), target + readme, false);
}

void WritePublishPages(PublishTransfer& transfer, const QString& destination, const QString& name,
                       const StudioSettings& settings)
{
    const QString html = plat::appfw::loadString(kIdsHtmlSuffix);
    const QString base = folderOf(transfer, destination) + name;
    const int target = settings.appletWindowParam;
    queuePage(transfer, base + html,
              [&](const QString& file) { WritePublishPage(name, file, false, target); });
    // This ending must match the one WritePublishPage adds to the link in the sample page, or the
    // link misses the file.
    queuePage(transfer, base + QStringLiteral("_netmac") + html,
              [&](const QString& file) { WritePublishPage(name, file, true, target); });
    if (settings.publishFrameType != 0) {
        // The frameset page refers to the other files by address, so it gets the URL form of the
        // name, while the file names themselves use the plain one.
        const QString urlName = PublishedUrlName(name);
        queuePage(transfer, base + QStringLiteral("_frameset") + html,
                  [&](const QString& file) { WriteFramesetPage(urlName, file); });
    }
}

// Sends the file on disk, not the document in memory, which is why OnPublish insists on a save
// first.
void CopyContainer(PublishTransfer& transfer, const QString& destination, const QString& name,
                   const QString& documentPath)
{
    transfer.AddFile(
        documentPath,
        folderOf(transfer, destination) + name + plat::appfw::loadString(kIdsQmkSuffix), false);
}

QString PublishedUrlName(const QString& name)
{
    // The canonicalisation reads "%" as an escape, "#" and "?" as the fragment and the query,
    // ":" as the end of a scheme and "\\" as a separator: in a file's name they are letters.
    QString letters;
    letters.reserve(name.size());
    // One pass into a second string, so the percent signs written here are not escaped again:
    // "50%#1" becomes "50%25%231".
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'%':
            letters += QLatin1String("%25");
            break;
        case u'#':
            letters += QLatin1String("%23");
            break;
        case u'?':
            letters += QLatin1String("%3F");
            break;
        case u':':
            letters += QLatin1String("%3A");
            break;
        case u'\\':
            letters += QLatin1String("%5C");
            break;
        default:
            letters += c;
        }
    }
    QString url;
    // If canonicalisation fails, the escaped letters are still usable as an address, so they are
    // returned instead of an empty string.
    if (!CanonicalizeUrl(letters, url))
        return letters;
    return url;
}

QString HtmlEscapedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    // Both kinds of quotes are replaced as well, so the result also fits inside a quoted
    // attribute. Ampersands written here are not read again.
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// In the link the URL form is made first and the HTML escaping second. The other way round, the
// "#" in an escaped apostrophe would become "%23".
void WritePublishPage(const QString& name, const QString& file, bool netmac, int target)
{
    QString text = LoadPublishTemplate(netmac ? kIdsNetmacTemplate : kIdsSampleTemplate);
    const QString escaped = HtmlEscapedName(name);
    // The netmac page's name is a link's address: a name with "#", "?" or "%" must still reach
    // its file.
    if (!netmac)
        text.replace(QStringLiteral("$MACNE"),
                     HtmlEscapedName(PublishedUrlName(name)) + QStringLiteral("_netmac"));
    text.replace(QStringLiteral("$SAMPLE"), escaped);
    static const char* const kTargets[] = {"", "_self", "TheOtherFrame", "_top"};
    // The test guards the table index; for a value outside 0 to 3 the placeholder stays in the
    // text.
    if (target >= 0 && target < 4)
        text.replace(QStringLiteral("$TARGET"), QLatin1String(kTargets[target]));
    writeWholeFile(file, text);
}

// Expects a name that has already been through PublishedUrlName; only the HTML escaping is added
// here.
void WriteFramesetPage(const QString& urlName, const QString& file)
{
    QString text = LoadPublishTemplate(kIdsFramesetTemplate);
    text.replace(QStringLiteral("$SAMPLE"), HtmlEscapedName(urlName));
    writeWholeFile(file, text);
}

// The id selects a string resource holding the template's file name, looked up in the support
// folder. A template that cannot be read raises a FileException.
QString LoadPublishTemplate(unsigned id)
{
    return readWholeFile(JoinPath(installPaths().supportFilesPath, plat::appfw::loadString(id)));
}

void PublishFiles(const PublishDestination& destination, const QString& name,
                  const QString& documentPath, const StudioSettings& settings, QWidget* owner)
{
    const std::unique_ptr<PublishTransfer> transfer = createPublishTransfer(destination);
    // Queued before the files that go into it. Everything is queued first and Run comes last, so a
    // page that cannot be built stops the publish before Run is called.
    transfer->AddDirectory(destination.directory);
    CopyAppletFiles(*transfer, destination.directory);
    CopyReadme(*transfer, destination.directory, name);
    if (settings.needSamplePage)
        WritePublishPages(*transfer, destination.directory, name, settings);
    CopyContainer(*transfer, destination.directory, name, documentPath);
    transfer->Run(owner);
}

// ---- the command

void CQuillmapDoc::OnPublish()
{
    // A document that was never saved has no file to send, and a modified one would send outdated
    // contents.
    if (isModified() || pathName().isEmpty()) {
        if (plat::appfw::messageBox(kIdsSaveBeforePublish,
                                    plat::appfw::MB_YESNO | plat::appfw::MB_ICONQUESTION) !=
            plat::appfw::IDYES)
            return;
        // A save that fails or is cancelled ends the command without opening the wizard.
        if (!doFileSave())
            return;
    }
    QWidget* owner = internal::mainFrame();
    StudioSettings& s = settings();
    {
        // The inner scope destroys the wizard before the transfer starts.
        CPublishWizardDlg wizard(owner);
        wizard.load(s, publishPassword());
        // Leaving in any way other than Finish skips store, so the settings and the password are
        // not updated from the wizard.
        if (wizard.doModal() != plat::appfw::ID_WIZFINISH)
            return;
        wizard.store(s, publishPassword());
    }

    plat::appfw::WaitCursor wait;
    PublishDestination destination;
    // Any non-zero setting becomes 1, so the choice of directory below has just two cases.
    destination.type = s.publishDestinationType ? 1 : 0;
    destination.directory = destination.type == 0 ? s.remoteDirectory : s.ftpDirectory;
    destination.host = s.ftpHostName;
    destination.user = s.ftpUserName;
    destination.password = publishPassword();
    PublishFiles(destination, PublishedName(title()), pathName(), s, owner);
}

} // namespace qm::studio
