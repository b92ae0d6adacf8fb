/*
 * Plays a list of AnimatedValue segments as one number, with m_current naming the segment being
 * read. Reads drive the playback: Value() starts a pending sequence, reads the running segment,
 * and steps to the next one on the read after a segment ended. Play only prepares that first read,
 * and StopAll rewinds to the first segment.
 */
#include "VireoYMR/Core/Animation/AnimatedValueSequence.h"

namespace Vireo {

AnimatedValueSequence& AnimatedValueSequence::operator=(const AnimatedValueSequence& other)
{
    // Needed because the clear below would empty the source as well when both are the same object.
    if (this == &other) {
        return *this;
    }
    StopAll();
    m_current = 0;
    m_playing = false;
    m_segments.clear();
    m_current = other.m_current;
    m_startPending = other.m_startPending;
    m_playing = other.m_playing;
    m_segments = other.m_segments;
    return *this;
}

AnimatedValueSequence& AnimatedValueSequence::operator=(double v)
{
    if (m_segments.empty()) {
        Append(AnimatedValue(v));
        return *this;
    }
    StopAll();
    for (AnimatedValue& s : m_segments) {
        s = v;
    }
    return *this;
}

void AnimatedValueSequence::Append(const AnimatedValue& segment)
{
    // Stopping comes before the push, so an outside segment passed in while running keeps running
    // in its copy.
    StopAll();
    m_segments.push_back(segment);
}

void AnimatedValueSequence::Play()
{
    if (m_segments.empty()) {
        return;
    }
    for (AnimatedValue& s : m_segments) {
        s.Stop();
    }
    m_current = 0;
    m_playing = false;
    m_startPending = true;
    // Makes IsAnimating() true before the first read; Value() restarts the segment again, so the
    // wait until that read does not count.
    m_segments.front().Restart();
}

void AnimatedValueSequence::StopAll()
{
    if (m_segments.empty()) {
        return;
    }
    for (AnimatedValue& s : m_segments) {
        s.Stop();
    }
    m_playing = false;
    m_current = 0;
}

void AnimatedValueSequence::Clear()
{
    m_current = 0;
    m_playing = false;
    m_segments.clear();
}

double AnimatedValueSequence::Value()
{
    if (m_segments.empty()) {
        return 0.0;
    }
    AnimatedValue& segment = m_segments[std::size_t(m_current)];
    if (m_startPending) {
        segment.Restart();
        const double v = segment.Value();
        m_playing = true;
        m_startPending = false;
        return v;
    }
    if (segment.IsRunning()) {
        m_playing = true;
        return segment.Value();
    }
    // A stopped sequence (StopAll, a number assigned) rests where it is instead of moving on.
    if (!m_playing || m_current + 1 >= int(m_segments.size())) {
        m_playing = false;
        return segment.Value();
    }
    // The next segment starts at this read, without the time passed since the last one ended: with
    // two 1-second segments first read at 0 s, a read at 1.1 s returns the first target and one at
    // 1.5 s starts the second from its beginning.
    ++m_current;
    m_playing = true;
    AnimatedValue& next = m_segments[std::size_t(m_current)];
    next.Restart();
    return next.Value();
}

bool AnimatedValueSequence::IsAnimating()
{
    if (m_segments.empty()) {
        return false;
    }
    if (m_segments[std::size_t(m_current)].IsRunning()) {
        m_playing = true;
        return true;
    }
    // Between two segments none runs, yet the next read will start one.
    return m_playing && m_current + 1 < int(m_segments.size());
}

AnimatedValueSequence& AnimatedValueSequence::operator+=(double d)
{
    for (AnimatedValue& s : m_segments) {
        s += d;
    }
    return *this;
}

AnimatedValueSequence& AnimatedValueSequence::operator-=(double d)
{
    for (AnimatedValue& s : m_segments) {
        s -= d;
    }
    return *this;
}

AnimatedValueSequence& AnimatedValueSequence::operator*=(double d)
{
    for (AnimatedValue& s : m_segments) {
        s *= d;
    }
    return *this;
}

AnimatedValueSequence& AnimatedValueSequence::operator/=(double d)
{
    for (AnimatedValue& s : m_segments) {
        s /= d;
    }
    return *this;
}

AnimatedValueSequence AnimatedValueSequence::operator+(double d) const
{
    AnimatedValueSequence r = *this;
    return r += d;
}

AnimatedValueSequence AnimatedValueSequence::operator-(double d) const
{
    AnimatedValueSequence r = *this;
    return r -= d;
}

AnimatedValueSequence AnimatedValueSequence::operator*(double d) const
{
    AnimatedValueSequence r = *this;
    return r *= d;
}

AnimatedValueSequence AnimatedValueSequence::operator/(double d) const
{
    AnimatedValueSequence r = *this;
    return r /= d;
}

} // namespace Vireo
