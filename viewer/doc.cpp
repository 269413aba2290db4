// SPDX-License-Identifier: MIT
// Reading a tree file into the view's control through the access module, the images it carries,
// the status pane, Save As and Send.
#include "viewer/doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

#include "araccess/events.h"
#include "araccess/typelib.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/images.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "hostcommon/comcalls.h"
#include "hostcommon/mail.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/format.h"
#include "platform/appfw/frameworkstrings.h"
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
#include "platform/gdi/color.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/imaging/imaging.h"
#include "viewer/app.h"
#include "viewer/view.h"

namespace qm::viewer {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

constexpr unsigned kIdsNodes = 104;            // "%1!d! nodes\n"
constexpr unsigned kIdsNodesSpotlighted = 105; // "%1!d! nodes, %2!d! spotlighted\n"
constexpr unsigned kIdsMailBody = 133;
constexpr unsigned kIdsMailSubject = 134;
constexpr unsigned kIdsNoFileOpened = 139; // "No file opened"
// The viewer's mail messages: the mail program cannot be reached, attach the file yourself.
constexpr MailStrings kMailStrings{116, 131};

constexpr DWORD kAccessContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// A status text up to its line end.
QString firstLine(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

// The text of an event's key argument (a VARIANT by reference holding a string).
QString keyText(const Variant* arg)
{
    const Variant* v = arg && arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg;
    return v && v->vt == VT_BSTR ? qstr(v->bstrVal) : QString();
}

// The framework's report of a file that could not be loaded: its default text and the reason.
void showFailedLoad(int err)
{
    QString text = plat::appfw::loadString(plat::appfw::IDS_FW_FAILED_TO_OPEN_DOC);
    if (err != 0)
        text += QLatin1Char('\n') + QString::fromStdString(plat::fs::systemErrorText(err));
    plat::appfw::messageBox(text, plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
}

// The description a failure carries, empty when none.
QString describe(const plat::appfw::Exception& e)
{
    if (auto* com = dynamic_cast<const plat::appfw::ComError*>(&e))
        return QString::fromStdString(com->description());
    if (auto* dispatch = dynamic_cast<const plat::appfw::DispatchException*>(&e))
        return QString::fromStdString(dispatch->description());
    return {};
}

// A file held open for reading under a read lock of its own open file description: no other
// description may write-lock it meanwhile, and one that holds a write lock keeps it from being
// opened. A folder or anything else that is not a regular file is refused.
class LockedFile {
public:
    explicit LockedFile(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        if (native.isEmpty()) {
            m_error = ENOENT;
            return;
        }
        m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
            fail(errno);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            fail(EISDIR);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            fail(EINVAL);
            return;
        }
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0; // the whole file, however it grows
        if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0)
            fail(errno == EAGAIN ? EACCES : errno);
    }
    ~LockedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd); // the lock goes with the description
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }

private:
    void fail(int err)
    {
        m_error = err;
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    int m_error = 0;
};

} // namespace

CDrifterDoc::CDrifterDoc()
{
    onCommand(
        kCmdSendToFriend, [this] { OnSendToFriend(); },
        [this](plat::appfw::CmdUI& ui) { ui.enable(!pathName().isEmpty()); });
    onUpdate(kCmdFileSaveAs, [this](plat::appfw::CmdUI& ui) { ui.enable(!pathName().isEmpty()); });
    onUpdate(kNodesPane, [this](plat::appfw::CmdUI& ui) { UpdateStatusText(ui); });
}

CDrifterDoc::~CDrifterDoc() = default;

qm::CArX* CDrifterDoc::GetControl()
{
    CDrifterView* view = views().empty() ? nullptr : dynamic_cast<CDrifterView*>(views().front());
    if (!view)
        return nullptr;
    // Until the view's first data exchange its wrapper holds no control.
    if (!view->arx().isBound())
        view->updateData(false);
    return view->arx().isBound() ? &view->arx() : nullptr;
}

bool CDrifterDoc::onNewDocument()
{
    return Document::onNewDocument();
}

void CDrifterDoc::deleteContents()
{
    if (qm::CArX* arx = GetControl()) {
        auto graph = arx->GetGraph().as<arbrix::IArGraph>();
        check(need(graph)->Clear());
        auto data = arx->GetData().as<arbrix::IArDataStandard>();
        ComPtr<arbrix::IArImages> images;
        check(need(data)->get_Images(images.put()));
        check(need(images)->Clear());
        const OLE_COLOR workspace = plat::gdi::GetSysColor(COLOR_APPWORKSPACE);
        arx->SetBackColor(workspace);
        arx->SetCaption(QString());
        auto painter = arx->GetPainter().as<arbrix::IArPainterStandard>();
        check(need(painter)->put_RootMarkerColor(workspace));
    }
    setPathName(QString(), false);
}

// ---- reading

