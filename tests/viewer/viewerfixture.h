// SPDX-License-Identifier: MIT
// What the viewer application's tests share: a scratch world (registry, desktop folders, an
// empty library folder; boxes and launches answered and recorded), the module files built here
// registered for the two component classes, and the real control and QmkArx served in process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/appfw/messagebox.h"
#include "platform/appfw/printing.h"
#include "platform/registry/registry.h"
#include "platform/shell/launcher.h"
#include "tests/platform/scratch.h"
#include "tools/support/controlfactory.h"
#include "tests/support/desktopworld.h"

namespace plat::com {
class ClassRegistration;
}

namespace qmtest {

// A REG_DWORD value, or nothing when the key or value is missing or not 4 bytes.
std::optional<std::uint32_t> queryDword(plat::registry::HKEY root, const char* key,
                                        const char* name);
// Sets a REG_DWORD value, making the key when it is missing.
void setDword(plat::registry::HKEY root, const char* key, const char* name, std::uint32_t value);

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
    DesktopFolders m_desktop{m_scratch.path()};
    plat::appfw::PresenterOverride m_presenterUse{&presenter};
    plat::appfw::PrintPresenterOverride m_printUse{&printing};
    plat::shell::LauncherOverride m_launcherUse{&launcher};
    ControlClasses m_controlClasses{true};
    std::vector<std::unique_ptr<plat::com::ClassRegistration>> m_accessClasses;
};

// argc/argv that live as long as the object: "quillmap-viewer" and `args`.
class Args : public ProgramArgs {
public:
    explicit Args(const QStringList& args)
        : ProgramArgs("quillmap-viewer", args)
    {}
};

} // namespace qmtest
