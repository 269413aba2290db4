// SPDX-License-Identifier: MIT
// An up-down control (a spin): two arrow buttons beside a buddy edit that holds the number. The
// control writes its position into the buddy as decimal text, and an arrow click or an Up/Down
// key in the buddy steps from the number the buddy holds, kept inside the range. Setting the
// position from the program writes the buddy too, so a dialog hears both through the edit's
// text change, as it would from typing.
//
//   auto* spin = new plat::appfw::UpDown(dialog);
//   spin->setBuddy(redEdit);
//   spin->setRange(0, 255);
//   spin->setPos(128);              // redEdit shows "128"
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace plat::appfw {

class UpDown : public QWidget {
public:
    explicit UpDown(QWidget* parent = nullptr);
    ~UpDown() override;

    // The range, both ends included; a position outside it is pulled in. Ends given the wrong
    // way round are swapped.
    void setRange(int lower, int upper);
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }

    // Stores the position, held to the range, and writes it into the buddy.
    void setPos(int pos);
    // The position: the buddy's number when the buddy holds one (held to the range), else the
    // last stored position.
    int pos() const;

    // The edit that shows the number and takes the Up and Down keys; null detaches it.
    void setBuddy(QLineEdit* buddy);
    QLineEdit* buddy() const { return m_buddy; }

    // One step up (+1) or down (-1) from pos(), kept in the range; the buddy shows the result
    // and `onStep` hears it when the position changed.
    void step(int delta);
    // Called after a user's step with the new position.
    void setOnStep(std::function<void(int)> onStep) { m_onStep = std::move(onStep); }

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int clamp(int value) const;

    QPointer<QLineEdit> m_buddy;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    std::function<void(int)> m_onStep;
};

} // namespace plat::appfw
