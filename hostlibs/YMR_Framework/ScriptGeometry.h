#pragma once
// The host's script values of geometry: qvne.Vec3d, a point (x, y, z), and qvne.FdoGeometry, a
// geometry buffer that it shares with whoever handed it out (its WKT in Wkt). Scripts make them
// with new qvne.Vec3d(x, y, z) and new qvne.FdoGeometry(wkt); a WKT that does not parse is a
// script error. installGeometry declares both to an engine. GUI thread only.

#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Framework/ScriptWrapper.h"

#include <QString>

namespace qvne::js {

class Vec3d : public ObjectWrapperWithScriptCtor<Vec3d, QObject>
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double z READ z WRITE setZ)
public:
    explicit Vec3d(const ymr::Vec<3, double>& value = ymr::Vec<3, double>());

    const ymr::Vec<3, double>& value() const { return m_value; }
    double x() const { return m_value[0]; }
    double y() const { return m_value[1]; }
    double z() const { return m_value[2]; }
    void setX(double v) { m_value[0] = v; }
    void setY(double v) { m_value[1] = v; }
    void setZ(double v) { m_value[2] = v; }

public slots:
    QString toString() const;

private:
    ymr::Vec<3, double> m_value;
};

class FdoGeometry : public ObjectWrapperWithScriptCtor<FdoGeometry, QObject>
{
    Q_OBJECT
    Q_PROPERTY(QString Wkt READ wkt)
public:
    explicit FdoGeometry(const kvo::GeometryBufferPtr& buffer);

    // Shared, not copied; may be empty (Wkt "").
    const kvo::GeometryBufferPtr& buffer() const { return m_buffer; }
    QString wkt() const;

private:
    kvo::GeometryBufferPtr m_buffer;
};

// Declares "Vec3d*" and "FdoGeometry*" to the engine and sets the constructors qvne.Vec3d and
// qvne.FdoGeometry.
void installGeometry(QScriptEngine& engine);

} // namespace qvne::js
