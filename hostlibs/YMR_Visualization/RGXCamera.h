#pragma once
// The camera of a view: its eye position in geocentric coordinates (metres) and the listeners
// told when it moves.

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
    // Moves the eye and tells every listener.
    void setEyePosition(double x, double y, double z)
    {
        m_eye[0] = x;
        m_eye[1] = y;
        m_eye[2] = z;
        const auto listeners = m_listeners;
        for (IModificationCallback* l : listeners) {
            l->onViewPointChanged();
        }
    }
    // Listeners are not owned; remove one before it dies.
    void addModificationCallback(IModificationCallback* l) { m_listeners.push_back(l); }
    void removeModificationCallback(IModificationCallback* l)
    {
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
    }

private:
    double m_eye[3] = {0.0, 0.0, 0.0};
    std::vector<IModificationCallback*> m_listeners;
};

} // namespace kvo
