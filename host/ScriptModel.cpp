/*
 * Gives scripts access to one city model: its properties, its data source imports, its feature
 * counts and its terrain tiles. Property getters go through read() and setters through write(),
 * which turn a closed model or a std::exception into a script error. importFile() builds import
 * configurations from a file and reimport() takes them from the model; both hand them to
 * runImports(), which runs them one by one and builds the result object. The share in m_model is
 * the state behind all of this, and once close() has dropped it, model access ends in a script
 * error.
 */
#include "host/ScriptModel.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/DataImportConfig.h"
#include "core_api/Import/DataProviderRegistry.h"
#include "core_api/Import/Fbx/FbxDataImportConfig.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Core/DateTime.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/DomReaderJson.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Core/Units.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Data/TerrainTexture.h"

#include <QFileInfo>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace ymr::host {

using kvo::api::CoreCityModel;

ScriptModel::ScriptModel(kvo::api::CoreCityModelPtr model, QObject* parent)
    : QObject(parent), m_model(std::move(model))
{
}

ScriptModel::~ScriptModel() = default;

// Drops only this object's share. From here on m_model is empty, so read() and write() throw "the
// model is closed" instead of calling their function; a second close() changes nothing.
void ScriptModel::close()
{
    m_model.reset();
}

// Accepts exactly four finite numbers. For example [10, 20, 30, 40] gives min (10, 20) and max
// (30, 40), while a three-element array, a text element or an infinite value gives false.
bool ScriptModel::boxFromScript(const QScriptValue& value, ymr::BBox2d& box)
{
    if (!value.isArray() || value.property(QStringLiteral("length")).toInt32() != 4) {
        return false;
    }
    // Values are collected here first, so a bad fourth element cannot leave box half filled.
    double v[4];
    for (quint32 i = 0; i < 4; ++i) {
        const QScriptValue item = value.property(i);
        if (!item.isNumber() || !std::isfinite(item.toNumber())) {
            return false;
        }
        v[i] = item.toNumber();
    }
    box.min[0] = v[0];
    box.min[1] = v[1];
    box.max[0] = v[2];
    box.max[1] = v[3];
    return true;
}

// Raises the error in the calling script but does not unwind the C++ code. Execution goes on after
// the call, so callers must return by themselves.
void ScriptModel::throwScriptError(const QString& message) const
{
    // context() is null when C++ calls the accessor directly; there is no script to tell then.
    if (QScriptContext* ctx = context()) {
        ctx->throwError(message);
    }
}

// Common path of the getters. The call gets a const reference, so it can use only the const side
// of the model. After an error the fallback is still returned, because the C++ caller needs a
// value even when the script sees an exception; without an argument it is T(), such as an empty
// string.
template <typename T>
T ScriptModel::read(const std::function<T(const CoreCityModel&)>& call, T fallback) const
{
    if (!m_model) {
        throwScriptError(QStringLiteral("the model is closed"));
        return fallback;
    }
    try {
        return call(*m_model);
    } catch (const std::exception& e) {
        throwScriptError(QString::fromUtf8(e.what()));
    }
    return fallback;
}

// Counterpart of read() for calls that change the model. It returns nothing, so callers that need
// a result capture a local variable by reference and must give it a sensible start value for the
// case that call is not run or throws.
void ScriptModel::write(const std::function<void(CoreCityModel&)>& call)
{
    if (!m_model) {
        throwScriptError(QStringLiteral("the model is closed"));
        return;
    }
    try {
        call(*m_model);
    } catch (const std::exception& e) {
        throwScriptError(QString::fromUtf8(e.what()));
    }
}

namespace {

// The text getters of the model, as one reader each.
using TextGetter = std::wstring (CoreCityModel::*)() const;

// Wraps a member function pointer as a function that also converts the wide text to QString.
// Returning std::function rather than a bare lambda lets read() deduce T as QString, so the text
// getters need no explicit template argument.
std::function<QString(const CoreCityModel&)> text(TextGetter getter)
{
    return [getter](const CoreCityModel& m) { return kvo::toQ((m.*getter)()); };
}

} // namespace

