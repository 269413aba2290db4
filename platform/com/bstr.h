// SPDX-License-Identifier: MIT
// Bstr: the string that crosses component interfaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace plat::com {

// A nullable UTF-16 string that owns its buffer. Null and empty are distinct: a null Bstr is "not
// set", an empty one is a string of no characters. It can also carry an arbitrary byte string
// (image bytes travel that way); then byteLength() may be odd and length() counts whole UTF-16
// units only. The buffer is always followed by a zero unit, so data() is terminated.
// Eight bytes: one pointer to the buffer (null for a null string).
class Bstr {
public:
    Bstr() = default;
    // A non-null string (an empty view gives an empty, not a null, string).
    Bstr(std::u16string_view s);
    // Null for a null pointer, else the zero-terminated string.
    Bstr(const char16_t* s);
    Bstr(const Bstr& o);
    Bstr(Bstr&& o) noexcept : m_block(o.m_block) { o.m_block = nullptr; }
    Bstr& operator=(const Bstr& o);
    Bstr& operator=(Bstr&& o) noexcept;
    ~Bstr();

    static Bstr fromUtf8(std::string_view utf8);
    // A byte string, as SysAllocStringByteLen makes it.
    static Bstr fromBytes(std::string_view bytes);
    static Bstr fromBytes(const void* bytes, std::size_t n);

    bool isNull() const { return m_block == nullptr; }
    // True for null and for zero length.
    bool empty() const { return byteLength() == 0; }
    // Whole UTF-16 units; 0 for null.
    UINT length() const { return byteLength() / 2; }
    UINT byteLength() const;
    // The terminated buffer, or nullptr for a null string.
    const char16_t* data() const;
    // The buffer, or u"" for a null string.
    const char16_t* c_str() const;
    std::u16string_view view() const { return {c_str(), length()}; }
    std::string_view bytes() const;
    // UTF-8, with unpaired surrogates replaced by U+FFFD.
    std::string toUtf8() const;

    void clear();
    void swap(Bstr& o) noexcept { std::swap(m_block, o.m_block); }

    // Equal when both are null or both hold the same bytes (null and empty differ).
    friend bool operator==(const Bstr& a, const Bstr& b);

private:
    struct Block;
    Block* m_block = nullptr;
};

} // namespace plat::com
