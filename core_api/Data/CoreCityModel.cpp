/*
 * Creates and opens a city model on disk, and answers questions about its database, folders and
 * name. create checks its input, builds the database, styles and City row under the guard of
 * CreateRollback, then passes the live database through m_created to open. open fills the members
 * that the getters return. Both hold m_lock for their whole run, and since create calls open with
 * it held, the mutex has to be recursive. The getters read those members without the lock, so they
 * must not run alongside an open.
 */
#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/ResourceSwap.h"

#include "YMR_CityModelBase/TileCacheStorage.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/City.h"
#include "YMR_Data/Database.h"
#include "core_api/LogSources.h"

#include <QDir>

#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <set>
#include <vector>

namespace kvo::api {

namespace {
using Lock = boost::lock_guard<kvo::RecursiveMutex>;

// Copy and walk take the whole styles tree, hidden files included.
constexpr unsigned kCopyStylesFlags =
    kvo::File::Files | kvo::File::Recursive | kvo::File::Hidden | kvo::File::Overwrite;
constexpr unsigned kWalkStylesFlags = kvo::File::Files | kvo::File::Recursive | kvo::File::Hidden;

// Removes what a failed create made, so that the path is free for the next attempt, and nothing
// else: a ".files" folder that was there before keeps every entry it had.
class CreateRollback
{
public:
    // Has to run before the database is created: whatever is in the folder at this moment counts
    // as there before and is kept.
    explicit CreateRollback(const std::wstring& filesFolder) : m_files(filesFolder)
    {
        m_filesExisted = kvo::File::Exists(m_files);
        if (m_filesExisted) {
            kvo::File::ProcessEntries(
                [this](const std::wstring& entry) {
                    m_before.insert(entry);
                    return true;
                },
                m_files, L"*", kEveryEntry);
        }
    }
    // Arms the rollback. Until a path is set, the destructor removes nothing.
    void setDatabase(const std::wstring& path) { m_database = path; }
    void release() { m_database.clear(); }
    // Runs on every early return of create. The database object must be gone by then, which create
    // ensures by holding it in an inner scope that ends before this object does.
    ~CreateRollback()
    {
        if (m_database.empty()) {
            return;
        }
        if (!m_filesExisted) {
            kvo::File::DeleteFolder(m_files, true);
        } else {
            removeNewEntries();
        }
        kvo::File::Remove(m_database);
        // SQLite's side files take the full database name plus a suffix, so "a.db" has "a.db-wal".
        // They belong to the removed file and must not be left for a new database of the same
        // name.
        kvo::File::Remove(m_database + L"-wal");
        kvo::File::Remove(m_database + L"-shm");
    }

private:
    static constexpr unsigned kEveryEntry =
        kvo::File::Files | kvo::File::Folders | kvo::File::Recursive | kvo::File::Hidden;

