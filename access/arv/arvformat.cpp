// SPDX-License-Identifier: MIT
#include "access/arv/arvformat.h"

#include "platform/gdi/color.h"
#include "platform/text/numbers.h"

namespace araccess::arv {

void appendEscaped(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            out += "&comma";
        } else if (c == '\r' || c == '\n') {
            // A CR LF pair is one break; a lone CR or LF is written the same way, since a raw
            // one would end the line for every reader.
            out += "&crlf";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(c);
        }
    }
}

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            std::string_view rest = text.substr(i);
            if (rest.starts_with("&comma")) {
                out.push_back(',');
                i += 6;
                continue;
            }
            if (rest.starts_with("&crlf")) {
                out += "\r\n";
                i += 5;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

bool parseInt(std::string_view field, LONG& value)
{
    auto p = plat::text::parseLong(field, 0);
    if (p.end == 0)
        return false;
    value = p.value;
    return true;
}

bool parseHex(std::string_view field, LONG& value)
{
    // All 32 bits, as "%lx" wrote them: a word with its top bit set comes back as itself, not
    // clamped to the largest positive value.
    auto p = plat::text::parseUnsignedLong(field, 16);
    if (p.end == 0)
        return false;
    value = static_cast<LONG>(p.value);
    return true;
}

bool parseReal(std::string_view field, double& value)
{
    auto p = plat::text::parseDouble(field);
    if (p.end == 0)
        return false;
    value = p.value;
    return true;
}

OLE_COLOR parseColour(std::string_view field)
{
    const auto rgb = static_cast<std::uint32_t>(plat::text::parseLong(field, 16).value);
    const std::uint32_t r = (rgb >> 16) & 0xFF;
    const std::uint32_t g = (rgb >> 8) & 0xFF;
    const std::uint32_t b = rgb & 0xFF;
    return r | (g << 8) | (b << 16);
}

void appendColour(std::string& out, OLE_COLOR colour)
{
    COLORREF c = 0;
    if (FAILED(plat::gdi::OleTranslateColor(colour, 0, &c)))
        c = colour;
    static constexpr char kDigits[] = "0123456789abcdef";
    const unsigned parts[3] = {c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu};
    for (unsigned part : parts) {
        out.push_back(kDigits[part >> 4]);
        out.push_back(kDigits[part & 0xF]);
    }
}

} // namespace araccess::arv
