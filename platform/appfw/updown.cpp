// SPDX-License-Identifier: MIT
#include "platform/appfw/updown.h"

#include <algorithm>
#include <string>

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "platform/text/numbers.h"

namespace plat::appfw {

namespace {

// The buddy's text as a whole number; false when it holds none (blank, letters, trailing junk).
bool buddyNumber(const QLineEdit& edit, int& value)
{
    const std::string text = edit.text().trimmed().toStdString();
    if (text.empty())
        return false;
    const auto parsed = plat::text::parseLong(text, 10);
    // The number must reach the end of the text: "12a" stops after two of three characters and is
    // refused.
    if (parsed.end != text.size())
        return false;
    value = int(parsed.value);
    return true;
}

} // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // Without focus of their own, the buttons leave the keyboard in the buddy while they are
        // clicked.
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
}

UpDown::~UpDown()
{
    if (m_buddy)
        m_buddy->removeEventFilter(this);
}

int UpDown::clamp(int value) const
{
    return std::clamp(value, m_lower, m_upper);
}

void UpDown::setRange(int lower, int upper)
{
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    // Only the stored position is pulled in here. The buddy keeps its text until the next setPos,
    // and pos() holds that text to the range when it reads it.
    m_pos = clamp(m_pos);
}

void UpDown::setPos(int pos)
{
    m_pos = clamp(pos);
    if (m_buddy) {
        const QString text = QString::number(m_pos);
        // Writing the same text again would still move the caret and drop the edit's undo history.
        if (m_buddy->text() != text)
            m_buddy->setText(text);
    }
}

int UpDown::pos() const
{
    int value = 0;
    if (m_buddy && buddyNumber(*m_buddy, value))
        return clamp(value);
    return m_pos;
}

void UpDown::setBuddy(QLineEdit* buddy)
{
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void UpDown::step(int delta)
{
    const int from = pos();
    const int to = clamp(from + delta);
    // The second test catches typed text that was out of range. With range 0 to 255, 128 stored
    // and "300" typed, a step up gives from = 255 and to = 255, yet the stored 128 changes, so
    // onStep must hear it.
    const bool moved = to != from || to != m_pos;
    // Stored before the callback runs, so pos() already gives the new value there.
    setPos(to);
    if (moved && m_onStep)
        m_onStep(to);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys may carry KeypadModifier. With Shift, Ctrl or Alt held, the key goes on to
        // the edit.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up) {
                step(1);
                // True stops the event, so the edit does not handle the arrow too.
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                step(-1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plat::appfw
