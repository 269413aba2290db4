// SPDX-License-Identifier: MIT
#include "platform/imaging/imaging.h"

#include <cstdint>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QFile>
#include <QPainter>

#include "platform/gdi/objects.h"

namespace plat::imaging {

namespace {

// Above this many pixels (64 megapixels, 256 MiB decoded) an image is refused before anything
// is allocated: no picture of a tree needs more.
constexpr qint64 kMaxPixels = qint64(1) << 26;

// A picture may claim this many pixels whatever its file's size (2048 x 2048)...
constexpr qint64 kFreePixels = qint64(1) << 22;
// ...and beyond them at most this many for every byte of its file: a higher ratio than any real
// picture reaches (a PNG of one colour comes near it), but a few bytes that claim a huge picture
// do not pass.
constexpr qint64 kMaxPixelsPerByte = 1024;

// What a picture adds to a document's pixel budget for every byte of its file.
constexpr qint64 kBudgetPixelsPerByte = 16;

std::uint32_t u32At(QByteArrayView b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::uint16_t u16At(QByteArrayView b, qsizetype at)
{
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// Whether a BMP file holds the pixels its header claims. A BMP with uncompressed rows stores
// every pixel, so one whose rows are missing is damaged; the decoder would still make the whole
// picture (a few header bytes that claim 8000 x 4000 pixels cost 128 MiB). The last row may lack
// its padding, as some writers leave it off.
bool bmpHoldsItsPixels(QByteArrayView b)
{
    if (b.size() < 26)
        return false;
    const qint64 offset = u32At(b, 10);
    const std::uint32_t headerSize = u32At(b, 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bits = 0;
    if (headerSize == 12) {
        width = u16At(b, 18);
        height = u16At(b, 20);
        bits = u16At(b, 24);
    } else {
        if (b.size() < 34)
            return false;
        width = std::int32_t(u32At(b, 18));
        height = std::int32_t(u32At(b, 22));
        bits = u16At(b, 28);
        // Run-length and embedded JPEG or PNG data: its size says nothing about the picture's.
        const std::uint32_t compression = u32At(b, 30);
        if (compression != 0 && compression != 3 && compression != 6)
            return true;
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || bits <= 0 || width > kMaxPixels || height > kMaxPixels)
        return false;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    const qint64 lastRow = (width * bits + 7) / 8;
    return offset + rowBytes * (height - 1) + lastRow <= b.size();
}

// Points `reader` at `bytes` (read in place through `data` and `buffer`); false when they are no
// image of a supported format.
bool openReader(QByteArrayView bytes, QBuffer& buffer, QImageReader& reader, QByteArray& data)
{
    if (bytes.isEmpty())
        return false;
    data = QByteArray::fromRawData(bytes.data(), bytes.size());
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    reader.setDevice(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format == "bmp")
        return bmpHoldsItsPixels(bytes);
    return format == "png" || format == "jpeg" || format == "jpg" || format == "gif" ||
           format == "ico";
}

int depthOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB666:
    case QImage::Format_RGB444:
    case QImage::Format_RGBX8888:
    case QImage::Format_Invalid:
        return 24;
    default:
        return 32;
    }
}

} // namespace

ImageDescriptor::~ImageDescriptor()
{
    freeImage(this);
}

ImageDescriptor::ImageDescriptor(ImageDescriptor&& other) noexcept
    : m_width(std::exchange(other.m_width, 0))
    , m_height(std::exchange(other.m_height, 0))
    , m_bitsPerPixel(std::exchange(other.m_bitsPerPixel, 0))
    , m_bitmap(std::exchange(other.m_bitmap, 0))
{}

ImageDescriptor& ImageDescriptor::operator=(ImageDescriptor&& other) noexcept
{
    if (this != &other) {
        freeImage(this);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_bitsPerPixel = std::exchange(other.m_bitsPerPixel, 0);
        m_bitmap = std::exchange(other.m_bitmap, 0);
    }
    return *this;
}

ImagingStatus readImageInfo(QByteArrayView bytes, ImageInfo* info)
{
    if (!info)
        return ImagingStatus::BadArgument;
    QBuffer buffer;
    QImageReader reader;
    QByteArray data;
    if (!openReader(bytes, buffer, reader, data))
        return ImagingStatus::NotAnImage;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return ImagingStatus::NotAnImage;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kFreePixels && pixels > kMaxPixelsPerByte * qint64(bytes.size()))
        return ImagingStatus::NotAnImage;
    info->width = size.width();
    info->height = size.height();
    info->bitsPerPixel = depthOf(reader.imageFormat());
    return ImagingStatus::Ok;
}

ImagingStatus prepareImage(ImageDescriptor* image, int width, int height, int bitsPerPixel)
{
    if (!image)
        return ImagingStatus::BadArgument;
    freeImage(image);
    if (width < 1 || height < 1 || qint64(width) * height > kMaxPixels)
        return ImagingStatus::BadSize;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
        bitsPerPixel != 32)
        return ImagingStatus::BadSize;
    image->m_width = width;
    image->m_height = height;
    image->m_bitsPerPixel = bitsPerPixel;
    return ImagingStatus::Ok;
}

