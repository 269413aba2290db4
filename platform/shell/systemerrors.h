// SPDX-License-Identifier: MIT
// The texts of the system error numbers that file failures are reported with (2 for a missing
// file, 5 for a refused one, ...), for the messages that show "the system's description".
//
//   QString text = plat::shell::systemErrorText(code).value_or(
//       formatString1(unknownErrorString, QString::number(code)));
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace plat::shell {

// The system's text (untranslated) for one of the numbers plat::fs::systemErrorCode() gives:
// 2, 3, 4, 5, 19, 31, 80 and 112. Nothing for any other number.
std::optional<QString> systemErrorText(std::uint32_t code);

} // namespace plat::shell