QString ScriptModel::toJson() const
{
    return read<QString>([](const CoreCityModel& m) {
        kvo::Dom json;
        m.toJson(json);
        return kvo::toQ(kvo::DomWriterJson::ToString(json, L"  ", L"\n"));
    });
}

// Parses the text before touching the model, so malformed JSON is reported without a call to the
// model.
bool ScriptModel::importFromJson(const QString& text)
{
    kvo::Dom json;
    if (!kvo::DomReaderJson::FromString(kvo::fromQ(text), json)) {
        throwScriptError(QStringLiteral("the text is no JSON"));
        return false;
    }
    // Stays false when write() finds the model closed or the import throws, so those cases also
    // return false to a C++ caller.
    bool ok = false;
    write([&](CoreCityModel& m) { ok = m.importFromJson(json); });
    return ok;
}

namespace {
using ConfigList = std::vector<std::shared_ptr<kvo::api::DataImportConfig>>;

// Copies each property of the script object into the configuration, with the property name as the
// target column. {Height: "H"} stores the expression "H" under "Height"; {Height: {expression:
// "H", uom: "ft"}} stores the same expression with the unit for "ft". An omitted argument is no
// object and leaves the mappings as they are.
void addMappings(kvo::api::FdoDataImportConfig& config, const QScriptValue& mappings)
{
    if (!mappings.isObject()) {
        return;
    }
    QScriptValueIterator it(mappings);
    // The iterator starts before the first property, so next() must come before value() and
    // name().
    while (it.hasNext()) {
        it.next();
        const QScriptValue v = it.value();
        kvo::api::FdoDataImportConfig::SrcExpr src;
        if (v.isObject()) {
            src.expression = kvo::fromQ(v.property(QStringLiteral("expression")).toString());
            const QString uom = v.property(QStringLiteral("uom")).toString();
            // A missing uom property converts to empty text; the unit then keeps the default of
            // SrcExpr.
            if (!uom.isEmpty()) {
                src.uom = kvo::UnitConverter::EnglishAbbrToUnit(kvo::fromQ(uom).c_str());
            }
        } else {
            src.expression = kvo::fromQ(v.toString());
        }
        config.propertyMappings[kvo::fromQ(it.name())] = src;
    }
}
// Placement settings a script may give: the source's coordinate system when the file states
// none (or a wrong one), and the position of a source in a local system.
void addPlacement(kvo::api::DataImportConfig& config, const QScriptValue& options)
{
    // Options are optional, and each setting below is applied only when it has the expected type.
    // Otherwise the value already in the configuration stays.
    if (!options.isObject()) {
        return;
    }
    const QScriptValue source = options.property(QStringLiteral("sourceCoordSys"));
    if (source.isString()) {
        config.sourceCoordSys = kvo::fromQ(source.toString());
    }
    const QScriptValue pos = options.property(QStringLiteral("posCoordSys"));
    if (pos.isString()) {
        config.posCoordSys = kvo::fromQ(pos.toString());
    }
    // A 3D model's up axis, for files that do not state it (OBJ written Z up).
    const QScriptValue up = options.property(QStringLiteral("upAxis"));
    // Null for configurations of other types, which makes upAxis have no effect on them.
    auto* model = dynamic_cast<kvo::api::FbxDataImportConfig*>(&config);
    if (model && up.isString()) {
        // Only "Z" or "z" selects Z up; other text selects Y up. Without a text value the flag is
        // not touched.
        model->flags.upAxis = up.toString().compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0
                                  ? kvo::ModelLoadFlags::ZUp
                                  : kvo::ModelLoadFlags::YUp;
    }
    const QScriptValue position = options.property(QStringLiteral("position"));
    if (position.isArray()) {
        for (quint32 i = 0; i < 3; ++i) {
            const QScriptValue v = position.property(i);
            // A missing or non-numeric coordinate becomes NaN rather than 0, so it stays distinct
            // from a real zero: [500, 1200] is stored as 500, 1200, NaN.
            config.position[i] = v.isNumber() ? v.toNumber() : std::nan("");
        }
    }
}
} // namespace

