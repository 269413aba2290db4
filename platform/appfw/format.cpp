// SPDX-License-Identifier: MIT
#include "platform/appfw/format.h"

#include <cctype>
#include <string>

#include "platform/text/numbers.h"

namespace plat::appfw {

namespace {

// One printf conversion: "%-08.3lx" without the '%'.
struct Spec {
    // Pads on the right, and makes the zero flag ineffective.
    bool left = false;
    bool plus = false;
    // A blank in front of non-negative signed numbers; `plus` takes precedence.
    bool space = false;
    // Fills with zeros up to the width, for numbers only and only without a precision.
    bool zero = false;
    bool alternate = false;
    int width = 0;
    // -1 means none was given, which differs from 0: a zero printed with precision 0 has no
    // digits.
    int precision = -1;
    bool wide = false; // 64 bits ("ll", "I64")
    QChar conversion;
};

// Accepts ASCII digits only, since the callers compute values by subtracting '0'.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a conversion starting at `pos` (just after the '%'); answers the index after it, or -1
// when the text there is not a conversion this formatter knows.
qsizetype parseSpec(const QString& text, qsizetype pos, Spec& spec)
{
    const qsizetype n = text.size();
    // Flags may come in any order and may repeat.
    for (; pos < n; ++pos) {
        const QChar c = text[pos];
        if (c == u'-')
            spec.left = true;
        else if (c == u'+')
            spec.plus = true;
        else if (c == u' ')
            spec.space = true;
        else if (c == u'0')
            spec.zero = true;
        else if (c == u'#')
            spec.alternate = true;
        else
            break;
    }
    // The cap keeps the multiplication from overflowing and bounds the padding: "99999" goes 9,
    // 99, 999, 1000, 1000.
    for (; pos < n && isDigit(text[pos]); ++pos)
        spec.width = std::min(spec.width * 10 + (text[pos].unicode() - u'0'), 1000);
    if (pos < n && text[pos] == u'.') {
        // A dot without digits means precision 0, as in printf.
        spec.precision = 0;
        for (++pos; pos < n && isDigit(text[pos]); ++pos)
            spec.precision = std::min(spec.precision * 10 + (text[pos].unicode() - u'0'), 1000);
    }
    // Longer modifiers are tested first: if a single 'l' were taken first, the second 'l' of "lld"
    // would be rejected as a conversion. Only "I64" and "ll" select 64 bits; the others are
    // skipped without effect.
    if (text.mid(pos, 3) == u"I64") {
        spec.wide = true;
        pos += 3;
    } else if (text.mid(pos, 3) == u"I32") {
        pos += 3;
    } else if (text.mid(pos, 2) == u"ll") {
        spec.wide = true;
        pos += 2;
    } else if (text.mid(pos, 2) == u"hh") {
        pos += 2;
    } else if (pos < n && (text[pos] == u'l' || text[pos] == u'h' || text[pos] == u'w')) {
        ++pos;
    }
    if (pos >= n)
        return -1;
    const QChar c = text[pos];
    // A '*' width or a floating-point conversion also ends here. `spec` may be partly filled by
    // then, so a caller must discard it on -1.
    if (!QStringView(u"diuxXocsS").contains(c))
        return -1;
    spec.conversion = c;
    return pos + 1;
}

std::string unsignedDigits(std::uint64_t v, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // Runs at least once, so zero gives "0". The lowest digit comes out first, hence the insertion
    // at the front.
    do {
        out.insert(out.begin(), digits[v % base]);
        v /= base;
    } while (v != 0);
    return out;
}

QString pad(QString body, const Spec& spec)
{
    // Width is a minimum: a longer body is returned whole.
    if (body.size() >= spec.width)
        return body;
    const QString fill(spec.width - body.size(), QLatin1Char(' '));
    return spec.left ? body + fill : fill + body;
}

QString formatNumber(std::int64_t raw, const Spec& spec)
{
    const QChar c = spec.conversion;
    // Sign, prefix and digits stay apart until the end so that filling zeros land between the
    // prefix and the digits.
    std::string sign;
    std::string digits;
    std::string prefix;
    if (c == u'd' || c == u'i') {
        // Without a 64-bit modifier only the low 32 bits count: 4294967295 is -1 for %d but stays
        // 4294967295 for %u.
        std::int64_t v = spec.wide ? raw : std::int64_t(std::int32_t(raw));
        if (!spec.wide) {
            digits = text::formatLong(std::int32_t(v));
            if (v < 0)
                digits.erase(0, 1);
        } else {
            // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does
            // not fit in a signed one.
            const std::uint64_t magnitude =
                v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
            digits = unsignedDigits(magnitude, 10, false);
        }
        sign = v < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
    } else {
        const std::uint64_t v = spec.wide ? std::uint64_t(raw) : std::uint64_t(std::uint32_t(raw));
        if ((c == u'x' || c == u'X') && !spec.wide)
            digits = text::formatHex(std::int32_t(std::uint32_t(v)));
        else
            digits = unsignedDigits(v, c == u'u' ? 10 : c == u'o' ? 8 : 16, c == u'X');
        if (c == u'X')
            for (char& d : digits)
                d = char(std::toupper(static_cast<unsigned char>(d)));
        if (spec.alternate && v != 0)
            prefix = c == u'x' ? "0x" : c == u'X' ? "0X" : c == u'o' ? "0" : "";
    }
    if (spec.precision >= 0) {
        // An explicit precision is the least number of digits; zero with precision 0 is empty.
        if (spec.precision == 0 && digits == "0")
            digits.clear();
        // Sign and prefix are not counted: "%.5lld" with -42 gives "-00042".
        if (int(digits.size()) < spec.precision)
            digits.insert(0, std::size_t(spec.precision) - digits.size(), '0');
    } else if (spec.zero && !spec.left) {
        // Here sign and prefix do count towards the width: "%+06lld" with 42 uses 3 places, so 3
        // zeros are added, giving "+00042".
        const int used = int(sign.size() + prefix.size() + digits.size());
        if (used < spec.width)
            digits.insert(0, std::size_t(spec.width - used), '0');
    }
    return pad(QString::fromLatin1(sign + prefix + digits), spec);
}

QString formatText(const QString& text, const Spec& spec)
{
    QString body = text;
    // For text the precision is a maximum, the reverse of its meaning for numbers: "%6.3s" with
    // "abcdef" gives three blanks and "abc".
    if (spec.precision >= 0 && body.size() > spec.precision)
        body.truncate(spec.precision);
    return pad(body, spec);
}

// The type held by the argument decides, not the conversion letter, so a mismatch still prints:
// text under %d is handled as text.
QString formatArg(const FormatArg& arg, const Spec& spec)
{
    const QChar c = spec.conversion;
    if (const auto* number = std::get_if<std::int64_t>(&arg)) {
        if (c == u'c')
            return pad(QString(QChar(char16_t(*number))), spec);
        if (c == u's' || c == u'S') {
            Spec decimal = spec;
            decimal.conversion = u'd';
            // A precision meant to cut text would otherwise become a minimum digit count.
            decimal.precision = -1;
            return formatNumber(*number, decimal);
        }
        return formatNumber(*number, spec);
    }
    const QString& text = std::get<QString>(arg);
    // Empty text leaves just the padding.
    if (c == u'c')
        return pad(text.left(1), spec);
    return formatText(text, spec);
}

} // namespace

// Inserts are addressed by number, so they may be reordered or repeated. Inserted text goes
// straight to the output and is not scanned for further placeholders.
QString formatMessage(const QString& pattern, const std::vector<FormatArg>& args)
{
    QString out;
    out.reserve(pattern.size());
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            out += c;
            break;
        }
        const QChar next = pattern[i + 1];
        // "%0" ends the message: everything after it is dropped.
        if (next == u'0')
            break;
        if (!isDigit(next)) {
            switch (next.unicode()) {
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            default: // "%%", "%.", "%!", "% " and any other character stand for the character
                out += next;
                break;
            }
            i += 2;
            continue;
        }
        // "%1".."%99", then an optional "!spec!".
        const qsizetype start = i;
        qsizetype pos = i + 1;
        int index = 0;
        // At most two digits are read, so "%12" is insert 12 and "%123" is insert 12 followed by a
        // literal "3".
        for (int digits = 0; pos < n && digits < 2 && isDigit(pattern[pos]); ++pos, ++digits)
            index = index * 10 + (pattern[pos].unicode() - u'0');
        Spec spec;
        spec.conversion = u's';
        if (pos < n && pattern[pos] == u'!') {
            const qsizetype close = pattern.indexOf(u'!', pos + 1);
            Spec parsed;
            // The pattern is cut at the closing '!' and the conversion must end exactly there.
            // "%1!dx!" fails because parsing stops before the 'x', and "%1!08!" because no letter
            // follows the width.
            if (close > pos && parseSpec(pattern.left(close), pos + 1, parsed) == close) {
                spec = parsed;
                pos = close + 1;
            } else {
                // A broken conversion: the insert stays as written.
                pos = close > pos ? close + 1 : n;
                // "%1!q! left" copies "%1!q!" and goes on at " left". Without a closing '!' the
                // rest of the pattern is copied and the loop ends.
                out += QStringView(pattern).mid(start, pos - start);
                i = pos;
                continue;
            }
        }
        // A number beyond the arguments leaves the placeholder visible, conversion included: "%3"
        // with two arguments stays "%3".
        if (index >= 1 && std::size_t(index) <= args.size())
            out += formatArg(args[std::size_t(index - 1)], spec);
        else
            out += QStringView(pattern).mid(start, pos - start);
        i = pos;
    }
    return out;
}

