// SPDX-License-Identifier: MIT
#include "platform/imaging/imaging.h"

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

// Above this many pixels an image is refused before anything is allocated.
constexpr qint64 kMaxPixels = qint64(1) << 28;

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
    return format == "bmp" || format == "png" || format == "jpeg" || format == "jpg" ||
           format == "gif" || format == "ico";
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
