// The quantity take-off of a model in the script engine, with the layers it needs.
#include "host/ScriptModel.h"

#include "core_api/Data/CoreCityModel.h"

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"

#include <QScriptEngine>
#include <QStringList>

namespace ymr::host {

// Writes a layer into the model's database and returns its ID. Each failure raises a script error
// and returns -1.
double ScriptModel::addLayer(const QString& name, const QString& classNames, const QString& namePrefix)
{
    kvo::Database* db = m_model ? m_model->Db() : nullptr;
    if (!db) {
        throwScriptError(QStringLiteral("addLayer: no open model"));
        return -1;
    }
    // The names are checked before anything is written, so an unknown class leaves the model as it
    // was. Empty parts are skipped but blanks are kept: "Roads;;Trees" checks "Roads" and "Trees",
    // while "Roads; Trees" looks for " Trees".
    for (const QString& cls : classNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (db->GetClassID(cls.toStdWString()) < 0) {
            throwScriptError(QStringLiteral("addLayer: the model has no class ") + cls);
            return -1;
        }
    }
    // The prefix names files inside an export's folder: it may not reach outside it.
    if (namePrefix.contains(QLatin1Char('/')) || namePrefix.contains(QLatin1Char('\\')) ||
        namePrefix.contains(QStringLiteral(".."))) {
        // The test is for ".." anywhere in the prefix, so "a..b" is refused too.
        throwScriptError(QStringLiteral("addLayer: the name prefix is not a plain name: ") + namePrefix);
        return -1;
    }
    kvo::Layer layer(db);
    layer.setName(name.toStdWString().c_str());
    layer.setClassNames(classNames.toStdWString().c_str());
    // Without a prefix the layer keeps the one it was made with.
    if (!namePrefix.isEmpty()) {
        layer.setNamePrefix(namePrefix.toStdWString().c_str());
    }
    const int64_t id = layer.insert();
    if (id <= 0) {
        throwScriptError(QStringLiteral("addLayer: the layer could not be written"));
        return -1;
    }
    // Script numbers are doubles, which hold whole numbers exactly up to 2^53 = 9007199254740992.
    return static_cast<double>(id);
}

// Takes the region as a box or as WKT text, runs the model's take-off over it and returns the
// quantities as one object. The engine is tested at the start because the result cannot be built
// without it.
QScriptValue ScriptModel::computeQTO(const QScriptValue& region)
{
    QScriptEngine* e = engine();
    if (!m_model || !m_model->Db() || !e) {
        throwScriptError(QStringLiteral("computeQTO: no open model"));
        return QScriptValue();
    }
    // Stays null when the region is neither text nor a usable box, so the test below refuses a
    // malformed box, an empty one and unsuitable text alike. A text like "POINT (1 2)" fails there
    // for not being polygonal.
    kvo::GeometryBufferPtr polygon;
    ymr::BBox2d box;
    if (region.isString()) {
        polygon = kvo::GeometryBuffer::FromWkt(region.toString().toStdWString());
    } else if (boxFromScript(region, box) && !box.isEmpty()) {
        polygon = kvo::GeometryBuffer::FromBBox(box);
    }
    if (!polygon || !polygon->isPolygonal()) {
        throwScriptError(
            QStringLiteral("computeQTO: the region is a box [minX, minY, maxX, maxY] or a polygon "
                           "as WKT text"));
        return QScriptValue();
    }
    double net = 0, cut = 0, fill = 0, area = 0;
    // The trap has to stand before the run starts, since its text is what the script error gives
    // as the reason for a failure.
    kvo::log::LogTrap trap;
    if (!m_model->computeQTO(polygon.get(), &net, &cut, &fill, &area)) {
        throwScriptError(QStringLiteral("computeQTO: ") + QString::fromStdWString(trap.text()));
        return QScriptValue();
    }
    QScriptValue out = e->newObject();
    out.setProperty(QStringLiteral("net"), net);
    out.setProperty(QStringLiteral("cut"), cut);
    out.setProperty(QStringLiteral("fill"), fill);
    out.setProperty(QStringLiteral("area"), area);
    // This and the notes come from the model and not from the output arguments, so they are read
    // straight after the run they describe.
    out.setProperty(QStringLiteral("uncovered"), m_model->lastTakeOffUncovered());
    const std::vector<std::wstring> notes = m_model->lastRunNotes();
    QScriptValue said = e->newArray(static_cast<uint>(notes.size()));
    for (size_t i = 0; i < notes.size(); ++i) {
        said.setProperty(static_cast<quint32>(i), QString::fromStdWString(notes[i]));
    }
    out.setProperty(QStringLiteral("notes"), said);
    return out;
}

} // namespace ymr::host
