// SPDX-License-Identifier: MIT
// The band writer and the few worker threads it shares bands with.
#include "platform/gdi/bandwriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
#include <vector>

#include "platform/gdi/pixelwrites.h"

namespace plat::gdi::detail {

struct BandWriter::Batch {
    struct Copied {
        QImage image;
        QPoint at;
    };
    struct RectList {
        const std::vector<QRect>* rects;
        QPoint offset;
        quint32 value;
    };
    std::vector<Lane> bands;
    std::vector<Copied> images;
    std::vector<RectList> lists;

    Batch() = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch()
    {
        for (Lane& lane : bands)
            std::free(lane.begin);
    }
    // Room for `count` bands; lanes beyond it keep theirs for a taller image later.
    void ensureBands(int count)
    {
        if (bands.size() < std::size_t(count))
            bands.resize(std::size_t(count));
    }
    void clear()
    {
        for (Lane& lane : bands)
            lane.end = lane.begin;
        images.clear();
        lists.clear();
    }
};

struct BandWriter::Job {
    const BandWriter* writer = nullptr;
    const Batch* batch = nullptr;
    int bands = 0;
    int helpers = 0; // workers that may take part
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    // Workers inside the job: they join under the pool's lock and leave without it.
    std::atomic<int> users{0};
};

namespace {

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

std::atomic<int> g_workersSet{-1};

int defaultWorkers()
{
    static const int n = [] {
        if (const char* e = std::getenv("QM_CANVAS_BAND_WORKERS"); e && *e)
            return std::clamp(std::atoi(e), 0, 16);
        const unsigned cores = std::thread::hardware_concurrency();
        return cores <= 1 ? 0 : int(std::min(cores - 1, 3u));
    }();
    return n;
}

class Pool {
public:
    using Job = BandWriter::Job;

    // Made once and never destroyed: a canvas may still settle while the program's statics go,
    // and the workers, asleep between batches, end with the process.
    static Pool& instance()
    {
        static Pool* pool = new Pool;
        return *pool;
    }

    bool claim()
    {
        bool expected = false;
        return m_claimed.compare_exchange_strong(expected, true);
    }
    void release() { m_claimed.store(false); }

    // The batches of the last writer, kept with their room for the next (the claimer's).
    std::unique_ptr<BandWriter::Batch> takeBatch()
    {
        if (m_spares.empty())
            return std::make_unique<BandWriter::Batch>();
        std::unique_ptr<BandWriter::Batch> b = std::move(m_spares.back());
        m_spares.pop_back();
        return b;
    }
    void keepBatch(std::unique_ptr<BandWriter::Batch> b) { m_spares.push_back(std::move(b)); }

    void ensureThreads(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (int(m_threads.size()) < count)
            m_threads.emplace_back([this] {
                pthread_setname_np(pthread_self(), "canvas-bands");
                loop();
            });
    }

    void post(Job* job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = job;
            ++m_generation;
        }
        // One worker is woken here and each wakes the next as it joins: a wake-up is a system
        // call, costly on a virtual machine, and the caller has a batch to gather meanwhile.
        m_wake.notify_one();
    }

    // The caller takes bands too.
    void help(Job* job) { run(job); }

    // The caller has taken every band no worker had started. It waits for the rest without
    // going to sleep: on a busy machine a thread that sleeps waits for a core again when it
    // wakes, which costs far more than the few bands still being written. It yields its core
    // after a while, in case the worker it waits for is queued behind it.
    void wait(Job* job)
    {
        for (int spins = 0;; ++spins) {
            if (job->finished.load(std::memory_order_acquire) == job->bands &&
                job->users.load(std::memory_order_acquire) == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (job->users.load(std::memory_order_acquire) == 0) { // none joined meanwhile
                    m_job = nullptr;
                    return;
                }
            }
            if (spins < 4096)
                pause();
            else
                std::this_thread::yield();
        }
    }

private:
    Pool() = default;

    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::uint64_t seen = 0;
        for (;;) {
            m_wake.wait(lock, [&] { return m_generation.load() != seen; });
            seen = m_generation.load();
            Job* job = m_job;
            if (!job || job->users.load() >= job->helpers)
                continue;
            const bool more = job->users.fetch_add(1) + 1 < job->helpers;
            lock.unlock();
            if (more)
                m_wake.notify_one();
            run(job);
            job->users.fetch_sub(1, std::memory_order_release);
            lock.lock();
        }
    }

