// SPDX-License-Identifier: MIT
#include "platform/appfw/accelerators.h"

#include <algorithm>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QWidget>

#include "platform/appfw/commands.h"
#include "platform/appfw/resources.h"

namespace plat::appfw {

AcceleratorTranslator::AcceleratorTranslator(QWidget* mainWindow, CommandRouter& router,
                                             TableFunction table, const ResourceTable* resources)
    : m_mainWindow(mainWindow)
    , m_router(router)
    , m_table(std::move(table))
    , m_resources(resources)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

AcceleratorTranslator::~AcceleratorTranslator()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void AcceleratorTranslator::registerPane(QWidget* pane, unsigned tableId)
{
    if (!pane)
        return;
    unregisterPane(pane);
    m_panes.push_back({pane, tableId});
}

void AcceleratorTranslator::unregisterPane(QWidget* pane)
{
    std::erase_if(m_panes, [pane](const Pane& p) { return !p.widget || p.widget == pane; });
}

unsigned AcceleratorTranslator::tableFor(const QWidget* receiver) const
{
    for (const QWidget* w = receiver; w; w = w->parentWidget()) {
        // The innermost pane holding the widget decides.
        for (const Pane& pane : m_panes)
            if (pane.widget && pane.widget == w)
                return pane.table;
        if (m_mainWindow && w == m_mainWindow)
            return m_table ? m_table() : 0;
        // A window of its own (a modeless dialog, a tool window) handles its keys as a dialog
        // does, so Delete or Ctrl+A in its edit box never reaches the tree; a bar floating out
        // of the frame is still the frame's.
        if (w->isWindow() && !qobject_cast<const QDockWidget*>(w))
            return 0;
    }
    return 0;
}

unsigned AcceleratorTranslator::commandFor(unsigned tableId, int key,
                                           Qt::KeyboardModifiers modifiers) const
{
    const ResourceTable& resources = m_resources ? *m_resources : programResources();
    const AcceleratorTable* table = resources.accelerators(tableId);
    if (!table)
        return 0;
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    for (const Accelerator& a : *table)
        if (a.key == key && a.modifiers == modifiers)
            return a.command;
    return 0;
}

unsigned AcceleratorTranslator::commandForEvent(QObject* watched, const QKeyEvent* key) const
{
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver)
        return 0;
    // A modal dialog or an open menu runs its own keys, as their loops translate none of the
    // frame's.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return 0;
    switch (key->key()) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return 0;
    default:
        break;
    }
    // A key the focus widget ignores travels up to its parents; it is looked up in the focus
    // widget's table every time, so a pane's key never reaches the frame's table that way.
    QWidget* focus = QApplication::focusWidget();
    const QWidget* origin =
        focus && (focus == receiver || receiver->isAncestorOf(focus)) ? focus : receiver;
    const unsigned table = tableFor(origin);
    if (table == 0)
        return 0;
    return commandFor(table, key->key(), key->modifiers());
}

bool AcceleratorTranslator::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_enabled)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const unsigned command = commandForEvent(watched, key);
    if (command == 0)
        return false;
    event->accept();
    if (type == QEvent::KeyPress) {
        m_router.execute(command); // runs only when its update-UI enables it
        if (m_afterCommand)
            m_afterCommand();
    }
    return true;
}

} // namespace plat::appfw