    void removeNewEntries() const
    {
        // Collected first and removed afterwards, so that the folder does not change while it is
        // being walked.
        std::vector<std::wstring> made;
        kvo::File::ProcessEntries(
            [&](const std::wstring& entry) {
                if (!m_before.count(entry)) {
                    made.push_back(entry);
                }
                return true;
            },
            m_files, L"*", kEveryEntry);
        // Deepest first, so that a folder this call made is empty when its turn comes.
        std::sort(made.begin(), made.end(),
                  [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
        // Path length stands in for depth, as an entry's path is always longer than that of the
        // folder holding it: "styles/Library" comes before "styles".
        for (const std::wstring& entry : made) {
            if (kvo::File::IsDir(entry)) {
                // rmdir takes only an empty folder, so one that still holds something stays,
                // unlike with the recursive DeleteFolder.
                QDir().rmdir(QString::fromStdWString(entry));
            } else {
                kvo::File::Remove(entry);
            }
        }
    }

    std::wstring m_files;
    bool m_filesExisted = false;
    // Filled only when the folder existed; otherwise the folder goes as a whole and no list is
    // needed.
    std::set<std::wstring> m_before;
    // Also the armed state: empty means there is nothing to undo.
    std::wstring m_database;
};
} // namespace

CoreCityModel::CoreCityModel() = default;

CoreCityModel::~CoreCityModel()
{
    // The path can be set without a folder behind it, when open stopped before making it, hence
    // the check on disk.
    if (!m_tempDataFolder.empty() && kvo::File::IsDir(m_tempDataFolder)) {
        kvo::File::DeleteFolder(m_tempDataFolder, true);
    }
    // The tile storage goes before this model's share of the database. Another holder of a share
    // keeps the database open beyond this point.
    m_tcStorage.reset();
    m_db.reset();
}

bool CoreCityModel::open(const std::wstring& path, const std::wstring& resourceFolder,
                         const std::wstring& assetsFolder, bool* flag)
{
    if (path.empty()) {
        return false;
    }
    Lock lock(m_lock);
    // A database create has just made and synced is taken as it is: opening the file again would
    // only read back what it wrote (its layout, its coordinate system) and sync the log again.
    std::shared_ptr<kvo::Database> db = std::move(m_created);
    // The move has emptied m_created whatever the outcome here, so a handed-over database serves
    // one open at most; one for another path is dropped.
    if (db && db->Path() == path) {
        if (flag) {
            *flag = false;
        }
    } else {
        db = std::make_shared<kvo::Database>();
        if (!db->Open(path, flag)) {
            return false;
        }
    }
    // An import that crashed between its commit and putting its resources in place is finished
    // before anything reads them.
    ResourceSwap::FinishPending(*db);
    {
        // A database without a City row is refused before any member below is assigned, so the
        // values of an earlier open stay as they were.
        kvo::City city(db.get());
        if (city.queryIsEmpty()) {
            return false;
        }
    }
    m_cityUri = path;
    m_db = db;
    m_resourceDataFolder = resourceFolder;
    m_assetsDataFolder = assetsFolder;
    // Needs m_db from above: without a database getCityDataFolder returns an empty string, and
    // this would become the relative path "styles/".
    m_stylesDataFolder = getCityDataFolder() + L"styles/";
    // The user's temp folder is private to the user, so nobody else can read or plant files here.
    m_tempDataFolder = kvo::File::TempPath() + L"ymr/" + kvo::StringUtils::CreateGUID() + L"/";

    const std::pair<const wchar_t*, const std::wstring*> folders[] = {
        {L"resource data folder is not valid: ", &m_resourceDataFolder},
        {L"assets data folder is not valid: ", &m_assetsDataFolder},
        {L"styles data folder is not valid: ", &m_stylesDataFolder},
    };
    for (const auto& [message, folder] : folders) {
        if (!kvo::File::IsDir(*folder)) {
            KVO_LOG_ERROR(logsrc::CoreCityModel, message + *folder);
            return false;
        }
    }
    // Made only after the folder checks, so that a refusal there leaves no temp folder on disk.
    // The GUID gives each open a folder of its own.
    if (!kvo::File::CheckCreateDirectory(m_tempDataFolder)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"temp data folder could not be created: " + m_tempDataFolder);
        return false;
    }
    m_tcStorage = kvo::ITileCacheStorage::openStorage(getCityDataFolder());
    if (!m_tcStorage) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"cannot access tile cache!");
        return false;
    }
    return true;
}

bool CoreCityModel::create(const NewCityModelConfig& config, const std::wstring& path,
                           const std::wstring& resourceFolder, const std::wstring& assetsFolder)
{
    if (path.empty()) {
        return false;
    }
    Lock lock(m_lock);
    if (!kvo::File::IsDir(resourceFolder)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"resource data folder is not valid: " + resourceFolder);
        return false;
    }
    if (!kvo::File::IsDir(assetsFolder)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"assets data folder is not valid: " + assetsFolder);
        return false;
    }
    // Also protects an existing model from the rollback below, which deletes the file at path.
    if (kvo::File::Exists(path)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"Model database already exists at the given location: " + path);
        return false;
    }
    std::wstring message;
    kvo::StoreIntoStdWString store(message);
    if (!ValidateCityName(config.name.c_str(), store)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"invalid model name: " + config.name + L": " + message);
        return false;
    }
    // A missing template is not fatal: the name is cleared and creation goes on as if none had
    // been given.
    std::wstring schemaTemplate = config.schemaTemplateFile;
    if (!schemaTemplate.empty() && !kvo::File::IsFile(schemaTemplate)) {
        KVO_LOG_WARN(logsrc::CoreCityModel, L"Schema template file not found: " + schemaTemplate);
        schemaTemplate.clear();
    }
    const std::wstring modelCode = config.modelCSCode.empty() ? L"LL84" : config.modelCSCode;
    // Resolved before anything is written, so an unknown code fails with nothing to undo.
    kvo::SRSCoordSysPtr modelCS = kvo::SRSCoordSys::Create(modelCode);
    if (!modelCS) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"initialization of model coord system failed: " + modelCode);
        return false;
    }

    // The database keeps its files in the folder of this name beside it.
    CreateRollback rollback(kvo::File::ReplaceExtensionName(path, L".files"));
    {
        auto db = std::make_shared<kvo::Database>();
        if (!db->Create(path, modelCS, schemaTemplate)) {
            KVO_LOG_ERROR(logsrc::CoreCityModel, L"Unable to create DB: " + path);
            return false;
        }
        // The database keeps a system of its own; this one's PROJ context goes back to be reused
        // by the user system below, instead of a new context opening PROJ's database again.
        modelCS.reset();
        // Armed only once Create has succeeded; each failing return from here to the end of the
        // block removes the new files.
        rollback.setDatabase(path);
        const std::wstring dataFolder = db->FilesPath();
        if (!kvo::File::IsDir(dataFolder)) {
            KVO_LOG_ERROR(logsrc::CoreCityModel,
                          L"initialization of the model database folder failed: " + dataFolder);
            return false;
        }

        const std::wstring styles = dataFolder + L"styles/";
        if (!kvo::File::CopyDir(resourceFolder + L"styles/", styles, kCopyStylesFlags)) {
            KVO_LOG_ERROR(logsrc::CoreCityModel,
                          L"styles could not be copied to the new model styles folder: " + styles);
            return false;
        }
        // Copies can inherit the read-only attribute of their source, which would block later
        // changes to the model's own styles.
        kvo::File::ProcessEntries(
            [](const std::wstring& entry) {
                kvo::File::RemoveReadOnlyAttribute(entry);
                return true;
            },
            styles, L"*", kWalkStylesFlags);
        const std::wstring skies = styles + L"Library/Skies/";
        if (!kvo::File::CheckCreateDirectory(skies)) {
            KVO_LOG_ERROR(logsrc::CoreCityModel, L"skies data folder could not be created: " + skies);
            return false;
        }

        kvo::City city(db.get());
        city.setDescription(config.description.c_str());
        const ymr::BBox2d& box = config.boundary;
        // A box with its minimum above its maximum on either axis means no boundary: x from 5 to 3
        // stores null, while x from 5 to 5 is still stored as a box.
        if (box.min[0] > box.max[0] || box.min[1] > box.max[1]) {
            city.setGeometryNull();
        } else {
            city.setGeometry(box);
        }
        city.setSkyType(kvo::SkyType::Texture);
        city.setSkyTex(L":/Resources/DefaultSky.dds");
        // The row has to exist before open runs, since open refuses a database without one.
        if (city.insert() < 0) {
            KVO_LOG_ERROR(logsrc::CoreCityModel, L"Unable to create DB: " + path);
            return false;
        }
        // Last step of the block: a share stored earlier would keep the database open while the
        // rollback deletes its files.
        m_created = db;
    }

    if (!open(path, resourceFolder, assetsFolder, nullptr)) {
        // The model as made is complete and stays; only a failing open leaves it unopened.
        rollback.release();
        return false;
    }
    rollback.release();

    // Comes after open, which sets m_db. The model is already complete, so a code that is not
    // recognised costs only this setting.
    const std::wstring userCode = config.userCSCode.empty() ? L"LL84" : config.userCSCode;
    if (const kvo::SRSCoordSysPtr userCS = kvo::SRSCoordSys::Create(userCode)) {
        setUserCS(userCS);
    } else {
        KVO_LOG_INFO(logsrc::CoreCityModel,
                     L"initialization of UCS coord system failed: " + config.userCSCode);
    }
    return true;
}

