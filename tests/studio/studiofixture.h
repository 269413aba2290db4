// SPDX-License-Identifier: MIT
// What the studio's tests share: a scratch folder holding the registry (with the install paths)
// and the desktop's folders, boxes and launches answered and recorded, and the studio's argv.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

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

// Counts the paint events of a widget's children (those it has when made) while it lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* parent)
    {
        for (QWidget* w : parent->findChildren<QWidget*>()) {
            w->installEventFilter(this);
            m_widgets.push_back(w);
        }
    }
    ~PaintCounter() override
    {
        for (const QPointer<QWidget>& w : m_widgets)
            if (w)
                w->removeEventFilter(this);
    }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QList<QPointer<QWidget>> m_widgets;
};

} // namespace qmtest
