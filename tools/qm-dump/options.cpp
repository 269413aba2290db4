// SPDX-License-Identifier: MIT
#include "tools/qm-dump/options.h"

#include <algorithm>
#include <cctype>

namespace qm::dump {

namespace {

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
    return source.substr(0, source.find_first_of("?#"));
}

} // namespace

std::string usage()
{
    return "usage: qm-dump FILE|URL [--write arv|qmk OUT]\n"
           "Reads an ARV text file or a published container (.qmk) into a tree-view control\n"
           "through the access module and prints what the read did and the control holds as\n"
           "JSON; --write then writes the tree to OUT in the format named.\n"
           "Exit codes: 0 done, 1 a read or write failed, 2 a bad command line.\n";
}

ParseResult parseOptions(const std::vector<std::string>& args)
{
    ParseResult r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            r.options.help = true;
        } else if (a == "--write") {
            if (r.options.writeFormat) {
                r.error = "--write is given twice";
                return r;
            }
            if (i + 2 >= args.size()) {
                r.error = "--write needs a format (arv or qmk) and a file";
                return r;
            }
            const std::string& format = args[++i];
            if (format == "arv")
                r.options.writeFormat = Format::Arv;
            else if (format == "qmk")
                r.options.writeFormat = Format::Qmk;
            else {
                r.error = "unknown format '" + format + "' (arv or qmk)";
                return r;
            }
            r.options.writePath = args[++i];
            if (r.options.writePath.empty()) {
                r.error = "--write needs a file";
                return r;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            r.error = "unknown option '" + a + "'";
            return r;
        } else if (!r.options.source.empty()) {
            r.error = "more than one file or URL";
            return r;
        } else if (a.empty()) {
            r.error = "an empty file name";
            return r;
        } else {
            r.options.source = a;
        }
    }
    if (r.options.source.empty() && !r.options.help)
        r.error = "no file or URL to read";
    return r;
}

Format formatOf(const std::string& source, const std::string& head)
{
    const std::string path = pathPart(source);
    if (endsWithNoCase(path, ".qmk"))
        return Format::Qmk;
    if (endsWithNoCase(path, ".arv"))
        return Format::Arv;
    static const std::string magic("\x18\x9c\x01\x00", 4);
    return head.starts_with(magic) ? Format::Qmk : Format::Arv;
}

} // namespace qm::dump
