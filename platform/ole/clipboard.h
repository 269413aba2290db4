// SPDX-License-Identifier: MIT
// The system clipboard, opened by one window at a time, over Qt's clipboard.
//
//   // copy: the handle becomes the clipboard's
//   if (OpenClipboard(view.hwnd())) {
//       EmptyClipboard();
//       SetClipboardData(RegisterClipboardFormat(u"Quillmap Studio 3.0"),
//                        reinterpret_cast<HANDLE>(block));
//       plat::ole::setClipboardMimeData(QStringLiteral("text/html"), html);
//       CloseClipboard(); // what was set goes on Qt's clipboard now
//   }
//   // paste: the handle stays the clipboard's until it is closed; copy what is needed
//   if (OpenClipboard(view.hwnd())) {
//       HGLOBAL block = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
//       ...
//       CloseClipboard();
//   }
//
// Formats map to MIME types as platform/ole/mimedata.h says; a private format such as
// "Quillmap Studio 3.0" travels between processes as its MIME type. The window that emptied the
// clipboard is its owner for as long as the data it put there stands: until another program, or
// a Qt widget of this one, replaces it. Everything here runs on the thread of the
// QGuiApplication; without one the clipboard cannot be opened.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/ole/dataobject.h"
#include "platform/ui/messages.h"

inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = hr(0x800401D0);

// Opens the clipboard for `owner` (null: for no window). FALSE when it is open for another
// window or there is no QGuiApplication; TRUE when it is already open for the same one.
BOOL OpenClipboard(HWND owner);

// Closes the clipboard. Data set since EmptyClipboard is put on Qt's clipboard now, the window
// that opened it becoming its owner. FALSE when the clipboard was not open.
BOOL CloseClipboard();

// Starts new clipboard data while the clipboard is open: what SetClipboardData and
// setClipboardMimeData add until CloseClipboard replaces what the clipboard holds (nothing added
// leaves it empty). FALSE when the clipboard is not open.
BOOL EmptyClipboard();

// Adds `data` in `format` to the new data begun by EmptyClipboard. On success the clipboard owns
// the handle (a global block, or a bitmap for CF_BITMAP and CF_DIB; it is freed here) and the
// handle is answered; on failure 0, and the handle stays the caller's: when the clipboard is not
// open or not emptied, `data` is 0, or the format has no MIME form (metafiles, palettes).
HANDLE SetClipboardData(UINT format, HANDLE data);

// The clipboard's data in `format` (a global block, or a bitmap for CF_BITMAP and CF_DIB) while
// it is open; 0 when it is not open or does not offer the format. The handle belongs to the
// clipboard: it stays valid until CloseClipboard, and must not be freed.
HANDLE GetClipboardData(UINT format);

// TRUE when the clipboard offers `format`; it need not be open.
BOOL IsClipboardFormatAvailable(UINT format);

// The window that owns the data on the clipboard while that data stands and the window lives;
// null once the data was replaced, or when it was put for no window.
HWND GetClipboardOwner();

// A data object over a copy of what the clipboard holds now; the caller owns it. E_INVALIDARG for
// a null `out`, CLIPBRD_E_CANT_OPEN without a QGuiApplication.
HRESULT OleGetClipboard(IDataObject** out);

namespace plat::ole {

// Adds `bytes` as MIME type `type` to the new data begun by EmptyClipboard, beside the formats of
// SetClipboardData (a text/html, text/uri-list or image/png form of a private block). False when
// the clipboard is not open and emptied, or `type` is empty.
bool setClipboardMimeData(const QString& type, const QByteArray& bytes);

} // namespace plat::ole
