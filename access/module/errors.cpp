// SPDX-License-Identifier: MIT
#include "access/module/errors.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "araccess/access.h"
#include "araccess/arf.h"
#include "platform/com/errorinfo.h"
#include "platform/fs/systemerror.h"
#include "platform/net/ineterrors.h"
#include "platform/text/numbers.h"
#include "platform/text/utf.h"

namespace araccess {

namespace {

// Turns message ids and failure codes into the thread's COM error information and the HRESULT that
// goes back to the caller. A text is looked up by id, for the ARF reports first in the satellite
// table and then in the built-in one; formatMessage fills its placeholders, and
// reportAccessFailure, where every report ends, stores it with its source and interface. The
// satellite table is the only state shared between calls: it is read at first need from a file the
// environment selects, then kept behind a mutex until reload swaps it.
struct StringEntry {
    LONG id;
    std::string_view text;
};

// The module's string table (language 1033).
constexpr StringEntry kStrings[] = {
    {msgArfRootElement, "ARF Error: Root element is not '%s' but is '%s'"},
    {msgXmlSyntaxError, "\"XML syntax Error on line %ld at position %ld. May be incorrect HTML "
                        "character-entity sequence."},
    {msgXmlErrorInfo, "Failed to retrieve XML Error information"},
    {msgNotEnoughMemory, "Not enough memory available."},
    {msgDefaultVersion, "2.1"},
    {msgInvalidArvFile, "Invalid ARV file"},
    {msgInvalidData, "Invalid data - %s found in the ARV file."},
    {msgInvalidLink, "Invalid Link - %s found."},
    {msgOrphanNodes, "%ld Orphan Nodes are found in the ARV file."},
    {msgFileReadingError, "File Reading Error. Error Code - %ld. "},
    {msgInvalidNodeId, "Invalid Node Id."},
    {msgArbrixNotSet, "Arbrix is not set."},
    {150, "The URL could not be parsed."},
    {151, "No Internet session was established."},
    {152, "The attempt to connect to the Internet has failed."},
    {153, "The server or proxy was not found."},
    {154, "The object was not found."},
    {155, "An Internet connection was established, but the data cannot be retrieved."},
    {156, "The download has failed due to an interruption in the connection."},
    {157, "Authentication is needed to access the object."},
    {158, "The object type is invalid."},
    {159, "The Internet connection has timed out."},
    {160, "The request was invalid."},
    {161, "The protocol is not known and no pluggable protocols have been entered that match."},
    {162, "A security problem was encountered."},
    {163, "The object could not be loaded."},
    {164, "CoCreateInstance failed."},
    {165, "Use the default action."},
    {166, "Use the default settings."},
    {167, "The requested option is unknown."},
    {168, "The request is being redirected."},
    {169, "The request is being redirected to a directory."},
    {170, "The requested resource could not be locked."},
    {msgUnknownInetError, "Unknown INET error."},
    {msgFormatNoLongerSupported, "Sorry, this file format is no longer supported."},
    {msgUpgradeNeeded,
     "To open this file, you will have to upgrade to the latest version of this program."},
    {msgErrorWritingFile, "Error writing the file."},
    {arfAttrInvalid, "Invalid Attribute %s while parsing %s %s"},
    {arfRequiredElementNotFound, "Could not find required element '%s'"},
    {arfTooManyElementsFound, "Could not find required element '%s'"},
    {arfRequiredAttributeMissing, "Missing Required attribute - '%s' in the element '%s'"},
    {arfDuplicateNodeId, "Duplicate ID attribute: ID = '%s' in the element '%s'"},
    {arfInvalidLink, "\"Invalid PARENTREF = %s or CHILDREF = %s\""},
    {arfArxError, "Failed to create link <%s, %s>"},
    {arfOrphanNodesFound, "%ld Orphan Nodes are found in the ARF file."},
    {arfSummaryNotFound, "Summary Not Found"},
    {arfInvalidElement, "Invalid child element '%s'  found under '%s'"},
};

// The first kMaxDescription units of `text`, without a lone high surrogate at the cut.
std::u16string_view cut(std::u16string_view text)
{
    if (text.size() <= kMaxDescription)
        return text;
    std::size_t n = kMaxDescription;
    // A high surrogate in the last kept unit (index 1023) has its low half at index 1024, beyond
    // the cut, so only 1023 units are kept. A low surrogate there closes a whole pair and stays.
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return text.substr(0, n);
}

} // namespace

std::optional<std::string_view> accessString(LONG id)
{
    // The first row with the id wins. The view points into a string literal, so callers may keep
    // it.
    for (const StringEntry& e : kStrings)
        if (e.id == id)
            return e.text;
    return std::nullopt;
}

std::u16string formatMessage(std::string_view text, std::span<const std::string_view> arguments)
{
    std::string out;
    // Counts the placeholders met, so the second placeholder takes the second argument whichever
    // of the two kinds each one is.
    std::size_t next = 0;
    // Formatted to its full length and then cut, so a long argument never overruns a buffer.
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%')) {
        // Zero marks a '%' that starts neither placeholder. It is then copied as an ordinary
        // character and the scan resumes right after it.
        const std::size_t length = text.compare(at, 3, "%ld") == 0  ? 3
                                   : text.compare(at, 2, "%s") == 0 ? 2
                                                                    : 0;
        // For "Invalid Link - %s found." the '%' is at 15: 15 characters are copied, the argument
        // follows, and 17 are dropped from the front of the text. Arguments go straight to the
        // output and are not scanned, so a '%' inside one is kept as it is.
        out.append(text.substr(0, at + (length ? 0 : 1)));
        if (length && next < arguments.size())
            out.append(arguments[next]);
        if (length)
            ++next;
        text.remove_prefix(at + (length ? length : 1));
    }
    out.append(text);
    std::u16string wide = plat::text::utf8ToUtf16(out);
    // The cut comes after the conversion because the limit counts UTF-16 units, not UTF-8 bytes.
    wide.resize(cut(wide).size());
    return wide;
}