    void run(Job* job)
    {
        for (;;) {
            const int band = job->next.fetch_add(1);
            if (band >= job->bands)
                return;
            job->writer->writeBand(*job->batch, band);
            job->finished.fetch_add(1, std::memory_order_release);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_threads;
    Job* m_job = nullptr;
    std::atomic<std::uint64_t> m_generation{0};
    std::atomic<bool> m_claimed{false};
    std::vector<std::unique_ptr<BandWriter::Batch>> m_spares;
};

} // namespace

int BandWriter::workers()
{
    const int set = g_workersSet.load();
    return set >= 0 ? set : defaultWorkers();
}

void BandWriter::setWorkers(int count)
{
    g_workersSet.store(count < 0 ? -1 : std::min(count, 16));
}

std::unique_ptr<BandWriter> BandWriter::create(uchar* bits, qsizetype stride, int width, int height)
{
    const int helpers = workers();
    if (helpers <= 0 || !bits || width <= 0 || width > 32767 || height > 32767 ||
        height < 2 << kBandShift)
        return nullptr;
    Pool& pool = Pool::instance();
    if (!pool.claim())
        return nullptr;
    pool.ensureThreads(helpers);
    std::unique_ptr<BandWriter> w(new BandWriter(bits, stride, width, height));
    w->m_job->helpers = helpers;
    return w;
}

BandWriter::BandWriter(uchar* bits, qsizetype stride, int width, int height)
    : m_bits(bits)
    , m_stride(stride)
    , m_width(width)
    , m_height(height)
    , m_bandCount((height + (1 << kBandShift) - 1) >> kBandShift)
    , m_gathering(Pool::instance().takeBatch())
    , m_inFlight(Pool::instance().takeBatch())
    , m_job(std::make_unique<Job>())
{
    m_gathering->ensureBands(m_bandCount);
    m_inFlight->ensureBands(m_bandCount);
    m_lanes = m_gathering->bands.data();
}

BandWriter::~BandWriter()
{
    settle();
    Pool& pool = Pool::instance();
    pool.keepBatch(std::move(m_gathering));
    pool.keepBatch(std::move(m_inFlight));
    pool.release();
}

bool BandWriter::empty() const
{
    return !m_busy && m_count == 0;
}

void BandWriter::grow(Lane& lane)
{
    const std::size_t used = std::size_t(lane.end - lane.begin);
    const std::size_t room = std::max<std::size_t>(1024, 2 * used);
    auto* moved = static_cast<Command*>(std::realloc(lane.begin, room * sizeof(Command)));
    if (!moved)
        throw std::bad_alloc();
    lane.begin = moved;
    lane.end = moved + used;
    lane.cap = moved + room;
}

void BandWriter::line(QPoint a, QPoint b, quint32 value)
{
    // A row either side of the ends: the bands only filter, the pixels are the line's.
    const int top = std::max(0, std::min(a.y(), b.y()) - 1);
    const int bottom = std::min(m_height, std::max(a.y(), b.y()) + 2);
    note(top, bottom, a.x(), a.y(), b.x(), b.y(), value, Command::Line);
}

void BandWriter::copy(const QImage& image, QPoint at, const QRect& target)
{
    const quint32 index = quint32(m_gathering->images.size());
    m_gathering->images.push_back({image, at});
    note(target.top(), target.bottom() + 1, target.left(), target.top(), target.right() + 1,
         target.bottom() + 1, index, Command::Copy);
}

void BandWriter::rects(const std::vector<QRect>* list, QPoint offset, quint32 value)
{
    int top = m_height, bottom = 0;
    for (const QRect& r : *list) {
        top = std::min(top, r.top() + offset.y());
        bottom = std::max(bottom, r.top() + offset.y() + r.height());
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, m_height);
    if (top >= bottom)
        return;
    const quint32 index = quint32(m_gathering->lists.size());
    m_gathering->lists.push_back({list, offset, value});
    note(top, bottom, 0, 0, 0, 0, index, Command::Rects);
}

void BandWriter::checkpoint()
{
    const bool done = !m_busy || m_job->finished.load(std::memory_order_acquire) == m_job->bands;
    if (done || m_count >= kGatherAtMost)
        handOff();
    else
        m_checkAt = m_count + kCheckEvery;
}

void BandWriter::handOff()
{
    finishInFlight();
    std::swap(m_gathering, m_inFlight);
    m_lanes = m_gathering->bands.data();
    m_count = 0;
    m_filled = 0;
    m_checkAt = kHandOffAt;
    Job& job = *m_job;
    job.writer = this;
    job.batch = m_inFlight.get();
    job.bands = m_bandCount;
    job.next.store(0);
    job.finished.store(0);
    m_busy = true;
    Pool::instance().post(&job);
}

void BandWriter::finishInFlight()
{
    if (!m_busy)
        return;

    // Bands no worker has taken yet are written here rather than waited for: on a busy
    // machine the workers may not get a core soon.
    Pool& pool = Pool::instance();
    pool.help(m_job.get());
    pool.wait(m_job.get());
    m_inFlight->clear();
    m_busy = false;
}

void BandWriter::settle()
{
    finishInFlight();
    if (m_count == 0)
        return;
    if (m_count < kWriteHereBelow && m_filled < kShareFillsFrom) {
        for (int band = 0; band < m_bandCount; ++band)
            writeBand(*m_gathering, band);
        m_gathering->clear();
        m_count = 0;
        m_filled = 0;
        m_checkAt = kHandOffAt;
        return;
    }
    handOff();
    finishInFlight();
}

namespace {

// The pixels of one band that the batch's later writes have taken, a bit each.
static_assert(BandWriter::kBandShift <= 6, "a band's rows are the bits of one word");
struct Cover {
    std::size_t words = 0; // per row
    std::vector<std::uint64_t> bits;
    // For each word of a row, the rows (a bit each, a band has 64) where all its pixels are
    // taken: a write there looks at no row of them.
    std::vector<std::uint64_t> full;

