// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a delimited file; the first byte picks comma (even) or tab mode.
// Every field is well-formed UTF-8, and a tab line's fields joined with tabs give back the line
// for files the split of platform/text can read the same way (ASCII without a mark or NUL).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/lines.h"
#include "platform/text/utf.h"
#include "studio/data/delimitedfilereader.h"
#include "tests/fuzz/fuzzcontrol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode =
        data[0] % 2 ? qm::studio::DelimitedFileReader::Tab : qm::studio::DelimitedFileReader::Comma;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string& path = fuzzcontrol::scratch("qm-delimited", ".txt").input;
    fuzzcontrol::writeFile(path, text);
    bool plain = !text.empty() && text[0] != '\xFF' && text[0] != '\xEF';
    for (char c : text)
        plain = plain && c > 0 && static_cast<unsigned char>(c) < 0x80;
    const auto lines = plat::text::splitLines(text);

    qm::studio::DelimitedFileReader reader;
    reader.Open(path, mode);
    std::size_t n = 0;
    while (reader.ReadLine()) {
        std::string joined;
        for (int i = 0; i < reader.FieldCount(); ++i) {
            const std::string_view field = reader.Field(i);
            if (plat::text::utf16ToUtf8(plat::text::utf8ToUtf16(field)) != field)
                __builtin_trap();
            joined.append(i ? "\t" : "").append(field);
        }
        if (plain && mode == qm::studio::DelimitedFileReader::Tab &&
            (n >= lines.size() || joined != lines[n]))
            __builtin_trap();
        ++n;
    }
    if (plain && n != lines.size())
        __builtin_trap();
    return 0;
}
