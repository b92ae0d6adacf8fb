#include "core_api/Import/Vector/FdoDataImporter.h"

#include "core_api/Import/SourceDigest.h"
#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"
#include "core_api/LogSources.h"

#include "FdoBridge/DbHandle.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"

#include <QDir>
#include <QFileInfo>

#include <typeinfo>

namespace kvo::api {

bool FdoDataImporter::sourceDigest(Digest64& digest, std::vector<std::wstring>& files) const
{
    if (!fdoConfig->propertyMappingJavaScript.empty() || !fdoConfig->isFileBased()) {
        return false;
    }
    std::wstring file;
    auto first = kvo::enumerateWith<const wchar_t*>([&file](const wchar_t* f) {
        if (file.empty() && f) {
            file = f;
        }
    });
    fdoConfig->getSourceFiles(first);
    const QFileInfo info(QString::fromStdWString(file));
    // Formats that keep their data in the file and its side files; a virtual or index file can
    // name other files, whose changes the digest would miss.
    static const QStringList kSelfContained = {
        QStringLiteral("shp"),  QStringLiteral("dbf"),     QStringLiteral("sqlite"), QStringLiteral("db"),
        QStringLiteral("gpkg"), QStringLiteral("geojson"), QStringLiteral("json"),   QStringLiteral("gml"),
        QStringLiteral("kml"),  QStringLiteral("csv"),     QStringLiteral("dxf"),    QStringLiteral("fgb"),
        QStringLiteral("tab"),  QStringLiteral("mif")};
    if (file.empty() || !info.isFile() || !kSelfContained.contains(info.suffix().toLower())) {
        return false;
    }
    // The mapper that the host registered decides the values too.
    try {
        const std::shared_ptr<IPropertyMapping> mapper = PropertyMappingRegistry::GetMapper();
        if (!mapper) {
            return false;
        }
        digest.add(kvo::U2W(typeid(*mapper).name()));
    } catch (...) {
        return false;
    }
    // Side files share the name before the extension (a Shapefile's .dbf, .shx, .prj and .cpg, a
    // database's write-ahead log), in a stable order; SQLite's shared-memory index changes when
    // the file is only read.
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({info.completeBaseName() + QStringLiteral(".*")},
                                               QDir::Files | QDir::Hidden, QDir::Name);
    if (!names.contains(info.fileName())) {
        return false;
    }
    for (const QString& name : names) {
        if (name.endsWith(QLatin1String("-shm"))) {
            continue;
        }
        files.push_back(folder.filePath(name).toStdWString());
    }
    return true;
}

FdoDataImporter::FdoDataImporter(const FdoDataImportConfig* config_) : BaseFdoDataImporter(config_) {}

FdoDataImporter::~FdoDataImporter() = default;

bool FdoDataImporter::impl()
{
    fdo::DbHandle db = fdoConfig->srcDb();
    const int index =
        db ? FdoDataImportConfig::FindClass(db->Schema(), fdoConfig->sourceFdoFeatureClassName) : -1;
    if (index < 0) {
        KVO_LOG_ERROR(logsrc::FdoDataImporter, L"Failed to access source data.");
        return false;
    }
    const fdo::TableDef& sourceClass = db->Schema()[index];
    kvo::CityObject object(config->database, config->targetClassName);
    if (!object.isValid() || !object.tableDef()) {
        KVO_LOG_ERROR(logsrc::FdoDataImporter,
                      L"The target class '" + config->targetClassName + L"' does not exist.");
        return false;
    }
    m_targetRow.SetDef(object.tableDef());
    m_externalId = object.tableDef()->IndexOf(kvo::CityObject::_ExternalID());
    m_geometry = object.tableDef()->IndexOfGeom();
    m_sourceId = sourceClass.ID();

    // A missing factory throws (bad_function_call) out of the run, which then changes nothing.
    mapper = PropertyMappingRegistry::GetMapper();
    if (!mapper) {
        KVO_LOG_ERROR(logsrc::FdoDataImporter, L"No property mapper; nothing imported.");
        return false;
    }
    if (!mapper->beginMapping(fdoConfig, &config->database->GetSchemaInfo(), &sourceClass, &m_targetRow)) {
        KVO_LOG_ERROR(logsrc::FdoDataImporter, L"The property mapping could not start; nothing imported.");
        mapper.reset();
        return false;
    }
    object.beginBulk();
    target = &object;
    const bool ok = BaseFdoDataImporter::impl();
    object.endBulk(true);
    target = nullptr;
    const bool mapperFailed = mapper->hasFailed();
    mapper->endMapping(&sourceClass, &m_targetRow);
    mapper.reset();
    if (mapperFailed) {
        KVO_LOG_ERROR(logsrc::FdoDataImporter, L"The property mapping failed; nothing imported.");
    }
    // A row loop that could not read the source has written nothing: the run fails.
    return ok && !mapperFailed;
}

bool FdoDataImporter::sourceColumns(std::vector<int>& columns) const
{
    // Only our own mapper tells what it reads; another one may read any column.
    const auto* mapping = dynamic_cast<const DefaultPropertyMapping*>(mapper.get());
    return mapping && mapping->sourceColumns(columns);
}

bool FdoDataImporter::takesPolygonWkb() const
{
    return typeid(*this) == typeid(FdoDataImporter);
}

bool FdoDataImporter::processRow(const fdo::Row* row, const kvo::GeometryBuffer* geometry)
{
    return mapAndWrite(row, geometry, nullptr, ymr::BBox2d());
}

bool FdoDataImporter::processPolygonWkb(const fdo::Row* row, const std::vector<uint8_t>& wkb,
                                        const ymr::BBox2d& box)
{
    return mapAndWrite(row, nullptr, &wkb, box);
}

bool FdoDataImporter::mapAndWrite(const fdo::Row* row, const kvo::GeometryBuffer* geometry,
                                  const std::vector<uint8_t>* wkb, const ymr::BBox2d& box)
{
    bool mapped = false;
    std::wstring why;
    {
        kvo::log::LogTrap trap;
        mapped = mapper->mapRow(row, &m_targetRow);
        why = mapped ? std::wstring() : trap.text();
    }
    if (!mapped && !mapper->hasFailed()) {
        skipRow(L"Source row " + std::to_wstring(row->ID()) + L" of " + fdoConfig->sourceFdoFeatureClassName +
                L" was skipped: its mapping refused it" + (why.empty() ? L"." : L" (" + why + L")."));
    }
    if (mapped) {
        bool idFilled = false;
        // External ids are texts: a number from the mapping is written in its text form, so
        // that a re-import finds the object again.
        if (fdo::Value* id = m_targetRow.Slot(m_externalId); id && id->IsNumber()) {
            id->MakeText();
        }
        if (m_sourceId >= 0 && m_externalId >= 0 && m_targetRow.Get(m_externalId).IsNull()) {
            const fdo::Value& id = row->Get(m_sourceId);
            const wchar_t* text = id.CachedStringPtr();
            fdo::Value* slot = m_targetRow.Slot(m_externalId);
            if (slot && text) {
                slot->SetString(text);
            } else if (slot) {
                slot->SetNull();
            }
            idFilled = true;
        }
        // The mapped row is normally a row of the target's class, whose columns are then set by
        // index; any other row by name.
        const fdo::TableDef& def = *m_targetRow.Def();
        const bool sameClass = &def == target->tableDef();
        for (int i = 0; i < m_targetRow.Count(); ++i) {
            if (i != m_geometry && !m_targetRow.Get(i).IsEmpty()) {
                if (sameClass) {
                    target->setValueAt(i, m_targetRow.Get(i));
                } else {
                    target->setValue(def[i].Name(), m_targetRow.Get(i));
                }
            }
        }
        // The mapping may give its own geometry; otherwise the row's.
        kvo::GeometryBufferPtr own = m_geometry >= 0 ? m_targetRow.Geom() : nullptr;
        if (own && !geoTransform(*own)) {
            fail(L"Feature " + std::to_wstring(row->ID()) + L" of " + fdoConfig->sourceFdoFeatureClassName +
                 L": the geometry of its mapping does not transform into the model's coordinate system.");
        } else if (own) {
            OrientPolygons(*own);
            target->setGeometry(own);
        } else if (wkb) {
            target->setGeometryWkb(*wkb, box);
        } else {
            target->setGeometry(*geometry);
        }
        if (!failed()) {
            commit(*target);
        }
        fdo::Value* filled = idFilled ? m_targetRow.Slot(m_externalId) : nullptr;
        if (filled) {
            filled->Clear();
        }
    }
    // A script sets what it means for each row; plain mappings overwrite their columns.
    if (!fdoConfig->propertyMappingJavaScript.empty()) {
        m_targetRow.Invalidate();
    } else if (m_geometry >= 0) {
        m_targetRow.Set(m_geometry, fdo::Value());
    }
    return !mapper->mustStop();
}

} // namespace kvo::api
