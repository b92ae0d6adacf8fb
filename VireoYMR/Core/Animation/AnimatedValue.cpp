/*
 * Interpolates a number between a start and a target from accumulated elapsed time. Start or
 * Restart sets the stopwatch mark, and each Value() while running adds the time since that mark,
 * works out the fraction and marks again, so no interval counts twice. The arithmetic operators
 * change the end points only and leave the timing alone.
 */
#include "VireoYMR/Core/Animation/AnimatedValue.h"

#include "VireoYMR/Core/Math/CameraMath.h"

#include <cmath>

namespace Vireo {

AnimatedValue& AnimatedValue::operator=(double v)
{
    Stop();
    // m_start and m_duration survive, so a later Restart runs from the old start to v.
    m_target = v;
    return *this;
}

void AnimatedValue::Start(double from, double to, double seconds, int curve)
{
    m_start = from;
    m_target = to;
    m_duration = seconds;
    m_curve = curve;
    m_elapsed = 0.0;
    if (m_running) {
        m_watch.Update();
        m_running = false;
    }
    m_running = true;
    m_watch.Restart();
}

void AnimatedValue::Restart()
{
    Stop();
    m_running = true;
    m_watch.Restart();
}

void AnimatedValue::Stop()
{
    m_elapsed = 0.0;
    if (m_running) {
        m_watch.Update();
        m_running = false;
    }
}

double AnimatedValue::Value()
{
    if (!m_running) {
        return m_target;
    }
    m_watch.Update();
    m_elapsed += m_watch.Delta();
    if (m_elapsed > m_duration) {
        m_elapsed = 0.0;
        m_watch.Update();
        m_running = false;
        return m_target;
    }
    // Written so that no duration (0, negative, NaN) divides: past or at the end is 1.
    double f = 0.0;
    if (m_elapsed > 0.0) {
        f = m_elapsed < m_duration ? m_elapsed / m_duration : 1.0;
    }
    // The sine maps 0.25 to about 0.146 and 0.75 to about 0.854; 0 and 1 skip it and stay exact.
    if (m_curve == EaseInOut && f > 0.0 && f < 1.0) {
        f = (std::sin((f - 0.5) * kPi) + 1.0) * 0.5;
    }
    const double result = m_start + (m_target - m_start) * f;
    m_watch.Restart();
    return result;
}

AnimatedValue& AnimatedValue::operator+=(double d)
{
    // Moving both ends by d moves the current value by d too, whatever fraction a running
    // transition has reached.
    m_start += d;
    m_target += d;
    return *this;
}

AnimatedValue& AnimatedValue::operator-=(double d)
{
    m_start -= d;
    m_target -= d;
    return *this;
}

AnimatedValue& AnimatedValue::operator*=(double d)
{
    m_start *= d;
    m_target *= d;
    return *this;
}

AnimatedValue& AnimatedValue::operator/=(double d)
{
    return *this *= 1.0 / d;
}

AnimatedValue AnimatedValue::operator+(double d) const
{
    AnimatedValue r = *this;
    return r += d;
}

AnimatedValue AnimatedValue::operator-(double d) const
{
    AnimatedValue r = *this;
    return r -= d;
}

AnimatedValue AnimatedValue::operator*(double d) const
{
    AnimatedValue r = *this;
    return r *= d;
}

AnimatedValue AnimatedValue::operator/(double d) const
{
    AnimatedValue r = *this;
    return r /= d;
}

} // namespace Vireo
