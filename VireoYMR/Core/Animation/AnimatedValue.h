#pragma once
// One timed transition of a number, eased or linear. Time advances only while the value is read:
// each Value() measures the time since the previous one.

#include "VireoYMR/Core/Animation/Stopwatch.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT AnimatedValue
{
public:
    enum Curve
    {
        Linear = 0,
        EaseInOut = 1 // sinusoidal
    };

    AnimatedValue() = default;
    // A value at rest.
    AnimatedValue(double value) { *this = value; } // NOLINT: numbers convert on purpose
    // Stops any transition; the value rests at v.
    AnimatedValue& operator=(double v);

    // Runs from `from` to `to` over `seconds` along the curve (any curve but EaseInOut is linear).
    void Start(double from, double to, double seconds, int curve);
    // Stops, then runs the same transition again from its beginning.
    void Restart();
    void Stop();

    // The target at rest; while running the value along the curve. Ends the transition (and
    // returns the target) once more than its duration has passed; a duration of 0 or less thus
    // ends at the first read after any time passed. Never divides by the duration.
    double Value();

    bool IsRunning() const { return m_running; }
    double Target() const { return m_target; }
    double StartValue() const { return m_start; }
    double Duration() const { return m_duration; }
    double Elapsed() const { return m_elapsed; }
    int CurveKind() const { return m_curve; }

    // Start and target both shifted or scaled; "/ d" scales by 1 / d.
    AnimatedValue& operator+=(double d);
    AnimatedValue& operator-=(double d);
    AnimatedValue& operator*=(double d);
    AnimatedValue& operator/=(double d);
    AnimatedValue operator+(double d) const;
    AnimatedValue operator-(double d) const;
    AnimatedValue operator*(double d) const;
    AnimatedValue operator/(double d) const;

    // Each comparison reads, and so advances, the value.
    bool operator>(double v) { return Value() > v; }
    bool operator>=(double v) { return Value() >= v; }
    bool operator<(double v) { return Value() < v; }
    bool operator<=(double v) { return Value() <= v; }

private:
    double m_target = 0.0;
    double m_start = 0.0;
    double m_duration = 0.0;
    double m_elapsed = 0.0;
    bool m_running = false;
    Stopwatch m_watch;
    int m_curve = Linear;
};

} // namespace Vireo
