// SPDX-License-Identifier: MIT
#include "tools/qm-dump/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qm::dump {

namespace {

// The length check must come first: std::equal takes its count from the suffix, so for a shorter
// text the start `text.end() - suffix.size()` would lie before the beginning of the string.
bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// A URL's query and fragment do not name its type.
std::string pathPart(const std::string& source)
{
    // With neither character present, find_first_of gives npos and substr returns the whole
    // source; "tree.qmk?v=2" becomes "tree.qmk".
    return source.substr(0, source.find_first_of("?#"));
}

// Matches exact lower case, so "QMK" is refused here although formatOf accepts that extension in
// any case. The names must stay in step with formatName.
std::optional<Format> parseFormat(const std::string& name)
{
    if (name == "arv")
        return Format::Arv;
    if (name == "qmk")
        return Format::Qmk;
    if (name == "qmf")
        return Format::Qmf;
    return std::nullopt;
}

// A whole decimal number within a 32-bit long, a sign allowed.
std::optional<long> parseLevel(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character it can't use, so `at != end` is what rejects "2x"; a
    // number too large for int comes back as an error code, not an exception.
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

} // namespace

std::string usage()
{
    return "usage: qm-dump FILE|URL [--format arv|qmk|qmf] [--warning-level N] [--template]\n"
           "               [--write arv|qmk|qmf OUT]\n"
           "Reads an ARV text file, a published container (.qmk) or an XML tree file (.qmf)\n"
           "into a tree-view control through the access module and prints what the read did\n"
           "and the control holds as JSON; --write then writes the tree to OUT in the format\n"
           "named. The format read is taken from --format, else from the extension, else from\n"
           "the first bytes. For XML tree files the JSON adds the header, the summary, the\n"
           "dirty nodes and links and the colour scheme; --warning-level sets which reading\n"
           "errors are reported (0 all, 1 no invalid attributes, 2 none), --template reads and\n"
           "writes a design template instead of a tree.\n"
           "Exit codes: 0 done, 1 a read or write failed, 2 a bad command line.\n";
}

std::string formatName(Format format)
{
    switch (format) {
    case Format::Arv:
        return "arv";
    case Format::Qmk:
        return "qmk";
    case Format::Qmf:
        return "qmf";
    }
    // Reached only by a value outside the enumerators; it gives an empty name.
    return {};
}

// Walks the arguments once, in any order, with options that take values advancing `i` past them.
// The first error ends the parse, and the result then still carries the options set so far, so
// callers must test `error` before using them. --help doesn't stop the walk: a bad argument after
// it is still an error.
ParseResult parseOptions(const std::vector<std::string>& args)
{
    ParseResult r;
    Options& o = r.options;
    auto fail = [&r](std::string message) {
        r.error = std::move(message);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--write") {
            if (o.writeFormat)
                return fail("--write is given twice");
            // Both values must exist before either is read: with "--write qmk" alone, i is 0 and
            // the size 2, so 0 + 2 >= 2 fails.
            if (i + 2 >= args.size())
                return fail("--write needs a format (arv, qmk or qmf) and a file");
            const std::string& format = args[++i];
            o.writeFormat = parseFormat(format);
            if (!o.writeFormat)
                return fail("unknown format '" + format + "' (arv, qmk or qmf)");
            o.writePath = args[++i];
            if (o.writePath.empty())
                return fail("--write needs a file");
        } else if (a == "--format") {
            if (o.readFormat)
                return fail("--format is given twice");
            if (i + 1 >= args.size())
                return fail("--format needs a format (arv, qmk or qmf)");
            const std::string& format = args[++i];
            o.readFormat = parseFormat(format);
            if (!o.readFormat)
                return fail("unknown format '" + format + "' (arv, qmk or qmf)");
        } else if (a == "--warning-level") {
            if (o.warningLevel)
                return fail("--warning-level is given twice");
            if (i + 1 >= args.size())
                return fail("--warning-level needs a number");
            o.warningLevel = parseLevel(args[++i]);
            // `i` already stands on the value here, so the message quotes what was given for the
            // number.
            if (!o.warningLevel)
                return fail("--warning-level needs a number, not '" + args[i] + "'");
        } else if (a == "--template") {
            // Unlike the options with values, a repeated --template is accepted, since it only
            // sets the flag again.
            o.designTemplate = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short to count as an option and is taken as the source.
            return fail("unknown option '" + a + "'");
        } else if (!o.source.empty()) {
            return fail("more than one file or URL");
        } else if (a.empty()) {
            // An empty `source` means "none given yet" to the checks above and below, so an empty
            // argument can't be stored as one.
            return fail("an empty file name");
        } else {
            o.source = a;
        }
    }
    if (o.source.empty() && !o.help)
        return fail("no file or URL to read");
    return r;
}

Format formatOf(const std::string& source, const std::string& head)
{
    const std::string path = pathPart(source);
    if (endsWithNoCase(path, ".qmk"))
        return Format::Qmk;
    if (endsWithNoCase(path, ".arv"))
        return Format::Arv;
    if (endsWithNoCase(path, ".qmf"))
        return Format::Qmf;
    // The explicit lengths keep the zero bytes; without them each string would end at its first
    // zero. main passes at most eight bytes as `head`, so a longer signature would never match.
    static const std::string magic("\x18\x9c\x01\x00", 4);
    static const std::string wideXml("\xFF\xFE<\0?\0", 6);
    if (head.starts_with(magic))
        return Format::Qmk;
    if (head.starts_with("<?xml") || head.starts_with(wideXml))
        return Format::Qmf;
    return Format::Arv;
}

} // namespace qm::dump
