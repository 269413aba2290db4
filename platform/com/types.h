// SPDX-License-Identifier: MIT
// The component runtime's vocabulary: result codes, fixed-width integer names, GUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// These names are global on purpose: the control, the access module and the programs speak this
// vocabulary in every interface, and they are not overloaded by anything of ours.
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using VARIANT_BOOL = std::int16_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using LCID = std::uint32_t;
using OLE_COLOR = std::uint32_t;
using DATE = double;
using VARTYPE = std::uint16_t;
using OLECHAR = char16_t;

// All sixteen bits are set, so a bitwise NOT turns true into false and back. It differs from TRUE
// (1): comparing a VARIANT_BOOL with TRUE fails for a true value.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Currency: a 64-bit integer scaled by 10,000.
struct CY {
    // 1.5 is stored as 15000; the smallest step is 0.0001.
    std::int64_t int64 = 0;
    friend bool operator==(const CY&, const CY&) = default;
};

// Keeps the bit pattern: a code with the top bit set, such as 0x80004005, becomes a negative
// number, which is what SUCCEEDED and FAILED test.
inline constexpr HRESULT hr(std::uint32_t v) { return static_cast<HRESULT>(v); }
inline constexpr bool SUCCEEDED(HRESULT h) { return h >= 0; }
inline constexpr bool FAILED(HRESULT h) { return h < 0; }
// Severity goes to bit 31, the facility to the bits from 16 up, the code to the low 16: (1, 7, 5)
// gives 0x80070005. Only the code is masked, so a severity above 1 or an oversized facility would
// spoil the other fields.
inline constexpr HRESULT MAKE_HRESULT(std::uint32_t sev, std::uint32_t fac, std::uint32_t code)
{
    return hr((sev << 31) | (fac << 16) | (code & 0xFFFFu));
}
// Zero stays S_OK instead of becoming a failure with code 0. Other values keep their low 16 bits
// under facility 7: error 2 becomes 0x80070002.
inline constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t err)
{
    return err == 0 ? 0 : hr((err & 0xFFFFu) | 0x80070000u);
}
// Drops severity and facility, so equal results do not mean equal HRESULTs: 0x80070005 and
// 0x80030005 both give 5.
inline constexpr std::uint32_t HRESULT_CODE(HRESULT h) { return static_cast<std::uint32_t>(h) & 0xFFFFu; }

inline constexpr HRESULT S_OK = 0;
// Also a success: SUCCEEDED accepts it, while a comparison with S_OK does not.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hr(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
inline constexpr HRESULT E_POINTER = hr(0x80004003);
inline constexpr HRESULT E_ABORT = hr(0x80004004);
inline constexpr HRESULT E_FAIL = hr(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
// This code and the next three lie in the Win32 facility, so they equal HRESULT_FROM_WIN32 of 5,
// 6, 14 and 87.
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
inline constexpr HRESULT E_HANDLE = hr(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hr(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = hr(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hr(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = hr(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hr(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hr(0x800401F9);
// This value and the next are also those of CONNECT_E_NOCONNECTION and CONNECT_E_ADVISELIMIT, so a
// code can be read only together with the call that answered it.
inline constexpr HRESULT SELFREG_E_TYPELIB = hr(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hr(0x80040201);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
// Automation callers also pass this code in a VT_ERROR variant to mark an optional argument that
// was left out.
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hr(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = hr(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = hr(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);
inline constexpr HRESULT DISP_E_BADCALLEE = hr(0x80020010);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = hr(0x80020011);
inline constexpr HRESULT DISP_E_DIVBYZERO = hr(0x80020012);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hr(0x8002802B);

inline constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = hr(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = hr(0x80040203);

inline constexpr HRESULT STG_E_INVALIDFUNCTION = hr(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = hr(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = hr(0x80030003);
inline constexpr HRESULT STG_E_ACCESSDENIED = hr(0x80030005);
inline constexpr HRESULT STG_E_INVALIDPOINTER = hr(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = hr(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = hr(0x8003001E);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = hr(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = hr(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = hr(0x80030070);
inline constexpr HRESULT STG_E_INVALIDNAME = hr(0x800300FC);
inline constexpr HRESULT STG_E_INVALIDFLAG = hr(0x800300FF);

// The facility a module's own failure codes live in: 0x80040000 plus the message id.
inline constexpr HRESULT moduleError(std::uint32_t messageId) { return hr(0x80040000u + messageId); }

// The first three fields are integers in the machine's own byte order, while Data4 holds its bytes
// in the order they are written in the text. Copying the struct's raw bytes therefore does not
// give the text's byte order on a little-endian machine.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    // Compares Data1, Data2 and Data3 as numbers, then Data4 byte by byte, which makes a GUID
    // usable as a key in ordered containers.
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline constexpr GUID GUID_NULL{};

namespace plat::com {

namespace internal {
// Answers 0 to 15, or -1 for anything that is not a hex digit; parseGuid relies on the negative
// value to refuse bad text.
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace internal

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces. Returns false and leaves
// `out` alone on anything else.
constexpr bool parseGuid(std::string_view s, GUID& out)
{
    // Only the length of 38 selects the braced form, and both braces must then be there. What
    // remains is the same 36 characters as in the bare form.
    if (s.size() == 38) {
        if (s.front() != '{' || s.back() != '}')
            return false;
        s = s.substr(1, 36);
    }
    // The length is tested first, which keeps the fixed indexes inside the text.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return false;
    std::uint8_t bytes[16]{};
    int n = 0;
    // Takes two digits per round, with the second step at the end of the body. Each group between
    // hyphens has an even number of digits, so a pair never spans a hyphen, and 32 digits fill
    // exactly 16 bytes.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        int hi = internal::hexDigit(s[i]);
        int lo = i + 1 < s.size() ? internal::hexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        ++i;
    }
    GUID g;
    // Shifts put the first byte written on top whatever the machine's byte order: "D94E6EEA"
    // becomes 0xD94E6EEA.
    g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
              (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    out = g;
    return true;
}

// A GUID from a literal, checked when compiled: `guid("D94E6EEA-E650-11D2-814A-00C04F6D8726")`.
consteval GUID guid(const char* text)
{
    GUID g;
    std::string_view s(text);
    // Reaching the throw is not allowed in a constant expression, so a malformed literal stops the
    // build and nothing is thrown at run time.
    if (!parseGuid(s, g))
        throw "malformed GUID literal";
    return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry stores class ids.
std::string formatGuid(const GUID& g);

} // namespace plat::com
