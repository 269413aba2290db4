// SPDX-License-Identifier: MIT
// ArXAnimator: the control's animations. It owns the animation clock, chooses the number of
// frames, and plays the walker's frames into the buffer and the window one after another.
#pragma once

namespace arbrix {

class ArX;

class ArXAnimator {
public:
    explicit ArXAnimator(ArX& control);
    ~ArXAnimator();
    ArXAnimator(const ArXAnimator&) = delete;
    ArXAnimator& operator=(const ArXAnimator&) = delete;

private:
    ArX& m_control;
};

} // namespace arbrix
