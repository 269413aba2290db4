// SPDX-License-Identifier: MIT
#include "platform/appfw/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/resources.h"

namespace plat::appfw {

namespace {

// The window a message box belongs to: the active window, unless that is one that goes away by
// itself (a splash, a pop-up, a tool tip), whose going would take the running box with it; then
// the window it belongs to, or none.
QWidget* activeWindow()
{
    // Only a QApplication has widgets. Without one, or with no application object at all, the cast
    // gives null and the box gets no parent.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    QWidget* window = QApplication::activeWindow();
    while (window) {
        const Qt::WindowType type = window->windowType();
        if (type != Qt::SplashScreen && type != Qt::Popup && type != Qt::ToolTip)
            break;
        // A tool tip that belongs to a button in a dialog leads to that dialog. A splash without a
        // parent leads to null, which ends the loop.
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    }
    return window;
}

// Being local to the function, the string is built at first use, so the name can be set even
// during static initialisation.
QString& programNameSet()
{
    static QString name;
    return name;
}

QString programName()
{
    const QString& set = programNameSet();
    return set.isEmpty() ? QGuiApplication::applicationDisplayName() : set;
}

class SystemPresenter final : public Presenter {
public:
    int messageBox(QWidget* parent, const QString& title, const QString& text,
                   unsigned flags) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(title);
        box.setText(text);
        // The high digit of the flags picks the icon and the low digit the buttons: MB_YESNO |
        // MB_ICONQUESTION is 0x24, which splits into 0x20 here and 0x4 below.
        switch (flags & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        switch (flags & 0xF) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        }
        // Qt's button values are turned into the IDOK family here, so callers never see them.
        switch (box.exec()) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Ok:
            return IDOK;
        default:
            // Closed without a button: the box's cancel answer.
            return (flags & 0xF) == MB_YESNO ? IDNO : (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
        }
    }

