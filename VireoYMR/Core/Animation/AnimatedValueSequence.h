#pragma once
// Transitions played one after the other: the opacity of 2D icons. A playing sequence moves on to
// the next segment at the first read after a segment ended and rests on the last segment's target;
// a stopped one rests on its current segment.

#include "VireoYMR/Core/Animation/AnimatedValue.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <vector>

namespace Vireo {

class VIREO_YMR_EXPORT AnimatedValueSequence
{
public:
    AnimatedValueSequence() = default;
    AnimatedValueSequence(double value) { *this = value; } // NOLINT: numbers convert on purpose
    AnimatedValueSequence(const AnimatedValueSequence& other) { *this = other; }
    AnimatedValueSequence& operator=(const AnimatedValueSequence& other);
    // Sets the value at once: every segment stops and rests at v (one segment is made when there
    // are none). Playing stops.
    AnimatedValueSequence& operator=(double v);

    // Adds a copy of the segment at the end (playing stops first).
    void Append(const AnimatedValue& segment);
    // Starts from the first segment at the next read.
    void Play();
    // Stops every segment and playing; a start asked for by Play stays pending.
    void StopAll();
    // Removes every segment; a pending start stays pending.
    void Clear();

    // 0 without segments; else the playing segment's value (see the class comment).
    double Value();
    // A segment runs, or further segments follow the current one.
    bool IsAnimating();
    int Count() const { return int(m_segments.size()); }
    int CurrentIndex() const { return m_current; }
    const AnimatedValue& Segment(int i) const { return m_segments.at(std::size_t(i)); }

    // Start and target of every segment shifted or scaled.
    AnimatedValueSequence& operator+=(double d);
    AnimatedValueSequence& operator-=(double d);
    AnimatedValueSequence& operator*=(double d);
    AnimatedValueSequence& operator/=(double d);
    AnimatedValueSequence operator+(double d) const;
    AnimatedValueSequence operator-(double d) const;
    AnimatedValueSequence operator*(double d) const;
    AnimatedValueSequence operator/(double d) const;

    // Each comparison reads, and so advances, the sequence.
    bool operator>(double v) { return Value() > v; }
    bool operator>=(double v) { return Value() >= v; }
    bool operator<(double v) { return Value() < v; }
    bool operator<=(double v) { return Value() <= v; }

private:
    bool m_playing = false;
    bool m_startPending = false;
    int m_current = 0;
    std::vector<AnimatedValue> m_segments;
};

} // namespace Vireo
