#pragma once
// The camera of a view: eye, look-at point and up direction in geocentric coordinates (metres),
// the vertical field of view, and the listeners told when it moves.

#include <algorithm>
#include <vector>

namespace kvo {

class RGXCamera
{
public:
    // Told after every change of the view point, on the view's thread.
    class IModificationCallback
    {
    public:
        virtual void onViewPointChanged() = 0;
        virtual ~IModificationCallback() = default;
    };

    void getEyePosition(double xyz[3]) const { std::copy(m_eye, m_eye + 3, xyz); }
    void getLookAt(double xyz[3]) const { std::copy(m_lookAt, m_lookAt + 3, xyz); }
    void getUp(double xyz[3]) const { std::copy(m_up, m_up + 3, xyz); }
    // Moves the eye (keeping the look-at point) and tells every listener.
    void setEyePosition(double x, double y, double z)
    {
        m_eye[0] = x;
        m_eye[1] = y;
        m_eye[2] = z;
        notify();
    }
    // Places the whole view point at once and tells every listener once.
    void setViewPoint(const double eye[3], const double lookAt[3], const double up[3])
    {
        std::copy(eye, eye + 3, m_eye);
        std::copy(lookAt, lookAt + 3, m_lookAt);
        std::copy(up, up + 3, m_up);
        notify();
    }
    // Vertical, in degrees.
    double fieldOfView() const { return m_fovY; }
    void setFieldOfView(double degrees) { m_fovY = degrees; }
    // Listeners are not owned; remove one before it dies.
    void addModificationCallback(IModificationCallback* l) { m_listeners.push_back(l); }
    void removeModificationCallback(IModificationCallback* l)
    {
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
    }

private:
    void notify()
    {
        const auto listeners = m_listeners;
        for (IModificationCallback* l : listeners) {
            l->onViewPointChanged();
        }
    }

    double m_eye[3] = {0.0, 0.0, 0.0};
    double m_lookAt[3] = {0.0, 0.0, 0.0};
    double m_up[3] = {0.0, 0.0, 1.0};
    double m_fovY = 45.0;
    std::vector<IModificationCallback*> m_listeners;
};

} // namespace kvo
