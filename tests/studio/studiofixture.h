// SPDX-License-Identifier: MIT
// What the studio's tests share: a scratch folder holding the registry (with the install paths)
// and the desktop's folders, boxes and launches answered and recorded, and the studio's argv.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include <QString>
#include <QStringList>

#include "platform/appfw/messagebox.h"
#include "platform/shell/launcher.h"
#include "tests/platform/scratch.h"
#include "tests/support/desktopworld.h"

namespace qmtest {

// The five install paths in the machine key.
void writeInstallPaths(const std::filesystem::path& dataFolder);

// A per-test world for a studio: registry, $XDG_* folders and $HOME under a scratch folder, the
// install paths written, and recording presenter and launcher in use.
class StudioWorld {
public:
    StudioWorld();
    ~StudioWorld();

    const ScratchDir& scratch() const { return m_scratch; }
    // The environment a studio process needs to run in this world.
    QStringList processEnvironment() const;
    // The texts of the message boxes shown so far.
    QStringList boxTexts() const;

    plat::appfw::RecordingPresenter presenter;
    plat::shell::RecordingLauncher launcher;

private:
    ScratchDir m_scratch;
    DesktopFolders m_desktop{m_scratch.path()};
    plat::appfw::PresenterOverride m_presenterUse{&presenter};
    plat::shell::LauncherOverride m_launcherUse{&launcher};
};

// argc/argv that live as long as the object: "quillmap-studio" and `args`.
class Args : public ProgramArgs {
public:
    explicit Args(const QStringList& args)
        : ProgramArgs("quillmap-studio", args)
    {}
};

} // namespace qmtest
