// SPDX-License-Identifier: MIT
#include "platform/appfw/recentfiles.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/profile.h"
#include "platform/appfw/resources.h"

namespace plat::appfw {

namespace {

// Keeps a bounded list of paths, newest first, and carries it between profile values and menu
// actions. m_paths is the shared state: add, remove and readList change it, while writeList and
// updateMenu only read it, so a change reaches the profile or the menu with the next call of
// those. Index i links the value "File" plus i + 1 with command ID_FILE_MRU_FILE1 + i.
const QString& section()
{
    static const QString name = QStringLiteral("Recent File List");
    return name;
}

QString entryName(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}

QString absolute(const QString& path)
{
    // One spelling per path lets add find duplicates: "/a/../b/x" becomes "/b/x". Links are not
    // resolved, and the comparison is case-sensitive.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// A size of 0 becomes 1 and 40 becomes 16, so updateMenu has at least one action slot for its
// placeholder.
RecentFileList::RecentFileList(int size)
    : m_size(std::clamp(size, 1, 16))
{}

QString RecentFileList::at(int index) const
{
    return m_paths.value(index);
}

void RecentFileList::add(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString full = absolute(path);
    // Removing before trimming means that adding a held path again to a full list pushes nothing
    // out.
    m_paths.removeAll(full);
    m_paths.prepend(full);
    while (m_paths.size() > m_size)
        m_paths.removeLast();
}

void RecentFileList::remove(int index)
{
    if (index >= 0 && index < m_paths.size())
        m_paths.removeAt(index);
}

void RecentFileList::readList(const Profile& profile)
{
    m_paths.clear();
    // Gaps close up: with "File1" missing, "File2" lands at index 0. Of equal paths the first,
    // newest one stays.
    for (int i = 0; i < m_size; ++i) {
        const QString path = profile.profileString(section(), entryName(i));
        if (!path.isEmpty() && !m_paths.contains(path))
            m_paths.append(path);
    }
}

bool RecentFileList::writeList(Profile& profile) const
{
    bool ok = true;
    for (int i = 0; i < m_size; ++i) {
        // The call stands before "&& ok" so that later entries are still written after one has
        // failed.
        if (i < m_paths.size())
            ok = profile.writeProfileString(section(), entryName(i), m_paths[i]) && ok;
        else
            ok = profile.removeProfileEntry(section(), entryName(i)) && ok;
    }
    return ok;
}

QString RecentFileList::menuText(int index) const
{
    if (index < 0 || index >= m_paths.size())
        return {};
    QString name = QDir::toNativeSeparators(m_paths[index]);
    // A single "&" would mark a shortcut letter in the menu; index 2 with "/a&b" shows as "&3
    // /a&&b".
    name.replace(u'&', QStringLiteral("&&"));
    const int number = index + 1;
    QString prefix;
    if (number < 10)
        prefix = u'&' + QString::number(number);
    else if (number == 10)
        prefix = QStringLiteral("1&0");
    else
        prefix = QString::number(number);
    return prefix + u' ' + name;
}

void RecentFileList::updateMenu(QMenu* menu,
                                const std::function<QAction*(unsigned id)>& actionFor) const
{
    if (!menu || !actionFor)
        return;
    std::vector<QAction*> own;
    // Slots beyond the held paths are fetched too, since their actions may still be in the menu
    // from a longer list.
    for (int i = 0; i < m_size; ++i)
        own.push_back(actionFor(ID_FILE_MRU_FILE1 + unsigned(i)));
    auto isOwn = [&own](QAction* a) { return std::find(own.begin(), own.end(), a) != own.end(); };

    // The entries stand where the first of them stood: before the first foreign action after it.
    const QList<QAction*> current = menu->actions();
    // In Open, File1, File2, separator, Exit this becomes the separator. It stays null when
    // nothing foreign follows, and insertAction then appends.
    QAction* before = nullptr;
    bool seen = false;
    for (QAction* a : current) {
        if (isOwn(a)) {
            seen = true;
        } else if (seen) {
            before = a;
            break;
        }
    }
    // Done after the position is found, as it is read from these actions. They are detached, not
    // deleted.
    for (QAction* a : own)
        if (a)
            menu->removeAction(a);

    if (m_paths.isEmpty()) {
        if (QAction* placeholder = own.front()) {
            placeholder->setText(loadString(IDS_FW_RECENT_FILE));
            placeholder->setEnabled(false);
            menu->insertAction(before, placeholder);
        }
        return;
    }
    for (int i = 0; i < m_paths.size(); ++i) {
        QAction* a = own[std::size_t(i)];
        if (!a)
            continue;
        a->setText(menuText(i));
        a->setEnabled(true);
        menu->insertAction(before, a);
    }
}

} // namespace plat::appfw