bool CDrifterDoc::onOpenDocument(const QString& path)
{
    LockedFile file(path);
    if (!file.isOpen()) {
        showFailedLoad(file.error());
        return false;
    }
    bool result = false;
    try {
        result = readLocked(path);
    } catch (const plat::appfw::Exception& e) {
        // A failure before the read (clearing the control, making or binding the access
        // object): nothing was read.
        const QString description = describe(e);
        if (!dynamic_cast<const plat::appfw::UserException*>(&e))
            plat::appfw::messageBox(
                description.isEmpty()
                    ? plat::appfw::loadString(plat::appfw::IDS_FW_FAILED_TO_OPEN_DOC)
                    : description,
                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        result = false;
    }
    if (m_sink)
        m_sink = nullptr;
    m_access = nullptr;
    setModifiedFlag(false);
    return result;
}

bool CDrifterDoc::readLocked(const QString& path)
{
    deleteContents();
    setModifiedFlag(true);
    qm::CArX* arx = GetControl();
    if (!arx)
        return false;

    CDrifterApp* app = CDrifterApp::instance();
    // A missing or outdated module: its message, then the program closes.
    const auto modulesMissing = [app] {
        if (!app || app->CheckRequiredModules())
            return false;
        app->PostQuit();
        return true;
    };

    ComPtr<IUnknown> object;
    const HRESULT created = plat::com::CoCreateInstance(
        araccess::CLSID_QmkArx, nullptr, kAccessContext, IUnknown::iid, object.putVoid());
    if (FAILED(created) && created != E_NOINTERFACE) {
        // An access class that cannot be made is most often a module that is not installed:
        // naming it tells the user more than blaming the file would.
        if (modulesMissing())
            return false;
        check(created);
    }
    if (!object)
        return false;
    // An in-process object runs from its creation: nothing more to start.
    auto access = object.as<araccess::IArAccess>();
    if (!access)
        return false;
    m_access = access;

    if (modulesMissing()) {
        m_access = nullptr;
        return false;
    }

    auto controlUnknown = ComPtr<IDispatch>(arx->dispatch()).as<IUnknown>();
    auto controlDispatch = controlUnknown.as<IDispatch>();
    check(access->putref_Ar(need(controlDispatch)));

    m_sink = plat::com::makeObject<plat::com::EventSink>(
        araccess::kQmkArxEventsTable,
        [this](const plat::com::DispEntry& event, std::span<Variant* const> args) -> HRESULT {
            return onAccessEvent(event.dispid, args);
        });
    auto container = access.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (!container ||
        FAILED(container->FindConnectionPoint(araccess::IID_IQmkArxEvents, point.put())) ||
        FAILED(point->Advise(m_sink.get(), &cookie)))
        return false;

    m_readError.clear();
    m_readPixels = std::make_unique<plat::imaging::PixelBudget>();
    bool ok = false;
    {
        plat::appfw::WaitCursor wait;
        QString description;
        HRESULT hr = access->ReadURL(bstr(path), 0, 0);
        Bstr base;
        if (SUCCEEDED(hr))
            hr = access->get_BaseContentURL(&base);
        if (FAILED(hr)) {
            plat::com::ErrorRecord record;
            if (plat::com::takeErrorInfo(record))
                description = qstr(record.description);
        }
        if (FAILED(hr)) {
            if (description.isEmpty())
                description = m_readError;
            if (!description.isEmpty())
                plat::appfw::messageBox(description, plat::appfw::MB_OK);
        } else {
            m_baseContentUrl = qstr(base);
            ok = true;
        }
    }
    point->Unadvise(cookie);
    return ok;
}

HRESULT CDrifterDoc::onAccessEvent(DISPID dispid, std::span<Variant* const> args)
{
    // No exception may go back into the access object.
    try {
        switch (dispid) {
        case araccess::dispidErrorReading:
            // The first reading error ends the read. A report the reader makes after the tree
            // stands (orphaned records) leaves the read a success: ReadURL answers for it.
            if (m_readError.isEmpty() && args.size() > 2 && args[2]->vt == VT_BSTR)
                m_readError = qstr(args[2]->bstrVal);
            if (args.size() > 4 && args[4]->vt == (VT_BYREF | VT_BOOL) && args[4]->pboolVal)
                *args[4]->pboolVal = VARIANT_FALSE;
            break;
        case araccess::dispidLoadArImage:
            // The container carries its images: they come as SetArImageBits.
            if (args.size() > 1 && args[1]->vt == (VT_BYREF | VT_BOOL) && args[1]->pboolVal)
                *args[1]->pboolVal = VARIANT_TRUE;
            break;
        case araccess::dispidSetArImageBits:
            if (args.size() > 1)
                OnSetImageBits(args[0], args[1]);
            break;
        default:
            // GetArImageBits: the viewer never writes a tree.
            break;
        }
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

void CDrifterDoc::OnSetImageBits(const Variant* key, const Variant* bits)
{
    if (bits->vt != (VT_BYREF | VT_BSTR) || !bits->pbstrVal)
        return;
    const std::string_view data = bits->pbstrVal->bytes();
    const QByteArrayView bytes(data.data(), qsizetype(data.size()));
    plat::imaging::ImageInfo info;
    plat::imaging::ImageDescriptor image;
    // A picture past the document's budget is not decoded: a few bytes that claim huge pictures
    // do not take the machine's memory.
    if (plat::imaging::readImageInfo(bytes, &info) != plat::imaging::ImagingStatus::Ok ||
        (m_readPixels && !m_readPixels->take(info, bytes.size())) ||
        plat::imaging::prepareImage(&image, info.width, info.height, info.bitsPerPixel) !=
            plat::imaging::ImagingStatus::Ok ||
        plat::imaging::loadImage(bytes, &image) != plat::imaging::ImagingStatus::Ok)
        return;
    // A container's keys carry a folder part ("thumbnails\photo.jpg"); nodes name the image
    // alone.
    const QString text = keyText(key);
    AddImageToControl(text.mid(text.lastIndexOf(QLatin1Char('\\')) + 1), image);
    // The descriptor goes here: the picture holds its own counted copy of the pixels.
}

bool CDrifterDoc::AddImageToControl(const QString& key, const plat::imaging::ImageDescriptor& image)
{
    qm::CArX* arx = GetControl();
    const QImage* pixels = image.hasImage() ? plat::gdi::bitmapImage(image.bitmap()) : nullptr;
    if (!arx || !pixels)
        return false;
    ComPtr<IPicture> picture;
    if (FAILED(plat::gdi::createPictureFromImage(*pixels, picture.put())) || !picture)
        return false;
    auto pictureDisp = picture.as<IPictureDisp>();
    auto data = arx->GetData().as<arbrix::IArDataStandard>();
    ComPtr<arbrix::IArImages> images;
    if (!pictureDisp || !data || FAILED(data->get_Images(images.put())) || !images)
        return false;
    if (FAILED(
            images->Add(Variant(static_cast<IDispatch*>(pictureDisp.get())), Variant(bstr(key))))) {
        plat::com::ErrorRecord record;
        plat::com::takeErrorInfo(record);
        return false;
    }
    return true;
}

// ---- Save As and Send

bool CDrifterDoc::onSaveDocument(const QString& path)
{
    auto fail = [](int err) {
        plat::appfw::messageBox(plat::appfw::loadString(plat::appfw::IDS_FW_FAILED_TO_SAVE_DOC) +
                                    QLatin1Char('\n') +
                                    QString::fromStdString(plat::fs::systemErrorText(err)),
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        return false;
    };
    const QString source = pathName();
    if (source.isEmpty())
        return fail(ENOENT);
    const QByteArray nativeSource = QFile::encodeName(source);
    const int in = ::open(nativeSource.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return fail(errno);
    // The copy goes to a temporary file beside the target that replaces it only when whole, so
    // copying the open file onto itself keeps its bytes.
    plat::fs::AtomicFile out;
    int err = out.open(QFile::encodeName(path).toStdString());
    char buffer[65536];
    while (err == 0) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
        } else if (n == 0) {
            break;
        } else {
            err = out.write(buffer, std::size_t(n));
        }
    }
    ::close(in);
    if (err == 0)
        err = out.commit();
    else
        out.discard();
    if (err != 0)
        return fail(err);
    setModifiedFlag(false);
    return true;
}

void CDrifterDoc::OnSendToFriend()
{
    const QString subject = plat::appfw::loadString(kIdsMailSubject);
    const QString body = plat::appfw::loadString(kIdsMailBody);
    const QString attachment = pathName();
    SendMailWithAttachment(kMailStrings, nullptr, &subject, &body, &attachment);
}

// ---- status pane

std::optional<QString> CDrifterDoc::StatusText()
{
    qm::CArX* arx = GetControl();
    if (!arx)
        return std::nullopt;
    if (pathName().isEmpty())
        return firstLine(plat::appfw::loadString(kIdsNoFileOpened));
    auto graph = arx->GetGraph().as<arbrix::IArGraph>();
    ComPtr<arbrix::IArGraphNodes> nodes;
    check(need(graph)->get_Nodes(nodes.put()));
    LONG count = 0;
    check(need(nodes)->get_Count(&count));
    auto spotlighted = arx->GetSpotlightedNodes().as<arbrix::IArSpotlightedNodes>();
    LONG marked = 0;
    check(need(spotlighted)->get_Count(&marked));
    if (marked == 0)
        return firstLine(
            plat::appfw::formatMessage(plat::appfw::loadString(kIdsNodes), {std::int64_t(count)}));
    return firstLine(plat::appfw::formatMessage(plat::appfw::loadString(kIdsNodesSpotlighted),
                                                {std::int64_t(count), std::int64_t(marked)}));
}

void CDrifterDoc::UpdateStatusText(plat::appfw::CmdUI& ui)
{
    std::optional<QString> text;
    try {
        text = StatusText();
    } catch (const plat::appfw::Exception&) {
        text.reset();
    }
    ui.enable(text.has_value());
    if (text)
        ui.setText(*text);
}

} // namespace qm::viewer
