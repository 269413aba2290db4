// SPDX-License-Identifier: MIT
// Data objects and Qt's MIME data, both ways, for drag and drop and the clipboard.
//
//   // drag source: what the control offers becomes the QDrag's data
//   drag->setMimeData(plat::ole::mimeDataFromDataObject(offered.get()).release());
//   // drop target: what arrives is read through IDataObject
//   ComPtr<IDataObject> incoming = plat::ole::dataObjectFromMimeData(*event->mimeData());
//
// Formats map as follows: CF_UNICODETEXT and CF_TEXT to text/plain; CF_HDROP to text/uri-list
// (local files); CF_BITMAP and CF_DIB to an image; a private format to a MIME type named after
// it: its own name when the name is a MIME type ("text/html"), else
// application/x-quillmap-clipformat;value="Name". Metafiles and palettes do not travel.
#pragma once

#include <memory>

#include <QString>

#include "platform/ole/dataobject.h"

class QMimeData;

namespace plat::ole {

// The MIME type a private format travels as; empty for a standard or unknown format.
QString mimeTypeOfFormat(UINT format);

// MIME data holding every format `data` offers that has a MIME form; the caller owns it. An
// object that offers nothing, or null, gives empty MIME data.
std::unique_ptr<QMimeData> mimeDataFromDataObject(IDataObject* data);

// A data object over a copy of `mime`: it offers text as CF_UNICODETEXT and CF_TEXT, local file
// URLs as CF_HDROP, an image as CF_BITMAP and CF_DIB (all TYMED_HGLOBAL, bitmaps TYMED_GDI), and
// every other MIME type as the private format of its name. Each GetData hands out a new medium
// the caller owns. SetData adds a format (the object takes the medium only with `release`).
com::ComPtr<IDataObject> dataObjectFromMimeData(const QMimeData& mime);

} // namespace plat::ole
