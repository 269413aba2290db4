// SPDX-License-Identifier: MIT
#include "platform/ole/clipboard.h"

#include <memory>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include "platform/ole/mimedata.h"

namespace {

struct ClipboardState {
    bool open = false;
    HWND opener = nullptr;
    // The data begun by EmptyClipboard in this opening; null when it was not emptied.
    std::unique_ptr<QMimeData> pending;
    // What this process put on Qt's clipboard, and for which window, while it stands. Only
    // compared, never read: Qt deletes it once the clipboard is replaced.
    const QMimeData* ours = nullptr;
    HWND owner = nullptr;
    // The handles GetClipboardData gave out, freed when the clipboard is closed.
    std::vector<STGMEDIUM> handedOut;
    QPointer<QClipboard> watched;

    ~ClipboardState() { freeHandedOut(); }

    void freeHandedOut()
    {
        for (STGMEDIUM& m : handedOut)
            ReleaseStgMedium(&m);
        handedOut.clear();
    }
};

ClipboardState& state()
{
    static ClipboardState s;
    return s;
}

QClipboard* qtClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    ClipboardState& s = state();
    if (clipboard && s.watched != clipboard) {
        s.watched = clipboard;
        s.ours = nullptr;
        s.owner = nullptr;
        // Forget our data as soon as Qt reports it replaced, before its address can be reused.
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard] {
            ClipboardState& st = state();
            if (st.ours && clipboard->mimeData(QClipboard::Clipboard) != st.ours) {
                st.ours = nullptr;
                st.owner = nullptr;
            }
        });
    }
    return clipboard;
}

// The data the clipboard offers now: the new data while it is being set, else Qt's.
const QMimeData* currentData()
{
    ClipboardState& s = state();
    if (s.open && s.pending)
        return s.pending.get();
    QClipboard* clipboard = qtClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

DWORD mediumOf(UINT format)
{
    switch (format) {
    case CF_BITMAP:
    case CF_DIB:
    case CF_PALETTE:
        return TYMED_GDI;
    case CF_METAFILEPICT:
        return TYMED_MFPICT;
    case CF_ENHMETAFILE:
        return TYMED_ENHMF;
    default:
        return TYMED_HGLOBAL;
    }
}

} // namespace

BOOL OpenClipboard(HWND owner)
{
    ClipboardState& s = state();
    if (!qtClipboard())
        return FALSE;
    if (s.open)
        return s.opener == owner ? TRUE : FALSE;
    s.open = true;
    s.opener = owner;
    s.pending.reset();
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = state();
    if (!s.open)
        return FALSE;
    s.open = false;
    s.freeHandedOut();
    if (s.pending) {
        QClipboard* clipboard = qtClipboard();
        if (!clipboard) {
            s.pending.reset();
            return TRUE;
        }
        QMimeData* data = s.pending.release();
        clipboard->setMimeData(data, QClipboard::Clipboard); // Qt owns it from here
        s.ours = data;
        s.owner = s.opener;
    }
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& s = state();
    if (!s.open)
        return FALSE;
    s.pending = std::make_unique<QMimeData>();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    ClipboardState& s = state();
    if (!s.open || !s.pending || !data || format == 0 || format > 0xFFFF)
        return 0;
    STGMEDIUM medium;
    medium.tymed = mediumOf(format);
    medium.handle = data;
    if (!plat::ole::addMediumToMimeData(*s.pending, CLIPFORMAT(format), medium))
        return 0;
    // The MIME data holds a copy; the handle was given to the clipboard, so it goes now.
    ReleaseStgMedium(&medium);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    ClipboardState& s = state();
    if (!s.open || format == 0 || format > 0xFFFF)
        return 0;
    const QMimeData* data = currentData();
    if (!data)
        return 0;
    HANDLE h = plat::ole::handleFromMimeData(*data, CLIPFORMAT(format));
    if (!h)
        return 0;
    STGMEDIUM medium;
    medium.tymed = mediumOf(format);
    medium.handle = h;
    s.handedOut.push_back(medium);
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    const QMimeData* data = currentData();
    if (!data || format == 0)
        return FALSE;
    for (const FORMATETC& f : plat::ole::formatsOfMimeData(*data))
        if (f.cfFormat == format)
            return TRUE;
    return FALSE;
}

HWND GetClipboardOwner()
{
    ClipboardState& s = state();
    QClipboard* clipboard = qtClipboard();
    if (!clipboard || !s.ours || clipboard->mimeData(QClipboard::Clipboard) != s.ours) {
        s.ours = nullptr;
        s.owner = nullptr;
        return nullptr;
    }
    return plat::ui::isWindow(s.owner) ? s.owner : nullptr;
}

HRESULT OleGetClipboard(IDataObject** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!qtClipboard())
        return CLIPBRD_E_CANT_OPEN;
    if (const QMimeData* data = currentData())
        *out = plat::ole::dataObjectFromMimeData(*data).detach();
    else
        *out = plat::ole::dataObjectFromMimeData(QMimeData()).detach();
    return S_OK;
}

namespace plat::ole {

bool setClipboardMimeData(const QString& type, const QByteArray& bytes)
{
    ClipboardState& s = state();
    if (!s.open || !s.pending || type.isEmpty())
        return false;
    s.pending->setData(type, bytes);
    return true;
}

} // namespace plat::ole
