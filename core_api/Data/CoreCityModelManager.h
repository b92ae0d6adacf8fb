#pragma once
// The host's registry of open city models.
//
// Models are opened and created by the path of their model database and handed out in shared
// pointers; the manager remembers them weakly, so a model closes when its last holder releases
// it. One file is never opened twice while its model is alive: "is open" and "same model" compare
// where paths lead (the file's device and inode, or the absolute path with "." and ".." resolved
// for a file that does not exist), so a second spelling or a link finds the open model. The
// registry keeps the path as it was first passed. Every operation holds the manager's recursive
// lock, also while a model opens or is created (lock order: manager, then model).

#include "core_api/CoreApiExport.h"
#include "core_api/Data/NewCityModelConfig.h"

#include "YMR_Core/Enumerate.h"
#include "YMR_Core/RecursiveMutex.h"

#include <map>
#include <memory>
#include <string>

namespace kvo::api {

class CoreCityModel;
using CoreCityModelPtr = std::shared_ptr<CoreCityModel>;

class YMR_COREAPI_EXPORT CoreCityModelManager
{
public:
    CoreCityModelManager();
    virtual ~CoreCityModelManager();
    CoreCityModelManager(const CoreCityModelManager&) = delete;
    CoreCityModelManager& operator=(const CoreCityModelManager&) = delete;

    virtual std::wstring getUserDataFolder() const;
    // Stores the folder with a "/" appended when missing; false (and logged) when the text is
    // empty (nothing stored) or the folder is not a directory (stored all the same).
    virtual bool setUserDataFolder(const wchar_t* folder);
    virtual std::wstring getResourceDataFolder() const;
    // Stores the folder as setUserDataFolder does and the assets folder as its "assets/";
    // false when either is not a directory (both stored all the same).
    virtual bool setResourceDataFolder(const wchar_t* folder);
    virtual std::wstring getAssetsDataFolder() const;

protected:
    // Makes the model objects; a host overrides it to make its own CoreCityModel subclass.
    // The caller owns the result.
    virtual CoreCityModel* createCityModelInstance() const;

public:
    // The open model of the path, or a newly opened one; empty on failure (the model logs why).
    // flag is passed on to the model database's open and may be null.
    virtual CoreCityModelPtr openCityModel(const wchar_t* path, bool* flag);
    // Creates a model at path; empty when its model is open or the creation fails.
    virtual CoreCityModelPtr newCityModel(const NewCityModelConfig& config, const wchar_t* path);
    // Pushes the open models in path order until out refuses one; forgets released models.
    virtual void getOpenCityModels(kvo::IEnumerate<CoreCityModelPtr>& out) const;
    virtual bool isOpenCityModel(const wchar_t* path) const;
    // Deletes a closed model: its database file, then its ".files" folder. Refuses open models
    // and files that are not model databases.
    virtual bool deleteCityModel(const wchar_t* path) const;
    // Refuse open sources and targets; otherwise answer false without touching any file.
    virtual bool moveCityModel(const wchar_t* from, const wchar_t* to) const;
    virtual bool copyCityModel(const wchar_t* from, const wchar_t* to) const;

private:
    // The live model whose file the path leads to; empty when none is open.
    CoreCityModelPtr findOpen(const wchar_t* path) const;
    bool refuseOpen(const wchar_t* from, const wchar_t* to, const char* sourceMsg,
                    const char* targetMsg) const;

    mutable kvo::RecursiveMutex m_lock;
    std::wstring m_userDataFolder;
    std::wstring m_resourceDataFolder;
    std::wstring m_assetsDataFolder;
    mutable std::map<std::wstring, std::weak_ptr<CoreCityModel>> m_openModels;
};

} // namespace kvo::api
