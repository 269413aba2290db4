// SPDX-License-Identifier: MIT
// HangGuard: ends the test program with a message when its scope is not left in time, so a
// regression that loops for ever or blocks (a trim that never ends, an open that waits for a
// writer) fails the run instead of stalling it. Nothing waits on the happy path: leaving the
// scope wakes the guard at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qmtest {

class HangGuard {
public:
    HangGuard(const char* what, std::chrono::seconds limit)
        : m_thread([this, what, limit] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_left; })) {
                std::fprintf(stderr, "%s: still running after %lld s, stopping\n", what,
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        })
    {}
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_left = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_left = false;
    std::thread m_thread; // last: starts once the rest is made
};

} // namespace qmtest
