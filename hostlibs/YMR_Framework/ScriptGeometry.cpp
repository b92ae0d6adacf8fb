/*
 * Makes two geometry classes available to a script engine. installGeometry registers their pointer
 * conversions and puts a class object for each into the qvne namespace; new in a script then runs
 * the matching construct function, which builds the C++ object, gives it the engine and leaves its
 * deletion to the engine.
 */
#include "YMR_Framework/ScriptGeometry.h"

#include "YMR_Core/StringUtils.h"

namespace qvne::js {

namespace {

QScriptValue constructVec3d(QScriptContext* context, QScriptEngine* engine)
{
    ymr::Vec<3, double> value;
    // Missing arguments leave their coordinates as Vec initialises them, and extra ones are
    // ignored.
    for (int i = 0; i < 3 && i < context->argumentCount(); ++i) {
        value[i] = context->argument(i).toNumber();
    }
    auto* vector = new Vec3d(value);
    vector->setEngine(engine);
    return engine->newQObject(vector, QScriptEngine::ScriptOwnership);
}

QScriptValue constructFdoGeometry(QScriptContext* context, QScriptEngine* engine)
{
    // Without an argument the script value is undefined, so the text "undefined" goes to the
    // parser.
    const QString wkt = context->argument(0).toString();
    kvo::GeometryBufferPtr buffer = kvo::GeometryBuffer::FromWkt(wkt.toStdWString());
    if (!buffer) {
        return context->throwError(QScriptContext::SyntaxError,
                                   QStringLiteral("qvne.FdoGeometry: not a WKT geometry: %1").arg(wkt));
    }
    auto* geometry = new FdoGeometry(buffer);
    geometry->setEngine(engine);
    return engine->newQObject(geometry, QScriptEngine::ScriptOwnership);
}

} // namespace

Vec3d::Vec3d(const ymr::Vec<3, double>& value) : m_value(value) {}

QString Vec3d::toString() const
{
    // Seventeen significant digits let a double be read back unchanged; 0.1 therefore shows as
    // 0.10000000000000001.
    return QStringLiteral("(%1, %2, %3)").arg(x(), 0, 'g', 17).arg(y(), 0, 'g', 17).arg(z(), 0, 'g', 17);
}

FdoGeometry::FdoGeometry(const kvo::GeometryBufferPtr& buffer) : m_buffer(buffer) {}

QString FdoGeometry::wkt() const
{
    return m_buffer ? kvo::toQ(m_buffer->ToWkt()) : QString();
}

void installGeometry(QScriptEngine& engine)
{
    Vec3d::registerPointerType(engine);
    FdoGeometry::registerPointerType(engine);
    QScriptValue qvne = namespaceObject(engine);
    qvne.setProperty(QStringLiteral("Vec3d"), Vec3d::classObject(engine, constructVec3d));
    qvne.setProperty(QStringLiteral("FdoGeometry"), FdoGeometry::classObject(engine, constructFdoGeometry));
}

} // namespace qvne::js
