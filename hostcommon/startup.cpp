// SPDX-License-Identifier: MIT
#include "hostcommon/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>

#include "platform/appfw/commandline.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/shell/filetypes.h"

namespace qm {

void useProgramIcon(unsigned id)
{
    // An unknown id leaves the present window icon as it is. QPixmap needs the application object,
    // so call this after it has been constructed.
    if (const QImage* icon = plat::appfw::programResources().icon(id))
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
}

bool readCommandLine(const QStringList& arguments, plat::appfw::CommandLineInfo& info)
{
    QString error;
    // The parser supplies the text of the message through `error`; nothing is added to it here.
    if (info.parse(arguments, &error))
        return true;
    plat::appfw::messageBox(error, plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    return false;
}

void registerTreeFileType(const plat::appfw::DocTemplate& docTemplate, const QString& package,
                          const QString& applicationName)
{
    using plat::appfw::DocTemplate;
    plat::shell::FileType type;
    // The path is that of the running program, so a copy started from another folder registers
    // itself under its new place.
    type.executable = QCoreApplication::applicationFilePath();
    type.extension = docTemplate.docString(DocTemplate::filterExt);
    type.typeName = docTemplate.docString(DocTemplate::regFileTypeId);
    type.description = docTemplate.docString(DocTemplate::regFileTypeName);
    type.mimeType = QStringLiteral("application/x-quillmap-tree");
    type.mimePackage = package;
    type.desktopEntry = package;
    type.applicationName = applicationName;
    // Called last, once every field is filled in; this function reports no outcome to its caller.
    plat::shell::registerFileType(type);
}

} // namespace qm