    std::optional<QString> fileDialog(QWidget* parent, const FileDialogRequest& request) override
    {
        const bool open = request.mode == FileDialogRequest::Mode::Open;
        QString title = request.title;
        if (title.isEmpty())
            title = loadString(open ? IDS_FW_OPEN : IDS_FW_SAVE_AS);
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // Only an open that demands an existing file restricts the choice; other requests, even an
        // open, can return the path of a file that does not exist yet.
        dialog.setFileMode(open && request.fileMustExist ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
        if (!request.overwritePrompt)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        QString suffix = request.defaultExtension;
        // ".qmk" and "qmk" both end up as "qmk", which Qt adds to a name typed without a suffix.
        if (suffix.startsWith(u'.'))
            suffix.remove(0, 1);
        dialog.setDefaultSuffix(suffix);
        if (!request.filter.isEmpty())
            dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
        if (!request.initialPath.isEmpty()) {
            const QFileInfo initial(request.initialPath);
            // An existing folder just opens. A path to a file also proposes its name: "/tmp/a.txt"
            // opens /tmp with a.txt selected, while a bare "a.txt" opens the last folder, or the
            // current one when no folder was used yet.
            if (initial.isDir()) {
                dialog.setDirectory(initial.absoluteFilePath());
            } else {
                // A bare name proposed for a save goes in the folder used last.
                dialog.setDirectory(request.initialPath.contains(u'/') || m_lastFolder.isEmpty()
                                        ? initial.absolutePath()
                                        : m_lastFolder);
                dialog.selectFile(initial.fileName());
            }
        } else if (!m_lastFolder.isEmpty()) {
            // Without a path of its own a dialog opens where the user went last.
            dialog.setDirectory(m_lastFolder);
        }
        // A choice in a missing folder brings the same dialog back after a warning. The loop ends
        // with a usable path or a cancel.
        for (;;) {
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            const QString path = dialog.selectedFiles().first();
            if (request.pathMustExist && !QFileInfo(path).absoluteDir().exists()) {
                // This is the presenter's own messageBox(), with the dialog as parent, so the
                // warning stands over the dialog. Its text is the missing folder.
                messageBox(&dialog, title, QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                           MB_OK | MB_ICONEXCLAMATION);
                continue;
            }
            // Remembered only for a choice that is returned, so neither a cancel nor a refused
            // path changes where the next dialog opens.
            m_lastFolder = QFileInfo(path).absolutePath();
            return path;
        }
    }

    std::optional<QString> folderDialog(QWidget* parent, const QString& title,
                                        const QString& start) override
    {
        // The caller's start folder wins over the last one used. Qt returns an empty string for a
        // cancel.
        const QString folder = QFileDialog::getExistingDirectory(
            parent, title, start.isEmpty() ? m_lastFolder : start);
        if (folder.isEmpty())
            return std::nullopt;
        m_lastFolder = folder;
        return folder;
    }

private:
    // The folder of the last file or folder chosen in one of the dialogs, this run.
    QString m_lastFolder;
};

Presenter* g_override = nullptr;

} // namespace

Presenter& presenter()
{
    // The one system presenter lives on while an override is in use, so its last folder is still
    // known afterwards.
    static SystemPresenter system;
    return g_override ? *g_override : system;
}

// Each override keeps the one before it and puts it back, so overrides must end in the reverse
// order of their creation, as scoped objects do. A null replacement brings the system presenter
// back for that scope.
PresenterOverride::PresenterOverride(Presenter* replacement)
    : m_previous(g_override)
{
    g_override = replacement;
}

PresenterOverride::~PresenterOverride()
{
    g_override = m_previous;
}

// The box is recorded before it is answered. With no answer queued, the boxes with Yes and No get
// IDYES and the others IDOK, MB_OKCANCEL included.
int RecordingPresenter::messageBox(QWidget*, const QString& title, const QString& text,
                                   unsigned flags)
{
    boxes.push_back({title, text, flags});
    if (!boxAnswers.empty()) {
        const int answer = boxAnswers.front();
        boxAnswers.erase(boxAnswers.begin());
        return answer;
    }
    const unsigned buttons = flags & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

// An entry without a value cancels just one dialog, so a test can cancel the first and answer the
// second.
std::optional<QString> RecordingPresenter::fileDialog(QWidget*, const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return std::nullopt;
    std::optional<QString> answer = fileAnswers.front();
    fileAnswers.erase(fileAnswers.begin());
    return answer;
}

std::optional<QString> RecordingPresenter::folderDialog(QWidget*, const QString& title,
                                                        const QString& start)
{
    // Folder requests share the list and the answer queue with file requests, in the order of the
    // calls. Only title and start folder are filled in; the mode stays Open.
    FileDialogRequest request;
    request.title = title;
    request.initialPath = start;
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return std::nullopt;
    std::optional<QString> answer = fileAnswers.front();
    fileAnswers.erase(fileAnswers.begin());
    return answer;
}

// An empty name counts as not set and brings back Qt's display name.
void setProgramName(const QString& name)
{
    programNameSet() = name;
}

int messageBox(const QString& text, unsigned flags)
{
    return presenter().messageBox(activeWindow(), programName(), text, flags);
}

int messageBox(unsigned stringId, unsigned flags)
{
    return messageBox(loadString(stringId), flags);
}

// Turns pairs of name and patterns into Qt's form. "Text (*.txt)|*.txt;*.text|All|*.*||" becomes
// "Text (*.txt *.text);;All (*)".
QString qtFilter(const QString& windowsFilter)
{
    QStringList parts = windowsFilter.split(u'|');
    // The closing "||" splits into two empty parts, which would otherwise form a pair of their
    // own.
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList filters;
    // Matches only a bracket at the very end: "Text (old) (*.txt)" keeps its "(old)".
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // A last name without patterns is dropped, since a pair needs both parts.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // A name that shows its patterns already ("Text (*.txt)") gets them once, Qt's way.
        name.remove(trailingPatterns);
        name = name.trimmed();
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            // Qt matches "*.*" literally and would hide names without a dot; "*" shows them too.
            patterns << (p == u"*.*" ? QStringLiteral("*") : p);
        }
        filters << name + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace plat::appfw