// Works in three steps: find a provider, let it fill a list of configurations and adjust them with
// the caller's arguments, then run them through runImports(). The adjustments must come before the
// run, since the import works from the configurations.
QScriptValue ScriptModel::importFile(const QString& file, const QString& targetClass,
                                     const QScriptValue& mappings, const QScriptValue& options)
{
    const std::wstring path = kvo::fromQ(file);
    // The provider of the extension that recognises the content, or the one options.provider
    // names.
    QString wanted;
    if (options.isObject() && options.property(QStringLiteral("provider")).isString()) {
        wanted = options.property(QStringLiteral("provider")).toString();
    }
    // Filled by the registry when it turns the file down, and appended to the script error as the
    // reason.
    std::wstring refusal;
    const std::shared_ptr<kvo::api::IDataProvider> provider =
        kvo::api::DataProviderRegistry::Instance().ForFile(path, kvo::fromQ(wanted), refusal);
    if (!provider || !m_model) {
        throwScriptError(QStringLiteral("no provider reads ") + file + QStringLiteral(": ") +
                         kvo::toQ(refusal));
        return QScriptValue();
    }
    ConfigList list;
    kvo::EnumerateIntoPushBackContainer<ConfigList> configs(list);
    QStringList texts;
    // Appends to texts by reference, so texts must outlive this object. A null message is replaced
    // by empty text before the conversion.
    auto messages = kvo::enumerateWith<const wchar_t*>(
        [&texts](const wchar_t* m) { texts << QString::fromWCharArray(m ? m : L""); });
    write([&](CoreCityModel& m) {
        provider->fileConnect(&m, configs, path.c_str(), messages);
        for (auto& c : list) {
            // An empty class name must not overwrite the class the provider set.
            if (!targetClass.isEmpty()) {
                c->targetClassName = kvo::fromQ(targetClass);
            }
            addPlacement(*c, options);
            // Mappings belong to FDO configurations only; for other kinds the argument has no
            // effect.
            if (auto fdoConfig = std::dynamic_pointer_cast<kvo::api::FdoDataImportConfig>(c)) {
                addMappings(*fdoConfig, mappings);
            }
        }
    });
    // A provider asks for the source's coordinate system when the file names none it knows; once
    // the caller gave one that every configuration reads, the request is answered.
    const bool systemGiven =
        options.isObject() && options.property(QStringLiteral("sourceCoordSys")).isString();
    // One configuration without a usable source system is enough to make this false, and then the
    // requests stay in the messages.
    const bool allKnown =
        std::all_of(list.begin(), list.end(), [](const auto& c) { return c->srcCS() != nullptr; });
    // Only the requests go: another note that names a coordinate system stays.
    const auto asksForSystem = [](const QString& t) {
        return t.contains(QStringLiteral("source coordinate system"), Qt::CaseInsensitive) ||
               t.contains(QStringLiteral("names no coordinate system; choose one"));
    };
    // The check for an empty list is needed because all_of is true for an empty range; without it
    // the requests would vanish although no configuration had used the given system.
    if (systemGiven && allKnown && !list.empty()) {
        texts.erase(std::remove_if(texts.begin(), texts.end(), asksForSystem), texts.end());
    }
    return runImports(list, texts);
}

// Counts first into a plain map inside read(), then builds the script object outside it. With a
// closed model the map is empty, so an empty object comes back along with the script error.
QScriptValue ScriptModel::featureCounts() const
{
    const std::map<QString, int64_t> counts = read<std::map<QString, int64_t>>([](const CoreCityModel& m) {
        std::map<QString, int64_t> out;
        kvo::Database* db = m.Db();
        const fdo::DatabaseDef& schema = db->Schema();
        for (int i = 0; i < schema.Count(); ++i) {
            // The schema can also hold classes that are no feature classes; these have type None
            // and are skipped before a query is made.
            if (db->GetClassType(static_cast<int16_t>(i)) == kvo::ClassType::None) {
                continue;
            }
            kvo::CityObject objects(db, static_cast<int16_t>(i));
            const int64_t n = objects.queryCount();
            // Classes without features are left out, so a script finds no property for them rather
            // than 0.
            if (n > 0) {
                out[QString::fromStdWString(schema[i].Name())] = n;
            }
        }
        return out;
    });
    QScriptEngine* e = engine();
    // Without an engine this is an invalid value, on which setProperty() below does nothing.
    QScriptValue result = e ? e->newObject() : QScriptValue();
    for (const auto& [name, n] : counts) {
        result.setProperty(name, static_cast<double>(n));
    }
    return result;
}

