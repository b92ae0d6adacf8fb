/*
 * Turns each generated feature into one row of a model exchange file and can write the ground of
 * its pass there as a TIN. processFeature picks the table from the class type, stores the model
 * file if there is one, gathers column values in order of precedence and inserts the row.
 * processTerrain only keeps the surface; none of it reaches the file until WriteSurfaceToQmx is
 * called, which has to happen before the processor is destroyed. The configuration is held by
 * reference, so its records of written features, stored models and left-out features carry over
 * between processors that use the same one.
 */
#include "YMR_SmartCity/QmxModelProcessor.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/SchemaInfo.h"
#include "YMR_SmartCity/LogSources.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/Table.h"
#include "QMX/DbObject.h"
#include "QMX/Models.h"
#include "QMX/Schema.h"
#include "QMX/TinSurface.h"

#include <QFile>

#include <array>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace kvo {

namespace {

// Kind columns of the file filled from differently named columns of the model's classes (the
// model exchange import maps them back): file column, class column, holds a length.
struct KindColumn
{
    // Compared with the text ExchangeTable returns, case included, so a table renamed there has to
    // be renamed here too.
    const wchar_t* table;
    const wchar_t* file;
    const wchar_t* model;
    // True sends the value through the configuration's lengthScale; ST_ROTATION holds an angle and
    // must not be scaled.
    bool length;
};
const KindColumn kKindColumns[] = {
    {L"PIPES", L"P_OUTER_DIAMETER_OR_WIDTH", L"SizeX", true},
    {L"PIPES", L"P_OUTER_HEIGHT", L"SizeY", true},
    {L"STRUCTS", L"ST_DIAMETER_OR_WIDTH", L"SizeX", true},
    {L"STRUCTS", L"ST_LENGTH", L"SizeY", true},
    {L"STRUCTS", L"ST_HEIGHT", L"Height", true},
    {L"STRUCTS", L"ST_ROTATION", L"Orientation", false},
};

// Gives the key under which column names are compared without regard to case; the names handed to
// the file keep their own spelling.
std::wstring upper(std::wstring s)
{
    for (wchar_t& c : s) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return s;
}

// Seventeen significant digits let every double be read back as the same value, so a placement
// with large coordinates loses nothing in the text.
std::wstring matrixText(const ymr::Mat4d& m)
{
    std::wostringstream out;
    out.precision(17);
    for (int i = 0; i < 16; ++i) {
        out << (i ? L"," : L"") << m.m[static_cast<size_t>(i)];
    }
    return out.str();
}

} // namespace

// Structures and pipe connectors share one table. A null result makes processFeature count the
// feature in leftOut instead of failing.
const wchar_t* QmxModelProcessor::ExchangeTable(ClassType type)
{
    switch (type) {
    case ClassType::Water:
        return L"WATER_AREAS";
    case ClassType::Coverage:
        return L"COVERAGES";
    case ClassType::Tree:
        return L"TREES";
    case ClassType::Point:
        return L"POINTS";
    case ClassType::Road:
        return L"ROADS";
    case ClassType::Rail:
        return L"RAILS";
    case ClassType::Building:
        return L"BUILDINGS";
    case ClassType::Pipe:
        return L"PIPES";
    case ClassType::Structure:
    case ClassType::PipeConnector:
        return L"STRUCTS";
    default:
        return nullptr;
    }
}

QmxModelProcessor::QmxModelProcessor(QmxExportConfig& config, const std::wstring& surfaceName)
    : m_config(config), m_name(surfaceName)
{
}

QmxModelProcessor::~QmxModelProcessor()
{
    if (m_surface) {
        // The path has to be copied before the reset, because the surface cannot be asked for it
        // afterwards.
        const std::wstring path = m_surface->path();
        m_surface.reset();
        // A pass's ground is kept in memory (no path); one read from a file leaves no copy.
        if (!path.empty()) {
            QFile::remove(QString::fromStdWString(path));
        }
    }
}

bool QmxModelProcessor::processTerrain(const TinSurfacePtr& ground)
{
    m_surface = ground;
    return true;
}