std::u16string accessMessage(LONG id, std::string_view argument)
{
    // The braces select the initializer_list overload, which ranks above string_view for a braced
    // argument. Without them this function would call itself without end.
    return accessMessage(id, {argument});
}

std::u16string accessMessage(LONG id, std::initializer_list<std::string_view> arguments)
{
    std::optional<std::string_view> text = accessString(id);
    if (!text)
        return u"Unknown Error";
    return formatMessage(*text, arguments);
}

std::u16string arfMessage(LONG id, std::initializer_list<std::string_view> arguments)
{
    // Placeholders are filled by position, so a satellite text must keep them in the same order as
    // the module's own text. An id the satellite lacks falls through to the built-in table, one
    // message at a time.
    if (std::optional<std::string> text = satellite::text(id))
        return formatMessage(*text, arguments);
    return accessMessage(id, arguments);
}

HRESULT reportArfError(LONG id, std::u16string_view source,
                       std::initializer_list<std::string_view> arguments)
{
    return reportAccessFailure(moduleError(static_cast<std::uint32_t>(id)),
                               arfMessage(id, arguments), source);
}

HRESULT reportArfFailure(HRESULT h, LONG id, std::u16string_view source,
                         std::initializer_list<std::string_view> arguments, const IID& iid)
{
    // The id only chooses the text here; unlike reportArfError, it has no part in the result.
    return reportAccessFailure(h, arfMessage(id, arguments), source, iid);
}

namespace satellite {

namespace {

struct LocaleRow {
    std::string_view name; // "de_DE", or a language alone for its main country
    LCID lcid;
};

// The common locales; a language alone stands for its first country here.
constexpr LocaleRow kLocales[] = {
    {"en_US", 0x409}, {"en_GB", 0x809}, {"en_AU", 0xC09},  {"en_CA", 0x1009}, {"en", 0x409},
    {"de_DE", 0x407}, {"de_CH", 0x807}, {"de_AT", 0xC07},  {"de", 0x407},     {"fr_FR", 0x40C},
    {"fr_BE", 0x80C}, {"fr_CA", 0xC0C}, {"fr_CH", 0x100C}, {"fr", 0x40C},     {"es_ES", 0xC0A},
    {"es_MX", 0x80A}, {"es", 0xC0A},    {"it_IT", 0x410},  {"it", 0x410},     {"pt_BR", 0x416},
    {"pt_PT", 0x816}, {"pt", 0x416},    {"nl_NL", 0x413},  {"nl_BE", 0x813},  {"nl", 0x413},
    {"sv_SE", 0x41D}, {"sv", 0x41D},    {"da_DK", 0x406},  {"da", 0x406},     {"nb_NO", 0x414},
    {"nb", 0x414},    {"fi_FI", 0x40B}, {"fi", 0x40B},     {"pl_PL", 0x415},  {"pl", 0x415},
    {"cs_CZ", 0x405}, {"cs", 0x405},    {"hu_HU", 0x40E},  {"hu", 0x40E},     {"ru_RU", 0x419},
    {"ru", 0x419},    {"tr_TR", 0x41F}, {"tr", 0x41F},     {"el_GR", 0x408},  {"el", 0x408},
    {"ja_JP", 0x411}, {"ja", 0x411},    {"ko_KR", 0x412},  {"ko", 0x412},     {"zh_CN", 0x804},
    {"zh_TW", 0x404}, {"zh_HK", 0xC04}, {"zh", 0x804},     {"he_IL", 0x40D},  {"he", 0x40D},
    {"ar_SA", 0x401}, {"ar", 0x401},
};

using Table = std::map<LONG, std::string>;

// Guards g_loaded and g_table. It is not recursive, so load, which table calls with the lock held,
// must not take it.
std::mutex g_mutex;
// Set after the first attempt even when no file was found, so that a null g_table means "no
// satellite" and the file is not tried again for each message.
bool g_loaded = false;
std::shared_ptr<const Table> g_table;

std::shared_ptr<const Table> load()
{
    std::ifstream in(path(), std::ios::binary);
    // Null tells a file that cannot be opened from one without usable lines, which gives an empty
    // table. Lookups end in the module's own texts either way.
    if (!in)
        return nullptr;
    auto table = std::make_shared<Table>();
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so a line ending in CR LF still carries its CR, which would
        // otherwise end up in the message.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string_view id(line.data(), tab);
        const plat::text::Parsed<std::int32_t> n = plat::text::parseLong(id, 0);
        // The number must fill the whole field before the tab: "12x" stops at 2 of 3 characters
        // and its line is skipped, as are an empty id and one out of range. When an id occurs
        // twice, the later line replaces the earlier.
        if (n.end == 0 || n.end != id.size() || n.outOfRange)
            continue;
        (*table)[n.value] = line.substr(tab + 1);
    }
    return table;
}

std::shared_ptr<const Table> table()
{
    std::lock_guard lock(g_mutex);
    // The file is read with the lock held, so threads that arrive together wait for one load
    // instead of each starting their own.
    if (!g_loaded) {
        g_table = load();
        g_loaded = true;
    }
    return g_table;
}

} // namespace

