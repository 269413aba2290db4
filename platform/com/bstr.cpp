// SPDX-License-Identifier: MIT
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/text/utf.h"

namespace plat::com {

// The buffer: two UINTs (the byte count and padding) then the payload, then zero bytes.
struct Bstr::Block {};

namespace {
struct Alloc {
    static void* make(const void* src, std::size_t n)
    {
        // header, payload, one zero unit and one spare byte so an odd payload still ends in a
        // whole zero unit
        auto* raw = static_cast<UINT*>(std::malloc(sizeof(UINT) * 2 + n + 3));
        if (!raw)
            throw std::bad_alloc();
        raw[0] = static_cast<UINT>(n);
        char* payload = reinterpret_cast<char*>(raw + 2);
        if (n)
            std::memcpy(payload, src, n);
        std::memset(payload + n, 0, 3);
        return raw;
    }
};
} // namespace

// The block layout is two UINTs (the byte count and padding) followed by the payload, so the
// payload is aligned for char16_t.
static_assert(sizeof(UINT) * 2 % alignof(char16_t) == 0);

static inline UINT* hdr(const void* b) { return static_cast<UINT*>(const_cast<void*>(b)); }
static inline char* payloadOf(const void* b) { return reinterpret_cast<char*>(hdr(b) + 2); }

Bstr::Bstr(std::u16string_view s)
    : m_block(static_cast<Block*>(Alloc::make(s.data(), s.size() * sizeof(char16_t))))
{
}

Bstr::Bstr(const char16_t* s)
{
    if (s)
        m_block = static_cast<Block*>(
            Alloc::make(s, std::char_traits<char16_t>::length(s) * sizeof(char16_t)));
}

Bstr::Bstr(const Bstr& o)
{
    if (o.m_block)
        m_block = static_cast<Block*>(Alloc::make(payloadOf(o.m_block), o.byteLength()));
}

Bstr& Bstr::operator=(const Bstr& o)
{
    if (this != &o)
        Bstr(o).swap(*this);
    return *this;
}

Bstr& Bstr::operator=(Bstr&& o) noexcept
{
    Bstr(std::move(o)).swap(*this);
    return *this;
}

Bstr::~Bstr() { clear(); }

void Bstr::clear()
{
    std::free(m_block);
    m_block = nullptr;
}

Bstr Bstr::fromUtf8(std::string_view utf8) { return Bstr(plat::text::utf8ToUtf16(utf8)); }

Bstr Bstr::fromBytes(std::string_view bytes) { return fromBytes(bytes.data(), bytes.size()); }

Bstr Bstr::fromBytes(const void* bytes, std::size_t n)
{
    Bstr b;
    b.m_block = static_cast<Block*>(Alloc::make(bytes, n));
    return b;
}

UINT Bstr::byteLength() const { return m_block ? hdr(m_block)[0] : 0; }

const char16_t* Bstr::data() const
{
    return m_block ? reinterpret_cast<const char16_t*>(payloadOf(m_block)) : nullptr;
}

const char16_t* Bstr::c_str() const { return m_block ? data() : u""; }

std::string_view Bstr::bytes() const
{
    return m_block ? std::string_view(payloadOf(m_block), byteLength()) : std::string_view();
}

std::string Bstr::toUtf8() const { return plat::text::utf16ToUtf8(view()); }

bool operator==(const Bstr& a, const Bstr& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.bytes() == b.bytes();
}

} // namespace plat::com
