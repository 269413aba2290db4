// SPDX-License-Identifier: MIT
// The band writer and the few worker threads it shares bands with.
#include "platform/gdi/bandwriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "platform/gdi/pixelwrites.h"

namespace plat::gdi::detail {

struct BandWriter::Command {
    enum Kind : std::uint32_t { Fill, Line, Copy, Rects };
    // Fill and Copy: the rectangle [l, r) x [t, b); Line: from (l, t) to (r, b).
    std::int16_t l, t, r, b;
    // Fill and Line: the pixel value; Copy and Rects: the entry in the batch's side table.
    quint32 value;
    Kind kind;
};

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
    std::vector<std::vector<Command>> bands;
    std::vector<Copied> images;
    std::vector<RectList> lists;
    std::size_t count = 0;

    void clear()
    {
        for (std::vector<Command>& b : bands)
            b.clear();
        images.clear();
        lists.clear();
        count = 0;
    }
};

struct BandWriter::Job {
    const BandWriter* writer = nullptr;
    const Batch* batch = nullptr;
    int bands = 0;
    int helpers = 0; // workers that may take part
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    int users = 0; // workers inside the job, under the pool's lock
};

namespace {

// A batch is handed to the workers once it holds this many band entries; a settle with fewer
// writes them on the calling thread.
constexpr std::size_t kHandOffAt = 32768;
constexpr std::size_t kWriteHereBelow = 256;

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
        m_wake.notify_all();
    }

    // The caller takes bands too.
    void help(Job* job) { run(job); }

    void wait(Job* job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return job->finished.load() == job->bands && job->users == 0; });
        m_job = nullptr;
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
            if (!job || job->users >= job->helpers)
                continue;
            ++job->users;
            lock.unlock();
            run(job);
            lock.lock();
            if (--job->users == 0)
                m_done.notify_all();
        }
    }

    void run(Job* job)
    {
        for (;;) {
            const int band = job->next.fetch_add(1);
            if (band >= job->bands)
                return;
            job->writer->writeBand(*job->batch, band);
            if (job->finished.fetch_add(1) + 1 == job->bands) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                }
                m_done.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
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
    m_gathering->bands.resize(std::size_t(m_bandCount));
    m_inFlight->bands.resize(std::size_t(m_bandCount));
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
    return !m_busy && m_gathering->count == 0;
}

void BandWriter::push(int top, int bottom, const Command& c)
{
    const int first = top >> kBandShift, last = (bottom - 1) >> kBandShift;
    for (int band = first; band <= last; ++band)
        m_gathering->bands[std::size_t(band)].push_back(c);
    m_gathering->count += std::size_t(last - first + 1);
    if (m_gathering->count >= kHandOffAt)
        handOff();
}

void BandWriter::fill(int left, int top, int right, int bottom, quint32 value)
{
    push(top, bottom,
         Command{std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom),
                 value, Command::Fill});
}

void BandWriter::line(QPoint a, QPoint b, quint32 value)
{
    // A row either side of the ends: the bands only filter, the pixels are the line's.
    const int top = std::max(0, std::min(a.y(), b.y()) - 1);
    const int bottom = std::min(m_height, std::max(a.y(), b.y()) + 2);
    push(top, bottom,
         Command{std::int16_t(a.x()), std::int16_t(a.y()), std::int16_t(b.x()), std::int16_t(b.y()),
                 value, Command::Line});
}

void BandWriter::copy(const QImage& image, QPoint at, const QRect& target)
{
    const quint32 index = quint32(m_gathering->images.size());
    m_gathering->images.push_back({image, at});
    push(target.top(), target.bottom() + 1,
         Command{std::int16_t(target.left()), std::int16_t(target.top()),
                 std::int16_t(target.right() + 1), std::int16_t(target.bottom() + 1), index,
                 Command::Copy});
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
    push(top, bottom, Command{0, 0, 0, 0, index, Command::Rects});
}

void BandWriter::handOff()
{
    finishInFlight();
    std::swap(m_gathering, m_inFlight);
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
    if (m_gathering->count == 0)
        return;
    if (m_gathering->count < kWriteHereBelow) {
        for (int band = 0; band < m_bandCount; ++band)
            writeBand(*m_gathering, band);
        m_gathering->clear();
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
    for (const Command& c : batch.bands[std::size_t(band)]) {
        switch (c.kind) {
        case Command::Fill:
            fillPixels(bits, stride, c.l, std::max<int>(c.t, y0), c.r, std::min<int>(c.b, y1),
                       c.value);
            break;
        case Command::Line: {
            const QPoint a(c.l, c.t), b(c.r, c.b);
            const quint32 value = c.value;
            thinLinePixels(a, b, [&](int x, int y) {
                if (y >= y0 && y < y1 && (x != b.x() || y != b.y()))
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
