// SPDX-License-Identifier: MIT
#include "platform/ole/objectrecord.h"

#include <cstring>
#include <string>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "platform/com/activation.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"

namespace plat::ole {

using com::ComPtr;

namespace {

// Stores an object in a stream as a class identifier followed by its state, and rebuilds it from
// there. saveObjectRecord tries the object as a font, then as a picture, then through
// IPersistStream; loadObjectRecord reads the identifier first and lets it choose the matching
// loader. No length covers a whole record, so a loader must consume exactly what was saved or
// whatever follows in the stream is misread. readExactly and writeAll turn short transfers into
// errors, and after a failure the stream stays where the last step left it.
constexpr char kPictureMagic[4] = {'l', 't', '\0', '\0'};

HRESULT writeAll(IStream* stream, const void* bytes, std::size_t size)
{
    ULONG written = 0;
    HRESULT h = stream->Write(bytes, ULONG(size), &written);
    if (FAILED(h))
        return h;
    // A stream may report success and still take fewer bytes, so the count is checked as well.
    return written == size ? S_OK : STG_E_WRITEFAULT;
}

// Appends the low byte first, whatever the machine's byte order: 310 (0x136) becomes 36 01 00 00.
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

std::uint32_t getU32(const unsigned char* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit after moving 24 bits.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The image a picture shows, with transparency where an icon's mask lets the background through.
QImage pictureImage(IPicture* picture, SHORT* type)
{
    *type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (FAILED(picture->get_Type(type)) || FAILED(picture->get_Handle(&handle)) || !handle)
        return {};
    if (*type == PICTYPE_BITMAP) {
        const QImage* image = gdi::bitmapImage(HBITMAP(handle));
        return image ? *image : QImage();
    }
    if (*type == PICTYPE_ICON) {
        auto* icon = gdi::GdiObject::fromHandleAs<gdi::IconObject>(HICON(handle));
        if (!icon)
            return {};
        // An image with its own alpha needs no mask, so the mask is applied only to the plain
        // colour image below.
        if (!icon->argb.isNull())
            return icon->argb;
        // The format must hold alpha before pixels can be cleared. Non-black mask pixels become
        // transparent, and colour pixels beyond a smaller mask stay as they are.
        QImage out = icon->color.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < out.height() && y < icon->mask.height(); ++y)
            for (int x = 0; x < out.width() && x < icon->mask.width(); ++x)
                if (qRed(icon->mask.pixel(x, y)) != 0)
                    out.setPixel(x, y, qRgba(0, 0, 0, 0));
        return out;
    }
    // Any other picture type yields a null image, which savePicture records with length 0.
    return {};
}

HRESULT savePicture(IStream* stream, IPicture* picture)
{
    SHORT type = PICTYPE_NONE;
    const QImage image = pictureImage(picture, &type);
    QByteArray file;
    if (!image.isNull()) {
        // The image is encoded in memory first because its length precedes it in the record. A
        // failed encoding therefore leaves the stream untouched.
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, type == PICTYPE_ICON ? "ICO" : "BMP"))
            return E_FAIL;
    }
    std::string out(reinterpret_cast<const char*>(&CLSID_StdPicture), sizeof(CLSID));
    // The count is passed explicitly because the mark contains NULs, at which a plain string
    // append would stop. Identifier, mark and length make 24 bytes, so a 310-byte image gives a
    // 334-byte record.
    out.append(kPictureMagic, 4);
    putU32(out, std::uint32_t(file.size()));
    out.append(file.constData(), std::size_t(file.size()));
    return writeAll(stream, out.data(), out.size());
}

HRESULT loadPicture(IStream* stream, REFIID iid, void** object)
{
    // loadObjectRecord has already consumed the class identifier, so reading starts at the mark.
    unsigned char header[8];
    HRESULT h = readExactly(stream, header, sizeof header);
    if (FAILED(h))
        return h;
    if (std::memcmp(header, kPictureMagic, 4) != 0)
        return E_FAIL;
    const std::uint32_t size = getU32(header + 4);
    // Length 0 stands for a picture without an image, so the caller gets an empty picture object
    // here and not null.
    if (size == 0) {
        ComPtr<IPicture> none;
        h = gdi::OleCreatePictureIndirect(nullptr, IPicture::iid, TRUE, none.putVoid());
        return FAILED(h) ? h : none->QueryInterface(iid, object);
    }
    // A length beyond what the stream still holds is refused before anything is allocated.
    ULARGE_INTEGER here, end;
    LARGE_INTEGER zero;
    stream->Seek(zero, STREAM_SEEK_CUR, &here);
    stream->Seek(zero, STREAM_SEEK_END, &end);
    LARGE_INTEGER back;
    back.QuadPart = LONGLONG(here.QuadPart);
    // Measuring left the position at the end; the image bytes start back here.
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    // The first test keeps the unsigned subtraction from wrapping. With the position at 24 and the
    // end at 100, a length of 76 passes and 77 is refused.
    if (end.QuadPart < here.QuadPart || end.QuadPart - here.QuadPart < size)
        return STG_E_READFAULT;
    std::string bytes(size, '\0');
    h = readExactly(stream, bytes.data(), size);
    if (FAILED(h))
        return h;
    ComPtr<IPicture> picture;
    h = gdi::loadPicture(bytes.data(), bytes.size(), picture.put());
    if (FAILED(h))
        return h;
    return picture->QueryInterface(iid, object);
}

