// SPDX-License-Identifier: MIT
// The classic system error numbers that modules report for a failed file operation.
#pragma once

#include <cstdint>
#include <string>

namespace plat::fs {

// The system error number for `err` (an errno value): ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES and
// EPERM 5, EROFS 19, EEXIST 80, ENOSPC and EDQUOT 112, anything else 31. These numbers stay below
// the modules' own message ids, so "0x80040000 + number" never names one of their messages.
std::uint32_t systemErrorCode(int err);

// The first errno behind system error number `code` (the reverse of systemErrorCode); 0 for 31,
// which stands for every other failure, and for numbers systemErrorCode never gives.
int errnoForSystemCode(std::uint32_t code);

// The system's text for `err` (strerror's, untranslated), never empty.
std::string systemErrorText(int err);

} // namespace plat::fs
