// SPDX-License-Identifier: MIT
#include "viewer/library.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "platform/appfw/commands.h"

namespace qm::viewer {

// Finds the library's files and keeps their full paths in one sorted list, which the other methods
// read by position. A path's place in the list fixes its command id, so the menu update and the
// later lookup by id agree only until the list is built again. The menu update swaps a placeholder
// item for one item per path. The list is emptied before the folder is checked, so a missing
// folder leaves no old entries behind.
void CLibraryTreeList::Build(const QString& folder, const QString& pattern)
{
    m_paths.clear();
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Every match that is not a folder, the pattern in any letter case; hidden files count too,
    // as the desktop's own search would find them.
    const QFileInfoList entries =
        dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList found;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            continue;
        found << folder + entry.fileName();
    }
    // Ascending byte order of the names as the file system holds them (UTF-8), letter case kept.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    m_paths = found;
}

QString CLibraryTreeList::pathOf(unsigned id) const
{
    // The range check comes first because the subtraction is unsigned and would wrap for a smaller
    // id. Id 32793 gives index 2, the third path.
    if (id < kFirstId || id > kLastId)
        return {};
    const qsizetype index = qsizetype(id - kFirstId);
    return index < m_paths.size() ? m_paths.at(index) : QString();
}

QString CLibraryTreeList::MenuText(const QString& path, const QString& suffix)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!suffix.isEmpty() && name.endsWith(suffix, Qt::CaseSensitive))
        name.chop(suffix.size());
    // Qt reads a single "&" in a menu text as a mnemonic mark; "a&b.qmk" becomes "a&&b".
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    return name;
}

void CLibraryTreeList::UpdateMenu(
    plat::appfw::CmdUI& ui,
    const std::function<QAction*(unsigned id, const QString& text)>& makeAction)
{
    QMenu* menu = ui.menu();
    QAction* placeholder = ui.menuAction();
    if (!menu || !placeholder) {
        ui.enable(!m_paths.isEmpty());
        return;
    }
    // Read only once, because an item made below may take the placeholder's id and later be given
    // a file's name.
    if (!m_placeholderRead) {
        m_placeholderText = placeholder->text();
        m_placeholderRead = true;
    }
    if (m_paths.isEmpty()) {
        placeholder->setText(m_placeholderText);
        ui.enable(false);
        return;
    }

    // The library's items leave the menu; the new ones stand where the first of them stood.
    const QList<QAction*> items = menu->actions();
    // The search for the following item must run before the removals, while the placeholder still
    // marks the position. If no other item follows, `before` stays null and the new items are
    // appended.
    const qsizetype at = items.indexOf(placeholder);
    QAction* before = nullptr;
    for (qsizetype i = at + 1; i < items.size(); ++i) {
        const unsigned id = items[i]->data().toUInt();
        const bool ours = items[i]->data().isValid() && id >= kFirstId && id <= kLastId;
        if (!ours) {
            before = items[i];
            break;
        }
    }
    for (QAction* item : items) {
        const unsigned id = item->data().toUInt();
        if (item->data().isValid() && id >= kFirstId && id <= kLastId)
            menu->removeAction(item);
    }
    menu->removeAction(placeholder);

    QAction* last = nullptr;
    const int shown = int(std::min<qsizetype>(m_paths.size(), kMaxItems));
    for (int i = 0; i < shown; ++i) {
        const QString text = MenuText(m_paths.at(i));
        QAction* action = makeAction(kFirstId + unsigned(i), text);
        if (!action)
            continue;
        action->setText(text);
        action->setEnabled(true);
        if (before)
            menu->insertAction(before, action);
        else
            menu->addAction(action);
        last = action;
    }
    ui.enable(true);
    // Stays null when makeAction gave no action at all.
    if (last)
        ui.setContinueAfter(last);
}

} // namespace qm::viewer
