// SPDX-License-Identifier: MIT
#include "platform/appfw/commandline.h"

#include "platform/appfw/format.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/resources.h"

namespace plat::appfw {

// Turns the argument list into one shell command in a single left-to-right pass, stepping over an
// option's operands as it reads them. A flag records that a file was taken, so -p, -pt and a plain
// name exclude each other. The first problem ends the pass, with the reason written only if the
// caller gave a place for it.
bool CommandLineInfo::parse(const QStringList& args, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    bool haveFile = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"--no-splash") {
            showSplash = false;
            continue;
        }
        if (arg == u"-p" || arg == u"-pt") {
            const bool printTo = arg == u"-pt";
            const qsizetype needed = printTo ? 2 : 1;
            if (haveFile)
                return fail(formatString1(loadString(IDS_FW_EXTRA_ARGUMENT), arg));
            // With "-pt" at index 0 and only a file after it, 0 + 2 >= 2 refuses the option before
            // either operand is read.
            if (i + needed >= args.size())
                return fail(formatString1(loadString(IDS_FW_MISSING_OPERAND), arg));
            fileName = args[++i];
            if (printTo)
                printerName = args[++i];
            shellCommand = printTo ? FilePrintTo : FilePrint;
            haveFile = true;
            continue;
        }
        // A lone "-" has size 1 and passes on as a file name.
        if (arg.startsWith(u'-') && arg.size() > 1)
            return fail(formatString1(loadString(IDS_FW_UNKNOWN_OPTION), arg));
        if (haveFile)
            return fail(formatString1(loadString(IDS_FW_EXTRA_ARGUMENT), arg));
        fileName = arg;
        shellCommand = FileOpen;
        haveFile = true;
    }
    if (!haveFile)
        shellCommand = FileNew;
    return true;
}

} // namespace plat::appfw