// Takes the configurations from the model's own data source rows and runs them all again.
QScriptValue ScriptModel::reimport()
{
    ConfigList list;
    kvo::EnumerateIntoPushBackContainer<ConfigList> configs(list);
    // The model is used directly below, not through read() or write(), so the closed case must be
    // handled here before the pointer is dereferenced.
    if (!m_model) {
        throwScriptError(QStringLiteral("the model is closed"));
        return QScriptValue();
    }
    m_model->getDataImportConfigs(configs);
    // leftOut() is evaluated before the imports start, so it looks at the rows as they were then,
    // and its messages come ahead of the import messages.
    return runImports(list, leftOut(list));
}

// Compares the data source rows with the configurations by id: with rows 1, 2, 3 and
// configurations 1 and 3, only row 2 gets a message. It dereferences m_model without a check, so
// the caller must make sure the model is open.
QStringList ScriptModel::leftOut(const std::vector<std::shared_ptr<kvo::api::DataImportConfig>>& read) const
{
    // The model leaves out the rows it cannot turn into configurations; the caller learns which
    // and why, not only the log.
    std::set<int64_t> ids;
    for (const auto& c : read) {
        ids.insert(c->id());
    }
    QStringList texts;
    kvo::DataSource row(m_model->Db());
    if (!row.querySequential(nullptr, L"", true)) {
        return texts;
    }
    while (row.readNext()) {
        if (ids.count(row.getID())) {
            continue;
        }
        // A null column and an empty text are treated alike, as a row that names no kind.
        const std::wstring kind = row.isDataProviderGUIDNull() ? std::wstring() : row.getDataProviderGUID();
        // The first matching reason wins, so a row with neither a kind nor a valid GUID is
        // reported for its kind. The configuration created here only tests whether the kind is
        // known and is dropped at once.
        const QString why =
            kind.empty() ? QStringLiteral("it names no kind of data source")
            : !kvo::StringUtils::IsGUID(row.getGUID())
                ? QStringLiteral("its GUID is not valid (%1)").arg(QString::fromStdWString(row.getGUID()))
            : !kvo::api::DataImportConfig::Create(m_model.get(), kind.c_str())
                ? QStringLiteral("its kind %1 is unknown").arg(QString::fromStdWString(kind))
                : QStringLiteral("it could not be read");
        texts << QStringLiteral("data source %1 (row %2) was not imported: %3")
                     .arg(QString::fromStdWString(row.getName()))
                     .arg(row.getID())
                     .arg(why);
    }
    row.endQuery();
    return texts;
}

// One function serves both terrain classes: they share the base columns, and only height tiles add
// the Z range.
QScriptValue ScriptModel::terrainTiles(const QString& className)
{
    const std::wstring name = kvo::fromQ(className);
    const bool heights = name == kvo::TerrainSurface::ClassName();
    QScriptEngine* e = engine();
    // The class name is checked before the engine, so an unknown class is reported before anything
    // else is done.
    if (!heights && name != kvo::TerrainTexture::ClassName()) {
        throwScriptError(QStringLiteral("no terrain tiles in ") + className);
        return QScriptValue();
    }
    if (!e) {
        return QScriptValue();
    }
    QScriptValue list = e->newArray();
    // The tiles go into list by reference; the bool is there only because read() must return a
    // value. If a row throws, list keeps the tiles added before it.
    read<bool>([&](const CoreCityModel& m) {
        kvo::TerrainBase rows(m.Db(), name);
        quint32 i = 0;
        if (rows.querySequential()) {
            while (rows.readNext()) {
                const std::wstring uri = rows.getUri();
                // The first character of the URI is dropped before the path is resolved, so "/a/b"
                // is looked up as "a/b". Empty URIs must be kept out, because substr(1) throws on
                // an empty string.
                const std::wstring file =
                    uri.empty() ? uri : m.Db()->ResolveInternalResourcePath(uri.substr(1));
                QScriptValue tile = e->newObject();
                tile.setProperty(QStringLiteral("uri"), kvo::toQ(uri));
                tile.setProperty(QStringLiteral("file"), kvo::toQ(file));
                tile.setProperty(QStringLiteral("cellsX"), double(rows.getInt(kvo::TerrainBase::_CellsX())));
                tile.setProperty(QStringLiteral("cellsY"), double(rows.getInt(kvo::TerrainBase::_CellsY())));
                // The Z columns are read only for the surface class; texture tiles get no minZ or
                // maxZ property.
                if (heights) {
                    tile.setProperty(QStringLiteral("minZ"), rows.getDouble(kvo::TerrainSurface::_MinZ()));
                    tile.setProperty(QStringLiteral("maxZ"), rows.getDouble(kvo::TerrainSurface::_MaxZ()));
                }
                list.setProperty(i++, tile);
            }
        }
        rows.endQuery();
        return true;
    });
    return list;
}

