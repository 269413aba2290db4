// SPDX-License-Identifier: MIT
// The version-check prompt: on a stored date the viewer asks whether to look for a newer version
// on the maker's web site. The date lives per machine (HKLM "Software\Corvane\Corvane Quillmap
// Viewer", "Check Version On", YYYYMMDD; 30000101 means never); the answer moves it.
//
//   qm::viewer::RunCheckVersionPrompt(mainWindow);     // at the end of every start-up
//
//   qm::viewer::VersionCheckClockOverride use([] { return QDateTime(...); });   // in a test
#pragma once

#include <cstdint>
#include <functional>

#include <QDateTime>

#include "platform/appfw/dialog.h"
#include "platform/registry/registry.h"

namespace qm::viewer {

inline constexpr char kVersionCheckKey[] = "Software\\Corvane\\Corvane Quillmap Viewer";
inline constexpr char kVersionCheckValue[] = "Check Version On";
inline constexpr std::uint32_t kNeverAgain = 30000101;
inline constexpr qint64 kNinetyDays = 7'776'000; // seconds
inline constexpr qint64 kSevenDays = 604'800;

// The current time the prompt works with; the system clock unless a test replaced it.
QDateTime versionCheckNow();
// Puts `now` in place of the clock for the life of the object; overrides nest.
class VersionCheckClockOverride {
public:
    explicit VersionCheckClockOverride(std::function<QDateTime()> now);
    ~VersionCheckClockOverride();
    VersionCheckClockOverride(const VersionCheckClockOverride&) = delete;
    VersionCheckClockOverride& operator=(const VersionCheckClockOverride&) = delete;

private:
    std::function<QDateTime()> m_previous;
};

// The local calendar date of now plus `seconds`, as year × 10000 + month × 100 + day.
std::uint32_t DateFromNow(qint64 seconds);

// Dialog 128 with its buttons Yes (1008), Remind me later (1009) and Do not ask again (3). It
// holds the machine key open while it lives and writes the date back when it goes.
class CCheckVersionDialog : public plat::appfw::Dialog {
public:
    // Opens the key for writing; the date is its value, or 90 days from now when missing. A key
    // that cannot be opened for writing (a read-only machine root) leaves the prompt never due.
    explicit CCheckVersionDialog(QWidget* parent = nullptr);
    // Writes the date back as a 4-byte REG_DWORD when the key is open.
    ~CCheckVersionDialog() override;

    // Whether the key is open and today's date is on or after the stored one.
    bool IsDue() const;
    bool isKeyOpen() const { return bool(m_key); }
    std::uint32_t date() const { return m_date; }

    // The buttons: each closes the dialog with result 1. Yes opens the version-check page
    // through the application and moves the date 90 days ahead; Later 7 days; Never 30000101.
    void OnYes();
    void OnLater();
    void OnNever();

protected:
    bool onInitDialog() override;

private:
    plat::registry::Key m_key;
    std::uint32_t m_date = 0;
};

// Builds the prompt, shows it modally when it is due, and lets it store the date.
void RunCheckVersionPrompt(QWidget* parent);

} // namespace qm::viewer
