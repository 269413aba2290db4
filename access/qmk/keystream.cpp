// SPDX-License-Identifier: MIT
#include "access/qmk/keystream.h"

#include <chrono>
#include <mutex>
#include <random>

namespace araccess::qmk {

SeedSource defaultSeedSource()
{
    return [] {
        // One generator for the process, behind a lock: saves may run on any thread.
        static std::mutex lock;
        static std::minstd_rand generator = [] {
            std::random_device device;
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            return std::minstd_rand(device() ^ static_cast<std::uint32_t>(now));
        }();
        std::lock_guard<std::mutex> hold(lock);
        return static_cast<std::uint16_t>(generator() & 0x7FFF);
    };
}

Keystream::Keystream(std::string_view key, std::uint16_t seed)
    : m_key(key)
    , m_state(seed)
{}

void Keystream::apply(unsigned char* data, std::size_t size)
{
    if (m_key.empty())
        return;
    const std::size_t keyLength = m_key.size();
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char b = data[i] ^ static_cast<unsigned char>(m_key[m_index]);
        if (++m_index == keyLength)
            m_index = 0;
        m_state = m_state * 214013u + 2531011u;
        data[i] = b ^ static_cast<unsigned char>(m_state >> 16);
    }
}

} // namespace araccess::qmk
