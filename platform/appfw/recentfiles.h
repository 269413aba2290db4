// SPDX-License-Identifier: MIT
// The most-recently-used file list: full paths, newest first, kept in the profile's section
// "Recent File List" as "File1".."Filen", shown in the File menu under ids 57616 and up.
//
//   RecentFileList recent(4);
//   recent.readList(profile);
//   recent.add(path);                                  // moves it to the front
//   recent.updateMenu(fileMenu, [&](unsigned id) { return frame.action(id); });
//   recent.writeList(profile);                         // at exit
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace plat::appfw {

class Profile;

// The command id of the first recent file; entry i has 57616 + i.
inline constexpr unsigned ID_FILE_MRU_FILE1 = 57616;

class RecentFileList {
public:
    // A list of at most `size` (1..16) entries.
    explicit RecentFileList(int size);

    // The most entries the list keeps.
    int size() const { return m_size; }
    // The entries held now.
    int count() const { return int(m_paths.size()); }
    // Entry `index` (0 is the newest); empty out of range.
    QString at(int index) const;
    const QStringList& paths() const { return m_paths; }

    // Puts `path` (made absolute) at the front; an equal path already held moves there, and the
    // oldest entry falls off a full list. An empty path is ignored.
    void add(const QString& path);
    // Drops entry `index`; out of range does nothing.
    void remove(int index);

    // Replaces the entries with "File1".."Filen" of section "Recent File List" (empty or
    // missing values skipped).
    void readList(const Profile& profile);
    // Writes the entries as "File1".."Filek" and deletes the values after them up to "Filen".
    // Answers false when a write failed.
    bool writeList(Profile& profile) const;

    // The menu text of entry `index`: "&1 name" (entries 10.. "1&0 name"), the name being the
    // path with "&" doubled; empty out of range.
    QString menuText(int index) const;
    // Shows the entries in `menu`: the actions `actionFor(57616 + i)` (the caller's) of held
    // entries get their menu texts and stand, in order, where the first of them stood (or at
    // the end); the others are taken out of the menu. With no entries, action 57616 stays,
    // disabled, with the text "Recent File".
    void updateMenu(QMenu* menu, const std::function<QAction*(unsigned id)>& actionFor) const;

private:
    int m_size;
    QStringList m_paths;
};

} // namespace plat::appfw
