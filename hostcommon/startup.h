// SPDX-License-Identifier: MIT
// Steps both programs take when they start: the program icon on every window, the command line
// read (or refused with a message), and the tree files' type registered to the running program.
#pragma once

#include <QString>
#include <QStringList>

namespace plat::appfw {
struct CommandLineInfo;
class DocTemplate;
} // namespace plat::appfw

namespace qm {

// Gives every window of the program icon `id` of the program's resources, when it has one.
void useProgramIcon(unsigned id);

// Reads `arguments` into `info`; a command line that cannot be read is shown in a message box
// and answers false.
bool readCommandLine(const QStringList& arguments, plat::appfw::CommandLineInfo& info);

// Registers the tree files of `docTemplate` (extension, type id and type name from its document
// string) as opened and printed by the running executable; `package` names the MIME package and
// the desktop entry.
void registerTreeFileType(const plat::appfw::DocTemplate& docTemplate, const QString& package,
                          const QString& applicationName);

} // namespace qm