    void reset(int rows, int width)
    {
        words = std::size_t(width + 63) >> 6;
        bits.assign(std::size_t(rows) * words, 0);
        full.assign(words, 0);
    }
    std::uint64_t* row(int index) { return bits.data() + std::size_t(index) * words; }
};

// The calling thread's cover, asked for once a band: in a shared library each look-up of a
// thread's own variable is a call, which the compiler would otherwise repeat for every pixel.
[[gnu::noinline]] Cover& threadCover()
{
    thread_local Cover cover;
    return cover;
}

// Takes the columns [left, right) of a row of the cover and calls `span(from, to)` for each run
// of them that no later write had taken, left to right.
template <typename Span>
inline void takeFree(std::uint64_t* row, std::uint64_t* full, std::uint64_t rowBit, int left,
                     int right, Span span)
{
    const int first = left >> 6, last = (right - 1) >> 6;
    int pendingFrom = 0, pendingTo = 0; // a run is given once it cannot grow
    for (int w = first; w <= last; ++w) {
        std::uint64_t mask = ~std::uint64_t(0);
        if (w == first)
            mask &= ~std::uint64_t(0) << (left & 63);
        if (w == last)
            mask &= ~std::uint64_t(0) >> (63 - ((right - 1) & 63));
        std::uint64_t open = mask & ~row[w];
        if (!open)
            continue;
        row[w] |= open;
        if (row[w] == ~std::uint64_t(0))
            full[w] |= rowBit;
        const int base = w << 6;
        while (open) {
            const int from = __builtin_ctzll(open);
            const std::uint64_t rest = ~(open >> from);
            const int length = rest ? __builtin_ctzll(rest) : 64 - from;
            if (base + from == pendingTo) {
                pendingTo += length;
            } else {
                if (pendingTo > pendingFrom)
                    span(pendingFrom, pendingTo);
                pendingFrom = base + from;
                pendingTo = pendingFrom + length;
            }
            open = from + length >= 64 ? 0 : open & (~std::uint64_t(0) << (from + length));
        }
    }
    if (pendingTo > pendingFrom)
        span(pendingFrom, pendingTo);
}

// takeFree for the rows [top, bottom) of the band (rows counted from the band's top), calling
// `span(row, from, to)`. In a crowded band most rows are all taken already, and most of the
// others all free.
template <typename Span>
inline void takeFreeRows(Cover& cover, int top, int bottom, int left, int right, Span span)
{
    const int first = left >> 6, last = (right - 1) >> 6;
    const std::uint64_t firstMask = ~std::uint64_t(0) << (left & 63);
    const std::uint64_t lastMask = ~std::uint64_t(0) >> (63 - ((right - 1) & 63));
    const std::uint64_t all = ~std::uint64_t(0);
    if (first == last) { // most parts of nodes: each row one test, and mostly nothing to do
        const std::uint64_t mask = firstMask & lastMask;
        const int base = first << 6;
        std::uint64_t* word = cover.row(top) + first;
        for (int y = top; y < bottom; ++y, word += cover.words) {
            std::uint64_t open = mask & ~*word;
            if (!open)
                continue;
            *word |= open;
            if (*word == all)
                cover.full[std::size_t(first)] |= std::uint64_t(1) << y;
            if (open == mask) {
                span(y, left, right);
                continue;
            }
            while (open) {
                const int from = __builtin_ctzll(open);
                const std::uint64_t rest = ~(open >> from);
                const int length = rest ? __builtin_ctzll(rest) : 64 - from;
                span(y, base + from, base + from + length);
                open = from + length >= 64 ? 0 : open & (all << (from + length));
            }
        }
        return;
    }
    std::uint64_t rows = (bottom - top >= 64 ? all : (std::uint64_t(1) << (bottom - top)) - 1)
                         << top;
    std::uint64_t taken = all;
    for (int w = first; w <= last; ++w)
        taken &= cover.full[std::size_t(w)];
    rows &= ~taken;
    std::uint64_t* const full = cover.full.data();
    while (rows) {
        const int y = __builtin_ctzll(rows);
        rows &= rows - 1;
        const std::uint64_t rowBit = std::uint64_t(1) << y;
        std::uint64_t* const row = cover.row(y);
        std::uint64_t* const w = row + first;
        const int n = last - first;
        std::uint64_t used = (*w & firstMask) | (w[n] & lastMask);
        std::uint64_t open = (firstMask & ~*w) | (lastMask & ~w[n]);
        for (int i = 1; i < n; ++i) {
            used |= w[i];
            open |= ~w[i];
        }
        if (!used) {
            *w |= firstMask;
            w[n] |= lastMask;
            for (int i = 1; i < n; ++i) {
                w[i] = all;
                full[first + i] |= rowBit;
            }
            if (*w == all)
                full[first] |= rowBit;
            if (w[n] == all)
                full[last] |= rowBit;
            span(y, left, right);
            continue;
        }
        if (!open)
            continue;
        takeFree(row, full, rowBit, left, right, [&](int from, int to) { span(y, from, to); });
    }
}

} // namespace

void BandWriter::writeBand(const Batch& batch, int band) const
{
    const int y0 = band << kBandShift;
    const int y1 = std::min(y0 + (1 << kBandShift), m_height);
    uchar* const bits = m_bits;
    const qsizetype stride = m_stride;
    const Lane& lane = batch.bands[std::size_t(band)];
    // The writes go in from the last one made: a pixel takes the first write that reaches it and
    // the earlier ones leave it alone, so each pixel of the band is written once a batch however
    // often the drawing covered it (a tree's outer nodes lie over each other many times). No
    // write gives one pixel two values, so the picture is the one the writes make in order.
    Cover& cover = threadCover();
    cover.reset(y1 - y0, m_width);
    const auto fillFree = [&](int left, int top, int right, int bottom, quint32 value) {
        uchar* const first = bits + y0 * stride;
        takeFreeRows(cover, top - y0, bottom - y0, left, right, [&](int y, int from, int to) {
            fillPixels(first + y * stride, stride, from, 0, to, 1, value);
        });
    };
    for (const Command* it = lane.end; it != lane.begin;) {
        const Command& c = *--it;
        switch (c.kind) {
        case Command::Fill:
            fillFree(c.l, std::max<int>(c.t, y0), c.r, std::min<int>(c.b, y1), c.value);
            break;
        case Command::Line: {
            const QPoint a(c.l, c.t), b(c.r, c.b);
            const quint32 value = c.value;
            thinLinePixelsInRows(a, b, y0, y1, [&](int x, int y) {
                if (x == b.x() && y == b.y())
                    return;
                std::uint64_t& word = cover.row(y - y0)[x >> 6];
                const std::uint64_t bit = std::uint64_t(1) << (x & 63);
                if (!(word & bit)) {
                    word |= bit;
                    *reinterpret_cast<quint32*>(bits + y * stride + qsizetype(x) * 4) = value;
                }
            });
            break;
        }
        case Command::Copy: {
            const Batch::Copied& from = batch.images[c.value];
            const qsizetype fromStride = from.image.bytesPerLine();
            const int top = std::max<int>(c.t, y0), bottom = std::min<int>(c.b, y1);
            uchar* const first = bits + y0 * stride;
            const uchar* const source = from.image.constBits();
            const int dy = y0 - from.at.y(), dx = from.at.x();
            takeFreeRows(cover, top - y0, bottom - y0, c.l, c.r, [&](int y, int l, int r) {
                std::memcpy(first + y * stride + qsizetype(l) * 4,
                            source + (y + dy) * fromStride + qsizetype(l - dx) * 4,
                            std::size_t(r - l) * 4);
            });
            break;
        }
        case Command::Rects: {
            const Batch::RectList& list = batch.lists[c.value];
            for (const QRect& r : *list.rects) {
                const int x = r.left() + list.offset.x(), y = r.top() + list.offset.y();
                const int left = std::max(x, 0), right = std::min(x + r.width(), m_width);
                const int top = std::max(y, y0), bottom = std::min(y + r.height(), y1);
                if (left < right && top < bottom)
                    fillFree(left, top, right, bottom, list.value);
            }
            break;
        }
        }
    }
}

} // namespace plat::gdi::detail
