// SPDX-License-Identifier: MIT
// Registering a program as the opener of its document files: the classes-root keys that the
// programs read (extension, type, icon, shell commands) and the desktop's own files under
// $XDG_DATA_HOME (default ~/.local/share), which the desktop uses to open the files.
//
//   plat::shell::FileType t;
//   t.executable = QCoreApplication::applicationFilePath();
//   t.extension = QStringLiteral(".qmk");
//   t.typeName = QStringLiteral("QuillmapStudio.Document");
//   t.description = QStringLiteral("Quillmaps");
//   t.mimeType = QStringLiteral("application/x-quillmap-tree");
//   t.mimePackage = QStringLiteral("quillmap-studio");   // mime/packages/quillmap-studio.xml
//   t.desktopEntry = QStringLiteral("quillmap-studio");  // applications/quillmap-studio.desktop
//   t.applicationName = QStringLiteral("Quillmap Studio");
//   plat::shell::registerFileType(t);
#pragma once

#include <QString>

#include "platform/registry/registry.h"

namespace plat::shell {

// What to register for one program and one document type.
struct FileType {
    QString executable;  // the program's absolute path, put in every command
    QString extension;   // with its dot: ".qmk"
    QString typeName;    // the type's key: "QuillmapStudio.Document"
    QString description; // the type key's value and the MIME type's comment
    int iconIndex = 0;   // DefaultIcon is "<executable>,<iconIndex>"
    // Also the print ("-p") and print-to ("-pt") commands besides open.
    bool printCommands = true;

    QString mimeType;        // "application/x-quillmap-tree", matched by "*<extension>"
    QString mimePackage;     // the file name, without ".xml", below mime/packages
    QString desktopEntry;    // the file name, without ".desktop", below applications
    QString applicationName; // the desktop entry's Name
    QString icon;            // the desktop entry's Icon (a theme name or a path); empty: none
    // Whether update-mime-database and update-desktop-database run (through the launcher, when
    // installed) after their folder's file changed. Tests turn them off or record them.
    bool runDesktopTools = true;
};

// How a registration went. Each part is tried whatever became of the others.
struct FileTypeResult {
    LONG registryError = plat::registry::ERROR_SUCCESS; // the first failed write
    int mimeFileError = 0;           // errno that stopped writing the MIME package, else 0
    int desktopFileError = 0;        // likewise for the desktop entry
    bool mimeFileWritten = false;    // false too when the file already held the same bytes
    bool desktopFileWritten = false; // likewise

    bool ok() const
    {
        return registryError == plat::registry::ERROR_SUCCESS && mimeFileError == 0 &&
               desktopFileError == 0;
    }
};

// Registers `type`:
// - HKEY_CLASSES_ROOT\<extension> = <typeName>, unless the extension already names another
//   type (another program's association is kept);
// - HKEY_CLASSES_ROOT\<typeName> = <description>, its DefaultIcon, shell\open\command
//   "\"<exe>\" \"%1\"" and, with printCommands, shell\print\command "\"<exe>\" -p \"%1\"" and
//   shell\printto\command "\"<exe>\" -pt \"%1\" \"%2\"";
// - $XDG_DATA_HOME/mime/packages/<mimePackage>.xml declaring the MIME type and its glob, and
//   $XDG_DATA_HOME/applications/<desktopEntry>.desktop opening files of that type with the
//   program (open only).
// A file is replaced, atomically, only when its bytes differ from what it would be given, so a
// program registering itself at every start leaves the files alone.
FileTypeResult registerFileType(const FileType& type);

} // namespace plat::shell