bool QmxModelProcessor::storeModel(const GeneratedFeature& f, std::wstring& name)
{
    // Keyed by the full path: a model used by 500 features is read and added once, and the other
    // 499 get the stored name from here.
    auto known = m_config.storedModels.find(f.modelFile);
    if (known != m_config.storedModels.end()) {
        name = known->second;
        return true;
    }
    std::ifstream in(W2U(f.modelFile), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The buffer iterators do not touch the stream's state, so what this catches is a file that
    // did not open (failed, but not at its end). An empty file passes.
    if (!in.good() && !in.eof()) {
        KVO_LOG_WARN(logsrc::QmxModelProcessor, L"Model file cannot be read; left out: " + f.modelFile);
        return false;
    }
    // Two model files may share a file name; the one stored later gets a number.
    name = File::BaseName(f.modelFile) + L".sff";
    std::set<std::wstring> used;
    for (const auto& [file, stored] : m_config.storedModels) {
        used.insert(stored);
    }
    // Three files called oak.sff in different folders become oak.sff, oak_2.sff and oak_3.sff.
    for (int n = 2; used.count(name); ++n) {
        name = File::BaseName(f.modelFile) + L"_" + std::to_wstring(n) + L".sff";
    }
    if (qmx::Models(m_config.connection).Add(name, std::move(bytes)) < 0) {
        KVO_LOG_ERROR(logsrc::QmxModelProcessor, L"Cannot store the model " + name);
        return false;
    }
    // Recorded only after the model was added, so a model that failed is tried again with the next
    // feature that uses it.
    m_config.storedModels[f.modelFile] = name;
    return true;
}

bool QmxModelProcessor::processFeature(const GeneratedFeature& f)
{
    const wchar_t* table = ExchangeTable(f.classType);
    if (m_config.connection && !table && f.row) {
        m_config.leftOut[f.className].insert(f.featureId);
        return true;
    }
    // The insert into written comes last in the test, so a feature is marked only when there is a
    // connection, a table and a row to write. A feature that another pass has already marked ends
    // here as a success, without a second row.
    if (!m_config.connection || !table || !f.row ||
        !m_config.written.insert({f.classId, f.featureId}).second) {
        return true;
    }
    fdo::Table* t = m_config.connection->GetTable(table);
    if (!t) {
        KVO_LOG_ERROR(logsrc::QmxModelProcessor, L"The file has no table " + std::wstring(table));
        return false;
    }
    const fdo::TableDef& target = t->Def();
    const fdo::TableDef* source = f.row->tableDef();
    const SchemaInfo* info = m_config.db ? &m_config.db->GetSchemaInfo() : nullptr;
    // Only real values are scaled: with a lengthScale of 0.001 a length of 500.0 goes out as 0.5,
    // while nulls, texts and integers pass unchanged.
    auto value = [&](const std::wstring& column, bool length) {
        fdo::Value v = f.row->getValue(column);
        if (length && m_config.lengthScale != 1.0 && v.kind() == fdo::Value::Kind::Real) {
            v = fdo::Value(v.AsReal() * m_config.lengthScale);
        }
        return v;
    };

    std::vector<std::pair<std::wstring, fdo::Value>> values;
    std::set<std::wstring> set;
    // The first value put for a column wins and later ones are dropped. The order of the calls
    // below is therefore the order of precedence: fixed columns, model, kind columns, columns of
    // the same name, extra columns.
    auto put = [&](const std::wstring& column, const fdo::Value& v) {
        if (set.insert(upper(column)).second) {
            values.emplace_back(column, v);
        }
    };
    put(qmx::Feature::_GEOMETRY(), fdo::Value(f.geometry->ToWkb()));
    put(qmx::Feature::_EXTERNAL_ID(), f.row->getValue(CityObject::_ExternalID()));
    put(qmx::Feature::_DESCRIPTION(), f.row->getValue(CityObject::_Description()));
    if (source->IndexOf(CityObject::_Name()) >= 0) {
        put(qmx::Feature::_NAME(), f.row->getValue(CityObject::_Name()));
    }
    if (!f.modelFile.empty()) {
        std::wstring name;
        // When the model cannot be stored, both model columns stay out but the feature's row is
        // still written.
        if (storeModel(f, name)) {
            put(qmx::Feature::_MODEL_URI(), fdo::Value(name));
            put(qmx::Feature::_MODEL_XFORM(), fdo::Value(matrixText(f.modelTransform)));
        }
    }
    for (const KindColumn& k : kKindColumns) {
        if (table == std::wstring(k.table) && source->IndexOf(k.model) >= 0) {
            put(k.file, value(k.model, k.length));
        }
    }
    // Kind columns the class has too (ROOFHEIGHT for RoofHeight).
    std::map<std::wstring, std::wstring> sourceByUpper;
    // Maps the upper-case key back to the class's own spelling, which is the name the row is asked
    // for.
    for (int i = 0; i < source->ColumnCount(); ++i) {
        sourceByUpper[upper((*source)[i].Name())] = (*source)[i].Name();
    }
    for (int i = 0; i < target.ColumnCount(); ++i) {
        const std::wstring& name = target[i].Name();
        auto it = sourceByUpper.find(upper(name));
        // The id column of the file is never filled from the model's row, and the geometry was put
        // above; columns set by then keep their value.
        if (it == sourceByUpper.end() || set.count(upper(name)) || i == target.ID() ||
            i == target.IndexOfGeom()) {
            continue;
        }
        put(name, value(it->second, info && info->isUnitOfLength(f.className, it->second)));
    }
    auto extra = m_config.classColumns.find(f.classId);
    // Extra columns are not checked against the table's definition here; one that already has a
    // value is ignored.
    if (extra != m_config.classColumns.end()) {
        for (const auto& [column, length] : extra->second) {
            put(column, value(column, length));
        }
    }
    if (qmx::DbObject(m_config.connection, table).Insert(values) < 0) {
        KVO_LOG_ERROR(logsrc::QmxModelProcessor,
                      L"Cannot write feature " + std::to_wstring(f.featureId) + L" into " + table);
        return false;
    }
    ++m_features;
    return true;
}

bool QmxModelProcessor::WriteSurfaceToQmx()
{
    if (!m_surface || !m_config.connection) {
        return true;
    }
    std::map<std::array<double, 3>, int32_t> index;
    std::vector<qmx::TinSurface::Point> points;
    std::vector<qmx::TinSurface::Triangle> triangles;
    for (int64_t i = 0; i < m_surface->TriangleCount(); ++i) {
        TinSurface::Point3 c[3];
        if (m_surface->IsTriangleHidden(i) || !m_surface->GetTriangle(i, c[0], c[1], c[2])) {
            continue;
        }
        qmx::TinSurface::Triangle t;
        for (int k = 0; k < 3; ++k) {
            const std::array<double, 3> key{c[k][0], c[k][1], c[k][2]};
            // Corners with exactly equal coordinates become one point. The number offered is the
            // next free position and is used only if the corner is new: two triangles sharing an
            // edge give the points 0 to 3, not six.
            auto it = index.emplace(key, static_cast<int32_t>(points.size()));
            if (it.second) {
                points.push_back({key[0], key[1], key[2], 0});
            }
            t.values[k] = it.first->second;
        }
        triangles.push_back(t);
    }
    if (triangles.empty()) {
        KVO_LOG_INFO(logsrc::QmxModelProcessor,
                     L"Surface " + m_name + L" has nothing of its own; not written");
        return true;
    }
    qmx::TinSurface tin(m_config.connection);
    bool ok = tin.Create(m_name);
    for (const auto& p : points) {
        // The points go in list order and before the triangles, whose values are positions in that
        // list. After a first failure the remaining calls are skipped.
        ok = ok && tin.AddPoint(p);
    }
    for (const auto& t : triangles) {
        ok = ok && tin.AddTriangle(t);
    }
    // Finish stands on the left of the && so that it runs even when an earlier step failed.
    ok = tin.Finish() && ok;
    const GeometryBuffer border = m_surface->GetBorder();
    // The SURFACES row comes last, so a TIN that failed on the way gets no row naming it.
    ok = ok && qmx::DbObject(m_config.connection, qmx::Schema::Surfaces())
                       .Insert({{qmx::Feature::_NAME(), fdo::Value(m_name)},
                                {qmx::Feature::_EXTERNAL_ID(), fdo::Value(m_name)},
                                {qmx::Feature::_GEOMETRY(), fdo::Value(border.ToWkb())}}) > 0;
    if (!ok) {
        KVO_LOG_ERROR(logsrc::QmxModelProcessor, L"Cannot write the surface " + m_name);
    }
    return ok;
}

} // namespace kvo
