// SPDX-License-Identifier: MIT
// What the viewer application's tests share: a scratch world (registry, desktop folders, an
// empty library folder; boxes and launches answered and recorded), the module files built here
// registered for the two component classes, and the real control and QmkArx served in process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/appfw/messagebox.h"
#include "platform/appfw/printing.h"
#include "platform/registry/registry.h"
#include "platform/shell/launcher.h"
#include "tests/platform/scratch.h"
#include "tests/support/controlfactory.h"

namespace plat::com {
class ClassRegistration;
}

// Readable failures for Qt's strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qmtest {

// Writes the default value of HKCR "CLSID\{clsid}\InprocServer32".
void registerServer(const char* clsid, const QString& library);
// A REG_DWORD value, or nothing when the key or value is missing or not 4 bytes.
std::optional<std::uint32_t> queryDword(plat::registry::HKEY root, const char* key,
                                        const char* name);
// Sets a REG_DWORD value, making the key when it is missing.
void setDword(plat::registry::HKEY root, const char* key, const char* name, std::uint32_t value);

inline constexpr char kControlClsid[] = "{E21EE2E3-E606-11D2-814A-00C04F6D8726}";
inline constexpr char kAccessClsid[] = "{2C6278F7-350A-11D5-AA4B-005056D87634}";

class ViewerWorld {
public:
    ViewerWorld();
    ~ViewerWorld();

    const ScratchDir& scratch() const { return m_scratch; }
    // A path in the scratch folder.
    QString file(const QString& name) const;
    // The library folder, ending in "/" (made, empty).
    QString library() const { return file(QStringLiteral("Library/")); }
    // The environment a viewer process needs to run in this world.
    QStringList processEnvironment() const;
    // The texts of the message boxes shown so far.
    QStringList boxTexts() const;

    plat::appfw::RecordingPresenter presenter;
    plat::appfw::RecordingPrintPresenter printing;
    plat::shell::RecordingLauncher launcher;

private:
    ScratchDir m_scratch;
    std::vector<std::pair<std::string, std::string>> m_savedEnv;
    plat::appfw::PresenterOverride m_presenterUse{&presenter};
    plat::appfw::PrintPresenterOverride m_printUse{&printing};
    plat::shell::LauncherOverride m_launcherUse{&launcher};
    ControlClasses m_controlClasses{true};
    std::vector<std::unique_ptr<plat::com::ClassRegistration>> m_accessClasses;
};

// argc/argv that live as long as the object: "quillmap-viewer" and `args`.
class Args {
public:
    explicit Args(const QStringList& args);
    int argc;
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

} // namespace qmtest
