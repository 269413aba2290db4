// SPDX-License-Identifier: MIT
// The module's string table and the way its objects report failures.
//
//   return reportAccessError(msgInvalidLink, row.progId, "0,9,,1,");
//   // answers 0x8004007B with error information: IID_IArAccess, "Invalid Link - 0,9,,1, found."
//   // and the ProgID as source
//
// A module failure is 0x80040000 plus the id of its message (AccessMessageIds, and the
// ArfErrorConstants of the XML reader). A file the system cannot open is 0x80040000 plus the
// system error code, with the system's text; a URL the URL service cannot open is 0x80040000 plus
// the id its error maps to (150 to 171).
//
// The XML reader's reports take their texts from the satellite string table of the thread's
// locale when one is installed, else from the module's own table:
//
//   return reportArfError(arfInvalidLink, progId, {"_7", "_9"});
//   // 0x80042005, "\"Invalid PARENTREF = _7 or CHILDREF = _9\""
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "araccess/typelib.h"
#include "platform/com/types.h"

namespace araccess {

// Descriptions are cut to this many UTF-16 units (a surrogate pair is never split).
inline constexpr std::size_t kMaxDescription = 1024;

// The string of message `id` (ASCII), or nullopt when the table has none.
std::optional<std::string_view> accessString(LONG id);
// The text of message `id` with `argument` (UTF-8) in place of its "%s" or "%ld", cut to
// kMaxDescription; "Unknown Error" for an id without a text.
std::u16string accessMessage(LONG id, std::string_view argument = {});
// The same with each "%s" or "%ld" of the text filled, in order, from `arguments` (UTF-8); a
// placeholder with no argument left stays empty.
std::u16string accessMessage(LONG id, std::initializer_list<std::string_view> arguments);
// `text` (UTF-8) with its placeholders filled from `arguments`, cut to kMaxDescription.
std::u16string formatMessage(std::string_view text, std::span<const std::string_view> arguments);

// Replaces the thread's error information with `iid`, `description` (cut to kMaxDescription) and
// `source`, and answers `h`.
HRESULT reportAccessFailure(HRESULT h, std::u16string_view description, std::u16string_view source,
                            const IID& iid = IID_IArAccess);
// Reports message `id` (formatted with `argument`) and answers 0x80040000 + id.
HRESULT reportAccessError(LONG id, std::u16string_view source, std::string_view argument = {});

// The XML reader's text of message `id`: the satellite table's when it has one, else the
// module's; formatted and cut as accessMessage.
std::u16string arfMessage(LONG id, std::initializer_list<std::string_view> arguments = {});
// Reports message `id` through arfMessage and answers 0x80040000 + id.
HRESULT reportArfError(LONG id, std::u16string_view source,
                       std::initializer_list<std::string_view> arguments = {});
// Reports `h` with the text of message `id` through arfMessage (a result that is not the text's
// own id, such as 0x80042001 with the root element's text 104) and answers `h`.
HRESULT reportArfFailure(HRESULT h, LONG id, std::u16string_view source,
                         std::initializer_list<std::string_view> arguments = {},
                         const IID& iid = IID_IArAccess);

// The satellite string table: the file "<system dir>/Corvane/arx<lcid>.txt", where the system
// directory is $QUILLMAP_SYSTEM_DIR (else /usr/lib) and <lcid> the thread locale's identifier in
// lower-case hexadecimal ("409"). Each line is "<id><TAB><text>" in UTF-8, the id decimal or
// "0x" hexadecimal; other lines are ignored. It is looked for once per process, when first
// needed.
namespace satellite {
// The locale identifier of a POSIX locale name ("de_DE.UTF-8" gives 0x407); 0x409 for "C",
// "POSIX", an empty name and any locale not in the table.
LCID lcidOfLocale(std::string_view name);
// The thread locale's identifier, from LC_ALL, LC_MESSAGES or LANG (the first set).
LCID threadLocale();
// The path looked for.
std::string path();
// The satellite's text of `id` (UTF-8), or nullopt without a satellite or that id.
std::optional<std::string> text(LONG id);
// Looks for the satellite again (tests change the environment between cases).
void reload();
} // namespace satellite

// Reports message 126, "File Reading Error. Error Code - %ld. ", with `code`, followed by the
// sentence that says the file is too large or damaged: a reader that refuses a line, a record or
// a picture no real tree has, rather than take the memory it would claim.
HRESULT reportTooLarge(std::u16string_view source, long code);

// Reports an errno as 0x80040000 + its system error code (plat::fs::systemErrorCode: ENOENT 2,
// EACCES 5, ENOSPC 112, ..., anything else 31) with the system's text.
HRESULT reportSystemError(int err, std::u16string_view source);

// The message id of a URL service error (platform/net/ineterrors.h): 150 + k for 0x800C0002 + k
// up to 0x800C0016, else 171.
LONG mapInetError(HRESULT h);
// Reports a URL service error as 0x80040000 + its message id, with the message.
HRESULT reportInetError(HRESULT h, std::u16string_view source);

} // namespace araccess
