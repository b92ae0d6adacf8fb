// The model's properties kept in its City row, and its smaller services.
#include "core_api/Data/CoreCityModel.h"

#include "YMR_Core/File.h"
#include "YMR_Data/City.h"
#include "YMR_Data/Database.h"

#include <boost/thread/lock_guard.hpp>

#include <limits>
#include <stdexcept>

namespace kvo::api {

namespace {
using Lock = boost::lock_guard<kvo::RecursiveMutex>;
// The entry walk of bytesOnDisk reaches every file below the model data folder.
constexpr unsigned kSizeWalkFlags = kvo::File::Files | kvo::File::Recursive | kvo::File::Hidden;
} // namespace

// Reads the model's City row under the model's lock and hands it to read.
template <typename Read> static auto readCity(kvo::Database* db, kvo::RecursiveMutex& mutex, Read read)
{
    // Held until the value is copied out, so the query, the read and endQuery form one step for
    // other users of the model's lock.
    Lock lock(mutex);
    if (!db) {
        throw std::runtime_error("Could not access model item in database.");
    }
    kvo::City city(db);
    // No filter is given and just the first row is read: the model's properties live in a single
    // City row. A missing row throws the same error as a missing database, so getters built on
    // this raise instead of returning a default.
    if (!city.querySequential(nullptr, L"", true) || !city.readNext()) {
        throw std::runtime_error("Could not access model item in database.");
    }
    // The value is taken while the row is still current; after endQuery the City object no longer
    // stands on it. The plain auto makes it a copy that outlives the city object.
    auto value = read(city);
    city.endQuery();
    return value;
}

// Common path of the setters: set fills a fresh City object, update writes it without a filter,
// and column names the changed property for the signal. Unlike readCity it returns quietly when no
// database is open.
void CoreCityModel::writeCity(const wchar_t* column, const std::function<void(kvo::City&)>& set)
{
    Lock lock(m_lock);
    kvo::Database* db = Db();
    if (!db) {
        return;
    }
    kvo::City city(db);
    set(city);
    // The signal goes out only after an update that reports at least one row, and still under the
    // model's lock.
    if (city.update(nullptr) > 0) {
        signalPropertyUpdate(column);
    }
}

std::wstring CoreCityModel::getName() const
{
    Lock lock(m_lock);
    // The name comes from the path of the database file, not from the City row, so it follows the
    // file and works without a query.
    return kvo::File::BaseName(getCityUri());
}

std::wstring CoreCityModel::getDescription() const
{
    return readCity(Db(), m_lock,
                    [](kvo::City& c) { return c.getText(kvo::DatabaseObject::_Description()); });
}

void CoreCityModel::setDescription(const wchar_t* description)
{
    writeCity(kvo::DatabaseObject::_Description(), [&](kvo::City& c) { c.setDescription(description); });
}

bool CoreCityModel::hasUserBoundary() const
{
    // Errors of readCity pass through: without a database or a City row this throws rather than
    // answering false.
    return getBoundary(false) != nullptr;
}

kvo::GeometryBufferPtr CoreCityModel::getBoundary(bool withExtent) const
{
    return readCity(Db(), m_lock, [&](kvo::City& c) { return c.getBoundary(withExtent); });
}

void CoreCityModel::setBoundary(const kvo::GeometryBufferPtr& boundary)
{
    writeCity(kvo::City::_Geometry(), [&](kvo::City& c) { c.setGeometry(boundary); });
}

ymr::BBox2d CoreCityModel::getExtent(bool) const
{
    const kvo::GeometryBufferPtr boundary = getBoundary(true);
    // A null boundary becomes a default-constructed box, so callers have no pointer to test.
    return boundary ? boundary->GetBBox2d() : ymr::BBox2d();
}

bool CoreCityModel::hasGenerationTime() const
{
    return readCity(Db(), m_lock, [](kvo::City& c) { return !c.isNull(kvo::City::_GenerateDateTime()); });
}

kvo::DateTime CoreCityModel::getGenerationTime() const
{
    return readCity(Db(), m_lock, [](kvo::City& c) {
        const wchar_t* column = kvo::City::_GenerateDateTime();
        // The time is kept as text; a null column gives a default DateTime instead of parsing an
        // empty text.
        return c.isNull(column) ? kvo::DateTime() : kvo::DateTime(c.getText(column));
    });
}

void CoreCityModel::setGenerationTime(const kvo::DateTime& time)
{
    writeCity(kvo::City::_GenerateDateTime(), [&](kvo::City& c) {
        // An empty time is stored as null, which is what makes hasGenerationTime answer false
        // afterwards.
        if (time.IsEmpty()) {
            c.setNull(kvo::City::_GenerateDateTime());
        } else {
            c.setText(kvo::City::_GenerateDateTime(), time.ToString().c_str());
        }
    });
}

kvo::SRSCoordSysPtr CoreCityModel::getUserCS() const
{
    kvo::SRSCoordSysPtr stored = readCity(Db(), m_lock, [](kvo::City& c) -> kvo::SRSCoordSysPtr {
        const wchar_t* column = kvo::City::_CoordSysWkt();
        return c.isNull(column) ? nullptr : kvo::SRSCoordSys::Create(c.getText(column));
    });
    // Without a stored system the database's own one applies. Db() can be dereferenced here
    // because readCity has already thrown if it was null.
    return stored ? stored : Db()->GetCoordinateSystem();
}

void CoreCityModel::setUserCS(const kvo::SRSCoordSysPtr& cs)
{
    writeCity(kvo::City::_CoordSysWkt(), [&](kvo::City& c) {
        // A null system removes the user's choice, and getUserCS falls back to the database's
        // system.
        if (cs) {
            c.setText(kvo::City::_CoordSysWkt(), cs->GetWkt().c_str());
        } else {
            c.setNull(kvo::City::_CoordSysWkt());
        }
    });
}

kvo::Unit CoreCityModel::getUnitSystem() const
{
    return readCity(Db(), m_lock, [](kvo::City& c) {
        const wchar_t* column = kvo::City::_LengthUnit();
        // The enumerator's number is what the column holds, so renumbering kvo::Unit would change
        // the meaning of existing models. Null reads as Unknown.
        return c.isNull(column) ? kvo::Unit::Unknown : static_cast<kvo::Unit>(c.getInt(column));
    });
}

void CoreCityModel::setUnitSystem(kvo::Unit unit)
{
    writeCity(kvo::City::_LengthUnit(),
              [&](kvo::City& c) { c.setInt(kvo::City::_LengthUnit(), static_cast<int64_t>(unit)); });
}

kvo::SkyType CoreCityModel::getSkyType() const
{
    return readCity(Db(), m_lock, [](kvo::City& c) {
        // Stored as a number like the unit, with 0 as the default passed for a column without a
        // value.
        return static_cast<kvo::SkyType>(c.getInt(kvo::City::_SkyType(), 0));
    });
}

void CoreCityModel::setSkyType(kvo::SkyType type)
{
    writeCity(kvo::City::_SkyType(), [&](kvo::City& c) { c.setSkyType(type); });
}

std::wstring CoreCityModel::getSkyTextureFileName() const
{
    return readCity(Db(), m_lock, [](kvo::City& c) { return c.getText(kvo::City::_SkyTex()); });
}

void CoreCityModel::setSkyTextureFileName(const wchar_t* path)
{
    writeCity(kvo::City::_SkyTex(), [&](kvo::City& c) { c.setSkyTex(path); });
}

double CoreCityModel::getMaxTileSize() const
{
    // SQLite stores NaN as null, so a null column gives NaN back.
    return readCity(Db(), m_lock, [](kvo::City& c) {
        return c.getDouble(kvo::City::_MaxTileSize(), std::numeric_limits<double>::quiet_NaN());
    });
}

void CoreCityModel::setMaxTileSize(double size)
{
    writeCity(kvo::City::_MaxTileSize(), [&](kvo::City& c) { c.setDouble(kvo::City::_MaxTileSize(), size); });
}

void CoreCityModel::createUndoCheckpoint(const char* name)
{
    if (kvo::Database* db = Db()) {
        if (kvo::GitRepoUndo* repo = db->FeatureRepo()) {
            // The null test is needed because a std::string must not be built from a null pointer.
            // Without a database or an undo repository the call does nothing.
            repo->CommitUndoOp(name ? name : "");
        }
    }
}

std::wstring CoreCityModel::getDefaultTerrainStyle() const
{
    return readCity(Db(), m_lock, [](kvo::City& c) { return c.getText(kvo::City::_DefaultTerrainStyle()); });
}

void CoreCityModel::setDefaultTerrainStyle(const wchar_t* style)
{
    writeCity(kvo::City::_DefaultTerrainStyle(),
              [&](kvo::City& c) { c.setText(kvo::City::_DefaultTerrainStyle(), style); });
}

int64_t CoreCityModel::bytesOnDisk() const
{
    // A size below zero counts as nothing, here and in the walk, so an unreadable file cannot
    // lower the total: a database of 4096 bytes with data files of 100 and 200 gives 4396.
    int64_t total = std::max<int64_t>(0, kvo::File::Size(getCityUri()));
    const std::wstring folder = getCityDataFolder();
    if (!folder.empty()) {
        kvo::File::ProcessEntries(
            [&](const std::wstring& entry) {
                const int64_t size = kvo::File::Size(entry);
                if (size > 0) {
                    total += size;
                }
                // True keeps the walk going to the next entry.
                return true;
            },
            folder, L"*.*", kSizeWalkFlags);
    }
    return total;
}

void CoreCityModel::signalDataSourceChange() const {}

void CoreCityModel::signalPropertyUpdate(const wchar_t*) {}

} // namespace kvo::api
