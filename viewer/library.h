// SPDX-License-Identifier: MIT
// The library of trees that ships beside the program: every "*.qmk" file of one folder, as full
// paths in byte order, shown as items of the Trees menu under ids 32791 to 32850.
//
//   qm::viewer::CLibraryTreeList library;
//   library.Build(QCoreApplication::applicationDirPath() + QStringLiteral("/Library/"));
//   // the update handler of the placeholder 32791 (its menu item being updated):
//   library.UpdateMenu(ui, [&](unsigned id, const QString& text) { return actions.action(id, text);
//   });
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class QAction;

namespace plat::appfw {
class CmdUI;
}

namespace qm::viewer {

class CLibraryTreeList {
public:
    // The command ids of the entries: the first is also the menu's placeholder.
    static constexpr unsigned kFirstId = 32791;
    static constexpr unsigned kLastId = 32850;
    static constexpr int kMaxItems = int(kLastId - kFirstId + 1);

    // Fills the list from `folder` (ending in "/"): every entry matching `pattern` ("*.qmk", in
    // any letter case) that is not a folder, as folder + file name, in ascending byte order. A
    // missing folder gives an empty list. Replaces what the list held.
    void Build(const QString& folder, const QString& pattern = QStringLiteral("*.qmk"));

    const QStringList& paths() const { return m_paths; }
    int count() const { return int(m_paths.size()); }
    // The path of command `id`; empty when the id has no entry.
    QString pathOf(unsigned id) const;

    // The menu text of `path`: the file name, without `suffix` when it ends with it (letter case
    // as written), every "&" doubled.
    static QString MenuText(const QString& path, const QString& suffix = QStringLiteral(".qmk"));

    // The update handler of the placeholder item. Without a menu item (a toolbar or accelerator
    // update) it only enables by the list. With an empty list the placeholder keeps its first
    // text and is disabled. Otherwise every item with an id of the range leaves the menu and one
    // item per entry (at most 60) takes the placeholder's place, made by `makeAction(id, text)`;
    // the menu update then goes on after the last of them.
    void UpdateMenu(plat::appfw::CmdUI& ui,
                    const std::function<QAction*(unsigned id, const QString& text)>& makeAction);

    // The placeholder's first text, once the menu was updated; empty before.
    const QString& placeholderText() const { return m_placeholderText; }

private:
    QStringList m_paths;
    QString m_placeholderText;
    bool m_placeholderRead = false;
};

} // namespace qm::viewer
