// SPDX-License-Identifier: MIT
// The module's string table and the way its objects report failures.
//
//   return reportAccessError(msgInvalidLink, row.progId, "0,9,,1,");
//   // answers 0x8004007B with error information: IID_IArAccess, "Invalid Link - 0,9,,1, found."
//   // and the ProgID as source
//
// A module failure is 0x80040000 plus the id of its message (AccessMessageIds). A file the
// system cannot open is 0x80040000 plus the system error code, with the system's text; a URL the
// URL service cannot open is 0x80040000 plus the id its error maps to (150 to 171).
#pragma once

#include <cstddef>
#include <optional>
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

// Replaces the thread's error information with `iid`, `description` (cut to kMaxDescription) and
// `source`, and answers `h`.
HRESULT reportAccessFailure(HRESULT h, std::u16string_view description, std::u16string_view source,
                            const IID& iid = IID_IArAccess);
// Reports message `id` (formatted with `argument`) and answers 0x80040000 + id.
HRESULT reportAccessError(LONG id, std::u16string_view source, std::string_view argument = {});

// Reports an errno as 0x80040000 + its system error code (plat::fs::systemErrorCode: ENOENT 2,
// EACCES 5, ENOSPC 112, ..., anything else 31) with the system's text.
HRESULT reportSystemError(int err, std::u16string_view source);

// The message id of a URL service error (platform/net/ineterrors.h): 150 + k for 0x800C0002 + k
// up to 0x800C0016, else 171.
LONG mapInetError(HRESULT h);
// Reports a URL service error as 0x80040000 + its message id, with the message.
HRESULT reportInetError(HRESULT h, std::u16string_view source);

} // namespace araccess
