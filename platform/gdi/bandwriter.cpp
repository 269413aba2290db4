// SPDX-License-Identifier: MIT
// The band writer and the few worker threads it shares bands with.
#include "platform/gdi/bandwriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>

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
    if (m_count < kWriteHereBelow) {
        for (int band = 0; band < m_bandCount; ++band)
            writeBand(*m_gathering, band);
        m_gathering->clear();
        m_count = 0;
        m_checkAt = kHandOffAt;
        return;
    }
    handOff();
    finishInFlight();
}

void BandWriter::writeBand(const Batch& batch, int band) const
{
    const int y0 = band << kBandShift;
    const int y1 = std::min(y0 + (1 << kBandShift), m_height);
    uchar* const bits = m_bits;
    const qsizetype stride = m_stride;
    const Lane& lane = batch.bands[std::size_t(band)];
    for (const Command* it = lane.begin; it != lane.end; ++it) {
        const Command& c = *it;
        switch (c.kind) {
        case Command::Fill: {
            const int top = std::max<int>(c.t, y0), bottom = std::min<int>(c.b, y1);
            // Nodes fill a box and then write over most of it (a label on its strip, the
            // filled part of a gauge on its track): the pixels that the band's next write
            // covers anyway are left out.
            const Command* next = it + 1;
            if (next != lane.end && (next->kind == Command::Fill || next->kind == Command::Copy)) {
                const int l = std::max<int>(c.l, next->l), r = std::min<int>(c.r, next->r);
                const int t = std::max<int>(top, next->t), b = std::min<int>(bottom, next->b);
                if (l < r && t < b) {
                    fillAround(bits, stride, c.l, top, c.r, bottom, QRect(l, t, r - l, b - t),
                               c.value);
                    break;
                }
            }
            fillPixels(bits, stride, c.l, top, c.r, bottom, c.value);
            break;
        }
        case Command::Line: {
            const QPoint a(c.l, c.t), b(c.r, c.b);
            const quint32 value = c.value;
            thinLinePixelsInRows(a, b, y0, y1, [&](int x, int y) {
                if (x != b.x() || y != b.y())
                    *reinterpret_cast<quint32*>(bits + y * stride + qsizetype(x) * 4) = value;
            });
            break;
        }
        case Command::Copy: {
            const Batch::Copied& from = batch.images[c.value];
            copyPixels(bits, stride, from.image, from.at, c.l, std::max<int>(c.t, y0), c.r,
                       std::min<int>(c.b, y1));
            break;
        }
        case Command::Rects: {
            const Batch::RectList& list = batch.lists[c.value];
            fillPixelRects(bits, stride, *list.rects, list.offset, m_width, y0, y1, list.value);
            break;
        }
        }
    }
}

} // namespace plat::gdi::detail
