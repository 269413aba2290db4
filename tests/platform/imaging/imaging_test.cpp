// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include "platform/gdi/objects.h"
#include "platform/imaging/imaging.h"
#include "tests/platform/scratch.h"

using namespace plat::imaging;

namespace {

// 3 x 2 pixels, each of its own colour.
QImage sample()
{
    QImage img(3, 2, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0), qRgb(0, 0, 255),
                            qRgb(255, 255, 0), qRgb(0, 0, 0),   qRgb(255, 255, 255)};
    for (int i = 0; i < 6; ++i)
        img.setPixel(i % 3, i / 3, colours[i]);
    return img;
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(100);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// Qt writes no GIF: a 1 x 1 white one, by hand.
QByteArray whiteGif()
{
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01,
                                        0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                        0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                        0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

QImage pixelsOf(const ImageDescriptor& image)
{
    const QImage* pixels = plat::gdi::bitmapImage(image.bitmap());
    return pixels ? pixels->convertToFormat(QImage::Format_RGB32) : QImage();
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

TEST(Imaging, DecodesEverySupportedFormat)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        QSize size;
        bool lossless;
    };
    const Row rows[] = {
        {"bmp", encode(sample(), "bmp"), {3, 2}, true},
        {"png", encode(sample(), "png"), {3, 2}, true},
        {"ico", encode(sample(), "ico"), {3, 2}, true},
        {"jpeg", encode(sample().scaled(24, 16), "jpeg"), {24, 16}, false},
        {"gif", whiteGif(), {1, 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImageInfo info;
        ASSERT_EQ(readImageInfo(row.bytes, &info), ImagingStatus::Ok);
        EXPECT_EQ(QSize(info.width, info.height), row.size);
        ImageDescriptor image;
        ASSERT_TRUE(DecodeImageBytes(row.bytes, &image));
        ASSERT_TRUE(image.hasImage());
        const QImage pixels = pixelsOf(image);
        EXPECT_EQ(pixels.size(), row.size);
        if (row.size == QSize(3, 2))
            EXPECT_EQ(pixels, sample());
        else if (row.lossless)
            EXPECT_EQ(pixels.pixel(0, 0), qRgb(255, 255, 255));
        else
            EXPECT_TRUE(near(pixels.pixel(0, 0), qRgb(255, 0, 0)));
    }
}

TEST(Imaging, BadBytesFailAndLeaveNoImage)
{
    const QByteArray png = encode(sample(), "png");
    const QByteArray jpeg = encode(sample(), "jpeg");
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"empty", {}},
        {"garbage", QByteArray("this is no image at all, only text")},
        {"png signature only", png.left(8)},
        {"png header without data", png.left(33)},
        {"png cut in its data", png.left(png.size() - 20)},
        {"jpeg cut in its header", jpeg.left(12)},
        {"unsupported format", encode(sample(), "ppm")},
    };
    const long before = plat::gdi::GdiObject::liveCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImageDescriptor image;
        EXPECT_FALSE(DecodeImageBytes(row.bytes, &image));
        EXPECT_FALSE(image.hasImage());
        EXPECT_FALSE(image.isPrepared());
    }
    EXPECT_EQ(plat::gdi::GdiObject::liveCount(), before);
}

