// SPDX-License-Identifier: MIT
// Reading and writing trees through the access module: open and save of published containers,
// import and export of XML tree files, and the access objects' events.
#include "studio/app/doc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "araccess/access.h"
#include "araccess/events.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/images.h"
#include "hostcommon/arx.h"
#include "platform/appfw/application.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/format.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/mdiframe.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/waitcursor.h"
#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "platform/imaging/imaging.h"
#include "studio/app/docinternal.h"
#include "studio/dialogs/exportreplacedlg.h"
#include "studio/res/ids.h"
#include "studio/data/imagecollection.h"
#include "studio/app/undomanager.h"

namespace qm::studio {

using internal::bstr;
using internal::check;
using internal::need;
using internal::qstr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Activation may use a server loaded into this process or one in another process on this machine.
// The remote-server flag is left out.
constexpr DWORD kAccessContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Unlike failOperation this returns to its caller, which must still hand back its own failure
// result.
void showCannotOpen(const QString& path)
{
    plat::appfw::messageBox(plat::appfw::formatPrintf(plat::appfw::loadString(kIdsCannotOpen),
                                                      {QDir::toNativeSeparators(path)}),
                            plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
}

// Tells why writing `path` failed and abandons the command. The access module's description
// says what the system said ("Permission denied", "No space left on device"); without one the
// failure stays the internal error it is.
[[noreturn]] void failOperation(const QString& path, const plat::com::ErrorRecord& record)
{
    // Trimmed first, so a description made only of spaces or line breaks counts as none and the
    // general message is shown.
    const QString description = qstr(record.description).trimmed();
    if (description.isEmpty())
        plat::appfw::messageBox(kIdsOperationFailed,
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    else
        plat::appfw::messageBox(plat::appfw::formatString2(plat::appfw::loadString(kIdsCannotWrite),
                                                           QDir::toNativeSeparators(path),
                                                           description),
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    // The user has been told by now, so callers need no second message. Nothing after the call
    // runs: whatever the caller holds in members must be released before it.
    throw plat::appfw::UserException();
}

// The folder of `path`, up to and including its last "/" or "\"; empty when it has none.
QString folderOf(const QString& path)
{
    // A missing separator gives -1, so the maximum is negative only when both are missing. For
    // "a/b\c.qmf" the positions are 1 and 3, and the result is "a/b\".
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

// The file that image `key` of an XML tree file names in `folder`, the tree's folder (its "\"
// turned into "/"), when that is a file inside the folder or below it, links followed; empty
// otherwise. A tree from elsewhere names its pictures: none may reach beyond the tree's folder.
QString fileInsideFolder(const QString& folder, const QString& key)
{
    QString relative = key;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A colon in second place is refused even without a slash after it, so "C:a.png" is turned
    // down as well as "C:/a.png".
    const bool drive = relative.size() >= 2 && relative[1] == QLatin1Char(':');
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || drive)
        return {};
    // Without a folder the tree's images are looked for in the current folder.
    const QString base =
        QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder, and below a
    // missing picture, ends in an empty result.
    if (base.isEmpty())
        return {};
    const QString path = folder + relative;
    const QString real = QFileInfo(path).canonicalFilePath();
    // The closing slash makes the comparison stop at a folder boundary: with base "/t/set" the
    // file "/t/set2/a.png" would match without it. The root folder already ends in one.
    const QString inside = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (real.isEmpty() || !real.startsWith(inside))
        return {};
    // The resolved path serves the test alone; the caller gets the path as the tree spelled it.
    return path;
}

// The text of an event's key argument (a VARIANT by reference holding a string).
QString keyText(const Variant* arg)
{
    // A string passed directly is accepted too. A null reference or another type gives an empty
    // key, which fileInsideFolder refuses.
    const Variant* v = arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg;
    if (!v || v->vt != VT_BSTR)
        return {};
    return qstr(v->bstrVal);
}

// `path` with ".qmk" added unless it ends so already, in any letter case.
QString withContainerExtension(const QString& path)
{
    const QString ext = plat::appfw::loadString(kIdsQmkSuffix);
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

// Removes the temporary files this process's saves of `target` may have left.
void removeLeftoverSaves(const QString& target)
{
    const QFileInfo info(target);
    QDir folder = info.absoluteDir();
    // The process id keeps temporary files of other running instances out of the match. The names
    // begin with a dot, so they are listed only because QDir::Hidden is given.
    const QString pattern = QLatin1Char('.') + info.fileName() + QStringLiteral(".qmsave-") +
                            QString::number(::getpid()) + QStringLiteral("-*");
    for (const QString& name : folder.entryList({pattern}, QDir::Files | QDir::Hidden))
        folder.remove(name);
}

} // namespace

// ---- access objects

void CQuillmapDoc::AccessSession::end()
{
    // A zero cookie means nothing is connected, so a session that never subscribed, or was already
    // ended, passes through unharmed. The access object itself stays with the session.
    if (point && cookie)
        point->Unadvise(cookie);
    point = nullptr;
    cookie = 0;
}

// Reduces the three results of openAccess to yes or no. The caller's message is shown for Failed
// only; after Silent the command stops without one, and the caller just returns.
bool CQuillmapDoc::startAccess(const CLSID& clsid, const plat::com::DispatchTable* events,
                               AccessSession& session, const std::function<void()>& reportFailure)
{
    switch (openAccess(clsid, events, session)) {
    case AccessResult::Ready:
        return true;
    case AccessResult::Failed:
        reportFailure();
        return false;
    case AccessResult::Silent:
        break;
    }
    return false;
}

// Creates the access object, ties it to the control and, when an event table is given, connects
// the document to its events. The session counts as open only on Ready; callers then put its
// object into m_container or m_xml, which tells onAccessEvent the kind of file being handled.
CQuillmapDoc::AccessResult CQuillmapDoc::openAccess(const CLSID& clsid,
                                                    const plat::com::DispatchTable* events,
                                                    AccessSession& session)
{
    // The access object works on the control's own tree, so a bound control is needed first.
    // Callers that may run earlier use BindControl.
    if (!m_arx || !m_arx->isBound())
        return AccessResult::Failed;
    ComPtr<IUnknown> object;
    if (FAILED(plat::com::CoCreateInstance(clsid, nullptr, kAccessContext, IUnknown::iid,
                                           object.putVoid())) ||
        !object)
        return AccessResult::Failed;
    auto access = object.as<araccess::IArAccess>();
    if (!access)
        return AccessResult::Silent;
    if (FAILED(access->putref_Ar(m_arx->dispatch())))
        return AccessResult::Failed;
    session.access = access;
    if (!events)
        return AccessResult::Ready;

    // The sink calls back into this document through the captured pointer, so the connection must
    // end before the document goes away. Each command therefore ends its session before it
    // returns.
    m_accessSink = plat::com::makeObject<plat::com::EventSink>(
        *events,
        [this](const plat::com::DispEntry& event, std::span<Variant* const> args) -> HRESULT {
            // No exception may go back into the access object.
            try {
                onAccessEvent(int(event.dispid), args);
            } catch (...) {
                // Counting the exception makes the load fail later even if the reader ignores
                // E_FAIL and reports success.
                ++m_readErrors;
                return E_FAIL;
            }
            return S_OK;
        });
    auto container = access.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (!container || FAILED(container->FindConnectionPoint(events->iid(), point.put())) ||
        FAILED(point->Advise(m_accessSink.get(), &cookie))) {
        // Without events the images could not be exchanged, so the session is emptied again. Its
        // point and cookie are still unset, leaving end() nothing to disconnect.
        session.access = nullptr;
        return AccessResult::Silent;
    }
    session.point = point;
    session.cookie = cookie;
    return AccessResult::Ready;
}

// Answers the access object while a read or write is running. Replies go back through by-reference
// arguments, so the argument count and type are tested before each write; an event of another
// shape is left unanswered. Pictures come in through AddImageFile and AddImageBytes and go out
// through ImageBytes.
void CQuillmapDoc::onAccessEvent(int position, std::span<Variant* const> args)
{
    switch (position) {
    case araccess::dispidErrorReading:
        // The first reading error ends the read.
        ++m_readErrors;
        // With a shorter argument list there is no reply to give, but the error has been counted
        // and the load still fails.
        if (args.size() > 4 && args[4]->vt == (VT_BYREF | VT_BOOL))
            *args[4]->pboolVal = VARIANT_FALSE;
        break;
    case araccess::dispidLoadArImage: {
        if (args.size() < 2 || args[1]->vt != (VT_BYREF | VT_BOOL))
            break;
        // A container carries its pictures, which arrive through the SetArImageBits event. An XML
        // tree only names files, so those are loaded from disk here, and only during an import,
        // when m_imageKeys exists.
        if (m_container) {
            // The container hands the bytes over itself.
            *args[1]->pboolVal = VARIANT_TRUE;
        } else if (m_xml && m_imageKeys) {
            const QString key = keyText(args[0]);
            const QString file = fileInsideFolder(m_xmlFolder, key);
            const QString name = file.isEmpty() ? QString() : AddImageFile(file, key);
            if (!name.isEmpty()) {
                // Records under which name the picture was really stored. ImportXmlFile uses the
                // pairs after the read to remove pictures still held under the old key.
                m_imageKeys->insert(key, name);
                *args[1]->pboolVal = VARIANT_TRUE;
            } else {
                *args[1]->pboolVal = VARIANT_FALSE;
            }
        }
        break;
    }
    case araccess::dispidSetArImageBits: {
        if (args.size() < 2 || args[1]->vt != (VT_BYREF | VT_BSTR) || !args[1]->pbstrVal)
            break;
        const QString key = keyText(args[0]);
        // The string carries raw image bytes with their length, so zeros inside are kept. This is
        // only a view into the argument; the QByteArray below makes the copy.
        const std::string_view bits = args[1]->pbstrVal->bytes();
        // The record's name is "icons\" or "thumbnails\" and the image's own name.
        const QString name = key.mid(key.lastIndexOf(QLatin1Char('\\')) + 1);
        const QString stored =
            AddImageBytes(name, QByteArray(bits.data(), qsizetype(bits.size())), QString());
        // An image that could not be stored maps to nothing: its nodes keep their keys.
        if (m_imageKeys && !stored.isEmpty())
            m_imageKeys->insert(key, stored);
        break;
    }
    case araccess::dispidGetArImageBits: {
        if (args.size() < 2 || args[1]->vt != (VT_BYREF | VT_BSTR) || !args[1]->pbstrVal)
            break;
        // The saving direction: the writer asks for each picture by key and receives its bytes,
        // with the count passed along so that zeros do not cut them short.
        const QByteArray bytes = ImageBytes(keyText(args[0]));
        *args[1]->pbstrVal = Bstr::fromBytes(bytes.constData(), std::size_t(bytes.size()));
        break;
    }
    default:
        break;
    }
}

// ---- open

bool CQuillmapDoc::onOpenDocument(const QString& path)
{
    // Must come first, because openAccess fails without a bound control.
    BindControl();
    // Opened for reading only: Linux has no share modes, so the file is not locked.
    const QByteArray native = QFile::encodeName(path);
    // The descriptor is never read from; LoadTreeFile opens the file by path. Opening it here
    // yields the system's reason for a failure while the present contents are still untouched.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since loading the message text could change errno.
        const int err = errno;
        plat::appfw::messageBox(plat::appfw::loadString(plat::appfw::IDS_FW_FAILED_TO_OPEN_DOC) +
                                    QLatin1Char('\n') +
                                    QString::fromStdString(plat::fs::systemErrorText(err)),
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        return false;
    }
    int result = 0;
    try {
        plat::appfw::WaitCursor wait;
        deleteContents();
        result = LoadTreeFile(path);
    } catch (const plat::appfw::Exception&) {
        // LoadTreeFile reports its own read failures and returns 0, so this handles exceptions
        // that come from outside its guarded part, such as from deleteContents.
        showCannotOpen(path);
        result = 0;
    }
    ::close(fd);
    if (!result)
        return false;
    AdviseControlEvents();
    m_undo->saved();
    // The bits are added to the current style, so the others keep their values.
    m_arx->SetStyle(m_arx->GetStyle() | 0x2A);
    return true;
}

// Reads a published container into the control. Returns 1 on success and 0 otherwise; the caller
// has to empty the document beforehand and connect the control's events afterwards.
int CQuillmapDoc::LoadTreeFile(const QString& path)
{
    AccessSession session;
    if (!startAccess(araccess::CLSID_QmkArx, &araccess::kQmkArxEventsTable, session,
                     [&] { showCannotOpen(path); }))
        return 0;
    // Set before ReadURL, because onAccessEvent looks at it to choose how pictures are loaded.
    m_container = session.access;
    m_imageKeys = std::make_unique<QHash<QString, QString>>();
    // A new budget and a zero error count for each read, so an earlier file cannot count against
    // this one.
    m_readPixels = std::make_unique<plat::imaging::PixelBudget>();
    m_readErrors = 0;
    int result = 0;
    try {
        check(m_container->ReadURL(bstr(path), 0, 0));
        // The reader may go on past an error it reported; the read failed all the same.
        if (m_readErrors)
            throw plat::appfw::ComError(E_FAIL);
        Bstr base;
        check(m_container->get_BaseContentURL(&base));
        // Kept for later: onSaveDocument and ExportFiles write the same base address back.
        m_baseContentUrl = qstr(base);
        CollectTreeUses(0, 0);
        result = 1;
    } catch (const plat::appfw::Exception&) {
        showCannotOpen(path);
    }
    m_imageKeys.reset();
    // The events are disconnected before m_container is cleared; an event arriving in between
    // would otherwise no longer be taken for a container's. This runs after failures caught above
    // as well.
    session.end();
    m_container = nullptr;
    return result;
}

// Reads an XML tree into the control. Unlike LoadTreeFile it goes on after a failed read, because
// the control may already hold part of the tree: uses are counted again and the control's events
// reconnected before 0 is returned.
int CQuillmapDoc::ImportXmlFile(const QString& path)
{
    AccessSession session;
    if (!startAccess(araccess::CLSID_ArfArx, &araccess::kArfArxEventsTable, session,
                     [&] { showCannotOpen(path); }))
        return 0;
    m_xml = session.access;
    const QString folder = folderOf(path);
    if (!folder.isEmpty())
        m_xmlFolder = folder;
    // Both tallies are emptied here and filled again from the finished tree by CollectTreeUses, so
    // old uses are not added to new ones.
    ClearColorUses();
    ResetImageUses();
    // The reader removes nodes while it reads: their uses were never counted.
    UnadviseControlEvents();
    m_imageKeys = std::make_unique<QHash<QString, QString>>();
    m_readPixels = std::make_unique<plat::imaging::PixelBudget>();
    m_readErrors = 0;
    int result = 1;
    try {
        check(m_xml->ReadURL(bstr(path), 0, 0));
        if (m_readErrors)
            throw plat::appfw::ComError(E_FAIL);
        Bstr base;
        check(m_xml->get_BaseContentURL(&base));
        m_baseContentUrl = qstr(base);
    } catch (const plat::appfw::Exception&) {
        showCannotOpen(path);
        result = 0;
    }
    // Ended before the loop over m_imageKeys, since an image event during the loop would insert
    // into the table being walked.
    session.end();
    try {
        CollectTreeUses(0, 0);
        // Pictures added under keys whose images were stored under other names now live under
        // those names (the post-open pass made them).
        for (auto it = m_imageKeys->cbegin(); it != m_imageKeys->cend(); ++it)
            if (it.key() != it.value())
                removePicture(it.key());
    } catch (const plat::appfw::Exception&) {
        // A failed read has already shown its message; testing the result keeps one import to one
        // message.
        if (result)
            showCannotOpen(path);
        result = 0;
    }
    // Pairs with the disconnection before the read and is reached on both outcomes, so the
    // control's events are connected again even after an error.
    AdviseControlEvents();
    m_imageKeys.reset();
    m_xml = nullptr;
    return result;
}

// ---- save

bool CQuillmapDoc::onSaveDocument(const QString& path)
{
    // doSave passes a name that is already complete, which this leaves unchanged; a direct caller
    // may pass a bare one.
    const QString target = withContainerExtension(path);
    AccessSession session;
    if (!startAccess(araccess::CLSID_QmkArx, &araccess::kQmkArxEventsTable, session, [&] {
            plat::appfw::messageBox(kIdsOperationFailed,
                                    plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        }))
        return false;
    m_container = session.access;
    HRESULT written = S_OK;
    plat::com::ErrorRecord failure;
    {
        // The block ends before failOperation is called, so the wait cursor is gone when the
        // message box appears.
        plat::appfw::WaitCursor wait;
        // The base address has to be in place before the tree is written. If setting it fails,
        // WriteFile is skipped and that failure is the one reported.
        HRESULT hr = m_container->put_BaseContentURL(bstr(m_baseContentUrl));
        if (SUCCEEDED(hr))
            hr = written = m_container->WriteFile(bstr(target), 0, 0);
        if (FAILED(hr)) {
            // Taken right after the failing call, because the later calls that close the session
            // could replace the error information.
            plat::com::takeErrorInfo(failure);
            written = hr;
        }
    }
    // Everything is released before the result is looked at, since failOperation leaves by
    // exception. False is returned only when the access object could not be started; a failed
    // write always throws.
    session.end();
    m_container = nullptr;
    if (FAILED(written))
        failOperation(target, failure);
    m_undo->saved();
    return true;
}

// Saves under `path`, or asks for a name when it is empty. With `replace` the document takes over
// the new path; without it a copy is written and the document keeps its own. Returns false when
// the user cancels or the access object cannot be started.
bool CQuillmapDoc::doSave(const QString& path, bool replace)
{
    QString target = path;
    if (target.isEmpty()) {
        plat::appfw::FileDialogRequest request;
        request.mode = plat::appfw::FileDialogRequest::Mode::Save;
        request.title = plat::appfw::loadString(replace ? plat::appfw::IDS_FW_SAVE_AS
                                                        : plat::appfw::IDS_FW_SAVE_COPY_AS);
        request.overwritePrompt = true;
        request.pathMustExist = true;
        request.defaultExtension = QStringLiteral("qmk");
        if (auto* t = docTemplate())
            request.filter = t->qtFilter();
        request.initialPath = pathName();
        if (request.initialPath.isEmpty() && replace) {
            QString name = title();
            // An unnamed document proposes its title up to the first character unsuited to a file
            // name or address: "Plan #2" is cut at index 4 and becomes "Plan" with the container
            // suffix.
            const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[ #%;/\\\\]")));
            if (cut >= 0)
                name.truncate(cut);
            request.initialPath = name + plat::appfw::loadString(kIdsQmkSuffix);
        }
        auto* app = plat::appfw::Application::instance();
        std::optional<QString> chosen = plat::appfw::presenter().fileDialog(
            app ? static_cast<QWidget*>(app->mainWindow()) : nullptr, request);
        if (!chosen || chosen->isEmpty())
            return false;
        target = *chosen;
    }
    // The document's path names the file written, extension included.
    target = withContainerExtension(target);
    try {
        if (!onSaveDocument(target))
            return false;
    } catch (const plat::appfw::UserException&) {
        // The failed write may have left its temporary file behind. The exception is then passed
        // on, so the command is still abandoned and the path below stays unchanged.
        removeLeftoverSaves(target);
        throw;
    }
    if (replace)
        setPathName(target);
    return true;
}

// ---- export

void CQuillmapDoc::OnExportXml()
{
    plat::appfw::FileDialogRequest request;
    request.mode = plat::appfw::FileDialogRequest::Mode::Save;
    request.title = plat::appfw::loadString(kIdsExportXmlTitle);
    request.filter = plat::appfw::qtFilter(plat::appfw::loadString(kIdsXmlFilter));
    request.defaultExtension = QStringLiteral(".qmf");
    request.overwritePrompt = true;
    std::optional<QString> chosen = plat::appfw::presenter().fileDialog(nullptr, request);
    if (!chosen || chosen->isEmpty())
        return;
    // Stays up for the pictures as well as the tree. The result is not needed, as ExportFiles
    // tells the user about failures itself.
    plat::appfw::WaitCursor wait;
    ExportFiles(*chosen);
}

// Writes the tree first and then, as JPEG files beside it, the pictures found in the document's
// collection. True means the tree was written; pictures that could not be are listed in one
// closing message and do not change the result.
bool CQuillmapDoc::ExportFiles(const QString& path)
{
    BindControl();
    AccessSession session;
    // No event table is passed, so no sink is connected and the writer cannot ask for pictures;
    // the loop below writes them.
    if (!startAccess(araccess::CLSID_ArfArx, nullptr, session, [&] {
            plat::appfw::messageBox(kIdsOperationFailed,
                                    plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        }))
        return false;
    m_xml = session.access;
    m_xmlFolder = folderOf(path);
    HRESULT hr = m_xml->put_BaseContentURL(bstr(m_baseContentUrl));
    if (SUCCEEDED(hr))
        hr = m_xml->WriteFile(bstr(path), 0, 0);
    if (FAILED(hr)) {
        plat::com::ErrorRecord record;
        plat::com::takeErrorInfo(record);
        // Cleared here because failOperation throws and the line at the end is not reached.
        m_xml = nullptr;
        failOperation(path, record);
    }

    ComPtr<arbrix::IArImages> images;
    check(need(m_data)->get_Images(images.put()));
    LONG count = 0;
    check(need(images)->get_Count(&count));
    bool askAgain = true;
    bool replaceAll = false;
    QStringList notExported;
    const auto report = [&](const QString& target, const QString& reason) {
        notExported << QDir::toNativeSeparators(target) + QStringLiteral(": ") + reason;
    };
    for (LONG i = 0; i < count; ++i) {
        // Goes in as an index and comes back as the image's key. Images whose key is not a string
        // are passed over.
        Variant key{LONG(i)};
        check(images->FindKey(&key));
        if (key.vt != VT_BSTR)
            continue;
        const QString name = qstr(key.bstrVal);
        const CImageEntry* entry = m_images->Lookup(name);
        if (!entry)
            continue;
        // Pictures are written into the chosen folder itself and nowhere else: by a plain file
        // name, never through a link that stands in its place.
        const QString target = m_xmlFolder + name;
        // The cleaned name is only compared, never used: a picture is reported and skipped rather
        // than written under a name it does not have.
        if (internal::plainFileName(name) != name) {
            report(target, plat::appfw::loadString(kIdsNotPlainName));
            continue;
        }
        // Tested before isFile, which follows links and would take a link to a file for the file
        // itself.
        if (QFileInfo(target).isSymLink()) {
            report(target, plat::appfw::loadString(kIdsLinkInPlace));
            continue;
        }
        // A target that does not exist is written without asking, whatever was answered before.
        // After "no" for all, askAgain and replaceAll are both false: later existing files are
        // skipped, new ones still written.
        bool write = true;
        if (QFileInfo(target).isFile()) {
            if (askAgain) {
                const QString text = plat::appfw::formatPrintf(
                    plat::appfw::loadString(kIdsFileExists), {QDir::toNativeSeparators(target)});
                const ExportReplaceAnswer answer =
                    m_replacePrompt ? m_replacePrompt(text) : askExportReplace(text);
                write = answer.replace;
                if (answer.applyToAll) {
                    askAgain = false;
                    replaceAll = answer.replace;
                }
            } else {
                write = replaceAll;
            }
        }
        if (!write)
            continue;
        plat::imaging::SaveOptions options;
        // The link test above can be outdated by the time of writing, so the writer refuses links
        // too. That refusal comes back as ELOOP and gets the same message.
        options.links = plat::fs::Links::refuse;
        const plat::imaging::SaveOutcome saved =
            plat::imaging::saveJpeg(target, entry->image(), 100, options);
        switch (saved.status) {
        case plat::imaging::ImagingStatus::Ok:
            break;
        case plat::imaging::ImagingStatus::TooLarge:
            report(target, plat::appfw::loadString(kIdsTooLargeForJpeg));
            break;
        // The specific codes come before the general system text. An error of 0 means the system
        // reported nothing, so the picture itself could not be encoded.
        default:
            if (saved.error == ELOOP)
                report(target, plat::appfw::loadString(kIdsLinkInPlace));
            else if (saved.error == EINVAL)
                report(target, plat::appfw::loadString(kIdsSpecialInPlace));
            else if (saved.error != 0)
                report(target, QString::fromStdString(plat::fs::systemErrorText(saved.error)));
            else
                report(target, plat::appfw::loadString(kIdsNotEncoded));
            break;
        }
    }
    m_xml = nullptr;
    if (!notExported.isEmpty())
        plat::appfw::messageBox(plat::appfw::formatString1(plat::appfw::loadString(kIdsNotExported),
                                                           notExported.join(QLatin1Char('\n'))),
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    return true;
}

} // namespace qm::studio
