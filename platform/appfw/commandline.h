// SPDX-License-Identifier: MIT
// The program's command line: [FILE], -p FILE (print), -pt FILE PRINTER (print to) and
// --no-splash.
//
//   plat::appfw::CommandLineInfo info;
//   QString error;
//   if (!info.parse(QCoreApplication::arguments().mid(1), &error)) { messageBox(error); ... }
//   if (info.shellCommand == CommandLineInfo::FileOpen) openDocument(info.fileName);
#pragma once

#include <QString>
#include <QStringList>

namespace plat::appfw {

struct CommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileNothing };

    ShellCommand shellCommand = FileNew;
    QString fileName;    // FileOpen, FilePrint, FilePrintTo
    QString printerName; // FilePrintTo
    bool showSplash = true;

    // Reads `args` (without the program's own name): nothing gives FileNew; FILE FileOpen;
    // "-p FILE" FilePrint; "-pt FILE PRINTER" FilePrintTo; "--no-splash" clears showSplash and
    // may stand anywhere. An unknown option, an option without its operands or a second file
    // answers false with the reason in `error` (the framework's text); the members then hold
    // what was read before it.
    bool parse(const QStringList& args, QString* error = nullptr);
};

} // namespace plat::appfw
