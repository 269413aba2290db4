// SPDX-License-Identifier: MIT
#include "studio/panes/notifyedit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/appfw/resources.h"
#include "platform/gdi/color.h"
#include "studio/res/ids.h"

namespace qm::panes {

NotifyEdit::NotifyEdit(QLineEdit* edit)
    : QObject(edit)
    , m_line(edit)
{
    attach(edit);
    if (edit)
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { textChanged(); });
}

NotifyEdit::NotifyEdit(QPlainTextEdit* edit)
    : QObject(edit)
    , m_plain(edit)
{
    attach(edit);
    if (edit)
        QObject::connect(edit, &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
}

void NotifyEdit::attach(QWidget* edit)
{
    if (!edit)
        return;
    edit->installEventFilter(this);
    // The placeholder is drawn in the system's grey-text colour.
    const COLORREF grey = plat::gdi::GetSysColor(COLOR_GRAYTEXT);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::PlaceholderText,
                 QColor(GetRValue(grey), GetGValue(grey), GetBValue(grey)));
    edit->setPalette(pal);
}

QWidget* NotifyEdit::widget() const
{
    return m_line ? static_cast<QWidget*>(m_line.data()) : m_plain.data();
}

QString NotifyEdit::text() const
{
    if (m_line)
        return m_line->text();
    return m_plain ? m_plain->toPlainText() : QString();
}

bool NotifyEdit::showsPlaceholder() const
{
    if (m_line)
        return !m_line->placeholderText().isEmpty() && m_line->text().isEmpty();
    return m_plain && !m_plain->placeholderText().isEmpty() && m_plain->toPlainText().isEmpty();
}

void NotifyEdit::setEditText(const QString& text)
{
    if (m_line)
        m_line->setText(text);
    else if (m_plain)
        m_plain->setPlainText(text);
}

void NotifyEdit::setPlaceholder(bool shown)
{
    // The placeholder is the edit's own grey hint, not its text: what the user pastes or types
    // never mixes with it.
    const QString hint = shown ? plat::appfw::loadString(studio::kIdsMultipleValues) : QString();
    if (m_line)
        m_line->setPlaceholderText(hint);
    else if (m_plain)
        m_plain->setPlaceholderText(hint);
}

void NotifyEdit::SetText(const QString& text, bool differs)
{
    m_setting = true;
    m_differs = differs;
    setEditText(differs ? QString() : text);
    setPlaceholder(differs);
    m_setting = false;
}

void NotifyEdit::clearDiffers()
{
    if (!m_differs)
        return;
    m_differs = false;
    setPlaceholder(false);
}

void NotifyEdit::textChanged()
{
    if (m_setting)
        return;
    // Whatever way the user changed the text (a key, a paste from a menu or the mouse), it is
    // theirs now.
    clearDiffers();
    if (m_onChange)
        m_onChange();
}

bool NotifyEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (m_differs) {
            m_setting = true;
            setEditText(QString());
            setPlaceholder(false);
            m_setting = false;
        }
        break;
    case QEvent::FocusOut:
        if (m_differs)
            setPlaceholder(true);
        if (m_line) {
            m_line->deselect();
            m_line->setCursorPosition(m_line->cursorPosition());
        } else if (m_plain) {
            QTextCursor c = m_plain->textCursor();
            c.clearSelection();
            m_plain->setTextCursor(c);
            m_plain->ensureCursorVisible();
        }
        break;
    case QEvent::KeyPress: {
        // Keys the dialog takes for itself (focus moves, default and cancel buttons) never reach
        // the edit's text.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape &&
            (m_plain || (key != Qt::Key_Return && key != Qt::Key_Enter)))
            clearDiffers();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm::panes