// Each of the three decoding steps can fail on its own.
TEST(Imaging, StepsFailAlone)
{
    const QByteArray png = encode(sample(), "png");
    ImageInfo info;
    // The whole file gives the size; the headers alone, whose pixels are missing, do not load.
    const QByteArray bmp = encode(sample(), "bmp");
    const QByteArray header = bmp.left(54);
    ASSERT_EQ(readImageInfo(bmp, &info), ImagingStatus::Ok);
    ImageDescriptor image;
    ASSERT_EQ(prepareImage(&image, info.width, info.height, info.bitsPerPixel), ImagingStatus::Ok);
    EXPECT_EQ(loadImage(header, &image), ImagingStatus::DecodeFailed);

    EXPECT_EQ(readImageInfo(QByteArray("garbage"), &info), ImagingStatus::NotAnImage);
    EXPECT_EQ(prepareImage(&image, 0, 5, 24), ImagingStatus::BadSize);
    EXPECT_EQ(prepareImage(&image, 5, 5, 7), ImagingStatus::BadSize);
    EXPECT_EQ(prepareImage(&image, 1 << 15, 1 << 15, 32), ImagingStatus::BadSize);

    ImageDescriptor unprepared;
    EXPECT_EQ(loadImage(png, &unprepared), ImagingStatus::NotPrepared);
    ImageDescriptor wrongSize;
    ASSERT_EQ(prepareImage(&wrongSize, 4, 2, 32), ImagingStatus::Ok);
    EXPECT_EQ(loadImage(png, &wrongSize), ImagingStatus::DecodeFailed);
    EXPECT_FALSE(wrongSize.hasImage());
}

