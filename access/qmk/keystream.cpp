// SPDX-License-Identifier: MIT
#include "access/qmk/keystream.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <random>

namespace araccess::qmk {

namespace {

// Reader and writer must share these two numbers, or existing containers become unreadable. From
// seed 0 the first state is 2531011 (0x269EC3), so the first key character is combined with 0x26.
constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;

} // namespace

SeedSource defaultSeedSource()
{
    return [] {
        // One generator for the process, behind a lock: saves may run on any thread.
        static std::mutex lock;
        // The language runs this initializer once even when threads arrive together; the lock is
        // needed for the calls, which change the generator's state.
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
{
    if (m_key.empty())
        return;
    // Whole copies are added until a step starting at the key's last character stays inside the
    // run. A key of 3 characters grows to 12, as 11 are needed.
    while (m_keyRun.size() < m_key.size() + kStep)
        m_keyRun += m_key;
    std::uint32_t mul = 1;
    std::uint32_t add = 0;
    // Entry k leads k + 1 states ahead: entry 0 holds a and c, entry 1 holds a * a and c * a + c,
    // all modulo 2^32.
    for (std::size_t k = 0; k < kStep; ++k) {
        mul *= kMultiplier;
        add = add * kMultiplier + kIncrement;
        m_jumpMul[k] = mul;
        m_jumpAdd[k] = add;
    }
}

void Keystream::apply(unsigned char* data, std::size_t size)
{
    if (m_key.empty())
        return;
    const std::size_t keyLength = m_key.size();
    const auto* keyRun = reinterpret_cast<const unsigned char*>(m_keyRun.data());
    // Locals: the bytes written could alias the members as far as the compiler knows.
    std::uint32_t jumpMul[kStep];
    std::uint32_t jumpAdd[kStep];
    std::copy(std::begin(m_jumpMul), std::end(m_jumpMul), jumpMul);
    std::copy(std::begin(m_jumpAdd), std::end(m_jumpAdd), jumpAdd);
    std::uint32_t state = m_state;
    std::size_t index = m_index;
    std::size_t i = 0;
    for (; size - i >= kStep; i += kStep) {
        unsigned char pad[kStep];
        for (std::size_t k = 0; k < kStep; ++k)
            pad[k] = keyRun[index + k] ^
                     static_cast<unsigned char>((jumpMul[k] * state + jumpAdd[k]) >> 16);
        for (std::size_t k = 0; k < kStep; ++k)
            data[i + k] ^= pad[k];
        // The last jump equals eight single advances, so the result does not depend on how the
        // data is split between calls.
        state = jumpMul[kStep - 1] * state + jumpAdd[kStep - 1];
        index += kStep;
        // A key shorter than the step may need several subtractions: with length 3, index 2
        // becomes 10 and then 1.
        while (index >= keyLength)
            index -= keyLength;
    }
    // Takes the last bytes, fewer than eight: of 20 bytes, 16 go through the steps above and 4
    // through here. The state advances before use, so the seed itself is never a pad.
    for (; i < size; ++i) {
        state = state * kMultiplier + kIncrement;
        data[i] ^= keyRun[index] ^ static_cast<unsigned char>(state >> 16);
        if (++index == keyLength)
            index = 0;
    }
    m_state = state;
    m_index = index;
}

} // namespace araccess::qmk
