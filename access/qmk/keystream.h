// SPDX-License-Identifier: MIT
// The keystream that scrambles every container byte after the plain header, and the source of
// the seeds it starts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace araccess::qmk {

// The key text of the published container: 174 characters, cycled over the scrambled bytes. The
// two blanks after "slowly." belong to it.
inline constexpr std::string_view kContainerKey =
    "Yfeuk bvswoa podbs rzycy kwclam dqdx jgx ikv eyug bmta yhswley, lzt aao rzewvn zfbrct them "
    "slowly.  NOBODY KNOWS WHY HE DOES THIS, BUT THE VILLAGE CHILDREN LOVE TO WATCH HIM.";

// Gives the seed of a new container. Values are 0-32767; a larger value is cut to its low 15
// bits by the writer.
using SeedSource = std::function<std::uint16_t()>;

// The seed source new containers use unless one is injected: a generator of this module's own,
// seeded once from the system's entropy. It never touches the C library's rand().
SeedSource defaultSeedSource();

// XORs bytes in file order with the key, one character per byte, and with bits 16-23 of a
// linear congruential state (x = x * 214013 + 2531011) advanced once per byte. The same call
// scrambles and unscrambles. An empty key leaves the bytes as they are.
class Keystream {
public:
    Keystream() = default;
    Keystream(std::string_view key, std::uint16_t seed);

    // Scrambles (or unscrambles) `size` bytes in place and advances the stream past them.
    void apply(unsigned char* data, std::size_t size);

private:
    // Bytes are taken kStep at a time: the states of the next kStep bytes all follow from the
    // current one (x_k = A_k * x + C_k), so their multiplications need not wait on each other.
    static constexpr std::size_t kStep = 8;

    std::string m_key;
    // The key, then as much of it again as a step can reach past its end.
    std::string m_keyRun;
    std::size_t m_index = 0;
    std::uint32_t m_state = 0;
    std::uint32_t m_jumpMul[kStep] = {};
    std::uint32_t m_jumpAdd[kStep] = {};
};

} // namespace araccess::qmk
