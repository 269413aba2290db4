// SPDX-License-Identifier: MIT
#include "platform/appfw/actions.h"

#include <QAction>
#include <QBitmap>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include "platform/appfw/commands.h"

namespace plat::appfw {

namespace {

// The two halves of string `id`: the status prompt and the tooltip.
QStringList promptAndTip(unsigned id)
{
    if (!hasString(id))
        return {};
    // "Open a map\nOpen" gives the parts "Open a map" and "Open"; a string without a line break
    // gives one part, so it has a prompt but no tooltip.
    return loadString(id).split(QLatin1Char('\n'));
}

// The text a button shows when its string has no tooltip half: the menu text without "&" and
// without its key column.
QString plainText(const QString& menuText)
{
    // "&Open...\tCtrl+O" is first cut to "&Open...", and the loop below then makes it "Open...".
    QString text = menuText.section(QLatin1Char('\t'), 0, 0);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after an "&" is copied without being tested, so "&&" comes out as one "&";
        // an "&" at the very end has nothing to mark and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Toolbar strips paint their background in light grey; it shows as transparent.
QIcon cellIcon(const QImage& strip, int index, int width, int height)
{
    QImage cell = strip.copy(index * width, 0, width, height);
    QPixmap pixmap = QPixmap::fromImage(cell);
    // Only a cell without an alpha channel is masked, and only pixels of exactly this grey turn
    // transparent; a strip with alpha brings its own transparency.
    if (!cell.hasAlphaChannel())
        pixmap.setMask(pixmap.createMaskFromColor(QColor(192, 192, 192)));
    return QIcon(pixmap);
}

} // namespace

QString commandPrompt(unsigned id)
{
    const QStringList parts = promptAndTip(id);
    return parts.isEmpty() ? QString() : parts.front();
}

QString commandTip(unsigned id)
{
    const QStringList parts = promptAndTip(id);
    return parts.size() < 2 ? QString() : parts[1];
}

CommandActions::CommandActions(QObject* owner, std::function<void(unsigned)> trigger)
    : m_owner(owner)
    , m_trigger(std::move(trigger))
{}

QAction* CommandActions::action(unsigned id, const QString& menuText)
{
    QAction* a = find(id);
    if (!a) {
        a = new QAction(m_owner);
        a->setData(id);
        a->setStatusTip(commandPrompt(id));
        // The handler captures this object, so it must outlive any triggering of its actions; the
        // action as context ends the connection when the action goes.
        QObject::connect(a, &QAction::triggered, a, [this, id] { m_trigger(id); });
        m_actions.emplace(id, a);
        if (menuText.isEmpty())
            a->setText(commandTip(id));
    }
    if (!menuText.isEmpty())
        a->setText(menuText);
    const QString tip = commandTip(id);
    a->setToolTip(tip.isEmpty() ? plainText(a->text()) : tip);
    return a;
}

QAction* CommandActions::find(unsigned id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

std::vector<QMenu*> CommandActions::buildMenuBar(QMenuBar* bar, const Menu& menu)
{
    // The old pop-ups may be the ones whose command is running now, so they go later.
    for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    bar->clear();
    std::vector<QMenu*> menus;
    for (const MenuEntry& entry : menu) {
        // Top-level commands and separators are skipped, so an index into the answered list counts
        // pop-ups, not entries of `menu`.
        if (entry.kind != MenuEntry::Kind::Popup)
            continue;
        auto* popupMenu = new QMenu(QString::fromUtf8(entry.text), bar);
        buildMenu(popupMenu, entry.entries);
        bar->addMenu(popupMenu);
        menus.push_back(popupMenu);
    }
    return menus;
}

void CommandActions::buildMenu(QMenu* menu, const std::vector<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::Command:
            // The menu shares the action with the toolbars and does not own it: deleting an old
            // pop-up leaves it alive, and one apply() updates it everywhere.
            menu->addAction(action(entry.id, QString::fromUtf8(entry.text)));
            break;
        case MenuEntry::Kind::Popup:
            buildMenu(menu->addMenu(QString::fromUtf8(entry.text)), entry.entries);
            break;
        }
    }
}

void CommandActions::buildToolBar(QToolBar* bar, const Toolbar& toolbar)
{
    bar->clear();
    // Counts buttons, not entries, because separators have no picture in the strip: with the ids
    // 57600, 0, 57601 the buttons use cells 0 and 1.
    int cell = 0;
    for (unsigned id : toolbar.buttons) {
        if (id == ids::ID_SEPARATOR) {
            bar->addSeparator();
            continue;
        }
        QAction* a = action(id);
        // The whole cell must lie inside the strip: 48 pixels with cells 16 wide serve cells 0 to
        // 2, and a fourth button gets no new icon.
        if (!toolbar.strip.isNull() && (cell + 1) * toolbar.cellWidth <= toolbar.strip.width())
            a->setIcon(cellIcon(toolbar.strip, cell, toolbar.cellWidth, toolbar.cellHeight));
        a->setIconVisibleInMenu(false);
        ++cell;
        bar->addAction(a);
    }
}

void CommandActions::apply(const CmdUI& ui)
{
    QAction* a = find(ui.id());
    if (!a)
        return;
    a->setEnabled(ui.isEnabled());
    // A radio item becomes checkable even while its check is 0. Once checkable an action stays so,
    // which is why a later plain state has to clear the mark in the branch below.
    if (ui.check() != 0 || ui.isRadio()) {
        a->setCheckable(true);
        a->setChecked(ui.check() != 0);
    } else if (a->isCheckable()) {
        a->setChecked(false);
    }
    if (ui.text())
        a->setText(*ui.text());
}

} // namespace plat::appfw
