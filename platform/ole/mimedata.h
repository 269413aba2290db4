// SPDX-License-Identifier: MIT
// Data objects and Qt's MIME data, both ways, for drag and drop and the clipboard.
//
//   // drag source: what the control offers becomes the QDrag's data
//   drag->setMimeData(plat::ole::mimeDataFromDataObject(offered.get()).release());
//   // drop target: what arrives is read through IDataObject
//   ComPtr<IDataObject> incoming = plat::ole::dataObjectFromMimeData(*event->mimeData());
//
// Formats map as follows: CF_UNICODETEXT and CF_TEXT to text/plain; CF_HDROP to the local files
// of text/uri-list; "UniformResourceLocator" to its first other URL; "HTML Format" to text/html
// (the header's SourceURL to chromium/x-source-url; the other way it is read from
// text/x-moz-url-priv or chromium/x-source-url); CF_BITMAP and CF_DIB to an image; any other
// private format to a MIME type named after it: its own name when the name is a MIME type
// ("text/html"), else application/x-quillmap-clipformat;value="Name". Metafiles and palettes do
// not travel.
#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/ole/dataobject.h"

class QMimeData;

namespace plat::ole {

// The MIME type a private format travels as; empty for a standard or unknown format.
QString mimeTypeOfFormat(UINT format);

// The formats `mime` offers as a data object offers them (see dataObjectFromMimeData), each
// once, in a fixed order.
std::vector<FORMATETC> formatsOfMimeData(const QMimeData& mime);

// A new handle of `mime`'s data in `format` (a global block; a bitmap for CF_BITMAP and CF_DIB),
// owned by the caller; 0 when `mime` does not offer the format or memory runs out.
HANDLE handleFromMimeData(const QMimeData& mime, CLIPFORMAT format);

// Adds the data of one medium in `format` to `mime` (a copy: the medium stays the caller's).
// False, and `mime` unchanged, for a format or medium without a MIME form.
bool addMediumToMimeData(QMimeData& mime, CLIPFORMAT format, const STGMEDIUM& medium);

// "HTML Format" text: the header (Version, StartHTML, EndHTML, StartFragment, EndFragment, and
// SourceURL when `sourceUrl` is not empty), then `html` in UTF-8. Markup that is a whole document
// is kept as it stands, its fragment between the StartFragment and EndFragment comments or else
// inside its body; other markup is wrapped in html and body elements with those comments. The
// offsets count bytes from the start of the text. No terminating NUL.
QByteArray htmlFormatFromHtml(const QString& html, const QString& sourceUrl);

// The HTML of "HTML Format" text (from StartHTML to EndHTML, read as UTF-8; text up to a NUL) and,
// in `sourceUrl` when not null, its SourceURL line (empty without one). Offsets inside the header
// or past the text are ignored: the HTML then runs from the end of the header lines to the end of
// the text.
QString htmlFromHtmlFormat(const QByteArray& text, QString* sourceUrl = nullptr);

// The page `mime`'s HTML was copied from, as browsers note it (text/x-moz-url-priv, in UTF-16 or
// UTF-8, else chromium/x-source-url); empty when neither is there.
QString sourceUrlOfMimeData(const QMimeData& mime);

// The first URL of `mime`'s text/uri-list that is not a local file, as its line stands (comment
// lines skipped); empty when there is none.
QByteArray firstWebUrlOfMimeData(const QMimeData& mime);

// MIME data holding every format `data` offers that has a MIME form; the caller owns it. An
// object that offers nothing, or null, gives empty MIME data.
std::unique_ptr<QMimeData> mimeDataFromDataObject(IDataObject* data);

// A data object over a copy of `mime`: it offers text as CF_UNICODETEXT and CF_TEXT, local file
// URLs as CF_HDROP, the first other URL as "UniformResourceLocator", text/html as "HTML Format",
// an image as CF_BITMAP and CF_DIB (all TYMED_HGLOBAL, bitmaps TYMED_GDI), and every other MIME
// type as the private format of its name. Each GetData hands out a new medium
// the caller owns. SetData adds a format (the object takes the medium only with `release`).
com::ComPtr<IDataObject> dataObjectFromMimeData(const QMimeData& mime);

} // namespace plat::ole