LCID lcidOfLocale(std::string_view name)
{
    // "ll_CC.codeset@modifier": the codeset and modifier do not choose the language.
    name = name.substr(0, name.find_first_of(".@"));
    // The full name goes first so that a country with its own row is not taken for the language's
    // main one: "de_AT" gives 0xC07, while "de_LU" has no row and falls back to "de", 0x407.
    for (const LocaleRow& row : kLocales)
        if (row.name == name)
            return row.lcid;
    const std::string_view language = name.substr(0, name.find('_'));
    for (const LocaleRow& row : kLocales)
        if (row.name == language)
            return row.lcid;
    return 0x409;
}

LCID threadLocale()
{
    // A variable that is set but empty counts as unset, and the next one is tried. The first
    // non-empty one decides, even if its locale is not in the table and ends as 0x409.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return lcidOfLocale(value);
    return 0x409;
}

std::string path()
{
    const char* dir = std::getenv("QUILLMAP_SYSTEM_DIR");
    std::string p = dir && *dir ? dir : "/usr/lib";
    // The environment is read again on each call, but a table already loaded does not follow a
    // change until reload runs.
    return p + "/Corvane/arx" + plat::text::formatHex(static_cast<std::int32_t>(threadLocale())) +
           ".txt";
}

std::optional<std::string> text(LONG id)
{
    // This copy of the shared pointer keeps the table alive during the lookup even if reload
    // replaces it meanwhile. The text is returned as a copy for the same reason.
    std::shared_ptr<const Table> t = table();
    if (!t)
        return std::nullopt;
    auto it = t->find(id);
    if (it == t->end())
        return std::nullopt;
    return it->second;
}

void reload()
{
    // Read before the lock is taken, so lookups in other threads go on with the old table while
    // the file is parsed. A file that is gone by now leaves no satellite.
    std::shared_ptr<const Table> fresh = load();
    std::lock_guard lock(g_mutex);
    g_table = std::move(fresh);
    g_loaded = true;
}

} // namespace satellite

HRESULT reportAccessFailure(HRESULT h, std::u16string_view description, std::u16string_view source,
                            const IID& iid)
{
    // The old record goes first, so nothing of an earlier failure is left while the new one is put
    // together.
    plat::com::clearErrorInfo();
    plat::com::ErrorRecord e;
    e.iid = iid;
    // Cut here as well as in formatMessage, since callers also pass system texts and messages they
    // have lengthened.
    e.description = plat::com::Bstr(cut(description));
    e.source = plat::com::Bstr(source);
    plat::com::setErrorInfo(e);
    return h;
}

HRESULT reportAccessError(LONG id, std::u16string_view source, std::string_view argument)
{
    return reportAccessFailure(moduleError(static_cast<std::uint32_t>(id)),
                               accessMessage(id, argument), source);
}

HRESULT reportTooLarge(std::u16string_view source, long code)
{
    // Message 126 ends in a space, so the added sentence follows directly: code 7 gives "File
    // Reading Error. Error Code - 7. The file is too large or damaged." The result is 0x8004007E
    // whatever the code.
    return reportAccessFailure(moduleError(static_cast<std::uint32_t>(msgFileReadingError)),
                               accessMessage(msgFileReadingError, std::to_string(code)) +
                                   u"The file is too large or damaged.",
                               source);
}

HRESULT reportSystemError(int err, std::u16string_view source)
{
    return reportAccessFailure(moduleError(plat::fs::systemErrorCode(err)),
                               plat::text::utf8ToUtf16(plat::fs::systemErrorText(err)), source);
}

LONG mapInetError(HRESULT h)
{
    // The range check must come before the subtraction, which would otherwise give an id outside
    // 150 to 170. For example, 0x800C0005 is 3 past the first error and maps to 153, the server
    // that was not found.
    if (plat::net::isInetError(h))
        return msgInetFirst + (h - INET_E_INVALID_URL);
    return msgUnknownInetError;
}

HRESULT reportInetError(HRESULT h, std::u16string_view source)
{
    // The original URL service code is not kept: the caller gets 0x80040000 plus the mapped id, so
    // 0x800C0005 comes back as 0x80040099.
    return reportAccessError(mapInetError(h), source);
}

} // namespace araccess
