// SPDX-License-Identifier: MIT
#include "tools/qm-container/options.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "platform/text/numbers.h"

namespace qm::container {

namespace {

// Turns qm-container's command line into an Options value, and --set text into typed Variants.
// parseOptions passes a lambda to tools::walkOptions; the lambda offers an option to
// tools::takeShapeOption first and handles the rest itself, and a non-empty string it returns is
// the error message. Checks that need the whole line run after the walk. The values of --set are
// stored as plain text, so valueFromText is a separate step for whoever applies them.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds A to Z in `a` alone, so `b` must be given in lower case: "TRUE" matches "true",
        // but no `a` would match "True".
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

std::string usage()
{
    return "usage: qm-container [--nodes N] [--branching B] [--file PATH] [--size WxH]\n"
           "                    [--set Name=Value]... [--template FILE] [--click X,Y]...\n"
           "                    [--screenshot FILE] [--print FILE]\n"
           "  --nodes N          nodes in the generated tree, root included (default 200, at "
           "most " +
           std::to_string(kMaxNodes) +
           ")\n"
           "  --branching B      children per inner node (default 4)\n"
           "  --file PATH        show this data tree file (the control's DataLocator) instead\n"
           "  --size WxH         window size in pixels (default 800x600, each side at most " +
           std::to_string(kMaxSide) +
           ")\n"
           "  --set Name=Value   sets a property of the control by name; the value is a\n"
           "                     number, true or false, 0x and hex digits, or text\n"
           "  --template FILE    loads the control's saved properties (a form template)\n"
           "  --click X,Y        clicks the control at X,Y (window pixels) before the\n"
           "                     screenshot or print, and waits for what the click does\n"
           "  --screenshot FILE  writes the shown window as a PNG and exits\n"
           "  --print FILE       prints the shown view onto a PDF page and exits\n";
}

ParseResult parseOptions(const std::vector<std::string>& args)
{
    ParseResult r;
    Options& o = r.options;
    bool generated = false;
    // A name added to this list needs its own branch in the lambda: one that no branch takes ends
    // up in the last case and is stored as the --print file.
    r.error = tools::walkOptions(
        args,
        {"--nodes", "--branching", "--file", "--size", "--set", "--screenshot", "--print",
         "--template", "--click"},
        o.help, [&](const std::string& name, const std::string& value) -> std::string {
            std::string error;
            // True means the option was a shape option, even if its value was bad, so `error` is
            // returned either way.
            if (tools::takeShapeOption(name, value, o, error)) {
                generated = generated || name != "--size";
                return error;
            }
            if (name == "--set") {
                // Splits at the first '=', so "Caption=a=b" sets Caption to "a=b". An empty name
                // is refused, an empty value is kept.
                auto eq = value.find('=');
                if (eq == std::string::npos || eq == 0)
                    return "--set wants Name=Value, not '" + value + "'";
                o.sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
            } else if (name == "--click") {
                auto comma = value.find(',');
                long x = 0, y = 0;
                if (comma == std::string::npos ||
                    !tools::parseNumber(value.substr(0, comma), 0, kMaxSide, &x) ||
                    !tools::parseNumber(value.substr(comma + 1), 0, kMaxSide, &y))
                    return "--click wants X,Y in pixels, not '" + value + "'";
                o.clicks.emplace_back(int(x), int(y));
            } else {
                // The rest name files.
                if (value.empty())
                    return name + " wants a file name";
                auto& field = name == "--file"         ? o.file
                              : name == "--template"   ? o.templateFile
                              : name == "--screenshot" ? o.screenshot
                                                       : o.print;
                field = value;
            }
            return {};
        });
    // Tested after the walk so that the order of the options does not matter, and only without an
    // earlier error, whose message would be overwritten.
    if (r.error.empty() && generated && o.file)
        r.error = "--file shows the file's tree: it does not go with --nodes or --branching";
    return r;
}

plat::com::Variant valueFromText(std::string_view text)
{
    using plat::com::Variant;
    if (equalsNoCase(text, "true"))
        return Variant(true);
    if (equalsNoCase(text, "false"))
        return Variant(false);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // A hex value that fails to parse becomes text at once and is not tried as a decimal.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t bits = 0;
        // from_chars accepts no "0x" prefix, hence begin + 2. Reading into 32 unsigned bits lets
        // 0x80000005 through, which becomes the LONG -2147483643.
        auto [ptr, ec] = std::from_chars(begin + 2, end, bits, 16);
        if (ec == std::errc() && ptr == end)
            return Variant(LONG(bits));
        return Variant(plat::com::Bstr::fromUtf8(text));
    }
    // Numbers start with a digit, a sign or a point; " 12" stays text.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '+' ||
                          text[0] == '-' || text[0] == '.'))
        return Variant(plat::com::Bstr::fromUtf8(text));
    std::int32_t whole = 0;
    // from_chars takes a minus but no plus, so a plus is skipped here. signOk then wants a digit
    // after it, or "+-5" would be read as -5.
    const char* digits = text[0] == '+' ? begin + 1 : begin;
    bool signOk =
        digits == begin || (digits < end && std::isdigit(static_cast<unsigned char>(*digits)));
    if (auto [ptr, ec] = std::from_chars(digits, end, whole);
        signOk && ec == std::errc() && ptr == end)
        return Variant(LONG(whole));
    // Whole numbers were tried first, so "12" is VT_I4, while "1.5" and 3000000000, too big for 32
    // bits, get here. Text left over, as in "12px", makes the value a string.
    auto real = plat::text::parseDouble(text);
    if (real.end == text.size() && !real.outOfRange)
        return Variant(real.value);
    return Variant(plat::com::Bstr::fromUtf8(text));
}

} // namespace qm::container