// Runs the configurations in list order and collects plain C++ outcomes first; script values are
// built only afterwards. The texts passed in come first in the messages, followed by notes and
// failures of each source.
QScriptValue ScriptModel::runImports(const std::vector<std::shared_ptr<kvo::api::DataImportConfig>>& configs,
                                     QStringList texts)
{
    // What one import left behind, kept free of script values so that the import loop does not
    // depend on an engine.
    struct Outcome
    {
        QString name, targetClass, sourceCoordSys, error;
        bool ok = false;
        uint64_t inserted = 0, updated = 0, removed = 0;
        ymr::BBox2d extent; // of the data source's objects, in the model's coordinates
    };
    std::vector<Outcome> outcomes;
    // Totals over successful imports only. If one source inserts 5 and a second fails after
    // counting 3, the totals say inserted 5 and sources 1, while results still has two entries,
    // the second with its own 3.
    uint64_t inserted = 0, updated = 0, removed = 0;
    int sources = 0;
    // The model argument is not used; write() serves here for its closed check and its exception
    // handling. An exception ends the loop: the source that threw and those after it get no
    // outcome, but the earlier ones still appear in the result.
    write([&](CoreCityModel&) {
        for (const auto& c : configs) {
            Outcome o;
            o.ok = c->import(nullptr, &o.inserted, &o.updated, &o.removed, true);
            // Name, class and system are read after the import, so the outcome shows the values as
            // the import left them.
            o.name = QString::fromStdWString(c->name);
            o.targetClass = QString::fromStdWString(c->targetClassName);
            o.sourceCoordSys = QString::fromStdWString(c->sourceCoordSys);
            for (const std::wstring& note : c->importNotes()) {
                // The two-argument form of arg() fills both places in one pass, so a "%2" inside a
                // source name stays plain text.
                texts << QStringLiteral("%1: %2").arg(o.name, QString::fromStdWString(note));
            }
            // A failed import returns false and the loop goes on with the next source, unlike an
            // exception. The extent is queried only after a success, and the error text only after
            // a failure.
            if (o.ok) {
                o.extent = c->queryExtent();
                ++sources;
                inserted += o.inserted, updated += o.updated, removed += o.removed;
            } else {
                o.error = QString::fromStdWString(c->importError());
                texts << QStringLiteral("the import of %1 failed: %2").arg(o.name, o.error);
            }
            outcomes.push_back(o);
        }
    });
    QScriptEngine* e = engine();
    // Without an engine no object can be made; the imports have run all the same, but the caller
    // gets an invalid value.
    QScriptValue result = e ? e->newObject() : QScriptValue();
    if (e) {
        result.setProperty(QStringLiteral("sources"), sources);
        result.setProperty(QStringLiteral("inserted"), static_cast<double>(inserted));
        result.setProperty(QStringLiteral("updated"), static_cast<double>(updated));
        result.setProperty(QStringLiteral("removed"), static_cast<double>(removed));
        result.setProperty(QStringLiteral("messages"), qScriptValueFromSequence(e, texts));
        QScriptValue each = e->newArray(static_cast<uint>(outcomes.size()));
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome& o = outcomes[i];
            QScriptValue r = e->newObject();
            r.setProperty(QStringLiteral("name"), o.name);
            r.setProperty(QStringLiteral("targetClass"), o.targetClass);
            r.setProperty(QStringLiteral("sourceCoordSys"), o.sourceCoordSys);
            r.setProperty(QStringLiteral("ok"), o.ok);
            r.setProperty(QStringLiteral("inserted"), static_cast<double>(o.inserted));
            r.setProperty(QStringLiteral("updated"), static_cast<double>(o.updated));
            r.setProperty(QStringLiteral("removed"), static_cast<double>(o.removed));
            r.setProperty(QStringLiteral("error"), o.error);
            // Null unless the source has a non-empty extent, so a script can tell "no objects to
            // show" from a real box.
            QScriptValue extent = e->nullValue();
            if (!o.extent.isEmpty()) {
                extent = e->newArray(4);
                extent.setProperty(0, o.extent.min[0]);
                extent.setProperty(1, o.extent.min[1]);
                extent.setProperty(2, o.extent.max[0]);
                extent.setProperty(3, o.extent.max[1]);
            }
            r.setProperty(QStringLiteral("extent"), extent);
            each.setProperty(static_cast<quint32>(i), r);
        }
        result.setProperty(QStringLiteral("results"), each);
    }
    return result;
}

