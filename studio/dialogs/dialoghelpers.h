// SPDX-License-Identifier: MIT
// Small helpers for the buttons of the studio's dialog pages.
#pragma once

#include <functional>

#include <QAbstractButton>
#include <QObject>
#include <QWidget>

namespace qm::studio {

// Whether `w` is a checked button (false for anything else).
inline bool isChecked(QWidget* w)
{
    auto* button = qobject_cast<QAbstractButton*>(w);
    return button && button->isChecked();
}

// Runs `handler` (in `context`) whenever the button `w` is clicked; nothing for anything else.
inline void onClick(QWidget* w, QObject* context, const std::function<void()>& handler)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        QObject::connect(button, &QAbstractButton::clicked, context, handler);
}

} // namespace qm::studio