// The header of a BMP of width x height at `bits` per pixel with `compression`, its palette and
// `data`; the size fields claim the whole picture.
QByteArray bmpFile(int width, int height, int bits, int compression, const QByteArray& data)
{
    const auto u32 = [](quint32 v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    const int paletteBytes = bits <= 8 ? 4 << bits : 0;
    const quint32 offset = 54 + paletteBytes;
    const quint32 rows = quint32((width * bits + 31) / 32 * 4 * height);
    QByteArray h = "BM" + u32(offset + rows) + u32(0) + u32(offset) + u32(40) + u32(width) +
                   u32(height) + QByteArray("\x01\x00", 2) + char(bits) + char(0) +
                   u32(compression) + u32(rows) + u32(0) + u32(0) + u32(0) + u32(0);
    return h + QByteArray(paletteBytes, '\0') + data;
}

// Headers that claim a picture the file does not hold are refused before any pixel is made:
// rows of an uncompressed BMP that are missing, a huge picture from a few bytes, a picture over
// 64 megapixels. What a real file claims still reads.
TEST(Imaging, PicturesTheFileCannotHoldAreRefusedBeforeDecoding)
{
    ImageInfo info;
    // Rows of 41 pixels: 123 bytes, padded to 124.
    const QByteArray full = bmpFile(41, 30, 24, 0, QByteArray(124 * 30, '\x7f'));
    EXPECT_EQ(readImageInfo(full, &info), ImagingStatus::Ok);
    // Some writers leave off the padding of the last row.
    EXPECT_EQ(readImageInfo(full.chopped(1), &info), ImagingStatus::Ok);
    EXPECT_EQ(readImageInfo(full.chopped(2), &info), ImagingStatus::NotAnImage);
    EXPECT_EQ(readImageInfo(bmpFile(8000, 4000, 24, 0, {}), &info), ImagingStatus::NotAnImage);
    // Run-length data that ends the picture at once: 32 megapixels from a kilobyte.
    EXPECT_EQ(readImageInfo(bmpFile(8000, 4000, 8, 1, QByteArray("\x00\x01", 2)), &info),
              ImagingStatus::NotAnImage);
    // A small one of the same kind is a picture.
    EXPECT_EQ(readImageInfo(bmpFile(300, 200, 8, 1, QByteArray("\x00\x01", 2)), &info),
              ImagingStatus::Ok);
    EXPECT_EQ(info.width, 300);

    ImageDescriptor image;
    EXPECT_EQ(prepareImage(&image, 8192, 8192, 32), ImagingStatus::Ok);
    EXPECT_EQ(prepareImage(&image, 8193, 8192, 32), ImagingStatus::BadSize);
}

// A document's budget takes the pictures a real tree has, many small and a few large, and
// refuses the pictures that would take it beyond its allowance.
TEST(Imaging, ADocumentsPixelBudgetGrowsWithThePicturesFiles)
{
    PixelBudget thumbnails;
    // 10,000 thumbnails of 200 x 200 in files of 3 KB: 400 megapixels.
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(thumbnails.take({200, 200, 24}, 3000)) << i;

    PixelBudget bombs;
    // Pictures of 8000 x 8000 in files of 64 KB: the allowance takes four.
    int taken = 0;
    while (taken < 64 && bombs.take({8000, 8000, 32}, 65536))
        ++taken;
    EXPECT_EQ(taken, 4);
    // A small picture still fits.
    EXPECT_TRUE(bombs.take({32, 32, 24}, 500));
}

TEST(Imaging, CopyHasItsOwnBitmapAndOutlivesTheSource)
{
    const long before = plat::gdi::GdiObject::liveCount();
    {
        ImageDescriptor copy;
        {
            ImageDescriptor source;
            ASSERT_TRUE(DecodeImageBytes(encode(sample(), "png"), &source));
            ASSERT_EQ(copyImage(source, &copy), ImagingStatus::Ok);
            EXPECT_NE(copy.bitmap(), source.bitmap());
            freeImage(&source);
            EXPECT_FALSE(source.hasImage());
        }
        EXPECT_EQ(pixelsOf(copy), sample());
        EXPECT_EQ(copy.width(), 3);

        // Copying from an empty descriptor empties the destination.
        ImageDescriptor empty;
        EXPECT_EQ(copyImage(empty, &copy), ImagingStatus::NoImage);
        EXPECT_FALSE(copy.hasImage());
    }
    EXPECT_EQ(plat::gdi::GdiObject::liveCount(), before);
}

TEST(Imaging, JpegFileReadsBackWithItsSize)
{
    qmtest::ScratchDir scratch;
    ImageDescriptor image;
    ASSERT_TRUE(DecodeImageBytes(encode(sample().scaled(40, 24), "png"), &image));
    const QString path = QString::fromStdString((scratch.path() / "out.jpg").string());
    ASSERT_TRUE(SaveJpegFile(path, image));
    const QImage back(path, "jpeg");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(40, 24));
    EXPECT_TRUE(near(back.pixel(2, 2), qRgb(255, 0, 0)));

    // Failures: nothing to write, a folder that does not exist, a quality out of range.
    ImageDescriptor empty;
    EXPECT_EQ(saveJpeg(path, empty, 100), ImagingStatus::NoImage);
    const QString missing = QString::fromStdString((scratch.path() / "no" / "x.jpg").string());
    EXPECT_EQ(saveJpeg(missing, image, 100), ImagingStatus::WriteFailed);
    EXPECT_EQ(saveJpeg(path, image, 101), ImagingStatus::BadArgument);
    EXPECT_EQ(QImage(path, "jpeg").size(), QSize(40, 24));
    // The reason of a failed save comes back: here the missing folder.
    EXPECT_EQ(saveJpeg(missing, image, 100, SaveOptions{}).error, ENOENT);
}

// A JPEG file holds at most 65535 pixels a side: a wider picture is refused with its own status,
// and a FIFO named like the file is never replaced.
TEST(Imaging, JpegRefusesASideOver65535AndSpecialFiles)
{
    qmtest::ScratchDir scratch;
    ImageDescriptor wide;
    ASSERT_TRUE(DecodeImageBytes(encode(QImage(65536, 1, QImage::Format_RGB32), "png"), &wide));
    const QString path = QString::fromStdString((scratch.path() / "wide.jpg").string());
    EXPECT_EQ(saveJpeg(path, wide, 100), ImagingStatus::TooLarge);
    EXPECT_FALSE(QFile::exists(path));

    ImageDescriptor small;
    ASSERT_TRUE(DecodeImageBytes(encode(sample().scaled(4, 4), "png"), &small));
    const std::string fifo = (scratch.path() / "fifo.jpg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const SaveOutcome r = saveJpeg(QString::fromStdString(fifo), small, 100, SaveOptions{});
    EXPECT_EQ(r.status, ImagingStatus::WriteFailed);
    EXPECT_EQ(r.error, EINVAL);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
