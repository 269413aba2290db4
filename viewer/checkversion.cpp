// SPDX-License-Identifier: MIT
#include "viewer/checkversion.h"

#include <QAbstractButton>

#include "hostcommon/versionutils.h"
#include "platform/appfw/format.h"
#include "platform/appfw/resources.h"
#include "viewer/app.h"
#include "viewer/res/resources.h"

namespace qm::viewer {

namespace {

using namespace plat::registry;

// The one replacement clock all overrides share. It is returned by reference so that an override
// can swap it in place; while it is empty, the system clock applies.
std::function<QDateTime()>& clock()
{
    static std::function<QDateTime()> now;
    return now;
}

} // namespace

QDateTime versionCheckNow()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

// Installs the new clock and keeps the old one in a single step. Nested overrides must end in
// reverse order, or a stale clock comes back.
VersionCheckClockOverride::VersionCheckClockOverride(std::function<QDateTime()> now)
    : m_previous(std::exchange(clock(), std::move(now)))
{}

VersionCheckClockOverride::~VersionCheckClockOverride()
{
    clock() = std::move(m_previous);
}

std::uint32_t DateFromNow(qint64 seconds)
{
    // The seconds are added before the local date is taken. From 5 March 2024, kSevenDays gives
    // 20240312; with the year in the highest digits, plain integer comparison follows date order.
    const QDate date = versionCheckNow().addSecs(seconds).toLocalTime().date();
    return std::uint32_t(date.year() * 10000 + date.month() * 100 + date.day());
}

CCheckVersionDialog::CCheckVersionDialog(QWidget* parent)
    : plat::appfw::Dialog(kCheckVersionDialog, parent)
{
    // The install makes the key; a user who may not change it is never asked.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVersionCheckKey, 0,
                     KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                     m_key.put()) != ERROR_SUCCESS) {
        // An empty key is the mark for "never ask": IsDue answers false and the destructor writes
        // nothing.
        m_key.reset();
        return;
    }
    DWORD type = 0;
    DWORD value = 0;
    // In: the room in `value`; out: the bytes stored. A value of another size counts as missing.
    DWORD size = sizeof value;
    if (RegQueryValueEx(m_key.get(), kVersionCheckValue, &type, reinterpret_cast<BYTE*>(&value),
                        &size) == ERROR_SUCCESS &&
        size == sizeof value)
        m_date = value;
    else
        m_date = DateFromNow(kNinetyDays);
}

CCheckVersionDialog::~CCheckVersionDialog()
{
    if (!m_key)
        return;
    // Runs whether or not a button was pressed: an unanswered prompt keeps its date and stays due,
    // and a missing value gets its first date here.
    const DWORD value = m_date;
    RegSetValueEx(m_key.get(), kVersionCheckValue, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                  sizeof value);
}

bool CCheckVersionDialog::IsDue() const
{
    return m_key && DateFromNow(0) >= m_date;
}

bool CCheckVersionDialog::onInitDialog()
{
    const std::pair<int, void (CCheckVersionDialog::*)()> buttons[] = {
        {kCheckVersionYes, &CCheckVersionDialog::OnYes},
        {kCheckVersionLater, &CCheckVersionDialog::OnLater},
        {kCheckVersionNever, &CCheckVersionDialog::OnNever},
    };
    // A plain pair, not a structured binding: clang 14 cannot capture a binding in a lambda.
    for (const auto& button : buttons) {
        // Copied into the lambda, since the table ends with this function while the connections
        // live on.
        const auto handler = button.second;
        if (auto* widget = qobject_cast<QAbstractButton*>(item(button.first)))
            QObject::connect(widget, &QAbstractButton::clicked, this,
                             [this, handler] { (this->*handler)(); });
    }
    return plat::appfw::Dialog::onInitDialog();
}

void CCheckVersionDialog::OnYes()
{
    const QString version = FormatFileVersion(GetModuleVersion(), kIdsVersionFormat);
    const QString url =
        plat::appfw::formatPrintf(plat::appfw::loadString(kIdsCheckVersionUrl), {version});
    // The answer is ignored, so the date moves on even if no page opened.
    if (CDrifterApp* app = CDrifterApp::instance())
        app->OpenLinkThroughApp(url);
    m_date = DateFromNow(kNinetyDays);
    endDialog(1);
}

void CCheckVersionDialog::OnLater()
{
    m_date = DateFromNow(kSevenDays);
    endDialog(1);
}

void CCheckVersionDialog::OnNever()
{
    m_date = kNeverAgain;
    endDialog(1);
}

void RunCheckVersionPrompt(QWidget* parent)
{
    // Built even when nothing is due, because its construction and destruction store a missing
    // date.
    CCheckVersionDialog prompt(parent);
    if (prompt.IsDue())
        prompt.doModal();
}

} // namespace qm::viewer
