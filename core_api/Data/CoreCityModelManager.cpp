/*
 * Keeps track of the city models open in this process and hands out one shared instance per model
 * file, however its path is spelled. Opening and creating both look for an open model first, then
 * build an instance with the configured data folders and register it only on success. The registry
 * holds weak pointers, so a model stays open just as long as someone uses it. One recursive lock
 * guards folders and registry, and the data folders should be set before models are opened or
 * created, since they are passed on at that moment.
 */
#include "core_api/Data/CoreCityModelManager.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/LogSources.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"

#include <QDir>
#include <QFileInfo>

#include <boost/thread/lock_guard.hpp>

#include <sys/stat.h>

namespace kvo::api {

namespace {
using Lock = boost::lock_guard<kvo::RecursiveMutex>;

// A trailing backslash does not count as a separator: "C:\data\" becomes "C:\data\/".
std::wstring withSlash(const wchar_t* folder)
{
    // The slash lets callers append names directly: "/data" becomes "/data/", and then
    // "/data/assets/". Callers reject an empty folder first, because it would turn into the root
    // "/".
    std::wstring text(folder);
    if (!kvo::StringUtils::EndsWith(text, L"/", true)) {
        text += L"/";
    }
    return text;
}

// Where a path leads: the file's device and inode when it exists, else its absolute path with
// "." and ".." parts resolved. Two spellings of one file (".", "..", "//", links) lead to one place.
struct Place
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    QString path;

    explicit Place(const std::wstring& text)
    {
        struct stat st
        {
        };
        // stat follows symbolic links, so a link and its target give the same device and inode.
        // Any failure, not just a missing file, leaves exists false.
        if (::stat(kvo::W2U(text).c_str(), &st) == 0) {
            exists = true;
            device = st.st_dev;
            inode = st.st_ino;
        }
        // Relative paths are resolved against the current directory. This works on the text alone,
        // without following links.
        path = QDir::cleanPath(QFileInfo(QString::fromStdWString(text)).absoluteFilePath());
    }
    bool operator==(const Place& other) const
    {
        // For two existing files the path text does not count. Otherwise the paths decide, and an
        // existing file never equals a missing one.
        if (exists && other.exists) {
            return device == other.device && inode == other.inode;
        }
        return exists == other.exists && path == other.path;
    }
};
} // namespace

// The placeholders are what the getters return until the folders are set.
CoreCityModelManager::CoreCityModelManager()
    : m_userDataFolder(L"<undefined user data folder>"),
      m_resourceDataFolder(L"<undefined resource data folder>"),
      m_assetsDataFolder(L"<undefined assets data folder>")
{
}

CoreCityModelManager::~CoreCityModelManager() = default;

std::wstring CoreCityModelManager::getUserDataFolder() const
{
    Lock lock(m_lock);
    return m_userDataFolder;
}

bool CoreCityModelManager::setUserDataFolder(const wchar_t* folder)
{
    Lock lock(m_lock);
    if (!folder || !*folder) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager, L"no empty user data folder allowed");
        return false;
    }
    m_userDataFolder = withSlash(folder);
    if (!kvo::File::IsDir(m_userDataFolder)) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager, L"user data folder does not exists: " + m_userDataFolder);
        return false;
    }
    return true;
}

std::wstring CoreCityModelManager::getResourceDataFolder() const
{
    Lock lock(m_lock);
    return m_resourceDataFolder;
}

bool CoreCityModelManager::setResourceDataFolder(const wchar_t* folder)
{
    Lock lock(m_lock);
    if (!folder || !*folder) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager, L"no empty resource data folder allowed");
        return false;
    }
    m_resourceDataFolder = withSlash(folder);
    // The assets folder has no setter of its own; it follows the resource folder, whose trailing
    // slash is already ensured here.
    m_assetsDataFolder = m_resourceDataFolder + L"assets/";
    if (!kvo::File::IsDir(m_resourceDataFolder)) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager,
                      L"resource data folder does not exists: " + m_resourceDataFolder);
        return false;
    }
    if (!kvo::File::IsDir(m_assetsDataFolder)) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager,
                      L"assets data folder does not exists: " + m_assetsDataFolder);
        return false;
    }
    return true;
}

std::wstring CoreCityModelManager::getAssetsDataFolder() const
{
    Lock lock(m_lock);
    return m_assetsDataFolder;
}

// The caller owns the new object; openCityModel and newCityModel put it into a shared pointer at
// once.
CoreCityModel* CoreCityModelManager::createCityModelInstance() const
{
    return new CoreCityModel();
}

// Takes no lock and does not check for null, so callers must do both. The exact spelling is tried
// first because it needs no file access; then each live model's key is compared by place, which
// finds "/m/a" when asked for "/m/../m/a". Expired entries count as not open.
CoreCityModelPtr CoreCityModelManager::findOpen(const wchar_t* path) const
{
    const auto found = m_openModels.find(path);
    if (found != m_openModels.end()) {
        if (CoreCityModelPtr model = found->second.lock()) {
            return model;
        }
    }
    const Place place(path);
    for (const auto& [key, weak] : m_openModels) {
        CoreCityModelPtr model = weak.lock();
        if (model && Place(key) == place) {
            return model;
        }
    }
    return {};
}

