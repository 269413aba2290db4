// SPDX-License-Identifier: MIT
// AnimationClock: measures how long the control takes to draw one frame of an animation, so
// that an animation can be given as many frames as make it last about the same time on a slow
// and on a fast machine. It reads the desktop's high-resolution counter (the millisecond tick
// when the counter has no frequency).
//
//   AnimationClock clock;
//   float rate = 0;
//   clock.Rate(1.0f, 0.5f, &rate);        // share of half a second one frame takes
//   for (...) {
//       clock.FrameStart();
//       ... draw a frame ...
//       clock.FrameEnd();                 // every second frame updates the average
//   }
//
// Times are whole milliseconds. Differences between stamps are taken on the full 64-bit
// counter, so a frame that spans a wrap of the counter's low 32 bits measures its true length.
#pragma once

#include <cstdint>

#include "platform/com/types.h"
#include "platform/ui/desktop.h"

namespace arbrix {

class AnimationClock {
public:
    // Counts the desktop's counter at `frequency` per second; 0 uses the millisecond tick.
    explicit AnimationClock(std::uint64_t frequency = plat::ui::desktop().performanceFrequency());

    // The operations, in their table order. None fails unless said so.

    // Milliseconds: while stopped, a time stamp of the counter (cut to 32 bits); while running,
    // the time since Start. E_POINTER for a null `time`.
    virtual HRESULT Elapsed(DWORD* time);
    // Stops and forgets the start: running false, start and current counter 0.
    virtual HRESULT Reset();
    // Stops; the current counter becomes now.
    virtual HRESULT Stop();
    // Runs from now on.
    virtual HRESULT Start();
    // Does nothing.
    virtual HRESULT Reserved();
    // Moves the level up while the average frame time is above the target, down while it falls,
    // and settles once it stops moving.
    virtual HRESULT Adapt();
    // The share of `b` seconds that `a` average frames take: average x 0.001 x a / b.
    // E_INVALIDARG for b <= 0, E_POINTER for a null `rate`.
    virtual HRESULT Rate(float a, float b, float* rate);
    // Ends a measure begun by BeginMeasure: its length becomes the last frame time and the
    // level is restored.
    virtual HRESULT EndMeasure();
    // Begins a measure at the minimum level (the level is saved).
    virtual HRESULT BeginMeasure();
    // Ends the frame begun by FrameStart. Every second frame (or a first one longer than 1.8
    // target frames) the accumulated time becomes the average frame time and Adapt runs.
    virtual HRESULT FrameEnd();
    // The number of average frames in `t` seconds, truncated. E_POINTER for a null `steps`.
    virtual HRESULT StepsFor(float t, LONG* steps);
    // Starts timing a frame.
    virtual HRESULT FrameStart();

    virtual ~AnimationClock();

    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // For tests and diagnostics.
    float averageFrameTime() const { return m_averageFrameTime; }
    float lastFrameTime() const { return m_lastFrameTime; }
    int level() const { return m_level; }
    bool hasPerformanceCounter() const { return m_hasPerformanceCounter; }
    float msPerTick() const { return m_msPerTick; }

private:
    // The counter now, 64 bits wide (the tick count is widened across its wraps).
    std::uint64_t readCounter();
    // What Elapsed answers, before it is cut to 32 bits.
    std::uint64_t elapsed64();
    // The milliseconds between two stamps; 0 when `to` lies before `from`.
    static std::uint64_t between(std::uint64_t from, std::uint64_t to)
    {
        return to >= from ? to - from : 0;
    }

    float m_targetFrameTime = 100.0f;
    float m_averageFrameTime = 100.0f;
    float m_lastFrameTime = 0.0f;
    std::uint64_t m_frameStart = 0;
    std::uint64_t m_frameEnd = 0;
    std::uint64_t m_measureBegin = 0;
    std::uint64_t m_measureEnd = 0;
    std::uint64_t m_accumulated = 0;
    BYTE m_framesPerSample = 2;
    BYTE m_frameCounter = 0;
    int m_level = 1;
    float m_lastStableAverage = 100.0f;
    float m_tolerance = 20.0f;
    int m_adaptState = 0; // 1 growing, 2 shrinking, 3 stable
    int m_maxLevel = 16;
    int m_minLevel = 1;
    int m_savedLevel = 1;
    int m_forceSample = 0;
    bool m_hasPerformanceCounter = false;
    bool m_running = false;
    std::uint64_t m_startCounter = 0;
    std::uint64_t m_currentCounter = 0;
    float m_msPerTick = 1.0f;
    // The tick count's last value and its wraps so far (only without a performance counter).
    DWORD m_lastTick = 0;
    std::uint64_t m_tickWraps = 0;
};

} // namespace arbrix
