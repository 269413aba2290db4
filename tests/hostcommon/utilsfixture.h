// SPDX-License-Identifier: MIT
// What the utility tests share: the program's strings they show, a presenter and a launcher that
// record, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include <QString>
#include <QStringList>

#include "platform/appfw/messagebox.h"
#include "platform/shell/launcher.h"
#include "tests/platform/scratch.h"

// Failures show texts, not bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace qmtest {

// Strings of the test program's table beside the utilities' own.
inline constexpr unsigned kIdsHtmlSuffix = 900; // ".html"
inline constexpr unsigned kIdsOpenTitle = 901;  // "Choose a Palette"
inline constexpr unsigned kIdsOpenFilter = 902; // "Palettes\t*.pal;*.txt\tAll Files\t*.*\t\t"
inline constexpr unsigned kIdsCannotView = 903; // "Cannot view the log file."
inline constexpr unsigned kIdsViewerFormat = 130;
inline constexpr unsigned kIdsViewerMissing = 111;
inline constexpr unsigned kIdsViewerTooOld = 112;

// A test with its own scratch folder (and registry), a recording presenter and launcher.
class UtilsTest : public testing::Test {
protected:
    ScratchDir scratch;
    plat::appfw::RecordingPresenter presenter;
    plat::appfw::PresenterOverride usePresenter{&presenter};
    plat::shell::RecordingLauncher launcher;
    plat::shell::LauncherOverride useLauncher{&launcher};

    QString scratchPath(const QString& rest = {}) const;
    // The texts of the boxes shown so far.
    QStringList boxTexts() const;
};

} // namespace qmtest
