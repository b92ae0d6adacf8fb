// The exports of a model in the script engine.
#include "host/ScriptModel.h"

#include "core_api/Data/CoreCityModel.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"
#include "YMR_Fbx/FbxMesh.h"

#include <QScriptContext>
#include <QScriptEngine>

namespace ymr::host {

namespace {

// The region of an export: the box given, or the model's extent.
bool exportRegion(const kvo::api::CoreCityModel& model, const QScriptValue& value,
                  kvo::GeometryBuffer& region)
{
    ymr::BBox2d box;
    if (value.isUndefined() || value.isNull()) {
        box = model.getExtent(true);
    } else if (!ScriptModel::boxFromScript(value, box)) {
        return false;
    }
    if (box.isEmpty()) {
        return false;
    }
    region = *kvo::GeometryBuffer::FromBBox(box);
    return true;
}

QScriptValue triple(QScriptEngine* e, const ymr::Vec<3, double>& v)
{
    QScriptValue a = e->newArray(3);
    for (int i = 0; i < 3; ++i) {
        a.setProperty(static_cast<quint32>(i), v[i]);
    }
    return a;
}

} // namespace

bool ScriptModel::exportFbx(const QString& file, const QScriptValue& box, const QString& className)
{
    kvo::GeometryBuffer region;
    if (!m_model || !m_model->Db() || !exportRegion(*m_model, box, region)) {
        throwScriptError(QStringLiteral("exportFbx: no open model or no region to export"));
        return false;
    }
    kvo::Database* db = m_model->Db();
    std::vector<kvo::ClassFeatureID> features;
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const auto id = static_cast<int16_t>(i);
        const int type = static_cast<int>(db->GetClassType(id));
        if (type <= 100 || (!className.isEmpty() && QString::fromStdWString(schema.Name(i)) != className)) {
            continue;
        }
        kvo::CityObject objects(db, id);
        if (objects.querySequential()) {
            while (objects.readNext()) {
                features.emplace_back(id, objects.getID());
            }
        }
    }
    return m_model->exportModel(file.toStdWString().c_str(), features, region, true);
}

bool ScriptModel::exportQmx(const QString& file, const QScriptValue& box)
{
    kvo::GeometryBuffer region;
    if (!m_model || !m_model->Db() || !exportRegion(*m_model, box, region)) {
        throwScriptError(QStringLiteral("exportQmx: no open model or no region to export"));
        return false;
    }
    const kvo::SRSCoordSysPtr cs = m_model->Db()->GetCoordinateSystem();
    const kvo::SRSCoordSysPtr utm = cs ? cs->GetBestFittingUTM84Projection(region.GetBBox2d()) : nullptr;
    struct None : kvo::IEnumeration<uint64_t>
    {
        bool next(uint64_t&) override { return false; }
    } layers;
    return m_model->exportQmx(file.toStdWString().c_str(), layers, region, utm ? utm : cs);
}

QScriptValue ScriptModel::readModelFile(const QString& file) const
{
    std::wstring error;
    const kvo::FbxMeshPtr mesh = kvo::FbxMesh::Load(file.toStdWString(), error);
    QScriptEngine* e = engine();
    if (!mesh || !e) {
        return QScriptValue(QScriptValue::NullValue);
    }
    const ymr::BBox3d bounds = mesh->getBounds();
    QScriptValue out = e->newObject();
    out.setProperty(QStringLiteral("triangles"), static_cast<double>(mesh->getTriangles().size() / 3));
    out.setProperty(QStringLiteral("min"), triple(e, bounds.min));
    out.setProperty(QStringLiteral("max"), triple(e, bounds.max));
    return out;
}

} // namespace ymr::host
