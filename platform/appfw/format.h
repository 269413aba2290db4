// SPDX-License-Identifier: MIT
// Message formatting, independent of the process locale.
//
//   formatMessage(QStringLiteral("Node %1!d! of %2"), {3, name})     // "Node 3 of Root"
//   formatString1(loadString(20085), path)                          // "%1" replaced
//   formatPrintf(loadString(129), {errorCode})                      // "Unknown error (%d)."
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <QString>

namespace plat::appfw {

// One insert: a whole number (taken as a 32-bit value unless the conversion asks for 64 bits
// with "I64" or "ll") or a text.
using FormatArg = std::variant<std::int64_t, QString>;

// Inserts `args` into `pattern` as the system's message formatter does: "%1".."%99" take
// argument 1..99, optionally with a printf conversion between '!' ("%1!d!", "%2!5.2s!",
// "%1!08lX!"; the default is "s", and a number shown with "s" is written in decimal); "%%" is
// '%', "%n" a line break ("\n"), "%t" a tab, "%." '.', "%!" '!', "%0" ends the text; any other
// character after '%' stands for itself. An insert whose argument is missing stays as written.
QString formatMessage(const QString& pattern, const std::vector<FormatArg>& args);

// `format` with every "%1" replaced by `s1` (and "%2" by `s2`); nothing else changes.
QString formatString1(const QString& format, const QString& s1);
QString formatString2(const QString& format, const QString& s1, const QString& s2);

// printf formatting for "%s", "%d", "%i", "%u", "%x", "%X", "%c" with flags, width, precision
// and the "l"/"h"/"ll"/"I64" sizes; "%%" is '%'. Numbers are written without the locale. A
// conversion without an argument, or an unknown one, is copied as written.
QString formatPrintf(const QString& format, const std::vector<FormatArg>& args);

} // namespace plat::appfw
