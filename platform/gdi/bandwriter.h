// SPDX-License-Identifier: MIT
// Internal to the canvas: the pixels a canvas writes itself (opaque fills, copies of images,
// thin lines, lists of rectangles), gathered and then written band by band of rows, the bands
// shared out among a few worker threads and the calling thread. Each band takes its writes in
// the order they were made, and no two bands share a pixel, so the picture is the one the
// writes make one after the other on one thread.
//
// While a batch is being written by the workers the caller gathers the next one; settle()
// returns when everything gathered is in the image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

namespace plat::gdi::detail {

class BandWriter {
public:
    // Rows per band: a band of a 1024-pixel image is 256 KiB, which stays in a core's own
    // cache while its writes are made.
    static constexpr int kBandShift = 6;

    // Workers a new writer may use: QM_CANVAS_BAND_WORKERS if set (0 turns gathering off),
    // else one fewer than the processor's cores, at most three. setWorkers overrides it
    // (tests); a negative count goes back to that.
    static int workers();
    static void setWorkers(int count);

    // A writer for the pixels of an image; null when there is no worker to share bands with,
    // when the image is under two bands high or when another writer is using the workers.
    static std::unique_ptr<BandWriter> create(uchar* bits, qsizetype stride, int width, int height);
    ~BandWriter(); // settles
    BandWriter(const BandWriter&) = delete;
    BandWriter& operator=(const BandWriter&) = delete;

    // The rows [top, bottom) of columns [left, right) filled with `value`; already clipped to
    // the image and not empty.
    void fill(int left, int top, int right, int bottom, quint32 value);
    // The thin line from `a` to `b` (both inside the image, not equal) without its end pixel.
    void line(QPoint a, QPoint b, quint32 value);
    // `image` (of the target's format) copied with its top left at `at`; `target` is the part
    // of the image's rows and columns that falls inside the target, not empty.
    void copy(const QImage& image, QPoint at, const QRect& target);
    // Each rectangle of `rects` moved by `offset`, clipped to the image, filled with `value`.
    // The list must stay as it is until the writer settles.
    void rects(const std::vector<QRect>* rects, QPoint offset, quint32 value);

    // Writes everything gathered and waits for it.
    void settle();
    bool empty() const;

    // For the workers: a batch's writes to one band.
    struct Command;
    struct Batch;
    struct Job;
    void writeBand(const Batch& batch, int band) const;

private:
    BandWriter(uchar* bits, qsizetype stride, int width, int height);
    void push(int top, int bottom, const Command& c);
    void handOff();
    void finishInFlight();

    uchar* m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
    int m_bandCount;
    std::unique_ptr<Batch> m_gathering;
    std::unique_ptr<Batch> m_inFlight; // being written by the workers, or idle
    std::unique_ptr<Job> m_job;
    bool m_busy = false; // m_inFlight is being written
};

} // namespace plat::gdi::detail
