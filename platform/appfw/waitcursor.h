// SPDX-License-Identifier: MIT
// The hourglass for the life of a scope:
//
//   { plat::appfw::WaitCursor wait; loadBigFile(); }
#pragma once

#include <QApplication>
#include <QCursor>

namespace plat::appfw {

// Pushes the wait cursor onto QApplication's override-cursor stack and pops it when it goes;
// scopes nest. Does nothing without a QApplication.
class WaitCursor {
public:
    WaitCursor()
        : m_active(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_active)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
    }
    // Puts the wait cursor back on top after something else changed the override cursor.
    void restore()
    {
        if (m_active)
            QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_active;
};

} // namespace plat::appfw
