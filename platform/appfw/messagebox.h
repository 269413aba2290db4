// SPDX-License-Identifier: MIT
// Message boxes and the open, save and folder dialogs, behind presenters that tests replace: a
// test answers them and records what was asked, and nothing blocks offscreen.
//
//   if (messageBox(20080, MB_OK | MB_ICONEXCLAMATION) ...)
//   int answer = messageBox(formatString1(loadString(20085), name), MB_YESNO | MB_ICONQUESTION);
//
//   RecordingPresenter rec({IDYES});   // in a test
//   PresenterOverride use(&rec);
#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QWidget;

namespace plat::appfw {

// Buttons and icons (combined with |), and the answers.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// What an open or save dialog is asked.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;             // empty: the framework's "Open" or "Save As"
    QString initialPath;       // a file or a folder; empty: none
    QString defaultExtension;  // ".qmk" (with or without the dot)
    QString filter;            // "Name (*.a *.b);;All (*)" (see qtFilter)
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool overwritePrompt = false;
};

// Shows boxes and dialogs. The default one uses QMessageBox and the native QFileDialog.
class Presenter {
public:
    virtual ~Presenter() = default;
    // Answers IDOK, IDCANCEL, IDYES or IDNO.
    virtual int messageBox(QWidget* parent, const QString& title, const QString& text,
                           unsigned flags) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<QString> fileDialog(QWidget* parent, const FileDialogRequest& request) = 0;
    // The chosen folder, or nothing when cancelled.
    virtual std::optional<QString> folderDialog(QWidget* parent, const QString& title,
                                                const QString& start) = 0;
};

// The presenter in use: the system's unless a PresenterOverride is alive.
Presenter& presenter();

// Puts `replacement` (not owned) in use for the life of the object; overrides nest.
class PresenterOverride {
public:
    explicit PresenterOverride(Presenter* replacement);
    ~PresenterOverride();
    PresenterOverride(const PresenterOverride&) = delete;
    PresenterOverride& operator=(const PresenterOverride&) = delete;

private:
    Presenter* m_previous;
};

// A presenter for tests: records every request and answers from queues (IDOK, nothing).
class RecordingPresenter : public Presenter {
public:
    struct Box {
        QString title;
        QString text;
        unsigned flags = 0;
    };
    std::vector<Box> boxes;
    std::vector<FileDialogRequest> fileRequests;
    std::vector<int> boxAnswers;                 // taken front first; empty: IDOK (IDYES)
    std::vector<std::optional<QString>> fileAnswers; // taken front first; empty: cancel

    int messageBox(QWidget* parent, const QString& title, const QString& text,
                   unsigned flags) override;
    std::optional<QString> fileDialog(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> folderDialog(QWidget* parent, const QString& title,
                                        const QString& start) override;
};

// The program's name that message boxes take as their title (the application sets it); until
// it is set, Qt's application display name.
void setProgramName(const QString& name);

// A message box titled with the program's name, owned by the active window.
int messageBox(const QString& text, unsigned flags = MB_OK);
// The same with string `id` (loadString).
int messageBox(unsigned stringId, unsigned flags = MB_OK);

// "Name|*.a;*.b|All|*.*||" as Qt writes it: "Name (*.a *.b);;All (*)".
QString qtFilter(const QString& windowsFilter);

} // namespace plat::appfw
