// SPDX-License-Identifier: MIT
#include "access/module/errors.h"

#include <array>

#include "araccess/access.h"
#include "platform/com/errorinfo.h"
#include "platform/fs/systemerror.h"
#include "platform/net/ineterrors.h"
#include "platform/text/utf.h"

namespace araccess {

namespace {

struct StringEntry {
    LONG id;
    std::string_view text;
};

// The module's string table (language 1033).
constexpr std::array<StringEntry, 33> kStrings{{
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
}};

// The first kMaxDescription units of `text`, without a lone high surrogate at the cut.
std::u16string_view cut(std::u16string_view text)
{
    if (text.size() <= kMaxDescription)
        return text;
    std::size_t n = kMaxDescription;
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return text.substr(0, n);
}

} // namespace

std::optional<std::string_view> accessString(LONG id)
{
    for (const StringEntry& e : kStrings)
        if (e.id == id)
            return e.text;
    return std::nullopt;
}

std::u16string accessMessage(LONG id, std::string_view argument)
{
    std::optional<std::string_view> text = accessString(id);
    if (!text)
        return u"Unknown Error";
    std::string out;
    out.reserve(text->size() + argument.size());
    std::string_view rest = *text;
    // The table's texts hold at most one placeholder.
    std::size_t at = rest.find('%');
    if (at != std::string_view::npos) {
        std::size_t length = rest.compare(at, 3, "%ld") == 0 ? 3 : 2;
        out.append(rest.substr(0, at));
        out.append(argument);
        rest.remove_prefix(at + length);
    }
    out.append(rest);
    std::u16string wide = plat::text::utf8ToUtf16(out);
    wide.resize(cut(wide).size());
    return wide;
}

HRESULT reportAccessFailure(HRESULT h, std::u16string_view description, std::u16string_view source,
                            const IID& iid)
{
    plat::com::clearErrorInfo();
    plat::com::ErrorRecord e;
    e.iid = iid;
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

HRESULT reportSystemError(int err, std::u16string_view source)
{
    return reportAccessFailure(moduleError(plat::fs::systemErrorCode(err)),
                               plat::text::utf8ToUtf16(plat::fs::systemErrorText(err)), source);
}

LONG mapInetError(HRESULT h)
{
    if (plat::net::isInetError(h))
        return msgInetFirst + (h - INET_E_INVALID_URL);
    return msgUnknownInetError;
}

HRESULT reportInetError(HRESULT h, std::u16string_view source)
{
    return reportAccessError(mapInetError(h), source);
}

} // namespace araccess
