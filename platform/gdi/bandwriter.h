// SPDX-License-Identifier: MIT
// Internal to the canvas: the pixels a canvas writes itself (opaque fills, copies of images,
// thin lines, lists of rectangles), gathered and then written band by band of rows, the bands
// shared out among a few worker threads and the calling thread. No two bands share a pixel, and
// each band gives every pixel the value of the last write that reached it (it takes the writes
// from the last and leaves alone what a later one took), so the picture is the one the writes
// make one after the other on one thread, each pixel written once a batch.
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
    void fill(int left, int top, int right, int bottom, quint32 value)
    {
        m_filled += std::size_t(right - left) * std::size_t(bottom - top);
        note(top, bottom, left, top, right, bottom, value, Command::Fill);
    }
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

    // One gathered write, as a band keeps it.
    struct Command {
        enum Kind : std::uint32_t { Fill, Line, Copy, Rects };
        // Fill and Copy: the rectangle [l, r) x [t, b); Line: from (l, t) to (r, b).
        std::int16_t l, t, r, b;
        // Fill and Line: the pixel value; Copy and Rects: the entry in the batch's side table.
        quint32 value;
        Kind kind;
    };
    // A band's commands, in the order they were made. Its room is kept from batch to batch
    // and pass to pass, so a frame allocates nothing here once the lists have grown.
    struct Lane {
        Command* begin = nullptr;
        Command* end = nullptr;
        Command* cap = nullptr;
    };
    // For the workers: a batch's writes to one band.
    struct Batch;
    struct Job;
    void writeBand(const Batch& batch, int band) const;

private:
    BandWriter(uchar* bits, qsizetype stride, int width, int height);
    // Notes a command for each band that rows [top, bottom) touch. The fields are stored one by
    // one where the command goes: a command built first and copied after costs a stalled load
    // on every write, and there are hundreds of thousands a frame.
    void note(int top, int bottom, int l, int t, int r, int b, quint32 value, Command::Kind kind)
    {
        const int first = top >> kBandShift, last = (bottom - 1) >> kBandShift;
        for (int band = first; band <= last; ++band) {
            Lane& lane = m_lanes[band];
            if (lane.end == lane.cap)
                grow(lane);
            Command* c = lane.end++;
            c->l = std::int16_t(l);
            c->t = std::int16_t(t);
            c->r = std::int16_t(r);
            c->b = std::int16_t(b);
            c->value = value;
            c->kind = kind;
        }
        m_count += std::size_t(last - first + 1);
        if (m_count >= m_checkAt)
            checkpoint();
    }
    static void grow(Lane& lane);
    // Hands the batch over when the workers are done with the last one; else gathers on.
    void checkpoint();
    void handOff();
    void finishInFlight();

    uchar* m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
    int m_bandCount;
    // A batch goes to the workers once it holds kHandOffAt band entries and they are done with
    // the one before; while they are not, the batch grows and is offered again every
    // kCheckEvery entries, up to kGatherAtMost, when the caller helps them finish. So the caller
    // waits for no worker during a pass unless it runs that far ahead. A settle with fewer than
    // kWriteHereBelow entries writes them on the calling thread, unless its fills come to
    // kShareFillsFrom pixels (a background) and are worth sharing.
    static constexpr std::size_t kHandOffAt = 32768;
    static constexpr std::size_t kCheckEvery = 8192;
    static constexpr std::size_t kGatherAtMost = 262144;
    static constexpr std::size_t kWriteHereBelow = 256;
    static constexpr std::size_t kShareFillsFrom = std::size_t(1) << 18;

    std::unique_ptr<Batch> m_gathering;
    Lane* m_lanes = nullptr;            // m_gathering's, one per band
    std::size_t m_count = 0;            // entries in m_gathering
    std::size_t m_filled = 0;           // pixels of m_gathering's fills
    std::size_t m_checkAt = kHandOffAt; // m_count at which to offer the batch
    std::unique_ptr<Batch> m_inFlight;  // being written by the workers, or idle
    std::unique_ptr<Job> m_job;
    bool m_busy = false; // m_inFlight is being written
};

} // namespace plat::gdi::detail