ImagingStatus loadImage(QByteArrayView bytes, ImageDescriptor* image)
{
    if (!image)
        return ImagingStatus::BadArgument;
    if (!image->isPrepared())
        return ImagingStatus::NotPrepared;
    QBuffer buffer;
    QImageReader reader;
    QByteArray data;
    if (!openReader(bytes, buffer, reader, data))
        return ImagingStatus::DecodeFailed;
    // The prepared size bounds what the decoder may make.
    if (reader.size() != QSize(image->m_width, image->m_height))
        return ImagingStatus::DecodeFailed;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.width() != image->m_width ||
        decoded.height() != image->m_height)
        return ImagingStatus::DecodeFailed;
    if (image->m_bitmap) {
        gdi::deleteObject(image->m_bitmap);
        image->m_bitmap = 0;
    }
    // One pixel layout for every bitmap, alpha kept.
    const HBITMAP bitmap = gdi::createBitmapFromImage(
        decoded.hasAlphaChannel() ? decoded.convertToFormat(QImage::Format_ARGB32)
                                  : decoded.convertToFormat(QImage::Format_RGB32));
    if (!bitmap)
        return ImagingStatus::OutOfMemory;
    image->m_bitmap = bitmap;
    return ImagingStatus::Ok;
}

ImagingStatus copyImage(const ImageDescriptor& source, ImageDescriptor* destination)
{
    if (!destination)
        return ImagingStatus::BadArgument;
    if (&source == destination)
        return source.hasImage() ? ImagingStatus::Ok : ImagingStatus::NoImage;
    freeImage(destination);
    const QImage* pixels = gdi::bitmapImage(source.m_bitmap);
    if (!pixels)
        return ImagingStatus::NoImage;
    const HBITMAP bitmap = gdi::createBitmapFromImage(*pixels);
    if (!bitmap)
        return ImagingStatus::OutOfMemory;
    destination->m_width = source.m_width;
    destination->m_height = source.m_height;
    destination->m_bitsPerPixel = source.m_bitsPerPixel;
    destination->m_bitmap = bitmap;
    return ImagingStatus::Ok;
}

void freeImage(ImageDescriptor* image)
{
    if (!image)
        return;
    if (image->m_bitmap)
        gdi::deleteObject(image->m_bitmap);
    image->m_bitmap = 0;
    image->m_width = 0;
    image->m_height = 0;
    image->m_bitsPerPixel = 0;
}

ImagingStatus saveJpeg(const QString& path, const ImageDescriptor& image, int quality)
{
    return saveJpeg(path, image, quality, SaveOptions{}).status;
}

SaveOutcome saveJpeg(const QString& path, const ImageDescriptor& image, int quality,
                     const SaveOptions& options)
{
    if (quality < 0 || quality > 100)
        return {ImagingStatus::BadArgument};
    const QImage* pixels = gdi::bitmapImage(image.bitmap());
    if (!pixels)
        return {ImagingStatus::NoImage};
    if (pixels->width() > kMaxJpegSide || pixels->height() > kMaxJpegSide)
        return {ImagingStatus::TooLarge};
    // Encoded in memory first: the file is written by the one atomic save, which refuses
    // special files and keeps the old file's mode and owner.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // JPEG has no alpha channel. A plain conversion would drop the alpha and leave every
    // transparent pixel black; laid over white, an icon keeps the look it has on a light page.
    // The converted copy is only the canvas: it keeps what the file says besides the pixels
    // (density, texts, colour space).
    QImage opaque = pixels->convertToFormat(QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, *pixels);
    }
    if (!writer.write(opaque))
        return {ImagingStatus::WriteFailed};
    const fs::SaveResult r =
        fs::saveFile(QFile::encodeName(path).toStdString(),
                     std::string_view(bytes.constData(), std::size_t(bytes.size())), options.links);
    if (!r.ok())
        return {ImagingStatus::WriteFailed, r.error};
    return {};
}

bool PixelBudget::take(const ImageInfo& info, qsizetype encodedBytes)
{
    const qint64 pixels = qint64(info.width) * info.height;
    const qint64 allowed = m_allowed + kBudgetPixelsPerByte * qint64(encodedBytes);
    if (pixels <= 0 || m_used + pixels > allowed)
        return false;
    m_allowed = allowed;
    m_used += pixels;
    return true;
}

bool DecodeImageBytes(QByteArrayView bytes, ImageDescriptor* image)
{
    if (!image)
        return false;
    ImageInfo info;
    if (readImageInfo(bytes, &info) != ImagingStatus::Ok ||
        prepareImage(image, info.width, info.height, info.bitsPerPixel) != ImagingStatus::Ok ||
        loadImage(bytes, image) != ImagingStatus::Ok) {
        freeImage(image);
        return false;
    }
    return true;
}

bool SaveJpegFile(const QString& path, const ImageDescriptor& image)
{
    return saveJpeg(path, image, 100) == ImagingStatus::Ok;
}

} // namespace plat::imaging