CoreCityModelPtr CoreCityModelManager::openCityModel(const wchar_t* path, bool* flag)
{
    if (!path) {
        return {};
    }
    Lock lock(m_lock);
    if (CoreCityModelPtr open = findOpen(path)) {
        // The model is shared with its earlier users, and flag is not written in this case.
        return open;
    }
    CoreCityModelPtr model(createCityModelInstance());
    if (!model || !model->open(path, m_resourceDataFolder, m_assetsDataFolder, flag)) {
        return {};
    }
    // Stored as a weak pointer, so the registry does not keep the model alive. An expired entry
    // under the same spelling is overwritten.
    m_openModels[path] = model;
    return model;
}

CoreCityModelPtr CoreCityModelManager::newCityModel(const NewCityModelConfig& config, const wchar_t* path)
{
    if (!path) {
        return {};
    }
    Lock lock(m_lock);
    // Unlike openCityModel, an open model at this path is a refusal, not a result. The check takes
    // the lock a second time, which the recursive mutex allows.
    if (isOpenCityModel(path)) {
        return {};
    }
    CoreCityModelPtr model(createCityModelInstance());
    if (!model || !model->create(config, path, m_resourceDataFolder, m_assetsDataFolder)) {
        return {};
    }
    m_openModels[path] = model;
    return model;
}

void CoreCityModelManager::getOpenCityModels(kvo::IEnumerate<CoreCityModelPtr>& out) const
{
    Lock lock(m_lock);
    for (auto it = m_openModels.begin(); it != m_openModels.end();) {
        CoreCityModelPtr model = it->second.lock();
        // Expired entries are removed along the way. If out returns false the walk ends, and those
        // further on wait for a later call.
        if (!model) {
            it = m_openModels.erase(it);
            continue;
        }
        if (!out(model)) {
            return;
        }
        ++it;
    }
}

bool CoreCityModelManager::isOpenCityModel(const wchar_t* path) const
{
    if (!path) {
        return false;
    }
    Lock lock(m_lock);
    return findOpen(path) != nullptr;
}

bool CoreCityModelManager::deleteCityModel(const wchar_t* path) const
{
    if (!path) {
        return false;
    }
    // Held until the end, so no other thread can open the model through this manager while its
    // files are being deleted.
    Lock lock(m_lock);
    if (isOpenCityModel(path)) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager, std::wstring(L"cannot delete an open model: ") + path);
        return false;
    }
    // Only a model database and its own ".files" folder are ever deleted: a path naming some
    // other file must not take that file and a folder beside it with it.
    if (!kvo::File::IsFile(path)) {
        return false;
    }
    if (!kvo::Database::IsModelDatabase(path)) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager, std::wstring(L"not a model database: ") + path);
        return false;
    }
    kvo::Progress progress(kvo::A2W_SLOW("Deleting model database..."), 0, 0, true);
    if (!kvo::File::Remove(path)) {
        return false;
    }
    // The check above read the file, which leaves its write-ahead log and index beside it.
    for (const wchar_t* suffix : {L"-wal", L"-shm", L"-journal"}) {
        // Results are ignored, since these side files need not exist.
        kvo::File::Remove(std::wstring(path) + suffix);
    }
    progress.updateDescription(kvo::A2W_SLOW("Deleting model files..."));
    const std::wstring files = kvo::File::ReplaceExtensionName(path, L".files");
    // A model without a files folder is fully deleted at this point, so its absence counts as
    // success.
    if (!kvo::File::Exists(files)) {
        return true;
    }
    return kvo::File::DeleteFolder(files, true);
}

bool CoreCityModelManager::refuseOpen(const wchar_t* from, const wchar_t* to, const char* sourceMsg,
                                      const char* targetMsg) const
{
    if (isOpenCityModel(from)) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager, kvo::A2W_SLOW(sourceMsg) + from);
    } else if (isOpenCityModel(to)) {
        KVO_LOG_ERROR(logsrc::CoreCityModelManager, kvo::A2W_SLOW(targetMsg) + to);
    }
    return false;
}

bool CoreCityModelManager::moveCityModel(const wchar_t* from, const wchar_t* to) const
{
    if (!from || !to) {
        return false;
    }
    Lock lock(m_lock);
    return refuseOpen(from, to, "cannot move an open model: ", "cannot move to an open model: ");
}

bool CoreCityModelManager::copyCityModel(const wchar_t* from, const wchar_t* to) const
{
    if (!from || !to) {
        return false;
    }
    Lock lock(m_lock);
    return refuseOpen(from, to, "cannot copy an open model: ", "cannot copy into an open model: ");
}

} // namespace kvo::api