HRESULT loadFont(IStream* stream, REFIID iid, void** object)
{
    // version 1, charset (2), flags (1), weight (2), size (4), name length (1), name
    unsigned char fixed[11];
    HRESULT h = readExactly(stream, fixed, sizeof fixed);
    if (FAILED(h))
        return h;
    std::string bytes(reinterpret_cast<const char*>(fixed), sizeof fixed);
    // The name length is one byte, so a name has at most 255 bytes; 0 is valid and reads nothing
    // more.
    std::string name(fixed[10], '\0');
    h = readExactly(stream, name.data(), ULONG(name.size()));
    if (FAILED(h))
        return h;
    bytes += name;
    FONTDESC d;
    // CY counts ten-thousandths, so the font is created at size 8. It has to exist before
    // loadFontBytes can fill it from the record.
    d.cySize = CY{80000};
    ComPtr<IFont> font;
    h = OleCreateFontIndirect(d, IFont::iid, font.putVoid());
    if (FAILED(h))
        return h;
    // The whole record must be used up: a 13-byte name makes 24 bytes, and any other count means
    // the data was not understood.
    if (loadFontBytes(font.get(), bytes) != bytes.size())
        return E_FAIL;
    return font->QueryInterface(iid, object);
}

} // namespace

HRESULT readExactly(IStream* stream, void* bytes, ULONG size)
{
    ULONG read = 0;
    HRESULT h = stream->Read(bytes, size, &read);
    if (FAILED(h))
        return h;
    // Reaching the end of a stream can count as success with a short count, so the count decides.
    return read == size ? S_OK : STG_E_READFAULT;
}

HRESULT saveObjectRecord(IStream* stream, IUnknown* object)
{
    if (!stream)
        return E_POINTER;
    if (!object) {
        const CLSID none{};
        return writeAll(stream, &none, sizeof none);
    }
    // Fonts and pictures are recognised before IPersistStream is asked for, so one that also
    // offers that interface still gets the form loadFont or loadPicture expects.
    if (ComPtr<IFont> font = ComPtr<IUnknown>(object).as<IFont>()) {
        std::string out(reinterpret_cast<const char*>(&CLSID_StdFont), sizeof(CLSID));
        out += saveFontBytes(font.get());
        return writeAll(stream, out.data(), out.size());
    }
    if (ComPtr<IPicture> picture = ComPtr<IUnknown>(object).as<IPicture>())
        return savePicture(stream, picture.get());
    ComPtr<IPersistStream> persist;
    HRESULT h = object->QueryInterface(IPersistStream::iid, persist.putVoid());
    if (FAILED(h))
        return h;
    // The class is asked for before anything is written, so an object that cannot name it leaves
    // no partial record.
    CLSID clsid{};
    h = persist->GetClassID(&clsid);
    if (FAILED(h))
        return h;
    h = writeAll(stream, &clsid, sizeof clsid);
    if (FAILED(h))
        return h;
    // TRUE lets the object clear its own dirty flag once it has saved.
    return persist->Save(stream, TRUE);
}

HRESULT loadObjectRecord(IStream* stream, REFIID iid, void** object)
{
    if (!stream || !object)
        return E_POINTER;
    *object = nullptr;
    CLSID clsid{};
    HRESULT h = readExactly(stream, &clsid, sizeof clsid);
    if (FAILED(h))
        return h;
    // Success with a null object: callers must test the pointer as well as the result.
    if (clsid == CLSID{})
        return S_OK;
    if (clsid == CLSID_StdFont)
        return loadFont(stream, iid, object);
    if (clsid == CLSID_StdPicture)
        return loadPicture(stream, iid, object);
    ComPtr<IPersistStream> persist;
    if (FAILED(com::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPersistStream::iid,
                                     persist.putVoid())))
        return E_FAIL;
    h = persist->Load(stream);
    if (FAILED(h))
        return h;
    // The object is loaded before `iid` is asked for, so a missing interface fails with the
    // object's state already read.
    return persist->QueryInterface(iid, object);
}

} // namespace plat::ole
