// SPDX-License-Identifier: MIT
// What the application tests share around a scratch folder: the desktop's folders made and
// pointed at, the environment a program started from a test needs, module files registered for
// a class, the texts of the boxes shown, argc/argv for an application, and string and file
// helpers.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "platform/appfw/messagebox.h"
#include "platform/com/bstr.h"
#include "tests/platform/scratch.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* out)
{
    *out << '"';
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            *out << "\\u" << std::hex << int(c.unicode()) << std::dec;
        else
            *out << char(c.unicode());
    }
    *out << '"';
}

namespace qmtest {

inline constexpr char kControlClsid[] = "{E21EE2E3-E606-11D2-814A-00C04F6D8726}";
inline constexpr char kAccessClsid[] = "{2C6278F7-350A-11D5-AA4B-005056D87634}";

inline plat::com::Bstr bstr(const QString& s)
{
    return plat::com::Bstr(
        std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())));
}

inline QString qstr(const plat::com::Bstr& b)
{
    return QString::fromUtf16(b.c_str(), qsizetype(b.length()));
}

// A small picture file (PNG) of one colour.
QByteArray pictureFile(QRgb colour);
// The bytes of the file at `path`; empty when it cannot be read.
QByteArray readBytes(const QString& path);
// Writes `bytes` to the file at `path`, replacing it.
void writeBytes(const QString& path, const QByteArray& bytes);

// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_RUNTIME_DIR (and $HOME when asked) pointed at folders
// of the same names under `root`, made for the owner only; the old values come back after.
class DesktopFolders {
public:
    explicit DesktopFolders(const std::filesystem::path& root, bool withHome = false);
    ~DesktopFolders();
    DesktopFolders(const DesktopFolders&) = delete;
    DesktopFolders& operator=(const DesktopFolders&) = delete;

private:
    std::vector<std::unique_ptr<EnvVar>> m_env;
};

// The environment a program started from a test needs to run in the world of `scratch`:
// offscreen, the scratch registry, the desktop folders made by DesktopFolders, and PATH, HOME and
// the sanitizers' options passed on.
QStringList programEnvironment(const ScratchDir& scratch);

// The texts of the message boxes `presenter` has shown so far.
QStringList boxTexts(const plat::appfw::RecordingPresenter& presenter);

// Writes the default value of HKCR "CLSID\{clsid}\InprocServer32".
void registerServer(const char* clsid, const QString& library);

// argc/argv that live as long as the object: `program` and `args`.
class ProgramArgs {
public:
    ProgramArgs(const char* program, const QStringList& args);
    ProgramArgs(const ProgramArgs&) = delete;
    ProgramArgs& operator=(const ProgramArgs&) = delete;

    int argc;
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

} // namespace qmtest
