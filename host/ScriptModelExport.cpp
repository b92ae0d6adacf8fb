// The exports of a model in the script engine.
#include "host/ScriptModel.h"

#include "core_api/Data/CoreCityModel.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"
#include "YMR_Fbx/FbxExporter.h"
#include "YMR_Fbx/FbxMesh.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QScriptContext>
#include <QScriptEngine>

namespace ymr::host {

namespace {

// The region of an export: the box given, or the model's extent.
bool exportRegion(const kvo::api::CoreCityModel& model, const QScriptValue& value,
                  kvo::GeometryBuffer& region)
{
    // When no box is given, the model's own extent takes its place. A value that is given but is
    // not a box is refused instead of falling back to that extent, so a mistyped box never turns
    // into an export of the whole model.
    ymr::BBox2d box;
    // A box left out of the call reaches here as an invalid value, not as undefined.
    if (!value.isValid() || value.isUndefined() || value.isNull()) {
        box = model.getExtent(true);
    } else if (!ScriptModel::boxFromScript(value, box)) {
        return false;
    }
    // This covers both sources: a given box that is empty, and the extent of a model that has
    // none. region is left untouched whenever the result is false.
    if (box.isEmpty()) {
        return false;
    }
    region = *kvo::GeometryBuffer::FromBBox(box);
    return true;
}

// An array of the texts in their order; no texts give an array of length 0, so a script can read
// its length without a test.
QScriptValue lines(QScriptEngine* e, const std::vector<std::wstring>& texts)
{
    QScriptValue a = e->newArray(static_cast<uint>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        a.setProperty(static_cast<quint32>(i), QString::fromStdWString(texts[i]));
    }
    return a;
}

// A vector as the script array [x, y, z].
QScriptValue triple(QScriptEngine* e, const ymr::Vec<3, double>& v)
{
    QScriptValue a = e->newArray(3);
    for (int i = 0; i < 3; ++i) {
        a.setProperty(static_cast<quint32>(i), v[i]);
    }
    return a;
}

} // namespace

// Collects the features to export, has the model write the file, then reads the side file back to
// build the result. There are three outcomes: a script error, plain false when the model's export
// fails, and the result object. A script therefore has to test for false even when nothing was
// thrown.
QScriptValue ScriptModel::exportFbx(const QString& file, const QScriptValue& box, const QString& className)
{
    kvo::GeometryBuffer region;
    if (!m_model || !m_model->Db()) {
        throwScriptError(QStringLiteral("exportFbx: no open model"));
        return false;
    }
    // The test for a model comes first because exportRegion dereferences it.
    if (!exportRegion(*m_model, box, region)) {
        throwScriptError(QStringLiteral("exportFbx: no region to export (give a box, or the model holds no "
                                        "feature and has no boundary)"));
        return false;
    }
    kvo::Database* db = m_model->Db();
    std::vector<kvo::ClassFeatureID> features;
    const fdo::DatabaseDef& schema = db->Schema();
    // The index of a class in the schema serves as its class ID, hence the narrowing to int16_t.
    for (int i = 0; i < schema.Count(); ++i) {
        const auto id = static_cast<int16_t>(i);
        const int type = static_cast<int>(db->GetClassType(id));
        // Classes with a type of 100 or less are passed over. An empty className takes the rest;
        // otherwise the name must match exactly, upper and lower case included.
        if (type <= 100 || (!className.isEmpty() && QString::fromStdWString(schema.Name(i)) != className)) {
            continue;
        }
        // The features are gathered from the whole class, whatever the region; the region goes to
        // exportModel as an argument of its own.
        kvo::CityObject objects(db, id);
        if (objects.querySequential()) {
            while (objects.readNext()) {
                features.emplace_back(id, objects.getID());
            }
        }
    }
    if (!m_model->exportModel(file.toStdWString().c_str(), features, region, true)) {
        return false;
    }
    // What the side file says, so that the caller holds what a recipient of the file reads.
    const QString sidePath = QString::fromStdWString(kvo::FbxExporter::SideFilePath(file.toStdWString()));
    QFile sideFile(sidePath);
    // A file that does not open, text that is not JSON and JSON that is not an object all end as
    // an empty object, so the one isEmpty test below catches them together. exportModel has
    // already succeeded by then, and the error does not undo its work.
    const QJsonObject side = sideFile.open(QIODevice::ReadOnly)
                                 ? QJsonDocument::fromJson(sideFile.readAll()).object()
                                 : QJsonObject();
    QScriptEngine* e = engine();
    if (!e || side.isEmpty()) {
        throwScriptError(QStringLiteral("exportFbx: the side file ") + sidePath +
                         QStringLiteral(" cannot be read"));
        return false;
    }
    QScriptValue out = e->newObject();
    out.setProperty(QStringLiteral("file"), file);
    out.setProperty(QStringLiteral("sideFile"), sidePath);
    const QJsonArray offset = side[QStringLiteral("offset")].toArray();
    out.setProperty(QStringLiteral("offset"),
                    triple(e, {{offset[0].toDouble(), offset[1].toDouble(), offset[2].toDouble()}}));
    out.setProperty(QStringLiteral("upAxis"), side[QStringLiteral("upAxis")].toString());
    // A missing coordinateSystem reads as an empty object, which gives the script two empty
    // strings and no error.
    const QJsonObject cs = side[QStringLiteral("coordinateSystem")].toObject();
    QScriptValue system = e->newObject();
    system.setProperty(QStringLiteral("code"), cs[QStringLiteral("code")].toString());
    system.setProperty(QStringLiteral("definition"), cs[QStringLiteral("definition")].toString());
    out.setProperty(QStringLiteral("coordinateSystem"), system);
    out.setProperty(QStringLiteral("leftOut"), lines(e, m_model->lastRunNotes()));
    return out;
}

QScriptValue ScriptModel::exportQmx(const QString& file, const QScriptValue& box)
{
    kvo::GeometryBuffer region;
    // The order matters: exportRegion runs only once the model and its database are known to
    // exist. One message serves all these cases.
    if (!m_model || !m_model->Db() || !exportRegion(*m_model, box, region)) {
        throwScriptError(QStringLiteral("exportQmx: no open model or no region to export"));
        return false;
    }
    // The file is written in the UTM projection that fits the region's box best. Without such a
    // projection the model's own system is passed on, and that may be null.
    const kvo::SRSCoordSysPtr cs = m_model->Db()->GetCoordinateSystem();
    const kvo::SRSCoordSysPtr utm = cs ? cs->GetBestFittingUTM84Projection(region.GetBBox2d()) : nullptr;
    // An enumeration that ends at once: exportQmx asks for layers, and a script's export passes
    // none. next leaves its argument unwritten.
    struct None : kvo::IEnumeration<uint64_t>
    {
        bool next(uint64_t&) override { return false; }
    } layers;
    if (!m_model->exportQmx(file.toStdWString().c_str(), layers, region, utm ? utm : cs)) {
        return false;
    }
    QScriptEngine* e = engine();
    // The file is written by now, so without an engine to build the result object the answer is
    // still true.
    if (!e) {
        return true;
    }
    QScriptValue out = e->newObject();
    out.setProperty(QStringLiteral("file"), file);
    out.setProperty(QStringLiteral("leftOut"), lines(e, m_model->lastRunNotes()));
    return out;
}

// Loads a model file by itself, without using the open model, so a script can check what an export
// wrote. A file that cannot be loaded gives null and no script error.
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
    // The list holds three entries for each triangle: 36 entries are 12 triangles. The cast gives
    // the double that a script number is.
    out.setProperty(QStringLiteral("triangles"), static_cast<double>(mesh->getTriangles().size() / 3));
    out.setProperty(QStringLiteral("min"), triple(e, bounds.min));
    out.setProperty(QStringLiteral("max"), triple(e, bounds.max));
    // up is read only after fileUpAxis has returned true, so this 0 never decides the answer. A
    // file that does not state its axis gives null; a stated axis other than ZUp is reported as
    // "Y".
    int32_t up = 0;
    out.setProperty(QStringLiteral("upAxis"), !mesh->fileUpAxis(up) ? QScriptValue(QScriptValue::NullValue)
                                              : up == kvo::ModelLoadFlags::ZUp
                                                  ? QScriptValue(QStringLiteral("Z"))
                                                  : QScriptValue(QStringLiteral("Y")));
    // Stays null for a file without georeference entries, so a script can tell that from an object
    // with values.
    QScriptValue geo(QScriptValue::NullValue);
    if (!mesh->georeference().empty()) {
        geo = e->newObject();
        for (const auto& [key, value] : mesh->georeference()) {
            bool number = false;
            // Values that read wholly as a number become script numbers, the others stay text:
            // "32633" becomes 32633, while "EPSG:25832" remains a string. A text such as "007"
            // loses its zeros and arrives as 7.
            const double v = QString::fromStdString(value).toDouble(&number);
            geo.setProperty(QString::fromStdString(key),
                            number ? QScriptValue(v) : QScriptValue(QString::fromStdString(value)));
        }
    }
    out.setProperty(QStringLiteral("georeference"), geo);
    return out;
}

} // namespace ymr::host
