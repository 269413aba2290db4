// SPDX-License-Identifier: MIT
// Imaging: decoding image files held in memory (BMP, PNG, JPEG, GIF, ICO) into bitmaps, copying
// and freeing them, and writing JPEG files.
//
//   plat::imaging::ImageDescriptor image;
//   if (plat::imaging::DecodeImageBytes(bytes, &image)) {
//       plat::imaging::ImageDescriptor copy;
//       plat::imaging::copyImage(image, &copy);          // a bitmap of its own
//       plat::imaging::SaveJpegFile(path, copy);         // quality 100
//   }
//
// Every call answers ImagingStatus::Ok (0) on success and another status on failure. An image
// lives in a descriptor: its bitmap (a plat::gdi handle) stays valid until the descriptor is
// freed (freeImage, or its destructor). Pictures made over that bitmap without ownership
// (plat::gdi::OleCreatePictureIndirect with own FALSE) must not outlive the descriptor.
#pragma once

#include <cstddef>

#include <QByteArrayView>
#include <QString>

#include "platform/fs/atomicfile.h"
#include "platform/gdi/gdi.h"

namespace plat::imaging {

enum class ImagingStatus {
    Ok = 0,
    NotAnImage,   // the bytes are no image of a supported format
    BadSize,      // a width, height or depth that cannot be prepared
    NotPrepared,  // the descriptor was not prepared for an image
    DecodeFailed, // the image data is damaged or its size differs from the prepared one
    NoImage,      // the source descriptor holds no image
    OutOfMemory,  // the bitmap could not be made
    WriteFailed,  // the file could not be written
    BadArgument,  // a null descriptor or information record, or a quality outside 0..100
    TooLarge,     // a side beyond what the file format can hold (JPEG: 65535 pixels)
};

// The longest side a JPEG file can hold.
inline constexpr int kMaxJpegSide = 65535;

// How a file is written.
struct SaveOptions {
    fs::Links links = fs::Links::follow; // a symbolic link in the target's place
};

// What a save answers: its status and, for WriteFailed, the errno that stopped the file's save
// (0 when the encoder failed).
struct SaveOutcome {
    ImagingStatus status = ImagingStatus::Ok;
    int error = 0;
};

// What readImageInfo learns from an image's header: the three values prepareImage takes.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // 1, 4, 8, 24 or 32
};

// An image: prepared for a size and depth, then holding a decoded bitmap. Move-only; the
// destructor frees it as freeImage does.
class ImageDescriptor {
public:
    ImageDescriptor() = default;
    ~ImageDescriptor();
    ImageDescriptor(ImageDescriptor&& other) noexcept;
    ImageDescriptor& operator=(ImageDescriptor&& other) noexcept;
    ImageDescriptor(const ImageDescriptor&) = delete;
    ImageDescriptor& operator=(const ImageDescriptor&) = delete;

    // The bitmap, 0 until an image is loaded or copied in. The descriptor owns it.
    HBITMAP bitmap() const { return m_bitmap; }
    bool hasImage() const { return m_bitmap != 0; }
    bool isPrepared() const { return m_width > 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitsPerPixel() const { return m_bitsPerPixel; }

private:
    friend ImagingStatus prepareImage(ImageDescriptor*, int, int, int);
    friend ImagingStatus loadImage(QByteArrayView, ImageDescriptor*);
    friend ImagingStatus copyImage(const ImageDescriptor&, ImageDescriptor*);
    friend void freeImage(ImageDescriptor*);

    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    HBITMAP m_bitmap = 0;
};

// Reads the header of the image file `bytes` (its whole contents). NotAnImage for bytes of no
// supported format or whose size cannot be read, for a BMP whose uncompressed rows are not all
// there, and for a picture over 4 megapixels that claims more than 1024 pixels for every byte
// of its file (a damaged or hostile file: no real picture compresses that far).
ImagingStatus readImageInfo(QByteArrayView bytes, ImageInfo* info);
// Prepares `image` (freed first) for an image of that size and depth. BadSize for a width or
// height below 1, an image above 2^26 pixels (64 megapixels) or an unsupported depth.
ImagingStatus prepareImage(ImageDescriptor* image, int width, int height, int bitsPerPixel);
// Decodes `bytes` into the prepared `image`. NotPrepared when it is not prepared, DecodeFailed
// when the data is damaged or of another size than prepared.
ImagingStatus loadImage(QByteArrayView bytes, ImageDescriptor* image);
// Makes `destination` (freed first) hold a copy of the source's image with a bitmap of its own.
// NoImage when the source holds none (the destination is then left empty).
ImagingStatus copyImage(const ImageDescriptor& source, ImageDescriptor* destination);
// Frees the bitmap and forgets the size; the descriptor can be prepared again. Null is ignored.
void freeImage(ImageDescriptor* image);
// Writes the image as a JPEG file at `quality` (0..100) through the atomic save
// (platform/fs/atomicfile.h): the file is replaced as a whole, nothing is left of a failed write,
// and a device, FIFO or folder in its place is refused. NoImage for an empty descriptor, TooLarge
// for a side over kMaxJpegSide, WriteFailed when the file cannot be written.
ImagingStatus saveJpeg(const QString& path, const ImageDescriptor& image, int quality);
// The same with options, answering the errno of a failed save as well.
SaveOutcome saveJpeg(const QString& path, const ImageDescriptor& image, int quality,
                     const SaveOptions& options);

// The pixels a document may decode in all: a fixed allowance (256 megapixels) and 16 pixels for
// every byte of picture file taken, so that the many real pictures of a large tree fit while a
// few small files that claim huge pictures (a solid colour compresses to almost nothing) do not
// take the machine's memory. One budget serves one document's read.
class PixelBudget {
public:
    // Counts a picture of `info`'s size decoded from a file of `encodedBytes` bytes; false, and
    // nothing counted, when it would pass the budget.
    bool take(const ImageInfo& info, qsizetype encodedBytes);

private:
    qint64 m_used = 0;
    qint64 m_allowed = qint64(256) << 20;
};

// Reads the information, prepares `image` and loads the bytes into it, stopping at the first
// failure; true only when all three succeed. On failure `image` holds no image.
bool DecodeImageBytes(QByteArrayView bytes, ImageDescriptor* image);
// saveJpeg at quality 100; true on success.
bool SaveJpegFile(const QString& path, const ImageDescriptor& image);

} // namespace plat::imaging
