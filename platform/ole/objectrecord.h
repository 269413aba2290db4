// SPDX-License-Identifier: MIT
// Object records: an object written into a stream as its class identifier followed by its own
// saved state, and read back into a new object of that class. The standard font and picture
// are made here without any module; other classes are made through the registry and load
// themselves through IPersistStream.
//
//   plat::ole::saveObjectRecord(stream, font.get());          // 16 bytes of class, then the font
//   ComPtr<IFontDisp> back;
//   HRESULT h = plat::ole::loadObjectRecord(stream, IFontDisp::iid, back.putVoid());
//   // S_OK and null: the record said "no object"
#pragma once

#include "platform/com/persist.h"
#include "platform/com/stream.h"

namespace plat::ole {

// The class of the standard picture object, as persisted streams name it.
inline constexpr CLSID CLSID_StdPicture = com::guid("0BE35204-8F91-11CE-9DE3-00AA004BB851");

// Writes `object` as a record: its class, then its state. A null object writes 16 zero bytes.
// The standard font and picture are written in their published forms: the font's bytes
// (saveFontBytes), the picture as "lt\0\0", a 32-bit length and the image file (ICO for an icon,
// BMP for a bitmap; length 0 for none). Any other object must offer IPersistStream (else that
// query's failure is answered); a failing write answers its failure.
HRESULT saveObjectRecord(IStream* stream, IUnknown* object);

// Reads one record and makes its object, answering interface `iid` in `*object` (the caller's
// reference); a null class identifier gives S_OK and null. A stream that ends inside the record
// answers STG_E_READFAULT; a class this process cannot make answers E_FAIL (the object's bytes
// have no length of their own, so the caller cannot read past them); the object's own load
// failure is answered as it comes.
HRESULT loadObjectRecord(IStream* stream, REFIID iid, void** object);

// Reads exactly `size` bytes; STG_E_READFAULT when the stream ends first.
HRESULT readExactly(IStream* stream, void* bytes, ULONG size);

} // namespace plat::ole
