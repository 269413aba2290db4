// SPDX-License-Identifier: MIT
#include "control/ctl/animationclock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace arbrix {

AnimationClock::AnimationClock(std::uint64_t frequency)
{
    if (frequency != 0) {
        // The frequency rounded to whole kilohertz, in single precision as the frame arithmetic.
        m_hasPerformanceCounter = true;
        m_msPerTick = 1.0f / (float(DWORD(frequency) + 499u) * 0.001f);
    } else {
        m_hasPerformanceCounter = false;
        m_msPerTick = 1.0f;
        m_lastTick = plat::ui::desktop().tickCount();
    }
}

AnimationClock::~AnimationClock() = default;

std::uint64_t AnimationClock::readCounter()
{
    const plat::ui::Desktop& d = plat::ui::desktop();
    if (m_hasPerformanceCounter)
        return d.performanceCounter();
    // The tick count wraps every 49.7 days; widened, a difference across the wrap stays small.
    const DWORD tick = d.tickCount();
    if (tick < m_lastTick)
        ++m_tickWraps;
    m_lastTick = tick;
    return (m_tickWraps << 32) | tick;
}

std::uint64_t AnimationClock::elapsed64()
{
    m_currentCounter = readCounter();
    // Stamps and spans keep every bit of the counter: a stamp of its low 32 bits alone would
    // jump back by four billion counts at their wrap (every seven minutes at 10 MHz) and make
    // the frame across it look thousands of hours long.
    const std::uint64_t counts =
        m_running ? between(m_startCounter, m_currentCounter) : m_currentCounter;
    return std::uint64_t(double(counts) * double(m_msPerTick));
}

HRESULT AnimationClock::Elapsed(DWORD* time)
{
    if (!time)
        return E_POINTER;
    *time = DWORD(elapsed64());
    return S_OK;
}

HRESULT AnimationClock::Reset()
{
    m_running = false;
    m_startCounter = 0;
    m_currentCounter = 0;
    return S_OK;
}

HRESULT AnimationClock::Stop()
{
    m_running = false;
    m_currentCounter = readCounter();
    return S_OK;
}

HRESULT AnimationClock::Start()
{
    m_running = true;
    m_startCounter = readCounter();
    return S_OK;
}

HRESULT AnimationClock::Reserved()
{
    return S_OK;
}

HRESULT AnimationClock::Adapt()
{
    const float d = m_averageFrameTime - m_lastStableAverage;
    bool stable = false;
    if (m_adaptState == 1 && m_averageFrameTime <= m_targetFrameTime) {
        stable = true;
    } else if (m_adaptState == 3 && float(std::abs(int(std::trunc(d)))) < m_tolerance) {
        stable = true;
    } else if (m_averageFrameTime > m_targetFrameTime) {
        if (m_level == m_maxLevel) {
            stable = true;
        } else {
            m_level = std::min(2 * m_level, m_maxLevel);
            m_adaptState = 1;
        }
    } else if (d >= 0) {
        stable = true;
    } else {
        m_level = std::max(m_level >> 1, m_minLevel);
        m_adaptState = 2;
    }
    if (stable) {
        m_adaptState = 3;
        m_lastStableAverage = m_averageFrameTime;
    }
    return S_OK;
}

HRESULT AnimationClock::Rate(float a, float b, float* rate)
{
    if (!rate)
        return E_POINTER;
    if (!(b > 0))
        return E_INVALIDARG;
    *rate = m_averageFrameTime * 0.001f * a / b;
    return S_OK;
}

HRESULT AnimationClock::EndMeasure()
{
    m_level = m_savedLevel;
    m_measureEnd = elapsed64();
    m_lastFrameTime = float(between(m_measureBegin, m_measureEnd));
    return S_OK;
}

HRESULT AnimationClock::BeginMeasure()
{
    m_measureBegin = elapsed64();
    m_savedLevel = m_level;
    m_level = m_minLevel;
    return S_OK;
}

HRESULT AnimationClock::FrameEnd()
{
    m_frameEnd = elapsed64();
    m_accumulated += between(m_frameStart, m_frameEnd);
    ++m_frameCounter;
    // One frame alone is a sample only when it was slow: the next animation should not wait
    // for a second slow frame to shorten.
    if (!m_forceSample && m_frameCounter < m_framesPerSample &&
        !(float(m_accumulated) > 1.8f * m_targetFrameTime))
        return S_OK;
    m_averageFrameTime = float(m_accumulated) / float(m_frameCounter);
    Adapt();
    m_accumulated = 0;
    m_frameCounter = 0;
    m_forceSample = 0;
    return S_OK;
}

HRESULT AnimationClock::StepsFor(float t, LONG* steps)
{
    if (!steps)
        return E_POINTER;
    const float n = std::trunc(m_averageFrameTime * 0.001f * t);
    *steps = n >= 2147483647.0f    ? 2147483647
             : n <= -2147483647.0f ? -2147483647
             : n == n              ? LONG(n)
                                   : 0;
    return S_OK;
}

HRESULT AnimationClock::FrameStart()
{
    m_frameStart = elapsed64();
    return S_OK;
}

} // namespace arbrix