QString formatString1(const QString& format, const QString& s1)
{
    // Passing "%2" as the second insert puts any "%2" of the format back unchanged.
    return formatString2(format, s1, QStringLiteral("%2"));
}

QString formatString2(const QString& format, const QString& s1, const QString& s2)
{
    // One pass, so an insert holding "%2" is never replaced in turn.
    QString out;
    out.reserve(format.size() + s1.size() + s2.size());
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        // One digit is looked at and "%%" is no escape here: "%12" gives s1 followed by "2", and
        // "%%1" gives "%" followed by s1.
        if (format[i] == u'%' && i + 1 < n && (format[i + 1] == u'1' || format[i + 1] == u'2')) {
            out += format[i + 1] == u'1' ? s1 : s2;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

QString formatPrintf(const QString& format, const std::vector<FormatArg>& args)
{
    QString out;
    out.reserve(format.size());
    std::size_t next = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        if (format[i] != u'%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        Spec spec;
        const qsizetype end = parseSpec(format, i + 1, spec);
        // Just the '%' is copied and scanning resumes after it, so the rest appears as plain text
        // and no argument is used up. "%d of %d" with the single argument 7 gives "7 of %d";
        // surplus arguments are ignored.
        if (end < 0 || next >= args.size()) {
            out += format[i++];
            continue;
        }
        out += formatArg(args[next++], spec);
        i = end;
    }
    return out;
}

} // namespace plat::appfw