kvo::Database* CoreCityModel::Db() const
{
    return m_db.get();
}

kvo::ITileCacheStorage* CoreCityModel::tcStorage() const
{
    return m_tcStorage.get();
}

std::wstring CoreCityModel::getCityUri() const
{
    return m_cityUri;
}

// Empty until a database is set; open relies on that order when it derives the styles folder.
std::wstring CoreCityModel::getCityDataFolder() const
{
    return m_db ? m_db->FilesPath() : std::wstring();
}

std::wstring CoreCityModel::getUnverDataFolder() const
{
    return m_db ? m_db->UnverPath() : std::wstring();
}

std::wstring CoreCityModel::getResourceDataFolder() const
{
    return m_resourceDataFolder;
}

std::wstring CoreCityModel::getAssetsDataFolder() const
{
    return m_assetsDataFolder;
}

std::wstring CoreCityModel::getStylesDataFolder() const
{
    return m_stylesDataFolder;
}

// Derived on each call from the styles folder, and the same subfolder that create makes. Before
// open it is just "Library/Skies/".
std::wstring CoreCityModel::getSkiesDataFolder() const
{
    return m_stylesDataFolder + L"Library/Skies/";
}

std::wstring CoreCityModel::getTempDataFolder() const
{
    return m_tempDataFolder;
}

bool CoreCityModel::ValidateCityName(const wchar_t* name, std::wstring& invalid)
{
    // Blanks are dropped first, so null, "" and "   " all count as empty. They return false with
    // nothing added to invalid, which is how the other overload tells an empty name from a bad
    // one.
    const std::wstring compact = kvo::StringUtils::Replace(name ? name : L"", L" ", L"");
    if (compact.empty()) {
        return false;
    }
    // Walks the forbidden characters, not the name, so each is reported once and in this order:
    // "b*a:c:" gives ":*".
    for (const wchar_t c : std::wstring(L"\"\\/:*?<>|")) {
        if (compact.find(c) != std::wstring::npos) {
            invalid += c;
        }
    }
    // Text already in invalid would make a valid name fail, so it has to come in empty.
    return invalid.empty();
}

bool CoreCityModel::ValidateCityName(const wchar_t* name, kvo::IEnumerate<const wchar_t*>& messages)
{
    std::wstring invalid;
    if (ValidateCityName(name, invalid)) {
        return true;
    }
    const std::wstring message = invalid.empty()
                                     ? std::wstring(L"model name is empty")
                                     : L"model name contains one or more invalid characters: " + invalid;
    // The pointer is good only during this call; a receiver that keeps the message must copy it.
    messages(message.c_str());
    return false;
}

} // namespace kvo::api