QString ScriptModel::name() const
{
    return read(text(&CoreCityModel::getName));
}
QString ScriptModel::uri() const
{
    return read(text(&CoreCityModel::getCityUri));
}
QString ScriptModel::dataFolder() const
{
    return read(text(&CoreCityModel::getCityDataFolder));
}
QString ScriptModel::unverDataFolder() const
{
    return read(text(&CoreCityModel::getUnverDataFolder));
}
QString ScriptModel::stylesFolder() const
{
    return read(text(&CoreCityModel::getStylesDataFolder));
}
QString ScriptModel::skiesFolder() const
{
    return read(text(&CoreCityModel::getSkiesDataFolder));
}
QString ScriptModel::tempFolder() const
{
    return read(text(&CoreCityModel::getTempDataFolder));
}

double ScriptModel::bytesOnDisk() const
{
    // Script numbers are doubles; sizes stay exact up to 2^53 bytes.
    return read<double>([](const CoreCityModel& m) { return double(m.bytesOnDisk()); }, 0.0);
}

QString ScriptModel::description() const
{
    return read(text(&CoreCityModel::getDescription));
}

void ScriptModel::setDescription(const QString& description)
{
    const std::wstring value = kvo::fromQ(description);
    write([&](CoreCityModel& m) { m.setDescription(value.c_str()); });
}

// Prefers the short code and falls back to the WKT for a system without one. Empty text means the
// model has no user system.
QString ScriptModel::userCS() const
{
    return read<QString>([](const CoreCityModel& m) {
        const kvo::SRSCoordSysPtr cs = m.getUserCS();
        if (!cs) {
            return QString();
        }
        const std::wstring code = cs->GetCode();
        return kvo::toQ(code.empty() ? cs->GetWkt() : code);
    });
}

void ScriptModel::setUserCS(const QString& codeOrWkt)
{
    kvo::SRSCoordSysPtr cs;
    // For empty text cs stays null, and passing that null on is what clears the system. The check
    // below therefore covers only text that was given but not understood.
    if (!codeOrWkt.isEmpty()) {
        cs = kvo::SRSCoordSys::Create(kvo::fromQ(codeOrWkt));
        if (!cs) {
            throwScriptError(QStringLiteral("unknown coordinate system: %1").arg(codeOrWkt));
            return;
        }
    }
    write([&](CoreCityModel& m) { m.setUserCS(cs); });
}

// Enumerations cross into the script as their integer values; the setter casts the number back.
// With a closed model a C++ caller gets 0.
int ScriptModel::unitSystem() const
{
    return read<int>([](const CoreCityModel& m) { return int(m.getUnitSystem()); }, 0);
}

void ScriptModel::setUnitSystem(int unit)
{
    write([unit](CoreCityModel& m) { m.setUnitSystem(kvo::Unit(unit)); });
}

int ScriptModel::skyType() const
{
    return read<int>([](const CoreCityModel& m) { return int(m.getSkyType()); }, 0);
}

void ScriptModel::setSkyType(int type)
{
    write([type](CoreCityModel& m) { m.setSkyType(kvo::SkyType(type)); });
}

QString ScriptModel::skyTexture() const
{
    return read(text(&CoreCityModel::getSkyTextureFileName));
}

void ScriptModel::setSkyTexture(const QString& path)
{
    // The converted text needs a named variable, because the model is given a pointer into it; it
    // lives until write() has returned.
    const std::wstring value = kvo::fromQ(path);
    write([&](CoreCityModel& m) { m.setSkyTextureFileName(value.c_str()); });
}

double ScriptModel::maxTileSize() const
{
    return read<double>([](const CoreCityModel& m) { return m.getMaxTileSize(); }, 0.0);
}

void ScriptModel::setMaxTileSize(double size)
{
    write([size](CoreCityModel& m) { m.setMaxTileSize(size); });
}

QString ScriptModel::defaultTerrainStyle() const
{
    return read(text(&CoreCityModel::getDefaultTerrainStyle));
}

void ScriptModel::setDefaultTerrainStyle(const QString& style)
{
    const std::wstring value = kvo::fromQ(style);
    write([&](CoreCityModel& m) { m.setDefaultTerrainStyle(value.c_str()); });
}

QString ScriptModel::generationTime() const
{
    return read<QString>([](const CoreCityModel& m) {
        return m.hasGenerationTime() ? kvo::toQ(m.getGenerationTime().ToString()) : QString();
    });
}

// Parses before writing, so text that cannot be read leaves the model's time unchanged.
void ScriptModel::setGenerationTime(const QString& isoText)
{
    kvo::DateTime time;
    if (!isoText.isEmpty()) {
        time = kvo::DateTime(kvo::fromQ(isoText));
        // Unreadable text yields an empty time, the same value that clears the setting. Without
        // this check a typing error would silently erase the stored time.
        if (time.IsEmpty()) {
            throwScriptError(QStringLiteral("not an ISO 8601 date and time: %1").arg(isoText));
            return;
        }
    }
    write([&](CoreCityModel& m) { m.setGenerationTime(time); });
}

// Gives the bounding box of the boundary geometry, so the exact outline of a boundary that is no
// rectangle is not visible to the script.
QScriptValue ScriptModel::boundary() const
{
    QScriptEngine* eng = engine();
    // Serves both as the answer for a model without a boundary and as the fallback after an error.
    // The form without an engine is needed because only an engine can make the other one.
    const QScriptValue none = eng ? eng->nullValue() : QScriptValue(QScriptValue::NullValue);
    if (!eng) {
        return none;
    }
    return read<QScriptValue>(
        [eng, &none](const CoreCityModel& m) {
            const kvo::GeometryBufferPtr geometry = m.getBoundary(false);
            if (!geometry) {
                return none;
            }
            const ymr::BBox2d box = geometry->GetBBox2d();
            QScriptValue array = eng->newArray(4);
            array.setProperty(0, box.min[0]);
            array.setProperty(1, box.min[1]);
            array.setProperty(2, box.max[0]);
            array.setProperty(3, box.max[1]);
            return array;
        },
        none);
}

// Turns the box into a rectangle geometry, or passes a null geometry to clear the boundary. A
// malformed box throws before write(), so the old boundary stays.
void ScriptModel::setBoundary(const QScriptValue& box)
{
    kvo::GeometryBufferPtr geometry;
    // An invalid value, null and undefined all mean "no boundary" and leave geometry null.
    if (box.isValid() && !box.isNull() && !box.isUndefined()) {
        ymr::BBox2d bbox;
        if (!boxFromScript(box, bbox)) {
            throwScriptError(QStringLiteral("a boundary is [minX, minY, maxX, maxY] or null"));
            return;
        }
        geometry = kvo::GeometryBuffer::FromBBox(bbox);
    }
    write([&](CoreCityModel& m) { m.setBoundary(geometry); });
}

} // namespace ymr::host
